// The binding card of the controller page: every console button of the current player with
// its key, rebound by clicking the row and pressing the new input, or all rows in turn with
// "Auto Map All". The generic table serves every profile but the disc console, whose two
// tables are in disc_binding_tables.h.
#pragma once

#include <cstdint>

#include "launcher/window/theme.h"

struct LauncherModel;

void page_binding_table(LauncherModel* model, const UiTheme* theme);

// Table geometry of the generic table: the columns for a width and the column width.
struct BindTableLayout {
  int32_t columns;
  int32_t rows;          // binding rows n
  bool grid;             // the profile's layout grid decides
  float column_width;
};
BindTableLayout bind_table_layout(const LauncherModel* model, float available_width,
                                  float label_width, int32_t slots);
// The row shown in cell i of the table (grid order or i).
int32_t bind_table_cell_row(const LauncherModel* model, const BindTableLayout& layout, int32_t i);

// The Auto Map sequence of the model (next step, player; -1 when idle), kept in
// model->pages.
struct AutoMapState {
  int32_t next;
  int32_t player;
};
AutoMapState bind_auto_map_state(const LauncherModel* model);
void bind_auto_map_start(LauncherModel* model, int32_t player);
void bind_auto_map_cancel(LauncherModel* model);
// One frame of the sequence for `model`: starts the next capture when none runs (and the pad
// is at rest in pad mode); ends after the last step or on Escape.
void bind_auto_map_step(LauncherModel* model, const BindTableLayout& layout, bool pad_mode,
                        bool escape_pressed);
