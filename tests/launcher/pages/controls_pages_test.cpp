// The controls pages: the hotkeys card (mask and columns, a capture in progress), the player
// cards (grid, input-source list), the controller page's cards, the generic binding table
// (columns, grid order, Auto Map steps) and the assist tables, as pure helpers and headless
// frames.
#include <gtest/gtest.h>

#include "headless_imgui.h"
#include "imgui_internal.h"
#include "item_locator.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/console_profiles.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/assist_page.h"
#include "launcher/pages/binding_table.h"
#include "launcher/pages/card_grid.h"
#include "launcher/pages/controller_page.h"
#include "launcher/pages/hotkeys_page.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pages/player_cards.h"

namespace launcher_test {
namespace {

// Shared ground for the control page tests: a headless ImGui context and a model whose bindings
// are loaded. Tests draw a page through ui.frame or ui.click and then read the model, since clicks
// show their effect in fields such as capture_mode and view.
class ControlsPages : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  std::unique_ptr<LauncherModel> m;
  void SetUp() override {
    LauncherFixture::SetUp();
    m = make_model();
    // Whatever the binding load prints is captured and dropped, which keeps it out of the test
    // output.
    testing::internal::CaptureStdout();
    bind_load_for_console(m.get(), (exe / "config.ini").string().c_str(),
                          (exe / "keybinds.ini").string().c_str());
    testing::internal::GetCapturedStdout();
  }
  // The page inside a full-display window named "page".
  std::function<void()> in_page(std::function<void()> body) {
    // body is captured by value because the returned function runs long after the argument is
    // gone.
    return [body] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      body();
      ImGui::End();
    };
  }
  // Clicks over the window `name` (a grid of points) until `done`; false when none did it.
  bool click_until(const std::function<void()>& draw, const char* name,
                   const std::function<bool()>& done, float from_x = 0.0f, float step_x = 10.0f) {
    // A few frames come first so that the window exists and its layout has settled before its
    // position and size are read.
    for (int i = 0; i < 3; ++i) ui.frame(draw);
    ImGuiWindow* w = find_window(name);
    if (!w) return false;
    // Points are tried row by row, so the first control met in that order decides the result. A
    // negative step_x sweeps from right to left, which is why x is checked against both edges: the
    // left one ends that sweep, the right one the usual one.
    for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y; y += 6.0f)
      for (float x = w->Pos.x + from_x; x >= w->Pos.x && x < w->Pos.x + w->Size.x; x += step_x) {
        ui.click(draw, ImVec2(x, y));
        if (done()) return true;
      }
    return false;
  }
  // ImGui keeps a window's record after the window stops being drawn, so finding it is not enough;
  // Active tells whether the last frame submitted it.
  bool window_drawn(const char* name) {
    ImGuiWindow* w = find_window(name);
    return w && w->Active;
  }
};

// The empty subclasses share the fixture and give each group of tests its own suite name.
class LauncherHotkeys : public ControlsPages {};
class LauncherPlayerCards : public ControlsPages {};
class LauncherControllerPage : public ControlsPages {};
class LauncherBindTables : public ControlsPages {};
class LauncherAssist : public ControlsPages {};

// Turns the mask into action indices, bit i standing for action i: 0x3F5 has bits 0, 2 and 4 to 9
// set, which leaves out 1 and 3.
std::vector<int> shown_actions(uint32_t mask) {
  std::vector<int> out;
  for (int i = 0; i < kHotkeyActionCount; ++i)
    if (mask & (1u << i)) out.push_back(i);
  return out;
}

