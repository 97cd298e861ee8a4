// Child processes, always from an argument vector and never through a shell, so no text in
// an argument (a path with quotes, `$` or backticks) can become a command. Standard input
// is the null device; the output streams go where the caller says.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (a path; it is not looked up in PATH) with standard output and standard
// error on the given descriptors (-1: the null device). The child's pid, or -1 with the
// system's reason in error.
pid_t spawn_child(const std::vector<std::string>& argv, int stdout_fd, int stderr_fd, std::string* error);

// Waits for the child: its exit code, 128 + the signal number when a signal ended it, -1
// when it cannot be waited for.
int wait_child(pid_t pid);

// Runs argv with both output streams written to log_path (created anew, readable by this user
// only) and waits for it. The exit code as wait_child gives it; -1 when it could not start,
// with the reason in error.
int run_child_logged(const std::vector<std::string>& argv, const std::string& log_path, std::string* error);

}  // namespace platform
