/*
 * Turns the key and value text of the shell's two config.ini sections into the fields of
 * LauncherConfig and SolarConfig, and back. Both readers pass read_section a callback that picks
 * the field by key; both writers hand write_section a complete entry list. Reading and writing
 * share one header rule, so a section is found by the same test in both directions. After a
 * successful read the launcher reader also limits some values, while the solar reader stores what
 * it gets.
 */
#include "shell/launcher_sections.h"

#include <charconv>
#include <functional>

#include "common/ini.h"
#include "session/config/game_settings.h"

namespace velmora {

namespace {

// The game shell's INI rules: a header opens its section when the line begins with exactly
// "[Launcher]" (or "[Solar]"), case and all, whatever follows; values are taken whole (no
// inline comments); the rewritten section goes to the end of the file.
common::IniHeaderRule shell_header_rule() {
  // Used for reading and for rewriting. If the two differed, a header the reader accepts could be
  // missed by the writer, leaving the section in the file twice.
  common::IniHeaderRule rule;
  rule.whole_name = false;
  rule.ignore_case = false;
  return rule;
}

// Calls take(key, value) for every entry of the section; false when the file cannot be read.
bool read_section(const std::string& config_path, const char* section,
                  const std::function<void(const std::string&, const std::string&)>& take) {
  common::IniReadOptions rules;
  rules.header = shell_header_rule();
  return common::ini_read_file(config_path, section, rules,
                               [&take](const std::string& key, const std::string& value, int) {
                                 take(key, value);
                               }) == common::IniFileRead::kRead;
}

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// At most six significant digits, with a dot whatever the locale: 1.0 gives "1", 0.75 gives
// "0.75", 1.2345678 gives "1.23457". to_chars writes no terminating zero, so res.ptr marks the
// end.
std::string format_float(float value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return std::string(buf, res.ptr);
}

bool write_section(const std::string& config_path, const char* section,
                   const common::IniEntries& entries,
                   const std::function<bool(const std::string&)>& keep_old_entry,
                   std::string* error) {
  common::IniRewriteOptions rules;
  rules.header = shell_header_rule();
  rules.separator = " = ";
  rules.keep_old_entry = keep_old_entry;
  return common::ini_rewrite_section(config_path, section, entries, rules, error);
}

}  // namespace

void read_launcher_section(const std::string& config_path, LauncherConfig& cfg) {
  const bool read_ok = read_section(
      config_path, "Launcher",
      [&cfg](const std::string& key, const std::string& value) {
        // Keys must match in case, and an unknown key is ignored. If a key arrives twice, the
        // later value overwrites the earlier one.
        if (key == "scale") cfg.scale = common::ini_int(value);
        else if (key == "fullscreen") cfg.fullscreen = common::ini_int(value);
        else if (key == "linear_filter") cfg.linear_filter = common::ini_int(value);
        else if (key == "sharp_filter") cfg.sharp_filter = common::ini_int(value);
        else if (key == "affine_filter") cfg.affine_filter = common::ini_int(value);
        else if (key == "screen") {
          // Cleared first so that an unknown name gives 0 instead of keeping the caller's old
          // index: with cfg.screen at 3, a misspelt name ends as 0 and the name at index 2 ends as
          // 2.
          cfg.screen = 0;
          for (int i = 0; i < 5; ++i)
            if (value == kScreenNames[i]) cfg.screen = i;
        } else if (key == "volume") cfg.volume = common::ini_int(value);
        else if (key == "skip_launcher") cfg.skip_launcher = common::ini_int(value);
        else if (key == "widescreen") cfg.widescreen = common::ini_int(value);
        else if (key == "aspect_index") cfg.aspect_index = common::ini_int(value);
        else if (key == "adaptive_view") cfg.adaptive_view = common::ini_int(value);
        else if (key == "netplay_view") cfg.netplay_view = common::ini_int(value);
        else if (key == "gyro_sensitivity") cfg.gyro_sensitivity = common::ini_float(value);
        else if (key == "assist_tools") cfg.assist_tools = common::ini_int(value);
        else if (key == "assist_fast_forward_multiplier")
          cfg.assist_fast_forward_multiplier = common::ini_int(value);
        else if (key == "assist_rewind_key") cfg.assist_rewind_key = common::ini_int(value);
        else if (key == "assist_fast_key") cfg.assist_fast_key = common::ini_int(value);
        else if (key == "assist_rewind_pad") cfg.assist_rewind_pad = common::ini_int(value);
        else if (key == "assist_fast_pad") cfg.assist_fast_pad = common::ini_int(value);
        else if (key == "rom_patch_enabled") cfg.rom_patch_enabled = common::ini_int(value);
        else if (key == "rom_patch_path") cfg.rom_patch_path = value;
      });
  // The limits below are skipped too, so a value set by the caller stays as it was even when it is
  // out of range.
  if (!read_ok) return;
  // The game's limits of the settings it is handed.
  cfg.scale = game_setting_clamp(game_setting("scale"), cfg.scale);
  // A mode is a choice, not an amount, so one outside the limits becomes 0 rather than the nearest
  // allowed number.
  if (!game_setting_within(game_setting("fullscreen_mode"), cfg.fullscreen)) cfg.fullscreen = 0;
  if (cfg.screen < 0 || cfg.screen > 4) cfg.screen = 0;
  cfg.volume = game_setting_clamp(game_setting("volume"), cfg.volume);
  cfg.gyro_sensitivity = game_setting_clamp(game_setting("gyro_sensitivity"), cfg.gyro_sensitivity);
  // The lower limit is -1 because that value leaves the choice to the game; 5 becomes 1 and -7
  // becomes -1.
  cfg.assist_tools = clamp_int(cfg.assist_tools, -1, 1);
  // Decided after the whole section is read, since the path may stand below the switch in the
  // file. A switch of 7 with a path becomes 1; a switch of 1 with an empty path becomes 0.
  cfg.rom_patch_enabled = (cfg.rom_patch_enabled != 0 && !cfg.rom_patch_path.empty()) ? 1 : 0;
}

// The read result is not needed, as no limits follow it. Only the exact word "manual" for source
// selects the fixed level; another word, such as "live", clears it.
void read_solar_section(const std::string& config_path, SolarConfig& cfg) {
  read_section(
      config_path, "Solar",
      [&cfg](const std::string& key, const std::string& value) {
        if (key == "zip") cfg.zip = value;
        else if (key == "country") cfg.country = value;
        else if (key == "source") cfg.manual = value == "manual";
        else if (key == "manual_step") cfg.manual_step = common::ini_int(value);
        else if (key == "full_sun") cfg.full_sun = common::ini_int(value);
      });
}

bool write_launcher_section(const std::string& config_path, const LauncherConfig& cfg,
                            std::string* error) {
  // The record need not come from the reader, so the index is checked again before it selects a
  // name; 7 is written as the name of index 0.
  const int screen = (cfg.screen >= 0 && cfg.screen <= 4) ? cfg.screen : 0;
  // Holds each key that read_launcher_section knows. A key added there needs a line here as well,
  // or its value would not be saved.
  const common::IniEntries entries = {
      {"scale", std::to_string(cfg.scale)},
      {"fullscreen", std::to_string(cfg.fullscreen)},
      {"linear_filter", std::to_string(cfg.linear_filter)},
      {"sharp_filter", std::to_string(cfg.sharp_filter)},
      {"affine_filter", std::to_string(cfg.affine_filter)},
      {"screen", kScreenNames[screen]},
      {"volume", std::to_string(cfg.volume)},
      {"skip_launcher", std::to_string(cfg.skip_launcher)},
      {"widescreen", std::to_string(cfg.widescreen)},
      {"aspect_index", std::to_string(cfg.aspect_index)},
      {"adaptive_view", std::to_string(cfg.adaptive_view)},
      {"netplay_view", std::to_string(cfg.netplay_view)},
      {"gyro_sensitivity", format_float(cfg.gyro_sensitivity)},
      {"assist_tools", std::to_string(cfg.assist_tools)},
      {"assist_fast_forward_multiplier", std::to_string(cfg.assist_fast_forward_multiplier)},
      {"assist_rewind_key", std::to_string(cfg.assist_rewind_key)},
      {"assist_fast_key", std::to_string(cfg.assist_fast_key)},
      {"assist_rewind_pad", std::to_string(cfg.assist_rewind_pad)},
      {"assist_fast_pad", std::to_string(cfg.assist_fast_pad)},
      {"rom_patch_enabled", std::to_string(cfg.rom_patch_enabled)},
      {"rom_patch_path", cfg.rom_patch_path},
  };
  return write_section(config_path, "Launcher", entries, nullptr, error);
}

bool write_solar_section(const std::string& config_path, const SolarConfig& cfg,
                         std::string* error) {
  const common::IniEntries entries = {
      {"zip", cfg.zip},
      {"country", cfg.country},
      {"source", cfg.manual ? "manual" : "live"},
      {"manual_step", std::to_string(cfg.manual_step)},
      {"full_sun", std::to_string(cfg.full_sun)},
  };
  // Entries of the old section that this writer does not own travel with it.
  const auto keep_unknown = [](const std::string& key) {
    // These names must match the entries above. A key written there but missing here would also be
    // kept from the old section and so appear twice.
    return key != "zip" && key != "country" && key != "source" && key != "manual_step" &&
           key != "full_sun";
  };
  return write_section(config_path, "Solar", entries, keep_unknown, error);
}

}  // namespace velmora
