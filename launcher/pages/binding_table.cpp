// The generic binding table and Auto Map (see binding_table.h); what it shows is decided in
// binding_table_rules.cpp.
#include "launcher/pages/binding_table.h"

#include <SDL.h>

#include "launcher/bindings/bind_capture.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/console_profiles.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/disc_binding_tables.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/gamepads.h"
#include "launcher/window/imgui_compat.h"

namespace {

// The player's pad is connected and not at rest.
bool pad_busy(const LauncherModel* model, int32_t player) {
  // A device of 0 counts as no pad, so the idle check runs only for a real device and a player
  // without one is not reported as busy.
  const int32_t device = bind_player_device(model, player);
  return device != 0 && !gamepad_is_idle(device);
}

// Measures the row names in the current font and adds 20 pixels, with 70 as the floor: a widest
// name of 40 gives 70, one of 90 gives 110.
float label_width(const LauncherModel* model, int32_t player) {
  const int32_t n = model_binding_row_count(model, player);
  float widest = 0.0f;
  for (int32_t row = 0; row < n; ++row) {
    const float w = ImGui::CalcTextSize(bind_table_row_name(model, row)).x;
    widest = w > widest ? w : widest;
  }
  return widest + 20.0f > 70.0f ? widest + 20.0f : 70.0f;
}

void press_cell(LauncherModel* model, const BindTableMode& mode, int32_t row, int32_t slot) {
  // Pad mode comes first because a pad row has one binding whatever the slot. The slot is passed
  // on only when the row shows two key buttons.
  if (mode.pad_mode)
    model_begin_pad_capture(model, row);
  else if (mode.slots >= 2)
    model_begin_key_capture_slot(model, row, slot);
  else
    model_begin_key_capture(model, row);
}

// One cell: the muted row name, then a button per key slot.
void draw_cell(LauncherModel* model, const UiTheme* theme, const BindTableMode& mode, int32_t row,
               float label_w) {
  ImGui::PushID(row);
  const char* name = bind_table_row_name(model, row);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(theme->text_dim), "%s", name);
  const float name_w = ImGui::CalcTextSize(name).x;
  // Fills the space between the name and label_w so that the buttons line up from cell to cell. A
  // name that leaves less than 6 pixels still gets a gap of 6.
  ImGui::SameLine(0.0f, label_w - name_w > 6.0f ? label_w - name_w : 6.0f);
  const float button_width = mode.slots >= 2 ? 118.0f : 160.0f;
  for (int32_t k = 0; k < mode.slots; ++k) {
    if (k > 0) ImGui::SameLine(0.0f, 6.0f);
    // Dear ImGui derives a button's identity from its label and the ID stack. Two slots can both
    // read "(unbound)", so each needs its own ID inside the row's.
    ImGui::PushID(mode.pad_mode ? "pad" : (k == 0 ? "k0" : "k1"));
    const BindCell cell = bind_table_cell(model, mode, row, k);
    if (cell.capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(theme->accent));
    if (ImGui::Button(cell.label.c_str(), ImVec2(button_width, 0.0f)))
      press_cell(model, mode, row, k);
    // Tests the copy taken before the button ran. press_cell may start a capture in the model, but
    // the push and pop of the colour still match.
    if (cell.capturing) ImGui::PopStyleColor();
    ImGui::PopID();
  }
  ImGui::PopID();
}

void draw_table(LauncherModel* model, const UiTheme* theme, const BindTableMode& mode,
                const BindTableLayout& layout, float label_w) {
  // EndTable may be called only after BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("binds", layout.columns, ImGuiTableFlags_SizingFixedFit)) return;
  for (int32_t c = 0; c < layout.columns; ++c)
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, layout.column_width);
  const int32_t cells = bind_table_cells(model, layout);
  for (int32_t i = 0; i < cells; ++i) {
    ImGui::TableNextColumn();
    draw_cell(model, theme, mode, bind_table_cell_row(model, layout, i), label_w);
  }
  ImGui::EndTable();
}

