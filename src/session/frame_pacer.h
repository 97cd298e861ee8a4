// Holds a windowed run to the console's frame rate (16,777,216 Hz / 280,896 cycles). It
// sleeps on an absolute deadline for the bulk of the wait, spins with yields for the rest,
// keeps the ideal grid when a wake-up is on time and re-bases after a stall.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

inline constexpr double kConsoleFrameRate = 59.72750056960583;

// Time source of a pacer; tests replace it with a simulated clock.
struct FramePacerClock {
  std::function<int64_t()> now_ns;
  std::function<bool(int64_t deadline_ns)> sleep_until_ns;  // false: could not sleep
  std::function<void()> yield;
};

FramePacerClock frame_pacer_system_clock();

struct FramePacer {
  int64_t period_ns = 0;
  int64_t deadline_ns = 0;
  bool timer_available = false;  // the deadline sleep can be used
  FramePacerClock clock;

  FramePacer() = default;
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;
  ~FramePacer();
};

// rate <= 0 or not a number: the console's rate. clock: empty members use the system clock.
void frame_pacer_open(FramePacer& pacer, double rate_hz, FramePacerClock clock = {});
void frame_pacer_restart(std::optional<FramePacer>& pacer);
void frame_pacer_wait(FramePacer& pacer);
void frame_pacer_reset(FramePacer& pacer);
void frame_pacer_close(FramePacer& pacer);

}  // namespace velmora
