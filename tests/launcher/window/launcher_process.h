// Runs the launcher test host or the game as a real process under the test's private X
// server, in a temporary folder with a copy of the program (the launcher writes its
// remembered paths beside the program): SDL's dummy audio, usable bounds 1920 x 1040, HOME
// and the working folder temporary, and a time limit after which the child is killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"

namespace launcher_test {

namespace fs = std::filesystem;

struct ProcessResult {
  int exit_code = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
};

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
  const std::string out_path = (folder / "stdout.txt").string();
  const std::string err_path = (folder / "stderr.txt").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    for (const char* name : {"ZPH_SCRIPT", "ZPH_TEST_HIDDEN", "ZPH_SMOKE_FRAMES", "ZPH_BOOT_TIMING",
                             "PSX_LAUNCHER_BOOT_TIMING", "ZPH_FORCE_SCALE", "ZPH_NAV_ALWAYS",
                             "VELMORA_NO_LAUNCHER"})
      ::unsetenv(name);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("ZPH_FORCE_USABLE_BOUNDS", "1920x1040", 1);
    ::setenv("HOME", folder.c_str(), 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ProcessResult r;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      r.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::vector<uint8_t> out = test_support::read_binary(out_path);
  const std::vector<uint8_t> err = test_support::read_binary(err_path);
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  return r;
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
