// The generic binding table's decisions (see binding_table_rules.h).
#include "launcher/pages/binding_table_rules.h"

#include <cstdio>

#include "launcher/bindings/bind_store.h"
#include "launcher/console_profiles.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"

namespace {

// True when the host offers the assist table option and the console is not the disc one. Cells
// then read model->settings, and resets go there too.
bool settings_held(const LauncherModel* model) {
  return model->offer.assist_table_option && console_family(model->profile) != ConsoleFamily::kPsx;
}

BindCell pad_cell(const LauncherModel* model, const BindTableMode& mode, int32_t row,
                  bool on_row) {
  // A running key capture on the same row must not light up the pad cell, so the capture's source
  // is checked as well as its row.
  const bool capturing = on_row && model->capture_from_pad;
  if (capturing) return {"[ press a button... ]", true};
  // Both branches are given the buffer's size; a stored label longer than 47 characters is cut by
  // snprintf.
  char text[48];
  if (mode.held)
    bind_pad_input_label(model->settings.pad_binds[mode.player][row], text, sizeof text);
  else
    std::snprintf(text, sizeof text, "%s",
                  model->pad_labels[mode.player][row][0] ? model->pad_labels[mode.player][row]
                                                         : "(unbound)");
  return {text, false};
}

BindCell key_cell(const LauncherModel* model, const BindTableMode& mode, int32_t row,
                  int32_t slot, bool on_row) {
  // With a single slot capture_slot is ignored. With two, only the button whose slot matches shows
  // the prompt, so the pair never listens together.
  const bool capturing =
      on_row && !model->capture_from_pad && (mode.slots < 2 || model->capture_slot == slot);
  if (capturing) return {"[ press a key... ]", true};
  std::string label;
  if (mode.held)
    label = bind_key_name(model->settings.key_binds[mode.player][row]);
  else
    label = slot == 0 ? model->key_labels[mode.player][row]
                      : model->alt_key_labels[mode.player][row];
  // An empty name means no key is bound, whichever of the two sources it came from.
  return {label.empty() ? "(unbound)" : label, false};
}

}  // namespace

BindTableLayout bind_table_layout(const LauncherModel* model, float available_width,
                                  float label_width, int32_t slots, float cell_padding) {
  BindTableLayout layout{};
  layout.rows = model_binding_row_count(model, model->current_player);
  // The button widths and the gap of 6 repeat those in draw_cell and must change with them. A
  // label width of 70 gives 70 + 160 + 16 = 246 for one slot and 70 + 118 + 6 + 118 + 16 = 328 for
  // two.
  layout.column_width = slots >= 2 ? label_width + 118.0f + 6.0f + 118.0f + 16.0f
                                   : label_width + 160.0f + 16.0f;
  const ConsoleProfile* p = model->profile;
  // A layout grid without its own order lists the rows in table order.
  if (p && p->grid_columns > 0 && p->grid_rows > 0 &&
      p->grid_columns * p->grid_rows == layout.rows) {
    // Taken only when the grid has exactly one cell per row, so no row is lost and no cell is left
    // over. The available width plays no part in this case.
    layout.grid = true;
    layout.columns = p->grid_columns;
    return layout;
  }
  // Each column costs its width plus padding on both sides: with 800 available, a column of 246
  // and padding of 4, 800 / 254 gives 3 columns.
  int32_t columns =
      static_cast<int32_t>(available_width / (layout.column_width + 2.0f * cell_padding));
  // At least one column, since a table cannot have zero, even when the window is narrower than a
  // single cell.
  layout.columns = columns < 1 ? 1 : (columns > 4 ? 4 : columns);
  return layout;
}

int32_t bind_table_cell_row(const LauncherModel* model, const BindTableLayout& layout, int32_t i) {
  if (!layout.grid) return i;
  const int32_t c = layout.columns;
  const int32_t r = model->profile->grid_rows;
  const int32_t k = i / c + (i % c) * r;
  return model->profile->row_order ? model->profile->row_order[k] : k;
}

