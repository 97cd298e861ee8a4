// The generic binding table and Auto Map (see binding_table.h).
#include "launcher/pages/binding_table.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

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

bool settings_held(const LauncherModel* model) {
  return model->assist_table_option && console_family(model->profile) != ConsoleFamily::kPsx;
}

const char* row_name(const LauncherModel* model, int32_t row) {
  if (!model->profile || row < 0 || row >= model->profile->button_count) return "?";
  return model->profile->buttons[row].name;
}

}  // namespace

BindTableLayout bind_table_layout(const LauncherModel* model, float available_width,
                                  float label_width, int32_t slots) {
  BindTableLayout layout{};
  layout.rows = model_binding_row_count(model, model->current_player);
  layout.column_width = slots >= 2 ? label_width + 118.0f + 6.0f + 118.0f + 16.0f
                                   : label_width + 160.0f + 16.0f;
  const ConsoleProfile* p = model->profile;
  // A layout grid without its own order lists the rows in table order.
  if (p && p->grid_columns > 0 && p->grid_rows > 0 &&
      p->grid_columns * p->grid_rows == layout.rows) {
    layout.grid = true;
    layout.columns = p->grid_columns;
    return layout;
  }
  int32_t columns = static_cast<int32_t>(available_width / layout.column_width);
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

AutoMapState bind_auto_map_state(const LauncherModel* model) {
  if (!model || !model->pages.auto_map_running) return {-1, -1};
  return {model->pages.auto_map_next, model->pages.auto_map_player};
}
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
  if (state.next < 0 || state.player != model->current_player) return;
  if (escape_pressed) {
    bind_auto_map_cancel(model);
    return;
  }
  if (model->capture_active) return;
  const int32_t device = bind_player_device(model, model->current_player);
  if (pad_mode && device != 0 && !gamepad_is_idle(device)) return;
  if (state.next >= layout.rows) {
    bind_auto_map_cancel(model);
    return;
  }
  const int32_t row = bind_table_cell_row(model, layout, state.next);
  if (pad_mode)
    model_begin_pad_capture(model, row);
  else
    model_begin_key_capture(model, row);
  model->pages.auto_map_next += 1;
}

void page_binding_table(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  if (console_family(model->profile) == ConsoleFamily::kPsx) {
    page_disc_binding_tables(model, theme);
    return;
  }
  const int32_t player = model->current_player & 7;
  const bool held = settings_held(model);
  int32_t slots = held ? 1 : (model->profile ? model->profile->key_slots : 1);
  if (slots < 1) slots = 1;
  bind_refresh_all_labels(model);
  const bool pad_layout = held || (model->profile && model->profile->pad_layout_option);
  const bool pad_mode = model->settings.input_source[player] == 2 && pad_layout;
  char title[64];
  std::snprintf(title, sizeof title,
                pad_layout ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d",
                player + 1);
  ImGui::TextColored(theme_colour(theme->link), "%s", title);
  ImGui::Spacing();

  const int32_t n = model_binding_row_count(model, player);
  float widest = 0.0f;
  for (int32_t row = 0; row < n; ++row) {
    const float w = ImGui::CalcTextSize(row_name(model, row)).x;
    widest = w > widest ? w : widest;
  }
  const float label_width = widest + 20.0f > 70.0f ? widest + 20.0f : 70.0f;
  const BindTableLayout layout =
      bind_table_layout(model, ImGui::GetContentRegionAvail().x, label_width, slots);
  const float button_width = slots >= 2 ? 118.0f : 160.0f;
  if (ImGui::BeginTable("binds", layout.columns, ImGuiTableFlags_SizingFixedFit)) {
    for (int32_t c = 0; c < layout.columns; ++c)
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, layout.column_width);
    const int32_t cells = layout.grid ? layout.columns * model->profile->grid_rows : n;
    for (int32_t i = 0; i < cells; ++i) {
      const int32_t row = bind_table_cell_row(model, layout, i);
      ImGui::TableNextColumn();
      ImGui::PushID(row);
      const char* name = row_name(model, row);
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(theme_colour(theme->text_dim), "%s", name);
      const float name_w = ImGui::CalcTextSize(name).x;
      ImGui::SameLine(0.0f, label_width - name_w > 6.0f ? label_width - name_w : 6.0f);
      const bool on_row = model->capture_active && !model->assist_capture &&
                          model->capture_row == row;
      for (int32_t k = 0; k < slots; ++k) {
        if (k > 0) ImGui::SameLine(0.0f, 6.0f);
        ImGui::PushID(pad_mode ? "pad" : (k == 0 ? "k0" : "k1"));
        std::string label;
        bool capturing = false;
        if (pad_mode) {
          capturing = on_row && model->capture_from_pad;
          char text[48];
          if (held)
            bind_pad_input_label(model->settings.pad_binds[player][row], text, sizeof text);
          else
            std::snprintf(text, sizeof text, "%s",
                          model->pad_labels[player][row][0] ? model->pad_labels[player][row]
                                                            : "(unbound)");
          label = capturing ? "[ press a button... ]" : text;
        } else {
          capturing = on_row && !model->capture_from_pad && (slots < 2 || model->capture_slot == k);
          if (held)
            label = bind_key_name(model->settings.key_binds[player][row]);
          else
            label = k == 0 ? model->key_labels[player][row] : model->alt_key_labels[player][row];
          if (label.empty()) label = "(unbound)";
          if (capturing) label = "[ press a key... ]";
        }
        if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(theme->accent));
        if (ImGui::Button(label.c_str(), ImVec2(button_width, 0.0f))) {
          if (pad_mode)
            model_begin_pad_capture(model, row);
          else if (slots >= 2)
            model_begin_key_capture_slot(model, row, k);
          else
            model_begin_key_capture(model, row);
        }
        if (capturing) ImGui::PopStyleColor();
        ImGui::PopID();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();

  // Escape during a capture reaches the capture handler, not the user interface.
  const uint32_t escapes = bind_capture_escapes();
  const bool escape = compat::escape_pressed() || escapes != model->pages.escapes_seen;
  model->pages.escapes_seen = escapes;
  bind_auto_map_step(model, layout, pad_mode, escape);
  const AutoMapState state = bind_auto_map_state(model);
  const bool active = state.next >= 0 && state.player == player;
  if (!active) {
    if (ImGui::Button("Auto Map All")) bind_auto_map_start(model, player);
  } else if (ImGui::Button("Cancel Auto Map")) {
    bind_auto_map_cancel(model);
    model_end_capture(model);
  }
  ImGui::SameLine();
  if (ImGui::Button("Reset to Defaults")) {
    if (settings_held(model))
      model_reset_player_binds(model, player);
    else
      bind_reset_player(model, player + 1);
  }

  if (active) {
    const int32_t steps = layout.grid ? layout.columns * model->profile->grid_rows : n;
    const int32_t index = state.next - 1;
    const int32_t row =
        bind_table_cell_row(model, layout, index >= 0 && index < steps ? index : 0);
    const int32_t device = bind_player_device(model, player);
    if (pad_mode && device != 0 && !model->capture_active && !gamepad_is_idle(device))
      ImGui::TextColored(theme_colour(theme->warn), "Auto Map - release the controller to continue");
    else
      ImGui::TextColored(theme_colour(theme->accent), "Auto Map %d/%d - press %s%s", state.next,
                         steps, row_name(model, row), pad_mode ? " on the controller" : "");
  } else if (model->capture_active) {
    ImGui::TextColored(theme_colour(theme->warn), "Listening... (Esc cancels, Backspace unbinds)");
  }
}
