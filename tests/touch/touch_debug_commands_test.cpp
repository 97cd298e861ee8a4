// The touch debug commands as the debug server hands them request lines: which lines are
// accepted, the queued scripts of taps, long presses, multi-finger taps, drags and scripts,
// immediate events and "back", the error replies (nothing queued after an error), parameter
// edge values, and the report formats.
#include "touch/touch_debug_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/comma_locale.h"
#include "touch/touch_model.h"
#include "touch/touch_reports.h"

using namespace velmora;

namespace {

// Sends JSON request lines to touch_handle_debug_command_on with a model of the test's own, then
// checks the reply and what changed in the model. Queued commands are judged by the steps left in
// the script queue, immediate ones by the event and gesture rings, and reports by their JSON text.
// ask() is the path for lines that must be accepted; declined lines call the handler directly. No
// test takes a frame snapshot, so queued steps stay unplayed and events keep frame 0. The last two
// tests use no fixture: they check error escaping and the process-wide model.
class TouchCommands : public ::testing::Test {
 protected:
  std::unique_ptr<TouchModel> model_ = std::make_unique<TouchModel>();

  // The reply to a line the handler must accept.
  std::string ask(const std::string& line) {
    std::string reply;
    EXPECT_TRUE(touch_handle_debug_command_on(*model_, line, reply)) << line;
    return reply;
  }
  std::vector<TouchScriptStep> script() {
    return std::vector<TouchScriptStep>(model_->script.begin(), model_->script.end());
  }
};

// A request, its exact reply and the steps it must leave in the queue, in playing order. Step
// frames count from the script's anchor, not from the session's frame counter.
struct QueuedCase {
  const char* line;
  const char* reply;
  // (frame, phase, pointer, x, y) per step
  std::vector<std::tuple<uint32_t, uint8_t, int32_t, float, float>> steps;
  bool drawable;
};

// hold_frames defaults to 4 for a tap and 40 for a long press and is at least 1, so 0 and -5 both
// put the up in frame 1. A string is accepted for hold_frames ("0x10" gives 16) but not for x
// ("12" gives 0). The space name is case-sensitive: "Drawable" falls back to view space.
TEST_F(TouchCommands, QueuedCommandsBuildTheirSteps) {
  // Multi-finger taps ignore the pointer field and use ids from 100 up, 12 units apart: x 50 gives
  // 50 and 62. A drag puts point i at i times frames_per_point (default 2) and the up
  // hold_end_frames later (default 1): with 3 and 9, two points give frames 0, 3 and 12. Script
  // steps are sorted by frame, a missing or negative f reads as 0, and steps of one frame keep
  // their request order, so the down stays ahead of the cancel.
  const QueuedCase cases[] = {
      {R"({"cmd":"touch_tap","x":120,"y":80})", R"({"ok":true,"queued_steps":2})",
       {{0, kTouchDown, 0, 120, 80}, {4, kTouchUp, 0, 120, 80}}, false},
      {R"({"cmd":"touch_tap","x":1,"y":2,"hold_frames":0,"pointer":7,"space":"drawable"})",
       R"({"ok":true,"queued_steps":2})", {{0, kTouchDown, 7, 1, 2}, {1, kTouchUp, 7, 1, 2}}, true},
      {R"({"cmd":"touch_tap","hold_frames":-5,"space":"Drawable"})", R"({"ok":true,"queued_steps":2})",
       {{0, kTouchDown, 0, 0, 0}, {1, kTouchUp, 0, 0, 0}}, false},
      {R"({"cmd":"touch_tap","hold_frames":"0x10","x":"12"})", R"({"ok":true,"queued_steps":2})",
       {{0, kTouchDown, 0, 0, 0}, {16, kTouchUp, 0, 0, 0}}, false},
      {R"({"cmd":"touch_long_press","x":5,"y":6})", R"({"ok":true,"queued_steps":2})",
       {{0, kTouchDown, 0, 5, 6}, {40, kTouchUp, 0, 5, 6}}, false},
      {R"({"cmd":"touch_two_finger_tap","x":50,"y":60,"pointer":3})", R"({"ok":true,"queued_steps":4})",
       {{0, kTouchDown, 100, 50, 60}, {0, kTouchDown, 101, 62, 60}, {4, kTouchUp, 100, 50, 60},
        {4, kTouchUp, 101, 62, 60}},
       false},
      {R"({"cmd":"touch_three_finger_tap","x":0,"y":0,"space":"drawable"})", R"({"ok":true,"queued_steps":6})",
       {{0, kTouchDown, 100, 0, 0}, {0, kTouchDown, 101, 12, 0}, {0, kTouchDown, 102, 24, 0},
        {4, kTouchUp, 100, 0, 0}, {4, kTouchUp, 101, 12, 0}, {4, kTouchUp, 102, 24, 0}},
       true},
      {R"({"cmd":"touch_drag","points":[[10,10],[50,10],[90,10]]})", R"({"ok":true,"queued_steps":4})",
       {{0, kTouchDown, 0, 10, 10}, {2, kTouchMove, 0, 50, 10}, {4, kTouchMove, 0, 90, 10},
        {5, kTouchUp, 0, 90, 10}},
       false},
      {R"({"cmd":"touch_drag","points":[[0,0],[1,1,"extra"]],"frames_per_point":3,"hold_end_frames":9,"pointer":2})",
       R"({"ok":true,"queued_steps":3})", {{0, kTouchDown, 2, 0, 0}, {3, kTouchMove, 2, 1, 1}, {12, kTouchUp, 2, 1, 1}},
       false},
      {R"({"cmd":"touch_script","steps":[{"f":3,"phase":"up","pointer":1,"x":4,"y":5},{"phase":"down","x":4,"y":5},{"f":-2,"phase":"cancel","pointer":9}]})",
       R"({"ok":true,"queued_steps":3})",
       {{0, kTouchDown, 0, 4, 5}, {0, kTouchCancel, 9, 0, 0}, {3, kTouchUp, 1, 4, 5}}, false},
      {R"({"cmd":"touch_script","steps":[]})", R"({"ok":true,"queued_steps":0})", {}, false},
  };
  for (const QueuedCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The cases share one model, so the queue is emptied first. The anchor flag is set by hand so
    // that only the command can have cleared it.
    model_->script.clear();
    model_->script_anchored = true;
    EXPECT_EQ(ask(c.line), c.reply);
    EXPECT_FALSE(model_->script_anchored) << "queuing re-anchors the script clock";
    const std::vector<TouchScriptStep> got = script();
    ASSERT_EQ(got.size(), c.steps.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& [frame, phase, pointer, x, y] = c.steps[i];
      EXPECT_EQ(got[i].frame, frame);
      EXPECT_EQ(got[i].phase, phase);
      EXPECT_EQ(got[i].pointer, pointer);
      EXPECT_FLOAT_EQ(got[i].x, x);
      EXPECT_FLOAT_EQ(got[i].y, y);
      EXPECT_EQ(got[i].drawable, c.drawable);
    }
  }
}

// A bad second point or step refuses the whole request, although the first one was good. Phase
// names are case-sensitive, so DOWN is refused.
TEST_F(TouchCommands, ErrorsQueueNothing) {
  // Some replies use the j delimiter because their text has a closing parenthesis followed by a
  // quote, which would end a plain raw string.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"cmd":"touch_nope"})", R"({"ok":false,"error":"unknown touch command"})"},
      {R"({"cmd":"touch_drag","points":[[1,2]]})", R"j({"ok":false,"error":"touch_drag needs points:[[x,y],...] (>=2)"})j"},
      {R"({"cmd":"touch_drag","points":{"a":1}})", R"j({"ok":false,"error":"touch_drag needs points:[[x,y],...] (>=2)"})j"},
      {R"({"cmd":"touch_drag","points":[[1,2],[3,"4"]]})", R"({"ok":false,"error":"touch_drag point must be [x,y]"})"},
      {R"({"cmd":"touch_drag","points":[[1,2],[3]]})", R"({"ok":false,"error":"touch_drag point must be [x,y]"})"},
      {R"({"cmd":"touch_script"})", R"({"ok":false,"error":"touch_script needs steps:[{f,phase,pointer,x,y}]"})"},
      {R"({"cmd":"touch_script","steps":[{"phase":"down"},{"f":1}]})",
       R"({"ok":false,"error":"touch_script step needs phase down|move|up|cancel"})"},
      {R"({"cmd":"touch_script","steps":[{"phase":"down"},{"phase":"DOWN"}]})",
       R"({"ok":false,"error":"touch_script step needs phase down|move|up|cancel"})"},
      {R"({"cmd":"touch_script","steps":[[1]]})",
       R"({"ok":false,"error":"touch_script step needs phase down|move|up|cancel"})"},
  };
  for (const auto& [line, reply] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ask(line), reply);
    EXPECT_TRUE(model_->script.empty());
    EXPECT_EQ(model_->total_events, 0u);
  }
  // A full script queue refuses the whole request.
  model_->script.assign(kTouchScriptMaxSteps - 1, TouchScriptStep{});
  // One slot is free and a tap needs two: 65535 + 2 exceeds 65536. Queuing the down alone would
  // leave a finger pressed with no up to release it.
  EXPECT_EQ(ask(R"({"cmd":"touch_tap"})"), R"j({"ok":false,"error":"touch script queue is full (65536 steps)"})j");
  EXPECT_EQ(model_->script.size(), kTouchScriptMaxSteps - 1);
}

