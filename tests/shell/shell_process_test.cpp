// The game executable as a process in a scratch folder: with a copy of it beside the files
// it looks for, the launcher skipped through VELMORA_NO_LAUNCHER. The real program checks
// against this build's identity; the shell probe is the same shell with stand-in digests
// and a session stand-in that prints the arguments it receives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "apps/lumetide/shell_test_identity.h"
#include "support/child_process.h"
#include "test_support.h"

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

using test_support::read_text;
using test_support::write_binary;

using RunResult = test_support::ChildResult;

// Copies the named build product into the folder and runs it there with the arguments and
// extra environment; output collected from files beside the folder.
RunResult run_program(const char* name, const fs::path& folder, const Args& args,
                      const std::vector<std::pair<std::string, std::string>>& env) {
  const fs::path built = fs::path(VELMORA_BUILD_DIR) / "bin" / name;
  if (!fs::exists(built)) {
    ADD_FAILURE() << "build product missing: " << built;
    return {};
  }
  const fs::path program = folder / name;
  fs::copy_file(built, program, fs::copy_options::overwrite_existing);
  test_support::ChildLaunch launch;
  launch.program = program.string();
  launch.argv = {"./" + std::string(name)};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.working_folder = folder.string();
  launch.unset = {"VELMORA_MISS_FRAG", "VELMORA_COVERAGE_JSON"};
  launch.set = {{"VELMORA_NO_LAUNCHER", "1"}};
  launch.set.insert(launch.set.end(), env.begin(), env.end());
  launch.stdout_path = folder.string() + ".out";
  launch.stderr_path = folder.string() + ".err";
  RunResult result = test_support::run_child(launch);
  fs::remove(launch.stdout_path);
  fs::remove(launch.stderr_path);
  return result;
}

std::vector<std::string> lines_after(const std::string& text, const std::string& marker) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  bool seen = false;
  while (std::getline(in, line)) {
    if (seen) lines.push_back(line);
    if (line == marker) seen = true;
  }
  return lines;
}

}  // namespace

TEST(ShellProcess, RealProgramStopsWithoutTheRightBios) {
  test_support::ScratchDir dir("shell_proc");
  // Nothing beside it: the BIOS message and nothing about the ROM.
  RunResult run = run_program("lumetide", dir.path, {}, {});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "[lmt] Retail GBA BIOS required: select it in the launcher or pass --bios.\n");
  // Launcher mode made the program's folder the working folder and prepared saves/.
  EXPECT_TRUE(fs::is_directory(dir.file("saves")));

  write_binary(dir.file("gba_bios.bin"), std::vector<uint8_t>(16000, 0));
  run = run_program("lumetide", dir.path, {"--window"}, {});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "[lmt] BIOS identity rejected: BIOS size mismatch: expected 16384 bytes, got 16000\n");

  // A 16 KiB file that is not the retail dump.
  write_binary(dir.file("gba_bios.bin"), shell_test_identity::bios_image());
  run = run_program("lumetide", dir.path, {}, {});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("[lmt] BIOS identity rejected: BIOS SHA-1 mismatch", 0), 0u) << run.err;
}

// Asking for the options prints them and does nothing else: no launcher, no session, no
// saves/ folder, whatever else stands on the line.
TEST(ShellProcess, HelpPrintsTheOptionsAndTouchesNothing) {
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"--launcher", "--help"},
                           Args{"--rom", "missing.gba", "--help"}}) {
    test_support::ScratchDir dir("shell_proc");
    const RunResult run = run_program("lumetide", dir.path, args, {});
    EXPECT_EQ(run.exit_code, 0) << args.front();
    EXPECT_EQ(run.out.rfind("usage: lumetide", 0), 0u) << run.out;
    for (const char* option : {"--no-launcher             start the game without the launcher\n", "--rom TEXT",
                               "--bios TEXT", "--save-path TEXT",
                               "--screen MODE             picture mode: raw, unlit, frontlit, backlit or classic\n"})
      EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"lumetide"}) << args.front();
  }
}

// An option the session would refuse is named before the launcher, the BIOS check or any
// file: the player learns of the typo, not of a missing dump.
TEST(ShellProcess, BadOptionIsNamedBeforeAnythingElse) {
  const struct {
    Args args;
    const char* message;
  } cases[] = {
      {{"--version"}, "unknown argument --version"},
      {{"--no-launcher", "--frames", "abc"}, "invalid --frames value"},
      {{"--screen", "lcd"}, "invalid --screen value (expected raw, unlit, frontlit, backlit or classic)"},
      // A file manager passes the ROM as a bare word: named, and pointed at --rom.
      {{"hello.gba"}, "a bare file name is read as the per-game configuration file, and hello.gba looks like a ROM "
                      "or BIOS image: to run it, pass --rom hello.gba"},
  };
  for (const auto& c : cases) {
    test_support::ScratchDir dir("shell_proc");
    const RunResult run = run_program("lumetide", dir.path, c.args, {});
    EXPECT_EQ(run.exit_code, 1) << c.message;
    EXPECT_EQ(run.err.rfind(std::string("[lmt] ") + c.message, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("lumetide --help lists the options"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.file("saves"))) << c.message;
  }
}

// With no display (a terminal or ssh session) the launcher would open nowhere and never end:
// the start says so in one line and ends with 1.
TEST(ShellProcess, NoDisplayIsSaidInOneLine) {
  test_support::ScratchDir dir("shell_proc");
  const fs::path program = dir.path / "lumetide";
  fs::copy_file(fs::path(VELMORA_BUILD_DIR) / "bin" / "lumetide", program);
  test_support::ChildLaunch launch;
  launch.program = program.string();
  launch.argv = {"./lumetide"};
  launch.working_folder = dir.path.string();
  launch.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "VELMORA_NO_LAUNCHER",
                  "VELMORA_MISS_FRAG", "VELMORA_COVERAGE_JSON"};
  launch.stdout_path = dir.file("out.txt");
  launch.stderr_path = dir.file("err.txt");
  const RunResult run = test_support::run_child(launch, 60);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "[lmt] no display available (DISPLAY and WAYLAND_DISPLAY are unset): the launcher needs a window; run "
            "headless with --no-window --frames N (or --tcp PORT for a debug session)\n");
}

