#include "gba/timer.h"

#include <algorithm>

#include "gba/dma.h"
#include "gba/io.h"
#include "gba/io_devices.h"

namespace gba {

namespace {

constexpr uint16_t kCtlCountUp = 0x0004;
constexpr uint16_t kCtlIrq = 0x0040;
constexpr uint16_t kCtlEnable = 0x0080;

uint32_t prescaler(uint16_t control) { return kTimerPrescaler[control & 3]; }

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

}  // namespace

void timer_write_reload(GbaIo& io, int n, uint16_t value) {
  io.timer_reload[n] = value;
  io_set_reg16(io, 0x100 + 4 * uint32_t(n), value);
}

void timer_write_control(GbaIo& io, int n, uint16_t value) {
  const uint16_t old = io.timer_control[n];
  io.timer_control[n] = value;
  io_set_reg16(io, 0x102 + 4 * uint32_t(n), value);
  if (!(old & kCtlEnable) && (value & kCtlEnable)) {
    io.timer_counter[n] = io.timer_reload[n];
    io.timer_accum[n] = 0;
    io_set_reg16(io, 0x100 + 4 * uint32_t(n), io.timer_reload[n]);
  }
}

uint32_t timer_cycles_until_overflow(const GbaIo& io) {
  uint64_t answer = kTimerNoEvent;
  for (int n = 0; n < 4; ++n) {
    const uint16_t control = io.timer_control[n];
    if (!(control & kCtlEnable)) continue;
    if (n > 0 && (control & kCtlCountUp)) continue;
    const uint64_t need = (0x10000u - io.timer_counter[n]) * uint64_t(prescaler(control));
    const uint64_t accum = io.timer_accum[n];
    uint64_t candidate = need > accum ? need - accum : 1;
    if (candidate >= kTimerNoEvent) continue;
    answer = std::min(answer, candidate);
  }
  return uint32_t(answer);
}

void timer_advance(GbaIo& io, uint32_t cycles) {
  uint64_t overflows[4] = {0, 0, 0, 0};
  for (int n = 0; n < 4; ++n) {
    const uint16_t control = io.timer_control[n];
    if (!(control & kCtlEnable)) continue;
    uint64_t ticks;
    if (n > 0 && (control & kCtlCountUp)) {
      ticks = overflows[n - 1];
    } else {
      const uint64_t total = uint64_t(io.timer_accum[n]) + cycles;
      const uint32_t pre = prescaler(control);
      ticks = total / pre;
      io.timer_accum[n] = uint32_t(total % pre);
    }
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
}

}  // namespace gba
