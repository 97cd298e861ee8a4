// Which pages a console shows is data: the profile lists section ids for the dashboard, the
// settings page and views of their own, and kLauncherSections turns each id into a draw
// operation and an optional visibility test. A row whose draw is null belongs to a page
// this build does not have yet (the other consoles' sections); the dashboard and settings
// page skip it.
#pragma once

#include <cstdint>

#include "launcher/window/theme.h"

struct LauncherModel;

struct LauncherSection {
  const char* id;      // matched exactly against the profile's lists
  int32_t page;        // 0 dashboard, 1 settings page, 2 a view of its own
  int32_t column;      // 0 left, 1 right, 2 below both
  int32_t (*visible)(const LauncherModel* model);  // null: always
  void (*draw)(LauncherModel* model, const UiTheme* theme);
};

// Ended by a row whose id is null. Defined with its draw operations above the pages it draws
// (section_table.cpp), so the pages that look sections up include only this header.
extern const LauncherSection kLauncherSections[];

// The row of a listed section id that applies to the model (null when not listed, not in
// the table, or its test is false).
const LauncherSection* section_find(const char* const* ids, const char* id,
                                    const LauncherModel* model);
// A listed section that has a row, a draw operation and a true (or no) visibility test.
const LauncherSection* section_present(const char* const* ids, const char* id,
                                       const LauncherModel* model);
