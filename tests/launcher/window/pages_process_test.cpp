// The pages in whole runs under a private X server, without a desktop file picker (PATH
// holds neither zenity nor kdialog): the picker self-test; the game card's built-in
// browser choosing the ROM, then PLAY; the save row's Import and its confirmed Clear; and
// the game itself showing the settings in one or two columns. Where a script clicks, the
// same window drawn headless (same records, fonts and size) says where the button is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/host_display.h"
#include "host_replica.h"
#include "launcher/fake_desktop.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pages/storage_cards.h"
#include "launcher/pickers.h"
#include "launcher/window/builtin_browser.h"
#include "launcher/window/host_descriptor.h"
#include "launcher/window/launcher_process.h"
#include "launcher/window/screenshot.h"

namespace launcher_test {
namespace {

class PagesProcess : public host_test::OnPrivateDisplay<LauncherFixture>, protected HostReplica {
 protected:
  test_support::ScratchDir dir{"launcher_pages"};
  std::string host;
  FakeDesktop no_desktop{false};

  void SetUp() override {
    LauncherFixture::SetUp();
    ASSERT_ON_PRIVATE_DISPLAY();
    host = install_program("launcher_host", dir.path);
    fs::create_directories(dir.path / "bin");
  }

  // PATH without a dialog tool: the launcher has no desktop file picker.
  ProcessEnv env_without_picker(ProcessEnv env) {
    env.emplace_back("PATH", (dir.path / "bin").string());
    return env;
  }

  ProcessResult run_host(const std::vector<std::string>& args, const ProcessEnv& env) {
    ProcessResult r = run_process(host, args, dir.path, env_without_picker(env));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r;
  }

  void write_rom_and_bios() {
    write_bytes(dir.file("game.gba"), synthetic_rom());
    write_text(dir.file("bios_ok.bin"), std::string(16384, 'B'));
    write_text(dir.file("bios.cfg"), dir.file("bios_ok.bin") + "\n");
  }
};

class LauncherPickerProcess : public PagesProcess {};
class LauncherGameCardProcess : public PagesProcess {};
class LauncherSaveCardsProcess : public PagesProcess {};
class LauncherSettingsProcess : public PagesProcess {};

TEST_F(LauncherPickerProcess, SelfTestReportsThisDesktopWithoutAWindow) {
  ProcessResult r = run_host({}, {{"VANTREL_UI_PICKER_SELFTEST", "1"}});
  const std::string expected =
      "[picker-selftest] native_available=0\n[picker-selftest] result=0 path=[]\n"
      "[picker-selftest] builtin_fallback=yes\nresult=2 media=\n";
  EXPECT_EQ(r.out.substr(0, expected.size()), expected);
  EXPECT_EQ(r.err.find("[launcher] SDL runtime"), std::string::npos) << "no window opened";
}

TEST_F(LauncherGameCardProcess, BuiltInBrowserChoosesTheRomThenPlay) {
  write_rom_and_bios();
  HostRecords records("gba", &any_bios, false);
  auto m = std::make_unique<LauncherModel>();
  model_init(m.get(), &records.settings, &records.descriptor, nullptr);
  const ImVec2 builtin = find(m.get(), "game", "Browse For ROM (built-in)");
  press(m.get(), builtin);
  ASSERT_TRUE(g_picker_pending.active);
  const ImVec2 use = find(m.get(), kBuiltinPickerModal, "Use selected file");

  const std::string script = "wait:3;click:" + script_point(builtin) + ";wait:4;text:game.gba;wait:2;click:" +
                             script_point(use) + ";wait:3;key:backspace;key:space;wait:3";
  ProcessResult r = run_host({"--bios-accept", dir.file("bios_ok.bin")}, {{"ZPH_SCRIPT", script}});
  EXPECT_EQ(output_value(r.out, "result"), "0") << r.out << r.err;
  EXPECT_EQ(output_value(r.out, "media"), dir.file("game.gba"));
  EXPECT_EQ(read_text(dir.file("rom.cfg")), dir.file("game.gba") + "\n") << "the choice is remembered";
}

TEST_F(LauncherSaveCardsProcess, ImportKeepsABackupAndClearNeedsConfirmation) {
  const std::string save = dir.file("lmt.sav");
  write_text(save, "first");
  write_text(dir.file("friend.sav"), "second");
  HostRecords records("gba", &any_bios, false, save);
  auto m = std::make_unique<LauncherModel>();
  model_init(m.get(), &records.settings, &records.descriptor, nullptr);
  const ImVec2 import = find(m.get(), "game", "Import");
  const ImVec2 clear = find(m.get(), "game", "Clear");
  press(m.get(), clear);
  const ImVec2 confirm = find(m.get(), kClearSaveDialog, "Clear Save");
  ui.click(replica(m.get()), find(m.get(), kClearSaveDialog, "Cancel"));
  press(m.get(), import);
  const ImVec2 use = find(m.get(), kBuiltinPickerModal, "Use selected file");

  ProcessResult r = run_host({"--save", save}, {{"ZPH_SCRIPT", "wait:3;click:" + script_point(import) +
                                                                   ";wait:4;text:friend.sav;wait:2;click:" +
                                                                   script_point(use) + ";wait:3;quit"}});
  EXPECT_EQ(read_text(save), "second") << r.err;
  EXPECT_EQ(read_text(save + ".bak"), "first");

  r = run_host({"--save", save}, {{"ZPH_SCRIPT", "wait:3;click:" + script_point(clear) + ";wait:4;quit"}});
  EXPECT_EQ(read_text(save), "second") << "not confirmed: nothing changes";
  EXPECT_EQ(read_text(save + ".bak"), "first");

  r = run_host({"--save", save}, {{"ZPH_SCRIPT", "wait:3;click:" + script_point(clear) + ";wait:4;click:" +
                                                     script_point(confirm) + ";wait:3;quit"}});
  EXPECT_FALSE(fs::exists(save)) << r.err;
  EXPECT_EQ(read_text(save + ".bak"), "second");
}

TEST_F(LauncherSettingsProcess, TheGameShowsTheSettingsInOneOrTwoColumns) {
  const std::string game = install_program("lumetide", dir.path);
  write_text(dir.file("dummy_bios.bin"), std::string(16384, 'D'));
  write_text(dir.file("bios.cfg"), dir.file("dummy_bios.bin") + "\n");
  ProcessEnv env = {{"ZPH_SCRIPT", "view:settings;wait:2;shot:" + dir.file("set.png") +
                                       ";size:820x700;wait:3;shot:" + dir.file("narrow.png") +
                                       ";size:1400x900;wait:3;shot:" + dir.file("wide.png") + ";quit"}};
#if defined(__SANITIZE_ADDRESS__)
  env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");  // the GL driver SDL unloads, as elsewhere
#endif
  ProcessResult r = run_process(game, {}, dir.path, env_without_picker(env));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_png(dir.file("set.png")).width, 1100) << r.err;
  EXPECT_EQ(read_text(dir.file("bios.cfg")), dir.file("dummy_bios.bin") + "\n") << "not touched";
  EXPECT_FALSE(fs::exists(dir.file("moderation.ini"))) << "no online play: the list is only read";

