// How the settings files the launcher and the game share are read: keybinds.ini, which the
// launcher writes and the game's host layer reads ([player1]), and config.ini's [KeyMap]
// hotkeys. One rule set for both sides, or a hand edit shows one key in the launcher and
// binds another in the game (and the launcher's next save writes its reading over the edit).
//
// The rules: a header names its section up to ']' (the rest of the line without one),
// compared without regard to case; every copy of a section is read, the later line winning;
// a value ends at '#' (a comment); a line longer than kSettingsLineLimit is skipped whole.
// A player key is SDL's scancode name (the callers look that up, case ignored), else one of
// the extra names below. A hotkey is "None" or a chord (hotkey_split). Nothing here needs SDL.
#pragma once

#include <string_view>

#include "common/ini.h"

namespace common {

inline constexpr size_t kSettingsLineLimit = 511;

IniReadOptions settings_read_rules();

// The scancode of one of the extra key names ("enter", "esc", "lshift", "lalt", ...), compared
// without regard to case; 0 for any other name ("None" included).
int settings_extra_key(std::string_view name);

enum HotkeyModifier : unsigned { kHotkeyCtrl = 1, kHotkeyAlt = 2, kHotkeyShift = 4 };
// A hotkey value: any of the prefixes "Ctrl+", "Alt+", "Shift+" (spelt exactly so), then the
// key's name, which the caller looks up with SDL's key-name lookup. Returns the modifiers and
// sets *key_name to what follows the prefixes.
unsigned hotkey_split(std::string_view text, std::string_view* key_name);

}  // namespace common
