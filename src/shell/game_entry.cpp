#include "shell/game_entry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/env.h"
#include "common/file_io.h"
#include "diagnostics/exit_reports.h"
#include "platform/platform.h"
#include "session/config/cli.h"
#include "session/config/game_config.h"
#include "session/run_game.h"
#include "shell/launcher_pass.h"
#include "shell/preflight.h"
#include "shell/shell_paths.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char kSaveLongName[] = "Morvessa - Lumetide(US)(Tervano)(64Mb).sav";
constexpr const char kSaveShortName[] = "lmt.sav";

const char* const kDumpVariables[] = {
    "VELMORA_INPUT_RECORD", "VELMORA_DUMP_STATE", "VELMORA_AUDIO_WAV",
    "VELMORA_FP_SAVE",      "VELMORA_IRQ_LOG",    "VELMORA_SWI_LOG",
    "VELMORA_WRAM_TRACE",   "VELMORA_IWRAM_DUMP", "VELMORA_FRAME_PHASE"};

// The reports a session of this game leaves under their default names (the exit reports
// name both after the game code), and the seed proposals of the offline tools.
std::vector<std::string> fixed_report_files() {
  return {diag_default_miss_frag_name(kGameCode), diag_default_coverage_name(kGameCode),
          "vantrel_seed_proposals.toml"};
}

bool g_launcher_refused_without_display = false;

int32_t refuse_launcher_without_display(const char*, LauncherSettings*, const LauncherDescriptor*, const char*,
                                        const char*, char*, size_t) {
  std::fprintf(stderr, "[lmt] %s\n", kNoDisplayText);
  g_launcher_refused_without_display = true;
  return kRunWindowQuit;
}

// The launcher pass, then the preflight. When the launcher stayed away only because of its
// own "Skip launcher on boot" and the preflight then refuses, the launcher opens with the
// reason, so the way back to it never needs an edit of config.ini. False when the program
// ends here (*exit_code set).
bool pass_and_preflight(std::vector<std::string>& args, const RunOptions& options,
                        const LauncherEntry& launcher, const std::string& bios_sha1,
                        int* exit_code) {
  const std::vector<std::string> given = args;
  LauncherPassOutcome pass = launcher_pass_run(args, options, launcher);
  *exit_code = g_launcher_refused_without_display ? 1 : 0;
  if (pass.quit) return false;
  std::string refusal;
  if (!preflight_check(args, options, bios_sha1, &refusal)) return true;
  std::fprintf(stderr, "%s\n", refusal.c_str());
  *exit_code = 1;
  if (!pass.skipped_by_setting) return false;
  args = given;
  LauncherPassRequest request;
  request.show = true;
  request.start_note = refusal.rfind("[lmt] ", 0) == 0 ? refusal.substr(6) : refusal;
  pass = launcher_pass_run(args, options, launcher, request);
  *exit_code = pass.quit && !g_launcher_refused_without_display ? 0 : 1;
  if (pass.quit) return false;
  return !preflight_bios_and_rom(args, options, bios_sha1);
}

void remove_named_output(const char* variable) {
  const auto value = common::env_get(variable);
  if (!value || value->empty() || platform::is_discard_target(*value)) return;
  common::remove_regular_file(*value);
}

std::string current_folder() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

}  // namespace

void game_apply_environment_presets() {
  common::env_set_default("VELMORA_SELFHEAL_RECOMPILE", "0");
  common::env_set_default("VELMORA_MISS_FRAG", platform::null_device());
  common::env_set_default("VELMORA_COVERAGE_JSON", platform::null_device());
  common::env_set_default("VELMORA_SESSION_DIAGNOSTICS", "0");
  common::env_set_default("VELMORA_PRESENT_IN_PLACE", "0");
  common::env_set_default("VELMORA_HANG_WATCHDOG", "0");
  if (!common::env_on("VELMORA_ENABLE_TEST_INPUT"))
    common::env_unset("VELMORA_INPUT_REPLAY");
  if (!common::env_on("VELMORA_DEBUG_DUMPS"))
    for (const char* name : kDumpVariables) common::env_unset(name);
  common::env_cache_reset();
}

void remove_diagnostic_files_at_exit() {
  remove_named_output("VELMORA_MISS_FRAG");
  remove_named_output("VELMORA_COVERAGE_JSON");
  for (const std::string& name : fixed_report_files()) common::remove_regular_file(name);
}

bool wants_usage(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h")) return true;
  return false;
}

std::string game_usage_text() {
  std::string direct;
  for (const char* option : kDirectRunOptions) {
    const std::string name = option;
    if (name == "--help" || name == "-h") continue;
    direct += direct.empty() ? name : ", " + name;
  }
  return "usage: lumetide [--launcher | --no-launcher] [options]\n"
         "The launcher opens before the game unless --no-launcher (or VELMORA_NO_LAUNCHER=1) is\n"
         "given, the launcher's own setting skips it, or an option asks for a direct run:\n"
         "  " + direct + "\n"
         "game options:\n"
         "  --launcher                open the launcher before the game\n"
         "  --no-launcher             start the game without the launcher\n"
         "session options:\n" +
         cli_usage_text();
}

