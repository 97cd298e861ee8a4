// The launcher test host's records, shared with the tests that draw the same window
// headless (to find where its buttons are before driving the real process): the game
// shell's descriptor for a profile, expecting the synthetic ROM's SHA-1, and the settings
// block as the shell fills it.
#pragma once

#include <cstring>
#include <string>

#include "launcher/console_profiles.h"
#include "launcher/launcher_records.h"
#include "launcher/synthetic_media.h"

namespace launcher_test {

struct HostRecords {
  std::string rom_sha1 = sha1_hex(synthetic_rom());
  const char* sha1_list[1] = {nullptr};
  std::string save_path;
  LauncherDescriptor descriptor{};
  LauncherSettings settings{};

  // save_path: the battery save the card shows ("" for none).
  HostRecords(const char* profile, LauncherBiosVerifyFn bios_verify, bool in_game,
              const std::string& save = "")
      : save_path(save) {
    std::memset(&descriptor, 0, sizeof descriptor);
    launcher_fill_system_defaults(profile ? profile : "gba", &descriptor);
    descriptor.title = "Morvessa: Lumetide";
    descriptor.region = "USA";
    sha1_list[0] = rom_sha1.c_str();
    descriptor.expected_sha1 = sha1_list;
    descriptor.expected_sha1_count = 1;
    descriptor.fast_forward_min = 2;
    descriptor.fast_forward_max = 10;
    descriptor.bios_verify = bios_verify;
    descriptor.in_game = in_game ? 1 : 0;
    if (!save_path.empty()) descriptor.save_path = save_path.c_str();

    std::memset(&settings, 0, sizeof settings);
    settings.output_method = 2;
    settings.window_scale = 3;
    settings.audio_enabled = 1;
    settings.sample_rate = 32768;
    settings.volume = 80;
    settings.input_source[0] = 1;
  }
  HostRecords(const HostRecords&) = delete;
  HostRecords& operator=(const HostRecords&) = delete;
};

}  // namespace launcher_test
