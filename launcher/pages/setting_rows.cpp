// The settings rows' shared helpers (see setting_rows.h).
#include "launcher/pages/setting_rows.h"

#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"

// Draws the settings rows and the tooltips of the item submitted just before the call. Each row
// helper passes its control's width to the label, so that the control ends at the right edge, then
// returns what the user did this frame. None of them stores the new value; the caller does.
void row_tooltip(const char* text) {
  if (text && *text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", text);
}

void row_delayed_tooltip(const char* text) {
  if (text && *text && compat::item_hovered_for(kTooltipDelay)) ImGui::SetTooltip("%s", text);
}

bool row_button(const UiTheme* theme, const char* label, const char* value, float width) {
  ui_row_label_aligned(label, theme, width);
  // Two rows may show the same value, and the button's id comes from that text; the label's scope
  // keeps them apart.
  ImGui::PushID(label);
  const bool pressed = ImGui::Button(value, ImVec2(width, kRowButtonHeight));
  ImGui::PopID();
  return pressed;
}

bool row_checkbox(const UiTheme* theme, const char* label, const char* id, bool ticked) {
  ui_row_label_aligned(label, theme, ImGui::GetFrameHeight());
  // The tick changes only this local copy.
  return ImGui::Checkbox(id, &ticked);
}

int row_combo(const UiTheme* theme, const char* label, const char* id, float width,
              const char* preview, const char* const* items, int count, int selected) {
  ui_row_label_aligned(label, theme, width);
  ImGui::SetNextItemWidth(width);
  // Stays -1 while the list is closed or nothing is clicked; clicking the current item again
  // returns its index.
  int chosen = -1;
  if (ImGui::BeginCombo(id, preview ? preview : "")) {
    for (int i = 0; i < count; ++i)
      if (ImGui::Selectable(items[i], i == selected)) chosen = i;
    ImGui::EndCombo();
  }
  return chosen;
}
