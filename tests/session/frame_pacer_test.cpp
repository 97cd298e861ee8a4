#include "session/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/clock.h"

namespace {

using namespace velmora;

// A simulated clock: sleeping jumps to the deadline plus a configurable lateness.
struct SimClock {
  int64_t now = 1000000000;
  int64_t oversleep = 0;
  int sleeps = 0;
  FramePacerClock clock() {
    FramePacerClock c;
    c.now_ns = [this] { return now; };
    c.sleep_until_ns = [this](int64_t d) {
      ++sleeps;
      if (d > now) now = d + oversleep;
      return true;
    };
    c.yield = [this] { now += 10; };
    return c;
  }
};

TEST(FramePacer, DefaultRateAndFirstDeadline) {
  SimClock sim;
  FramePacer p;
  frame_pacer_open(p, 0, sim.clock());
  EXPECT_EQ(p.period_ns, 16742706);
  const int64_t opened = sim.now;
  frame_pacer_wait(p);
  EXPECT_EQ(sim.now, opened + 16742706);
  EXPECT_EQ(p.deadline_ns, opened + 2 * 16742706);
  FramePacer nan_rate;
  frame_pacer_open(nan_rate, std::nan(""), sim.clock());
  EXPECT_EQ(nan_rate.period_ns, 16742706);
}

TEST(FramePacer, LatenessRules) {
  struct Case {
    int64_t late_ns;           // how far past the deadline the wait is called / wakes
    bool call_late;            // late at the call (stall) or late waking from the sleep
    bool keeps_grid;
  };
  const Case cases[] = {
      {1000000, false, true},    // 1 ms late wake-up: grid kept
      {2000000, false, false},   // 2 ms late wake-up: re-based
      {20000000, true, false},   // called 20 ms after the deadline: no wait, re-based
  };
  for (const Case& c : cases) {
    SimClock sim;
    FramePacer p;
    frame_pacer_open(p, 0, sim.clock());
    const int64_t deadline = p.deadline_ns;
    if (c.call_late) {
      sim.now = deadline + c.late_ns;
    } else {
      sim.oversleep = c.late_ns;
    }
    const int64_t before = sim.now;
    frame_pacer_wait(p);
    if (c.call_late) {
      EXPECT_EQ(sim.now, before) << "returns at once";
    }
    const int64_t want = c.keeps_grid ? deadline + p.period_ns : sim.now + p.period_ns;
    EXPECT_EQ(p.deadline_ns, want) << c.late_ns;
  }
}

TEST(FramePacer, ResetAfterAPauseGivesOneFullPeriod) {
  SimClock sim;
  FramePacer p;
  frame_pacer_open(p, 0, sim.clock());
  sim.now += 500000000;
  frame_pacer_reset(p);
  const int64_t start = sim.now;
  frame_pacer_wait(p);
  EXPECT_EQ(sim.now - start, p.period_ns);
}

TEST(FramePacer, FallsBackToSpinningWhenTheSleepFails) {
  SimClock sim;
  FramePacerClock c = sim.clock();
  c.sleep_until_ns = [&](int64_t) { ++sim.sleeps; return false; };
  FramePacer p;
  frame_pacer_open(p, 1000.0, c);
  frame_pacer_wait(p);
  frame_pacer_wait(p);
  EXPECT_EQ(sim.sleeps, 1) << "a failed sleep is not tried again";
  EXPECT_GE(sim.now, p.deadline_ns - p.period_ns);
}

TEST(FramePacer, RealClockWaitsAboutOnePeriod) {
  FramePacer p;
  frame_pacer_open(p, 200.0);  // 5 ms
  const int64_t t0 = platform::steady_now_ns();
  frame_pacer_wait(p);
  frame_pacer_wait(p);
  const int64_t elapsed = platform::steady_now_ns() - t0;
  EXPECT_GE(elapsed, 9000000);  // two periods, minus the little time before t0
}

}  // namespace
