// The Genesis profile's bindings in the game runtime's "settings.ini": per player
// ([input.p1]..[input.p4]) a keyboard scancode ("key.<Button> = 82") and a controller input
// ("pad.<Button> = button:11", "axis:2:-" or "none") for the twelve buttons of the six-button
// pad. The file is the runtime's: a change rewrites only that player's lines, in place,
// through the INI writer. UI thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kGenesisButtonCount = 12;
extern const char* const kGenesisButtons[kGenesisButtonCount];

// Players 0..3, buttons 0..11; a null or empty path means "settings.ini".
void genesis_bindings_load(const char* path);
int32_t genesis_bindings_get_key(const char* path, int32_t player, int32_t button);
// kind 0 none, 1 a controller button, 2 an axis with direction +1 or -1.
void genesis_bindings_get_pad(const char* path, int32_t player, int32_t button, int32_t* kind,
                           int32_t* index, int32_t* direction);
void genesis_bindings_set_key(const char* path, int32_t player, int32_t button, int32_t key);
void genesis_bindings_set_pad(const char* path, int32_t player, int32_t button, int32_t kind,
                           int32_t index, int32_t direction);
void genesis_bindings_reset_player(const char* path, int32_t player);
bool genesis_bindings_read(const char* path);
bool genesis_bindings_write_player(const char* path, int32_t player);
void genesis_bindings_set_defaults(int32_t player);
int32_t genesis_bindings_button_index(const char* name);
// Back to the state before the first load (tests).
void genesis_bindings_forget();
