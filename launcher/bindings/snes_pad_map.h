// The SUPER NINTENDO profile's gamepad layout in the shared config.ini: [GamepadMap] holds
// per player ("Controls", "ControlsP2") the twelve controller elements that drive the SNES
// buttons, and one [Controller.<GUID>] section per pad remembers its own layout, name and
// dead zone. The SNES runner reads these sections; the launcher changes them key by key
// through the INI writer. Players 1 and 2 only. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;
struct LauncherGamepadInfo;

inline constexpr int32_t kSnesPadElements = 12;
inline constexpr size_t kSnesElementCapacity = 48;
extern const char* const kSnesPadMapDefaults[kSnesPadElements];
extern const int32_t kSnesPadMapOrder[kSnesPadElements];

using SnesPadMap = char[kSnesPadElements][kSnesElementCapacity];

// Player index 0 or 1.
void snes_pad_map_load(const LauncherModel* model, int32_t player, SnesPadMap out);
void snes_pad_map_display_order(const LauncherModel* model, int32_t player, SnesPadMap out);
void snes_pad_map_save(const LauncherModel* model, int32_t player, const SnesPadMap elements);
void snes_pad_map_reset(const LauncherModel* model, int32_t player);
// 1 when the captured input names an element (kind 1 button, 2 axis with direction >= 0).
int32_t snes_pad_map_set_element(LauncherModel* model, int32_t player, int32_t row, int32_t kind,
                                 int32_t code, int32_t direction);
void bind_pad_element_label(const char* element, char* out, size_t capacity);
int32_t snes_controller_section_load(const LauncherModel* model, const char* guid, const char* key,
                                     char* out, size_t capacity);
// Players 1..2 here, as on the pages.
void snes_controller_forget(LauncherModel* model, int32_t player);
void snes_controller_rename(LauncherModel* model, int32_t player, const char* name);
void snes_controller_save(LauncherModel* model, int32_t player);
// The profile is the SUPER NINTENDO's.
bool snes_profile(const LauncherModel* model);
// [GamepadMap]'s key of a player (index 0 or 1).
const char* snes_pad_map_key(int32_t player);
// Player 1 or 2 of the SNES profile, with a pad whose GUID can name a section.
bool snes_pad_player(const LauncherModel* model, int32_t player);
