// Assist tools page and tables (see assist_page.h).
#include "launcher/pages/assist_page.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/bindings/bind_store.h"
#include "launcher/console_profiles.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"

namespace {

// Draws the assist actions as rows of key and controller buttons, in a fixed-width table, a
// stretched one, and a page that can hold the first. Pressing a button only starts a capture in
// the model; while it runs, the rows read the capture state each frame and show a prompt in the
// cell being bound. Whether controller shortcuts are available is asked once per table and passed
// to the rows and the footer, so columns, cells and hint agree. Reset and the page's own controls
// write straight to the model's settings.
bool is_psx(const LauncherModel* model) {
  return console_family(model->profile) == ConsoleFamily::kPsx;
}

void muted(const UiTheme* theme, const char* text) {
  ImGui::TextColored(theme_colour(theme->text_dim), "%s", text);
}

// The rows of both tables; `fill` makes the buttons as wide as their column.
void action_rows(LauncherModel* model, int32_t limit, bool pad_column, bool fill) {
  // A limit counts only when it is positive and below the action count: of 5 actions, limit 3
  // draws 3 rows, while 0 or 8 draws all 5.
  const int32_t rows =
      (limit > 0 && limit < model->offer.assist_count) ? limit : model->offer.assist_count;
  for (int32_t i = 0; i < rows; ++i) {
    ImGui::TableNextRow();
    ImGui::PushID(i);
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(model->offer.assist_names[i] ? model->offer.assist_names[i] : "");
    // This is true for the whole row, whichever column is being captured; capture_from_pad then
    // picks the cell that shows the prompt.
    const bool capture = model->capture_mode == kCaptureAssist && model->capture_row == i;
    ImGui::TableNextColumn();
    // The row number and this name together form the button's ImGui id, so equal labels in other
    // rows or in the controller column do not collide.
    ImGui::PushID("key");
    const char* key_text = capture && !model->capture_from_pad
                               ? (fill ? "[ key... ]" : "[ press a key... ]")
                               : assist_key_label(model->settings.assist_keys[i]);
    // A width of -1 stretches the button to the column's right edge; 170 fits inside the fixed 180
    // column.
    if (ImGui::Button(key_text, ImVec2(fill ? -1.0f : 170.0f, 0.0f)))
      model_begin_assist_capture(model, i, false);
    ImGui::PopID();
    if (pad_column) {
      ImGui::TableNextColumn();
      ImGui::PushID("pad");
      char label[96];
      bind_pad_input_label(model->settings.assist_pads[i], label, sizeof label);
      char shown[112];
      const int32_t code = model->settings.assist_pads[i];
      // On this console family codes 1 to 999 are single buttons that need Select held, so the
      // label gains a prefix; code 1000 would show its label alone. The label holds at most 95
      // characters, and with the 9 of the prefix and the terminator that makes 105, within the 112
      // of the buffer.
      std::snprintf(shown, sizeof shown, is_psx(model) && code >= 1 && code <= 999 ? "select + %s" : "%s",
                    label);
      const char* pad_text = capture && model->capture_from_pad
                                 ? (fill ? "[ button... ]" : "[ press a button... ]")
                                 : shown;
      if (ImGui::Button(pad_text, ImVec2(fill ? -1.0f : 170.0f, 0.0f)))
        model_begin_assist_capture(model, i, true);
      ImGui::PopID();
    }
    ImGui::PopID();
  }
}

// When the controller column is left out, the footer explains why: Player 1 either has a gamepad
// selected that is not connected, or has another input source selected.
void table_footer(LauncherModel* model, const UiTheme* theme, bool pad_column) {
  if (pad_column)
    page_assist_chord_hint(model, theme);
  else
    muted(theme, model->settings.input_source[0] == kInputSourceGamepad
                     ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                     : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
}

void listening_line(const LauncherModel* model, const UiTheme* theme) {
  if (model->capture_mode == kCaptureAssist)
    ImGui::TextColored(theme_colour(theme->warn), "Listening... (Esc cancels, Backspace unbinds)");
}

}  // namespace

const char* assist_key_label(int32_t code) {
  // The range check comes before the cast, so SDL is only asked about codes inside its scancode
  // table; 0 counts as unbound.
  if (code <= 0 || code >= SDL_NUM_SCANCODES) return "(unbound)";
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  return name && *name ? name : "(unbound)";
}

void page_assist_chord_hint(LauncherModel* model, const UiTheme* theme) {
  if (!model || !is_psx(model)) return;
  // One single-button binding is enough to show the hint, and the return keeps it from repeating.
  // All actions are searched, including those a row limit leaves out of the table.
  for (int32_t i = 0; i < model->offer.assist_count; ++i) {
    const int32_t code = model->settings.assist_pads[i];
    if (code >= 1 && code <= 999) {
      muted(theme, "Single-button shortcuts fire with Select held; capture two buttons together "
                   "for a chord without Select.");
      return;
    }
  }
}

void page_assist_controls_table(LauncherModel* model, const UiTheme* theme, const char* id,
                                int32_t limit, bool show_reset) {
  // The rows index the name array without checking the array itself, so it must be present here;
  // single null names are drawn as empty text.
  if (!model || !theme || model->offer.assist_count <= 0 || !model->offer.assist_names) return;
  const bool assist = model->offer.assist_tools_option;
  ImGui::TextColored(theme_colour(theme->link), "%s", assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
  muted(theme, assist ? "Global controls; they only operate while Assist Tools is enabled."
                      : "Press a controller button or chord.");
  const bool pad_column = model_assist_pad_available(model);
  // The column count, the column setup and the rows must all follow the same pad_column value, or
  // cells would land under the wrong header. EndTable is called only when BeginTable returned
  // true, as ImGui requires.
  if (ImGui::BeginTable(id, pad_column ? 3 : 2, ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 150.0f);
    ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180.0f);
    if (pad_column) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180.0f);
    ImGui::TableHeadersRow();
    action_rows(model, limit, pad_column, false);
    ImGui::EndTable();
  }
  table_footer(model, theme, pad_column);
  // The test order matters: with show_reset false the button is never drawn. A press restores both
  // complete arrays, so actions beyond the row limit are reset as well.
  if (show_reset &&
      ImGui::Button(assist ? "Reset Assist Controls" : "Reset Host Shortcuts")) {
    std::memcpy(model->settings.assist_keys, model->default_assist_keys,
                sizeof model->settings.assist_keys);
    std::memcpy(model->settings.assist_pads, model->default_assist_pads,
                sizeof model->settings.assist_pads);
  }
  listening_line(model, theme);
}