TEST_F(TouchCommands, OnlyTouchCommandObjectsAreAccepted) {
  // The value of cmd decides, not text elsewhere in the line, and key_synth must match in full. An
  // unknown touch_ name is another matter: touch_nope above is accepted and gets an error reply.
  const char* declined[] = {
      R"({"cmd":"peek","note":"touch_tap"})",  // mentions touch_ but is another command
      R"({"cmd":"read_mem","addr":"0x02000000"})",
      R"({"cmd":"touch_tap")",                 // not valid JSON: the server gets it
      R"(["touch_tap"])",                      // not an object
      R"({"command":"touch_tap"})",            // no "cmd"
      R"({"cmd":7,"x":"touch_tap"})",
      R"({"cmd":"key_synth_all","k":"key_synth"})",
      "ping",
  };
  for (const char* line : declined) {
    SCOPED_TRACE(line);
    std::string reply = "untouched";
    EXPECT_FALSE(touch_handle_debug_command_on(*model_, line, reply));
    EXPECT_EQ(reply, "untouched");
  }
  EXPECT_EQ(ask(R"({"cmd":"key_synth"})"), R"({"ok":true,"total":0,"samples":[]})");
  EXPECT_EQ(ask(R"(  {"limit":1, "cmd" : "key_synth"} )"), R"({"ok":true,"total":0,"samples":[]})");
}

