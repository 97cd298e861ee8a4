// Starts a build product as a real child process the way the process tests need it: in a
// working folder of its own, with variables removed and set, stdout and stderr sent to
// files, and (when asked) a time limit after which the child is killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"

namespace test_support {

struct ChildLaunch {
  std::string program;                // the file executed
  std::vector<std::string> argv;      // argv[0] first; empty means {program}
  std::string working_folder;
  std::vector<std::string> unset;     // removed before `set` is applied
  std::vector<std::pair<std::string, std::string>> set;
  std::string stdout_path;            // created or truncated by the child
  std::string stderr_path;
};

struct ChildResult {
  int exit_code = -1;  // 128 + signal when the child was killed by one
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Forks and executes the launch; the child's pid (or -1). Everything the child needs is
// prepared before the fork. A child that cannot start exits with 126 (working folder or
// output files) or 127 (exec).
inline pid_t spawn_child(const ChildLaunch& launch) {
  std::vector<std::string> texts = launch.argv.empty() ? std::vector<std::string>{launch.program}
                                                       : launch.argv;
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int out = ::open(launch.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(launch.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || ::chdir(launch.working_folder.c_str()) != 0) ::_exit(126);
  ::dup2(out, 1);
  ::dup2(err, 2);
  for (const std::string& name : launch.unset) ::unsetenv(name.c_str());
  for (const auto& [name, value] : launch.set) ::setenv(name.c_str(), value.c_str(), 1);
  ::execv(launch.program.c_str(), argv.data());
  ::_exit(127);
}

inline int child_exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for a spawned child (killing it after `timeout_seconds`, 0 meaning no limit) and
// reads what it printed.
inline ChildResult wait_child(pid_t pid, const ChildLaunch& launch, int timeout_seconds = 0) {
  ChildResult result;
  if (pid <= 0) return result;
  int status = 0;
  if (timeout_seconds <= 0) {
    ::waitpid(pid, &status, 0);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  result.exit_code = child_exit_code(status);
  result.out = read_text(launch.stdout_path);
  result.err = read_text(launch.stderr_path);
  return result;
}

inline ChildResult run_child(const ChildLaunch& launch, int timeout_seconds = 0) {
  return wait_child(spawn_child(launch), launch, timeout_seconds);
}

}  // namespace test_support
