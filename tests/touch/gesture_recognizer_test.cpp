// The gesture recogniser as scenarios with explicit times: taps, long presses, drags with
// their release velocity, swipes, two- and three-finger taps, cancels, and the limits (ten
// tracks, unknown pointers, ticks before the down).
#include "touch/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

// One step of a scenario: an event of a phase, or a long-press tick ('t').
struct Step {
  char what;  // 'd' down, 'm' move, 'u' up, 'c' cancel, 't' tick
  uint32_t t;
  int32_t pointer = 1;
  // A step without coordinates is fed at 0,0, so a pointer put down elsewhere must repeat its
  // position on release or it appears to jump to the origin.
  float x = 0, y = 0;  // drawable pixels
};

// The table compares just these three values. For a multi-finger tap `pointer` is the last one
// lifted. Velocities, positions and finger counts are checked in the separate tests below.
struct Expected {
  uint8_t kind;
  uint32_t t;
  int32_t pointer = 1;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  std::vector<Expected> gestures;
};

// px_per_mm 6: the slop is 15 px, a swipe needs 48 px and 720 px/s.
std::vector<TouchGesture> run(const std::vector<Step>& steps, GestureRecognizer& r) {
  // Gestures from all steps collect here in the order they are reported. The recogniser belongs to
  // the caller, which can still examine its tracks after the run.
  std::vector<TouchGesture> out;
  for (const Step& s : steps) {
    // A tick carries only a time; the step's pointer and position are not used.
    if (s.what == 't') {
      gesture_long_press_check(r, s.t, out);
      continue;
    }
    TouchEvent e{};
    e.t_ms = s.t;
    e.pointer = s.pointer;
    // Any letter other than d, m, u or t falls through to a cancel, so a mistyped step does not
    // fail by itself.
    e.phase = s.what == 'd' ? kTouchDown : s.what == 'm' ? kTouchMove : s.what == 'u' ? kTouchUp : kTouchCancel;
    e.dx = s.x;
    e.dy = s.y;
    // View coordinates are a quarter of the drawable ones, which lets the tests tell the two sets
    // apart: a drawable y of 200 must come back as 50 in view units.
    e.vx = s.x / 4;
    e.vy = s.y / 4;
    e.in_view = true;
    gesture_feed(r, e, out);
  }
  return out;
}

