// The controller page's gamepad profile buttons (see pad_profile_buttons.h).
#include "launcher/pages/pad_profile_buttons.h"


#include "common/text.h"
#include "imgui.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/console_profiles.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/theme.h"

namespace {

constexpr float kDeleteWidth = 130.0f;
constexpr double kSavedSeconds = 2.5;
constexpr const char* kSaveTip =
    "Store this controller's mapping, name and deadzone so it comes back next time it is "
    "selected";

void tip(bool enabled, const char* text) {
  if (enabled && text && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

}  // namespace

PadProfileButtons pad_profile_buttons_for(ConsoleFamily family) {
  PadProfileButtons b{};
  if (family == ConsoleFamily::kSnes) {
    b = {"Save Profile", kSaveTip, "Rename", "Delete Profile",
         "Forget this controller's saved profile. The mapping in use is not changed.",
         "Rename Controller", "Display name for this controller:", "##snes_rename_pad", false,
         false};
  } else if (family == ConsoleFamily::kN64) {
    b = {"Save Profile", kSaveTip, "Rename Gamepad", "Delete Gamepad",
         "Forget this controller's saved mapping, name and deadzone.", "Rename Gamepad",
         "Display name for this gamepad:", "##n64_rename_pad", false, true};
  } else if (family == ConsoleFamily::kPsx) {
    b = {nullptr, nullptr, "Rename Gamepad", "Delete Gamepad", nullptr, "Rename Gamepad",
         "Display name for this gamepad:", "##rename_pad", true, false};
  }
  return b;
}

bool pad_profile_buttons_enabled(const LauncherModel* model, int32_t player) {
  return model && player >= 0 && player < 8 && model->settings.input_source[player] == kInputSourceGamepad &&
         model->settings.pad_guid[player][0];
}

float pad_profile_delete_x(const PadProfileButtons& b, float cursor_x, float right_edge,
                           float width) {
  const float at = right_edge - width;
  return (b.remove_at_edge_always || at > cursor_x) ? at : cursor_x;
}

void page_pad_profile_buttons(LauncherModel* model, int32_t player, const UiTheme* theme) {
  if (!model || !theme || player < 0 || player > 7) return;
  const ConsoleFamily family = console_family(model->profile);
  const PadProfileButtons b = pad_profile_buttons_for(family);
  if (!b.rename) return;
  const bool snes = family == ConsoleFamily::kSnes, n64 = family == ConsoleFamily::kN64;
  if (snes && player > 1) return;  // the controller sections hold two players
  const int32_t p = player + 1;
  const bool enabled = pad_profile_buttons_enabled(model, player);
  PageUiState& ui = model->pages;
  ImGui::PushID("pad_profile");
  ImGui::BeginDisabled(!enabled);
  if (b.save) {
    ImGui::SameLine();
    if (ImGui::Button(b.save)) {
      if (n64) {
        bind_n64_pad_save(model, p);
        ui.n64_pad_saved_until = ImGui::GetTime() + kSavedSeconds;
      } else {
        snes_controller_save(model, p);
      }
    }
    tip(enabled, b.save_tip);
  }
  ImGui::SameLine();
  bool open_rename = false;
  if (ImGui::Button(b.rename)) {
    common::copy_text(ui.pad_rename, sizeof ui.pad_rename, model->pad_name[player]);
    open_rename = true;
  }
  ImGui::SameLine();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // 130 wide, or its label's width where the font makes that wider: never clipped.
  const float label = ImGui::CalcTextSize(b.remove).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  const float width = label > kDeleteWidth ? label : kDeleteWidth;
  const float x = pad_profile_delete_x(b, ImGui::GetCursorScreenPos().x, right, width);
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
  if (ImGui::Button(b.remove, ImVec2(width, 0.0f))) {
    if (n64) bind_n64_pad_forget(model, p);
    else if (snes) snes_controller_forget(model, p);
    else bind_disc_pad_forget(model, p);
  }
  tip(enabled, b.remove_tip);
  ImGui::EndDisabled();
  if (b.shows_saved && ImGui::GetTime() < ui.n64_pad_saved_until)
    ImGui::TextColored(theme_colour(theme->link), "Input Profile Saved!");

  if (open_rename) ImGui::OpenPopup(b.dialog);
  const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
  ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal(b.dialog, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted(b.prompt);
    ImGui::SetNextItemWidth(320.0f);
    const bool enter = ImGui::InputText(b.field_id, ui.pad_rename, sizeof ui.pad_rename,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    ImGui::BeginDisabled(!ui.pad_rename[0]);
    const bool ok = ImGui::Button("OK", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    if ((ok || enter) && ui.pad_rename[0]) {
      if (n64) bind_n64_pad_rename(model, p, ui.pad_rename);
      else if (snes) snes_controller_rename(model, p, ui.pad_rename);
      else bind_disc_pad_rename(model, p, ui.pad_rename);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
}
