// Settings of the widened view that the compositors read while drawing the side margins.
// A widescreen provider (a sidecar that knows the game's maps) may install a tile provider
// for margin pixels of text backgrounds and switch the pillarbox; without one the margins
// are drawn from the console's own maps.
#pragma once

#include <cstdint>

namespace gba {

// Result of a tile provider call.
enum WidescreenTileResult : int {
  kWidescreenTileTransparent = 0,  // any value other than the two below
  kWidescreenTileSupplied = 1,     // use the entry written through `entry`
  kWidescreenTileFromVram = 2,     // use the background's own map entry
};

// Asked for the map entry of a text-background pixel outside the native 240x160 area:
// background 0-3, native column (negative in the left margin, 240 and up in the right),
// line, and where to write the 16-bit map entry.
using WidescreenTileProvider = int (*)(int bg, int x, int line, uint16_t* entry);

struct WidescreenSettings {
  int pillarbox = 0;  // margin columns black while any background is enabled
  WidescreenTileProvider tile_provider = nullptr;
  int affine_smoothing = 0;  // recorded only: affine layers always sample the nearest texel
};

// One per process; the session clears it at start, the provider sets its two members.
extern WidescreenSettings g_widescreen;

// No provider, no pillarbox, no smoothing.
void widescreen_reset();

}  // namespace gba
