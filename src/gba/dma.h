// The four DMA channels. A transfer runs to completion inside the call that starts it,
// through the console bus (so it sees I/O side effects and the EEPROM bit stream). Its cost
// is not charged at once but added to dma_pending_cycles for the runtime to charge.
#pragma once

#include <cstdint>

namespace gba {

class GbaIo;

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

// Called by the I/O block after a 16-bit CNT_H write stored `value` (old: the value before).
void dma_write_control(GbaIo& io, int channel, uint16_t old_value, uint16_t value);
void dma_run_immediate(GbaIo& io, int channel);
// mode 1 at VBlank start, 2 at HBlank start.
void dma_run_timed(GbaIo& io, uint32_t mode);
// Sound FIFO refill for channel 1 (FIFO A) or 2 (FIFO B); other channels do nothing.
void dma_run_sound_fifo(GbaIo& io, int channel);
// Test-only: read VELMORA_DMA_WATCH_ADDR again on the next transfer.
void dma_reset_watch_for_tests();

uint32_t dma_access_cycles(const GbaIo& io, uint32_t source, uint32_t destination, bool is_word,
                           uint32_t count);

}  // namespace gba
