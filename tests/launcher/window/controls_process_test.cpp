// The controls in whole runs under a private X server: the game's hotkeys card writing
// config.ini's [KeyMap], its controller page writing keybinds.ini beside the program (also
// when started from another folder), and a test host with assist actions binding a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host_display.h"
#include "headless_imgui.h"
#include "imgui_internal.h"
#include "item_locator.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/main_frame.h"
#include "launcher/window/host_descriptor.h"
#include "launcher/window/launcher_process.h"

namespace launcher_test {
namespace {

// Starts the game or the test host with a script that opens a page, begins a capture and sends a
// key, then reads the written file or the printed value to see where the key landed. The fixture
// supplies the scratch folder and the environment, and install_game adds the game with its BIOS.
// The assist tests also draw the launcher inside the test process: one to find the point the child
// must click, the other, which starts no child, to see whether a card appears.
class ControlsProcess : public host_test::OnPrivateDisplay<LauncherFixture> {
 protected:

  test_support::ScratchDir dir{"launcher_controls"};

  void SetUp() override {
    LauncherFixture::SetUp();
    ASSERT_ON_PRIVATE_DISPLAY();
    fs::create_directories(dir.path / "bin");
  }

  ProcessEnv env_for(const std::string& script) {
    ProcessEnv env = {{"ZPH_SCRIPT", script}, {"PATH", (dir.path / "bin").string()}};
#if defined(__SANITIZE_ADDRESS__)
    env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");  // the GL driver SDL unloads, as elsewhere
#endif
    return env;
  }

