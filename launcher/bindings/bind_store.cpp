// Binding persistence per console (see bind_store.h).
#include "launcher/bindings/bind_store.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "launcher/bindings/gb_bindings.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/bindings/genesis_bindings.h"
#include "launcher/bindings/hotkey_store.h"
#include "launcher/bindings/n64_bindings.h"
#include "launcher/bindings/nes_bindings.h"
#include "launcher/bindings/pad_names.h"
#include "launcher/bindings/psx_bindings.h"
#include "launcher/bindings/psx_n64_pads.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/console_profiles.h"
#include "launcher/launcher_model.h"
#include "platform/platform.h"

namespace {

// Display rows to kGbaActions rows.
constexpr int32_t kGbaRowActions[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
// The twelve-row layout also reaches actions 2 and 3, which the ten-row table above leaves out.
// Row 0 maps to action 8 and row 4 to action 0.
constexpr int32_t kGenericRowActions[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};

const char* profile_id(const LauncherModel* model) {
  // Falls back to an empty id at each missing level, so the result can be copied or compared
  // without a null check.
  return model && model->profile && model->profile->id ? model->profile->id : "";
}

ConsoleFamily family(const LauncherModel* model) {
  return model ? console_family(model->profile) : ConsoleFamily::kNone;
}

bool has_own_store(const LauncherModel* model) {
  // These families keep their keys in stores of their own. Any other profile shares the GBA key
  // tables, which is why the functions below end with the gba_bindings calls as their last case.
  for (ConsoleFamily f : {ConsoleFamily::kPsx, ConsoleFamily::kN64, ConsoleFamily::kNes,
                          ConsoleFamily::kGenesis, ConsoleFamily::kGb, ConsoleFamily::kGbc})
    if (family(model) == f) return true;
  return false;
}

void set_label(char* label, const std::string& text) {
  common::copy_text(label, kLabelCapacity, text.c_str(), kLabelCapacity - 1);
}

bool is(const LauncherModel* model, ConsoleFamily f) { return family(model) == f; }

// The console store's file: the host's binding path, else the store's own name beside the
// program (never the working folder).
std::string store_file(const LauncherModel* model) {
  const BindingStores& stores = model->bindings;
  if (stores.binding_path[0]) return stores.binding_path;
  const char* name = "keybinds.ini";
  // The file name follows the profile remembered by the last bind_load_for_console, not the
  // model's current one, so a changed profile keeps the old name until its bindings are loaded.
  // Families not named below use keybinds.ini.
  const ConsoleFamily store = console_family_of_system_id(stores.store_profile);
  if (store == ConsoleFamily::kN64) name = "input.cfg";
  if (store == ConsoleFamily::kGenesis) name = "settings.ini";
  if (console_family_is_game_boy(store)) name = "runtime_prefs.ini";
  return platform::executable_folder() + "/" + name;
}

const char* guid_of(const LauncherModel* model, int32_t player) {
  // Players count from 1 here while the settings array counts from 0, so callers must have checked
  // the 1..8 range first.
  return model->settings.pad_guid[player - 1];
}

bool is_gb(const LauncherModel* model) { return console_family_is_game_boy(family(model)); }

// input.ini beside the host's binding path, else beside the console store's file.
std::string pad_store_path(const LauncherModel* model) {
  const BindingStores& stores = model->bindings;
  char path[1024];
  // The string returned by store_file lives until the end of this full expression, so its pointer
  // stays valid during the call.
  psx_n64_pads_path_beside(stores.binding_path[0] ? stores.binding_path : store_file(model).c_str(),
                           "input.ini", path, sizeof path);
  return path;
}

}  // namespace

int32_t bind_generic_rows(const LauncherModel* model) {
  // Zero rows tells callers that the shared tables do not apply. bind_generic_action then answers
  // -1 for any row, and bind_save_key stops before touching the GBA tables.
  if (has_own_store(model)) return 0;
  return is(model, ConsoleFamily::kGba) ? 10 : 12;
}

int32_t bind_generic_action(const LauncherModel* model, int32_t row) {
  const int32_t rows = bind_generic_rows(model);
  if (row < 0 || row >= rows) return -1;
  // The row count alone picks the table: ten rows is the GBA layout and twelve the general one.
  return rows == 10 ? kGbaRowActions[row] : kGenericRowActions[row];
}

void bind_load_for_console(LauncherModel* model, const char* config_path,
                           const char* binding_path) {
  BindingStores& stores = model->bindings;
  // Paths and profile id must be stored before anything else, because store_file and the pad store
  // path are worked out from them. Each console then loads its own tables, and the label refreshes
  // come last because they read those tables.
  common::copy_text(stores.config_path, sizeof stores.config_path, config_path);
  common::copy_text(stores.binding_path, sizeof stores.binding_path, binding_path);
  common::copy_text(stores.store_profile, sizeof stores.store_profile, profile_id(model));
  const std::string file = store_file(model);
  if (is(model, ConsoleFamily::kPsx)) {
    psx_bindings_load(&model->bindings.psx, file.c_str());
    psx_pads_reload(&model->bindings.pads, bind_disc_pad_store_path(model).c_str());
    for (int32_t p = 0; p < 8; ++p) {
      const char* guid = model->settings.pad_guid[p];
      char* name = model->pad_name[p];
      if (model->settings.input_source[p] != kInputSourceGamepad || !guid[0]) continue;
      // A name other than the placeholder is kept. An empty or placeholder name is replaced by the
      // one stored for the guid, or by a fallback made from the guid when the stored one is
      // missing or a placeholder too.
      if (name[0] && std::strcmp(name, "Gamepad") != 0) continue;
      char stored[64];
      psx_pads_device_name(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), guid,
                           stored, sizeof stored);
      const std::string shown =
          stored[0] && std::strcmp(stored, "Gamepad") != 0 ? stored : bind_pad_fallback_name(guid);
      common::copy_text(name, sizeof model->pad_name[p], shown.c_str());
    }
  } else if (is(model, ConsoleFamily::kN64)) {
    n64_bindings_load(&model->bindings.n64, file.c_str());
    n64_pads_reload(&model->bindings.pads, bind_n64_pad_store_path(model).c_str());
  } else if (is(model, ConsoleFamily::kNes)) {
    nes_bindings_load(&model->bindings.nes, file.c_str());
  } else if (is(model, ConsoleFamily::kGenesis)) {
    genesis_bindings_load(&model->bindings.genesis, file.c_str());
  } else if (is_gb(model)) {
    gb_bindings_load(&model->bindings.gb, file.c_str());
  } else {
    // This store gets the host's path as it stands instead of the file worked out above. It keeps
    // its own path, which is why its later get, set and save calls pass none.
    gba_bindings_load(&stores.gba, stores.binding_path);
  }
  bind_refresh_all_labels(model);
  bind_refresh_camera_labels(model);
  bind_load_hotkeys(model);
}

