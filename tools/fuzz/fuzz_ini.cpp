// Every INI reader of the settings files on any file text, and the writers' round trips:
// the common dialect under the host's rules and the shell's rules, the host's key readers
// (keybinds.ini [player1], config.ini [KeyMap], [Launcher] and [Touch]), and the shell's [Launcher]
// and [Solar] sections. What a writer accepts must read back as it was written: a record
// read from the text, written, and read again is the same record; keys set into the text
// read back with their new values; other sections keep their entries.
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ini.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "host/host_settings_file.h"
#include "host/host_window.h"
#include "host/touch_pad.h"
#include "shell/launcher_sections.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entries of a section under the host's rules, with the last value of each key (any case).
Entries host_section(const std::string& path, const char* section) {
  Entries out;
  velmora::host_ini_read_section(path, section, [&](const std::string& k, const std::string& v, int) {
    for (auto& e : out)
      if (common::ascii_iequals(e.first, k)) {
        e.second = v;
        return;
      }
    out.emplace_back(k, v);
  });
  return out;
}

bool same_launcher(const velmora::LauncherConfig& a, const velmora::LauncherConfig& b) {
  return a.scale == b.scale && a.fullscreen == b.fullscreen && a.linear_filter == b.linear_filter &&
         a.sharp_filter == b.sharp_filter && a.affine_filter == b.affine_filter &&
         a.screen == b.screen && a.volume == b.volume && a.skip_launcher == b.skip_launcher &&
         a.widescreen == b.widescreen && a.aspect_index == b.aspect_index &&
         a.adaptive_view == b.adaptive_view && a.netplay_view == b.netplay_view &&
         std::fabs(a.gyro_sensitivity - b.gyro_sensitivity) <= 1e-5f * std::fabs(a.gyro_sensitivity) &&
         a.assist_tools == b.assist_tools &&
         a.assist_fast_forward_multiplier == b.assist_fast_forward_multiplier &&
         a.assist_rewind_key == b.assist_rewind_key && a.assist_fast_key == b.assist_fast_key &&
         a.assist_rewind_pad == b.assist_rewind_pad && a.assist_fast_pad == b.assist_fast_pad &&
         a.rom_patch_enabled == b.rom_patch_enabled && a.rom_patch_path == b.rom_patch_path;
}

// A value the host writer may store: no line break, no '#', no blanks at either end.
std::string host_value(fuzz::Input& in) {
  static constexpr char kChars[] = "abcXYZ019_.,:;=[]\"' \t/\\+-";
  std::string v;
  for (size_t n = in.byte() % 12; n > 0; --n) v.push_back(kChars[in.byte() % (sizeof kChars - 1)]);
  return common::trim_blanks(v, common::kSpaceTab);
}

constexpr const char* kSections[] = {"Launcher", "KeyMap", "player1", "Touch", "Solar", "launcher"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::scratch_file("config.ini");
  fuzz::Input in{data, size};
  const char* section = kSections[in.byte() % (sizeof kSections / sizeof *kSections)];
  const char* other = kSections[in.byte() % (sizeof kSections / sizeof *kSections)];
  Entries changes;
  for (size_t n = in.byte() % 4; n > 0; --n) changes.emplace_back("", host_value(in));
  const std::string_view text = in.rest();

  // The host's readers, which keep what they understand.
  fuzz::write_scratch(path, text.data(), text.size());
  {
    auto window = std::make_unique<velmora::HostWindow>();
    velmora::host_ini_read_player_keys(path, "player1", *window);
    velmora::host_ini_read_keymap(path, "KeyMap", *window);
    velmora::host_ini_read_assist(path, "Launcher", *window);
    velmora::HostWindowHandle handle;
    handle.window = window.get();
    velmora::host_window_load_touch_settings(handle, fuzz::scratch_folder().c_str());
  }

  // The host's key writer: keys of the section (or new ones) set to new values.
  const Entries before = host_section(path, section);
  for (size_t i = 0; i < changes.size(); ++i)
    changes[i].first = i < before.size() ? before[i].first : "key" + std::to_string(i);
  for (auto it = changes.begin(); it != changes.end();) {
    const bool too_long = it->first.size() + it->second.size() + 1 > 511;
    it = too_long ? changes.erase(it) : it + 1;
  }
  const Entries other_before = host_section(path, other);
  std::string error;
  if (!changes.empty() && !common::ascii_iequals(section, other) &&
      velmora::host_ini_write_section(path, section, changes, &error)) {
    const Entries after = host_section(path, section);
    for (size_t i = 0; i < changes.size(); ++i) {
      const auto& [key, value] = changes[i];
      bool later = false;  // the same key set again: the last value wins
      for (size_t j = i + 1; j < changes.size(); ++j)
        later = later || common::ascii_iequals(changes[j].first, key);
      if (later) continue;
      bool found = false;
      for (const auto& [k, v] : after)
        if (common::ascii_iequals(k, key)) {
          FUZZ_CHECK(v == value);
          found = true;
        }
      FUZZ_CHECK(found);
    }
    FUZZ_CHECK(host_section(path, other) == other_before);
  }

  // The shell's sections: read, written, read again, the same record.
  fuzz::write_scratch(path, text.data(), text.size());
  velmora::LauncherConfig launcher;
  velmora::read_launcher_section(path, launcher);
  velmora::SolarConfig solar;
  velmora::read_solar_section(path, solar);
  if (velmora::write_launcher_section(path, launcher, &error)) {
    velmora::LauncherConfig again;
    velmora::read_launcher_section(path, again);
    FUZZ_CHECK(same_launcher(launcher, again));
    velmora::SolarConfig solar_again;
    velmora::read_solar_section(path, solar_again);
    FUZZ_CHECK(solar_again.zip == solar.zip && solar_again.country == solar.country &&
               solar_again.manual == solar.manual && solar_again.manual_step == solar.manual_step &&
               solar_again.full_sun == solar.full_sun);
  }
  if (velmora::write_solar_section(path, solar, &error)) {
    velmora::SolarConfig again;
    velmora::read_solar_section(path, again);
    FUZZ_CHECK(again.zip == solar.zip && again.country == solar.country &&
               again.manual == solar.manual && again.manual_step == solar.manual_step &&
               again.full_sun == solar.full_sun);
  }
  return 0;
}
