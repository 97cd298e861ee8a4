// Gamepad devices of the disc-console and N64 profiles (see pad_devices.h).
#include "launcher/bindings/pad_devices.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/psx_n64_pads.h"
#include "launcher/console_profiles.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"

namespace {

// Ties gamepads to the eight player slots of the PSX and N64 profiles. A slot's source, GUID and
// deadzone live in model->settings, its name and live instance beside them in the model, and what
// is remembered per device in model->bindings.pads, keyed by GUID. Syncing matches slots with the
// connected pads, committing and saving copy slots into the store, and applying copies a stored
// device back into its slot. The public functions that change a slot or a device do nothing under
// another console family. Helpers here named p take a slot from 0; forget, rename and save take a
// player from 1.
bool is(const LauncherModel* model, ConsoleFamily family) {
  return model && console_family(model->profile) == family;
}

// "Gamepad" counts as no name, so a generic label never hides a stored or fallback name.
bool has_name(const char* name) { return name && name[0] && std::strcmp(name, "Gamepad") != 0; }

void set_name(LauncherModel* model, int32_t p, const std::string& name) {
  common::copy_text(model->pad_name[p], sizeof model->pad_name[p], name.c_str(), 63);
}

// The GUID must not be null; an empty one matches nothing. Two pads with the same GUID cannot be
// told apart, so the first is returned. The pointer leads into the caller's array and lives as
// long as that does.
const LauncherGamepadInfo* listed(const LauncherGamepadInfo* pads, int32_t count,
                                  const char* guid) {
  for (int32_t i = 0; pads && i < count; ++i)
    if (guid[0] && std::strcmp(pads[i].guid, guid) == 0) return &pads[i];
  return nullptr;
}

// Callers test the result with has_name or empty() before using it, then fall back to another
// name.
std::string stored_name(const LauncherModel* model, const char* guid) {
  char name[64];
  psx_pads_device_name(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), guid, name,
                       sizeof name);
  return name;
}

// Players count from 1 here; the arrays are indexed with player - 1.
bool valid_player(int32_t player) { return player >= 1 && player <= 8; }

// Drops the device from the store and then takes it away from each slot that used it, not just
// from the given player's.
void forget(LauncherModel* model, int32_t player, bool disc) {
  if (!valid_player(player)) return;
  // Copied, because the loop below resets slots, this player's included, and a pointer into the
  // settings could change its text halfway through the comparisons.
  const std::string guid = model->settings.pad_guid[player - 1];
  if (guid.empty()) return;
  if (disc)
    psx_pads_forget(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), guid.c_str());
  else
    n64_pads_forget(&model->bindings.pads, bind_n64_pad_store_path(model).c_str(), guid.c_str());
  for (int32_t p = 0; p < 8; ++p)
    if (model->settings.input_source[p] == kInputSourceGamepad && guid == model->settings.pad_guid[p])
      model_set_input_source(model, p, 1, 0, nullptr, nullptr);
  // Runs after the loop, since several players may have lost their pad.
  bind_refresh_all_labels(model);
}

// Needs only a GUID in the slot, not that the gamepad is the selected source. An empty new name is
// ignored, so a name cannot be cleared this way.
void rename(LauncherModel* model, int32_t player, const char* name, bool disc) {
  if (!valid_player(player) || !name || !name[0]) return;
  const char* guid = model->settings.pad_guid[player - 1];
  if (!guid[0]) return;
  if (disc)
    psx_pads_set_custom_name(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), guid,
                             name);
  else
    n64_pads_set_custom_name(&model->bindings.pads, bind_n64_pad_store_path(model).c_str(), guid,
                             name);
  // The slot shows the cleaned form of the name and not the raw text typed.
  char clean[64];
  psx_n64_pads_clean_name(name, clean, sizeof clean);
  set_name(model, player - 1, clean);
}

// Stores the slot's name and deadzone under its GUID; a slot without a gamepad or GUID has nothing
// to save.
void save(LauncherModel* model, int32_t player, bool disc) {
  if (!valid_player(player)) return;
  const int32_t p = player - 1;
  const char* guid = model->settings.pad_guid[p];
  if (model->settings.input_source[p] != kInputSourceGamepad || !guid[0]) return;
  const std::string name = has_name(model->pad_name[p]) ? std::string(model->pad_name[p])
                                                        : bind_pad_fallback_name(guid);
  // Limits what goes into the store: a setting of 130 is stored as 100, while the setting itself
  // stays as it is.
  const int32_t deadzone = std::clamp(model->settings.deadzone[p], 0, 100);
  if (disc) {
    // set_device takes the custom mark along with the name, so the present mark is read back and
    // passed on; otherwise saving a deadzone could change whether the name counts as the user's
    // own.
    psx_pads_set_device(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), guid,
                        name.c_str(),
                        psx_pads_name_is_custom(&model->bindings.pads,
                                                bind_disc_pad_store_path(model).c_str(), guid),
                        deadzone);
  } else {
    n64_pads_set_device(&model->bindings.pads, bind_n64_pad_store_path(model).c_str(), guid,
                        name.c_str(),
                        n64_pads_name_is_custom(&model->bindings.pads,
                                                bind_n64_pad_store_path(model).c_str(), guid),
                        deadzone);
  }
  // Makes a fallback name chosen above visible in the slot as well.
  set_name(model, p, name);
  if (disc) bind_refresh_labels(model, player);
  else bind_refresh_all_labels(model);
}

}  // namespace

