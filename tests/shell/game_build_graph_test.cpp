// Whatever builds the game builds what it ships with: the launcher's pictures, fonts and flag
// sheet beside it. Read from the build's own graph (ninja's list of every command a build of
// the game target alone runs, as it would from an empty folder), since such a build takes
// minutes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_lookup.h"
#include "support/child_process.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Every command a build of `target` alone runs, one per line, as ninja would run them in an
// empty build folder.
std::string build_commands(const std::string& ninja, const std::string& target, std::string* err) {
  test_support::ScratchDir out("build_graph");
  test_support::ChildLaunch launch;
  launch.program = ninja;
  launch.argv = {ninja, "-C", VELMORA_BUILD_DIR, "-t", "commands", target};
  launch.working_folder = out.path.string();
  launch.stdout_path = out.file("stdout.txt");
  launch.stderr_path = out.file("stderr.txt");
  const test_support::ChildResult r = test_support::run_child(launch, 60);
  *err = r.err;
  return r.exit_code == 0 ? r.out : std::string();
}

TEST(GameBuildGraph, BuildingTheGameAloneBuildsTheLauncherAssetsBesideIt) {
  if (!fs::exists(fs::path(VELMORA_BUILD_DIR) / "build.ninja")) GTEST_SKIP() << "the build does not use Ninja";
  const std::string ninja = platform::find_program("ninja");
  if (ninja.empty()) GTEST_SKIP() << "no ninja on PATH";
  const std::string assets = std::string(VELMORA_BUILD_DIR) + "/bin/assets";
  // The pictures' generator writing into the folder, and each packaged file's copy.
  std::vector<std::string> shipped = {"/launcher_art " + assets + "/img\n"};
  if (fs::exists("/usr/share/fonts/truetype/lato/Lato-Regular.ttf"))
    shipped.push_back(" " + assets + "/fonts/LatoLatin-Regular.ttf\n");
  if (fs::exists("/usr/share/flags/countries/16x11/se.png")) shipped.push_back(" " + assets + "/img/flags.png\n");
  for (const char* target : {"lumetide", "lumetide_game_probe"}) {
    SCOPED_TRACE(target);
    std::string err;
    const std::string commands = build_commands(ninja, target, &err);
    ASSERT_NE(commands.find("main.cpp"), std::string::npos) << "no build commands for the game: " << err;
    for (const std::string& text : shipped) EXPECT_NE(commands.find(text), std::string::npos) << text;
  }
}

}  // namespace
