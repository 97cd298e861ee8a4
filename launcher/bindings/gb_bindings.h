// The Game Boy profiles' keyboard lines in the game runtime's preferences file
// ("runtime_prefs.ini" by default): two keys for each of the handheld's eight buttons,
// "keyboard.<action>.<slot>=key:<scancode>" or "=none". The file is the runtime's and holds
// other settings, so a change replaces those sixteen lines where they stand, appends the
// missing ones and keeps every other line (through the safe write; never over a file that
// cannot be read). Mouse codes (512 and above) are refused. UI thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kGbActionCount = 8;
extern const char* const kGbActions[kGbActionCount];
extern const int32_t kGbKeyDefaults[kGbActionCount][2];

// Actions 0..7, slots 0..1; a null path reads and writes nothing.
void gb_bindings_load(const char* path);
int32_t gb_bindings_get(const char* path, int32_t action, int32_t slot);
void gb_bindings_set(const char* path, int32_t action, int32_t slot, int32_t key);
void gb_bindings_reset(const char* path);
bool gb_bindings_read(const char* path);
bool gb_bindings_write(const char* path);
// Every key bound twice stays in one slot: a rebinding beats a default, then the first slot
// in action order (slot 0 before slot 1).
void gb_bindings_resolve_duplicates();
void gb_bindings_unbind_elsewhere(int32_t key, int32_t action, int32_t slot);
// Back to the state before the first load (tests).
void gb_bindings_forget();
