// The built-in file browser's drawing (see builtin_browser.h).
#include "launcher/window/builtin_browser.h"

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imgui.h"
#include "launcher/file_browser.h"
#include "launcher/pickers.h"

namespace {

// Draws the request held in g_picker_pending as a heading, a folder row, a list of entries, a name
// row and two buttons, and hands what the user does to the picker functions. The folder is listed
// afresh on every drawn frame, so a change of folder needs no cache to be refreshed.
// picker_builtin_modal wraps the same body in a popup. A request ends through picker_finish, with
// a path when it is answered and null when it is cancelled.
ImVec4 vec(const ThemeColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void draw_heading(const PickerState& p, const UiTheme& t) {
  ImGui::TextColored(vec(t.accent), "%s", p.title);
  ImGui::TextColored(vec(t.text_dim), "Built-in browser (no desktop file-picker service required)");
  if (!p.description.empty()) ImGui::TextColored(vec(t.text_dim), "Showing: %s", p.description.c_str());
  ImGui::Dummy(ImVec2(0, 6));
}

void draw_folder_row(PickerState& p) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Folder");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(500.0f);
  // With this flag InputText returns true on Enter, not on each keystroke, so a half-typed path is
  // not reported as entered.
  if (ImGui::InputText("##builtin_picker_directory", p.folder, sizeof p.folder,
                       ImGuiInputTextFlags_EnterReturnsTrue))
    picker_folder_entered(p);
  if (ImGui::Button("Up", ImVec2(82, 30))) picker_go_up(p);
  ImGui::SameLine();
  if (ImGui::Button("Home", ImVec2(82, 30))) picker_go_home(p);
}

void draw_entries(PickerState& p) {
  std::vector<PickerEntry> entries;
  // A message already in place is kept; the general text only fills an empty one.
  if (!picker_list_folder(p.folder, p.kind, p.patterns, entries) && !p.message[0])
    std::snprintf(p.message, sizeof p.message, "Unable to open this folder.");
  ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), true);
  // Points into entries, which does not change before the function returns. The choice is applied
  // after the loop, so all rows of a frame are compared with the same p.name.
  const PickerEntry* clicked = nullptr;
  for (const PickerEntry& entry : entries) {
    const std::string name = std::filesystem::path(entry.path).filename().string();
    // The full path after "##" keeps rows of the same name apart.
    const std::string label = (entry.is_folder ? "[Folder] " : "") + name + "##" + entry.path;
    const bool selected = !entry.is_folder && entry.path == p.name;
    if (ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick))
      clicked = &entry;
  }
  ImGui::EndChild();
  if (clicked) picker_choose_entry(p, *clicked);
}

void draw_name_row(PickerState& p) {
  if (p.kind == kPickerFolder) return;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(p.kind == kPickerSave ? "Save as" : "File");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  // The focus call applies to the next widget, so it must stay directly before the InputText.
  // Clearing the flag makes it happen once; otherwise the field would take the focus back every
  // frame.
  if (p.focus_name) {
    ImGui::SetKeyboardFocusHere();
    p.focus_name = false;
  }
  if (ImGui::InputText("##builtin_picker_selected", p.name, sizeof p.name)) picker_name_edited(p);
}

}  // namespace

void picker_builtin_browser(LauncherModel* model, const UiTheme* theme, bool in_popup) {
  (void)model;  // the request carries its own completion
  PickerState& p = g_picker_pending;
  if (!theme || !p.active) return;
  const UiTheme& t = *theme;
  draw_heading(p, t);
  draw_folder_row(p);
  draw_entries(p);
  draw_name_row(p);
  if (p.message[0]) ImGui::TextColored(vec(t.warn), "%s", p.message);
  ImGui::Dummy(ImVec2(0, 6));
  const bool pressed = ImGui::Button(picker_main_button_label(p), ImVec2(180, 34));
  ImGui::SameLine();
  const bool cancelled = ImGui::Button("Cancel", ImVec2(110, 34));
  if (pressed) {
    const PickerPress press = picker_press_main(p);
    // A press may leave the request open, in which case the browser stays and is drawn again next
    // frame.
    if (press.finish) {
      // Closing is left out for an embedded request, because it would close the popup that the
      // caller owns.
      if (in_popup) ImGui::CloseCurrentPopup();
      picker_finish(press.path.c_str());
    }
  } else if (cancelled) {
    if (in_popup) ImGui::CloseCurrentPopup();
    picker_finish(nullptr);
  }
}

void picker_builtin_modal(LauncherModel* model, const UiTheme* theme) {
  const bool wanted = g_picker_pending.active && !g_picker_pending.embedded;
  // Opened only when not already open, so a waiting request does not reopen its popup every frame.
  if (wanted && !ImGui::IsPopupOpen(kBuiltinPickerModal)) ImGui::OpenPopup(kBuiltinPickerModal);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(kBuiltinPickerWidth, 0),
                                      ImVec2(kBuiltinPickerWidth, FLT_MAX));
  // EndPopup may be called only after this returned true, hence the early return.
  if (!ImGui::BeginPopupModal(kBuiltinPickerModal, nullptr,
                              ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_AlwaysAutoResize))
    return;
  if (wanted) picker_builtin_browser(model, theme, true);
  else ImGui::CloseCurrentPopup();  // the request ended elsewhere
  ImGui::EndPopup();
}
