// The disc-console profile's keyboard file ("keybinds.ini" by default): two keys (primary
// and secondary) for each of the 24 inputs of the analog pad, for players 1..5; a key is an
// SDL scancode or a mouse button (513..517). The game runtime of that profile reads the same
// file. The launcher reads it once and rewrites it whole, through the safe write, after
// every change; it never writes over a file it could not read. UI thread only.
// The tables are the model's (model->bindings.psx): every call that reads or changes them
// takes them first.
#pragma once

#include <cstdint>

#include "launcher/binding_stores.h"

extern const char* const kPsxKeyActions[kPsxKeyRows];
extern const int32_t kPsxKeyDefaults[kPsxKeyRows];

// Players 0..4, rows 0..23, slot 1 the secondary key (any other slot the primary). A null
// or empty path means "keybinds.ini".
void psx_bindings_load(PsxBindings* store, const char* path);
int32_t psx_bindings_get(PsxBindings* store, const char* path, int32_t player, int32_t row,
                         int32_t slot);
void psx_bindings_set(PsxBindings* store, const char* path, int32_t player, int32_t row,
                      int32_t slot, int32_t key);
void psx_bindings_reset_player(PsxBindings* store, const char* path, int32_t player);
void psx_bindings_save(PsxBindings* store, const char* path);
// The count of usable lines (the face buttons, l1, r1 and the stick directions); -1 when
// the file cannot be read.
int32_t psx_bindings_read(PsxBindings* store, const char* path);
bool psx_bindings_write(PsxBindings* store, const char* path);
void psx_bindings_set_defaults(PsxBindings* store);
int32_t psx_bindings_key_from_name(const char* name);
// The name a key is written with: "None", "Mouse1".."Mouse5" or SDL's scancode name.
const char* psx_bindings_key_name(int32_t code);
