/*
 * Answers touch request lines with one JSON reply. A line passes a cheap text test, is parsed and
 * has its command name checked before run_command picks a report, an immediate injection or a
 * queued script. Immediate commands push an event or gesture stamped with the current time; queued
 * ones build steps with frame offsets and hand them over as one batch. A recognised touch line
 * with bad parameters still counts as handled, with an error as its reply.
 */
#include "touch/touch_debug_commands.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <vector>

#include "common/json_reader.h"
#include "touch/touch_model.h"
#include "touch/touch_reports.h"

namespace velmora {

namespace {

using common::JsonValue;

// Positions further out than this mean nothing on any screen; keeping them here keeps every
// derived position finite (a JSON number such as 1e999 is infinity).
constexpr double kMaxCoordinate = 1.0e6;

const char* const kQueueFull = "touch script queue is full (65536 steps)";

// Holds references only, so it must not outlive the parsed JSON and the model of the request being
// answered.
struct Request {
  TouchModel& model;
  const JsonValue& json;
  bool drawable;
  int32_t pointer;
};

float coordinate(const JsonValue& value, std::string_view key) {
  const double v = common::json_member_number(value, key);
  // NaN is the one value unequal to itself, and the clamp below would let it through. An infinite
  // number becomes 1000000 or -1000000.
  if (!(v == v)) return 0.0f;
  return float(std::clamp(v, -kMaxCoordinate, kMaxCoordinate));
}

// Saturates instead of wrapping: a pointer of 5000000000 becomes 2147483647, not some unrelated
// small id.
int32_t clamp_i32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A frame count parameter: below 2 (negative included) means one frame.
uint32_t frame_count(const JsonValue& value, std::string_view key, int64_t fallback) {
  const int64_t v = common::json_member_int(value, key, fallback);
  if (v < 2) return 1;
  return uint32_t(std::min<int64_t>(v, UINT32_MAX));
}

// A frame offset that cannot wrap past the last u32 frame.
uint32_t frame_at(uint64_t frame) { return uint32_t(std::min<uint64_t>(frame, UINT32_MAX)); }

// An unsigned report parameter: negative means 0.
uint64_t non_negative(const JsonValue& value, std::string_view key, int64_t fallback) {
  const int64_t v = common::json_member_int(value, key, fallback);
  return v < 0 ? 0 : uint64_t(v);
}

std::string ok_reply() { return "{\"ok\":true}"; }

// The count covers the steps of this request, not everything waiting in the queue. The longest
// text, with a 20-digit count, is 47 characters and fits the buffer.
std::string queued_reply(size_t steps) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{\"ok\":true,\"queued_steps\":%zu}", steps);
  return buf;
}

std::string queue(TouchModel& m, std::vector<TouchScriptStep> steps) {
  // Taken before the move, after which the vector's size can no longer be relied on.
  const size_t n = steps.size();
  if (!touch_queue_script(m, std::move(steps))) return touch_error_reply(kQueueFull);
  return queued_reply(n);
}

TouchScriptStep step(uint64_t frame, uint8_t phase, int32_t pointer, float x, float y, bool drawable) {
  TouchScriptStep s;
  s.frame = frame_at(frame);
  s.phase = phase;
  s.pointer = pointer;
  s.x = x;
  s.y = y;
  s.drawable = drawable;
  return s;
}

std::string immediate_event(const Request& r, uint8_t phase) {
  TouchModel& m = r.model;
  const float x = coordinate(r.json, "x");
  const float y = coordinate(r.json, "y");
  TouchEvent e{};
  // The geometry comes back as a copy made under the model's lock, which is free again before
  // touch_push_event takes it. Holding it across both calls would deadlock.
  touch_map_point(touch_surface_geometry(m), r.drawable, x, y, e);
  e.t_ms = uint32_t(touch_now_ms());
  e.pointer = r.pointer;
  e.phase = phase;
  e.source = kTouchSourceTcp;
  touch_push_event(m, e);
  return ok_reply();
}

// Goes straight into the gesture list without passing the recognizer, so no track or running
// sequence is affected.
std::string back_gesture(TouchModel& m) {
  TouchGesture g{};
  g.kind = kGestureBack;
  g.t_ms = uint32_t(touch_now_ms());
  g.fingers = 1;
  g.source = kTouchSourceTcp;
  touch_push_gesture(m, g);
  return ok_reply();
}

// Serves taps and long presses alike: only the hold differs, and the recognizer decides from the
// time held. The default of 4 puts the down on frame 0 and the up on frame 4; a hold of 0 becomes
// 1, so the up is always at a later offset than the down.
std::string tap(const Request& r, int64_t default_hold) {
  const float x = coordinate(r.json, "x");
  const float y = coordinate(r.json, "y");
  const uint32_t hold = frame_count(r.json, "hold_frames", default_hold);
  return queue(r.model, {step(0, kTouchDown, r.pointer, x, y, r.drawable), step(hold, kTouchUp, r.pointer, x, y, r.drawable)});
}

// Uses pointer ids from 100 up and ignores the one in the request. Fingers sit 12 units apart to
// the right: x 50 with three fingers gives 50, 62 and 74. All go down on the same frame, so none
// joins late.
std::string multi_finger_tap(const Request& r, int fingers) {
  const float x = coordinate(r.json, "x");
  const float y = coordinate(r.json, "y");
  std::vector<TouchScriptStep> steps;
  for (int j = 0; j < fingers; ++j) steps.push_back(step(0, kTouchDown, 100 + j, x + 12.0f * j, y, r.drawable));
  for (int j = 0; j < fingers; ++j) steps.push_back(step(4, kTouchUp, 100 + j, x + 12.0f * j, y, r.drawable));
  return queue(r.model, std::move(steps));
}

// Spreads the points evenly over frames and lifts at the last one. Three points with the defaults
// give a down at frame 0, moves at 2 and 4, and the up at 5.
std::string drag(const Request& r) {
  const JsonValue* points = common::json_member(r.json, "points");
  if (!points || points->kind != JsonValue::kArray || points->items.size() < 2)
    return touch_error_reply("touch_drag needs points:[[x,y],...] (>=2)");
  const uint64_t per_point = frame_count(r.json, "frames_per_point", 2);
  const uint64_t hold_end = frame_count(r.json, "hold_end_frames", 1);
  std::vector<TouchScriptStep> steps;
  for (size_t i = 0; i < points->items.size(); ++i) {
    const JsonValue& p = points->items[i];
    // One bad point rejects the whole drag. The steps are still local here, so nothing has been
    // queued.
    if (p.kind != JsonValue::kArray || p.items.size() < 2 || p.items[0].kind != JsonValue::kNumber ||
        p.items[1].kind != JsonValue::kNumber)
      return touch_error_reply("touch_drag point must be [x,y]");
    const auto clamp = [](double v) { return float(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)); };
    steps.push_back(step(i * per_point, i == 0 ? kTouchDown : kTouchMove, r.pointer, clamp(p.items[0].number),
                         clamp(p.items[1].number), r.drawable));
  }
  // This refers into the vector. Its position is copied into the new step before push_back can
  // move the storage, and it must not be used after that.
  const TouchScriptStep& last = steps.back();
  steps.push_back(step((points->items.size() - 1) * per_point + hold_end, kTouchUp, r.pointer, last.x, last.y,
                       r.drawable));
  return queue(r.model, std::move(steps));
}