// The player here is a slot index from 0, and that slot is left out so that it does not block its
// own pad. Slots whose source is not a gamepad do not count, even if they still hold the GUID.
bool bind_pad_guid_taken(const LauncherModel* model, int32_t player, const char* guid) {
  if (!model || !guid || !guid[0]) return false;
  for (int32_t p = 0; p < 8; ++p)
    if (p != player && model->settings.input_source[p] == kInputSourceGamepad &&
        std::strcmp(model->settings.pad_guid[p], guid) == 0)
      return true;
  return false;
}

void bind_sync_pads_psx(LauncherModel* model, const LauncherGamepadInfo* pads, int32_t count) {
  if (!is(model, ConsoleFamily::kPsx)) return;
  // Only the slots this console offers are synced, and never more than the arrays' eight.
  const int32_t players = std::min(model_controller_count(model), 8);
  for (int32_t p = 0; p < players; ++p) {
    if (model->settings.input_source[p] != kInputSourceGamepad) continue;
    // A gamepad slot without a GUID takes the first connected pad no other slot holds. With pads A
    // and B and slot 0 on A, slot 1 gets B; a further slot finds both taken and shares A, the
    // first in the list.
    if (!model->settings.pad_guid[p][0]) {
      if (pads && count > 0) {
        const LauncherGamepadInfo* chosen = nullptr;
        for (int32_t i = 0; i < count && !chosen; ++i)
          if (pads[i].guid[0] && !bind_pad_guid_taken(model, p, pads[i].guid)) chosen = &pads[i];
        if (!chosen) chosen = &pads[0];
        model_set_input_source(model, p, 2, chosen->instance_id, chosen->name, chosen->guid);
      } else {
        char guid[40], name[64];
        // With nothing connected, the remembered devices are tried in store order until one is
        // free or the index runs out. The slot then has a GUID and a name but instance 0.
        for (int32_t i = 0; bind_disc_known_pad_at(model, i, guid, sizeof guid, name, sizeof name);
             ++i)
          if (!bind_pad_guid_taken(model, p, guid)) {
            model_set_input_source(model, p, 2, 0, name, guid);
            break;
          }
      }
      // Neither a connected nor a remembered pad was found; the slot stays unassigned until a
      // later sync.
      if (!model->settings.pad_guid[p][0]) continue;
    }
    const char* guid = model->settings.pad_guid[p];
    if (const LauncherGamepadInfo* pad = listed(pads, count, guid)) {
      // The GUID identifies the remembered device, while the instance id comes from the current
      // list and so is renewed on each sync.
      model->pad_instance[p] = pad->instance_id;
      // A name the user gave wins over the one the pad reports.
      if (bind_disc_pad_name_is_custom(model, guid)) {
        const std::string stored = stored_name(model, guid);
        if (!stored.empty()) set_name(model, p, stored);
      } else if (has_name(pad->name) && std::strcmp(pad->name, model->pad_name[p]) != 0) {
        set_name(model, p, pad->name);
        psx_pads_note_device(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), guid,
                             pad->name, -1);
      }
    } else {
      // For a pad that is not connected the stored name comes first, then the name the slot
      // already shows, and the fallback made from the GUID last.
      const std::string stored = stored_name(model, guid);
      if (has_name(stored.c_str())) set_name(model, p, stored);
      else if (!has_name(model->pad_name[p])) set_name(model, p, bind_pad_fallback_name(guid));
      // No connected pad stands behind this slot, so an old instance id must not remain.
      model->pad_instance[p] = 0;
    }
  }
}

