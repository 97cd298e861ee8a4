// The records the game shell hands the launcher, as the launcher tests and the launcher
// test host fill them: the descriptor's common fields for a profile (expecting the given
// ROM digest) and the settings block's start values.
#pragma once

#include <cstring>

#include "launcher/console_profiles.h"
#include "launcher/launcher_records.h"

namespace launcher_test {

// sha1_list: one digest text that must outlive the descriptor.
inline void fill_shell_descriptor(LauncherDescriptor& d, const char* profile,
                                  const char* const* sha1_list, LauncherBiosVerifyFn bios_verify) {
  std::memset(&d, 0, sizeof d);
  launcher_fill_system_defaults(profile ? profile : "gba", &d);
  d.title = "Morvessa: Lumetide";
  d.region = "USA";
  d.expected_sha1 = sha1_list;
  d.expected_sha1_count = 1;
  d.fast_forward_min = 2;
  d.fast_forward_max = 10;
  d.bios_verify = bios_verify;
}

inline void fill_shell_settings(LauncherSettings& s) {
  std::memset(&s, 0, sizeof s);
  s.output_method = 2;
  s.window_scale = 3;
  s.audio_enabled = 1;
  s.sample_rate = 32768;
  s.volume = 80;
  s.input_source[0] = 1;
}

}  // namespace launcher_test