  // Columns are (available - 16) / 2 wide, the available width being the window's less 48.
  // Between two columns a 16-pixel gap shows the backdrop; in one column the display card
  // spans that place. Compared at one height with a point surely inside the card.
  const Png narrow = read_png(dir.file("narrow.png"));
  const Png wide = read_png(dir.file("wide.png"));
  ASSERT_EQ(narrow.width, 820) << "the smallest width the window takes";
  ASSERT_EQ(wide.width, 1400);
  const int y = 125;  // inside the cards, above their first line
  const int narrow_gap = 24 + (820 - 48 - 16) / 2 + 8;
  const int wide_gap = 24 + (1400 - 48 - 16) / 2 + 8;
  const Rgb narrow_card = narrow.at(60, y);
  const Rgb wide_card = wide.at(60, y);
  const Rgb wide_right_card = wide.at(wide_gap + 60, y);
  EXPECT_TRUE(narrow.at(narrow_gap, y).near(narrow_card, 2)) << "one column: the card spans it";
  EXPECT_FALSE(wide.at(wide_gap, y).near(wide_card, 2)) << "two columns: a gap between cards";
  EXPECT_TRUE(wide_right_card.near(wide_card, 2)) << "the audio card on the right";
  EXPECT_TRUE(narrow.at(narrow_gap + 200, y).near(narrow_card, 2)) << "one column: full width";
}

// The way back from "Skip launcher on boot": with the setting on and a BIOS named on the
// command line that does not exist, the game says why it cannot start and which file is
// missing, and opens the launcher instead of ending; the player quits it normally.
TEST_F(LauncherSettingsProcess, ASkippedLauncherOpensWhenTheGameCannotStart) {
  const std::string game = install_program("lumetide", dir.path);
  write_text(dir.file("config.ini"), "[Launcher]\nskip_launcher = 1\n");
  ProcessEnv env = {{"ZPH_SCRIPT", "wait:3;shot:" + dir.file("dash.png") + ";view:settings;wait:3;shot:" +
                                       dir.file("settings.png") + ";quit"}};
#if defined(__SANITIZE_ADDRESS__)
  env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");  // the GL driver SDL unloads, as elsewhere
#endif
  ProcessResult r = run_process(game, {"--bios", "nonexist.bin"}, dir.path, env_without_picker(env));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("[lmt] BIOS identity rejected: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[lmt] --bios nonexist.bin names no file, so it was not used; choose the BIOS here.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_png(dir.file("dash.png")).width, 1100) << "the launcher opened";
  EXPECT_EQ(read_png(dir.file("settings.png")).width, 1100);
  EXPECT_NE(read_text(dir.file("config.ini")).find("skip_launcher = 1"), std::string::npos)
      << "quit without a change leaves the setting";
}

}  // namespace
}  // namespace launcher_test
