// Assist tools: the "ASSIST TOOLS / CHEATS" page (view 5) and the assist actions' binding
// tables, for hosts that offer assist actions (the game shell of this product offers none).
// The chosen keys and pad codes live in the launcher settings the host reads back.
#pragma once

#include <cstdint>

#include "launcher/window/theme.h"

struct LauncherModel;

void page_assist_tools(LauncherModel* model, const UiTheme* theme);
// Row limit 0 (or not below the action count): every row.
void page_assist_controls_table(LauncherModel* model, const UiTheme* theme, const char* id,
                                int32_t limit, bool show_reset);
void page_assist_shortcuts_table(LauncherModel* model, const UiTheme* theme);
void page_assist_chord_hint(LauncherModel* model, const UiTheme* theme);
// The label of an assist key code: SDL's scancode name, "(unbound)" for 0 or no name.
const char* assist_key_label(int32_t code);