// The rows sit close to the limits. A 10 px move stays under the 15 px slop and remains a tap,
// while 18 px starts a drag but is too short for a swipe. Moving 60 px in 80 ms gives 750 px/s,
// just above the 720 needed. In the hold row the tick at 1449 is 449 ms after the down and yields
// nothing; the one at 1460 reports the press with its own time, not 1450. A tick at exactly 450 ms
// already counts.
TEST(GestureRecognizer, Scenarios) {
  const Scenario scenarios[] = {
      {"tap", {{'d', 0}, {'m', 40, 1, 10, 0}, {'u', 100, 1, 10, 0}}, {{kGestureTap, 100}}},
      {"hold 500 ms: one long press at the first tick from 450, nothing at release",
       {{'d', 1000}, {'t', 1300}, {'t', 1449}, {'t', 1460}, {'t', 1500}, {'u', 1500}},
       {{kGestureLongPress, 1460}}},
      {"a tick before the down is no hold", {{'d', 1000}, {'t', 990}, {'u', 1010}}, {{kGestureTap, 1010}}},
      {"fast 3 mm move: a drag, no swipe",
       {{'d', 0}, {'m', 50, 1, 18, 0}, {'u', 100, 1, 18, 0}},
       {{kGestureDragBegin, 50}, {kGestureDragEnd, 100}}},
      {"fast 10 mm move right: drag and swipe",
       {{'d', 0}, {'m', 20, 1, 20, 0}, {'m', 40, 1, 40, 0}, {'m', 60, 1, 60, 0}, {'u', 80, 1, 60, 0}},
       {{kGestureDragBegin, 20}, {kGestureDragMove, 40}, {kGestureDragMove, 60}, {kGestureDragEnd, 80},
        {kGestureSwipe, 80}}},
      {"a diagonal is no swipe",
       {{'d', 0}, {'m', 20, 1, 40, 40}, {'u', 40, 1, 80, 80}},
       {{kGestureDragBegin, 20}, {kGestureDragEnd, 40}}},
      {"a rest of more than 100 ms before lifting: velocity 0, no swipe",
       {{'d', 0}, {'m', 20, 1, 60, 0}, {'u', 200, 1, 60, 0}},
       {{kGestureDragBegin, 20}, {kGestureDragEnd, 200}}},
      {"two fingers 150 ms apart released at 300",
       {{'d', 0, 1}, {'d', 150, 2, 60, 0}, {'u', 250, 1}, {'u', 300, 2, 60, 0}},
       {{kGestureTwoFingerTap, 300, 2}}},
      {"the second finger 250 ms late: nothing",
       {{'d', 0, 1}, {'d', 250, 2, 60, 0}, {'u', 280, 1}, {'u', 300, 2, 60, 0}},
       {}},
      {"two fingers held past 450 ms: nothing",
       {{'d', 0, 1}, {'d', 100, 2}, {'t', 460}, {'u', 470, 1}, {'u', 480, 2}},
       {}},
      {"three fingers", {{'d', 0, 1}, {'d', 50, 2}, {'d', 100, 3}, {'u', 200, 1}, {'u', 210, 2}, {'u', 220, 3}},
       {{kGestureThreeFingerTap, 220, 3}}},
      {"a second finger during a drag cancels it; no drag end, no tap",
       {{'d', 0, 1}, {'m', 20, 1, 30, 0}, {'d', 40, 2}, {'m', 50, 1, 60, 0}, {'u', 60, 1, 60, 0}, {'u', 80, 2}},
       {{kGestureDragBegin, 20, 1}, {kGestureCancel, 40, 1}}},
      {"a second finger after a long press cancels it",
       {{'d', 0, 1}, {'t', 460}, {'d', 500, 2}, {'u', 520, 1}, {'u', 530, 2}},
       {{kGestureLongPress, 460, 1}, {kGestureCancel, 500, 1}}},
      {"a cancel ends a long press", {{'d', 0}, {'t', 450}, {'c', 500}}, {{kGestureLongPress, 450}, {kGestureCancel, 500}}},
      {"a cancel of a plain press yields nothing", {{'d', 0}, {'c', 50}}, {}},
      {"events of an unknown pointer are ignored", {{'m', 10, 7, 100, 0}, {'u', 20, 7}, {'c', 30, 7}}, {}},
      {"a long-pressed pointer yields no drag when it moves",
       {{'d', 0}, {'t', 460}, {'m', 500, 1, 100, 0}, {'u', 520, 1, 100, 0}},
       {{kGestureLongPress, 460}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // A new recogniser for each row keeps tracks left by one scenario from affecting the next.
    GestureRecognizer r;
    const std::vector<TouchGesture> got = run(s.steps, r);
    // This has to stop the test on a mismatch, because the loop indexes both lists by the same i.
    // It also means that the remaining scenarios are not run.
    ASSERT_EQ(got.size(), s.gestures.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].kind, s.gestures[i].kind);
      EXPECT_EQ(got[i].t_ms, s.gestures[i].t);
      EXPECT_EQ(got[i].pointer, s.gestures[i].pointer);
    }
    // A new row must therefore lift or cancel each pointer it puts down.
    EXPECT_EQ(gesture_active_tracks(r), 0) << "every scenario ends with no pointer down";
  }
}