// Auto Map All / Cancel Auto Map, Reset to Defaults, and the status line under them.
void draw_controls(LauncherModel* model, const UiTheme* theme, const BindTableMode& mode,
                   const BindTableLayout& layout) {
  // Escape during a capture reaches the capture handler, not the user interface.
  const uint32_t escapes = bind_capture_escapes(model);
  // Escape arrives by two routes: as an ordinary key press, or as a change in the capture
  // handler's counter since the last frame.
  const bool escape = compat::escape_pressed() || escapes != model->pages.escapes_seen;
  // Remembering the count at once makes one Escape last one frame. Otherwise the difference would
  // persist and cancel each Auto Map started later.
  model->pages.escapes_seen = escapes;
  // Stepping before the state is read lets the buttons and the status line below show this frame's
  // result.
  bind_auto_map_step(model, layout, mode.pad_mode, escape);
  const AutoMapState state = bind_auto_map_state(model);
  if (!bind_auto_map_runs_for(state, mode.player)) {
    if (ImGui::Button("Auto Map All")) bind_auto_map_start(model, mode.player);
  } else if (ImGui::Button("Cancel Auto Map")) {
    // Clearing the running flag only prevents further steps; the capture the last step began has
    // to be ended separately.
    bind_auto_map_cancel(model);
    model_end_capture(model);
  }
  ImGui::SameLine();
  if (ImGui::Button("Reset to Defaults")) {
    // Held bindings are reset by the 0-based player, while the store's reset takes the number
    // counted from 1.
    if (mode.held)
      model_reset_player_binds(model, mode.player);
    else
      bind_reset_player(model, mode.player + 1);
  }
  const BindStatusLine status =
      bind_table_status(model, mode, layout, state, pad_busy(model, mode.player));
  if (!status.text.empty())
    ImGui::TextColored(theme_colour(status.warn ? theme->warn : theme->accent), "%s",
                       status.text.c_str());
}

}  // namespace

// Only records the sequence; the first capture begins in the next bind_auto_map_step call that
// finds the table ready. The player is kept so that the steps pause while another player is the
// current one.
void bind_auto_map_start(LauncherModel* model, int32_t player) {
  if (!model) return;
  model->pages.auto_map_running = 1;
  model->pages.auto_map_next = 0;
  model->pages.auto_map_player = player;
}
void bind_auto_map_cancel(LauncherModel* model) {
  if (model) model->pages.auto_map_running = 0;
}

void bind_auto_map_step(LauncherModel* model, const BindTableLayout& layout, bool pad_mode,
                        bool escape_pressed) {
  const AutoMapState state = bind_auto_map_state(model);
  // The test for a negative step must stay first: a null model yields -1 there, so model is not
  // dereferenced after it.
  if (state.next < 0 || state.player != model->current_player) return;
  if (escape_pressed) {
    bind_auto_map_cancel(model);
    return;
  }
  // One capture at a time. The sequence does not look at how a capture ended, so a row left
  // without a new binding is passed over as well.
  if (model_capturing_row(model)) return;
  const int32_t device = bind_player_device(model, model->current_player);
  // The button that bound the previous row may still be down; waiting for the pad to rest keeps it
  // from binding the next row too.
  if (pad_mode && device != 0 && !gamepad_is_idle(device)) return;
  // Reached only when no capture is running, so the sequence ends after the last row's capture has
  // finished, not when it starts.
  if (state.next >= layout.rows) {
    bind_auto_map_cancel(model);
    return;
  }
  const int32_t row = bind_table_cell_row(model, layout, state.next);
  if (pad_mode)
    model_begin_pad_capture(model, row);
  else
    model_begin_key_capture(model, row);
  // Advanced as the capture starts, so while cell 0 listens the value is already 1.
  // bind_table_status subtracts 1 to name the right row.
  model->pages.auto_map_next += 1;
}

void page_binding_table(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  if (console_family(model->profile) == ConsoleFamily::kPsx) {
    page_disc_binding_tables(model, theme);
    return;
  }
  const BindTableMode mode = bind_table_mode(model);
  bind_refresh_all_labels(model);
  ImGui::TextColored(theme_colour(theme->link), "%s", bind_table_title(mode).c_str());
  ImGui::Spacing();
  const float label_w = label_width(model, mode.player);
  // The style's cell padding is passed in because the rules code has no access to Dear ImGui, yet
  // must count it to know how many columns fit.
  const BindTableLayout layout =
      bind_table_layout(model, ImGui::GetContentRegionAvail().x, label_w, mode.slots,
                        ImGui::GetStyle().CellPadding.x);
  draw_table(model, theme, mode, layout, label_w);
  ImGui::Spacing();
  draw_controls(model, theme, mode, layout);
}
