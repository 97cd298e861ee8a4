// A SNES pad's own layout, name and dead zone put to use (see snes_controller.h).
#include "launcher/bindings/snes_controller.h"

#include <algorithm>
#include <cstring>

#include "common/ini.h"
#include "common/text.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/ini_write.h"
#include "launcher/bindings/psx_n64_pads.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"

// player counts from 1, the settings arrays from 0. The pad's GUID must already be in the
// settings, because each stored value is looked up by it.
void snes_controller_apply(LauncherModel* model, int32_t player) {
  if (!snes_pad_player(model, player)) return;
  const int32_t p = player - 1;
  const char* guid = model->settings.pad_guid[p];
  char value[800];
  // Without stored controls the player's GamepadMap line is left as it is.
  if (snes_controller_section_load(model, guid, "Controls", value, sizeof value))
    ini_write_value(bind_config_path(model).c_str(), "GamepadMap", snes_pad_map_key(p), value);
  // Unlike the layout, this is replaced in either case: a pad without a stored dead zone gets 10
  // instead of keeping the previous pad's, and a stored 150 becomes 100.
  model->settings.deadzone[p] =
      snes_controller_section_load(model, guid, "Deadzone", value, sizeof value)
          ? std::clamp(common::ini_int(value), 0, 100)
          : 10;
  if (snes_controller_section_load(model, guid, "Name", value, sizeof value)) {
    char clean[64];
    psx_n64_pads_clean_name(value, clean, sizeof clean);
    // Cleaning can leave nothing, and then the present name stays.
    if (clean[0]) common::copy_text(model->pad_name[p], sizeof model->pad_name[p], clean, 63);
  }
  bind_refresh_labels(model, player);
}

// The first pass gives pads to gamepad players without a GUID; the second refreshes the names of
// players who have one. With pads null only stored names are applied.
void bind_sync_pads_snes(LauncherModel* model, const LauncherGamepadInfo* pads, int32_t count) {
  if (!snes_profile(model)) return;
  if (pads) {
    for (int32_t p = 0; p < 2; ++p) {
      if (model->settings.input_source[p] != kInputSourceGamepad || model->settings.pad_guid[p][0]) continue;
      const int32_t other = 1 - p;
      for (int32_t i = 0; i < count; ++i) {
        if (!pads[i].guid[0]) continue;
        // Passes over a pad the other player already holds.
        if (model->settings.input_source[other] == kInputSourceGamepad &&
            std::strcmp(model->settings.pad_guid[other], pads[i].guid) == 0)
          continue;
        model_set_input_source(model, p, 2, pads[i].instance_id, pads[i].name, pads[i].guid);
        // Must follow the assignment, since it looks up the pad by the player's GUID.
        snes_controller_apply(model, p + 1);
        break;
      }
    }
  }
  for (int32_t p = 0; p < 2; ++p) {
    const char* guid = model->settings.pad_guid[p];
    if (model->settings.input_source[p] != kInputSourceGamepad || !guid[0]) continue;
    char name[64];
    // A stored name takes precedence over the one the pad reports.
    if (snes_controller_section_load(model, guid, "Name", name, sizeof name)) {
      char clean[64];
      psx_n64_pads_clean_name(name, clean, sizeof clean);
      if (clean[0]) common::copy_text(model->pad_name[p], sizeof model->pad_name[p], clean, 63);
      continue;
    }
    for (int32_t i = 0; pads && i < count; ++i)
      if (std::strcmp(pads[i].guid, guid) == 0) {
        common::copy_text(model->pad_name[p], sizeof model->pad_name[p], pads[i].name, 63);
        model->pad_instance[p] = pads[i].instance_id;
      }
  }
}
