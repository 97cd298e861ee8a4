#include "platform/platform.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex g_message_box_mutex;
MessageBoxUi g_message_box_ui;
std::mutex g_folder_mutex;
bool g_folder_set = false;
std::string g_folder;
}  // namespace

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
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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
