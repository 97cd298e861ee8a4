// The launcher's frame: header navigation, section visibility, the skip-launcher text, the
// BIOS dialogs' ways out, the lobby follow-up and the backdrop, as pure helpers and in
// headless frames.
#include "launcher/pages/main_frame.h"

#include <gtest/gtest.h>

#include "headless_imgui.h"
#include "imgui_internal.h"
#include "launcher/bios_selection.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/bios_dialogs.h"
#include "launcher/pages/section_table.h"
#include "launcher/pages/sections.h"
#include "launcher/play_readiness.h"

namespace launcher_test {
namespace {

// Checks the frame around the launcher's pages: header buttons, visible sections, BIOS dialogs,
// the move between lobby browser and lobby room, and the backdrop. Most tests set fields on a
// model and ask a helper for its answer. The others draw the whole frame at 1100 by 880 in
// headless ImGui, click fixed points, and then read the model's view or look for a popup by its
// title. Views and dialogs are driven by model fields, so a changed field shows on screen only
// after another frame.
class LauncherFrame : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  void frame(LauncherModel* m, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
    ui.frame([&] { page_main_frame(m, &ui.theme, 1100, 880); }, mouse, down);
  }
  void click(LauncherModel* m, ImVec2 at) {
    ui.click([&] { page_main_frame(m, &ui.theme, 1100, 880); }, at);
  }
  static bool popup_shown(const char* title) {
    ImGuiWindow* window = ImGui::FindWindowByName(title);
    // ImGui keeps a window's record after it stops being drawn, so finding it by name is not
    // enough; Active tells whether it is in use in the current frame.
    return window && window->Active;
  }
};

// Stands in for a host's BIOS check that accepts any path except a null or empty one. The status
// is cleared first, so ok is the only field that can be set.
int32_t refuse_empty(const char* path, BiosStatus* status) {
  std::memset(status, 0, sizeof *status);
  status->ok = path && *path;
  return 1;
}

// The table slot is a plain function pointer that cannot capture test state, so the answer comes
// from this global, which the test sets before each step.
int32_t g_in_lobby = 0;
int32_t in_lobby(void*) { return g_in_lobby; }

TEST_F(LauncherFrame, HeaderButtonsByView) {
  auto m = make_model();
  // Four is the largest number of buttons expected. The array is reused, so entries past the
  // returned count may be left from an earlier call and must not be read.
  HeaderButton b[4];
  ASSERT_EQ(header_nav_buttons(m.get(), b), 2) << "no mods, assist tools or credits";
  EXPECT_STREQ(b[0].label, "Settings");
  EXPECT_EQ(b[0].view, kViewSettings);
  // A game that offers patching without a mod table reaches the patch card through view 4.
  EXPECT_STREQ(b[1].label, "ROM Patch");
  EXPECT_EQ(b[1].view, kViewMods);
  m->offer.rom_patch_option = 0;
  ASSERT_EQ(header_nav_buttons(m.get(), b), 1) << "only Settings";
  m->offer.rom_patch_option = 1;
  // An empty table is enough, because the header looks at whether one is present. With it the
  // second button changes from "ROM Patch" to "Mods" but still leads to the same view.
  ModOps mods{};
  m->mod_ops = &mods;
  m->offer.assist_tools_option = 1;
  m->offer.credits_text = "Made by the team.";
  ASSERT_EQ(header_nav_buttons(m.get(), b), 4);
  EXPECT_STREQ(b[1].label, "Mods") << "the mod table's page holds the patch card";
  EXPECT_STREQ(b[2].label, "Assist Tools");
  EXPECT_EQ(b[3].view, kViewCredits);
  // An empty text has to count like a missing one, which brings the four buttons down to three.
  m->offer.credits_text = "";
  EXPECT_EQ(header_nav_buttons(m.get(), b), 3) << "empty credits hide the button";

  struct Back {
    int32_t view;
    int32_t target;
  };
  // Views 3 and 9 are sub-pages that go back to view 8, while the others listed go back to view 0.
  // In each of them Back is the only button.
  for (const Back& c : {Back{1, 0}, Back{2, 0}, Back{3, 8}, Back{4, 0}, Back{6, 0}, Back{8, 0}, Back{9, 8}}) {
    SCOPED_TRACE(c.view);
    m->view = c.view;
    ASSERT_EQ(header_nav_buttons(m.get(), b), 1);
    EXPECT_STREQ(b[0].label, "< Back");
    EXPECT_EQ(b[0].view, c.target);
  }
  m->view = kViewLobbyRoom;
  EXPECT_EQ(header_nav_buttons(m.get(), b), 0) << "the lobby room shows LOBBY instead";
}

TEST_F(LauncherFrame, SettingsAndBackSwitchTheView) {
  auto m = make_model();
  // Draws the header once before the first click, so the buttons already have their places.
  frame(m.get());
  click(m.get(), ImVec2(1020, 47));  // "ROM Patch": 110 x 34 at the content's right edge
  EXPECT_EQ(m->view, kViewMods);
  click(m.get(), ImVec2(1020, 47));  // "< Back" in the same place
  EXPECT_EQ(m->view, kViewDashboard);
  click(m.get(), ImVec2(904, 47));  // "Settings", 6 pixels left of it
  EXPECT_EQ(m->view, kViewSettings);
  click(m.get(), ImVec2(1020, 47));
  EXPECT_EQ(m->view, kViewDashboard);
  m->view = kViewControllerConfig;  // GBA lists the sub-page; its page is not drawn yet
  // The view was set directly and not by a click, so a frame is needed to swap the header over to
  // Back before it is pressed.
  frame(m.get());
  click(m.get(), ImVec2(1020, 47));
  EXPECT_EQ(m->view, kViewDashboard);
}

TEST_F(LauncherFrame, SkipLauncherTextNamesTheGamesSetting) {
  auto m = make_model();
  // The wording depends on the console's config format: the first model names the key
  // skip_launcher in a [Launcher] section, while the SNES profile names SkipLauncher with no
  // section.
  const std::string text = skip_launcher_dialog_text(m.get());
  EXPECT_NE(text.find("set \"skip_launcher = 0\" under [Launcher] in config.ini"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"--launcher\""), std::string::npos);
  m->profile = console_profile_by_id("snes");
  EXPECT_NE(skip_launcher_dialog_text(m.get()).find("set \"SkipLauncher = 0\" in config.ini"),
            std::string::npos);
  // Toggling only sets the model's state; the popup exists once the next frame has drawn it.
  model_toggle_skip_launcher(m.get());
  frame(m.get());
  EXPECT_TRUE(popup_shown("Skip the launcher on boot?"));
}

TEST_F(LauncherFrame, SectionVisibility) {
  auto m = make_model();
  EXPECT_TRUE(section_system_visible(m.get())) << "the GBA BIOS is required";
  EXPECT_TRUE(section_save_visible(m.get())) << "battery save with a save path";
  EXPECT_FALSE(section_solar_visible(m.get()));
  EXPECT_FALSE(section_identity_visible(m.get()));
  EXPECT_FALSE(section_input_visible(m.get()));
  EXPECT_FALSE(section_tpak_visible(m.get()));
  // The save section needs somewhere to save, so taking the path away hides it although the
  // console has not changed.
  m->offer.save_path = nullptr;
  EXPECT_FALSE(section_save_visible(m.get()));
  // One option is enough to bring up the input section, which was hidden above.
  m->offer.stylus_option = 1;
  EXPECT_TRUE(section_input_visible(m.get()));
  // The rule has to give an answer for a model without a profile as well, and that answer is
  // hidden.
  m->profile = nullptr;
  EXPECT_FALSE(section_save_visible(m.get()));
  // A row without a page of its own yet (the other consoles' sections) is never drawn.
  const char* const ids[] = {"game", "controller", "tpak", nullptr};
  EXPECT_NE(section_present(ids, "game", m.get()), nullptr);
  EXPECT_NE(section_present(ids, "controller", m.get()), nullptr);
  EXPECT_EQ(section_present(ids, "tpak", m.get()), nullptr);
}

TEST_F(LauncherFrame, BiosDialogWaysOut) {
  auto gba = make_model();
  EXPECT_FALSE(bios_dialog_offers_open_bios(gba.get())) << "no open BIOS for this console";
  EXPECT_FALSE(bios_dialog_offers_rebuild(gba.get())) << "no rebuild host";
  EXPECT_EQ(std::string(bios_not_ready_explanation(gba.get())).find("not compiled"),
            std::string::npos);

  // Replaces the first console's description as a whole before the second model is built. The gba
  // model above has already been checked by then.
  std::memset(&descriptor, 0, sizeof descriptor);
  launcher_fill_system_defaults("psx", &descriptor);
  auto psx = make_model();
  EXPECT_TRUE(bios_dialog_offers_open_bios(psx.get())) << "no check: the open BIOS is used";
  // With a check installed, the open BIOS is offered only if the host accepts an empty path, which
  // this function refuses.
  psx->offer.bios_verify = &refuse_empty;
  EXPECT_FALSE(bios_dialog_offers_open_bios(psx.get())) << "the host refuses an empty path";

  // The rebuild button needs both a build block and a preparation callback, so one is added at a
  // time. Being offered is still not being enabled: that also takes a selected disc.
  psx->offer.build_block = 1;
  EXPECT_FALSE(bios_dialog_offers_rebuild(psx.get())) << "no preparation callback";
  // Only the presence of the callback matters here. It has no captures, so it converts to the
  // plain function pointer the field holds, and the cast gives it the int32_t return type.
  psx->offer.job_prepare = [](const char*, char*, int32_t, char*, int32_t) { return int32_t(0); };
  EXPECT_TRUE(bios_dialog_offers_rebuild(psx.get()));
  EXPECT_FALSE(bios_dialog_rebuild_enabled(psx.get()));
  EXPECT_STREQ(bios_dialog_rebuild_tooltip(psx.get()), "Select a disc image first");
  psx->has_media = 1;
  std::snprintf(psx->media_path, sizeof psx->media_path, "/games/disc.cue");
  EXPECT_TRUE(bios_dialog_rebuild_enabled(psx.get()));
  // An enabled button has an empty tooltip and not a null one, so the text can be compared
  // directly.
  EXPECT_STREQ(bios_dialog_rebuild_tooltip(psx.get()), "");
  EXPECT_NE(std::string(bios_not_ready_explanation(psx.get())).find("not compiled"),
            std::string::npos);
}

TEST_F(LauncherFrame, BiosPromptShowsWhileItsFlagIsSet) {
  // 4096 bytes is the wrong size for this console's BIOS, which leads to the size message checked
  // below and gives the prompt a reason to exist.
  const std::string bad = write_bios("bad.bin", 4096);
  std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", bad.c_str());
  auto m = make_model(write_rom().c_str());
  ASSERT_NE(std::string(m->bios_message).find("BIOS size mismatch"), std::string::npos);
  model_open_bios_not_ready(m.get());
  // Two frames let the popup open and settle before it is looked for, and two more after closing
  // let it go inactive.
  frame(m.get());
  frame(m.get());
  EXPECT_TRUE(popup_shown("BIOS not ready to Play"));
  model_close_bios_not_ready(m.get());
  frame(m.get());
  frame(m.get());
  EXPECT_FALSE(popup_shown("BIOS not ready to Play"));
}

TEST_F(LauncherFrame, LobbyFollowUpOnlyWithOnlinePlay) {
  auto m = make_model();
  // Every slot but in_lobby stays null, so the follow-up has to manage with that one answer.
  NetplayOps ops{};
  ops.in_lobby = &in_lobby;
  m->offer.netplay_ops = &ops;
  // The lobby is already joined while online play is off, so the view staying put is due to the
  // option alone.
  g_in_lobby = 1;
  m->view = kViewLobbyBrowser;
  frame_lobby_follow_up(m.get());
  EXPECT_EQ(m->view, kViewLobbyBrowser) << "online play is off";
  m->offer.netplay_option = 1;
  // Set by hand to show that entering the room clears it, so settings loaded for an earlier match
  // are not taken as current.
  m->match_settings_loaded = 1;
  frame_lobby_follow_up(m.get());
  EXPECT_EQ(m->view, kViewLobbyRoom);
  EXPECT_FALSE(m->match_settings_loaded);
  // Leaving the lobby returns to the browser and clears both room flags. The contact flag is the
  // one that the lobby browser tests reset before they expect a new connection.
  g_in_lobby = 0;
  m->room_is_lan = 1;
  m->lobby_server_contacted = 1;
  frame_lobby_follow_up(m.get());
  EXPECT_EQ(m->view, kViewLobbyBrowser);
  EXPECT_FALSE(m->room_is_lan);
  EXPECT_FALSE(m->lobby_server_contacted);
}

TEST_F(LauncherFrame, BackdropScanLines) {
  // There is one line for every 3 pixels, rounded up: 300 gives 100, 301 starts another and gives
  // 101, and a height of 0 gives none.
  EXPECT_EQ(backdrop_scan_line_count(300.0f), 100);
  EXPECT_EQ(backdrop_scan_line_count(301.0f), 101);
  EXPECT_EQ(backdrop_scan_line_count(0.0f), 0);
}

}  // namespace
}  // namespace launcher_test
