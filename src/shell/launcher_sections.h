// The game shell's two sections of config.ini: [Launcher] (display, audio, assist and
// ROM-patch choices) and [Solar] (light-sensor settings). config.ini is shared section by
// section with the host layer and the launcher, so the writers replace only their own
// section, move it to the end of the file and keep every other line. The parsing is the
// common INI dialect (common/ini.h) with the shell's rules; numbers read with common::ini_int
// and common::ini_float.
#pragma once

#include <string>

#include "session/config/cli.h"

namespace velmora {

// Indices of `screen`; names as written in the file.
inline constexpr const auto& kScreenNames = kScreenModeNames;

struct LauncherConfig {
  int scale = 3;
  int fullscreen = 0;
  int linear_filter = 0;
  int sharp_filter = -1;   // -1: the game decides
  int affine_filter = -1;  // -1: the game decides
  int screen = 0;
  int volume = 100;
  int skip_launcher = 0;
  int widescreen = 0;
  int aspect_index = 0;
  int adaptive_view = 0;
  int netplay_view = 0;
  float gyro_sensitivity = 1.0f;
  int assist_tools = -1;                   // -1: the game decides
  int assist_fast_forward_multiplier = 0;  // 0: the game decides
  int assist_rewind_key = 30;
  int assist_fast_key = 31;
  int assist_rewind_pad = 109;
  int assist_fast_pad = 111;
  int rom_patch_enabled = 0;
  std::string rom_patch_path;
};

struct SolarConfig {
  std::string zip;
  std::string country = "us";
  bool manual = false;  // source: manual (fixed level) or live
  int manual_step = 0;
  int full_sun = 900;
};

// Fill the fields the file names and leave the others; a file that cannot be read leaves
// the record untouched. [Launcher] values are clamped after a successful read.
void read_launcher_section(const std::string& config_path, LauncherConfig& cfg);
void read_solar_section(const std::string& config_path, SolarConfig& cfg);

// Rewrite the section at the end of the file through a safe write. An existing file that
// cannot be read is not rewritten (its other sections would be lost): false with a reason.
bool write_launcher_section(const std::string& config_path, const LauncherConfig& cfg,
                            std::string* error = nullptr);
bool write_solar_section(const std::string& config_path, const SolarConfig& cfg,
                         std::string* error = nullptr);

}  // namespace velmora
