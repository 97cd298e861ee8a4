// The controller page's gamepad profile buttons (see pad_profile_buttons.h).
#include "launcher/pages/pad_profile_buttons.h"

#include <cstring>

#include "common/text.h"
#include "imgui.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/console_profiles.h"
#include "launcher/launcher_model.h"

namespace {

char g_rename[64];

bool profile_is(const LauncherModel* model, const char* id) {
  return model->profile && model->profile->id && std::strcmp(model->profile->id, id) == 0;
}

}  // namespace

void page_pad_profile_buttons(LauncherModel* model, int32_t player, const UiTheme* theme) {
  (void)theme;
  if (!model || player < 0 || player > 7) return;
  const bool psx = profile_is(model, "psx");
  const bool n64 = profile_is(model, "n64");
  const bool snes = profile_is(model, "snes") && player < 2;
  if (!psx && !n64 && !snes) return;
  const int32_t p = player + 1;
  const bool pad = model->settings.input_source[player] == 2 && model->settings.pad_guid[player][0];
  ImGui::PushID("pad_profile");
  if (!pad) {
    ImGui::PopID();
    return;
  }
  // The disc console's binding tables carry their own "Save Profile".
  if (!psx) {
    ImGui::SameLine();
    if (ImGui::Button("Save Profile")) {
      if (n64) bind_n64_pad_save(model, p);
      else snes_controller_save(model, p);
    }
  }
  ImGui::SameLine();
  if (ImGui::Button("Rename Gamepad")) {
    common::copy_text(g_rename, sizeof g_rename, model->pad_name[player]);
    ImGui::OpenPopup("Rename Gamepad");
  }
  ImGui::SameLine();
  if (ImGui::Button("Delete Gamepad")) {
    if (psx) bind_disc_pad_forget(model, p);
    else if (n64) bind_n64_pad_forget(model, p);
    else snes_controller_forget(model, p);
  }
  if (ImGui::BeginPopupModal("Rename Gamepad", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::SetNextItemWidth(280.0f);
    const bool enter = ImGui::InputText("##pad_name", g_rename, sizeof g_rename,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if ((ImGui::Button("Rename", ImVec2(100, 0)) || enter) && g_rename[0]) {
      if (psx) bind_disc_pad_rename(model, p, g_rename);
      else if (n64) bind_n64_pad_rename(model, p, g_rename);
      else snes_controller_rename(model, p, g_rename);
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopID();
}
