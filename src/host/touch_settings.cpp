// The touch policy the session fixes at start, and the pad's choices kept in config.ini
// [Touch]: pad_visible, toggle_x and toggle_y. The section is read with the host's INI rules
// and written through the host's section writer (crash-safe, never over a file it could
// not read). Numbers are read and written in the C locale.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/ini.h"
#include "common/text.h"
#include "host/host_settings_file.h"
#include "host/host_window.h"
#include "host/touch_pad.h"
#include "touch/touch_model.h"

namespace velmora {

namespace {

std::string config_path(const std::string& dir) { return dir + "/config.ini"; }

// A fraction of the safe area; text that is no number, or is not a number at all (nan),
// reads as 0.
float unit_fraction(const std::string& value) {
  const double v = common::atof_c(value);
  if (!(v == v)) return 0.0f;
  return float(std::clamp(v, 0.0, 1.0));
}

}  // namespace

void host_window_set_touch_policy(HostWindowHandle& handle, bool game, uint32_t claims, int32_t pad_default,
                                  bool mouse_emulation) {
  HostWindow* wp = handle.window;
  if (!wp) return;
  HostWindow& w = *wp;
  w.game_policy = game;
  w.claims = claims;
  w.mouse_emulation = mouse_emulation;
  if (mouse_emulation) {
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");  // mouse input also arrives as fingers
    w.touch_controls = true;
  }
  if (!w.pad_visible_saved) w.pad_visible = w.touch_controls && pad_default >= 1;
  TouchModel& model = touch_model();
  touch_set_claims(model, game ? claims : 0);
  touch_set_long_press_ms(model, game && (claims & 2) ? 450 : 650);
  std::fprintf(stderr,
               "host_window: touch policy=%s claims=0x%x pad=%s(%s) emulation=%s px_per_mm=%.2f "
               "insets=%d,%d,%d,%d\n",
               game ? "game" : "none", claims, w.pad_visible ? "visible" : "hidden",
               w.pad_visible_saved ? "saved" : "default", mouse_emulation ? "on" : "off", double(w.px_per_mm),
               w.safe_insets.left, w.safe_insets.top, w.safe_insets.right, w.safe_insets.bottom);
  std::fflush(stderr);
}

void host_window_load_touch_settings(HostWindowHandle& handle, const char* dir) {
  HostWindow* wp = handle.window;
  if (!wp || !dir) return;
  HostWindow& w = *wp;
  w.settings_dir = dir;
  host_ini_read_section(config_path(w.settings_dir), "Touch",
                        [&w](const std::string& key, const std::string& value, int) {
                          if (strcasecmp(key.c_str(), "pad_visible") == 0) {
                            w.pad_visible = w.touch_controls && common::ini_int(value) != 0;
                            w.pad_visible_saved = true;
                          } else if (strcasecmp(key.c_str(), "toggle_x") == 0) {
                            w.toggle_x = unit_fraction(value);
                            w.toggle_saved = true;
                          } else if (strcasecmp(key.c_str(), "toggle_y") == 0) {
                            w.toggle_y = unit_fraction(value);
                            w.toggle_saved = true;
                          }
                        });
}

bool host_window_save_touch_settings(HostWindow& w) {
  if (w.settings_dir.empty()) return false;
  std::vector<std::pair<std::string, std::string>> entries;
  if (w.pad_visible_saved) entries.emplace_back("pad_visible", w.pad_visible ? "1" : "0");
  if (w.toggle_saved) {
    entries.emplace_back("toggle_x", common::format_general6(w.toggle_x));
    entries.emplace_back("toggle_y", common::format_general6(w.toggle_y));
  }
  HostIniWriteOptions options;
  options.exact_case = true;
  options.separator = " = ";
  std::string error;
  if (host_ini_write_section(config_path(w.settings_dir), "Touch", entries, &error, options)) return true;
  std::fprintf(stderr, "host_window: touch settings not saved: %s\n", error.c_str());
  std::fflush(stderr);
  return false;
}

bool host_window_touch_pad_visible(const HostWindowHandle& handle) {
  return handle.window && handle.window->pad_visible;
}

}  // namespace velmora