TEST(GestureRecognizer, ReleaseVelocityAndSwipeFields) {
  GestureRecognizer r;
  // Samples at 0, 20, 40, 60 and the release at 80: the oldest within 100 ms is the down.
  std::vector<TouchGesture> g =
      run({{'d', 0, 1, 100, 200}, {'m', 20, 1, 100, 180}, {'m', 40, 1, 100, 160}, {'m', 60, 1, 100, 140},
           {'u', 80, 1, 100, 120}},
          r);
  ASSERT_EQ(g.size(), 5u);  // begin, two moves, end, swipe
  // Safe to index only after the size assertion above; the drag end comes before the swipe made by
  // the same release.
  const TouchGesture& end = g[3];
  EXPECT_EQ(end.kind, kGestureDragEnd);
  EXPECT_FLOAT_EQ(end.velocity_x, 0.0f);
  EXPECT_FLOAT_EQ(end.velocity_y, -1000.0f * 0.25f) << "-80 px over 80 ms, times the view scale";
  EXPECT_EQ(end.duration_ms, 80u);
  EXPECT_FLOAT_EQ(end.drawable_start_y, 200.0f);
  EXPECT_FLOAT_EQ(end.drawable_y, 120.0f);
  // Start and end in view units: 200 / 4 = 50 and 120 / 4 = 30.
  EXPECT_FLOAT_EQ(end.start_y, 50.0f);
  EXPECT_FLOAT_EQ(end.y, 30.0f);
  const TouchGesture& swipe = g[4];
  EXPECT_EQ(swipe.kind, kGestureSwipe);
  EXPECT_EQ(swipe.swipe, kSwipeUp);
  EXPECT_FLOAT_EQ(swipe.velocity_y, end.velocity_y);

  // Only samples at most 100 ms old count: the drag moved 60 px in its last 100 ms.
  GestureRecognizer slow;
  // At the release the sample from 150 is exactly 100 ms old and still counts, while the one from
  // 50 does not. That leaves 120 - 60 = 60 px in 100 ms, or 600 px/s; measured from the down it
  // would be 480. The 120 px covered are enough for a swipe, so speed alone rules it out. The
  // assignment also replaces the elements `end` and `swipe` refer to, so neither may be read from
  // here on.
  g = run({{'d', 0}, {'m', 50, 1, 30, 0}, {'m', 150, 1, 60, 0}, {'u', 250, 1, 120, 0}}, slow);
  ASSERT_EQ(g.size(), 3u) << "600 px/s is below the swipe speed";
  EXPECT_EQ(g[2].kind, kGestureDragEnd);
  EXPECT_FLOAT_EQ(g[2].velocity_x, 60.0f * 1000 / 100 * 0.25f);
}

TEST(GestureRecognizer, MultiFingerTapFieldsAndTenTracks) {
  GestureRecognizer r;
  std::vector<TouchGesture> g = run({{'d', 0, 1}, {'d', 150, 2, 60, 8}, {'u', 250, 1}, {'u', 300, 2, 60, 8}}, r);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].fingers, 2);
  // Counted from the first finger's down at 0 to the last release at 300, not the 150 ms the
  // second finger was down.
  EXPECT_EQ(g[0].duration_ms, 300u);
  EXPECT_FLOAT_EQ(g[0].drawable_x, 60.0f) << "the last released pointer's positions";

  GestureRecognizer full;
  std::vector<Step> downs;
  // Eleven different pointers, numbered from 0, go down 1 ms apart and none is lifted, one more
  // than can be tracked.
  for (int p = 0; p < 11; ++p) downs.push_back({'d', uint32_t(p), p});
  run(downs, full);
  EXPECT_EQ(gesture_active_tracks(full), 10) << "an eleventh pointer is never tracked";
  // A separate list, so that it holds only what the cancel itself reports.
  std::vector<TouchGesture> out;
  gesture_cancel_all(full, 50, out);
  EXPECT_TRUE(out.empty()) << "several fingers: no single-finger cancel";
  EXPECT_EQ(gesture_active_tracks(full), 0);
  // The sequence flag is state apart from the track count, and the same cancel has to clear both.
  EXPECT_FALSE(full.seq_active);
}

}  // namespace
