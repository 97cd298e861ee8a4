// The game's main, piece by piece in-process: environment presets, the exit handler's
// deletions, launcher mode, the battery-save choice and the launch options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "common/digest.h"
#include "common/env.h"
#include "diagnostics/exit_reports.h"
#include "launcher/host_notes.h"
#include "platform/platform.h"
#include "session/session_test_util.h"
#include "shell/game_entry.h"
#include "test_support.h"

using namespace velmora;
using test_support::ScopedEnv;
using Args = std::vector<std::string>;

namespace {

const char* const kDumpVariables[] = {
    "VELMORA_INPUT_RECORD", "VELMORA_DUMP_STATE", "VELMORA_AUDIO_WAV",
    "VELMORA_FP_SAVE",      "VELMORA_IRQ_LOG",    "VELMORA_SWI_LOG",
    "VELMORA_WRAM_TRACE",   "VELMORA_IWRAM_DUMP", "VELMORA_FRAME_PHASE"};

// Runs a body with the working folder moved, and restores it.
struct ScopedChdir {
  std::filesystem::path old = std::filesystem::current_path();
  explicit ScopedChdir(const std::filesystem::path& to) { std::filesystem::current_path(to); }
  ~ScopedChdir() { std::filesystem::current_path(old); }
};

void touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(ShellEntry, EnvironmentPresets) {
  struct Case {
    const char* debug_dumps;  // null: unset
    const char* test_input;
    bool dumps_kept;
    bool replay_kept;
  };
  const Case cases[] = {
      {nullptr, nullptr, false, false},
      {"1", "1", true, true},
      {"1 ", "true", false, false},
      {"true", "11", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("dumps=") + (c.debug_dumps ? c.debug_dumps : "unset"));
    std::vector<std::unique_ptr<ScopedEnv>> env;
    env.push_back(std::make_unique<ScopedEnv>(
        "VELMORA_DEBUG_DUMPS", c.debug_dumps ? std::optional<std::string>(c.debug_dumps) : std::nullopt));
    env.push_back(std::make_unique<ScopedEnv>(
        "VELMORA_ENABLE_TEST_INPUT", c.test_input ? std::optional<std::string>(c.test_input) : std::nullopt));
    env.push_back(std::make_unique<ScopedEnv>("VELMORA_INPUT_REPLAY", "keys.txt"));
    for (const char* name : kDumpVariables)
      env.push_back(std::make_unique<ScopedEnv>(name, "out.bin"));
    env.push_back(std::make_unique<ScopedEnv>("VELMORA_MISS_FRAG", std::nullopt));
    env.push_back(std::make_unique<ScopedEnv>("VELMORA_COVERAGE_JSON", "mine.json"));
    env.push_back(std::make_unique<ScopedEnv>("VELMORA_HANG_WATCHDOG", std::nullopt));
    env.push_back(std::make_unique<ScopedEnv>("VELMORA_SELFHEAL_RECOMPILE", "1"));

    game_apply_environment_presets();
    for (const char* name : kDumpVariables) EXPECT_EQ(common::env_is_set(name), c.dumps_kept) << name;
    EXPECT_EQ(common::env_is_set("VELMORA_INPUT_REPLAY"), c.replay_kept);
    // Presets fill what is unset and never replace the user's value.
    EXPECT_EQ(common::env_get("VELMORA_MISS_FRAG"), std::string(platform::null_device()));
    EXPECT_EQ(common::env_get("VELMORA_COVERAGE_JSON"), std::string("mine.json"));
    EXPECT_EQ(common::env_get("VELMORA_HANG_WATCHDOG"), std::string("0"));
    EXPECT_EQ(common::env_get("VELMORA_SELFHEAL_RECOMPILE"), std::string("1"));
  }
  common::env_cache_reset();
}

TEST(ShellEntry, ExitHandlerDeletesOnlyRegularFiles) {
  test_support::ScratchDir dir("shell_exit");
  ScopedChdir cd(dir.path);
  // The reports a session of this game writes under their default names: the exit handler
  // deletes exactly those.
  {
    ScopedEnv no_frag("VELMORA_MISS_FRAG", std::nullopt);
    ScopedEnv no_coverage("VELMORA_COVERAGE_JSON", std::nullopt);
    ExitReportContext ctx;
    ctx.game_code = "KW7E";
    ctx.writers.write_proposal = [](const char* path) { touch(path); };
    ctx.writers.write_coverage = [](const char* path) {
      touch(path);
      return true;
    };
    ::testing::internal::CaptureStdout();
    diag_write_exit_reports(ctx);
    ::testing::internal::GetCapturedStdout();
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("vantrel_coverage_KW7E.json")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("vantrel_master_misses_KW7E.toml.frag")));
  std::filesystem::create_directory(dir.file("vantrel_seed_proposals.toml"));
  touch(dir.file("mine.frag"));
  std::filesystem::create_directory(dir.file("folder.json"));
  touch(dir.file("keep.txt"));
  ScopedEnv frag("VELMORA_MISS_FRAG", dir.file("mine.frag"));
  ScopedEnv coverage("VELMORA_COVERAGE_JSON", dir.file("folder.json"));

