// A SNES pad's own layout, name and dead zone (its [Controller.<GUID>] section of config.ini)
// put to use: copied into [GamepadMap] and the model when the pad is chosen or appears, and
// the binding labels refreshed. Above the binding store, whose labels it refreshes; the map
// itself is snes_pad_map. UI thread only.
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherGamepadInfo;

// Player 1 or 2, as on the pages.
void snes_controller_apply(LauncherModel* model, int32_t player);
void bind_sync_pads_snes(LauncherModel* model, const LauncherGamepadInfo* pads, int32_t count);
