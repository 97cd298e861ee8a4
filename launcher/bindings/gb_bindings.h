// The Game Boy profiles' keyboard lines in the game runtime's preferences file
// ("runtime_prefs.ini" by default): two keys for each of the handheld's eight buttons,
// "keyboard.<action>.<slot>=key:<scancode>" or "=none". The file is the runtime's and holds
// other settings, so a change replaces those sixteen lines where they stand, appends the
// missing ones and keeps every other line (through the safe write; never over a file that
// cannot be read). Mouse codes (512 and above) are refused. UI thread only.
// The tables are the model's (model->bindings.gb): every call that reads or changes them
// takes them first.
#pragma once

#include <cstdint>

#include "launcher/binding_stores.h"

extern const char* const kGbActions[kGbActionCount];
extern const int32_t kGbKeyDefaults[kGbActionCount][2];

// Actions 0..7, slots 0..1; a null path reads and writes nothing.
void gb_bindings_load(GbBindings* store, const char* path);
int32_t gb_bindings_get(GbBindings* store, const char* path, int32_t action, int32_t slot);
void gb_bindings_set(GbBindings* store, const char* path, int32_t action, int32_t slot,
                     int32_t key);
void gb_bindings_reset(GbBindings* store, const char* path);
bool gb_bindings_read(GbBindings* store, const char* path);
bool gb_bindings_write(GbBindings* store, const char* path);
// Every key bound twice stays in one slot: a rebinding beats a default, then the first slot
// in action order (slot 0 before slot 1).
void gb_bindings_resolve_duplicates(GbBindings* store);
void gb_bindings_unbind_elsewhere(GbBindings* store, int32_t key, int32_t action, int32_t slot);