  // The game beside a dummy BIOS that bios.cfg names.
  std::string install_game() {
    const std::string game = install_program("lumetide", dir.path);
    write_text(dir.file("dummy_bios.bin"), std::string(16384, 'D'));
    write_text(dir.file("bios.cfg"), dir.file("dummy_bios.bin") + "\n");
    return game;
  }
};

class LauncherHotkeysProcess : public ControlsProcess {};
class LauncherControllerPageProcess : public ControlsProcess {};
class LauncherAssistProcess : public ControlsProcess {};

TEST_F(LauncherHotkeysProcess, CapturedHotkeyLandsInKeyMap) {
  const std::string game = install_game();
  // The trailing comment and the blank line are there on purpose: a save that reformatted the
  // section or dropped either would change these bytes.
  const std::string launcher_section = "[Launcher]\nskip_launcher = 0 # keep\nwindow_scale = 3\n\n";
  write_text(dir.file("config.ini"), launcher_section);
  ProcessResult r = run_process(game, {}, dir.path,
                                env_for("view:settings;wait:1;caphk:0;key:F5;wait:1;quit"));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string config = read_text(dir.file("config.ini"));
  // rfind with position 0 can match only at the very start, so this is a prefix test: the old
  // section must still open the file, byte for byte.
  EXPECT_EQ(config.rfind(launcher_section, 0), 0u) << "the [Launcher] section is unchanged:\n" << config;
  const size_t keymap = config.find("[KeyMap]\n");
  ASSERT_NE(keymap, std::string::npos) << config;
  // The search starts at the [KeyMap] header, so a matching line above it would not count.
  EXPECT_NE(config.find("Fullscreen = F5\n", keymap), std::string::npos) << config;
}

TEST_F(LauncherControllerPageProcess, CapturedKeyLandsInKeybindsBesideTheGame) {
  const std::string game = install_game();
  ProcessResult r = run_process(game, {}, dir.path,
                                env_for("view:controller;wait:1;capbtn:4;key:Z;wait:2;quit"));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string file = dir.file("keybinds.ini");
  const std::string text = read_text(file);
  const size_t player1 = text.find("[player1]\n");
  ASSERT_NE(player1, std::string::npos) << text;
  // Both searches start at the [player1] header. If player 1's own row held another key and Z
  // stood only under a later section, the first offset would be the larger and the check would
  // fail.
  EXPECT_EQ(text.find("a       = Z\n", player1), text.find("a       = ", player1)) << text;
  EXPECT_NE(r.out.find("[Keybinds] Wrote " + file + "\n"), std::string::npos) << r.out;
}

TEST_F(LauncherControllerPageProcess, StartedFromAnotherFolderKeybindsStayBesideTheGame) {
  const std::string game = install_game();
  const fs::path elsewhere = dir.path / "elsewhere";
  fs::create_directories(elsewhere);
  // The working folder is elsewhere while the program stays in dir.path, so a path taken relative
  // to the working folder would show up in the checks below.
  ProcessResult r = run_process(game, {"--launcher", "--bios", dir.file("dummy_bios.bin")},
                                elsewhere, env_for("view:controller;wait:1;capbtn:5;key:K;wait:2;quit"));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_text(dir.file("keybinds.ini")).find("b       = K\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(elsewhere / "keybinds.ini")) << "never in the working folder";
}

TEST_F(LauncherAssistProcess, ClickStartedCaptureSetsTheFirstAssistKey) {
  // Where the first action's key button is: the same window drawn headless.
  HeadlessImGui ui;
  HostRecords records(nullptr, nullptr, false);
  offer_assist_actions(records.descriptor);
  auto m = std::make_unique<LauncherModel>();
  model_init(m.get(), &records.settings, &records.descriptor, nullptr);
  m->view = kViewAssistTools;
  const auto draw = [&] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  // ImGui sizes windows from content measured in earlier frames, so a few frames are drawn before
  // the page's position and size are read.
  for (int i = 0; i < 3; ++i) ui.frame(draw);
  ASSERT_NE(find_window("assist_tools_page"), nullptr) << "the page is drawn";
  ImGuiWindow* page = find_window("assist_tools_page");
  std::optional<ImVec2> at;
  // Clicks a grid of points, 4 pixels apart down the page and 10 across its left 400, until one
  // starts the wanted capture. The button must therefore begin within those 400 pixels, and one at
  // least 10 wide and 4 high cannot slip between the points.
  for (float y = page->Pos.y; y < page->Pos.y + page->Size.y && !at; y += 4.0f)
    for (float x = page->Pos.x; x < page->Pos.x + 400.0f && !at; x += 10.0f) {
      ui.click(draw, ImVec2(x, y));
      // Row 0 can also be captured from a pad, so the pad flag is tested to accept only a point
      // that starts a key capture.
      if (m->capture_mode == kCaptureAssist && m->capture_row == 0 && !m->capture_from_pad)
        at = ImVec2(x, y);
      // Ends whatever capture the click began, so that the next point is judged from a model with
      // none running.
      model_end_capture(m.get());
    }
  ASSERT_TRUE(at.has_value());

  const std::string host = install_program("launcher_host", dir.path);
  const std::string click = std::to_string(int(at->x)) + "," + std::to_string(int(at->y));
  ProcessResult r = run_process(host, {"--assist"}, dir.path,
                                env_for("view:assist_tools;wait:3;click:" + click +
                                        ";wait:2;key:F3;wait:2;quit"));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The host prints the key as a decimal SDL scancode, so F3 is expected as 60.
  EXPECT_EQ(output_value(r.out, "assist_keys0"), std::to_string(int(SDL_SCANCODE_F3))) << r.out;
}

TEST_F(LauncherAssistProcess, OnlyTheAssistHostHasTheAssistCard) {
  // The controller page from the game's records and from the assist host's.
  HeadlessImGui ui;
  for (bool assist : {false, true}) {
    // Fresh records for each pass keep the offered actions out of the pass that must not have
    // them.
    HostRecords records(nullptr, nullptr, false);
    if (assist) offer_assist_actions(records.descriptor);
    auto m = std::make_unique<LauncherModel>();
    model_init(m.get(), &records.settings, &records.descriptor, nullptr);
    m->view = kViewControllerConfig;
    const auto draw = [&] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
    for (int i = 0; i < 3; ++i) ui.frame(draw);
    ImGuiWindow* card = find_window("cfg_assist_binds");
    // ImGui keeps a window's record after it is no longer drawn, so finding the card is not
    // enough; Active tells whether the latest frame drew it.
    EXPECT_EQ(card != nullptr && card->Active, assist) << (assist ? "assist host" : "game's records");
  }
}

}  // namespace
}  // namespace launcher_test
