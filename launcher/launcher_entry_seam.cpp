/*
 * Supplies a launcher record whose defaults are the library's own and whose window function opens
 * nothing and reports failure.
 */
#include "launcher/launcher_entry_seam.h"

#include <cstdio>

int32_t launcher_entry_unavailable(const char*, LauncherSettings*, const LauncherDescriptor*,
                                   const char*, const char*, char* out_media_path,
                                   size_t out_capacity) {
  // Leaves the caller an empty path instead of stale bytes; a null or zero-sized buffer is
  // skipped.
  if (out_media_path && out_capacity > 0) out_media_path[0] = '\0';
  std::fprintf(stderr, "[velmora:launcher] no launcher available\n");
  return kRunWindowFailed;
}

LauncherEntry launcher_entry_seam() {
  LauncherEntry entry{};
  entry.fill_system_defaults = &launcher_fill_system_defaults;
  entry.run_window = &launcher_entry_unavailable;
  return entry;
}
