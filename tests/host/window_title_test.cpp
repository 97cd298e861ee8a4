// The game's window title under a private X server: the game (its own entry, with the
// stand-in identity) opens its window, the frame-rate hotkey is pressed, and the title the
// desktop shows (_NET_WM_NAME) becomes the game's title, an em dash and the measured rate.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apps/lumetide/shell_test_identity.h"
#include "host_display.h"
#include "support/child_process.h"
#include "support/wait_until.h"
#include "test_support.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/keysym.h>

#include "x11_windows.h"

namespace fs = std::filesystem;

namespace {

constexpr char kTitle[] = "Morvessa: Lumetide";

class WindowTitle : public host_test::OnPrivateDisplay<> {
 protected:
  void SetUp() override {
    if (!on_private_display()) GTEST_SKIP() << "needs an X server (Xvfb)";
  }
};

using host_test::press_key;
using host_test::utf8_property;
using host_test::kPollEvery;
using test_support::wait_until;

// The top-level window whose _NET_WM_NAME starts with the title; None when there is none.
Window find_window(::Display* x) {
  return host_test::find_titled_window(
      x, [](const std::string& title) { return title.rfind(kTitle, 0) == 0; });
}

using test_support::write_binary;

TEST_F(WindowTitle, FrameRateToggleShowsTheRateInTheTitle) {
  test_support::ScratchDir dir("window_title");
  const std::string bios = dir.file("bios.bin");
  const std::string rom = dir.file("rom.gba");
  write_binary(bios, shell_test_identity::bios_image());
  write_binary(rom, shell_test_identity::rom_image());
  { std::ofstream(dir.file("lsan.supp")) << "leak:libdbus-1.so\nleak:libX11.so\n"; }
  // A copy in the scratch folder: the session remembers the paths it was given beside the
  // program, and that must not be the build's own folder.
  const fs::path built = fs::path(VELMORA_BUILD_DIR) / "bin" / "lumetide_game_probe";
  ASSERT_TRUE(fs::exists(built)) << "build product missing: " << built;
  const std::string program = dir.file("lumetide_game_probe");
  fs::copy_file(built, program, fs::copy_options::overwrite_existing);

  test_support::ChildLaunch launch;
  launch.program = program;
  // A start with arguments, as a script or a desktop shortcut would make it.
  launch.argv = {program, "--rom", rom, "--bios", bios, "--window", "--frames", "100000"};
  launch.working_folder = dir.path.string();
  launch.set = {{"LSAN_OPTIONS", "suppressions=" + dir.file("lsan.supp")}};
  launch.stdout_path = dir.file("stdout.txt");
  launch.stderr_path = dir.file("stderr.txt");
  const pid_t pid = test_support::spawn_child(launch);
  ASSERT_GT(pid, 0);

  ::Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  // Windows come and go while the game starts (the toolkit makes short-lived helper windows):
  // a property read of one that just vanished is a BadWindow error, which by default would
  // end this process and leave the game running. Such reads simply find nothing.
  XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  // The window is looked up again on every try: the toolkit may replace the first one it
  // makes (a renderer that falls back recreates it), and a vanished window reads as "".
  std::string title;
  const bool opened = wait_until(
      [&] {
        const Window w = find_window(x);
        title = w != None ? utf8_property(x, w, "_NET_WM_NAME") : "";
        return title == kTitle;
      },
      std::chrono::seconds(20), kPollEvery);
  EXPECT_TRUE(opened) << "the game's window did not appear with its title; last read \"" << title << "\"";

  if (opened) {
    const std::string prefix = std::string(kTitle) + " \xE2\x80\x94 ";
    Window pressed = None;
    const bool shown = wait_until(
        [&] {
          const Window w = find_window(x);
          if (w == None) return false;
          if (w != pressed) {
            press_key(x, w, XK_f);  // the DisplayPerf hotkey's default, once per window
            pressed = w;
          }
          title = utf8_property(x, w, "_NET_WM_NAME");
          return title.rfind(prefix, 0) == 0;
        },
        std::chrono::seconds(10), kPollEvery);
    EXPECT_TRUE(shown) << "title stayed \"" << title << "\"";
    if (shown) {
      // "<title> — 59.7 fps": the measured rate between the dash and " fps".
      const std::string rate = title.substr(prefix.size());
      ASSERT_GT(rate.size(), 4u) << title;
      EXPECT_EQ(rate.substr(rate.size() - 4), " fps") << title;
      EXPECT_GT(std::stod(rate), 0.0) << title;
    }
  }
  XCloseDisplay(x);

  // SDL turns SIGTERM into a quit request: the game ends its session normally.
  ::kill(pid, SIGTERM);
  int status = 0;
  const bool ended = wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30), kPollEvery);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "the game did not end within 30 s of SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status << "\n" << test_support::read_text(launch.stderr_path);
}

}  // namespace
