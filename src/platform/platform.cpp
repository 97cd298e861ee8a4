/*
 * Answers questions about the process and its desktop from the environment and /proc, and passes
 * messages to standard error and an optional dialog. The executable_folder that takes argv[0]
 * works its answer out afresh and stores nothing; the one without arguments returns what
 * set_executable_folder stored, or else asks /proc/self/exe. The stored folder and the dialog
 * callback are shared by the whole process, each behind its own mutex.
 */
#include "platform/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {
std::mutex g_message_box_mutex;
MessageBoxUi g_message_box_ui;
std::mutex g_folder_mutex;
// A flag rather than a test for empty text: an empty folder given to set_executable_folder still
// counts as set.
bool g_folder_set = false;
std::string g_folder;
}  // namespace

namespace {

// The path up to its last separator, trailing separators dropped, the root kept.
std::string folder_part(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // Steps back over a run of slashes: in "/opt//game" the last slash is at 5, end drops to 4 and
  // the result is "/opt". For "/game" end is 0, which stands for the root.
  size_t end = slash;
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return "/";
  return path.substr(0, end);
}

// Absolute and lexically normal, symlinks kept as written; "" when it cannot be formed.
std::string absolute_form(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec || absolute.empty()) return "";
  return absolute.lexically_normal().string();
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// What the shell would have started for a bare name: the first executable file of that name
// in a PATH folder (an empty entry is the working folder); "" when none.
std::string find_on_search_path(const std::string& name) {
  const char* search = std::getenv("PATH");
  if (!search || !*search) return "";
  const std::string list(search);
  size_t start = 0;
  // The test is <= so that a trailing colon still yields its empty entry: for "/bin:" start
  // reaches 5, equal to the size.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = end > start ? list.substr(start, end - start) : std::string(".");
    const std::string candidate = folder + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

std::string running_binary_path() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

}  // namespace

std::string executable_folder(const char* argv0) {
  std::string program;
  if (argv0 && *argv0) {
    const std::string name(argv0);
    program = name.find('/') != std::string::npos ? name : find_on_search_path(name);
  }
  // A PATH hit can itself be relative ("./name" from an empty entry), so it needs absolute_form as
  // much as a typed path does.
  std::string absolute = program.empty() ? std::string() : absolute_form(program);
  if (absolute.empty()) absolute = running_binary_path();
  if (absolute.empty()) return ".";
  return folder_part(absolute);
}

void set_executable_folder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  g_folder = folder;
  g_folder_set = true;
}

void reset_executable_folder() {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  g_folder.clear();
  g_folder_set = false;
}

std::string executable_folder() {
  {
    std::lock_guard<std::mutex> lock(g_folder_mutex);
    if (g_folder_set) return g_folder;
  }
  const std::string running = running_binary_path();
  return running.empty() ? std::string(".") : folder_part(running);
}

bool use_utf8_character_type() { return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr; }

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

const char* null_device() { return "/dev/null"; }

bool is_discard_target(const std::string& path) {
  return path == "NUL" || path == "nul" || path == null_device();
}

void message_box(const std::string& title, const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "%s: %s\n", title.c_str(), line.c_str());
  std::fflush(stderr);
  MessageBoxUi ui;
  {
    // Copied under the lock and called after its release, so an open dialog does not block
    // set_message_box_ui, and a callback that calls it cannot deadlock.
    std::lock_guard<std::mutex> lock(g_message_box_mutex);
    ui = g_message_box_ui;
  }
  if (ui) ui(title, text);
}

void set_message_box_ui(MessageBoxUi ui) {
  std::lock_guard<std::mutex> lock(g_message_box_mutex);
  g_message_box_ui = std::move(ui);
}

}  // namespace platform