bool command_line_rejected(int argc, char** argv, std::string* error) {
  std::vector<char*> session_args;
  for (int i = 0; i < argc; ++i) {
    if (!argv[i]) continue;
    const std::string arg = argv[i];
    if (i > 0 && (arg == "--launcher" || arg == "--no-launcher")) continue;  // the shell's own
    session_args.push_back(argv[i]);
  }
  GameConfig scratch;
  return !parse_command_line(int(session_args.size()), session_args.data(), scratch, error);
}


bool is_launcher_mode(int argc, char** argv) {
  if (argc <= 1) return true;
  return argc == 2 && argv[1] && std::string(argv[1]) == "--launcher";
}

BatterySaveChoice choose_battery_save_path(const std::vector<std::string>& args,
                                           const std::string& exe_folder) {
  BatterySaveChoice choice;
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--save" || args[i] == "--save-path") {
      choice.path = args[i + 1];
      choice.explicit_path = true;
      return choice;
    }
  }
  const fs::path folder(exe_folder);
  const fs::path candidates[] = {folder / kSaveLongName, folder / kSaveShortName,
                                 folder / "saves" / kSaveShortName,
                                 folder / "saves" / kSaveLongName};
  for (const fs::path& candidate : candidates) {
    if (shell_path_exists(candidate.string())) {
      choice.path = candidate.string();
      return choice;
    }
  }
  std::error_code ec;
  fs::create_directories(folder / "saves", ec);
  choice.path = (folder / "saves" / kSaveShortName).string();
  return choice;
}

void append_launcher_mode_arguments(std::vector<std::string>& args,
                                    const BatterySaveChoice& save) {
  if (!save.explicit_path) {
    args.push_back("--save");
    args.push_back(save.path);
  }
  args.push_back("--window");
}

int game_main(int argc, char** argv, const GameShellLinks& links) {
  // Usage before anything else: asking for it touches no file and opens no window.
  if (wants_usage(argc, argv)) {
    std::fputs(game_usage_text().c_str(), stdout);
    return 0;
  }
  // The options are checked before anything is shown or opened: a typo is named at once,
  // not after the launcher or behind a missing-file message.
  std::string argument_error;
  if (command_line_rejected(argc, argv, &argument_error)) {
    std::fprintf(stderr, "[lmt] %s (lumetide --help lists the options)\n", argument_error.c_str());
    return 1;
  }
  game_apply_environment_presets();
  static bool exit_handler_registered = false;
  if (!exit_handler_registered) {
    std::atexit(&remove_diagnostic_files_at_exit);
    exit_handler_registered = true;
  }

  const ShellIdentity& identity = links.identity;
  RunOptions options = game_run_options(
      identity.game_rom_sha1.empty() ? nullptr : identity.game_rom_sha1.c_str(),
      identity.game_rom_crc32);
  options.seams = links.seams;

  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(argv[i] ? argv[i] : "");
  if (args.empty()) args.push_back("");
  const bool launcher_mode = is_launcher_mode(argc, argv);

  std::string exe_folder = platform::executable_folder(args[0].c_str());
  const bool exe_folder_known = fs::path(exe_folder).is_absolute();
  if (!exe_folder_known) exe_folder = current_folder();
  else platform::set_executable_folder(exe_folder);  // the launcher and host settings read it
  if (launcher_mode && exe_folder_known && ::chdir(exe_folder.c_str()) == 0) {
    // argv[0] as written may be relative to the old working folder; the shell and the
    // session look for their files beside it, so it names the program absolutely now.
    const std::string name = fs::path(args[0]).filename().string();
    args[0] = (fs::path(exe_folder) / (name.empty() ? "lumetide" : name)).string();
  }

  const BatterySaveChoice save = choose_battery_save_path(args, exe_folder);
  int result = 0;
  // The launcher checks the BIOS against the identity the game checks it against, and shows
  // the battery save the session will be given (otherwise the session uses the ROM's name).
  options.launcher_bios_sha1 = identity.retail_bios_sha1.c_str();
  if (launcher_mode || save.explicit_path) options.launcher_save_path = save.path.c_str();

  // The real launcher window without a display would open invisibly and never end.
  LauncherEntry launcher = links.launcher;
  g_launcher_refused_without_display = false;
  if (links.launcher_needs_display && launcher.run_window && !platform::display_available())
    launcher.run_window = &refuse_launcher_without_display;
  if (!pass_and_preflight(args, options, launcher, identity.retail_bios_sha1, &result)) return result;
  if (launcher_mode) append_launcher_mode_arguments(args, save);

  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const int argc_out = int(args.size());
  result = links.run_session ? links.run_session(argc_out, pointers.data(), options)
                             : run_game(argc_out, pointers.data(), options);
  if (result != 0 && launcher_mode)
    platform::message_box(kStartFailureCaption, kStartFailureText);
  return result;
}

}  // namespace velmora
