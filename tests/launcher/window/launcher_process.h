// Runs the launcher test host or the game as a real process under the test's private X
// server, in a temporary folder with a copy of the program (the launcher writes its
// remembered paths beside the program): SDL's dummy audio, usable bounds 1920 x 1040, HOME
// and the working folder temporary, and a time limit after which the child is killed.
#pragma once


#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "test_support.h"

namespace launcher_test {

namespace fs = std::filesystem;

using ProcessResult = test_support::ChildResult;

using ProcessEnv = std::vector<std::pair<std::string, std::string>>;

// Copies a program of the build into `folder`; its new path.
inline std::string install_program(const std::string& name, const fs::path& folder) {
  const fs::path built = fs::path(VELMORA_BUILD_DIR) / "bin" / name;
  const fs::path copy = folder / name;
  fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
  return copy.string();
}

inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                                 const fs::path& folder, const ProcessEnv& env,
                                 int timeout_seconds = 60) {
  test_support::ChildLaunch launch;
  launch.program = program;
  launch.argv = {program};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.working_folder = folder.string();
  launch.unset = {"ZPH_SCRIPT", "ZPH_TEST_HIDDEN", "ZPH_SMOKE_FRAMES", "ZPH_BOOT_TIMING",
                  "PSX_LAUNCHER_BOOT_TIMING", "ZPH_FORCE_SCALE", "ZPH_NAV_ALWAYS",
                  "VELMORA_NO_LAUNCHER"};
  launch.set = {{"SDL_AUDIODRIVER", "dummy"},
                {"ZPH_FORCE_USABLE_BOUNDS", "1920x1040"},
                {"HOME", folder.string()}};
  launch.set.insert(launch.set.end(), env.begin(), env.end());
  launch.stdout_path = (folder / "stdout.txt").string();
  launch.stderr_path = (folder / "stderr.txt").string();
  return test_support::run_child(launch, timeout_seconds);
}

// The value of a key=value line of the host's output ("" when absent). "result" and
// "media" share the first line.
inline std::string output_value(const std::string& out, const std::string& key) {
  const std::string probe = key + "=";
  for (size_t pos = 0; (pos = out.find(probe, pos)) != std::string::npos; pos += probe.size()) {
    if (pos != 0 && out[pos - 1] != '\n' && out[pos - 1] != ' ') continue;
    const size_t start = pos + probe.size();
    size_t end = out.find('\n', start);
    if (key == "result") end = out.find(' ', start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return "";
}

}  // namespace launcher_test
