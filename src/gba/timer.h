// The four hardware timers. They advance only when the scheduler says how many CPU cycles
// passed, and tell it how far it may run before their next event. Overflows raise
// interrupts and clock the sound FIFOs (which may start sound DMA).
//
// As on the console, all prescaled timers count the edges of one free-running prescaler
// (a timer started at any moment ticks when the shared divider does), and a write to a
// control register takes effect one cycle later: a stop still lets one cycle count, and a
// start counts from the second cycle after its write.
#pragma once

#include <cstdint>

namespace gba {

class GbaIo;

constexpr uint32_t kTimerNoEvent = 0xFFFFFFFFu;

// Cycles per tick by control bits 0-1; the shared prescaler wraps at the largest.
constexpr uint32_t kTimerPrescaler[4] = {1, 64, 256, 1024};

// Cycles from a control write until it takes effect, and from a start until counting.
constexpr uint8_t kTimerControlDelay = 1;
constexpr uint8_t kTimerStartDelay = 2;

// Cycles until the next timer event (an overflow of a free-running timer or a control
// write taking effect), at least 1; kTimerNoEvent when none.
uint32_t timer_cycles_until_overflow(const GbaIo& io);
void timer_advance(GbaIo& io, uint32_t cycles);

// 16-bit register writes (TMnCNT_L / TMnCNT_H) as the I/O block routes them.
void timer_write_reload(GbaIo& io, int n, uint16_t value);
void timer_write_control(GbaIo& io, int n, uint16_t value);

}  // namespace gba
