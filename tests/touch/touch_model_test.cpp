// The touch service: entering events and gestures (rings, pending lists, sequence numbers),
// frame snapshots and their frame stamps, the script queue and its clock, the long-press
// tick, point mapping in both spaces, and the bounds (rings, pending lists, script queue).
#include "touch/touch_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "touch/touch_reports.h"

using namespace velmora;

namespace {

// Drives a model directly, without JSON requests: events and gestures are pushed or script steps
// queued, and touch_frame_snapshot then plays the steps that are due, stamps the pending entries
// with its frame and hands them over once, while the rings keep their copies. Frame numbers and
// host times are plain arguments, so results do not depend on the real clock. The order of
// snapshots matters, because the script clock carries its anchor and time from one to the next.
// Two tests at the end cover point mapping and the values the recognizer takes from the geometry.
std::unique_ptr<TouchModel> fresh() { return std::make_unique<TouchModel>(); }

// touch_push_event takes an event that is already mapped, so both spaces are filled in here; the
// quarter matches a new model's view_scale of 0.25. seq, frame and source stay zero.
TouchEvent event(uint8_t phase, uint32_t t, int32_t pointer, float x = 0, float y = 0) {
  TouchEvent e{};
  e.phase = phase;
  e.t_ms = t;
  e.pointer = pointer;
  e.dx = x;
  e.dy = y;
  e.vx = x / 4;
  e.vy = y / 4;
  return e;
}

TouchScriptStep step(uint32_t frame, uint8_t phase, int32_t pointer, float x, float y, bool drawable = false) {
  TouchScriptStep s;
  s.frame = frame;
  s.phase = phase;
  s.pointer = pointer;
  s.x = x;
  s.y = y;
  s.drawable = drawable;
  return s;
}

TEST(TouchModel, EmptyModelSnapshotsNothingAtTheHostTime) {
  auto m = fresh();
  EXPECT_EQ(m->next_event_seq, 1u);
  EXPECT_EQ(m->next_gesture_seq, 1u);
  EXPECT_FLOAT_EQ(m->recognizer.px_per_mm, 6.0f);
  EXPECT_FLOAT_EQ(m->recognizer.view_scale, 0.25f);
  const TouchFrame f = touch_frame_snapshot(*m, 3, 12345);
  EXPECT_EQ(f.t_ms, 12345u);
  // Counts snapshots, not frames: the first one gives 1 although the frame is 3.
  EXPECT_EQ(f.sequence, 1u);
  EXPECT_TRUE(f.events.empty());
  EXPECT_TRUE(f.gestures.empty());
  EXPECT_TRUE(f.pointers.empty());
  EXPECT_EQ(touch_events_json(*m, 0, 0), R"({"ok":true,"total":0,"oldest":0,"newest":0,"events":[]})");
}

TEST(TouchModel, EventsAndGesturesAreDeliveredOnceAndStampedWithTheirFrame) {
  auto m = fresh();
  touch_push_event(*m, event(kTouchDown, 100, 5, 40, 40));
  touch_push_event(*m, event(kTouchUp, 150, 5, 40, 40));
  TouchFrame f = touch_frame_snapshot(*m, 9, 160);
  ASSERT_EQ(f.events.size(), 2u);
  EXPECT_EQ(f.events[0].seq, 1u);
  EXPECT_EQ(f.events[1].seq, 2u);
  EXPECT_EQ(f.events[1].frame, 9u);
  ASSERT_EQ(f.gestures.size(), 1u);
  EXPECT_EQ(f.gestures[0].kind, kGestureTap);
  EXPECT_EQ(f.gestures[0].seq, 1u);
  EXPECT_EQ(f.gestures[0].frame, 9u);
  EXPECT_EQ(m->event_ring[1].frame, 9u) << "the ring copy is stamped too";
  EXPECT_EQ(m->gesture_ring[0].frame, 9u);
  f = touch_frame_snapshot(*m, 10, 170);
  EXPECT_TRUE(f.events.empty());
  EXPECT_TRUE(f.gestures.empty());
  EXPECT_EQ(f.sequence, 2u);
}

TEST(TouchModel, PointersDownAreListedAndLongPressesComeFromTicksAndSnapshots) {
  auto m = fresh();
  touch_set_long_press_ms(*m, 450);
  touch_push_event(*m, event(kTouchDown, 1000, 3, 80, 40));
  // 449 ms after the down, one short of the limit. The snapshot below finds 455 ms and gives the
  // long press its own time, 1455, not 1450.
  touch_tick(*m, 1449);
  EXPECT_EQ(m->total_gestures, 0u);
  TouchFrame f = touch_frame_snapshot(*m, 1, 1455);
  ASSERT_EQ(f.gestures.size(), 1u);
  EXPECT_EQ(f.gestures[0].kind, kGestureLongPress);
  EXPECT_EQ(f.gestures[0].t_ms, 1455u);
  ASSERT_EQ(f.pointers.size(), 1u);
  EXPECT_EQ(f.pointers[0].pointer, 3);
  EXPECT_FLOAT_EQ(f.pointers[0].x, 20.0f);
  EXPECT_TRUE(f.pointers[0].long_pressed);
  touch_cancel_all(*m, 1500);
  f = touch_frame_snapshot(*m, 2, 1510);
  ASSERT_EQ(f.gestures.size(), 1u);
  EXPECT_EQ(f.gestures[0].kind, kGestureCancel);
  EXPECT_TRUE(f.pointers.empty());
}

TEST(TouchModel, RingsKeepTheNewestAndSeq8193OverwritesSeq1) {
  auto m = fresh();
  // One more than the ring holds: number n sits in slot (n - 1) % 8192, so 8193 lands in slot 0.
  // Moves of a pointer that is not down still count as events.
  for (uint32_t i = 0; i < 8193; ++i) touch_push_event(*m, event(kTouchMove, i, 77));  // untracked
  EXPECT_EQ(m->event_ring[0].seq, 8193u);
  EXPECT_EQ(m->event_ring[1].seq, 2u);
  EXPECT_EQ(m->pending_events.size(), 8192u);
  EXPECT_EQ(m->pending_events.front().seq, 2u);
  const std::string report = touch_events_json(*m, 0, 1);
  EXPECT_EQ(report.rfind(R"({"ok":true,"total":8193,"oldest":2,"newest":8193,"events":[{"seq":2,)", 0), 0u)
      << report;
  const TouchFrame f = touch_frame_snapshot(*m, 4, 0);
  EXPECT_EQ(f.events.size(), 8192u);
  EXPECT_EQ(m->event_ring[0].frame, 4u);

  for (int i = 0; i < 4097; ++i) {
    TouchGesture g{};
    g.kind = kGestureBack;
    touch_push_gesture(*m, g);
  }
  EXPECT_EQ(m->gesture_ring[0].seq, 4097u);
  EXPECT_EQ(m->pending_gestures.size(), 4096u);
  // Writes frames 0 to kTouchKeyRing + 2. The last three overwrite slots 0 to 2, so slot 3 still
  // holds frame 3.
  for (uint64_t n = 0; n < kTouchKeyRing + 3; ++n) touch_record_key_sample(*m, {n, 1, 2, 3});
  EXPECT_EQ(m->key_ring[2].frame, kTouchKeyRing + 2);
  EXPECT_EQ(m->key_ring[3].frame, 3u);
}

TEST(TouchModel, ScriptPlaysOnTheFrameClockAndReanchorsWhenQueued) {
  auto m = fresh();
  ASSERT_TRUE(touch_queue_script(*m, {step(4, kTouchUp, 0, 120, 80), step(0, kTouchDown, 0, 120, 80)}));
  // Anchored at frame 100 and host time 5000; steps were sorted by frame.
  TouchFrame f = touch_frame_snapshot(*m, 100, 5000);
  EXPECT_EQ(f.t_ms, 5000u);
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].phase, kTouchDown);
  EXPECT_EQ(f.events[0].source, kTouchSourceTcp);
  EXPECT_FLOAT_EQ(f.events[0].dx, 480.0f);
  EXPECT_TRUE(m->script_clock);
  touch_tick(*m, 999999);
  EXPECT_EQ(m->total_gestures, 0u) << "the host tick does nothing while the script clock runs";

  f = touch_frame_snapshot(*m, 102, 9999);
  EXPECT_EQ(f.t_ms, 5000u + 33u) << "2 x 16.7427 ms, rounded";
  EXPECT_TRUE(f.events.empty());
  // New steps re-anchor the clock at the next snapshot: the waiting up and the new move both
  // count their frames from there, older steps first.
  ASSERT_TRUE(touch_queue_script(*m, {step(6, kTouchMove, 0, 130, 80)}));
  // Anchoring at frame 103 makes the up due at 103 + 4 = 107 instead of the old 104, and the move
  // at 103 + 6 = 109. Their times are 4 x 16.7427 = 66.97, rounded to 67, and 6 x 16.7427 =
  // 100.46, rounded to 100.
  f = touch_frame_snapshot(*m, 103, 9999);
  EXPECT_EQ(f.t_ms, 5033u) << "the new anchor takes the synthetic time";
  EXPECT_TRUE(f.events.empty());
  EXPECT_TRUE(touch_frame_snapshot(*m, 106, 9999).events.empty());
  f = touch_frame_snapshot(*m, 107, 9999);
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].phase, kTouchUp);
  EXPECT_EQ(f.t_ms, 5033u + 67u);
  f = touch_frame_snapshot(*m, 109, 9999);
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].phase, kTouchMove);
  EXPECT_EQ(f.t_ms, 5033u + 100u);
  // Queue empty and no pointer down: one more step of 17 ms, then the clock stops.
  f = touch_frame_snapshot(*m, 110, 9999);
  // 5033 + 100 + 17. Host time, here 9999, is used again from the next snapshot on.
  EXPECT_EQ(f.t_ms, 5150u);
  EXPECT_FALSE(m->script_clock);
  f = touch_frame_snapshot(*m, 111, 9999);
  EXPECT_EQ(f.t_ms, 9999u);
}