TEST_F(LauncherHotkeys, MaskAndColumns) {
  EXPECT_EQ(hotkey_shown_mask(m.get()), 0x3F5u);
  EXPECT_EQ(shown_actions(hotkey_shown_mask(m.get())), (std::vector<int>{0, 2, 4, 5, 6, 7, 8, 9}));
  // The two options together add actions 11, 12, 13 and 16 and take none away.
  m->offer.solar_option = 1;
  m->offer.open_launcher_hotkey = 1;
  EXPECT_EQ(shown_actions(hotkey_shown_mask(m.get())),
            (std::vector<int>{0, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16}));
  // Without a model the mask falls back to bits 0 to 10, which includes the actions 1, 3 and 10
  // that this model leaves out.
  EXPECT_EQ(hotkey_shown_mask(nullptr), 0x7FFu);
  // The steps lie at multiples of 280: 560 gives two columns and 840 three. Below 560 one column
  // remains, and 3000 still gives three.
  const std::pair<float, int> widths[] = {{100, 1}, {559, 1}, {560, 2}, {839, 2}, {840, 3}, {3000, 3}};
  for (const auto& [w, c] : widths) EXPECT_EQ(hotkey_columns(w), c) << w;
}

TEST_F(LauncherHotkeys, ClickingAButtonStartsAndMovesTheCapture) {
  const auto draw = in_page([&] { page_hotkeys(m.get(), &ui.theme); });
  // The first button met from the left of the first row: Fullscreen.
  ASSERT_TRUE(click_until(draw, "page", [&] { return m->capture_mode == kCaptureHotkey; }));
  // The sweep starts at the top left, so it meets the first shown action before the others.
  EXPECT_EQ(m->hotkey_index, 0);
  // From the right, the first row's third column: Fast-forward (three columns at 1100).
  ASSERT_TRUE(click_until(draw, "page", [&] { return m->hotkey_index != 0; }, 1090.0f, -10.0f));
  // The second click moved a running capture to another action without ending it. The index is 4
  // and not 2 because it names the action: the first row shows actions 0, 2 and 4.
  EXPECT_TRUE(m->capture_mode == kCaptureHotkey);
  EXPECT_EQ(m->hotkey_index, 4);
}

TEST_F(LauncherPlayerCards, GridAndSourceList) {
  // 600 is just wide enough for two cards: (600 - 16) / 2 = 292 each. One unit less and they go
  // into a single column.
  EXPECT_EQ(card_grid_columns(2, 600.0f, 16.0f), 2);
  EXPECT_FLOAT_EQ(card_grid_width(2, 600.0f, 16.0f), 292.0f);
  EXPECT_EQ(card_grid_columns(2, 599.0f, 16.0f), 1) << "they stack";
  // The column count does not exceed the number of cards, and a lone card keeps its column even at
  // a width of 100.
  EXPECT_EQ(card_grid_columns(9, 5000.0f, 16.0f), 9);
  EXPECT_EQ(card_grid_columns(1, 100.0f, 16.0f), 1);

  InputSourceEntry e[40];
  // With no pad connected the list still has a third row, a disabled hint that cannot be chosen.
  int32_t n = input_source_entries(m.get(), 0, e, 40);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(e[0].label, "None");
  EXPECT_STREQ(e[1].label, "Keyboard");
  EXPECT_TRUE(e[1].selected);
  EXPECT_STREQ(e[2].label, "(no gamepad connected)");
  EXPECT_FALSE(e[2].enabled);

  // Two pads; player 2 holds one; player 1's chosen pad is gone.
  m->offer.player_count = 2;
  m->gamepads.count = 2;
  m->gamepads.rows[0] = LauncherGamepadInfo{11, "Gamepad", "aaaa", 0, 0.0f};
  m->gamepads.rows[1] = LauncherGamepadInfo{12, "Pro Pad", "bbbb", 0, 0.0f};
  // The arguments are player, source (2 is a pad), device, name and GUID. Neither device 5 nor
  // "cccc" is among the connected pads, so the choice counts as disconnected.
  model_set_input_source(m.get(), 0, 2, 5, "Old Pad", "cccc");
  model_set_input_source(m.get(), 1, 2, 12, "Pro Pad", "bbbb");
  n = input_source_entries(m.get(), 0, e, 40);
  // None, Keyboard, the missing pad that player 1 still has chosen, and then the two connected
  // ones. Keeping the missing pad in the list lets the current choice show as selected.
  ASSERT_EQ(n, 5);
  EXPECT_STREQ(e[2].label, "Old Pad (disconnected)");
  EXPECT_TRUE(e[2].selected);
  EXPECT_STREQ(e[3].label, "Controller") << "a pad named Gamepad";
  EXPECT_TRUE(e[3].enabled);
  EXPECT_STREQ(e[4].label, "Pro Pad");
  EXPECT_FALSE(e[4].enabled) << "player 2 has it";
}