TEST_F(TouchCommands, ImmediateEventsMapTheirSpaceAndFeedTheRecognizer) {
  // The layout has four drawable pixels per view unit and its corner at (20,30), so view (120,80)
  // is drawable 120*4+20 = 500 and 80*4+30 = 350. The down is sent in view space and the up in
  // drawable space at that same point, which makes the pair a tap.
  TouchSurfaceGeometry g;
  g.drawable_w = 1000;
  g.drawable_h = 700;
  g.layout_x = 20;
  g.layout_y = 30;
  g.layout_w = 960;
  g.layout_h = 640;
  g.view_w = 240;
  g.view_h = 160;
  g.px_per_mm = 6;
  touch_set_surface_geometry(*model_, g);
  EXPECT_EQ(ask(R"({"cmd":"touch_down","x":120,"y":80,"pointer":4})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"touch_up","x":500,"y":350,"pointer":4,"space":"drawable"})"), R"({"ok":true})");
  // 1e999 is beyond the range of a double and 1e30 beyond an int32, so this line reaches both
  // clamps.
  EXPECT_EQ(ask(R"({"cmd":"touch_move","x":1e999,"y":-1e999,"pointer":1e30})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"touch_cancel"})"), R"({"ok":true})");
  EXPECT_EQ(ask(R"({"cmd":"touch_back"})"), R"({"ok":true})");
  // Down, up, move and cancel count as events; back enters a gesture without an event. In a ring
  // that has not wrapped, slot i holds sequence number i + 1.
  ASSERT_EQ(model_->total_events, 4u);
  const TouchEvent& down = model_->event_ring[0];
  EXPECT_EQ(down.phase, kTouchDown);
  EXPECT_EQ(down.source, kTouchSourceTcp);
  EXPECT_EQ(down.pointer, 4);
  EXPECT_FLOAT_EQ(down.dx, 500.0f);
  EXPECT_FLOAT_EQ(down.dy, 350.0f);
  EXPECT_TRUE(down.in_view);
  const TouchEvent& up = model_->event_ring[1];
  EXPECT_FLOAT_EQ(up.vx, 120.0f);
  EXPECT_FLOAT_EQ(up.vy, 80.0f);
  const TouchEvent& far = model_->event_ring[2];
  EXPECT_EQ(far.pointer, INT32_MAX) << "pointer clamped to 32 bits";
  EXPECT_FLOAT_EQ(far.vx, 1.0e6f) << "infinite coordinates are clamped finite";
  EXPECT_FLOAT_EQ(far.vy, -1.0e6f);
  EXPECT_FALSE(far.in_view);
  // down + up at one place: a tap; then "back" from the command.
  ASSERT_EQ(model_->total_gestures, 2u);
  EXPECT_EQ(model_->gesture_ring[0].kind, kGestureTap);
  EXPECT_EQ(model_->gesture_ring[1].kind, kGestureBack);
  EXPECT_EQ(model_->gesture_ring[1].source, kTouchSourceTcp);
  EXPECT_EQ(model_->gesture_ring[1].fingers, 1);
  // since is exclusive: 2 skips the down and the up and returns the move, number 3. Its drawable
  // position follows from the clamped view point: 1000000*4+20 = 4000020 and -1000000*4+30 =
  // -3999970.
  const std::string events = ask(R"({"cmd":"touch_events","since":2,"limit":1})");
  EXPECT_NE(events.find(R"("dx":4000020.0,"dy":-3999970.0,"vx":1000000.00,"vy":-1000000.00,"in_view":false)"), std::string::npos) << events;
}