TEST(TouchModel, ScriptHeldPastTheLongPressTimeLongPressesOnTheSyntheticClock) {
  auto m = fresh();
  ASSERT_TRUE(touch_queue_script(*m, {step(0, kTouchDown, 0, 10, 10), step(40, kTouchUp, 0, 10, 10)}));
  uint64_t long_presses = 0;
  // The host time stays 0, so the 450 ms can only pass on the synthetic clock: frame 26 is at 435
  // ms, frame 27 at 452. The up in frame 40 ends a long press and must not add a tap.
  for (uint64_t frame = 0; frame <= 40; ++frame) {
    for (const TouchGesture& g : touch_frame_snapshot(*m, frame, 0).gestures) {
      if (g.kind == kGestureLongPress) {
        ++long_presses;
        EXPECT_EQ(frame, 27u) << "the first frame at 450 ms or later (27 x 16.7427 = 452)";
      }
      EXPECT_NE(g.kind, kGestureTap);
    }
  }
  EXPECT_EQ(long_presses, 1u);
}

TEST(TouchModel, AFrameCounterThatWentBackReanchorsTheScript) {
  auto m = fresh();
  ASSERT_TRUE(touch_queue_script(*m, {step(0, kTouchDown, 0, 1, 1), step(10, kTouchUp, 0, 1, 1)}));
  // Anchors at 500 and plays the down. Frame 200 then lies before the anchor, and an unsigned 200
  // - 500 would wrap to a huge count and make the up due at once. Anchoring again at 200 puts it
  // at 210.
  touch_frame_snapshot(*m, 500, 0);
  const TouchFrame f = touch_frame_snapshot(*m, 200, 0);  // a state was loaded
  EXPECT_TRUE(f.events.empty()) << "the up still waits its ten frames";
  EXPECT_EQ(touch_frame_snapshot(*m, 210, 0).events.size(), 1u);
}

