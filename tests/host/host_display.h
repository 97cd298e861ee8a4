// A display for windowed tests: a private Xvfb server on a free display number (1920 x 1080
// at 96 DPI), else, where the caller allows it, SDL's offscreen video driver; and the suites
// that open one for their tests.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/gl_driver_keep.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
// The system D-Bus and X libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\n"; }
#endif

namespace host_test {

struct Display {
  pid_t xvfb = -1;
  std::string kind;  // "xvfb", "offscreen" or "" when none works
};

inline bool path_exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

inline pid_t start_xvfb(int number) {
  std::string display = ":";  // appended, not "+": GCC 12 misreads the latter at -O3
  display += std::to_string(number);
  std::vector<std::string> args = {"Xvfb", display, "-screen", "0", "1920x1080x24",
                                   "-dpi",  "96",    "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;  // exited: number taken or no server
    if (path_exists(socket)) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Brings up a video driver for SDL. Call once per test process, before SDL_Init. Without
// allow_offscreen only a private Xvfb counts (kind "" when none starts).
inline Display open_display(bool allow_offscreen = true) {
  Display d;
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int base = 100 + static_cast<int>(getpid() % 400);
  for (int n = base; n < base + 40; ++n) {
    if (path_exists("/tmp/.X" + std::to_string(n) + "-lock") ||
        path_exists("/tmp/.X11-unix/X" + std::to_string(n)))
      continue;
    const pid_t pid = start_xvfb(n);
    if (pid < 0) {
      if (n == base) {
        // No Xvfb at all: do not keep trying numbers.
        if (access("/usr/bin/Xvfb", X_OK) != 0) break;
      }
      continue;
    }
    setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
#if defined(__SANITIZE_ADDRESS__)
    // GL drivers are unloaded with allocations the leak checker cannot attribute; the
    // sanitizer pass checks our code over SDL's software renderer instead.
    setenv("SDL_RENDER_DRIVER", "software", 1);
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      d.xvfb = pid;
      d.kind = "xvfb";
      return d;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    break;
  }
  if (!allow_offscreen) return d;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) d.kind = "offscreen";
  return d;
}

inline void close_display(Display& d) {
#if !defined(__SANITIZE_ADDRESS__)
  // Under the leak checker SDL stays up: shutting it down unloads the X libraries it opened
  // at run time, and their own leftovers would be reported against unnamed modules.
  SDL_Quit();
#endif
  if (d.xvfb > 0) {
    kill(d.xvfb, SIGTERM);
    waitpid(d.xvfb, nullptr, 0);
    d.xvfb = -1;
  }
}

// The display and audio settings a child process needs to reach the suite's display.
inline std::vector<std::pair<std::string, std::string>> display_env() {
  std::vector<std::pair<std::string, std::string>> env;
  for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_RENDER_DRIVER"})
    if (const char* v = std::getenv(name)) env.emplace_back(name, v);
  return env;
}

// A suite whose display opens once before its first test and closes after its last. On a
// private display only the test's own X server counts (with the GL driver kept loaded under
// the sanitizers, see support/gl_driver_keep.h); on any display SDL's offscreen driver stands
// in when no Xvfb starts.
template <bool kPrivate, class Base>
class DisplaySuite : public Base {
 protected:
  static inline Display display_;
  static void SetUpTestSuite() {
    if (kPrivate) test_support::keep_gl_driver_loaded();
    display_ = open_display(!kPrivate);
  }
  static void TearDownTestSuite() { close_display(display_); }
  static bool on_private_display() { return display_.kind == "xvfb"; }
};

// Each test asserts the server is there (ASSERT_ON_PRIVATE_DISPLAY): xvfb and xauth are
// dependencies of the tests.
template <class Base = ::testing::Test>
class OnPrivateDisplay : public DisplaySuite<true, Base> {};

#define ASSERT_ON_PRIVATE_DISPLAY() \
  ASSERT_TRUE(this->on_private_display()) << "no private X server: xvfb and xauth are dependencies"

// Each test skips when neither Xvfb nor the offscreen driver works.
template <class Base = ::testing::Test>
class OnAnyDisplay : public DisplaySuite<false, Base> {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    if (this->display_.kind.empty()) GTEST_SKIP() << "no display for SDL (neither Xvfb nor the offscreen driver)";
  }
};

}  // namespace host_test
