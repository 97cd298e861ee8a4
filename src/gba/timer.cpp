#include "gba/timer.h"

#include <algorithm>
#include <cstring>

#include "gba/dma.h"
#include "gba/io.h"
#include "gba/io_devices.h"

namespace gba {

namespace {

constexpr uint16_t kCtlCountUp = 0x0004;
constexpr uint16_t kCtlIrq = 0x0040;
constexpr uint16_t kCtlEnable = 0x0080;

uint32_t prescaler(uint16_t control) { return kTimerPrescaler[control & 3]; }
// log2 of the prescaler, so ticks are a shift of the cycle count.
constexpr uint32_t kPrescalerShift[4] = {0, 6, 8, 10};
uint32_t prescaler_shift(uint16_t control) { return kPrescalerShift[control & 3]; }

// FIFO A / FIFO B bound to timer n through SOUNDCNT_H bits 10 and 14.
bool fifo_bound(const GbaIo& io, int n, int fifo) {
  const uint16_t soundcnt_h = io_reg16(io, kIoSoundcntH);
  return int((soundcnt_h >> (fifo == 0 ? 10 : 14)) & 1) == n;
}

bool feeds_sound(const GbaIo& io, int n) {
  return n < 2 && io.apu != nullptr && (fifo_bound(io, n, 0) || fifo_bound(io, n, 1));
}

// One overflow of timer 0 or 1 as the sound unit sees it: pop the bound FIFOs, then refill
// those that were short before the pop.
void clock_sound(GbaIo& io, int n) {
  const bool a = fifo_bound(io, n, 0);
  const bool b = fifo_bound(io, n, 1);
  const bool need_a = a && io_sound_fifo_needs_dma(io, 0);
  const bool need_b = b && io_sound_fifo_needs_dma(io, 1);
  io_sound_timer_overflow(io, n);
  if (need_a) dma_run_sound_fifo(io, 1);
  if (need_b) dma_run_sound_fifo(io, 2);
}

// Ticks, overflows and their effects over `cycles`, with the control words in effect.
void run_timers(GbaIo& io, uint32_t cycles) {
  const uint32_t phase = io.timer_phase;
  uint64_t overflows[4] = {0, 0, 0, 0};
  for (int n = 0; n < 4; ++n) {
    const uint16_t control = io.timer_control[n];
    if (!(control & kCtlEnable)) continue;
    uint64_t ticks;
    if (n > 0 && (control & kCtlCountUp)) {
      ticks = overflows[n - 1];
    } else {
      // Edges of the shared prescaler passed: its remainder for this tick length plus
      // the cycles, in whole ticks.
      ticks = (uint64_t(phase & (prescaler(control) - 1)) + cycles) >> prescaler_shift(control);
    }
    io.timer_accum[n] = (phase + cycles) & (prescaler(control) - 1);
    const bool ticked = ticks != 0;
    uint32_t counter = io.timer_counter[n];
    const uint32_t reload = io.timer_reload[n];
    while (ticks >= 0x10000u - counter) {
      ticks -= 0x10000u - counter;
      counter = reload;
      ++overflows[n];
      if (control & kCtlIrq) io_raise_irq(io, uint16_t(kIrqTimer0 << n));
      if (feeds_sound(io, n)) {
        clock_sound(io, n);
      } else if (ticks != 0) {
        // Nothing else observes single overflows: take the rest of them at once.
        const uint64_t period = 0x10000u - reload;
        overflows[n] += ticks / period;
        ticks %= period;
      }
      if (ticks == 0) break;
    }
    counter += uint32_t(ticks);
    io.timer_counter[n] = uint16_t(counter);
    if (ticked) io_set_reg16(io, 0x100 + 4 * uint32_t(n), uint16_t(counter));
  }
  io.timer_phase = (phase + cycles) & (kTimerPrescaler[3] - 1);
}

// timer_advance with control writes still waiting: each splits the stretch where it takes
// effect.
void advance_with_pending_writes(GbaIo& io, uint32_t cycles) {
  for (;;) {
    // Control writes still waiting split the stretch where they take effect.
    uint32_t step = cycles;
    for (int n = 0; n < 4; ++n) {
      if (io.timer_delay[n] != 0 && io.timer_delay[n] < step) step = io.timer_delay[n];
    }
    if (step != 0) run_timers(io, step);
    for (int n = 0; n < 4; ++n) {
      if (io.timer_delay[n] == 0 || step == 0) continue;
      io.timer_delay[n] = uint8_t(io.timer_delay[n] - step);
      if (io.timer_delay[n] == 0) io.timer_control[n] = io.timer_next_control[n];
    }
    cycles -= step;
    if (cycles == 0) break;
  }
}

}  // namespace

void timer_write_reload(GbaIo& io, int n, uint16_t value) {
  io.timer_reload[n] = value;
  io_set_reg16(io, 0x100 + 4 * uint32_t(n), value);
}

void timer_write_control(GbaIo& io, int n, uint16_t value) {
  // The last control word written through this path, in effect or still pending.
  const uint16_t written = io.timer_delay[n] ? io.timer_next_control[n] : io.timer_control[n];
  io_set_reg16(io, 0x102 + 4 * uint32_t(n), value);
  if (!(written & kCtlEnable) && (value & kCtlEnable)) {
    io.timer_counter[n] = io.timer_reload[n];
    io_set_reg16(io, 0x100 + 4 * uint32_t(n), io.timer_reload[n]);
  }
  if (io.timer_delay[n] == 0 && value == io.timer_control[n]) return;
  const bool starting = !(io.timer_control[n] & kCtlEnable) && (value & kCtlEnable);
  const bool start_pending = io.timer_delay[n] != 0 && (io.timer_next_control[n] & kCtlEnable);
  io.timer_next_control[n] = value;
  if (!(starting && start_pending)) io.timer_delay[n] = starting ? kTimerStartDelay : kTimerControlDelay;
}

uint32_t timer_cycles_until_overflow(const GbaIo& io) {
  uint64_t answer = kTimerNoEvent;
  uint32_t pending;
  std::memcpy(&pending, io.timer_delay, sizeof pending);
  if (pending != 0) {
    for (uint8_t delay : io.timer_delay) {
      if (delay != 0) answer = std::min<uint64_t>(answer, delay);
    }
  }
  for (int n = 0; n < 4; ++n) {
    const uint16_t control = io.timer_control[n];
    if (!(control & kCtlEnable)) continue;
    if (n > 0 && (control & kCtlCountUp)) continue;
    const uint32_t pre = prescaler(control);
    const uint64_t first_edge = pre - (io.timer_phase & (pre - 1));
    const uint64_t candidate = first_edge + uint64_t(0xFFFFu - io.timer_counter[n]) * pre;
    if (candidate >= kTimerNoEvent) continue;
    answer = std::min(answer, candidate);
  }
  return uint32_t(answer);
}

void timer_advance(GbaIo& io, uint32_t cycles) {
  uint32_t pending;
  std::memcpy(&pending, io.timer_delay, sizeof pending);
  if (pending == 0) {  // no control write waiting: one stretch
    run_timers(io, cycles);
  } else {
    advance_with_pending_writes(io, cycles);
  }
}

}  // namespace gba
