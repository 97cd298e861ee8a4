// The launcher pass: before every start the game shell decides whether to show the
// launcher window, and turns what the player chose there (and the [Launcher] settings of
// config.ini) into command-line options for the session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_entry_seam.h"
#include "launcher/launcher_records.h"
#include "shell/launcher_sections.h"
#include "session/run_options.h"

namespace velmora {

// Options that mean a direct run: they keep the launcher away even with "--launcher".
inline constexpr const char* kDirectRunOptions[] = {
    "--tcp",      "--steps",      "--frames", "--no-window", "--dump-bmp",
    "--dump-png", "--load-state", "--rom",    "--help",      "-h"};

struct LauncherPassFlags {
  bool requested = false;   // "--launcher" seen
  bool refused = false;     // "--no-launcher" seen or VELMORA_NO_LAUNCHER on
  bool direct_run = false;  // a direct-run option seen
};

// Drops every "--launcher" and "--no-launcher" (argv[0] kept) and reports what was seen,
// VELMORA_NO_LAUNCHER included.
LauncherPassFlags launcher_pass_take_flags(std::vector<std::string>& args);

// What a pass is asked for beyond the arguments: to show the launcher although its own
// setting skips it, with why the last start stopped (shown on the game card).
struct LauncherPassRequest {
  bool show = false;
  std::string start_note;
};

struct LauncherPassOutcome {
  bool quit = false;                // the player quit the launcher
  bool skipped_by_setting = false;  // not shown only because skip_launcher is set
};

// Before the window opens, a BIOS or per-game file named on the command line that does not
// exist is said on standard error and shown where the launcher shows that file.
LauncherPassOutcome launcher_pass_run(std::vector<std::string>& args, const RunOptions& options,
                                      const LauncherEntry& entry,
                                      const LauncherPassRequest& request = {});

// True when the player quit the launcher; false in every other case (the game starts).
bool run_launcher_pass(std::vector<std::string>& args, const RunOptions& options,
                       const LauncherEntry& entry);

// Appends the session options that carry the settings: --scale, --volume, --linear-filter,
// --screen and, as the game offers them, filters, full screen, gyro and view width.
void launcher_settings_to_args(std::vector<std::string>& args, const LauncherConfig& cfg,
                               const RunOptions& options);

// The BIOS check the launcher calls: 0 without a status record, else 1 with `ok` and a
// message. Compares against the digest the last launcher pass was given
// (options.launcher_bios_sha1: the identity the game is linked with), else this build's
// retail BIOS digest.
int32_t verify_bios_for_launcher(const char* path, BiosStatus* status);
int32_t verify_bios_for_launcher_with(const char* path, BiosStatus* status,
                                      const std::string& expected_bios_sha1);

}  // namespace velmora
