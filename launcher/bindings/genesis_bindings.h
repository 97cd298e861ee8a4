// The Genesis profile's bindings in the game runtime's "settings.ini": per player
// ([input.p1]..[input.p4]) a keyboard scancode ("key.<Button> = 82") and a controller input
// ("pad.<Button> = button:11", "axis:2:-" or "none") for the twelve buttons of the six-button
// pad. The file is the runtime's: a change rewrites only that player's lines, in place,
// through the INI writer. UI thread only.
// The tables are the model's (model->bindings.genesis): every call that reads or changes them
// takes them first.
#pragma once

#include <cstdint>

#include "launcher/binding_stores.h"

extern const char* const kGenesisButtons[kGenesisButtonCount];

// Players 0..3, buttons 0..11; a null or empty path means "settings.ini".
void genesis_bindings_load(GenesisBindings* store, const char* path);
int32_t genesis_bindings_get_key(GenesisBindings* store, const char* path, int32_t player,
                                 int32_t button);
// kind 0 none, 1 a controller button, 2 an axis with direction +1 or -1.
void genesis_bindings_get_pad(GenesisBindings* store, const char* path, int32_t player,
                              int32_t button, int32_t* kind, int32_t* index, int32_t* direction);
void genesis_bindings_set_key(GenesisBindings* store, const char* path, int32_t player,
                              int32_t button, int32_t key);
void genesis_bindings_set_pad(GenesisBindings* store, const char* path, int32_t player,
                              int32_t button, int32_t kind, int32_t index, int32_t direction);
void genesis_bindings_reset_player(GenesisBindings* store, const char* path, int32_t player);
bool genesis_bindings_read(GenesisBindings* store, const char* path);
bool genesis_bindings_write_player(GenesisBindings* store, const char* path, int32_t player);
void genesis_bindings_set_defaults(GenesisBindings* store, int32_t player);
int32_t genesis_bindings_button_index(const char* name);
