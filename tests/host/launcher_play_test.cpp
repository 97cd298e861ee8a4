// PLAY from the launcher to the end of the game, as a player starts it: the game (its own
// entry, with the stand-in identity) in launcher mode, the stand-in BIOS and ROM remembered
// beside it; the launcher's check accepts that BIOS, a script presses PLAY, the play
// session's window appears, and the session ends cleanly on SIGTERM with its final lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

class LauncherPlayEndToEnd : public host_test::OnPrivateDisplay<> {
 protected:
  void SetUp() override { ASSERT_ON_PRIVATE_DISPLAY(); }
};

// The top-level window whose title is exactly the game's (the launcher's has " — Launcher");
// None while there is none.
Window game_window(::Display* x) {
  return host_test::find_titled_window(x, [](const std::string& t) { return t == kTitle; });
}

// The play session's window once its title may carry the frame rate ("<title> — 59.7 fps").
Window game_window_titled_or_rated(::Display* x) {
  const std::string rated = std::string(kTitle) + " \xE2\x80\x94 ";
  return host_test::find_titled_window(x, [&](const std::string& t) {
    const bool with_rate = t.rfind(rated, 0) == 0 && t.size() > 4 && t.compare(t.size() - 4, 4, " fps") == 0;
    return t == kTitle || with_rate;
  });
}

using test_support::read_text;
using test_support::write_binary;

TEST_F(LauncherPlayEndToEnd, PlayStartsTheSessionWhichEndsCleanly) {
  test_support::ScratchDir dir("launcher_play");
  const std::vector<uint8_t> rom = shell_test_identity::rom_image();
  write_binary(dir.file("gba_bios.bin"), shell_test_identity::bios_image());
  write_binary(dir.file("game.gba"), rom);
  { std::ofstream(dir.file("rom.cfg")) << dir.file("game.gba") << "\n"; }
  { std::ofstream(dir.file("bios.cfg")) << dir.file("gba_bios.bin") << "\n"; }
  { std::ofstream(dir.file("lsan.supp")) << "leak:libdbus-1.so\nleak:libX11.so\n"; }
  const fs::path built = fs::path(VELMORA_BUILD_DIR) / "bin" / "lumetide_game_probe";
  ASSERT_TRUE(fs::exists(built)) << "build product missing: " << built;
  const std::string program = dir.file("lumetide_game_probe");
  fs::copy_file(built, program, fs::copy_options::overwrite_existing);

  test_support::ChildLaunch launch;
  launch.program = program;  // no argument: launcher mode
  launch.working_folder = dir.path.string();
  launch.unset = {"VELMORA_NO_LAUNCHER"};
  launch.set = {{"HOME", dir.path.string()},
                {"ZPH_FORCE_USABLE_BOUNDS", "1920x1040"},
                // PLAY takes keyboard focus with Backspace and is pressed with Space.
                {"ZPH_SCRIPT", "wait:3;key:backspace;key:space;wait:3"},
                {"LSAN_OPTIONS", "suppressions=" + dir.file("lsan.supp")}};
#if defined(__SANITIZE_ADDRESS__)
  // The launcher's GL driver, unloaded by SDL, leaves allocations nobody can attribute.
  launch.set.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
#endif
  launch.stdout_path = dir.file("stdout.txt");
  launch.stderr_path = dir.file("stderr.txt");
  const pid_t pid = test_support::spawn_child(launch);
  ASSERT_GT(pid, 0);

  ::Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });  // windows come and go
  int status = 0;
  bool exited_early = false;
  const auto running = [&] {
    exited_early = exited_early || ::waitpid(pid, &status, WNOHANG) == pid;
    return !exited_early;
  };
  Window w = None;
  const bool shown = test_support::wait_until(
      [&] { return !running() || (w = game_window(x)) != None; }, std::chrono::seconds(30), host_test::kPollEvery) &&
      w != None;
  // Frames have gone by once the frame-rate hotkey's rate reaches the title: only then has
  // the session stepped the guest, so the final lines below have something to say.
  // The window is looked up again on every try and the key pressed once per window: the
  // toolkit may replace the first window it makes, and a key sent to that one is lost.
  bool stepping = false;
  if (shown) {
    const std::string prefix = std::string(kTitle) + " \xE2\x80\x94 ";
    Window pressed = None;
    stepping = test_support::wait_until(
        [&] {
          if (!running()) return true;
          const Window now = game_window_titled_or_rated(x);
          if (now == None) return false;
          if (now != pressed) {
            host_test::press_key(x, now, XK_f);  // the DisplayPerf hotkey's default
            pressed = now;
          }
          return host_test::utf8_property(x, now, "_NET_WM_NAME").rfind(prefix, 0) == 0;
        },
        std::chrono::seconds(20), host_test::kPollEvery) &&
        !exited_early;
  }
  XCloseDisplay(x);
  EXPECT_FALSE(exited_early) << "ended without playing\n" << read_text(dir.file("stderr.txt"));
  EXPECT_TRUE(shown) << "the play session's window did not appear\n"
                     << read_text(dir.file("stderr.txt"));
  EXPECT_TRUE(!shown || stepping) << "no frame rate reached the play session's title";

  if (!exited_early) {
    ::kill(pid, SIGTERM);  // SDL turns it into a quit request
    const bool ended = test_support::wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                                std::chrono::seconds(30), host_test::kPollEvery);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the session did not end within 30 s of SIGTERM";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status << "\n" << read_text(dir.file("stderr.txt"));
  const std::string out = read_text(dir.file("stdout.txt"));
  // The final statistics: the stand-in ROM's idle loop at 0x080000C4 was reached.
  EXPECT_NE(out.find("final_pc=0x080000c4 "), std::string::npos) << out;
  EXPECT_NE(read_text(dir.file("config.ini")).find("[Launcher]"), std::string::npos)
      << "PLAY writes the launcher's settings";
}

}  // namespace
