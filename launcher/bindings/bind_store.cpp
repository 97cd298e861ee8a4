// Binding persistence per console (see bind_store.h).
#include "launcher/bindings/bind_store.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "launcher/bindings/hotkey_store.h"
#include "launcher/bindings/keybinds_store.h"
#include "launcher/console_profiles.h"
#include "launcher/launcher_model.h"
#include "platform/platform.h"

namespace {

std::string g_config_path;
std::string g_binding_path;

// Display rows to kKeybindsActions rows.
constexpr int32_t kGbaRowActions[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
constexpr int32_t kGenericRowActions[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};

const char* profile_id(const LauncherModel* model) {
  return model && model->profile && model->profile->id ? model->profile->id : "";
}

bool has_own_store(const LauncherModel* model) {
  for (const char* id : {"psx", "n64", "nes", "genesis", "gb", "gbc"})
    if (std::strcmp(profile_id(model), id) == 0) return true;
  return false;
}

void set_label(char* label, const std::string& text) {
  common::copy_text(label, kLabelCapacity, text.c_str(), kLabelCapacity - 1);
}

}  // namespace

std::string bind_config_path() {
  if (!g_config_path.empty()) return g_config_path;
  return platform::executable_folder() + "/config.ini";
}

int32_t bind_generic_rows(const LauncherModel* model) {
  if (has_own_store(model)) return 0;
  return std::strcmp(profile_id(model), "gba") == 0 ? 10 : 12;
}

int32_t bind_generic_action(const LauncherModel* model, int32_t row) {
  const int32_t rows = bind_generic_rows(model);
  if (row < 0 || row >= rows) return -1;
  return rows == 10 ? kGbaRowActions[row] : kGenericRowActions[row];
}

void bind_load_for_console(LauncherModel* model, const char* config_path,
                           const char* binding_path) {
  g_config_path = config_path ? config_path : "";
  g_binding_path = binding_path ? binding_path : "";
  if (!has_own_store(model)) keybinds_load(g_binding_path.c_str());
  bind_refresh_all_labels(model);
  bind_load_hotkeys(model);
}

std::string bind_key_name(int32_t code) {
  if (code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
  if (code <= 0 || code >= SDL_NUM_SCANCODES) return "(unbound)";
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  return name && *name ? name : "(unbound)";
}

void bind_refresh_labels(LauncherModel* model, int32_t player) {
  if (!model || player < 1 || player > 2) return;
  const int32_t rows = bind_generic_rows(model);
  for (int32_t row = 0; row < rows; ++row)
    set_label(model->key_labels[player - 1][row],
              bind_key_name(keybinds_get(player, bind_generic_action(model, row))));
}

void bind_refresh_all_labels(LauncherModel* model) {
  for (int32_t player = 1; player <= 8; ++player) bind_refresh_labels(model, player);
}

void bind_save_key(LauncherModel* model, int32_t player, int32_t row, int32_t code) {
  const int32_t action = bind_generic_action(model, row);
  if (!model || player < 1 || player > 2 || action < 0) return;
  keybinds_set(player, action, code);
  keybinds_save();
  set_label(model->key_labels[player - 1][row], bind_key_name(code));
}

void bind_save_key_slot(LauncherModel*, int32_t, int32_t, int32_t, int32_t) {
  // Two key slots belong to the disc-console and Game Boy stores, not in this build.
}

void bind_save_pad_capture(LauncherModel*, int32_t, int32_t, int32_t, int32_t, int32_t) {
  // Pad bindings live in the stores of the other consoles, not in this build; the generic
  // keyboard store keeps keys only.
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
    text = std::string(name && *name ? name : "axis") + (direction < 0 ? '-' : '+');
  }
  common::copy_text(buffer, capacity, text.c_str());
}

void bind_reset_player(LauncherModel* model, int32_t player) {
  if (!model || player < 1 || player > 2 || bind_generic_rows(model) == 0) return;
  keybinds_reset_player(player);
  keybinds_save();
  bind_refresh_labels(model, player);
}

std::string bind_pad_button_name(int32_t button) {
  const char* name =
      SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
  if (!name || !*name) return "button";
  static constexpr const char* kRenames[][2] = {{"back", "select"},
                                                {"leftstick", "l3"},
                                                {"rightstick", "r3"},
                                                {"leftshoulder", "l1"},
                                                {"rightshoulder", "r1"}};
  for (const auto& rename : kRenames)
    if (std::strcmp(name, rename[0]) == 0) return rename[1];
  return name;
}

void bind_pad_input_label(int32_t code, char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return;
  std::string text = "(unbound)";
  if (code >= 1 && code <= 99) {
    text = bind_pad_button_name(code - 1);
  } else if (code >= 100 && code <= 999) {
    const char* name = SDL_GameControllerGetStringForAxis(
        static_cast<SDL_GameControllerAxis>((code - 100) / 2));
    text = std::string(name && *name ? name : "axis") + ((code & 1) ? '+' : '-');
  } else if (code >= 1000) {
    const uint32_t mask = static_cast<uint32_t>(code - 1000);
    std::string chord;
    for (int32_t bit = 0; bit < 32; ++bit) {
      if (!(mask & (1u << bit))) continue;
      if (!chord.empty()) chord += " + ";
      chord += bind_pad_button_name(bit);
    }
    if (!chord.empty()) text = chord.substr(0, 95);
  }
  common::copy_text(buffer, capacity, text.c_str());
}
