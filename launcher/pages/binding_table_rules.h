// The generic binding table's decisions, without Dear ImGui: the table's mode for the
// current player (whose settings it shows, how many key slots, keys or pad inputs), its
// geometry, what each cell reads and whether it is listening, and the status line under
// the table. binding_table.cpp draws them.
#pragma once

#include <cstdint>
#include <string>

struct LauncherModel;

// Table geometry of the generic table: the columns for a width and the column width.
struct BindTableLayout {
  int32_t columns;
  int32_t rows;          // binding rows n
  bool grid;             // the profile's layout grid decides
  float column_width;
};
// cell_padding: the table's padding on each side of a cell, which each column adds to its
// width (the columns that fit are counted with it).
BindTableLayout bind_table_layout(const LauncherModel* model, float available_width,
                                  float label_width, int32_t slots, float cell_padding = 0.0f);
// The row shown in cell i of the table (grid order or i).
int32_t bind_table_cell_row(const LauncherModel* model, const BindTableLayout& layout, int32_t i);
// The cells of the table: the grid's when the profile has one, else one per row.
int32_t bind_table_cells(const LauncherModel* model, const BindTableLayout& layout);

// The table's mode for the current player.
struct BindTableMode {
  int32_t player;   // 0-based
  bool held;        // the settings hold the bindings (assist table), not the console's store
  int32_t slots;    // keys per row: 1, or 2 with an alternate key
  bool pad_layout;  // the table can bind pad inputs
  bool pad_mode;    // and binds them now: the player's input source is a pad
};
BindTableMode bind_table_mode(const LauncherModel* model);
// "KEYBOARD BINDINGS - PLAYER 1", or "INPUT BINDINGS - ..." where pad inputs bind.
std::string bind_table_title(const BindTableMode& mode);
// The name of a binding row, "?" past the profile's buttons.
const char* bind_table_row_name(const LauncherModel* model, int32_t row);

// The Auto Map sequence of the model (next step, player; -1 when idle), kept in
// model->pages.
struct AutoMapState {
  int32_t next;
  int32_t player;
};
AutoMapState bind_auto_map_state(const LauncherModel* model);
// The sequence runs for this player.
bool bind_auto_map_runs_for(const AutoMapState& state, int32_t player);

// One button of a row: its text and whether it is the one listening for input.
struct BindCell {
  std::string label;
  bool capturing;
};
BindCell bind_table_cell(const LauncherModel* model, const BindTableMode& mode, int32_t row,
                         int32_t slot);

// The line under the table: the Auto Map step, the wait for a released controller, or the
// capture prompt; empty text when none. pad_busy: the player's pad is not at rest.
struct BindStatusLine {
  std::string text;
  bool warn;
};
BindStatusLine bind_table_status(const LauncherModel* model, const BindTableMode& mode,
                                 const BindTableLayout& layout, const AutoMapState& state,
                                 bool pad_busy);
