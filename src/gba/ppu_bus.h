// The picture unit fed from the console bus: DISPCNT and the video registers from its I/O
// block, VRAM, OAM and palette from its memory arrays.
#pragma once

#include <cstdint>

#include "gba/bus.h"
#include "gba/ppu.h"

namespace gba {

// ppu_render_scanline with the bus's current video state.
void ppu_render_scanline_from_bus(GbaPpu& ppu, uint32_t line, const GbaBus& bus);

}  // namespace gba
