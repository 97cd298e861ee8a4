// The hotkeys card (see hotkeys_page.h).
#include "launcher/pages/hotkeys_page.h"

#include "launcher/bindings/hotkey_store.h"
#include "launcher/console_profiles.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"

// The offers only add bits to the profile's mask and never take one away: a mask of 0x7FF becomes
// 0x3FFF with the light sensor and 0x13FFF with "Open launcher" as well. Without a model there are
// no offers to read, so the plain default is returned.
uint32_t hotkey_shown_mask(const LauncherModel* model) {
  if (!model) return kHotkeyMaskWithoutProfile;
  uint32_t mask = model->profile ? model->profile->hotkey_mask : kHotkeyMaskWithoutProfile;
  if (model->offer.solar_option) mask |= (1u << 11) | (1u << 12) | (1u << 13);
  if (model->offer.open_launcher_hotkey) mask |= 1u << 16;
  return mask;
}

int32_t hotkey_columns(float available_width) {
  // The cast rounds down: 900 wide gives 3 columns, 600 gives 2, and 200 gives 0, which is raised
  // to 1 because a table needs at least one column.
  const int32_t columns = static_cast<int32_t>(available_width / 280.0f);
  return columns < 1 ? 1 : (columns > 3 ? 3 : columns);
}

std::string hotkey_button_tooltip(const LauncherModel* model, int32_t index) {
  const std::string raw = bind_hotkey_rejected_text(model, index);
  if (raw.empty()) return "";
  return "config.ini holds \"" + raw + "\", which the game does not read as a key: unbound.";
}

void page_hotkeys(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  ui_section_header("HOTKEYS");
  const uint32_t mask = hotkey_shown_mask(model);
  // The first pass measures the shown labels only, so the buttons line up in each column without
  // leaving room for a hidden action's long name.
  float widest = 0.0f;
  for (int32_t i = 0; i < kHotkeyActionCount; ++i) {
    if (!(mask & (1u << i))) continue;
    const float w = ImGui::CalcTextSize(model_hotkey_action_label(i)).x;
    widest = w > widest ? w : widest;
  }
  if (!ImGui::BeginTable("hk", hotkey_columns(ImGui::GetContentRegionAvail().x))) return;
  for (int32_t i = 0; i < kHotkeyActionCount; ++i) {
    if (!(mask & (1u << i))) continue;
    ImGui::TableNextColumn();
    // Several buttons can read "(unbound)", and Dear ImGui derives a button's identity from its
    // label, so the action's index is pushed to keep them apart.
    ImGui::PushID(i);
    const float start = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_colour(theme->text_dim), "%s", model_hotkey_action_label(i));
    // Inside a table cell SameLine's position counts from the column; the cursor's does not.
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosX(start + widest + 16.0f);
    // Decided once per row. The click below can start a capture for this very row, and a fresh
    // test after it would pop a colour that was never pushed.
    const bool capturing = model->capture_mode == kCaptureHotkey && model->hotkey_index == i;
    const char* label = capturing ? "[ press... ]"
                        : model->hotkey_labels[i][0] ? model->hotkey_labels[i]
                                                     : "(unbound)";
    if (capturing) ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme->accent));
    if (ImGui::Button(label, ImVec2(130.0f, 0.0f))) model_begin_hotkey_capture(model, i);
    if (capturing) ImGui::PopStyleColor();
    const std::string tip = hotkey_button_tooltip(model, i);
    // The row waiting for a key shows no tooltip, even when its stored text was rejected.
    if (!capturing && !tip.empty()) row_tooltip(tip.c_str());
    ImGui::PopID();
  }
  ImGui::EndTable();
  // The refusal shows only while a hotkey capture is still running, so it goes away when the
  // capture ends.
  if (model->capture_mode == kCaptureHotkey && model->bindings.capture_refused[0])
    ImGui::TextColored(theme_colour(theme->warn), "%s", model->bindings.capture_refused);
}

void section_draw_hotkeys(LauncherModel* model, const UiTheme* theme) {
  compat::begin_auto_height_child("hotkeys", ImGui::GetContentRegionAvail().x, true);
  page_hotkeys(model, theme);
  compat::end_auto_height_child();
}
