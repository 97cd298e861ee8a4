/*
 * Checks a target and hands it to xdg-open, or to a replacement starter. desktop_open gets its
 * argument vector from desktop_open_args, where an empty vector means refusal, then copies the
 * shared g_starter under its mutex and calls the copy, or start_opener when it is empty. A start
 * reports only that the process was launched, not that a handler showed the target.
 */
#include "platform/desktop_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/program_lookup.h"

extern char** environ;

namespace platform {

namespace {

std::mutex g_starter_mutex;
DesktopOpenStarter g_starter;

bool has_prefix(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool has_control_characters(const std::string& text) {
  // The unsigned type keeps UTF-8 bytes from 0x80 up out of the range; as negative chars they
  // would count as control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool allowed_address(const std::string& target) {
  const char* scheme = has_prefix(target, "http://")    ? "http://"
                       : has_prefix(target, "https://") ? "https://"
                                                        : nullptr;
  if (!scheme || target.size() == std::string(scheme).size()) return false;
  for (unsigned char c : target)
    if (c <= 0x20 || c == 0x7F) return false;  // an address never holds blanks
  return true;
}

bool allowed_local_path(const std::string& target) {
  if (target.empty() || target[0] != '/' || has_control_characters(target)) return false;
  // stat follows symbolic links, so a link to a folder passes, while a device, socket or pipe does
  // not.
  struct stat st {};
  return ::stat(target.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
}

bool display_present() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// Starts xdg-open with its standard streams on the null device; a thread waits for it so
// no finished child is left behind.
bool start_opener(const std::vector<std::string>& args) {
  if (!display_present()) return false;
  const std::string program = find_program("xdg-open");
  if (program.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // The pid is captured by value because this function returns while the detached thread is still
  // waiting.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

std::vector<std::string> desktop_open_args(const std::string& target) {
  if (!allowed_address(target) && !allowed_local_path(target)) return {};
  return {"xdg-open", target};
}

OpenResult desktop_open(const std::string& target) {
  const std::vector<std::string> args = desktop_open_args(target);
  if (args.empty()) return OpenResult::kRefused;
  DesktopOpenStarter starter;
  {
    // The lock covers only the copy, so a starter may run long, or call desktop_open_set_starter
    // itself, without blocking on this mutex.
    std::lock_guard<std::mutex> lock(g_starter_mutex);
    starter = g_starter;
  }
  const bool started = starter ? starter(args) : start_opener(args);
  return started ? OpenResult::kStarted : OpenResult::kUnavailable;
}

DesktopOpenStarter desktop_open_set_starter(DesktopOpenStarter starter) {
  std::lock_guard<std::mutex> lock(g_starter_mutex);
  // After the swap the parameter holds the previous starter, which is what goes back to the
  // caller.
  std::swap(g_starter, starter);
  return starter;
}

}  // namespace platform
