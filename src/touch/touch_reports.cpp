/*
 * Turns the touch model into JSON text by appending to one string while the model's mutex is held.
 * The event and gesture reports share one template: it works out which sequence numbers the ring
 * still holds, then walks them oldest first and lets a per-record writer format each one. Key
 * samples carry no sequence number, so their report walks by sample count and filters by frame.
 * The whole-state report joins the finished texts of the other reports. A caller must not hold the
 * mutex already, because std::mutex cannot be locked twice by one thread.
 */
#include "touch/touch_reports.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "common/text.h"

namespace velmora {

namespace {

// Report text in the C locale. A value that is not finite is written as 0, so a reply is
// always valid JSON.
struct Json {
  std::string s;
  Json& raw(const char* text) {
    s += text;
    return *this;
  }
  Json& u(uint64_t v) {
    s += std::to_string(v);
    return *this;
  }
  Json& i(int64_t v) {
    s += std::to_string(v);
    return *this;
  }
  Json& f(double v, int precision) {
    common::append_fixed(s, std::isfinite(v) ? v : 0.0, precision);
    return *this;
  }
  Json& b(bool v) { return raw(v ? "true" : "false"); }
  // Writes the text between quotes without escaping it, so it may hold no quote, backslash or
  // control character. The fixed strings of the name functions below meet that.
  Json& name(const char* text) {
    s += '"';
    s += text;
    s += '"';
    return *this;
  }
};

// The window of ring sequence numbers a report walks: (since, newest], clipped to the ring.
struct SeqWindow {
  uint64_t oldest = 0, newest = 0, first = 1;
};

// `next` is the number the next record will get. With next 10001 and a ring of 8192, newest is
// 10000 and lower is 1809; since 5 then starts at 1809, and since 9000 starts at 9001.
SeqWindow seq_window(uint64_t next, uint64_t ring, uint64_t since) {
  SeqWindow w;
  w.newest = next - 1;
  const uint64_t lower = w.newest < ring ? 1 : next - ring;
  w.oldest = w.newest == 0 ? 0 : lower;
  // A `since` at or past the newest gives a start beyond the end, so the walk is empty. Testing
  // this first also keeps since + 1 from wrapping to 0 at the largest value.
  w.first = since >= w.newest ? w.newest + 1 : std::max(since + 1, lower);
  return w;
}

void event_entry(Json& j, const TouchEvent& e) {
  j.raw("{\"seq\":").u(e.seq).raw(",\"t_ms\":").u(e.t_ms).raw(",\"frame\":").u(e.frame);
  j.raw(",\"pointer\":").i(e.pointer).raw(",\"phase\":").name(touch_phase_name(e.phase));
  j.raw(",\"source\":").name(touch_source_name(e.source));
  j.raw(",\"dx\":").f(e.dx, 1).raw(",\"dy\":").f(e.dy, 1).raw(",\"vx\":").f(e.vx, 2).raw(",\"vy\":").f(e.vy, 2);
  j.raw(",\"in_view\":").b(e.in_view).raw("}");
}

void gesture_entry(Json& j, const TouchGesture& g) {
  j.raw("{\"seq\":").u(g.seq).raw(",\"kind\":").name(touch_gesture_name(g.kind)).raw(",\"t_ms\":").u(g.t_ms);
  j.raw(",\"frame\":").u(g.frame).raw(",\"pointer\":").i(g.pointer);
  j.raw(",\"x\":").f(g.x, 2).raw(",\"y\":").f(g.y, 2).raw(",\"start_x\":").f(g.start_x, 2);
  j.raw(",\"start_y\":").f(g.start_y, 2).raw(",\"velocity_x\":").f(g.velocity_x, 1);
  j.raw(",\"velocity_y\":").f(g.velocity_y, 1).raw(",\"duration_ms\":").u(g.duration_ms);
  j.raw(",\"swipe\":").name(touch_swipe_name(g.swipe)).raw(",\"fingers\":").u(g.fingers);
  j.raw(",\"start_in_view\":").b(g.start_in_view).raw(",\"source\":").name(touch_source_name(g.source)).raw("}");
}

}  // namespace

// The bound is checked before the table is indexed, since the phase is a plain byte that can hold
// more than the enum's values.
const char* touch_phase_name(uint8_t phase) {
  static const char* const kNames[] = {"down", "move", "up", "cancel"};
  return phase < 4 ? kNames[phase] : "unknown";
}

const char* touch_source_name(uint8_t source) {
  static const char* const kNames[] = {"finger", "mouse", "tcp"};
  return source < 3 ? kNames[source] : "unknown";
}

const char* touch_gesture_name(uint8_t kind) {
  static const char* const kNames[] = {"tap",           "long_press",      "drag_begin",       "drag_move",
                                       "drag_end",      "swipe",           "two_finger_tap",   "three_finger_tap",
                                       "back",          "cancel"};
  return kind < 10 ? kNames[kind] : "unknown";
}

const char* touch_swipe_name(uint8_t swipe) {
  static const char* const kNames[] = {"none", "left", "right", "up", "down"};
  return swipe < 5 ? kNames[swipe] : "none";
}

std::string touch_status_json(TouchModel& m) {
  std::lock_guard<std::mutex> lock(m.mutex);
  const TouchSurfaceGeometry& g = m.geometry;
  Json j;
  j.raw("{\"ok\":true,\"claims\":").u(m.claims);
  j.raw(",\"active_pointers\":").u(uint64_t(gesture_active_tracks(m.recognizer)));
  j.raw(",\"script_pending\":").u(m.script.size()).raw(",\"script_clock\":").b(m.script_clock);
  j.raw(",\"events\":").u(m.total_events).raw(",\"gestures\":").u(m.total_gestures);
  j.raw(",\"synth_frames\":").u(m.key_samples);
  j.raw(",\"drawable\":[").i(g.drawable_w).raw(",").i(g.drawable_h).raw("]");
  j.raw(",\"layout\":[").i(g.layout_x).raw(",").i(g.layout_y).raw(",").i(g.layout_w).raw(",").i(g.layout_h).raw("]");
  j.raw(",\"view\":[").i(g.view_w).raw(",").i(g.view_h).raw("]");
  j.raw(",\"margins\":[").u(g.margins[0]).raw(",").u(g.margins[1]).raw(",").u(g.margins[2]).raw(",");
  j.u(g.margins[3]).raw("]");
  j.raw(",\"px_per_mm\":").f(g.px_per_mm, 3);
  j.raw(",\"insets\":[").i(g.insets[0]).raw(",").i(g.insets[1]).raw(",").i(g.insets[2]).raw(",");
  j.i(g.insets[3]).raw("]}");
  // A member of a local is not moved by a plain return; without the move the whole text would be
  // copied.
  return std::move(j.s);
}

namespace {

// A report over one ring of sequence-numbered records: the header, then the records with
// seq above `since`, oldest first, at most `limit` (0: 512).
template <typename Record, typename WriteEntry>
std::string ring_report(TouchModel& m, const char* list_name, const std::vector<Record>& ring,
                        const uint64_t& next_seq, const uint64_t& total, uint64_t since, uint64_t limit,
                        WriteEntry write_entry) {
  if (limit == 0) limit = 512;
  // The counters arrive by reference so that they are first read here, under the lock. Passed by
  // value they would be read in the caller, before the lock is taken.
  std::lock_guard<std::mutex> lock(m.mutex);
  const SeqWindow w = seq_window(next_seq, ring.size(), since);
  Json j;
  j.raw("{\"ok\":true,\"total\":").u(total).raw(",\"oldest\":").u(w.oldest);
  j.raw(",\"newest\":").u(w.newest).raw(",\"").raw(list_name).raw("\":[");
  uint64_t written = 0;
  // Stopping at the limit leaves the newest records unwritten, so a client continues by passing
  // the last seq it received as the next `since`.
  for (uint64_t s = w.first; s <= w.newest && written < limit; ++s, ++written) {
    if (written) j.raw(",");
    write_entry(j, ring[(s - 1) % ring.size()]);
  }
  j.raw("]}");
  return std::move(j.s);
}

}  // namespace

std::string touch_events_json(TouchModel& m, uint64_t since, uint64_t limit) {
  return ring_report(m, "events", m.event_ring, m.next_event_seq, m.total_events, since, limit, event_entry);
}

std::string touch_gestures_json(TouchModel& m, uint64_t since, uint64_t limit) {
  return ring_report(m, "gestures", m.gesture_ring, m.next_gesture_seq, m.total_gestures, since, limit,
                     gesture_entry);
}

std::string touch_key_synth_json(TouchModel& m, uint64_t since_frame, uint64_t limit) {
  if (limit == 0) limit = 1024;
  std::lock_guard<std::mutex> lock(m.mutex);
  Json j;
  j.raw("{\"ok\":true,\"total\":").u(m.key_samples).raw(",\"samples\":[");
  uint64_t written = 0;
  // After 20000 samples the ring holds numbers 3616 to 19999; anything earlier has been
  // overwritten.
  const uint64_t first = m.key_samples > kTouchKeyRing ? m.key_samples - kTouchKeyRing : 0;
  for (uint64_t n = first; n < m.key_samples && written < limit; ++n) {
    const KeySynthSample& k = m.key_ring[n % kTouchKeyRing];
    // Skipped samples do not count towards the limit, and the walk goes on past them, so nothing
    // here relies on frames being in order.
    if (k.frame < since_frame) continue;
    if (written++) j.raw(",");
    j.raw("{\"frame\":").u(k.frame).raw(",\"host\":").u(k.host).raw(",\"synth\":").u(k.synth);
    j.raw(",\"composed\":").u(k.composed).raw("}");
  }
  j.raw("]}");
  return std::move(j.s);
}

// Each part locks and unlocks by itself, so the parts can describe slightly different moments.
// Taking the lock here as well would deadlock.
std::string touch_state_json(TouchModel& m) {
  std::string out = "{\"status\":";
  out += touch_status_json(m);
  out += ",\"events\":";
  // The ring size is passed as the limit because 0 would cut the list at the default of 512.
  out += touch_events_json(m, 0, kTouchEventRing);
  out += ",\"gestures\":";
  out += touch_gestures_json(m, 0, kTouchGestureRing);
  out += ",\"key_synth\":";
  out += touch_key_synth_json(m, 0, kTouchKeyRing);
  out += "}";
  return out;
}

}  // namespace velmora
