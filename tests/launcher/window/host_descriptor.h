// The launcher test host's records, shared with the tests that draw the same window
// headless (to find where its buttons are before driving the real process): the game
// shell's descriptor for a profile, expecting the synthetic ROM's SHA-1, and the settings
// block as the shell fills it.
#pragma once

#include <string>

#include "launcher/launcher_records.h"
#include "launcher/shell_records.h"
#include "launcher/synthetic_media.h"

namespace launcher_test {

// A host that offers assist tools with two bindable actions (the game shell offers none).
inline void offer_assist_actions(LauncherDescriptor& descriptor) {
  static const char* const kNames[2] = {"Rewind", "Fast-forward"};
  descriptor.assist_tools_option = 1;
  descriptor.assist_table_option = 1;
  descriptor.assist_names = kNames;
  descriptor.assist_count = 2;
}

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
    sha1_list[0] = rom_sha1.c_str();
    fill_shell_descriptor(descriptor, profile, sha1_list, bios_verify);
    descriptor.in_game = in_game ? 1 : 0;
    if (!save_path.empty()) descriptor.save_path = save_path.c_str();
    fill_shell_settings(settings);
  }
  HostRecords(const HostRecords&) = delete;
  HostRecords& operator=(const HostRecords&) = delete;
};

}  // namespace launcher_test
