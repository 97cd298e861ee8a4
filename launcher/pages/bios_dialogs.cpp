// BIOS switch dialogs and the window backdrop (see bios_dialogs.h).
#include "launcher/pages/bios_dialogs.h"

#include <cstring>

#include "launcher/bios_selection.h"
#include "launcher/launcher_model.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"

namespace {

// Used in the "not ready" dialog when the host can rebuild; otherwise kCheckFailedExplanation
// takes its place.
constexpr const char* kRebuildExplanation =
    "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same "
    "disc and toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the "
    "current selection.";
constexpr const char* kCheckFailedExplanation =
    "The selected BIOS did not pass its check, so the game cannot start with it. Choose the "
    "retail BIOS dump in Settings, or cancel and keep the current selection.";
constexpr const char* kSwitchExplanation =
    "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit "
    "its BIOS C and rebuild the game binary with your current disc and toolchain. OpenBIOS "
    "switches never need this \xE2\x80\x94 use Use OpenBIOS instead.";

// Scales only the alpha, so one theme colour can serve both ends of a fade.
ImVec4 vec(const ThemeColor& c, float alpha_factor = 1.0f) {
  return ImVec4(c.r, c.g, c.b, c.a * alpha_factor);
}

// Holds borrowed pointers, some into the model, so it is built anew in each frame and not kept.
struct DialogTexts {
  const char* title;
  float wrap;
  const char* explanation;
  const char* selection_label;  // followed by the path, or by " OpenBIOS"
  const char* path;
};

// kNone means no button was pressed this frame, the usual result while the dialog is open.
enum class Choice { kNone, kRebuild, kOpenBios, kCancel };

// Both dialogs' common body; the button the player chose.
Choice dialog_body(LauncherModel* model, const UiTheme& t, const DialogTexts& texts) {
  // The wrap position is measured from the window's left edge, so the cursor's offset is added. A
  // fixed width is needed because the window sizes itself to its content.
  const float wrap_at = ImGui::GetCursorPosX() + texts.wrap;
  ImGui::PushTextWrapPos(wrap_at);
  ImGui::TextUnformatted(texts.explanation);
  ImGui::Dummy(ImVec2(0, 8));
  // An empty path stands for OpenBIOS, which has no file to show.
  if (texts.path && texts.path[0]) {
    ImGui::TextColored(vec(t.text_dim), "%s", texts.selection_label);
    ImGui::TextColored(vec(t.text_dim), "%s", texts.path);
  } else {
    ImGui::TextColored(vec(t.text_dim), "%s OpenBIOS", texts.selection_label);
  }
  if (model->bios_message[0]) {
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::TextColored(vec(t.warn), "%s", model->bios_message);
  }
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 12));

  Choice choice = Choice::kNone;
  // Tracks whether a button already stands on the line. Without it Cancel, when alone, would be
  // placed beside the spacer above.
  bool first = true;
  if (bios_dialog_offers_rebuild(model)) {
    const bool enabled = bios_dialog_rebuild_enabled(model);
    ImGui::BeginDisabled(!enabled);
    if (ImGui::Button("Generate & rebuild\xE2\x80\xA6", ImVec2(200, 32))) choice = Choice::kRebuild;
    ImGui::EndDisabled();
    // Refers to the last item, so it must follow the rebuild button directly. Dear ImGui reports a
    // disabled item as not hovered unless the flag asks for it.
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", bios_dialog_rebuild_tooltip(model));
    first = false;
  }
  if (bios_dialog_offers_open_bios(model)) {
    if (!first) ImGui::SameLine();
    if (ImGui::Button("Use OpenBIOS", ImVec2(130, 32))) choice = Choice::kOpenBios;
    first = false;
  }
  if (!first) ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100, 32))) choice = Choice::kCancel;
  return choice;
}

// Opens the popup while the flag is set, centred when it appears; false when not shown.
bool begin_dialog(const char* title, bool flag) {
  // The model's flag drives the popup. The open check keeps OpenPopup from being called again in
  // each frame the flag stays set.
  if (flag && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Positions the window only as it appears, so the player can move it afterwards. The pivot of
  // 0.5 puts its middle, not its corner, on the centre.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  return ImGui::BeginPopupModal(title, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
}

// Either form of the prepare job is enough, with or without progress.
bool has_preparation(const LauncherModel* m) {
  return m->offer.job_prepare || m->offer.job_prepare_progress;
}

// Both the flag and a non-empty path are required, so a stale path alone does not count as a
// chosen disc.
bool media_chosen(const LauncherModel* m) { return m->has_media && m->media_path[0]; }

}  // namespace

bool bios_dialog_offers_open_bios(const LauncherModel* model) {
  if (!model) return false;
  if (console_family(model->profile) == ConsoleFamily::kGba) return false;
  // A host without a check has no means to refuse, so the choice stays available.
  if (!model->offer.bios_verify) return true;
  BiosStatus status;
  // Cleared first, so that a check which leaves the status untouched reads as not ok.
  std::memset(&status, 0, sizeof status);
  return model->offer.bios_verify("", &status) != 0 && status.ok != 0;
}

