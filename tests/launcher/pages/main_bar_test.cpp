// The main bar and the dashboard: PLAY's enabled rule and tooltip order, the left and
// secondary controls, keyboard focus on PLAY, and the dashboard's column switch.
#include "launcher/pages/main_bar.h"

#include <gtest/gtest.h>

#include "headless_imgui.h"
#include "imgui_internal.h"
#include "launcher/launcher_fixture.h"
#include "launcher/media_selection.h"
#include "launcher/play_readiness.h"

namespace launcher_test {
namespace {

// Checks when PLAY can be pressed, what it says when it cannot, and what each control of the main
// bar does to the model. The pure rules are called directly, while the controls are driven by
// drawing the bar in a headless ImGui window and clicking fixed screen points. A press shows up as
// an exit request, an opened dialog or a setup flag on the model. The points rely on the window
// width and bar position that draw_bar uses, so a change of layout means moving them too.
class LauncherMainBar : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  ImGuiID play_id = 0;

  // The bar across a 1100-wide window from y = 700: PLAY spans x 890..1100, y 723.75..769.75.
  void draw_bar(LauncherModel* m) {
    HeadlessImGui::in_window([&] {
      // The bar is drawn from the current cursor, so this line fixes where every control lands.
      ImGui::SetCursorScreenPos(ImVec2(0, 700));
      page_launcher_main(m, &ui.theme, kMainBarHeight);
      // The id is taken inside the same window as the button, because ImGui mixes the window's id
      // stack into it and the same label elsewhere would give another value.
      play_id = ImGui::GetID("##play");
    });
  }
  void click(LauncherModel* m, ImVec2 at) { ui.click([&] { draw_bar(m); }, at); }

  // Close to the middle of PLAY, whose span is x 890 to 1100 and y 723.75 to 769.75, so small
  // layout shifts still hit it.
  const ImVec2 kPlay{995.0f, 746.0f};
  const ImVec2 kSecondary{790.0f, 746.0f};
  const ImVec2 kSkipBox{10.0f, 746.0f};