int32_t bind_table_cells(const LauncherModel* model, const BindTableLayout& layout) {
  return layout.grid ? layout.columns * model->profile->grid_rows : layout.rows;
}

BindTableMode bind_table_mode(const LauncherModel* model) {
  BindTableMode mode{};
  // The mask keeps the index within 0 to 7 for the per-player arrays it selects from.
  mode.player = model->current_player & 7;
  mode.held = settings_held(model);
  mode.slots = mode.held ? 1 : (model->profile ? model->profile->key_slots : 1);
  // A profile that gives no slot count still gets one button per row.
  if (mode.slots < 1) mode.slots = 1;
  mode.pad_layout = mode.held || (model->profile && model->profile->pad_layout_option);
  // Choosing a gamepad as input source is not enough: where the table cannot bind pad inputs, it
  // goes on showing keys.
  mode.pad_mode = model->settings.input_source[mode.player] == kInputSourceGamepad && mode.pad_layout;
  return mode;
}

std::string bind_table_title(const BindTableMode& mode) {
  char title[64];
  std::snprintf(title, sizeof title,
                mode.pad_layout ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d",
                mode.player + 1);
  return title;
}

const char* bind_table_row_name(const LauncherModel* model, int32_t row) {
  if (!model->profile || row < 0 || row >= model->profile->button_count) return "?";
  return model->profile->buttons[row].name;
}

// A null model and an idle sequence give the same -1 pair, so callers need only test for a
// negative step.
AutoMapState bind_auto_map_state(const LauncherModel* model) {
  if (!model || !model->pages.auto_map_running) return {-1, -1};
  return {model->pages.auto_map_next, model->pages.auto_map_player};
}

bool bind_auto_map_runs_for(const AutoMapState& state, int32_t player) {
  return state.next >= 0 && state.player == player;
}

BindCell bind_table_cell(const LauncherModel* model, const BindTableMode& mode, int32_t row,
                         int32_t slot) {
  // The row number counts only during a binding capture, so a different capture mode lights no
  // cell here.
  const bool on_row = model->capture_mode == kCaptureBinding && model->capture_row == row;
  return mode.pad_mode ? pad_cell(model, mode, row, on_row)
                       : key_cell(model, mode, row, slot, on_row);
}

BindStatusLine bind_table_status(const LauncherModel* model, const BindTableMode& mode,
                                 const BindTableLayout& layout, const AutoMapState& state,
                                 bool pad_busy) {
  // A key the file cannot hold leaves the capture listening: the line says why.
  if (model_capturing_row(model) && model->bindings.capture_refused[0])
    return {model->bindings.capture_refused, true};
  // Outside Auto Map, or while it belongs to another player, the line is just the capture prompt,
  // or empty when nothing listens.
  if (!bind_auto_map_runs_for(state, mode.player)) {
    if (model_capturing_row(model)) return {"Listening... (Esc cancels, Backspace unbinds)", true};
    return {"", false};
  }
  // Shown only between captures, which is when bind_auto_map_step holds back for the pad to be
  // released.
  if (mode.pad_mode && !model_capturing_row(model) && pad_busy)
    return {"Auto Map - release the controller to continue", true};
  const int32_t steps = bind_table_cells(model, layout);
  const int32_t index = state.next - 1;
  // The step counter is one ahead of the listening cell: 3 of 12 names the row in cell 2. Before
  // the first capture it is 0 and the index -1, so cell 0 is named instead.
  const int32_t row = bind_table_cell_row(model, layout, index >= 0 && index < steps ? index : 0);
  char text[160];
  std::snprintf(text, sizeof text, "Auto Map %d/%d - press %s%s", state.next, steps,
                bind_table_row_name(model, row), mode.pad_mode ? " on the controller" : "");
  return {text, false};
}