void page_assist_shortcuts_table(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme || model->offer.assist_count <= 0 || !model->offer.assist_names) return;
  const bool assist = model->offer.assist_tools_option;
  ImGui::TextColored(theme_colour(theme->link), "%s", assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
  ImGui::SameLine();
  muted(theme, assist ? "(global; requires Assist Tools)" : "(keyboard and controller)");
  const bool pad_column = model_assist_pad_available(model);
  // The columns share the available width by weight, 1.1 to 1.0 to 1.0, so this table follows its
  // container where the other keeps fixed widths.
  if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
    ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    if (pad_column) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    action_rows(model, 0, pad_column, true);
    ImGui::EndTable();
  }
  table_footer(model, theme, pad_column);
  listening_line(model, theme);
}

void page_assist_tools(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  // The matching end call is at the bottom of this function, so nothing in between may return
  // early.
  compat::begin_auto_height_child("assist_tools_page", ImGui::GetContentRegionAvail().x, true);
  ui_section_header("ASSIST TOOLS / CHEATS");
  bool on = model->settings.assist_tools != 0;
  if (ImGui::Checkbox("Enable Assist Tools / Cheats", &on)) model->settings.assist_tools = on ? 1 : 0;
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme->text_dim));
  // Host text is passed as an argument and not as the format, so a percent sign in it is printed
  // as written.
  ImGui::TextWrapped("%s", model->offer.assist_help && *model->offer.assist_help
                               ? model->offer.assist_help
                               : "This optional host mode enables game-specific convenience "
                                 "features. The game window should disclose when it is active.");
  ImGui::PopStyleColor();
  // The slider needs a real range: with a minimum and maximum of 2 there is nothing to choose and
  // the section is left out.
  if (model->offer.fast_forward_min < model->offer.fast_forward_max) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::TextColored(theme_colour(theme->link), "FAST-FORWARD SPEED");
    muted(theme, "Target emulation speed while Fast-forward is held or latched.");
    ImGui::SetNextItemWidth(360.0f);
    int speed = model->settings.fast_forward_multiplier;
    if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, model->offer.fast_forward_min,
                         model->offer.fast_forward_max, "%dx"))
      model->settings.fast_forward_multiplier = speed;
  }
  if (model->offer.assist_table_option) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    page_assist_controls_table(model, theme, "assist_binds", 0, true);
  }
  compat::end_auto_height_child();
}
