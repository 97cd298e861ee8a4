// The view the session renders: the extended view chosen at start-up (its margins applied
// to the picture unit), and the per-frame resize check of a windowed run, which stays at
// the start-up view until the host layer supplies drawable sizes.
#pragma once

#include <cstdint>

#include "session/view_geometry.h"

namespace gba {
struct GbaPpu;
}

namespace velmora {

struct GameConfig;
struct RunOptions;

// Applies the chosen margins and records the resulting width in cfg.view_width.
ViewGeometry session_view_setup(GameConfig& cfg, const RunOptions& options, gba::GbaPpu& ppu);

// True when the view changed.
bool session_resize_view(gba::GbaPpu& ppu);

}  // namespace velmora