std::string script(const Request& r) {
  const JsonValue* list = common::json_member(r.json, "steps");
  if (!list || list->kind != JsonValue::kArray)
    return touch_error_reply("touch_script needs steps:[{f,phase,pointer,x,y}]");
  // The index found here becomes the phase value of the step, so the order must match the kTouch
  // phase constants.
  static const char* const kPhases[] = {"down", "move", "up", "cancel"};
  std::vector<TouchScriptStep> steps;
  for (const JsonValue& item : list->items) {
    const JsonValue* phase = common::json_member(item, "phase");
    int found = -1;
    if (item.kind == JsonValue::kObject && phase && phase->kind == JsonValue::kString)
      for (int i = 0; i < 4; ++i)
        if (phase->text == kPhases[i]) found = i;
    if (found < 0) return touch_error_reply("touch_script step needs phase down|move|up|cancel");
    const int64_t f = common::json_member_int(item, "f", 0);
    // A negative frame becomes 0. Steps may be listed in any order, since touch_queue_script sorts
    // them by frame.
    steps.push_back(step(f < 0 ? 0 : uint64_t(f), uint8_t(found),
                         clamp_i32(common::json_member_int(item, "pointer", 0)), coordinate(item, "x"),
                         coordinate(item, "y"), r.drawable));
  }
  return queue(r.model, std::move(steps));
}

