// The disc console's binding card and capture rules: the fixed cell order, duplicate keys and
// their tooltip list, clicks that start captures in headless frames, and the row rules of
// gamepad captures (D-pad rows, stick rows, the device rule, a D-pad held from the start).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "capture_fakes.h"
#include "headless_imgui.h"
#include "imgui_internal.h"
#include "item_locator.h"
#include "launcher/bindings/bind_capture.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/bindings/psx_bindings.h"
#include "launcher/bindings/psx_n64_pads.h"
#include "launcher/console_profiles.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/disc_binding_tables.h"
#include "launcher/pages/main_frame.h"

namespace launcher_test {
namespace {


class DiscTables : public LauncherFixture {
 protected:
  std::unique_ptr<LauncherModel> m;
  std::string keys;
  void SetUp() override {
    LauncherFixture::SetUp();
    g_idle = true;
    g_mask = 0;
    keys = path_in_work("keybinds.ini");
    m = make_model();
    m->bindings.pad_reader = kFakePads;
    m->profile = console_profile_by_id("psx");
    testing::internal::CaptureStdout();
    bind_load_for_console(m.get(), path_in_work("config.ini").c_str(), keys.c_str());
    testing::internal::GetCapturedStdout();
  }
  void gamepad_player() { model_set_input_source(m.get(), 0, 2, 3, "Pad", "0300aa55"); }
  bool feed(const SDL_Event& e) {
    testing::internal::CaptureStdout();
    const bool taken = bind_capture_event(m.get(), e);
    testing::internal::GetCapturedStdout();
    return taken;
  }
};

class LauncherPsxTables : public DiscTables {};
class LauncherPsxCapture : public DiscTables {};


TEST_F(LauncherPsxTables, CellOrderFollowsMapAll) {
  std::vector<std::string> columns[3];
  for (int32_t j = 0; j < 8; ++j)
    for (int32_t c = 0; c < 3; ++c) columns[c].push_back(m->profile->buttons[bind_psx_cell_row(j, c)].name);
  EXPECT_EQ(columns[0], (std::vector<std::string>{"Up", "Down", "Left", "Right", "L-Stick Up",
                                                  "L-Stick Down", "L-Stick Left", "L-Stick Right"}));
  EXPECT_EQ(columns[1], (std::vector<std::string>{"Cross", "Circle", "Square", "Triangle",
                                                  "R-Stick Up", "R-Stick Down", "R-Stick Left",
                                                  "R-Stick Right"}));
  EXPECT_EQ(columns[2], (std::vector<std::string>{"L1", "L2", "R1", "R2", "Start", "Select", "L3",
                                                  "R3"}));
  EXPECT_EQ(bind_psx_cell_row(8, 0), -1);
  EXPECT_EQ(bind_psx_cell_row(0, 3), -1);
}

// In fewer columns (a narrow window) the table keeps the Map All order, column by column.
TEST_F(LauncherPsxTables, FewerColumnsKeepTheOrder) {
  for (int32_t columns : {1, 2, 3}) {
    SCOPED_TRACE(columns);
    std::vector<int32_t> order;
    for (int32_t c = 0; c < columns; ++c)
      for (int32_t j = 0; j < 24 / columns; ++j) order.push_back(bind_psx_cell_row(j, c, columns));
    std::vector<int32_t> three;
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t j = 0; j < 8; ++j) three.push_back(bind_psx_cell_row(j, c));
    EXPECT_EQ(order, three);
    EXPECT_EQ(bind_psx_cell_row(24 / columns, 0, columns), -1);
    EXPECT_EQ(bind_psx_cell_row(0, columns, columns), -1);
  }
  EXPECT_EQ(bind_psx_cell_row(0, 0, 4), -1);
}

TEST_F(LauncherPsxTables, DuplicateKeysAndTheirTooltipList) {
  // One key on Up (primary) and Cross (alternate): each lists the other.
  bind_save_key_slot(m.get(), 1, 0, 0, SDL_SCANCODE_K);
  bind_save_key_slot(m.get(), 1, 6, 1, SDL_SCANCODE_K);
  ASSERT_STREQ(m->key_labels[0][0], "K");
  ASSERT_STREQ(m->alt_key_labels[0][6], "K");
  EXPECT_EQ(bind_psx_label_uses(m.get(), 0, "K"), 2);
  EXPECT_EQ(bind_psx_label_uses(m.get(), 0, "(unbound)"), 0) << "unbound slots never count";
  char others[160];
  bind_psx_also_bound(m.get(), 0, 0, 0, others, sizeof others);
  EXPECT_STREQ(others, "Cross");
  bind_psx_also_bound(m.get(), 0, 6, 1, others, sizeof others);
  EXPECT_STREQ(others, "Up");
  // The same row's other slot counts (the store keeps one key per row, a hand-edited file
  // need not); a short buffer stops before a name that does not fit.
  std::snprintf(m->key_labels[0][6], sizeof m->key_labels[0][6], "K");
  bind_psx_also_bound(m.get(), 0, 6, 1, others, sizeof others);
  EXPECT_STREQ(others, "Up, Cross");
  EXPECT_EQ(bind_psx_label_uses(m.get(), 0, "K"), 3);
  bind_psx_also_bound(m.get(), 0, 6, 1, others, 8);
  EXPECT_STREQ(others, "Up");
  EXPECT_EQ(bind_psx_label_uses(m.get(), 1, "K"), 0) << "player 2 keeps its own keys";
}

TEST_F(LauncherPsxTables, ClicksStartKeyAndPadCaptures) {
  HeadlessImGui ui;
  m->view = kViewControllerConfig;
  const auto draw = [&] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  const auto click_until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 3; ++i) ui.frame(draw);
    ImGuiWindow* binds = find_window("cfg_binds");
    if (!binds) return false;
    for (float y = binds->Pos.y; y < binds->Pos.y + binds->Size.y; y += 4.0f)
      for (float x = binds->Pos.x; x < binds->Pos.x + binds->Size.x; x += 20.0f) {
        model_end_capture(m.get());
        ui.click(draw, ImVec2(x, y));
        if (done()) return true;
      }
    return false;
  };
  // Keyboard player: both slots of a row start a key capture.
  EXPECT_TRUE(click_until([&] { return model_capturing_row(m.get()) && m->capture_slot == 1; }));
  EXPECT_FALSE(m->capture_from_pad);
  EXPECT_TRUE(click_until([&] { return model_capturing_row(m.get()) && m->capture_slot == 0; }));
  // Gamepad player: the gamepad table, whose cells start gamepad captures.
  gamepad_player();
  EXPECT_TRUE(click_until([&] { return model_capturing_row(m.get()) && m->capture_row >= 0; }));
  EXPECT_TRUE(m->capture_from_pad);
  EXPECT_LT(m->capture_row, 24);
}