TEST(TouchModel, ScriptQueueIsBounded) {
  auto m = fresh();
  // Leaves one free slot: a batch of two must be refused whole, a batch of one still fits, and
  // after that not even one does.
  std::vector<TouchScriptStep> steps(kTouchScriptMaxSteps - 1, step(0, kTouchMove, 9, 0, 0));
  ASSERT_TRUE(touch_queue_script(*m, steps));
  EXPECT_FALSE(touch_queue_script(*m, {step(0, kTouchMove, 9, 0, 0), step(0, kTouchMove, 9, 0, 0)}));
  EXPECT_EQ(m->script.size(), kTouchScriptMaxSteps - 1) << "a refused batch queues nothing";
  EXPECT_TRUE(touch_queue_script(*m, {step(0, kTouchMove, 9, 0, 0)}));
  EXPECT_FALSE(touch_queue_script(*m, {step(0, kTouchMove, 9, 0, 0)}));
}

TEST(TouchModel, PointsMapBetweenDrawableAndViewSpaces) {
  // Three drawable pixels per view unit with the corner at (100,20): view x 120 is 120*3+100 =
  // 460. The view includes 0 but not 240, and drawable 99 gives -1/3, which is not rounded to 0
  // and so stays outside.
  TouchSurfaceGeometry g;
  g.layout_x = 100;
  g.layout_y = 20;
  g.layout_w = 720;
  g.layout_h = 480;
  g.view_w = 240;
  g.view_h = 160;
  const struct {
    bool drawable;
    float x, y;
    float dx, dy, vx, vy;
    bool in_view;
  } cases[] = {
      {true, 100, 20, 100, 20, 0, 0, true},
      {true, 820, 500, 820, 500, 240, 160, false},  // the far edge is outside
      {true, 99, 200, 99, 200, -1.0f / 3, 60, false},
      {false, 120, 80, 460, 260, 120, 80, true},
      {false, 240, 0, 820, 20, 240, 0, false},
      {false, -1, 0, 97, 20, -1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.drawable << " " << c.x << "," << c.y);
    TouchEvent e{};
    touch_map_point(g, c.drawable, c.x, c.y, e);
    EXPECT_FLOAT_EQ(e.dx, c.dx);
    EXPECT_FLOAT_EQ(e.dy, c.dy);
    EXPECT_FLOAT_EQ(e.vx, c.vx);
    EXPECT_FLOAT_EQ(e.vy, c.vy);
    EXPECT_EQ(e.in_view, c.in_view);
  }
  // A default-constructed geometry has no layout size, unlike the 960 by 640 a new model starts
  // with. Mapping through it must give 0 rather than the result of a division by zero.
  TouchSurfaceGeometry empty;  // degenerate: no layout
  TouchEvent e{};
  touch_map_point(empty, true, 50, 60, e);
  EXPECT_EQ(e.vx, 0.0f);
  EXPECT_FALSE(e.in_view);
  touch_map_point(empty, false, 50, 60, e);
  EXPECT_EQ(e.dx, 0.0f);
  EXPECT_EQ(e.dy, 0.0f);
}

TEST(TouchModel, GeometryAndLongPressRefreshTheRecognizer) {
  auto m = fresh();
  TouchSurfaceGeometry g;
  g.layout_w = 960;
  g.view_w = 320;
  // Below the floor of 0.5, so the recognizer gets 0.5. Its view_scale is view_w / layout_w, here
  // 320 / 960.
  g.px_per_mm = 0.1f;
  touch_set_surface_geometry(*m, g);
  EXPECT_FLOAT_EQ(m->recognizer.px_per_mm, 0.5f);
  EXPECT_FLOAT_EQ(m->recognizer.view_scale, 1.0f / 3);
  // Without a layout width there is no ratio to take, so the scale returns to 0.25, while the
  // stored geometry keeps its view_w of 320.
  g.layout_w = 0;
  touch_set_surface_geometry(*m, g);
  EXPECT_FLOAT_EQ(m->recognizer.view_scale, 0.25f);
  touch_set_long_press_ms(*m, 650);
  EXPECT_EQ(m->recognizer.long_press_ms, 650u);
  EXPECT_EQ(touch_surface_geometry(*m).view_w, 320);
}

}  // namespace