  // Sets up a model that passes every PLAY check. The BIOS path goes into the settings before
  // make_model, which builds the model from them.
  std::unique_ptr<LauncherModel> playable_model() {
    const std::string bios = write_bios();
    settings.bios_path[0] = '\0';
    std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", bios.c_str());
    return make_model(write_rom().c_str());
  }
};

TEST_F(LauncherMainBar, PlayTooltipGivesTheFirstBlockingReason) {
  auto m = make_model();  // no ROM, no BIOS
  struct Case {
    const char* name;
    void (*arrange)(LauncherModel*);
    const char* reason;
  };
  // The reasons come in a fixed order: BIOS, then missing or unmeasured media, then a running job,
  // then the digest. The job case and the digest case have the same measured media, and only
  // job_running changes the answer, so the job is reported ahead of the digest.
  const Case cases[] = {
      {"BIOS before ROM", [](LauncherModel*) {},
       "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
      {"no ROM", [](LauncherModel* x) { x->bios_ok = 1; }, "Select a valid ROM first"},
      {"unmeasured ROM",
       [](LauncherModel* x) {
         x->bios_ok = 1;
         x->has_media = 1;
         std::snprintf(x->media_size_text, sizeof x->media_size_text, "--");
       },
       "Select a valid ROM first"},
      {"job running",
       [](LauncherModel* x) {
         x->bios_ok = 1;
         x->has_media = 1;
         std::snprintf(x->media_size_text, sizeof x->media_size_text, "8.0 MB");
         x->job_running = 1;
       },
       "Wait for the current setup job to finish"},
      {"digest the host does not expect",
       [](LauncherModel* x) {
         x->bios_ok = 1;
         x->has_media = 1;
         std::snprintf(x->media_size_text, sizeof x->media_size_text, "8.0 MB");
       },
       "Select a valid ROM first"},
      {"label from the host",
       [](LauncherModel* x) {
         x->bios_ok = 1;
         x->offer.media_label = "Cartridge";
       },
       "Select a valid Cartridge first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits its own copy, so it starts from the same model with neither ROM nor BIOS.
    LauncherModel copy = *m;
    c.arrange(&copy);
    EXPECT_EQ(play_blocked_reason(&copy), c.reason);
  }
  // A disc console without a verdict yet.
  std::memset(&descriptor, 0, sizeof descriptor);
  launcher_fill_system_defaults("psx", &descriptor);
  auto psx = make_model();
  psx->bios_ok = 1;
  psx->has_media = 1;
  std::snprintf(psx->media_size_text, sizeof psx->media_size_text, "700 MB");
  EXPECT_EQ(play_blocked_reason(psx.get()), "Select a verified Disc first");
}

TEST_F(LauncherMainBar, DashboardColumnsAt819And820) {
  struct Case {
    float width;
    bool save;
    int controllers;
    DashboardLayout layout;
  };
  // Below 820 there is one column whatever the save panel or pad count, even at 819.9 with four
  // pads. From 820 the save panel picks the column set, and the case with three pads gets the
  // scrolling one.
  const Case cases[] = {
      {819.0f, true, 1, DashboardLayout::kOneColumn},
      {819.9f, false, 4, DashboardLayout::kOneColumn},
      {820.0f, false, 1, DashboardLayout::kColumnsWithoutSave},
      {820.0f, true, 2, DashboardLayout::kColumnsWithSave},
      {1100.0f, true, 3, DashboardLayout::kColumnsScrollingPads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " save " << c.save << " pads " << c.controllers);
    EXPECT_EQ(dashboard_layout(c.width, c.save, c.controllers), c.layout);
  }
}

TEST_F(LauncherMainBar, DisabledPlayIgnoresClicksAndExplainsItself) {
  auto m = make_model();
  // Confirms the starting state, so that the missing exit request below is due to the disabled
  // button and not to a click that missed.
  ASSERT_FALSE(play_button_enabled(m.get()));
  click(m.get(), kPlay);
  EXPECT_EQ(m->exit_request, kExitNone);
  EXPECT_FALSE(m->bios_not_ready_dialog);
  EXPECT_FALSE(m->first_run_setup);
  m->offer.build_block = 1;  // a host that builds games brings its setup back
  // The same click on the same blocked model now opens the setup, yet still asks for no exit.
  click(m.get(), kPlay);
  EXPECT_TRUE(m->first_run_setup);
  EXPECT_EQ(m->exit_request, kExitNone);
}

TEST_F(LauncherMainBar, PlayWithAFailingBiosOpensThePromptAndStays) {
  // A BIOS file of 1000 bytes exists but fails the check, which is a different state from having
  // no BIOS: PLAY stays enabled and the click explains the problem.
  const std::string bad_bios = write_bios("bad.bin", 1000);
  std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", bad_bios.c_str());
  auto m = make_model(write_rom().c_str());
  ASSERT_FALSE(model_can_play(m.get()));
  ASSERT_TRUE(play_button_enabled(m.get())) << "enabled so the prompt can open";
  click(m.get(), kPlay);
  EXPECT_TRUE(m->bios_not_ready_dialog);
  EXPECT_EQ(m->exit_request, kExitNone);
}

TEST_F(LauncherMainBar, PlayAndQuitAndSkip) {
  auto m = playable_model();
  ASSERT_TRUE(model_can_play(m.get()));
  EXPECT_STREQ(play_button_label(m.get()), "PLAY");
  EXPECT_EQ(main_bar_secondary_label(m.get()), nullptr);
  click(m.get(), kPlay);
  EXPECT_EQ(m->exit_request, kExitPlay);

  // Each part builds its own model, because the exit request left by an earlier click would hide
  // the result of the next.
  auto game = playable_model();
  game->offer.in_game = 1;
  EXPECT_STREQ(play_button_label(game.get()), "RESUME");
  EXPECT_STREQ(main_bar_secondary_label(game.get()), "QUIT GAME");
  click(game.get(), kSecondary);
  EXPECT_EQ(game->exit_request, kExitQuit);

  auto skip = playable_model();
  click(skip.get(), kSkipBox);
  EXPECT_TRUE(skip->skip_launcher_dialog_open) << "turning it on asks first";
  // The dialog is only a question, so the setting must still be 0 until it is answered.
  EXPECT_EQ(skip->settings.skip_launcher, 0);
  skip->offer.netplay_option = 1;
  EXPECT_STREQ(main_bar_secondary_label(skip.get()), "NETPLAY");
  // The secondary control leads to online play, so it has no label once that view is open.
  skip->view = kViewOnlineMode;
  EXPECT_EQ(main_bar_secondary_label(skip.get()), nullptr);
}

TEST_F(LauncherMainBar, BackspaceFocusesPlayAndSpacePressesIt) {
  auto m = playable_model();
  auto draw = [&] { draw_bar(m.get()); };
  // A plain frame first draws the bar, the next one carries the key, and a third without it gives
  // a focus request time to take effect before NavId is read. The mouse is at -FLT_MAX, ImGui's
  // position for no mouse, so hovering plays no part.
  ui.frame(draw);
  ui.frame(draw, ImVec2(-FLT_MAX, -FLT_MAX), false, SDL_SCANCODE_BACKSPACE);
  ui.frame(draw);
  EXPECT_EQ(GImGui->NavId, play_id);
  // Backspace may only move the focus; the exit request has to wait for Space.
  EXPECT_EQ(m->exit_request, kExitNone);
  ui.frame(draw, ImVec2(-FLT_MAX, -FLT_MAX), false, SDL_SCANCODE_SPACE);
  ui.frame(draw);
  EXPECT_EQ(m->exit_request, kExitPlay);

  // Only the last argument may be true for the focus to move. Each of the first three blocks it
  // alone, and without the last nothing happens.
  EXPECT_TRUE(main_bar_focus_play(false, false, false, true));
  EXPECT_FALSE(main_bar_focus_play(true, false, false, true)) << "a text field takes the key";
  EXPECT_FALSE(main_bar_focus_play(false, true, false, true));
  EXPECT_FALSE(main_bar_focus_play(false, false, true, true));
  EXPECT_FALSE(main_bar_focus_play(false, false, false, false));
}

}  // namespace
}  // namespace launcher_test
