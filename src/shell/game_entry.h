// The game's main: fixes the diagnostic environment for a player's run, registers the exit
// clean-up, builds the launch options, decides launcher mode, chooses the battery-save
// file, runs the launcher pass and the preflight, and hands everything to the session.
// It never reads or writes the player's files itself: the launcher pass, the preflight and
// the session own those.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_entry_seam.h"
#include "session/run_options.h"
#include "shell/launch_options.h"

namespace velmora {

inline constexpr const char kStartFailureCaption[] = "Morvessa: Lumetide Vantrel";
inline constexpr const char kStartFailureText[] =
    "The game could not start. Check your ROM and GBA BIOS dumps.";

using SessionRunner = std::function<int(int argc, char** argv, const RunOptions& options)>;

// What the game's main is linked against.
struct GameShellLinks {
  LauncherEntry launcher{};
  ShellIdentity identity;
  SessionRunner run_session;  // empty: velmora::run_game
  // The layers above the session this program links (host layer, debug server), handed to
  // the run in RunOptions::seams.
  SessionSeams seams;
  // The launcher entry opens a real window: without a display the start is refused in one
  // line (exit code 1) instead of showing it nowhere.
  bool launcher_needs_display = false;
};

// Presets for a player's run: diagnostics off unless the user set them, discarded reports,
// input replay and dump outputs only behind their switches.
void game_apply_environment_presets();

// Exit handler: deletes the outputs named by VELMORA_MISS_FRAG and VELMORA_COVERAGE_JSON and
// the fixed report files in the working folder; only regular files, failures ignored.
void remove_diagnostic_files_at_exit();

// "--help" or "-h" anywhere after the program's name, and the text printed for it: the
// game's own options, then the session's from its option table.
bool wants_usage(int argc, char** argv);
std::string game_usage_text();

// True (message in *error) when the session would refuse the arguments; the shell's own
// "--launcher" and "--no-launcher" are not the session's business.
bool command_line_rejected(int argc, char** argv, std::string* error);

// No argument at all, or exactly "--launcher".
bool is_launcher_mode(int argc, char** argv);
inline constexpr const char kNoDisplayText[] =
    "no display available (DISPLAY and WAYLAND_DISPLAY are unset): the launcher needs a window; "
    "run headless with --no-window --frames N (or --tcp PORT for a debug session)";

struct BatterySaveChoice {
  std::string path;
  bool explicit_path = false;  // given by --save or --save-path
};
// The battery-save file: an explicit --save/--save-path value, else the first existing
// candidate beside the program, else saves/lmt.sav (its folder created).
BatterySaveChoice choose_battery_save_path(const std::vector<std::string>& args,
                                           const std::string& exe_folder);

// Launcher mode only: --save (unless explicit) and --window appended.
void append_launcher_mode_arguments(std::vector<std::string>& args,
                                    const BatterySaveChoice& save);

int game_main(int argc, char** argv, const GameShellLinks& links);

}  // namespace velmora
