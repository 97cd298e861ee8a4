// The launcher test host's records, shared with the tests that draw the same window
// headless (to find where its buttons are before driving the real process): the game
// shell's descriptor for a profile, expecting the synthetic ROM's SHA-1, and the settings
// block as the shell fills it.
#pragma once

#include <cstdio>
#include <cstring>
#include <ctime>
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

// --build-block: a host that builds the game, with fake job callbacks (--job slow posts
// progress then succeeds, fail fails, restart builds and asks for a restart) and, for disc
// profiles, a fake disc identification (--disc-verdict 0..3).
inline int32_t g_disc_verdict = 0;
inline int32_t fake_disc_identify(const char* path, DiscIdentity* out) {
  std::memset(out, 0, sizeof *out);
  // A prepared image always verifies.
  const size_t length = path ? std::strlen(path) : 0;
  const bool prepared = length > 9 && std::strcmp(path + length - 9, ".prepared") == 0;
  out->verdict = prepared ? 1 : g_disc_verdict;
  std::snprintf(out->serial, sizeof out->serial, "SLUS-00001");
  std::snprintf(out->region, sizeof out->region, "NTSC-U");
  out->header_ok = out->verdict == 1 || out->verdict == 2;
  out->tracks_ok = 1;
  return 1;
}

inline int32_t job_slow(const char* input, char* output, int32_t output_capacity, char* message,
                 int32_t message_capacity, LauncherJobProgressFn progress, LauncherJob* job) {
  (void)message;
  (void)message_capacity;
  for (int step = 1; step <= 4; ++step) {
    if (progress) progress(job, step / 4.0f, "Converting track data, please wait");
    struct timespec pause {0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  std::snprintf(output, size_t(output_capacity), "%s.prepared", input);
  if (FILE* file = std::fopen(output, "wb")) {
    std::fputs("prepared image", file);
    std::fclose(file);
  }
  return 1;
}

inline int32_t job_fail(const char*, char*, int32_t, char* message, int32_t message_capacity,
                 LauncherJobProgressFn, LauncherJob*) {
  struct timespec pause {0, 200 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  std::snprintf(message, size_t(message_capacity), "Fake job failed: no SDK found.");
  return 0;
}

inline int32_t job_build(const char*, char* output, int32_t output_capacity, char*, int32_t,
                  LauncherJobProgressFn, LauncherJob*) {
  std::snprintf(output, size_t(output_capacity), "build/game");
  return 1;
}

inline void offer_build_block(LauncherDescriptor& d, const char* job) {
  d.build_block = 1;
  d.setup_required = 1;
  d.force_first_run_setup = 1;
  d.bios_required = 0;  // no retail BIOS to check: the disc decides
  d.disc_convert_option = 1;
  const std::string kind = job ? job : "slow";
  d.job_prepare_progress = kind == "fail" ? &job_fail : &job_slow;
  if (kind == "restart") {
    d.job_rebuild = &job_build;
    d.job_flags[0] = 1;
    d.job_flags[1] = 1;
  }
}

// --toolchain: the build needs the portable toolchain, which is not installed yet; the fake
// install posts progress and succeeds (it downloads nothing).
inline int32_t toolchain_absent() { return 0; }
inline int32_t toolchain_fake_install(int32_t, const char*, char*, int32_t,
                                      LauncherJobProgressFn progress, LauncherJob* job) {
  if (progress) progress(job, -1.0f, "Installing the portable toolchain");
  return 1;
}
inline void offer_toolchain(LauncherDescriptor& d) {
  d.toolchain_required = 1;
  d.toolchain_present = &toolchain_absent;
  d.toolchain_ensure = &toolchain_fake_install;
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
