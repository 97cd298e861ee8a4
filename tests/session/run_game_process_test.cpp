// The session as a process: the lines it prints, its run limits, the battery save it keeps,
// the reports it leaves, and how it refuses bad input. Runs our own guest program on our
// own test BIOS through velmora_run, each in a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "session_process.h"

namespace {

namespace fs = std::filesystem;
using session_test::count_lines_with;
using session_test::headless_args;
using session_test::run_velmora;
using session_test::RunResult;

class SessionProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(rom_) || !fs::exists(bios_)) GTEST_SKIP() << "guest programs not built";
  }
  std::vector<std::string> args(int frames) const { return headless_args(rom_, bios_, frames); }
  RunResult run(const std::vector<std::string>& a, const session_test::Env& env = {}) {
    return run_velmora(dir_.path.string(), a, env);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path)) names.push_back(e.path().filename().string());
    return names;
  }
  std::string rom_ = session_test::guest_image("vblank_wait.gba");
  std::string bios_ = session_test::guest_image("test_bios.bin");
  test_support::ScratchDir dir_{"session"};
};

TEST_F(SessionProcess, HeadlessRunPrintsStartAndFinalLinesAndWritesTheFrame) {
  auto a = args(5);
  a.insert(a.end(), {"--dump-png", "out.png", "--dump-bmp", "out.bmp"});
  const RunResult r = run(a);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("bios_loaded sha1="), std::string::npos);
  EXPECT_NE(r.out.find("rom_loaded sha1=" + session_test::sha1_of_file(rom_)), std::string::npos);
  EXPECT_NE(r.out.find("\nfinal_pc=0x"), std::string::npos);
  EXPECT_NE(r.out.find(" ppu_frames=5 frames_presented=0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pal_nonzero="), std::string::npos);
  const auto png = test_support::read_binary(dir_.file("out.png"));
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  const auto bmp = test_support::read_binary(dir_.file("out.bmp"));
  EXPECT_EQ(bmp.size(), 54u + 240u * 160u * 3u);
}

TEST_F(SessionProcess, StepLimitCountsSlices) {
  for (int steps : {0, 5}) {
    std::vector<std::string> a = {"--rom", rom_, "--rom-sha1", session_test::sha1_of_file(rom_), "--bios", bios_,
                                  "--no-window", "--steps", std::to_string(steps)};
    const RunResult r = run(a);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(" steps=" + std::to_string(steps) + " "), std::string::npos) << r.out;
  }
}

