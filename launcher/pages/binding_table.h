// The binding card of the controller page: every console button of the current player with
// its key, rebound by clicking the row and pressing the new input, or all rows in turn with
// "Auto Map All". The generic table serves every profile but the disc console, whose two
// tables are in disc_binding_tables.h.
#pragma once

#include <cstdint>

#include "launcher/pages/binding_table_rules.h"
#include "launcher/window/theme.h"

struct LauncherModel;

void page_binding_table(LauncherModel* model, const UiTheme* theme);

// The Auto Map sequence: started for a player, cancelled, and stepped once a frame.
void bind_auto_map_start(LauncherModel* model, int32_t player);
void bind_auto_map_cancel(LauncherModel* model);
// One frame of the sequence for `model`: starts the next capture when none runs (and the pad
// is at rest in pad mode); ends after the last step or on Escape.
void bind_auto_map_step(LauncherModel* model, const BindTableLayout& layout, bool pad_mode,
                        bool escape_pressed);