TEST_F(LauncherPsxTables, PageFillsANamelessGamepadPlayer) {
  HeadlessImGui ui;
  gamepad_player();
  m->pad_name[0][0] = '\0';
  m->view = kViewControllerConfig;
  ui.frame([&] { page_main_frame(m.get(), &ui.theme, 1100, 880); });
  EXPECT_STREQ(m->pad_name[0], bind_pad_fallback_name("0300aa55").c_str())
      << "a pad the store has never seen gets the fallback name";
}

TEST_F(LauncherPsxCapture, RowRules) {
  gamepad_player();
  struct Case {
    const char* what;
    int32_t row;
    SDL_Event event;
    bool stored;
  };
  const Case cases[] = {
      {"row 5 refuses a D-pad press", 5, pad_button(3, SDL_CONTROLLER_BUTTON_DPAD_DOWN), false},
      {"row 5 takes a face button", 5, pad_button(3, SDL_CONTROLLER_BUTTON_B), true},
      {"row 0 refuses all but D-pad up", 0, pad_button(3, SDL_CONTROLLER_BUTTON_A), false},
      {"row 0 refuses D-pad down", 0, pad_button(3, SDL_CONTROLLER_BUTTON_DPAD_DOWN), false},
      {"row 0 takes D-pad up", 0, pad_button(3, SDL_CONTROLLER_BUTTON_DPAD_UP), true},
      {"row 8 refuses the left stick", 8, pad_axis(3, SDL_CONTROLLER_AXIS_LEFTX, 30000), false},
      {"row 8 takes a trigger", 8, pad_axis(3, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000), true},
      {"row 16 takes the left stick", 16, pad_axis(3, SDL_CONTROLLER_AXIS_LEFTY, -20000), true},
      {"row 20 ignores a small motion", 20, pad_axis(3, SDL_CONTROLLER_AXIS_RIGHTY, -19999), false},
      {"another device does not count", 6, pad_button(9, SDL_CONTROLLER_BUTTON_A), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_begin_pad_capture(m.get(), c.row);
    ASSERT_TRUE(model_capturing_row(m.get()));
    EXPECT_TRUE(feed(c.event)) << "taken either way";
    EXPECT_EQ(!model_capturing_row(m.get()), c.stored);
    model_end_capture(m.get());
  }
  EXPECT_STREQ(m->pad_labels[0][5], "b");
  EXPECT_STREQ(m->pad_labels[0][0], "dpup");
  EXPECT_STREQ(m->pad_labels[0][8], "lefttrigger+");
  EXPECT_STREQ(m->pad_labels[0][16], "lefty-");
  EXPECT_NE(read_text(path_in_work("input.ini")).find("[mapping.0300aa55]"), std::string::npos);

  // Without a device of its own, a disc-console player takes no pad at all.
  m->pad_instance[0] = 0;
  model_begin_pad_capture(m.get(), 6);
  feed(pad_button(3, SDL_CONTROLLER_BUTTON_X));
  EXPECT_TRUE(model_capturing_row(m.get()));
  model_end_capture(m.get());
}

TEST_F(LauncherPsxCapture, HeldDpadAndMouseSlots) {
  gamepad_player();
  // A D-pad direction already held when the row's capture starts is taken by the frame step.
  model_begin_pad_capture(m.get(), 2);
  g_mask = 1u << SDL_CONTROLLER_BUTTON_DPAD_LEFT;
  bind_capture_frame_step(m.get());
  EXPECT_FALSE(model_capturing_row(m.get()));
  EXPECT_STREQ(m->pad_labels[0][2], "dpleft");
  // Not for a face-button row.
  model_begin_pad_capture(m.get(), 6);
  bind_capture_frame_step(m.get());
  EXPECT_TRUE(model_capturing_row(m.get()));
  model_end_capture(m.get());

  // Keyboard slots of the disc console take mouse buttons.
  model_begin_key_capture_slot(m.get(), 6, 1);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = 1;
  EXPECT_TRUE(feed(click));
  EXPECT_FALSE(model_capturing_row(m.get()));
  EXPECT_STREQ(m->alt_key_labels[0][6], "Mouse1");
  EXPECT_NE(read_text(keys).find("cross     = X, Mouse1\n"), std::string::npos) << read_text(keys);
}

}  // namespace
}  // namespace launcher_test