TEST_F(LauncherPlayerCards, OneCardWithConfigure) {
  m->view = kViewDashboard;
  const auto draw = [&] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  ASSERT_TRUE(click_until(draw, "player0", [&] { return m->view == kViewControllerConfig; }));
  EXPECT_FALSE(window_drawn("player1")) << "one player";
  EXPECT_EQ(m->view, kViewControllerConfig);
  // Configure also sets the player whose settings the next page shows.
  EXPECT_EQ(m->current_player, 0);
}

TEST_F(LauncherControllerPage, CardsPerDescriptor) {
  // Asks the model afresh on each call. The steps below build on one another, so an option set
  // early stays on for the later checks.
  const auto cards = [&] {
    const char* ids[8];
    const int32_t n = controller_page_cards(m.get(), ids, 8);
    return std::vector<std::string>(ids, ids + n);
  };
  EXPECT_EQ(cards(), (std::vector<std::string>{"cfg_src", "cfg_binds"}));
  m->settings.input_source[0] = 2;
  EXPECT_EQ(cards(), (std::vector<std::string>{"cfg_src", "cfg_binds"})) << "a pad player too";
  m->offer.gyro_sensitivity_option = 1;
  m->offer.mouse_option = 1;
  m->settings.input_source[0] = 1;
  EXPECT_EQ(cards(), (std::vector<std::string>{"cfg_src", "cfg_mouse", "cfg_motion", "cfg_binds"}));
  // Index 1 is the second player; the mouse and motion cards both go although their options are
  // still on.
  m->current_player = 1;
  EXPECT_EQ(cards(), (std::vector<std::string>{"cfg_src", "cfg_binds"})) << "motion: player 1 only";
  // Hiding the binding table removes cfg_binds, and the assist count alone brings no card in its
  // place.
  m->offer.hide_binding_table = 1;
  m->offer.assist_count = 1;
  EXPECT_EQ(cards(), (std::vector<std::string>{"cfg_src"}));

  // The sign flips and each unit counts 128, so 2.0 gives -256. At that rate -20 would give 2560,
  // but the output stops at 1536.
  EXPECT_FLOAT_EQ(gyro_meter_output(2.0f, 1.0f), -256.0f);
  EXPECT_FLOAT_EQ(gyro_meter_output(-20.0f, 1.0f), 1536.0f);
  EXPECT_FLOAT_EQ(gyro_meter_output(0.0f, 4.0f), 0.0f);
}

TEST_F(LauncherControllerPage, GbaPageShowsExactlyTwoCards) {
  m->view = kViewControllerConfig;
  const auto draw = [&] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  for (int i = 0; i < 3; ++i) ui.frame(draw);
  EXPECT_TRUE(window_drawn("cfg_src"));
  EXPECT_TRUE(window_drawn("cfg_binds"));
  // Checking the two expected cards would not notice an extra one, so the other card names are
  // looked up as well.
  for (const char* absent : {"cfg_pak", "cfg_mouse", "cfg_motion", "cfg_camera", "cfg_zapper",
                             "cfg_assist_binds"})
    EXPECT_FALSE(window_drawn(absent)) << absent;
}