  remove_diagnostic_files_at_exit();
  EXPECT_FALSE(std::filesystem::exists(dir.file("vantrel_coverage_KW7E.json")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("vantrel_master_misses_KW7E.toml.frag")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("mine.frag")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("vantrel_seed_proposals.toml")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.json")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("keep.txt")));

  // The presets' discard target is left alone.
  ScopedEnv null_frag("VELMORA_MISS_FRAG", std::string(platform::null_device()));
  remove_diagnostic_files_at_exit();
  EXPECT_TRUE(std::filesystem::exists(platform::null_device()));
}

TEST(ShellEntry, LauncherMode) {
  session_test::Argv none({});
  session_test::Argv launcher({"--launcher"});
  session_test::Argv launcher_and_more({"--launcher", "--window"});
  session_test::Argv other({"--window"});
  EXPECT_TRUE(is_launcher_mode(none.argc(), none.argv()));
  EXPECT_TRUE(is_launcher_mode(launcher.argc(), launcher.argv()));
  EXPECT_FALSE(is_launcher_mode(launcher_and_more.argc(), launcher_and_more.argv()));
  EXPECT_FALSE(is_launcher_mode(other.argc(), other.argv()));
}

TEST(ShellEntry, BatterySaveCandidateOrder) {
  test_support::ScratchDir dir("shell_save");
  const std::string folder = dir.path.string();
  const std::string long_name = "Morvessa - Lumetide(US)(Tervano)(64Mb).sav";

  // An explicit path wins and nothing is created; a value-less option in last place does
  // not count.
  BatterySaveChoice choice = choose_battery_save_path({"x", "--save-path", "my.sav"}, folder);
  EXPECT_EQ(choice.path, "my.sav");
  EXPECT_TRUE(choice.explicit_path);
  EXPECT_FALSE(std::filesystem::exists(dir.file("saves")));

  // Nothing exists: the saves folder is made and saves/lmt.sav chosen.
  choice = choose_battery_save_path({"x", "--save"}, folder);
  EXPECT_FALSE(choice.explicit_path);
  EXPECT_EQ(choice.path, dir.file("saves/lmt.sav"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("saves")));

  // Each candidate, from the last in order to the first, takes over once it exists.
  const std::vector<std::string> in_order = {dir.file(long_name), dir.file("lmt.sav"),
                                             dir.file("saves/lmt.sav"),
                                             dir.file("saves/" + long_name)};
  for (size_t i = in_order.size(); i-- > 0;) {
    touch(in_order[i]);
    EXPECT_EQ(choose_battery_save_path({"x"}, folder).path, in_order[i]);
  }
}

TEST(ShellEntry, LauncherModeArguments) {
  Args args = {"x", "--rom", "r.gba"};
  append_launcher_mode_arguments(args, {"saves/lmt.sav", false});
  EXPECT_EQ(args, (Args{"x", "--rom", "r.gba", "--save", "saves/lmt.sav", "--window"}));
  args = {"x"};
  append_launcher_mode_arguments(args, {"mine.sav", true});
  EXPECT_EQ(args, (Args{"x", "--window"}));

}

namespace {

struct SeenByLauncher {
  std::string save_path;
  BiosStatus bios{};
};
SeenByLauncher g_seen;

// The launcher as the game's main opens it: records the battery save the card would show
// and asks the BIOS check the card's system page would ask, then quits.
int32_t seeing_window(const char*, LauncherSettings*, const LauncherDescriptor* descriptor,
                      const char*, const char*, char*, size_t) {
  g_seen.save_path = descriptor->save_path ? descriptor->save_path : "";
  const std::string bios = (std::filesystem::current_path() / "gba_bios.bin").string();
  descriptor->bios_verify(bios.c_str(), &g_seen.bios);
  return kRunWindowQuit;
}

}  // namespace

TEST(ShellEntry, TheLauncherChecksTheLinkedIdentityAndShowsTheGamesSave) {
  test_support::ScratchDir dir("shell_launcher_identity");
  ScopedChdir here(dir.path);
  std::vector<uint8_t> bios(16384, 0x33);
  std::ofstream(dir.file("gba_bios.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bios.data()), std::streamsize(bios.size()));
  uint8_t digest[20];
  common::sha1(bios.data(), bios.size(), digest);

  GameShellLinks links;
  links.launcher = LauncherEntry{nullptr, &seeing_window};
  links.identity.retail_bios_sha1 = common::to_hex(digest, 20);  // a probe's stand-in
  links.run_session = [](int, char**, const RunOptions&) { return 0; };
  std::string program = dir.file("lumetide");
  char* argv[] = {program.data(), nullptr};
  EXPECT_EQ(game_main(1, argv, links), 0) << "quit";
  platform::reset_executable_folder();
  EXPECT_EQ(g_seen.bios.ok, 1) << g_seen.bios.message;
  EXPECT_STREQ(g_seen.bios.message, "Retail Game Boy Advance BIOS verified (16 KB).");
  EXPECT_EQ(g_seen.save_path, dir.file("saves/lmt.sav")) << "the file the session is given";

  // An explicit save is the one shown, also outside launcher mode.
  std::string save = "--save", mine = dir.file("mine.sav"), keep = "--launcher";
  char* explicit_argv[] = {program.data(), save.data(), mine.data(), keep.data(), nullptr};
  EXPECT_EQ(game_main(4, explicit_argv, links), 0);
  platform::reset_executable_folder();
  EXPECT_EQ(g_seen.save_path, mine);
}

namespace {

struct StartNoteWindow {
  int calls = 0;
  std::string start_note;
  int32_t skip_launcher = -1;
  int32_t result = kRunWindowQuit;
};
StartNoteWindow g_note_window;

// The launcher as the shell opens it after a refused start: what it was told and whether
// "Skip launcher on boot" is there to untick.
int32_t note_window(const char*, LauncherSettings* settings, const LauncherDescriptor*,
                    const char*, const char*, char*, size_t) {
  ++g_note_window.calls;
  const LauncherHostNotes notes = launcher_host_notes();
  g_note_window.start_note = notes.start ? notes.start : "";
  g_note_window.skip_launcher = settings->skip_launcher;
  return g_note_window.result;
}

}  // namespace

// "Skip launcher on boot" with no BIOS to start with: the preflight's refusal is said, and
// the launcher it points to opens with the reason (a mend: the start-up's order alone would
// end the program there, and the only way back would be an edit of config.ini). Asked to
// stay away (--no-launcher) or not skipped by the setting, the refusal still ends the start.
TEST(ShellEntry, ALauncherSkippedByItsSettingOpensWhenTheStartIsRefused) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    int32_t window_result;
    int exit_code;
    int windows;
  };
  const Row rows[] = {
      {"skipped by the setting: the launcher opens, Quit ends", {}, kRunWindowQuit, 0, 1},
      {"skipped by the setting, Play with nothing chosen: refused again", {}, kRunWindowPlay, 1, 1},
      {"skipped by --no-launcher: refused", {"--no-launcher"}, kRunWindowQuit, 1, 0},
      {"a direct run: refused", {"--frames", "5"}, kRunWindowQuit, 1, 0},
  };
  const std::string refusal = "Retail GBA BIOS required: select it in the launcher or pass --bios.";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test_support::ScratchDir dir("shell_skip_refused");
    ScopedChdir here(dir.path);
    ScopedEnv no_launcher("VELMORA_NO_LAUNCHER", std::nullopt);
    std::ofstream(dir.file("config.ini")) << "[Launcher]\nskip_launcher = 1\n";
    g_note_window = StartNoteWindow{};
    g_note_window.result = row.window_result;
    GameShellLinks links;
    links.launcher = LauncherEntry{nullptr, &note_window};
    links.identity.retail_bios_sha1 = std::string(40, 'a');
    int sessions = 0;
    links.run_session = [&](int, char**, const RunOptions&) { return ++sessions, 0; };
    std::vector<std::string> words = {dir.file("lumetide")};
    words.insert(words.end(), row.args.begin(), row.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    const int code = game_main(int(words.size()), argv.data(), links);
    const std::string err = testing::internal::GetCapturedStderr();
    platform::reset_executable_folder();
    EXPECT_EQ(code, row.exit_code) << err;
    EXPECT_EQ(sessions, 0);
    EXPECT_EQ(g_note_window.calls, row.windows);
    EXPECT_EQ(err.rfind("[lmt] " + refusal + "\n", 0), 0u) << err;
    if (row.windows > 0) {
      EXPECT_EQ(g_note_window.start_note, refusal) << "the launcher shows why";
      EXPECT_EQ(g_note_window.skip_launcher, 1) << "the setting is there to untick";
    }
    EXPECT_EQ(launcher_host_notes().start, nullptr) << "the notes end with the window";
  }
}
