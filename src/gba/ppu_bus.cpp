/*
 * Renders one scanline from the console bus's live registers and memories, passed as pointers
 * without copying.
 */
#include "gba/ppu_bus.h"

#include "gba/io.h"

namespace gba {

// The renderer gets bare pointers without lengths, so too small an array must stop the build.
static_assert(kVramSize >= kPpuVramBytes && kOamSize >= kPpuOamBytes &&
                  kPaletteSize >= kPpuPaletteBytes && kIoSize >= kPpuRegisterBytes,
              "the compositors read no further than the bus's arrays reach");

void ppu_render_scanline_from_bus(GbaPpu& ppu, uint32_t line, const GbaBus& bus) {
  ppu_render_scanline(ppu, line, io_reg16(bus.io, kIoDispcnt), bus.io.regs, bus.vram, bus.oam,
                      bus.palette);
}

}  // namespace gba