// Gives unassigned gamepad slots a pad and stores the device of every gamepad slot that has a
// GUID. Unlike the sync it goes through all eight slots, whatever the controller count.
void bind_commit_pads_psx(LauncherModel* model, const LauncherGamepadInfo* pads, int32_t count) {
  if (!is(model, ConsoleFamily::kPsx)) return;
  for (int32_t p = 0; p < 8; ++p) {
    if (model->settings.input_source[p] != kInputSourceGamepad) continue;
    if (!model->settings.pad_guid[p][0] && pads && count > 0) {
      const LauncherGamepadInfo* chosen = &pads[0];
      // Slot 0 takes the first pad. A later slot takes the first one not held by a lower slot, and
      // pads[0] when all are held: with only pad A connected, slots 0 and 1 both get A.
      if (p > 0) {
        for (int32_t i = 0; i < count; ++i) {
          bool used = false;
          for (int32_t q = 0; q < p; ++q)
            used = used || (model->settings.input_source[q] == kInputSourceGamepad &&
                             std::strcmp(model->settings.pad_guid[q], pads[i].guid) == 0);
          if (!used) {
            chosen = &pads[i];
            break;
          }
        }
      }
      model_set_input_source(model, p, 2, chosen->instance_id, chosen->name, chosen->guid);
    }
    const char* guid = model->settings.pad_guid[p];
    if (!guid[0]) continue;
    // Read before the device is stored, because it decides which name is written and is itself
    // passed on to be kept.
    const int32_t custom = bind_disc_pad_name_is_custom(model, guid);
    std::string name;
    if (custom) {
      name = stored_name(model, guid);
      if (name.empty()) name = bind_pad_fallback_name(guid);
    } else {
      name = has_name(model->pad_name[p]) ? model->pad_name[p] : bind_pad_fallback_name(guid);
      // For a name that is not custom, the connected pad's report replaces the slot's text; a pad
      // that reports an empty name leaves the earlier choice standing.
      if (const LauncherGamepadInfo* pad = listed(pads, count, guid)) {
        if (pad->name[0]) {
          name = pad->name;
          set_name(model, p, name);
        }
        model->pad_instance[p] = pad->instance_id;
      }
    }
    psx_pads_set_device(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), guid,
                        name.c_str(), custom, std::clamp(model->settings.deadzone[p], 0, 100));
  }
}

// The reverse of saving: fills the slot's name and deadzone from the store, for a slot that has
// just been given a device.
void bind_disc_pad_apply(LauncherModel* model, int32_t player) {
  if (!is(model, ConsoleFamily::kPsx)) return;
  // Takes a slot from 0, clamped, so 9 acts on slot 7. The label refresh counts from 1, hence p +
  // 1 below.
  const int32_t p = std::clamp(player, 0, 7);
  const char* guid = model->settings.pad_guid[p];
  if (model->settings.input_source[p] != kInputSourceGamepad || !guid[0]) return;
  const std::string stored = stored_name(model, guid);
  if (has_name(stored.c_str())) set_name(model, p, stored);
  model->settings.deadzone[p] =
      psx_pads_deadzone(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), guid);
  bind_refresh_labels(model, p + 1);
}

// Fills in names only where a gamepad slot has none or just "Gamepad". It changes the model alone
// and writes nothing to the store.
void bind_disc_pad_fill_names(LauncherModel* model) {
  if (!is(model, ConsoleFamily::kPsx)) return;
  for (int32_t p = 0; p < 8; ++p) {
    const char* guid = model->settings.pad_guid[p];
    if (model->settings.input_source[p] != kInputSourceGamepad || !guid[0] || has_name(model->pad_name[p])) continue;
    const std::string stored = stored_name(model, guid);
    set_name(model, p, has_name(stored.c_str()) ? stored : bind_pad_fallback_name(guid));
  }
}

// Returns zero once the index is past the last device, which is how the sync ends its walk.
int32_t bind_disc_known_pad_at(const LauncherModel* model, int32_t index, char* guid,
                               size_t guid_capacity, char* name, size_t name_capacity) {
  return psx_pads_device_at(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), index,
                            guid, guid_capacity, name, name_capacity);
}

int32_t bind_disc_known_pad_count(const LauncherModel* model) {
  return psx_pads_device_count(&model->bindings.pads, bind_disc_pad_store_path(model).c_str());
}

// A missing GUID is answered with 0 without asking the store.
int32_t bind_disc_pad_name_is_custom(const LauncherModel* model, const char* guid) {
  if (!guid || !guid[0]) return 0;
  return psx_pads_name_is_custom(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(),
                                 guid);
}

void bind_disc_pad_forget(LauncherModel* model, int32_t player) {
  if (is(model, ConsoleFamily::kPsx)) forget(model, player, true);
}
// Both consoles share the code and model->bindings.pads; the false selects the N64 calls and the
// N64 store path.
void bind_n64_pad_forget(LauncherModel* model, int32_t player) {
  if (is(model, ConsoleFamily::kN64)) forget(model, player, false);
}
void bind_disc_pad_rename(LauncherModel* model, int32_t player, const char* name) {
  if (is(model, ConsoleFamily::kPsx)) rename(model, player, name, true);
}
void bind_n64_pad_rename(LauncherModel* model, int32_t player, const char* name) {
  if (is(model, ConsoleFamily::kN64)) rename(model, player, name, false);
}
// The player counts from 1, unlike in bind_disc_pad_apply; numbers outside 1 to 8 are ignored
// rather than clamped.
void bind_disc_pad_save(LauncherModel* model, int32_t player) {
  if (is(model, ConsoleFamily::kPsx)) save(model, player, true);
}
void bind_n64_pad_save(LauncherModel* model, int32_t player) {
  if (is(model, ConsoleFamily::kN64)) save(model, player, false);
}
