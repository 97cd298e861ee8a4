// The game's own start path as a process: lumetide_game_probe is the game's entry, shell and
// session with the stand-in identity of shell_test_identity.h, started the way a player or
// a script starts the game. Each run gets a folder holding nothing but the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/lumetide/shell_test_identity.h"
#include "debug_server/debug_client.h"
#include "support/child_process.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::read_text;
using test_support::write_binary;

using RunResult = test_support::ChildResult;

struct Launch {
  std::string program;               // the file executed
  std::string argv0;                 // what the program is told it was started as
  std::vector<std::string> args;     // after argv[0]
  std::string working_folder;
  std::vector<std::pair<std::string, std::string>> env;
};

// The game probe copied into `folder`; its path.
std::string install_probe(const fs::path& folder) {
  const fs::path built = fs::path(VELMORA_BUILD_DIR) / "bin" / "lumetide_game_probe";
  fs::create_directories(folder);
  const fs::path program = folder / "lumetide_game_probe";
  fs::copy_file(built, program, fs::copy_options::overwrite_existing);
  return program.string();
}

// A child still running after `timeout_seconds` (0: no limit) is killed.
RunResult run(const Launch& launch, const fs::path& output_stem, int timeout_seconds = 0) {
  test_support::ChildLaunch child;
  child.program = launch.program;
  child.argv = {launch.argv0};
  child.argv.insert(child.argv.end(), launch.args.begin(), launch.args.end());
  child.working_folder = launch.working_folder;
  child.unset = {"DISPLAY", "WAYLAND_DISPLAY", "VELMORA_FORCE_INTERP", "VELMORA_NO_LAUNCHER",
                 "VELMORA_MISS_FRAG", "VELMORA_COVERAGE_JSON", "VELMORA_SELFHEAL_RECOMPILE"};
  child.set = launch.env;
  child.stdout_path = output_stem.string() + ".out";
  child.stderr_path = output_stem.string() + ".err";
  return test_support::run_child(child, timeout_seconds);
}

class GameProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(VELMORA_BUILD_DIR) / "bin" / "lumetide_game_probe"))
      GTEST_FAIL() << "build product missing: lumetide_game_probe";
    fs::create_directories(files_.path);
    write_binary(bios_, shell_test_identity::bios_image());
    write_binary(rom_, shell_test_identity::rom_image());
  }
  test_support::ScratchDir scratch_{"game_proc"};
  test_support::ScratchDir files_{"game_files"};
  std::string bios_ = files_.file("stand-in bios.bin");
  std::string rom_ = files_.file("stand-in rom.gba");
};

// A direct run with the ROM and BIOS given by path, in a folder with nothing but the game:
// there is no game.toml anywhere, and the session plays to its final statistics.
TEST_F(GameProcess, DirectRunInAnEmptyFolderPlaysToTheFinalStatistics) {
  const fs::path folder = scratch_.path / "game";
  Launch launch;
  launch.program = install_probe(folder);
  launch.argv0 = "./lumetide_game_probe";
  launch.args = {"--rom", rom_, "--bios", bios_, "--no-window", "--frames", "3"};
  launch.working_folder = folder.string();
  const RunResult r = run(launch, scratch_.path / "direct");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("config file"), std::string::npos) << r.err;
  // The stand-in program ends on its idle loop; three frames went by.
  EXPECT_NE(r.out.find("\nfinal_pc=0x080000c4 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" ppu_frames=3 frames_presented=0\n"), std::string::npos) << r.out;
  // The game presets self-heal off and says so at start.
  EXPECT_NE(r.out.find("self_heal_recompile=DISABLED (VELMORA_SELFHEAL_RECOMPILE=0 - pure Stage-1 interpreter bridge "
                       "this session)\n"),
            std::string::npos)
      << r.out;
  // The game discards the miss proposal, and the summary does not point at the null device.
  EXPECT_NE(r.out.find("see (none: the proposal is discarded) for"), std::string::npos) << r.out;
}

// The game hands its run the layers above the session: the debug server (a client of --tcp
// talks to it and ends the run) and the host layer (a window without a display is refused in
// the host layer's own line, not as a build without a host).
TEST_F(GameProcess, TheRunGetsTheDebugServerAndTheHostLayer) {
  const fs::path folder = scratch_.path / "layers";
  Launch launch;
  launch.program = install_probe(folder);
  launch.argv0 = "./lumetide_game_probe";
  launch.working_folder = folder.string();

  const uint16_t port = debug_test::free_port();
  launch.args = {"--rom", rom_, "--bios", bios_, "--no-window", "--tcp", std::to_string(port)};
  std::string pong, bye;
  std::thread client([&] {
    debug_test::DebugClient c;
    if (!c.connect_retry(port, 20)) return;
    pong = c.request("ping");
    bye = c.request("{\"cmd\":\"quit\"}");
  });
  const RunResult served = run(launch, scratch_.path / "tcp", 300);
  client.join();
  EXPECT_EQ(served.exit_code, 0) << served.err;
  EXPECT_EQ(pong, "{\"ok\":true,\"who\":\"velmora_native\"}");
  EXPECT_EQ(bye, "{\"ok\":true,\"bye\":true}");

  launch.args = {"--rom", rom_, "--bios", bios_, "--window", "--frames", "3"};
  const RunResult windowed = run(launch, scratch_.path / "window", 300);
  EXPECT_EQ(windowed.exit_code, 1);
  EXPECT_NE(windowed.err.find("[velmora:runtime] no display available"), std::string::npos) << windowed.err;
  EXPECT_EQ(windowed.err.find("no host window in this build"), std::string::npos) << windowed.err;
}

// The program's folder is where it was started from: a symlink's folder, or the PATH folder
// a bare name was found in; saves/ (and the files beside the program) go there, never beside
// the binary the link points to.
TEST_F(GameProcess, FolderOfASymlinkedProgramIsTheLinksFolder) {
  const fs::path real = scratch_.path / "real";
  const fs::path links = scratch_.path / "links";
  const fs::path elsewhere = scratch_.path / "elsewhere";
  const std::string program = install_probe(real);
  fs::create_directories(links);
  fs::create_directories(elsewhere);
  fs::create_symlink(program, links / "lumetide");

  struct Case {
    const char* name;
    std::string argv0;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const Case cases[] = {
      {"symlink path", (links / "lumetide").string(), {}},
      {"bare name on PATH", "lumetide", {{"PATH", elsewhere.string() + ":" + links.string()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(links / "saves");
    Launch launch;
    launch.program = (links / "lumetide").string();
    launch.argv0 = c.argv0;
    launch.working_folder = elsewhere.string();
    launch.env = c.env;
    launch.env.emplace_back("VELMORA_NO_LAUNCHER", "1");
    // Launcher mode (no argument): the battery-save folder is prepared beside the program;
    // with no BIOS there the start then stops.
    const RunResult r = run(launch, scratch_.path / "link");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "[lmt] Retail GBA BIOS required: select it in the launcher or pass --bios.\n");
    EXPECT_TRUE(fs::is_directory(links / "saves"));
    EXPECT_FALSE(fs::exists(real / "saves"));
    EXPECT_FALSE(fs::exists(elsewhere / "saves"));
  }
}

}  // namespace