// Names must match exactly. The callers let through whatever begins with touch_, so an unknown
// name of that kind ends in the error at the bottom.
std::string run_command(const std::string& cmd, const Request& r) {
  TouchModel& m = r.model;
  if (cmd == "touch_status") return touch_status_json(m);
  if (cmd == "touch_events")
    return touch_events_json(m, non_negative(r.json, "since", 0), non_negative(r.json, "limit", 512));
  if (cmd == "touch_gestures")
    return touch_gestures_json(m, non_negative(r.json, "since", 0), non_negative(r.json, "limit", 512));
  if (cmd == "key_synth")
    return touch_key_synth_json(m, non_negative(r.json, "since_frame", 0), non_negative(r.json, "limit", 1024));
  if (cmd == "touch_back") return back_gesture(m);
  if (cmd == "touch_down") return immediate_event(r, kTouchDown);
  if (cmd == "touch_move") return immediate_event(r, kTouchMove);
  if (cmd == "touch_up") return immediate_event(r, kTouchUp);
  if (cmd == "touch_cancel") return immediate_event(r, kTouchCancel);
  if (cmd == "touch_tap") return tap(r, 4);
  if (cmd == "touch_long_press") return tap(r, 40);
  if (cmd == "touch_two_finger_tap") return multi_finger_tap(r, 2);
  if (cmd == "touch_three_finger_tap") return multi_finger_tap(r, 3);
  if (cmd == "touch_drag") return drag(r);
  if (cmd == "touch_script") return script(r);
  return touch_error_reply("unknown touch command");
}

}  // namespace

std::string touch_error_reply(std::string_view message) {
  std::string out = "{\"ok\":false,\"error\":\"";
  for (const char c : message) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += "\"}";
  return out;
}

bool touch_handle_debug_command(std::string_view line, std::string& reply) {
  if (line.find("\"touch_") == std::string_view::npos && line.find("\"key_synth\"") == std::string_view::npos)
    return false;  // the common case: no JSON parse, and the model is not built
  return touch_handle_debug_command_on(touch_model(), line, reply);
}

bool touch_handle_debug_command_on(TouchModel& model, std::string_view line, std::string& reply) {
  // Repeated here because this function can be called directly. It only filters: a line with
  // "touch_x" in some other member passes and is turned away by the command check below.
  if (line.find("\"touch_") == std::string_view::npos && line.find("\"key_synth\"") == std::string_view::npos)
    return false;
  JsonValue json;
  if (!common::json_parse_text(line, json, nullptr) || json.kind != JsonValue::kObject) return false;
  const JsonValue* cmd_member = common::json_member(json, "cmd");
  // A missing or non-string cmd becomes an empty name, which fails the check below.
  const std::string cmd = cmd_member && cmd_member->kind == JsonValue::kString ? cmd_member->text : std::string();
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  if (cmd.rfind("touch_", 0) != 0 && cmd != "key_synth") return false;

  const JsonValue* space = common::json_member(json, "space");
  // Any space value other than the exact string "drawable" means game-view coordinates, and a
  // missing pointer means 0.
  const Request r{model, json, space && space->kind == JsonValue::kString && space->text == "drawable",
                  clamp_i32(common::json_member_int(json, "pointer", 0))};
  reply = run_command(cmd, r);
  return true;
}

}  // namespace velmora