TEST_F(LauncherBindTables, ColumnsGridAndAutoMap) {
  const BindTableLayout one = bind_table_layout(m.get(), 300.0f, 90.0f, 1);
  EXPECT_EQ(one.rows, 10);
  EXPECT_EQ(one.columns, 1);
  // One slot per row makes a column of 90 + 160 + 16 = 266, so 300 holds one column and 532,
  // exactly 2 x 266, holds two.
  EXPECT_FLOAT_EQ(one.column_width, 90.0f + 160.0f + 16.0f);
  EXPECT_EQ(bind_table_layout(m.get(), 532.0f, 90.0f, 1).columns, 2);
  // The table's cell padding widens each column: two no longer fit in 532.
  EXPECT_EQ(bind_table_layout(m.get(), 532.0f, 90.0f, 1, 4.0f).columns, 1);
  // A padding of 4 counts on both sides, so a column takes 274 and two need 548.
  EXPECT_EQ(bind_table_layout(m.get(), 548.0f, 90.0f, 1, 4.0f).columns, 2);
  // 5000 would hold 18 columns of 266; the count stops at four.
  EXPECT_EQ(bind_table_layout(m.get(), 5000.0f, 90.0f, 1).columns, 4);
  // With two slots per row each is 118 wide with 6 between them, in place of the single slot of
  // 160.
  EXPECT_FLOAT_EQ(bind_table_layout(m.get(), 500.0f, 90.0f, 2).column_width, 90.0f + 118 + 6 + 118 + 16);

  // The SUPER NINTENDO grid: rows read Up A L / Down B R / Left X Start / Right Y Select.
  std::memset(&descriptor, 0, sizeof descriptor);
  launcher_fill_system_defaults("snes", &descriptor);
  // A second model, so that m keeps its ten-row table for the Auto Map part below.
  auto snes = make_model();
  const BindTableLayout grid = bind_table_layout(snes.get(), 300.0f, 90.0f, 1);
  ASSERT_TRUE(grid.grid);
  std::vector<std::string> names;
  // Cells are counted from left to right, three to a line, and bind_table_cell_row turns a cell
  // into the index of its button in the profile. Cell 1 is thus "A", the second name of the first
  // line.
  for (int i = 0; i < 12; ++i)
    names.push_back(snes->profile->buttons[bind_table_cell_row(snes.get(), grid, i)].name);
  EXPECT_EQ(names, (std::vector<std::string>{"Up", "A", "L", "Down", "B", "R", "Left", "X",
                                             "Start", "Right", "Y", "Select"}));

  // Auto Map on the Game Boy Advance table: one capture per row in order, then the end.
  const BindTableLayout table = bind_table_layout(m.get(), 1000.0f, 90.0f, 1);
  bind_auto_map_start(m.get(), 0);
  std::vector<int> asked;
  // next is -1 once the sequence has ended. The limit of 30 frames keeps a sequence that does not
  // end from hanging the test; ten rows need far fewer.
  for (int frame = 0; frame < 30 && bind_auto_map_state(m.get()).next >= 0; ++frame) {
    bind_auto_map_step(m.get(), table, false, false);
    // A step opens the capture for the next row, and the sequence moves on after that capture has
    // ended.
    if (model_capturing_row(m.get())) {
      asked.push_back(m->capture_row);
      model_end_capture(m.get());  // as a stored key would
    }
  }
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(bind_auto_map_state(m.get()).next, -1);
  bind_auto_map_start(m.get(), 0);
  bind_auto_map_step(m.get(), table, false, false);
  // The last argument says that Escape was pressed; the step before it opened a capture, so the
  // sequence is cancelled midway.
  bind_auto_map_step(m.get(), table, false, true);
  EXPECT_EQ(bind_auto_map_state(m.get()).next, -1) << "Escape ends it";
  bind_auto_map_start(m.get(), 1);
  // Closes whatever capture may still be open from the cancelled sequence, so that the check below
  // can only see one opened by this step.
  model_end_capture(m.get());
  bind_auto_map_step(m.get(), table, false, false);
  EXPECT_FALSE(model_capturing_row(m.get())) << "another player's sequence";
}

TEST_F(LauncherBindTables, ClickingARowStartsItsCapture) {
  m->view = kViewControllerConfig;
  const auto draw = [&] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  // The window has to be laid out before its rectangle can be swept.
  for (int i = 0; i < 3; ++i) ui.frame(draw);
  ImGuiWindow* binds = find_window("cfg_binds");
  ASSERT_NE(binds, nullptr);
  bool started = false;
  // started stands in both loop conditions, so no further click lands after the first capture and
  // moves it to another row.
  for (float y = binds->Pos.y; y < binds->Pos.y + binds->Size.y && !started; y += 4.0f)
    for (float x = binds->Pos.x; x < binds->Pos.x + binds->Size.x && !started; x += 20.0f) {
      ui.click(draw, ImVec2(x, y));
      if (model_capturing_row(m.get())) started = true;
    }
  ASSERT_TRUE(started);
  EXPECT_FALSE(m->capture_from_pad) << "keyboard table";
  // Which row is hit depends on the layout, so the test only asks for one of the ten rows.
  EXPECT_GE(m->capture_row, 0);
  EXPECT_LT(m->capture_row, 10);
}

