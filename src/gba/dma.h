// The four DMA channels. A transfer runs to completion inside the call that starts it,
// through the console bus (so it sees I/O side effects and the EEPROM bit stream). Its cost
// is not charged at once but added to dma_pending_cycles for the runtime to charge.
//
// As on the console, an immediate transfer starts a few cycles after the write that enables
// it (the CPU runs on meanwhile), so the scheduler advances pending starts like any other
// hardware event, and the runtime's accessors start one that falls due before the CPU's next
// data access; reads where no memory answers return the channel's last unit from memory
// (which they leave in place) or the bus's open-bus value; a source in cartridge ROM always increments; channel 3's special timing
// captures video lines 2-161.
#pragma once

#include <cstdint>
#include <cstring>

#include "gba/io.h"

namespace gba {

// Start timings (CNT_H bits 12-13) the scheduler passes to dma_run_timed.
constexpr uint32_t kDmaTimingImmediate = 0;
constexpr uint32_t kDmaTimingVblank = 1;
constexpr uint32_t kDmaTimingHblank = 2;
constexpr uint32_t kDmaTimingFifo = 3;

// Channel n register offsets from 0x04000000.
constexpr uint32_t dma_sad_offset(int n) { return 0x0B0 + 12 * uint32_t(n); }
constexpr uint32_t dma_dad_offset(int n) { return 0x0B4 + 12 * uint32_t(n); }
constexpr uint32_t dma_cnt_l_offset(int n) { return 0x0B8 + 12 * uint32_t(n); }
constexpr uint32_t dma_cnt_h_offset(int n) { return 0x0BA + 12 * uint32_t(n); }

// Cycles from the start of the instruction whose write enables an immediate channel until
// the transfer starts (the console's two-cycle start delay and the transfer's first internal
// cycle, counted from where this system observes the write).
constexpr uint8_t kDmaStartDelay = 4;
constexpr uint32_t kDmaNoStart = 0xFFFFFFFFu;

// Called by the I/O block after a 16-bit CNT_H write stored `value` (old: the value before).
// An enabled immediate channel starts kDmaStartDelay cycles later, through dma_advance.
void dma_write_control(GbaIo& io, int channel, uint16_t old_value, uint16_t value);
// Cycles until the next pending immediate start (kDmaNoStart when none); dma_advance lets
// cycles pass and runs the transfers that fall due, channel 0 first. The scheduler asks on
// every catch-up, so the common case (nothing pending) stays inline.
uint32_t dma_next_start(const GbaIo& io);
void dma_advance_starts(GbaIo& io, uint32_t cycles);
inline bool dma_start_pending(const GbaIo& io) {
  uint32_t delays;
  std::memcpy(&delays, io.dma_start_delay, sizeof delays);
  return delays != 0;
}
inline uint32_t dma_cycles_until_start(const GbaIo& io) {
  return dma_start_pending(io) ? dma_next_start(io) : kDmaNoStart;
}
inline void dma_advance(GbaIo& io, uint32_t cycles) {
  if (dma_start_pending(io)) dma_advance_starts(io, cycles);
}
void dma_run_immediate(GbaIo& io, int channel);
// mode 1 at VBlank start, 2 at HBlank start.
void dma_run_timed(GbaIo& io, uint32_t mode);
// Channel 3 with special timing, at the HBlank of `line`: one run on lines 2-161, and the
// channel disables itself on line 162.
void dma_run_video_capture(GbaIo& io, uint32_t line);
// Sound FIFO refill for channel 1 (FIFO A) or 2 (FIFO B): four words whatever the unit size
// and count; without the repeat bit the channel disables itself. Other channels do nothing.
void dma_run_sound_fifo(GbaIo& io, int channel);
// Test-only: read VELMORA_DMA_WATCH_ADDR again on the next transfer.
void dma_reset_watch_for_tests();

uint32_t dma_access_cycles(const GbaIo& io, uint32_t source, uint32_t destination, bool is_word,
                           uint32_t count);

}  // namespace gba
