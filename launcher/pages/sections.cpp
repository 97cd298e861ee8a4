// The section table and its visibility tests (see sections.h).
#include "launcher/pages/sections.h"

#include <cstring>

#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_storage.h"
#include "launcher/window/ui_kit.h"

const LauncherSection kLauncherSections[] = {
    {"game", 0, 0, nullptr, nullptr},
    {"controller", 0, 1, nullptr, nullptr},
    {"identity", 0, 1, section_identity_visible, nullptr},
    {"save", 0, 2, section_save_visible, nullptr},
    {"tpak", 0, 1, section_tpak_visible, nullptr},
    {"video", 1, 0, nullptr, nullptr},
    {"audio", 1, 1, nullptr, nullptr},
    {"input", 1, 1, section_input_visible, nullptr},
    {"system", 1, 1, section_system_visible, nullptr},
    {"solar", 1, 1, section_solar_visible, nullptr},
    {"hotkeys", 1, 2, nullptr, nullptr},
    {"controller_config", 2, 2, nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr},
};

int32_t section_identity_visible(const LauncherModel* model) {
  return model && model->identity_option;
}

int32_t section_save_visible(const LauncherModel* model) {
  if (!model || !model->profile) return 0;
  const int32_t mode = model->profile->save_section_mode;
  return mode == 2 || (mode == 1 && model->has_save_path);
}

int32_t section_tpak_visible(const LauncherModel* model) {
  // A pak's card is drawn for an active slot; slots beyond the host's count have none.
  if (!model) return 0;
  for (int32_t slot = 0; slot < model_pak_slot_count(model); ++slot)
    if (model_tpak_active(model, slot)) return 1;
  return 0;
}

int32_t section_input_visible(const LauncherModel* model) {
  return model_multitap_applies(model) || model_multitap_analog_applies(model) ||
         (model && model->stylus_option);
}

int32_t section_system_visible(const LauncherModel* model) {
  return model && model->bios_required;
}

int32_t section_solar_visible(const LauncherModel* model) { return model && model->solar_option; }

const LauncherSection* section_present(const char* const* ids, const char* id,
                                       const LauncherModel* model) {
  const LauncherSection* row = ui_section_find(ids, id, model);
  return (row && row->draw) ? row : nullptr;
}
