// The Game Boy Advance game's keyboard store: two players' keys for sixteen actions in
// "keybinds.ini", the file the game's host layer reads ([player1]) when it starts; every
// profile without a binding file of its own (SUPER NINTENDO among them) keeps its keys here.
// Key codes are SDL scancodes, 0 unbound; the file holds SDL's scancode names ("None" for
// unbound). The tables live in the model's binding stores (GbaBindings); a zeroed record
// holds the defaults at first use. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/binding_stores.h"

extern const char* const kGbaActions[kGbaActionCount];
extern const int32_t kGbaKeyDefaults[kGbaActionCount];

// Remembers the file (the folder of `near_path` + "keybinds.ini"; without a folder in it,
// the program's folder, never the working folder) and reads it; a missing file is created
// from the current tables. An existing file that cannot be read is left alone (one line).
void gba_bindings_load(GbaBindings* store, const char* near_path);
// Overlays the tables with the keys found in the file ([player1] and [player2]), under the
// rules the game reads it by (common/settings_rules.h). False when the file exists but cannot
// be read.
bool gba_bindings_read(GbaBindings* store, const std::string& path);
// Writes both tables as a whole file through the safe write and prints "[Keybinds] Wrote
// <path>"; refuses (one line) when an existing file there cannot be read.
bool gba_bindings_write(GbaBindings* store, const std::string& path);
// Writes the remembered file (before any load: keybinds.ini beside the program).
bool gba_bindings_save(GbaBindings* store);
// The remembered file ("" before the first load).
const char* gba_bindings_path(const GbaBindings* store);
// Players: 2 is player 2, anything else player 1. Rows 0..15.
int32_t gba_bindings_get(GbaBindings* store, int32_t player, int32_t row);
void gba_bindings_set(GbaBindings* store, int32_t player, int32_t row, int32_t scancode);
void gba_bindings_reset_player(GbaBindings* store, int32_t player);
// SDL's scancode lookup (case ignored), then the extra names ("enter", "esc", "lalt", ...);
// 0 for anything else, "None" included.
int32_t gba_bindings_key_from_name(const char* name);
// The line the file holds for a row: the action padded to seven columns, " = ", SDL's
// scancode name or "None".
std::string gba_bindings_line(int32_t row, int32_t scancode);
// Whether the file can hold the key: its line reads back as the same key ("#" and "Keypad #"
// cannot, the reader ends a value at '#'; nor can a code SDL has no name for). 0 is storable.
bool gba_bindings_storable(int32_t scancode);
