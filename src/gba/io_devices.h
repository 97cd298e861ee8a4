// What the I/O block and the timers ask of the picture unit and the sound unit beside them,
// in one place. Every call expects the matching pointer of the block to be set.
#pragma once

#include <cstdint>

namespace gba {

class GbaIo;

// Picture unit: current line, dot and the VCOUNT value it shows.
uint32_t io_ppu_line(const GbaIo& io);
uint32_t io_ppu_dot(const GbaIo& io);
uint16_t io_ppu_vcount(const GbaIo& io);
void io_ppu_mark_affine_written(GbaIo& io, int background, bool y_written);

// Sound unit: register writes of each width and the Direct Sound FIFO clocking.
void io_sound_write8(GbaIo& io, uint32_t offset, uint8_t value);
void io_sound_write16(GbaIo& io, uint32_t offset, uint16_t value);
void io_sound_write32(GbaIo& io, uint32_t offset, uint32_t value);
bool io_sound_fifo_needs_dma(GbaIo& io, int fifo);  // 0 = FIFO A, 1 = FIFO B
void io_sound_timer_overflow(GbaIo& io, int timer);

}  // namespace gba
