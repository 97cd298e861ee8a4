// The NES profile's "keybinds.ini": keyboard keys of players 1..4, the Zapper light-gun
// switches and twelve 3D-camera keys, plus two gamepad sections only the game runtime
// reads. A missing file is created whole; afterwards single keys change in place through
// the one-key INI writer, so comments and hand edits survive. UI thread only.
// The tables are the model's (model->bindings.nes): every call that reads or changes them
// takes them first.
#pragma once

#include <cstdint>

#include "launcher/binding_stores.h"

extern const char* const kNesKeyActions[kNesKeyRows];
extern const char* const kNesCameraActions[kNesCameraRows];

// Players 0..3, key rows 0..7, camera rows 0..11; a null or empty path: "keybinds.ini".
void nes_bindings_load(NesBindings* store, const char* path);
int32_t nes_bindings_get(NesBindings* store, const char* path, int32_t player, int32_t row);
void nes_bindings_set(NesBindings* store, const char* path, int32_t player, int32_t row,
                      int32_t key);
void nes_bindings_reset_player(NesBindings* store, const char* path, int32_t player);
int32_t nes_bindings_camera_get(NesBindings* store, const char* path, int32_t row);
void nes_bindings_camera_set(NesBindings* store, const char* path, int32_t row, int32_t key);
void nes_bindings_camera_reset(NesBindings* store, const char* path);
void nes_bindings_zapper_get(NesBindings* store, const char* path, int32_t* mouse,
                             int32_t* crosshair);
// Sets both switches and writes them into [zapper]; without a path, beside the program.
void nes_bindings_write_zapper(NesBindings* store, const char* path, int32_t mouse,
                               int32_t crosshair);
bool nes_bindings_read(NesBindings* store, const char* path);
bool nes_bindings_write(NesBindings* store, const char* path);
