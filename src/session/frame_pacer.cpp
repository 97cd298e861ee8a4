/*
 * Paces frames against a deadline that moves on by one period per wait. Opening sets the clock,
 * the period and the first deadline, and must come before waiting; a reset starts the grid again
 * from the present moment.
 */
#include "session/frame_pacer.h"

#include <cmath>
#include <thread>

#include "platform/clock.h"

namespace velmora {

namespace {
constexpr int64_t kLateRebaseNs = 1500000;  // a wake-up later than this re-bases the grid
}

FramePacerClock frame_pacer_system_clock() {
  FramePacerClock c;
  c.now_ns = platform::steady_now_ns;
  c.sleep_until_ns = platform::sleep_until_ns;
  c.yield = [] { std::this_thread::yield(); };
  return c;
}

FramePacer::~FramePacer() { frame_pacer_close(*this); }

void frame_pacer_open(FramePacer& pacer, double rate_hz, FramePacerClock clock) {
  const FramePacerClock system = frame_pacer_system_clock();
  if (!clock.now_ns) clock.now_ns = system.now_ns;
  if (!clock.sleep_until_ns) clock.sleep_until_ns = system.sleep_until_ns;
  if (!clock.yield) clock.yield = system.yield;
  // The negated comparison also catches NaN, which would fail a plain rate_hz <= 0 test.
  if (!(rate_hz > 0) || !std::isfinite(rate_hz)) rate_hz = kConsoleFrameRate;
  pacer.clock = std::move(clock);
  // Rounded to the nearest nanosecond: the console's rate gives 16742706.
  pacer.period_ns = int64_t(1000000000.0 / rate_hz + 0.5);
  pacer.timer_available = true;
  pacer.deadline_ns = pacer.clock.now_ns() + pacer.period_ns;
}

void frame_pacer_restart(std::optional<FramePacer>& pacer) {
  if (pacer) pacer.reset();
  pacer.emplace();
  frame_pacer_open(*pacer, kConsoleFrameRate);
}

void frame_pacer_wait(FramePacer& pacer) {
  int64_t now = pacer.clock.now_ns();
  // More than a whole period late: the missed frames are dropped, not caught up in a burst.
  if (now > pacer.deadline_ns + pacer.period_ns) {
    pacer.deadline_ns = now + pacer.period_ns;
    return;
  }
  if (pacer.deadline_ns > now && pacer.timer_available) {
    // One failed sleep leaves later waits to the yield loop alone, until the pacer is opened
    // again.
    if (!pacer.clock.sleep_until_ns(pacer.deadline_ns)) pacer.timer_available = false;
  }
  while (pacer.clock.now_ns() < pacer.deadline_ns) pacer.clock.yield();
  now = pacer.clock.now_ns();
  // Waking 1 ms late keeps the grid, so the next wait is shorter; 2 ms late starts a new one.
  pacer.deadline_ns = now - pacer.deadline_ns > kLateRebaseNs ? now + pacer.period_ns
                                                               : pacer.deadline_ns + pacer.period_ns;
}

void frame_pacer_reset(FramePacer& pacer) {
  // A pacer that was never opened has an empty clock function, and calling it would throw.
  if (pacer.clock.now_ns) pacer.deadline_ns = pacer.clock.now_ns() + pacer.period_ns;
}

void frame_pacer_close(FramePacer& pacer) { pacer.timer_available = false; }

}  // namespace velmora
