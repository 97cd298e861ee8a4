// The generic keyboard store: two players' keys for sixteen actions in "keybinds.ini", the
// file the game's host layer reads ([player1]) when it starts. Key codes are SDL scancodes,
// 0 unbound; the file holds SDL's scancode names ("None" for unbound). One pair of tables per
// process, touched only by the launcher's UI thread.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kKeybindsActionCount = 16;
extern const char* const kKeybindsActions[kKeybindsActionCount];
extern const int32_t kKeybindsDefaults[kKeybindsActionCount];

// Remembers the file (the folder of `near_path` + "keybinds.ini"; without a folder in it,
// the program's folder, never the working folder) and reads it; a missing file is created
// from the current tables. An existing file that cannot be read is left alone (one line).
void keybinds_load(const char* near_path);
// Overlays the tables with the keys found in the file ([player1] and [player2]), under the
// rules the game reads it by (common/settings_rules.h). False when the file exists but cannot
// be read.
bool keybinds_read(const std::string& path);
// Writes both tables as a whole file through the safe write and prints "[Keybinds] Wrote
// <path>"; refuses (one line) when an existing file there cannot be read.
bool keybinds_write(const std::string& path);
bool keybinds_save();
// The remembered file ("" before the first load).
const std::string& keybinds_path();
// Players: 2 is player 2, anything else player 1. Rows 0..15.
int32_t keybinds_get(int32_t player, int32_t row);
void keybinds_set(int32_t player, int32_t row, int32_t scancode);
void keybinds_reset_player(int32_t player);
// Both tables back to the defaults and no remembered file (tests and a new launcher window).
void keybinds_reset_all();
// SDL's scancode lookup (case ignored), then the extra names ("enter", "esc", "lalt", ...);
// 0 for anything else, "None" included.
int32_t keybinds_key_from_name(const char* name);
// The line the file holds for a row: the action padded to seven columns, " = ", SDL's
// scancode name or "None".
std::string keybinds_line(int32_t row, int32_t scancode);
// Whether the file can hold the key: its line reads back as the same key ("#" and "Keypad #"
// cannot, the reader ends a value at '#'; nor can a code SDL has no name for). 0 is storable.
bool keybinds_storable(int32_t scancode);
