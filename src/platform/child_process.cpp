/*
 * Starts programs with posix_spawn and reduces the way they end to one integer. run_child_logged
 * opens the log, lends its descriptor to spawn_child for both output streams, closes its own copy
 * and passes the pid to wait_child. A pid from spawn_child has to be waited for once, or the
 * finished child stays behind as a zombie.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

pid_t spawn_child(const std::vector<std::string>& args, int stdout_fd, int stderr_fd, std::string* error) {
  if (args.empty() || args[0].empty()) {
    if (error) *error = "no program to start";
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy dup2 makes has no close-on-exec flag, so a descriptor opened with O_CLOEXEC, as the
  // log is, still reaches the child.
  if (stdout_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (stderr_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return -1;
  }
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by signal 9 gives 128 + 9 = 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int run_child_logged(const std::vector<std::string>& argv, const std::string& log_path, std::string* error) {
  // O_EXCL makes the open fail when the path exists, so each run needs a fresh log_path.
  const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (log < 0) {
    if (error) *error = "cannot write " + log_path + ": " + std::strerror(errno);
    return -1;
  }
  const pid_t pid = spawn_child(argv, log, log, error);
  ::close(log);
  if (pid < 0) return -1;
  return wait_child(pid);
}

}  // namespace platform