TEST_F(LauncherAssist, ResetToDefaultsOfSettingsHeldBindingsCopiesTheDefaultsBlock) {
  // The descriptor keeps pointers to the names and the defaults block, hence the static storage:
  // both outlive the test body.
  static const char* names[1] = {"Rewind"};
  static LauncherSettings block{};
  // Players 0 and 1 get different defaults, 77 and 66, so a copy from the wrong player would show.
  block.key_binds[0][0] = 77;
  block.pad_binds[0][0] = 3;
  block.key_binds[1][0] = 66;
  descriptor.assist_tools_option = 1;
  descriptor.assist_table_option = 1;
  descriptor.assist_names = names;
  descriptor.assist_count = 1;
  descriptor.defaults = &block;
  // The descriptor is filled in before the model is made from it.
  auto a = make_model();
  a->settings.key_binds[0][0] = 5;
  a->settings.pad_binds[0][0] = 9;
  a->settings.key_binds[1][0] = 6;
  a->view = kViewControllerConfig;
  const auto draw = [&] { page_main_frame(a.get(), &ui.theme, 1100, 880); };
  // locate_item gives the point to click, or no value when the item was not found, so it is
  // checked before use.
  const std::optional<ImVec2> reset = locate_item(ui, draw, "cfg_binds", "Reset to Defaults");
  ASSERT_TRUE(reset.has_value());
  ui.click(draw, *reset);
  EXPECT_EQ(a->settings.key_binds[0][0], 77);
  EXPECT_EQ(a->settings.pad_binds[0][0], 3);
  EXPECT_EQ(a->settings.key_binds[1][0], 6) << "only the shown player";
  // Without the defaults block nothing changes.
  model_reset_player_binds(a.get(), 1);
  EXPECT_EQ(a->settings.key_binds[1][0], 66);
  // With has_defaults at 0 a reset leaves the bindings as they are: the 6 set next stays, where
  // the call above had copied 66.
  a->has_defaults = 0;
  a->settings.key_binds[1][0] = 6;
  model_reset_player_binds(a.get(), 9);  // clamped to 7
  model_reset_player_binds(a.get(), 1);
  EXPECT_EQ(a->settings.key_binds[1][0], 6);
}

TEST_F(LauncherAssist, TablesOfAHostWithAssistActions) {
  static const char* names[2] = {"Rewind", "Fast-forward"};
  descriptor.assist_tools_option = 1;
  descriptor.assist_table_option = 1;
  descriptor.assist_names = names;
  descriptor.assist_count = 2;
  auto a = make_model();
  // 0 means that no key is bound. Other values are SDL scancodes, where 60 is F3.
  a->settings.assist_keys[0] = 0;
  a->settings.assist_keys[1] = 60;
  EXPECT_STREQ(assist_key_label(0), "(unbound)");
  EXPECT_STREQ(assist_key_label(60), "F3");
  const char* ids[8];
  const int32_t n = controller_page_cards(a.get(), ids, 8);
  // The assist bindings come last on the page, after the cards the console has anyway.
  EXPECT_EQ(std::string(ids[n - 1]), "cfg_assist_binds");

  a->view = kViewAssistTools;
  const auto draw = [&] { page_main_frame(a.get(), &ui.theme, 1100, 880); };
  const std::optional<ImVec2> reset = locate_item(ui, draw, "assist_tools_page", "Reset Assist Controls");
  ASSERT_TRUE(reset.has_value());
  // Changed after the button was located, so the click surely has something to undo.
  a->settings.assist_keys[0] = 77;
  ui.click(draw, *reset);
  // Compared with the model's own defaults, so the test does not depend on which key the default
  // is.
  EXPECT_EQ(a->settings.assist_keys[0], a->default_assist_keys[0]);
}

}  // namespace
}  // namespace launcher_test
