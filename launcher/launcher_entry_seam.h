// How a host reaches the launcher library: the two library entries it calls (console
// defaults for a descriptor, the launcher window) gathered in one record, so the game shell
// can be handed the real ones (launcher_entry_window, launcher/pages/window_entry.h), stand-ins
// in tests, or the "no launcher" entry of a build that has no launcher window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/console_profiles.h"
#include "launcher/launcher_records.h"

// run_window results.
inline constexpr int32_t kRunWindowPlay = 0;
inline constexpr int32_t kRunWindowQuit = 1;
inline constexpr int32_t kRunWindowFailed = 2;
inline constexpr int32_t kRunWindowRestart = 3;

// The launcher window: returns one of the results above; on Play (and restart) the media
// path to play is copied into out_media_path, cut to out_capacity - 1 bytes.
int32_t run_window(const char* title, LauncherSettings* settings,
                   const LauncherDescriptor* descriptor, const char* base_dir,
                   const char* initial_media_path, char* out_media_path, size_t out_capacity);

using RunWindowEntry = int32_t (*)(const char* title, LauncherSettings* settings,
                                   const LauncherDescriptor* descriptor, const char* base_dir,
                                   const char* initial_media_path, char* out_media_path,
                                   size_t out_capacity);
using FillSystemDefaultsEntry = int32_t (*)(const char* system_id,
                                            LauncherDescriptor* descriptor);

struct LauncherEntry {
  FillSystemDefaultsEntry fill_system_defaults;  // may be null: no console defaults
  RunWindowEntry run_window;                      // may be null: no launcher window
};

// The entry of a program built without the launcher window (the shell's probe): the
// console defaults of the launcher library and a window entry that prints
// "[velmora:launcher] no launcher available" and answers kRunWindowFailed, so the game
// starts with its arguments unchanged.
LauncherEntry launcher_entry_seam();

// The stand-in window entry described above.
int32_t launcher_entry_unavailable(const char* title, LauncherSettings* settings,
                                   const LauncherDescriptor* descriptor, const char* base_dir,
                                   const char* initial_media_path, char* out_media_path,
                                   size_t out_capacity);