TEST_F(SessionProcess, NoWindowAloneRunsOneFrame) {
  const RunResult r = run({"--rom", rom_, "--rom-sha1", session_test::sha1_of_file(rom_), "--bios", bios_, "--no-window"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(" ppu_frames=1 "), std::string::npos) << r.out;
}

// Bad input: one clear line, exit code 1, nothing left behind.
TEST_F(SessionProcess, RefusesBadInputWithOneLine) {
  const std::string rom_sha1 = session_test::sha1_of_file(rom_);
  const auto rom_bytes = test_support::read_binary(rom_);
  { std::ofstream(dir_.file("short.gba"), std::ios::binary).write(reinterpret_cast<const char*>(rom_bytes.data()), 100); }
  { std::ofstream(dir_.file("small_bios.bin"), std::ios::binary) << std::string(1000, '\0'); }
  { std::ofstream(dir_.file("header.gba"), std::ios::binary).write(reinterpret_cast<const char*>(rom_bytes.data()), 192); }
  { std::ofstream(dir_.file("notes.toml"), std::ios::binary) << "just some notes\n"; }
  fs::create_directory(dir_.path / "bios_folder");
  const std::string short_sha1 = session_test::sha1_of_file(dir_.file("short.gba"));
  const std::string header_sha1 = session_test::sha1_of_file(dir_.file("header.gba"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"digest", {"--rom", rom_, "--rom-sha1", std::string(40, '0'), "--bios", bios_, "--frames", "1"},
       "ROM SHA-1 mismatch"},
      {"bios size", {"--rom", rom_, "--rom-sha1", rom_sha1, "--bios", "small_bios.bin", "--frames", "1"},
       "size mismatch"},
      {"rom size", {"--rom", "short.gba", "--rom-sha1", short_sha1, "--bios", bios_, "--frames", "1"},
       "invalid ROM size: 100 bytes (a cartridge image holds more than its 192-byte header, at most 64 MiB): short.gba"},
      {"header only", {"--rom", "header.gba", "--rom-sha1", header_sha1, "--bios", bios_, "--frames", "1"},
       "invalid ROM size: 192 bytes (the cartridge header alone, no program): header.gba"},
      {"bios folder", {"--rom", rom_, "--rom-sha1", rom_sha1, "--bios", "bios_folder", "--frames", "1"},
       "open failed: bios_folder (is a directory)"},
      {"crc text", {"--rom", rom_, "--rom-sha1", rom_sha1, "--rom-crc32", "zz", "--bios", bios_, "--frames", "1"},
       "invalid --rom-crc32 value"},
      {"bare rom", {"hello.gba", "--rom-sha1", rom_sha1, "--bios", bios_, "--frames", "1"},
       "to run it, pass --rom hello.gba"},
      {"config not toml", {"--config", "notes.toml", "--rom", rom_, "--rom-sha1", rom_sha1, "--bios", bios_},
       "config file is not TOML (no [section] or key = value line): "},
      {"missing rom", {"--rom", "absent.gba", "--rom-sha1", rom_sha1, "--bios", bios_, "--frames", "1"},
       "ROM resolution failed"},
      {"debug port", {"--rom", rom_, "--rom-sha1", rom_sha1, "--bios", bios_, "--tcp", "70000"},
       "invalid --tcp value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = files();
    auto a = c.args;
    a.push_back("--no-window");
    const RunResult r = run(a);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << "a refused run must not run";
    // Registers of a guest that never ran would read as a verdict (r12=0: "passed").
    EXPECT_EQ(r.out.find("final_regs"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("run_speed"), std::string::npos) << r.out;
    // A refused run remembers no path either: bios.cfg and rom.cfg are written only for a
    // run whose files passed every check.
    for (const std::string& name : files()) {
      const bool known = std::find(before.begin(), before.end(), name) != before.end() ||
                         name == "stdout.txt" || name == "stderr.txt";
      EXPECT_TRUE(known) << "left behind: " << name;
    }
    EXPECT_EQ(count_lines_with(r.err, "[velmora:runtime] "), 1u) << r.err;
  }
}

// A run that passed its checks remembers its files; a later start that names neither takes
// them again and says where each came from.
TEST_F(SessionProcess, RememberedFilesAreNamedWhenTaken) {
  ASSERT_EQ(run(args(1)).exit_code, 0);
  EXPECT_EQ(session_test::slurp(dir_.file("bios.cfg")), bios_ + "\n");
  EXPECT_EQ(session_test::slurp(dir_.file("rom.cfg")), rom_ + "\n");
  const RunResult r = run({"--rom-sha1", session_test::sha1_of_file(rom_), "--no-window", "--frames", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("[velmora:runtime] GBA BIOS: " + bios_ +
                       " (from ./bios.cfg, remembered from an earlier run; --bios names another)\n"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[velmora:runtime] velmora_run: " + rom_ +
                       " (from ./rom.cfg, remembered from an earlier run; --rom names another)\n"),
            std::string::npos) << r.err;
  // Named on the command line: no such line.
  EXPECT_EQ(run(args(1)).err.find("remembered from an earlier run"), std::string::npos);
}

// A windowed run without a display says so in one line and ends with 1, instead of running
// where nobody sees it.
TEST_F(SessionProcess, WindowWithoutDisplayIsSaidInOneLine) {
  const RunResult r = run({"--rom", rom_, "--rom-sha1", session_test::sha1_of_file(rom_), "--bios", bios_},
                          {{"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(count_lines_with(r.err, "[velmora:runtime] no display available (DISPLAY and WAYLAND_DISPLAY are unset)"),
            1u) << r.err;
  EXPECT_EQ(r.out.find("final_regs"), std::string::npos) << r.out;
}

// Run where the README's first command would otherwise be run (the source tree), every file
// the driver writes is one git ignores: nothing of a test run ends up in a commit.
TEST_F(SessionProcess, FilesTheDriverWritesAreIgnoredInTheSourceTree) {
  const std::string source = VELMORA_SOURCE_DIR;
  if (std::system(("git -C '" + source + "' rev-parse --is-inside-work-tree >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "the source folder is not a git checkout";
  const RunResult r = run(args(30), {{"VELMORA_SELFHEAL_RECOMPILE", "1"}, {"VELMORA_SYNC_OVERLAY_HEAL", "1"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  size_t written = 0;
  for (const auto& e : fs::directory_iterator(dir_.path)) {
    std::string name = e.path().filename().string();
    if (name == "stdout.txt" || name == "stderr.txt") continue;
    ++written;
    if (e.is_directory()) name += "/";
    const std::string check = "git -C '" + source + "' check-ignore -q --no-index '" + name + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << name << " is not covered by .gitignore";
  }
  EXPECT_GE(written, 4u) << "bios.cfg, rom.cfg, the reports and the self-heal cache";
}

TEST_F(SessionProcess, HelpPrintsTheOptionsAndRunsNothing) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const RunResult r = run({flag});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Each option on one line with what it does; --screen lists its values.
    for (const char* line : {"usage: velmora_run", "  --break ADDR", "\n  --frames N                end the run after N frames\n",
                             "\n  --screen MODE             picture mode: raw, unlit, frontlit, backlit or classic\n",
                             "\n  --no-window               run without a window (alone: one frame)\n"})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << " in:\n" << r.out;
    EXPECT_EQ(r.out.find("final_regs"), std::string::npos);
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
}

// A frame or memory dump that cannot be written is one line; the run ends normally and its
// exit code says only whether the battery save was kept (the headless debug ending does the
// same: tests/debug_server/debug_process_test.cpp).
TEST_F(SessionProcess, UnwritableDumpIsOneLineAndLeavesTheExitCodeToTheSave) {
  auto a = args(2);
  a.insert(a.end(), {"--dump-png", "missing/out.png"});
  const RunResult r = run(a, {{"VELMORA_IWRAM_DUMP", "missing/iwram.bin"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count_lines_with(r.err, "[velmora:runtime] failed to write missing/out.png\n"), 1u) << r.err;
  EXPECT_EQ(count_lines_with(r.err, "[velmora:runtime] could not write IWRAM dump \"missing/iwram.bin\""), 1u) << r.err;
  EXPECT_NE(r.out.find("final_pc="), std::string::npos) << "the statistics still come";
  EXPECT_FALSE(fs::exists(dir_.path / "missing"));

  // A folder in the way is never replaced.
  fs::create_directory(dir_.path / "taken.png");
  a = args(2);
  a.insert(a.end(), {"--dump-png", "taken.png"});
  EXPECT_EQ(run(a).exit_code, 0);
  EXPECT_TRUE(fs::is_directory(dir_.path / "taken.png"));
}

TEST_F(SessionProcess, BatterySaveFlushesEverySixtyFramesAtMostAndReloads) {
  auto a = args(200);
  a.insert(a.end(), {"--save", "saves/game.sav"});  // a folder that does not exist yet
  const session_test::Env env = {{"VELMORA_SAVE_TYPE", "sram"}, {"VELMORA_EWRAM_DUMP", "ewram.bin"}};
  RunResult r = run(a, env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Dirty every frame: flushes at frames 60, 120 and 180 of the loop, then the final one.
  const size_t flushes = count_lines_with(r.out, "save_flushed path=\"saves/game.sav\" size=32768");
  EXPECT_GE(flushes, 2u) << r.out;
  EXPECT_LE(flushes, 200u / 60u + 1u) << r.out;
  const auto save = test_support::read_binary(dir_.file("saves/game.sav"));
  ASSERT_EQ(save.size(), 32768u);
  const auto ewram = test_support::read_binary(dir_.file("ewram.bin"));
  ASSERT_EQ(ewram.size(), 262144u);
  EXPECT_EQ(save[0], ewram[12]) << "the final flush holds the last frame's write";
  EXPECT_FALSE(fs::exists(dir_.path / "saves/game.sav.tmp"));

  r = run(a, env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("save_loaded path=\"saves/game.sav\" size=32768/32768"), std::string::npos) << r.out;
}

// A save path that can never be written is refused before the guest runs, not at the first
// flush after the player has played.
TEST_F(SessionProcess, UnusableSavePathIsRefusedAtStart) {
  { std::ofstream(dir_.file("plain_file")) << "x"; }
  fs::create_directory(dir_.path / "folder.sav");
  struct Case {
    const char* save;
    const char* message;
  };
  const Case cases[] = {
      {"plain_file/sub/game.sav",
       "[velmora:runtime] cannot keep the battery save at plain_file/sub/game.sav: plain_file is "
       "not a folder"},
      {"folder.sav",
       "[velmora:runtime] cannot keep the battery save at folder.sav: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    auto a = args(70);
    a.insert(a.end(), {"--save-path", c.save});
    const RunResult r = run(a, {{"VELMORA_SAVE_TYPE", "sram"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << "the guest must not run";
  }
  EXPECT_TRUE(fs::is_regular_file(dir_.path / "plain_file"));
  EXPECT_TRUE(fs::is_empty(dir_.path / "folder.sav"));
}

TEST_F(SessionProcess, SaveFileLargerThanTheChipIsRefusedAndKept) {
  { std::ofstream(dir_.file("big.sav"), std::ios::binary) << std::string(32769, 'S'); }
  auto a = args(70);
  a.insert(a.end(), {"--save", "big.sav"});
  const RunResult r = run(a, {{"VELMORA_SAVE_TYPE", "sram"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("save file too large: big.sav (32769 bytes, SRAM is 32768 bytes)"), std::string::npos)
      << r.err;
  EXPECT_EQ(test_support::read_binary(dir_.file("big.sav")).size(), 32769u);
}

TEST_F(SessionProcess, KillDuringTheRunNeverLeavesAPartialSave) {
  auto a = args(1000000);
  a.insert(a.end(), {"--save", "game.sav"});
  const session_test::Env env = {{"VELMORA_SAVE_TYPE", "sram"}};
  for (int delay_ms : {30, 90, 170, 260, 400}) {
    const pid_t pid = session_test::spawn_velmora(dir_.path.string(), a, env);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code ec;
    if (fs::exists(dir_.path / "game.sav")) {
      EXPECT_EQ(fs::file_size(dir_.path / "game.sav", ec), 32768u) << "after " << delay_ms << " ms";
    }
  }
  EXPECT_TRUE(fs::exists(dir_.path / "game.sav")) << "no flush happened in 400 ms of running";
}

// What killed writes left beside the save and the states goes at the next start, also beside
// a state file the run names; a write that may still be running keeps its file, and so does
// one of a file this run does not name.
TEST_F(SessionProcess, TemporaryFilesOfKilledWritesGoAtStart) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child), running = std::to_string(::getpid());
  fs::copy_file(rom_, dir_.path / "game.gba");
  for (const std::string& name : {"game.sav.tmp." + gone + ".0", "game.state3.tmp." + gone + ".2",
                                  "game.suspend.state.tmp." + gone + ".0", "game.sav.tmp." + running + ".0",
                                  "end.state.tmp." + gone + ".4", "other.state.tmp." + gone + ".0"})
    std::ofstream(dir_.file(name)) << "partial";
  auto a = headless_args(dir_.file("game.gba"), bios_, 5);
  a.insert(a.end(), {"--save", "game.sav", "--exit-state", "end.state"});
  const RunResult r = run(a, {{"VELMORA_SAVE_TYPE", "sram"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("[velmora:runtime] removed 4 temporary file(s) left by interrupted writes"), std::string::npos)
      << r.err;
  std::vector<std::string> left;
  for (const std::string& name : files())
    if (name.find(".tmp.") != std::string::npos) left.push_back(name);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"game.sav.tmp." + running + ".0", "other.state.tmp." + gone + ".0"}));
}

TEST_F(SessionProcess, ExitReportsUseTheirNamesAndTheDiscardTarget) {
  RunResult r = run(args(3), {{"VELMORA_IWRAM_DUMP", "iwram.bin"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("iwram_dump_saved path=\"iwram.bin\" bytes=32768\n"), std::string::npos) << r.out;
  EXPECT_EQ(test_support::read_binary(dir_.file("iwram.bin")).size(), 32768u);
  EXPECT_TRUE(fs::exists(dir_.path / "vantrel_coverage_VTST.json"));
  EXPECT_TRUE(fs::exists(dir_.path / "vantrel_master_misses_VTST.toml.frag"));
  fs::remove(dir_.path / "vantrel_coverage_VTST.json");
  fs::remove(dir_.path / "vantrel_master_misses_VTST.toml.frag");

  fs::create_directory(dir_.path / "a_folder");
  r = run(args(3), {{"VELMORA_MISS_FRAG", "NUL"}, {"VELMORA_COVERAGE_JSON", "NUL"}, {"VELMORA_VRAM_DUMP", "a_folder"}});
  EXPECT_EQ(r.exit_code, 0) << "a dump not written is one line; the exit code is the battery save's";
  EXPECT_NE(r.err.find("could not write VRAM dump \"a_folder\""), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_directory(dir_.path / "a_folder"));
  EXPECT_FALSE(fs::exists(dir_.path / "vantrel_coverage_VTST.json"));
  EXPECT_FALSE(fs::exists(dir_.path / "NUL"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Status lines say what this build does: with empty dispatch tables the interpreter runs
// the guest and no recompiler heals the misses.
TEST_F(SessionProcess, StatusLinesSayWhatThisBuildDoes) {
  const RunResult r = run(args(2));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("cpu_backend=interpreter (no generated code in this build)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("bios_backend=LLE (BIOS code interpreted: no generated code in this build)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("recompiled BIOS"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("self_heal: missing static coverage detected; running the missed code on the interpreter "
                       "(no self-heal recompiler is running)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("static-recompiled"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("healing in the background"), std::string::npos) << r.err;

  const RunResult forced = run(args(2), {{"VELMORA_FORCE_INTERP", "1"}});
  ASSERT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_NE(forced.err.find("cpu_backend=interpreter (VELMORA_FORCE_INTERP)\n"), std::string::npos) << forced.err;

  // As users leave it, self-heal compiles what the interpreter starts with, the BIOS included.
  const RunResult as_left = run(args(2), {{"VELMORA_SELFHEAL_RECOMPILE", session_test::kUnsetValue}});
  ASSERT_EQ(as_left.exit_code, 0) << as_left.err;
  EXPECT_NE(as_left.err.find("cpu_backend=interpreter until self-heal compiles what runs (no generated code in this "
                             "build)\n"),
            std::string::npos)
      << as_left.err;
  EXPECT_NE(as_left.out.find("bios_backend=LLE (BIOS code interpreted until self-heal compiles it: no generated "
                             "code in this build)\n"),
            std::string::npos)
      << as_left.out;
  EXPECT_NE(as_left.out.find("self_heal_recompile=ENABLED"), std::string::npos) << as_left.out;
}

// Switches of features this build lacks are not silently ignored: each one that is on
// gives exactly one line, and the feature writes nothing. Switches of features it has give
// no such line.
TEST_F(SessionProcess, DeferredFeatureSwitchesSayTheyAreNotAvailable) {
  struct Case {
    const char* variable;
    const char* value;
    bool requested;
  };
  const Case cases[] = {
      {"VELMORA_SELFHEAL_RECOMPILE", "off", false},
      {"VELMORA_DEMO_INPUT", "walk", false},
      {"VELMORA_FRAME_PHASE", "phase.csv", false},
      {"VELMORA_WS_SIDECAR", "1", false},
      {"VELMORA_WS_PROBE_PAINTBLOCK", "0x08001234", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    const auto before = files();
    const RunResult r = run(args(2), {{c.variable, c.value}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string line = std::string("[velmora:runtime] ") + c.variable + " is set: ";
    EXPECT_EQ(count_lines_with(r.err, line), c.requested ? 1u : 0u) << r.err;
    EXPECT_EQ(r.err.find("not available in this build") != std::string::npos, c.requested) << r.err;
    for (const std::string& name : files()) {
      const bool known = std::find(before.begin(), before.end(), name) != before.end() ||
                         name.rfind("vantrel_", 0) == 0 || name == "bios.cfg" || name == "rom.cfg" ||
                         name == "stdout.txt" || name == "stderr.txt";
      EXPECT_TRUE(known) << "written: " << name;
    }
  }
}

// A headless run records the keys the guest saw, and the recording replays.
TEST_F(SessionProcess, HeadlessRecordingReplays) {
  RunResult r = run(args(5), {{"VELMORA_INPUT_RECORD", "keys.txt"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("input_record=ENABLED path=\"keys.txt\""), std::string::npos) << r.out;
  const auto bytes = test_support::read_binary(dir_.file("keys.txt"));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.rfind("# velmora-keyinput-v1\n# frame,keyinput_active_low\n", 0), 0u) << text;
  EXPECT_EQ(count_lines_with(text, "#"), 2u) << text;
  EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 3) << "no key record: " << text;
  EXPECT_NE(text.find(",0x03FF\n"), std::string::npos) << text;

  r = run(args(5), {{"VELMORA_INPUT_REPLAY", "keys.txt"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("input_replay=ENABLED path=\"keys.txt\" events=1\n"), std::string::npos) << r.out;
}

}  // namespace
