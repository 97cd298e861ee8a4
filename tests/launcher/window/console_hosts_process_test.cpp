// The launcher test host as the other consoles' hosts run it, under a private X server: the
// binding files each profile creates at window start, a scripted key capture into the
// disc-console file, and a host with a build block opening on the first-run setup.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host_display.h"
#include "headless_imgui.h"
#include "item_locator.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/main_frame.h"
#include "launcher/window/host_descriptor.h"
#include "launcher/window/launcher_process.h"

namespace launcher_test {
namespace {

// Runs the launcher host as a child process in a scratch folder, steered by variables in its
// environment, and judges it by its exit code, its printed result and the files it leaves. The
// fixture supplies the folder and the environment, while each test picks the arguments and reads
// the outcome once the child has ended. The restart test first draws the same page inside the test
// process to learn where a button lies, then has the child click that spot. The two empty
// subclasses only sort the tests into suites.
class ConsoleHostsProcess : public host_test::OnPrivateDisplay<LauncherFixture> {
 protected:

  test_support::ScratchDir dir{"launcher_console_hosts"};

  void SetUp() override {
    LauncherFixture::SetUp();
    ASSERT_ON_PRIVATE_DISPLAY();
    fs::create_directories(dir.path / "bin");
  }

  // Takes the caller's entries by value and appends to that copy. The PATH entry names just the
  // scratch bin folder, which SetUp creates empty.
  ProcessEnv env_with(ProcessEnv extra) {
    extra.emplace_back("PATH", (dir.path / "bin").string());
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer makes a process exit nonzero when it finds leaks, which would fail the exit
    // code checks; its other reports stay on.
    extra.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
#endif
    return extra;
  }
};

class LauncherPsxKeysProcess : public ConsoleHostsProcess {};
class LauncherFirstRunProcess : public ConsoleHostsProcess {};

TEST_F(LauncherPsxKeysProcess, EachProfileCreatesItsFilesBesideTheConfiguredPath) {
  struct Case {
    const char* profile;
    const char* binds;
    std::vector<std::pair<std::string, std::string>> made;  // file, a line it holds
  };
  // An empty list means that only the clean exit is checked. The nes case names keybinds.ini twice
  // because two separate lines are looked for in it.
  const Case cases[] = {
      {"psx", "keybinds.ini", {{"keybinds.ini", "cross     = X\n"}, {"input.ini", "[mapping]\n"}}},
      {"n64", "input.cfg", {{"input.ini", "[mapping]\n"}}},
      {"nes", "keybinds.ini", {{"keybinds.ini", "[zapper]\n"}, {"keybinds.ini", "mouse = true\n"}}},
      {"genesis", "settings.ini", {}},
      {"gb", "runtime_prefs.ini", {}},
      {"snes", "keybinds.ini", {}},
  };
  const std::string host = install_program("launcher_host", dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    // A folder per profile keeps a keybinds.ini made in the psx run from answering for the nes
    // one.
    const fs::path folder = dir.path / c.profile / "binds";
    fs::create_directories(folder);
    // The child works in dir.path but the files are looked up in the binds folder, so they must
    // follow the --binds path: n64 is given input.cfg and must leave input.ini next to it.
    ProcessResult r = run_process(host,
                                  {"--profile", c.profile, "--binds", (folder / c.binds).string(),
                                   "--config", (folder / "config.ini").string()},
                                  dir.path, env_with({{"ZPH_SMOKE_FRAMES", "2"}}));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const auto& [file, line] : c.made)
      EXPECT_NE(read_text((folder / file).string()).find(line), std::string::npos) << file;
  }
}

TEST_F(LauncherPsxKeysProcess, ScriptedCaptureWritesTheDiscConsoleFile) {
  const std::string host = install_program("launcher_host", dir.path);
  const std::string binds = dir.file("keybinds.ini");
  // Capture index 6 is the cross row, as the last check shows: K takes the place of the X that a
  // fresh psx file holds.
  ProcessResult r = run_process(
      host, {"--profile", "psx", "--binds", binds}, dir.path,
      env_with({{"ZPH_SCRIPT", "view:controller;wait:1;capbtn:6;key:K;wait:2;quit"}}));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string text = read_text(binds);
  EXPECT_NE(text.find("[player1]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("cross     = K\n"), std::string::npos) << text;
}

TEST_F(LauncherFirstRunProcess, BuildBlockOpensOnTheSetupAndShotsAreTaken) {
  const std::string host = install_program("launcher_host", dir.path);
  // Step 1 (BIOS and media), then step 0 (build tools) of a host without its toolchain.
  for (bool toolchain : {false, true}) {
    const std::string shot = dir.file(toolchain ? "setup_step0.png" : "setup_step1.png");
    std::vector<std::string> args = {"--profile", "psx", "--build-block", "--disc-verdict", "3"};
    if (toolchain) args.push_back("--toolchain");
    ProcessResult r =
        run_process(host, args, dir.path, env_with({{"ZPH_SCRIPT", "wait:3;shot:" + shot + ";quit"}}));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(output_value(r.out, "result"), "1") << "the script's quit: " << r.out;
    // A size over 1,000 bytes rules out an empty or barely begun picture; what it shows is not
    // examined.
    EXPECT_GT(fs::file_size(shot), 1000u);
  }
}

TEST_F(LauncherFirstRunProcess, AJobAskingForARestartEndsWithResultThree) {
  const std::string media = dir.file("game.cue");
  write_text(media, "FILE \"game.bin\" BINARY\n");
  // Where the prepare button is: the same window drawn headless.
  HeadlessImGui ui;
  HostRecords records("psx", nullptr, false);
  offer_build_block(records.descriptor, "restart");
  // The records must mirror the child's arguments below (profile, build block, verdict 3, media),
  // or the button could lie elsewhere in the child's window.
  g_disc_verdict = 3;
  records.descriptor.disc_identify = &fake_disc_identify;
  auto m = std::make_unique<LauncherModel>();
  model_init(m.get(), &records.settings, &records.descriptor, media.c_str());
  // The script sets no window size, so 1100 x 880 has to equal the size the child opens with.
  const auto draw = [&] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  const std::optional<ImVec2> at =
      locate_item(ui, draw, "First-run setup", "Generate & rebuild\xE2\x80\xA6");
  ASSERT_TRUE(at.has_value());

  const std::string host = install_program("launcher_host", dir.path);
  const std::string click = std::to_string(int(at->x)) + "," + std::to_string(int(at->y));
  const std::string progress = dir.file("progress.png");
  // The final quit is only a fallback: a run that reached it would report 1, as in the setup test,
  // so a 3 shows that the job itself ended the window.
  ProcessResult r = run_process(
      host, {"--profile", "psx", "--build-block", "--job", "restart", "--disc-verdict", "3",
             "--media", media},
      dir.path,
      env_with({{"ZPH_SCRIPT", "wait:3;click:" + click + ";wait:1;shot:" + progress +
                                   ";wait:200;quit"}}));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(output_value(r.out, "result"), "3") << r.out;
  EXPECT_TRUE(fs::exists(progress));
}

}  // namespace
}  // namespace launcher_test