TEST(ShellProcess, ProbeStopsAtEachRomFault) {
  test_support::ScratchDir dir("shell_proc");
  write_binary(dir.file("bios/gba_bios.bin"), shell_test_identity::bios_image());
  std::vector<uint8_t> rom = shell_test_identity::rom_image();
  const std::string rom_name = "Morvessa - Lumetide(US)(Tervano)(64Mb).gba";

  RunResult run = run_program("lumetide_shell_probe", dir.path, {}, {});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "[lmt] ROM required: select it in the launcher or pass --rom.\n");

  std::vector<uint8_t> bad = rom;
  bad.resize(4u << 20);
  write_binary(dir.file(rom_name), bad);
  run = run_program("lumetide_shell_probe", dir.path, {}, {});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "[lmt] Expected the 8 MiB USA KW7E ROM; select it in the launcher or pass --rom.\n");

  bad = rom;
  std::memcpy(bad.data() + 0xAC, "KW7J", 4);
  write_binary(dir.file(rom_name), bad);
  run = run_program("lumetide_shell_probe", dir.path, {}, {});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "[lmt] Game code mismatch at 0xAC; expected 'KW7E'.\n");

  bad = rom;
  bad[0x200] ^= 0xFF;
  write_binary(dir.file(rom_name), bad);
  run = run_program("lumetide_shell_probe", dir.path, {}, {});
  EXPECT_EQ(run.exit_code, 1);
  const std::string expected = shell_test_identity::sha1_hex(rom);
  const std::string got = shell_test_identity::sha1_hex(bad);
  EXPECT_EQ(run.err, "[lmt] ROM SHA-1 mismatch; expected " + expected + ", got " + got + ".\n");
  // No start was attempted.
  EXPECT_EQ(run.out, "");
}

TEST(ShellProcess, ProbeStartsWithCheckedFilesAndCleansUpAtExit) {
  test_support::ScratchDir dir("shell_proc");
  write_binary(dir.file("gba_bios.bin"), shell_test_identity::bios_image());
  const std::string rom_name = "Morvessa - Lumetide (USA).gba";
  write_binary(dir.file(rom_name), shell_test_identity::rom_image());
  std::ofstream(dir.file("lmt.sav")) << "save";
  std::ofstream(dir.file("vantrel_coverage_KW7E.json")) << "{}";
  std::ofstream(dir.file("user.frag")) << "frag";
  fs::create_directory(dir.file("vantrel_seed_proposals.toml"));

  // Launcher mode: the checked files, then the battery save and the window.
  const fs::path folder = fs::canonical(dir.path);
  RunResult run = run_program("lumetide_shell_probe", dir.path, {"--launcher"},
                              {{"VELMORA_MISS_FRAG", "user.frag"}});
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::string> expected_args = {
      (folder / "lumetide_shell_probe").string(), "--rom", (folder / rom_name).string(),
      "--bios", (folder / "gba_bios.bin").string(), "--rom-sha1",
      shell_test_identity::sha1_hex(shell_test_identity::rom_image()), "--save",
      (folder / "lmt.sav").string(), "--window"};
  EXPECT_EQ(lines_after(run.out, "session_args"), expected_args);
  // The failed start in launcher mode is reported once.
  EXPECT_NE(run.err.find("The game could not start. Check your ROM and GBA BIOS dumps."),
            std::string::npos);
  // The exit handler removed the report files, and only regular files.
  EXPECT_FALSE(fs::exists(dir.file("vantrel_coverage_KW7E.json")));
  EXPECT_FALSE(fs::exists(dir.file("user.frag")));
  EXPECT_TRUE(fs::is_directory(dir.file("vantrel_seed_proposals.toml")));
  EXPECT_TRUE(fs::exists(dir.file("lmt.sav")));

  // A start with arguments: no --save or --window added, no message box.
  run = run_program("lumetide_shell_probe", dir.path, {"--frames", "5"}, {});
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::string> args = lines_after(run.out, "session_args");
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(args[1], "--frames");
  EXPECT_EQ(args.back(), shell_test_identity::sha1_hex(shell_test_identity::rom_image()));
  EXPECT_EQ(std::count(args.begin(), args.end(), "--window"), 0);
  EXPECT_EQ(run.err.find("could not start"), std::string::npos);
}
