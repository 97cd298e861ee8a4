// The four hardware timers. They advance only when the scheduler says how many CPU cycles
// passed, and tell it how far it may run before the next overflow. Overflows raise
// interrupts and clock the sound FIFOs (which may start sound DMA).
#pragma once

#include <cstdint>

namespace gba {

class GbaIo;

constexpr uint32_t kTimerNoEvent = 0xFFFFFFFFu;

// Cycles per tick by control bits 0-1.
constexpr uint32_t kTimerPrescaler[4] = {1, 64, 256, 1024};

// Cycles until the next overflow of a free-running timer, at least 1; kTimerNoEvent when none.
uint32_t timer_cycles_until_overflow(const GbaIo& io);
void timer_advance(GbaIo& io, uint32_t cycles);

// 16-bit register writes (TMnCNT_L / TMnCNT_H) as the I/O block routes them.
void timer_write_reload(GbaIo& io, int n, uint16_t value);
void timer_write_control(GbaIo& io, int n, uint16_t value);

}  // namespace gba
