// The section lookup over the table (see sections.h).
#include "launcher/pages/sections.h"

#include <cstring>

// Resolves a section id in two steps: it must stand in the profile's null-ended list, then have a
// table row whose visibility test passes or is null. section_present also demands a draw
// operation, so its callers may call draw unchecked.
const LauncherSection* section_find(const char* const* ids, const char* id,
                                    const LauncherModel* model) {
  if (!ids || !id) return nullptr;
  bool listed = false;
  for (const char* const* p = ids; *p && !listed; ++p) listed = std::strcmp(*p, id) == 0;
  if (!listed) return nullptr;
  for (const LauncherSection* row = kLauncherSections; row->id; ++row) {
    if (std::strcmp(row->id, id) != 0) continue;
    return (!row->visible || row->visible(model)) ? row : nullptr;
  }
  return nullptr;
}

const LauncherSection* section_present(const char* const* ids, const char* id,
                                       const LauncherModel* model) {
  const LauncherSection* row = section_find(ids, id, model);
  return (row && row->draw) ? row : nullptr;
}