TEST_F(TouchCommands, ReportWindowsAndFormats) {
  for (int i = 0; i < 3; ++i) ask(R"({"cmd":"touch_move","x":1.25,"y":2.5,"pointer":9})");
  EXPECT_EQ(ask(R"({"cmd":"touch_events","since":5,"limit":0})"),
            R"({"ok":true,"total":3,"oldest":1,"newest":3,"events":[]})");
  EXPECT_EQ(ask(R"({"cmd":"touch_events","since":-4,"limit":-1})").rfind(
                R"({"ok":true,"total":3,"oldest":1,"newest":3,"events":[{"seq":1,)", 0),
            0u)
      << "a negative since reads as 0, a negative limit as the default";
  const std::string one = touch_events_json(*model_, 2, 1);
  const TouchEvent& e = model_->event_ring[2];
  // The time is read back from the ring because it depends on when the test runs. The default
  // geometry has four drawable pixels per view unit and no margin, so 1.25 and 2.5 become 5.0 and
  // 10.0.
  EXPECT_EQ(one, std::string(R"({"ok":true,"total":3,"oldest":1,"newest":3,"events":[{"seq":3,"t_ms":)") +
                     std::to_string(e.t_ms) +
                     R"(,"frame":0,"pointer":9,"phase":"move","source":"tcp","dx":5.0,"dy":10.0,"vx":1.25,"vy":2.50,"in_view":true}]})");

  for (int i = 0; i < 10; ++i) ask(R"({"cmd":"touch_back"})");
  const std::string three = ask(R"({"cmd":"touch_gestures","since":0,"limit":3})");
  EXPECT_NE(three.find(R"("gestures":[{"seq":1,"kind":"back",)"), std::string::npos) << three;
  EXPECT_NE(three.find(R"({"seq":3,)"), std::string::npos);
  EXPECT_EQ(three.find(R"({"seq":4,)"), std::string::npos) << "the three oldest of the ten";
  EXPECT_NE(three.find(R"("x":0.00,"y":0.00,"start_x":0.00,"start_y":0.00,"velocity_x":0.0,"velocity_y":0.0,)"
                       R"("duration_ms":0,"swipe":"none","fingers":1,"start_in_view":false,"source":"tcp"})"),
            std::string::npos)
      << three;

  touch_record_key_sample(*model_, {7, 1023, 1022, 1022});
  touch_record_key_sample(*model_, {8, 1023, 1023, 1023});
  // since_frame is inclusive, unlike since: 8 returns the sample of frame 8 itself.
  EXPECT_EQ(ask(R"({"cmd":"key_synth","since_frame":8})"),
            R"({"ok":true,"total":2,"samples":[{"frame":8,"host":1023,"synth":1023,"composed":1023}]})");
  touch_set_claims(*model_, 6);
  EXPECT_EQ(ask(R"({"cmd":"touch_status"})"),
            R"({"ok":true,"claims":6,"active_pointers":0,"script_pending":0,"script_clock":false,"events":3,)"
            R"("gestures":10,"synth_frames":2,"drawable":[960,640],"layout":[0,0,960,640],"view":[240,160],)"
            R"("margins":[0,0,0,0],"px_per_mm":6.000,"insets":[0,0,0,0]})");
  const std::string state = touch_state_json(*model_);
  EXPECT_EQ(state.rfind(R"({"status":{"ok":true,"claims":6,)", 0), 0u);
  EXPECT_NE(state.find(R"(,"events":{"ok":true,"total":3,)"), std::string::npos);
  EXPECT_NE(state.find(R"(,"gestures":{"ok":true,"total":10,)"), std::string::npos);
  EXPECT_NE(state.find(R"(,"key_synth":{"ok":true,"total":2,)"), std::string::npos);
  EXPECT_EQ(state.back(), '}');
}

