// [KeyMap] hotkeys (see hotkey_store.h).
#include "launcher/bindings/hotkey_store.h"

#include <SDL.h>
#include <strings.h>

#include <string_view>

#include "common/ini.h"
#include "common/settings_rules.h"
#include "common/text.h"
#include "launcher/bindings/bind_paths.h"
#include "launcher/bindings/ini_write.h"
#include "launcher/launcher_model.h"

// Turns [KeyMap] lines into the labels of the hotkeys and writes one line back when a hotkey
// changes. Names, defaults, labels and rejected texts share one index, so the arrays must keep the
// same order. Both reading and saving pass through show_value, which sets the label and keeps a
// text that does not parse.
const char* const kHotkeyNames[kHotkeyActionCount] = {
    "Fullscreen",  "Reset",          "Pause",         "PauseDimmed",   "Turbo",
    "WindowBigger", "WindowSmaller", "VolumeUp",      "VolumeDown",    "DisplayPerf",
    "ToggleRenderer", "SolarBrighter", "SolarDimmer", "SolarLive",     "Rewind",
    "SaveStateMenu", "OpenLauncher",  "TurboToggle"};

// VolumeUp and VolumeDown have no default in the game, so none here either.
const char* const kHotkeyDefaults[kHotkeyActionCount] = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P",  "Tab", "", "", "", "", "F",
    "R",          "",       "",        "",   "F8",  "F7", "Ctrl+L", "F9"};

namespace {

static_assert(kBindingHotkeyCount == kHotkeyActionCount, "one rejected text per hotkey");
// Strictly greater, so the longest line still leaves room for the terminating null.
static_assert(kBindingHotkeyTextCapacity > common::kSettingsLineLimit,
              "a rejected text is never cut");

void set_label(LauncherModel* model, int32_t index, const std::string& text) {
  common::copy_text(model->hotkey_labels[index], sizeof model->hotkey_labels[index], text.c_str(),
                    sizeof model->hotkey_labels[index] - 1);
}

}  // namespace

// The split leaves the key name without its modifiers: "Ctrl+R" is looked up as "R". The name is a
// view into the value, copied to a string because SDL needs null-terminated text.
bool bind_hotkey_parses(const std::string& value) {
  std::string_view name;
  common::hotkey_split(value, &name);
  return !name.empty() && SDL_GetKeyFromName(std::string(name).c_str()) != SDLK_UNKNOWN;
}

std::string bind_hotkey_label(const std::string& value) {
  if (value.empty() || strcasecmp(value.c_str(), "None") == 0 ||
      strcasecmp(value.c_str(), "(unbound)") == 0 || !bind_hotkey_parses(value))
    return "(unbound)";
  return value;
}

std::string bind_hotkey_rejected_text(const LauncherModel* model, int32_t index) {
  if (!model || index < 0 || index >= kHotkeyActionCount) return "";
  return model->bindings.hotkey_rejected[index];
}

namespace {

// The label of a value read or written, remembering a text the game would not take.
void show_value(LauncherModel* model, int32_t index, const std::string& value) {
  // The label alone cannot tell a deliberate "None" from a refused text, as both show "(unbound)".
  // The extra tests separate them: "None" leaves the rejected text empty, while an unknown key
  // name is kept there.
  const std::string label = bind_hotkey_label(value);
  const bool rejected = label == "(unbound)" && !value.empty() &&
                        strcasecmp(value.c_str(), "None") != 0 &&
                        strcasecmp(value.c_str(), "(unbound)") != 0;
  char* text = model->bindings.hotkey_rejected[index];
  // An accepted value copies an empty text, which clears what an earlier rejected value left
  // behind.
  common::copy_text(text, kBindingHotkeyTextCapacity, rejected ? value.c_str() : "");
  set_label(model, index, label);
}

}  // namespace

void bind_load_hotkeys(LauncherModel* model) {
  if (!model) return;
  // Every label and rejected text is reset before the file is read, so nothing from a previous
  // load survives for a hotkey without a line.
  for (int32_t i = 0; i < kHotkeyActionCount; ++i) {
    set_label(model, i, kHotkeyDefaults[i]);
    model->bindings.hotkey_rejected[i][0] = '\0';
  }
  // Read as the game reads it: the same lines count, the later copy winning.
  const common::IniReadOptions rules = common::settings_read_rules();
  std::string error;
  const std::string path = bind_config_path(model);
  // Key names match without regard to case, and a key that names no hotkey is ignored.
  const auto entry = [&](const std::string& key, const std::string& value, int) {
    for (int32_t i = 0; i < kHotkeyActionCount; ++i) {
      if (strcasecmp(key.c_str(), kHotkeyNames[i]) != 0) continue;
      show_value(model, i, value);
      return;
    }
  };
  if (common::ini_read_file(path, "KeyMap", rules, entry, {}, &error) ==
      common::IniFileRead::kUnreadable)
    std::fprintf(stderr, "[Launcher] cannot read %s: %s\n", path.c_str(), error.c_str());
}

std::string bind_hotkey_value(int32_t key_code, uint16_t modifiers) {
  if (key_code == 0) return "None";
  const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(key_code));
  if (!name || !*name) return "None";
  std::string value;
  // The KMOD masks cover the left and right keys alike. Either Ctrl with either Shift and R gives
  // "Ctrl+Shift+R", whatever order they were pressed in.
  if (modifiers & KMOD_CTRL) value += "Ctrl+";
  if (modifiers & KMOD_ALT) value += "Alt+";
  if (modifiers & KMOD_SHIFT) value += "Shift+";
  value += name;
  if (value.size() > 63) value.resize(63);
  return value;
}

void bind_save_hotkey(LauncherModel* model, int32_t index, int32_t key_code, uint16_t modifiers) {
  if (!model || index < 0 || index >= kHotkeyActionCount) return;
  const std::string value = bind_hotkey_value(key_code, modifiers);
  // The index is checked above because it selects the key name here and the label and rejected
  // text in show_value.
  ini_write_value(bind_config_path(model).c_str(), "KeyMap", kHotkeyNames[index], value.c_str());
  show_value(model, index, value);
}
