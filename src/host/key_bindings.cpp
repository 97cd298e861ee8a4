// Key bindings: [player1] of keybinds.ini, hotkeys of config.ini [KeyMap], assist keys of
// config.ini [Launcher]. Built-in defaults stay wherever a file says nothing.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/ini.h"
#include "common/settings_rules.h"
#include "host/host_settings_file.h"
#include "host/host_window.h"
#include "platform/platform.h"

namespace velmora {

namespace {

// A name's position here is its index in HostWindow::player_keys, so the order has to match
// kDefaultKeys in host_window_default_bindings; moving one without the other swaps buttons.
constexpr const char* kPlayerKeyNames[10] = {"a",     "b",    "select", "start", "right",
                                             "left",  "up",   "down",   "r",     "l"};

// These names, kHotkeyDefaults and HostWindow::hotkeys share one index. A slot left without a name
// would be a null pointer, which strcasecmp in host_ini_read_keymap must not receive.
constexpr const char* kHotkeyNames[kHotkeyCount] = {
    "Fullscreen", "Pause",      "Turbo",       "WindowBigger",  "WindowSmaller", "VolumeUp",
    "VolumeDown", "DisplayPerf", "SolarBrighter", "SolarDimmer", "SolarLive"};

constexpr const char* kHotkeyDefaults[kHotkeyCount] = {"Alt+Return", "Shift+P", "Tab", "", "",
                                                       "",           "",        "F",   "", "", ""};

// Returns 0 for an unbound key, which is also the value of SDL_SCANCODE_UNKNOWN. An empty value
// and "none" in any case unbind silently, while other unrecognised text also unbinds but is
// reported with its file and line.
int player_scancode(const std::string& value, const std::string& path, int line) {
  if (value.empty()) return 0;
  const SDL_Scancode code = SDL_GetScancodeFromName(value.c_str());
  if (code != SDL_SCANCODE_UNKNOWN) return code;
  // Reached only when SDL does not know the name, so SDL's meaning wins if both know it.
  if (const int extra = common::settings_extra_key(value)) return extra;
  if (strcasecmp(value.c_str(), "none") != 0)
    std::fprintf(stderr, "host_settings: %s:%d: unknown key name \"%s\"; key unbound\n",
                 path.c_str(), line, value.c_str());
  return 0;
}

}  // namespace

// Parsing is all or nothing: null or empty text, or a key SDL cannot name, gives a default
// HostHotkey, and modifiers already split off are dropped with it.
HostHotkey host_hotkey_parse(const char* text) {
  HostHotkey hk;
  if (!text || !*text) return hk;
  std::string_view name;
  const unsigned modifiers = common::hotkey_split(text, &name);
  // SDL needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string rest(name);
  const SDL_Keycode key = rest.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(rest.c_str());
  if (key == SDLK_UNKNOWN) return HostHotkey{};
  hk.key = key;
  // Each KMOD mask used here covers both the left and right key, so KMOD_ALT in mods means either
  // Alt, not both held together.
  hk.mods = uint16_t(((modifiers & common::kHotkeyCtrl) ? KMOD_CTRL : 0) |
                     ((modifiers & common::kHotkeyAlt) ? KMOD_ALT : 0) |
                     ((modifiers & common::kHotkeyShift) ? KMOD_SHIFT : 0));
  return hk;
}

// Run this before host_window_load_key_bindings, which replaces only the bindings its files
// mention; run afterwards, it would wipe the user's choices. The assist fields are not set here.
void host_window_default_bindings(HostWindow& w) {
  static constexpr int32_t kDefaultKeys[10] = {27, 29, 229, 40, 79, 80, 82, 81, 25, 6};
  std::copy(std::begin(kDefaultKeys), std::end(kDefaultKeys), w.player_keys);
  for (int i = 0; i < kHotkeyCount; ++i) w.hotkeys[i] = host_hotkey_parse(kHotkeyDefaults[i]);
}

void host_ini_read_player_keys(const std::string& path, const char* section, HostWindow& w) {
  // keybinds.ini is read by the rules the launcher reads and writes it by.
  host_ini_read_section_by(path, section, common::settings_read_rules(), [&](const std::string& key, const std::string& value, int line) {
    for (int b = 0; b < 10; ++b) {
      if (strcasecmp(key.c_str(), kPlayerKeyNames[b]) == 0) {
        // Assigned even when the result is 0, so a bad name removes the default key instead of
        // keeping it. If a key is reported twice, the later value stays.
        w.player_keys[b] = player_scancode(value, path, line);
        return;
      }
    }
  });
}

void host_ini_read_keymap(const std::string& path, const char* section, HostWindow& w) {
  host_ini_read_section(path, section, [&](const std::string& key, const std::string& value, int line) {
    for (int i = 0; i < kHotkeyCount; ++i) {
      if (strcasecmp(key.c_str(), kHotkeyNames[i]) == 0) {
        // The old binding is overwritten before the result is checked, so unknown text leaves the
        // hotkey unbound.
        w.hotkeys[i] = host_hotkey_parse(value.c_str());
        if (w.hotkeys[i].key == 0 && !value.empty() && value != "None")
          std::fprintf(stderr, "host_settings: %s:%d: unknown hotkey \"%s\"; %s unbound\n",
                       path.c_str(), line, value.c_str(), kHotkeyNames[i]);
        return;
      }
    }
  });
}

void host_ini_read_assist(const std::string& path, const char* section, HostWindow& w) {
  host_ini_read_section(path, section, [&](const std::string& key, const std::string& value, int) {
    const char* k = key.c_str();
    if (strcasecmp(k, "assist_tools") == 0) {
      w.assist_tools = common::ini_int(value) != 0;
    } else if (strcasecmp(k, "assist_fast_forward_multiplier") == 0) {
      // Held to 2 through 10: a setting of 1 becomes 2 and 50 becomes 10.
      w.fast_forward_multiplier = std::clamp(common::ini_int(value), 2, 10);
    } else if (strcasecmp(k, "assist_rewind_key") == 0) {
      w.assist_rewind_key = common::ini_int(value);
    } else if (strcasecmp(k, "assist_fast_key") == 0) {
      w.assist_fast_key = common::ini_int(value);
    } else if (strcasecmp(k, "assist_rewind_pad") == 0) {
      w.assist_rewind_pad = common::ini_int(value);
    } else if (strcasecmp(k, "assist_fast_pad") == 0) {
      w.assist_fast_pad = common::ini_int(value);
    }
  });
}

void host_window_load_key_bindings(HostWindowHandle& handle, const char* dir, bool assist_tools,
                                   int32_t fast_forward_multiplier) {
  // A handle without a window is left alone and no file is read.
  if (!handle.window) return;
  HostWindow& w = *handle.window;
  // The caller's assist values go in first because the [Launcher] section, read last, may override
  // them.
  w.assist_tools = assist_tools;
  w.fast_forward_multiplier = std::clamp(fast_forward_multiplier, 2, 10);
  // The settings sit beside the executable unless the caller names another folder.
  const std::string base = dir ? std::string(dir) : platform::executable_folder();
  host_ini_read_player_keys(base + "/keybinds.ini", "player1", w);
  host_ini_read_keymap(base + "/config.ini", "KeyMap", w);
  host_ini_read_assist(base + "/config.ini", "Launcher", w);
}

}  // namespace velmora