std::string bind_key_name(int32_t code) {
  // Codes 513 to 517 lie past the scancode range and must be tested before the check below, which
  // would call them unbound. Code 514 reads Mouse2.
  if (code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
  if (code <= 0 || code >= SDL_NUM_SCANCODES) return "(unbound)";
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  // A scancode that SDL has no name for shows as unbound, although its code is not 0.
  return name && *name ? name : "(unbound)";
}

bool bind_key_storable(const LauncherModel* model, int32_t code) {
  // Code 0 clears a binding, so each store must accept it.
  if (code == 0) return true;
  if (code >= 513 && code <= 517) return true;  // mouse buttons: the two-slot files name them
  if (code < 0 || code >= SDL_NUM_SCANCODES) return false;
  // Numeric files (Genesis, Game Boy, N64) hold any code.
  if (is(model, ConsoleFamily::kGenesis) || is_gb(model) || is(model, ConsoleFamily::kN64))
    return true;
  if (!has_own_store(model)) return gba_bindings_storable(code);
  // The other files hold SDL's name, which must read back as the same key.
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  // Without a name there is nothing to write into a file that stores keys by name.
  if (!name || !*name) return false;
  // The name is read back with the parser used for the file. If that gives another code, the key
  // would change on the next load, so it is refused now.
  if (is(model, ConsoleFamily::kPsx)) return psx_bindings_key_from_name(name) == code;
  // NES names are checked with the GBA store's parser.
  return gba_bindings_key_from_name(name) == code;
}

void bind_refresh_labels(LauncherModel* model, int32_t player) {
  if (!model || player < 1 || player > 8) return;
  // Players are numbered from 1 in the interface, while the label arrays and console stores use p
  // from 0. The GBA store is the exception and takes the number from 1.
  const int32_t p = player - 1;
  const std::string file = store_file(model);
  char text[64];
  if (is(model, ConsoleFamily::kPsx)) {
    for (int32_t row = 0; row < kPsxKeyRows; ++row) {
      set_label(model->key_labels[p][row],
                bind_key_name(psx_bindings_get(&model->bindings.psx, file.c_str(), p, row, 0)));
      set_label(model->alt_key_labels[p][row],
                bind_key_name(psx_bindings_get(&model->bindings.psx, file.c_str(), p, row, 1)));
      // Pad labels are looked up by the player's saved guid, so they follow the pad and not the
      // player's number.
      psx_pads_mapping_label(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(),
                             guid_of(model, player), row, text, sizeof text);
      set_label(model->pad_labels[p][row], text);
    }
    return;
  }
  if (is(model, ConsoleFamily::kNes)) {
    for (int32_t row = 0; row < kNesKeyRows; ++row)
      set_label(model->key_labels[p][row],
                bind_key_name(nes_bindings_get(&model->bindings.nes, file.c_str(), p, row)));
    return;
  }
  if (is(model, ConsoleFamily::kGenesis)) {
    for (int32_t row = 0; row < kGenesisButtonCount; ++row) {
      set_label(model->key_labels[p][row], bind_key_name(genesis_bindings_get_key(
                                               &model->bindings.genesis, file.c_str(), p, row)));
      int32_t kind = 0, index = 0, direction = 0;
      // The stored kind, index and direction have the same meaning as a fresh capture, so both use
      // the same label function.
      genesis_bindings_get_pad(&model->bindings.genesis, file.c_str(), p, row, &kind, &index,
                               &direction);
      bind_pad_capture_label(kind, index, direction, text, sizeof text);
      set_label(model->pad_labels[p][row], text);
    }
    return;
  }
  if (is_gb(model)) {
    // There is a single set of Game Boy keys, shown for player 1; other players have nothing to
    // refresh.
    if (player != 1) return;
    for (int32_t row = 0; row < kGbActionCount; ++row) {
      set_label(model->key_labels[0][row],
                bind_key_name(gb_bindings_get(&model->bindings.gb, file.c_str(), row, 0)));
      set_label(model->alt_key_labels[0][row],
                bind_key_name(gb_bindings_get(&model->bindings.gb, file.c_str(), row, 1)));
    }
    return;
  }
  if (is(model, ConsoleFamily::kN64)) {
    for (int32_t row = 0; row < kN64InputCount; ++row) {
      int32_t kind = 0, code = -1;
      // Device 0 is the keyboard table, which has no player index. All players therefore show the
      // same keys, and a change to it must refresh the labels of all eight.
      n64_bindings_get(&model->bindings.n64, file.c_str(), 0, row, 0, &kind, &code);
      n64_bindings_binding_label(kind, code, text, sizeof text);
      set_label(model->key_labels[p][row], text);
      n64_pads_mapping_label(&model->bindings.pads, bind_n64_pad_store_path(model).c_str(),
                             guid_of(model, player), row, text, sizeof text);
      set_label(model->pad_labels[p][row], text);
    }
    return;
  }
  // The shared tables hold two players, so higher numbers stop here.
  if (player > 2) return;
  if (is(model, ConsoleFamily::kSnes)) {
    SnesPadMap elements;
    // The elements arrive in display order, so the index can serve directly as the label row.
    snes_pad_map_display_order(model, p, elements);
    for (int32_t row = 0; row < kSnesPadElements; ++row) {
      bind_pad_element_label(elements[row], text, sizeof text);
      set_label(model->pad_labels[p][row], text);
    }
  }
  const int32_t rows = bind_generic_rows(model);
  for (int32_t row = 0; row < rows; ++row)
    set_label(model->key_labels[player - 1][row],
              bind_key_name(
                  gba_bindings_get(&model->bindings.gba, player, bind_generic_action(model, row))));
}

void bind_refresh_all_labels(LauncherModel* model) {
  for (int32_t player = 1; player <= 8; ++player) bind_refresh_labels(model, player);
}

void bind_save_key(LauncherModel* model, int32_t player, int32_t row, int32_t code) {
  if (!model || player < 1 || player > 8) return;
  const std::string file = store_file(model);
  if (is(model, ConsoleFamily::kN64)) {
    if (row < 0 || row >= kN64InputCount) return;
    // The keyboard table is shared by the players, so the player number is not passed on and all
    // labels are refreshed afterwards.
    n64_bindings_set(&model->bindings.n64, file.c_str(), 0, row, 0, kN64BindKey, code);
    bind_refresh_all_labels(model);
    return;
  }
  if (is(model, ConsoleFamily::kPsx) || is_gb(model)) {
    // A save without a slot goes to slot 0, the primary key, and leaves the second key as it was.
    bind_save_key_slot(model, player, row, 0, code);
    return;
  }
  if (is(model, ConsoleFamily::kNes)) {
    if (row < 0 || row >= kNesKeyRows) return;
    nes_bindings_set(&model->bindings.nes, file.c_str(), player - 1, row, code);
    set_label(model->key_labels[player - 1][row], bind_key_name(code));
    return;
  }
  if (is(model, ConsoleFamily::kGenesis)) {
    // Genesis key changes are taken for players 1 and 2 alone, although the record has room for
    // four.
    if (player > 2 || row < 0 || row >= kGenesisButtonCount) return;
    genesis_bindings_set_key(&model->bindings.genesis, file.c_str(), player - 1, row, code);
    set_label(model->key_labels[player - 1][row], bind_key_name(code));
    return;
  }
  const int32_t action = bind_generic_action(model, row);
  // A negative action means a row outside the layout or a profile with its own store.
  if (!model || player < 1 || player > 2 || action < 0) return;
  gba_bindings_set(&model->bindings.gba, player, action, code);
  // Setting a key in this store takes no file path, so the tables are written by this separate
  // call.
  gba_bindings_save(&model->bindings.gba);
  set_label(model->key_labels[player - 1][row], bind_key_name(code));
}

void bind_save_key_slot(LauncherModel* model, int32_t player, int32_t row, int32_t slot,
                        int32_t code) {
  if (!model) return;
  const std::string file = store_file(model);
  // Profiles without a second key per row match neither branch and change nothing. The labels are
  // read back from the store afterwards, so both slots show what it holds.
  if (is_gb(model)) {
    if (player != 1 || row < 0 || row >= kGbActionCount) return;
    gb_bindings_set(&model->bindings.gb, file.c_str(), row, slot, code);
    bind_refresh_labels(model, 1);
  } else if (is(model, ConsoleFamily::kPsx)) {
    if (player < 1 || player > 8 || row < 0 || row >= kPsxKeyRows) return;
    psx_bindings_set(&model->bindings.psx, file.c_str(), player - 1, row, slot, code);
    bind_refresh_labels(model, player);
  }
}

void bind_save_n64_key(LauncherModel* model, int32_t player, int32_t row, int32_t slot,
                       int32_t kind, int32_t value) {
  if (!model || !is(model, ConsoleFamily::kN64) || player < 1 || player > 8 || row < 0 ||
      row >= kN64InputCount)
    return;
  // A key goes to the keyboard table whatever the player uses. Other kinds go to the controller
  // table if the player's source is a gamepad, and to the keyboard table otherwise.
  const bool pad = kind != kN64BindKey && model->settings.input_source[player - 1] == kInputSourceGamepad;
  n64_bindings_set(&model->bindings.n64, store_file(model).c_str(), pad ? 1 : 0, row, slot, kind,
                   value);
  bind_refresh_all_labels(model);
}

void bind_save_camera_key(LauncherModel* model, int32_t row, int32_t code) {
  // Camera keys exist for the NES alone and belong to no player, so the row is the whole address.
  if (!model || !is(model, ConsoleFamily::kNes) || row < 0 || row >= kNesCameraRows) return;
  nes_bindings_camera_set(&model->bindings.nes, store_file(model).c_str(), row, code);
  set_label(model->pad_map_labels[row], bind_key_name(code));
}

void bind_refresh_camera_labels(LauncherModel* model) {
  if (!model || !is(model, ConsoleFamily::kNes)) return;
  for (int32_t row = 0; row < kNesCameraRows; ++row)
    set_label(model->pad_map_labels[row],
              bind_key_name(
                  nes_bindings_camera_get(&model->bindings.nes, store_file(model).c_str(), row)));
}

void bind_reset_camera_keys(LauncherModel* model) {
  if (!model || !is(model, ConsoleFamily::kNes)) return;
  nes_bindings_camera_reset(&model->bindings.nes, store_file(model).c_str());
  // The labels are read again after the reset because it can change all the rows at once.
  bind_refresh_camera_labels(model);
}

void bind_save_disc_keyboard(LauncherModel* model, int32_t player) {
  if (!model || !is(model, ConsoleFamily::kPsx) || player < 1 || player > 8) return;
  // Writes the tables as they are, without changing a key, and then reads the player's labels
  // back.
  psx_bindings_save(&model->bindings.psx, store_file(model).c_str());
  bind_refresh_labels(model, player);
}

bool model_profile_is_gb_family(const LauncherModel* model) { return is_gb(model); }

std::string bind_binding_file(const LauncherModel* model) { return store_file(model); }

void model_toggle_zapper_mouse(LauncherModel* model) {
  if (!model || !model->offer.zapper_option) return;
  int32_t mouse = 1, crosshair = 1;
  nes_bindings_zapper_get(&model->bindings.nes, store_file(model).c_str(), &mouse, &crosshair);
  // Both switches are written together, so the other one is read first and passed back unchanged.
  // The negation turns any non-zero value into 0 and 0 into 1.
  nes_bindings_write_zapper(&model->bindings.nes, store_file(model).c_str(), !mouse, crosshair);
}

void model_toggle_zapper_crosshair(LauncherModel* model) {
  if (!model || !model->offer.zapper_option) return;
  int32_t mouse = 1, crosshair = 1;
  nes_bindings_zapper_get(&model->bindings.nes, store_file(model).c_str(), &mouse, &crosshair);
  nes_bindings_write_zapper(&model->bindings.nes, store_file(model).c_str(), mouse, !crosshair);
}

// PSX and N64 mappings use the same input.ini path. The layout passed with each call keeps the two
// apart.
std::string bind_disc_pad_store_path(const LauncherModel* model) { return pad_store_path(model); }

std::string bind_n64_pad_store_path(const LauncherModel* model) { return pad_store_path(model); }

void bind_save_pad_capture(LauncherModel* model, int32_t player, int32_t row, int32_t kind,
                           int32_t code, int32_t direction) {
  if (!model || player < 1 || player > 8) return;
  const int32_t p = player - 1;
  const char* guid = guid_of(model, player);
  char text[64];
  if (is(model, ConsoleFamily::kPsx) || is(model, ConsoleFamily::kN64)) {
    const bool disc = is(model, ConsoleFamily::kPsx);
    // Mappings on these two consoles are filed by pad guid, so without one there is nowhere to
    // save. The row limit depends on the console: 24 rows for PSX and 18 for N64.
    if (!guid[0] || row < 0 || row >= (disc ? kPsxKeyRows : kN64InputCount)) return;
    const std::string pad_file =
        disc ? bind_disc_pad_store_path(model) : bind_n64_pad_store_path(model);
    const char* pads = pad_file.c_str();
    const PadLayout* layout = disc ? &kDiscPadLayout : &kN64PadLayout;
    psx_n64_pads_set_row(&model->bindings.pads, layout, pads, guid, row, kind, code, direction);
    // Stores the player's current pad name with the mapping. The custom-name mark and the dead
    // zone are read from the store and handed back, so a new binding does not reset them.
    psx_n64_pads_set_device(
        &model->bindings.pads, layout, pads, guid, model->pad_name[p],
        psx_n64_pads_name_is_custom(&model->bindings.pads, layout, pads, guid),
        psx_n64_pads_device_deadzone(&model->bindings.pads, layout, pads, guid));
    if (!disc) {
      // N64 captures are also mirrored into input.cfg, whose kinds hold the axis direction: kind 2
      // with direction -1 becomes kN64BindAxisMinus, and anything that is neither button nor axis
      // becomes none.
      const int32_t cfg_kind = kind == 1   ? kN64BindButton
                               : kind == 2 ? (direction >= 0 ? kN64BindAxisPlus : kN64BindAxisMinus)
                                           : kN64BindNone;
      // Goes into slot 0 of the controller table, which has no player or guid index, so a later
      // capture from any player replaces the row. A kind of none is stored with code -1, the
      // pairing N64Binding expects.
      n64_bindings_set(&model->bindings.n64, store_file(model).c_str(), 1, row, 0, cfg_kind,
                       cfg_kind ? code : -1);
    }
    // The label is read back from the store, so it shows what was kept and not what was requested.
    psx_n64_pads_mapping_label(&model->bindings.pads, layout, pads, guid, row, text, sizeof text);
    set_label(model->pad_labels[p][row], text);
    return;
  }
  if (is(model, ConsoleFamily::kSnes)) {
    // SNES maps exist for two players; a higher number is ignored and does not fall through to
    // another console's store.
    if (player <= 2) snes_pad_map_set_element(model, p, row, kind, code, direction);
    return;
  }
  if (is(model, ConsoleFamily::kGenesis)) {
    if (player > 2 || row < 0 || row >= kGenesisButtonCount) return;
    genesis_bindings_set_pad(&model->bindings.genesis, store_file(model).c_str(), p, row, kind,
                             code, direction);
    // The label is built from the captured values, which the store has just received, so no second
    // read is needed.
    bind_pad_capture_label(kind, code, direction, text, sizeof text);
    set_label(model->pad_labels[p][row], text);
  }
}

void bind_pad_capture_label(int32_t kind, int32_t code, int32_t direction, char* buffer,
                            size_t capacity) {
  if (!buffer || capacity == 0) return;
  std::string text = "(unbound)";
  if (kind == 1) {
    const char* name = SDL_GameControllerGetStringForButton(
        static_cast<SDL_GameControllerButton>(code));
    if (name && *name) text = name;
  } else if (kind == 2) {
    const char* name =
        SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
    // The sign is part of the text: axis 0 with direction -1 reads leftx-, and a direction of 0 or
    // more gets a plus. Kinds other than 1 and 2 keep the unbound text.
    text = std::string(name && *name ? name : "axis") + (direction < 0 ? '-' : '+');
  }
  common::copy_text(buffer, capacity, text.c_str());
}

void bind_reset_player(LauncherModel* model, int32_t player) {
  if (!model || player < 1 || player > 8) return;
  const std::string file = store_file(model);
  const char* guid = guid_of(model, player);
  if (is(model, ConsoleFamily::kN64)) {
    // For a player on a gamepad, both places a pad capture writes to are reset: the mapping under
    // the guid and device 1 of input.cfg. Resetting one alone would leave the two files in
    // disagreement. Other players reset the shared keyboard table, so all labels are refreshed.
    if (model->settings.input_source[player - 1] == kInputSourceGamepad && guid[0]) {
      n64_pads_reset_device(&model->bindings.pads, bind_n64_pad_store_path(model).c_str(), guid);
      n64_bindings_reset_device(&model->bindings.n64, file.c_str(), 1);
    } else {
      n64_bindings_reset_device(&model->bindings.n64, file.c_str(), 0);
    }
    bind_refresh_all_labels(model);
    return;
  }
  if (is(model, ConsoleFamily::kPsx)) {
    // A saved guid selects the pad mapping and leaves the keyboard keys alone; without one, the
    // player's keys are reset.
    if (guid[0])
      psx_pads_reset_device(&model->bindings.pads, bind_disc_pad_store_path(model).c_str(), guid);
    else
      psx_bindings_reset_player(&model->bindings.psx, file.c_str(), player - 1);
    bind_refresh_labels(model, player);
    return;
  }
  if (is(model, ConsoleFamily::kNes)) {
    nes_bindings_reset_player(&model->bindings.nes, file.c_str(), player - 1);
    bind_refresh_labels(model, player);
    return;
  }
  if (is(model, ConsoleFamily::kGenesis)) {
    if (player > 2) return;
    genesis_bindings_reset_player(&model->bindings.genesis, file.c_str(), player - 1);
    bind_refresh_labels(model, player);
    return;
  }
  if (is_gb(model)) {
    // The single key set is reset whichever player was asked for, and its labels belong to player
    // 1.
    gb_bindings_reset(&model->bindings.gb, file.c_str());
    bind_refresh_labels(model, 1);
    return;
  }
  if (player > 2 || bind_generic_rows(model) == 0) return;
  // An SNES player has a pad map besides the shared key table, and both are reset. The pad map
  // counts players from 0 and the key table from 1.
  if (is(model, ConsoleFamily::kSnes)) snes_pad_map_reset(model, player - 1);
  gba_bindings_reset_player(&model->bindings.gba, player);
  gba_bindings_save(&model->bindings.gba);
  bind_refresh_labels(model, player);
}

std::string bind_pad_button_name(int32_t button) {
  const char* name =
      SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
  if (!name || !*name) return "button";
  // SDL's names are replaced by the ones shown to the player. assist_pad_capture compares with
  // "select" to recognise the Back button, so renaming that entry here would change how chords are
  // captured.
  static constexpr const char* kRenames[][2] = {{"back", "select"},
                                                {"leftstick", "l3"},
                                                {"rightstick", "r3"},
                                                {"leftshoulder", "l1"},
                                                {"rightshoulder", "r1"}};
  for (const auto& rename : kRenames)
    if (std::strcmp(name, rename[0]) == 0) return rename[1];
  return name;
}

// Decodes the codes made by assist_pad_capture, so the ranges must match on both sides. Code 0 and
// negative codes stay unbound.
void bind_pad_input_label(int32_t code, char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return;
  std::string text = "(unbound)";
  if (code >= 1 && code <= 99) {
    // Code 1 is button 0, since 0 is kept for no binding.
    text = bind_pad_button_name(code - 1);
  } else if (code >= 100 && code <= 999) {
    const char* name = SDL_GameControllerGetStringForAxis(
        static_cast<SDL_GameControllerAxis>((code - 100) / 2));
    text = std::string(name && *name ? name : "axis") + ((code & 1) ? '+' : '-');
  } else if (code >= 1000) {
    const uint32_t mask = static_cast<uint32_t>(code - 1000);
    std::string chord;
    // Names are joined in bit order, not in the order of pressing: code 1003 has mask 3 and reads
    // a + b.
    for (int32_t bit = 0; bit < 32; ++bit) {
      if (!(mask & (1u << bit))) continue;
      if (!chord.empty()) chord += " + ";
      chord += bind_pad_button_name(bit);
    }
    // A long chord is cut to 95 characters before the copy into the caller's buffer. Code 1000 has
    // an empty mask and keeps the unbound text.
    if (!chord.empty()) text = chord.substr(0, 95);
  }
  common::copy_text(buffer, capacity, text.c_str());
}