// Needs both a build step and a prepare job. The disc is left out here: lacking one disables the
// button but does not hide it.
bool bios_dialog_offers_rebuild(const LauncherModel* model) {
  return model && model->offer.build_block && has_preparation(model);
}

bool bios_dialog_rebuild_enabled(const LauncherModel* model) {
  return bios_dialog_offers_rebuild(model) && media_chosen(model);
}

const char* bios_dialog_rebuild_tooltip(const LauncherModel* model) {
  if (!model || bios_dialog_rebuild_enabled(model)) return "";
  // With a disc chosen, the button can only be unavailable because the host offers no rebuild, so
  // the two cases tell the reasons apart.
  return media_chosen(model) ? "Generate is unavailable." : "Select a disc image first";
}

const char* bios_not_ready_explanation(const LauncherModel* model) {
  return bios_dialog_offers_rebuild(model) ? kRebuildExplanation : kCheckFailedExplanation;
}

// Steps as page_draw_backdrop does: a height of 7 has lines at 0, 3 and 6, so 3; a height of 6 has
// 2, as a line on the bottom edge is not counted. Zero or less gives 0.
int backdrop_scan_line_count(float height) {
  int lines = 0;
  for (float y = 0.0f; y < height; y += 3.0f) ++lines;
  return lines;
}

void page_switch_bios_dialog(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const char* title = "Switch BIOS?";
  // EndPopup is owed only when this returned true, so nothing may be drawn after a false result.
  if (!begin_dialog(title, model->bios_switch_dialog_open)) return;
  const DialogTexts texts{title, 420.0f, kSwitchExplanation, "Selected:", model->bios_switch_path};
  switch (dialog_body(model, *theme, texts)) {
    case Choice::kRebuild: model_switch_bios_and_rebuild(model); break;
    case Choice::kOpenBios:
      // The pending switch is dropped before the empty path, which selects OpenBIOS, is set.
      // Cancel does only the first of these steps.
      model_cancel_bios_switch(model);
      model_set_bios_path(model, "");
      break;
    case Choice::kCancel: model_cancel_bios_switch(model); break;
    case Choice::kNone: break;
  }
  // Closing follows the flag, not the button, so the dialog also goes away when other code clears
  // it. The call must come before EndPopup to act on this popup.
  if (!model->bios_switch_dialog_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void page_bios_not_ready_dialog(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const char* title = "BIOS not ready to Play";
  if (!begin_dialog(title, model->bios_not_ready_dialog)) return;
  // The explanation is chosen afresh in each frame and matches the buttons, since both depend on
  // bios_dialog_offers_rebuild.
  const DialogTexts texts{title, 440.0f, bios_not_ready_explanation(model), "Current selection:",
                          model->settings.bios_path};
  switch (dialog_body(model, *theme, texts)) {
    case Choice::kRebuild: model_rebuild_from_bios_dialog(model); break;
    case Choice::kOpenBios: model_use_openbios_from_dialog(model); break;
    case Choice::kCancel: model_close_bios_not_ready(model); break;
    case Choice::kNone: break;
  }
  // As in the switch dialog, the popup stays until its flag is cleared, so an action that leaves
  // the flag set keeps the dialog open.
  if (!model->bios_not_ready_dialog) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void page_draw_backdrop(ImVec2 position, ImVec2 size) {
  // Declared at function scope because the reference below may use it until the last line is
  // drawn.
  UiTheme fallback;
  const UiTheme& t = ui_theme_in_use() ? *ui_theme_in_use() : *theme_default(&fallback);
  ImDrawList* back = ImGui::GetBackgroundDrawList();
  const ImU32 edge = ImGui::ColorConvertFloat4ToU32(vec(t.window_bg));
  const ImU32 middle = ImGui::ColorConvertFloat4ToU32(vec(t.sidebar_bg));
  // The gradient runs from edge colour to middle and back in two rectangles that meet at 42% of
  // the height: 420 pixels down in a window of 1000.
  const float split = position.y + size.y * 0.42f;
  const float right = position.x + size.x;
  const float bottom = position.y + size.y;
  back->AddRectFilledMultiColor(position, ImVec2(right, split), edge, edge, middle, middle);
  back->AddRectFilledMultiColor(ImVec2(position.x, split), ImVec2(right, bottom), middle, middle,
                                edge, edge);
  const ImU32 glow_top = ImGui::ColorConvertFloat4ToU32(vec(t.accent, 0.10f));
  // Same accent with zero alpha, so the glow fades out over its 90 pixels without changing hue.
  const ImU32 glow_clear = ImGui::ColorConvertFloat4ToU32(vec(t.accent, 0.0f));
  back->AddRectFilledMultiColor(position, ImVec2(right, position.y + 90.0f), glow_top, glow_top,
                                glow_clear, glow_clear);
  if (t.style_flags == 0) return;
  // The foreground list is drawn over the windows, so the scan lines cover the whole interface and
  // not just the gradient.
  ImDrawList* front = ImGui::GetForegroundDrawList();
  const ImU32 line = ImGui::ColorConvertFloat4ToU32(vec(t.shadow));
  // One pixel of line in each three, starting at the top edge.
  for (float y = position.y; y < bottom; y += 3.0f)
    front->AddRectFilled(ImVec2(position.x, y), ImVec2(right, y + 1.0f), line);
}
