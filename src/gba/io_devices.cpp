/*
 * Thin forwards from the I/O block to the two units it points to, so a caller of these functions
 * needs neither unit's type. Reads take the picture unit's fields as they stand at the call, and
 * offsets, values and indices pass on with no range check here.
 */
#include "gba/io_devices.h"

#include "gba/apu.h"
#include "gba/io.h"
#include "gba/ppu.h"

namespace gba {

uint32_t io_ppu_line(const GbaIo& io) { return io.ppu->line; }
uint32_t io_ppu_dot(const GbaIo& io) { return io.ppu->dot; }
uint16_t io_ppu_vcount(const GbaIo& io) { return io.ppu->vcount; }

void io_ppu_mark_affine_written(GbaIo& io, int background, bool y_written) {
  ppu_mark_affine_written(*io.ppu, background, y_written);
}

void io_sound_write8(GbaIo& io, uint32_t offset, uint8_t value) {
  apu_write8(*io.apu, offset, value);
}
void io_sound_write16(GbaIo& io, uint32_t offset, uint16_t value) {
  apu_write16(*io.apu, offset, value);
}
void io_sound_write32(GbaIo& io, uint32_t offset, uint32_t value) {
  apu_write32(*io.apu, offset, value);
}

bool io_sound_fifo_needs_dma(GbaIo& io, int fifo) { return apu_fifo_needs_dma(*io.apu, fifo); }

void io_sound_timer_overflow(GbaIo& io, int timer) { apu_timer_overflow(*io.apu, timer); }

}  // namespace gba