TEST_F(TouchCommands, ReportsUseTheCLocale) {
  // Must be in place before the first request, so that numbers are both read and printed under it:
  // a locale-bound parser would stop 0.5 at the point, and a locale-bound printer would write 0,50
  // and break the JSON.
  test_support::CommaLocale comma;
  if (!comma.active) GTEST_SKIP() << "no locale with a decimal comma could be built (localedef)";
  ask(R"({"cmd":"touch_down","x":0.5,"y":1.5})");
  const std::string events = ask(R"({"cmd":"touch_events"})");
  EXPECT_NE(events.find(R"("vx":0.50,"vy":1.50)"), std::string::npos) << events;
  EXPECT_NE(ask(R"({"cmd":"touch_status"})").find(R"("px_per_mm":6.000)"), std::string::npos);
}

TEST(TouchErrorReply, EscapesTheMessage) {
  // Length 15 is the 14 written characters plus the literal's terminating NUL, so a zero byte is
  // escaped too. 0x7f passes unchanged; it has a literal of its own because raw strings have no
  // escapes.
  EXPECT_EQ(touch_error_reply(std::string("a\"b\\c\td\ne\rf\x01g\x7f", 15)),
            R"({"ok":false,"error":"a\"b\\c\td\ne\rf\u0001g)" "\x7f" R"(\u0000"})");
}

TEST(TouchDebugCommands, TheProcessModelAnswersTheServersLines) {
  std::string reply = "untouched";
  EXPECT_FALSE(touch_handle_debug_command("{\"cmd\":\"ping\"}", reply));
  EXPECT_EQ(reply, "untouched");
  ASSERT_TRUE(touch_handle_debug_command(R"({"cmd":"touch_status"})", reply));
  // This model belongs to the process, so its values may depend on what ran before; the check
  // stops short of the first one.
  EXPECT_EQ(reply.rfind(R"({"ok":true,"claims":)", 0), 0u);
}

}  // namespace
