// Binding capture and input-source operations on a real model: which capture runs, where a
// captured code lands, the "Map All Bindings" walk and the input-source rules.
#include "launcher/input_capture.h"

#include <gtest/gtest.h>

#include "launcher/gamepad_list.h"
#include "launcher_fixture.h"

namespace launcher_test {
namespace {

// Drives the capture state of a real model: a begin call picks the mode and the target, a
// set_captured call stores a code there, and an end call goes back to kCaptureNone. capture_mode
// holds one kind at a time, so beginning a second kind replaces the first. Bindings are stored by
// player and then by row. Models are built from the fixture's descriptor, so a test fills that
// before make_model; psx_model and build_shell_descriptor switch profiles. The later tests cover
// input sources, controller types and counts, where out-of-range values are mostly clamped or
// ignored.
class LauncherCapture : public LauncherFixture {
 protected:
  std::unique_ptr<LauncherModel> psx_model() {
    // Clears what the fixture put in the descriptor, so that no option of the shell's profile
    // carries over into this one.
    std::memset(&descriptor, 0, sizeof descriptor);
    launcher_fill_system_defaults("psx", &descriptor);
    descriptor.player_count = 4;
    return make_model();
  }
};

TEST_F(LauncherCapture, InvalidRowPadCaptureTurnsTheKeyCaptureIntoAPadCapture) {
  auto m = make_model();  // GAME BOY ADVANCE: 10 binding rows
  // Ten rows means 0 to 9, so a begin for row 12 is refused and no capture starts.
  model_begin_key_capture(m.get(), 12);
  EXPECT_FALSE(model_capturing_row(m.get())) << "row 12 is beyond the profile's rows";
  model_begin_key_capture(m.get(), 3);
  ASSERT_TRUE(model_capturing_row(m.get()));
  EXPECT_EQ(m->capture_row, 3);
  EXPECT_TRUE(m->capture_allow_mouse);
  EXPECT_FALSE(m->capture_from_pad);

  // Storing a code does not end the capture. It goes on running until model_end_capture, which the
  // next step relies on.
  model_set_captured_key(m.get(), 44);
  EXPECT_EQ(m->settings.key_binds[0][3], 44);

  // The row is not usable, but the running capture still changes its device from keyboard to pad
  // and keeps row 3.
  model_begin_pad_capture(m.get(), -1);  // invalid row, capture still running
  EXPECT_TRUE(model_capturing_row(m.get()));
  EXPECT_EQ(m->capture_row, 3);
  EXPECT_TRUE(m->capture_from_pad);
  model_set_captured_key(m.get(), 55);
  EXPECT_EQ(m->settings.key_binds[0][3], 44) << "a pad capture ignores keys";
  // Key and pad codes live in separate tables, so 7 lands in pad_binds while key_binds keeps its
  // 44 for the same row.
  model_set_captured_pad(m.get(), 7);
  EXPECT_EQ(m->settings.pad_binds[0][3], 7);

  // Ending also clears the pad flag. Otherwise the next key capture could start out ignoring keys.
  model_end_capture(m.get());
  EXPECT_FALSE(model_capturing_row(m.get()));
  EXPECT_FALSE(m->capture_from_pad);
  model_begin_pad_capture(m.get(), -1);
  EXPECT_FALSE(m->capture_from_pad) << "nothing running, nothing turned";
}

TEST_F(LauncherCapture, OneKindOfCaptureAtATime) {
  auto m = make_model();
  model_begin_key_capture_slot(m.get(), 2, 1);
  EXPECT_EQ(m->capture_slot, 1);
  // 17 is the last hotkey index, as 18 is refused below. Beginning it drops the row capture
  // without an end call.
  model_begin_hotkey_capture(m.get(), 17);
  EXPECT_FALSE(model_capturing_row(m.get()));
  EXPECT_TRUE(m->capture_mode == kCaptureHotkey);
  EXPECT_EQ(m->hotkey_index, 17);
  // Likewise 11 is the last pad-map index, and 12 is refused.
  model_begin_pad_map_capture(m.get(), 11);
  EXPECT_FALSE(m->capture_mode == kCaptureHotkey);
  EXPECT_TRUE(m->capture_mode == kCapturePadMap);
  model_begin_key_capture(m.get(), 0);
  EXPECT_FALSE(m->capture_mode == kCapturePadMap);
  EXPECT_TRUE(model_capturing_row(m.get()));

  // The range has to be checked before the mode is changed, or a refused begin would still cancel
  // the binding capture that is running.
  model_begin_hotkey_capture(m.get(), 18);  // out of range: nothing changes
  model_begin_pad_map_capture(m.get(), 12);
  EXPECT_TRUE(model_capturing_row(m.get()));
  EXPECT_FALSE(m->capture_mode == kCaptureHotkey);
  EXPECT_FALSE(m->capture_mode == kCapturePadMap);
  EXPECT_STREQ(model_hotkey_action_label(16), "Open launcher");
  // Indexes on either side of the table give "?", so a label can be asked for without a range
  // check first.
  EXPECT_STREQ(model_hotkey_action_label(18), "?");
  EXPECT_STREQ(model_hotkey_action_label(-1), "?");
}

// Every ordered pair of capture kinds: the second begun is the only one running. (Beginning
// an assist capture once left a pad-map capture running, which then took the next key.)
TEST_F(LauncherCapture, BeginningEachCaptureEndsAnyOther) {
  // With a count of 2 the assist indexes 0 and 1 used below are valid. Both values must be set
  // before the model is built.
  descriptor.assist_table_option = 1;
  descriptor.assist_count = 2;
  struct Kind {
    const char* name;
    void (*begin)(LauncherModel*);
    CaptureMode mode;
  };
  // The lambdas give begin functions with different parameters one signature. All arguments are in
  // range, because a refused begin would leave the earlier capture running and spoil the pair.
  const Kind kinds[] = {
      {"key", [](LauncherModel* m) { model_begin_key_capture(m, 1); }, kCaptureBinding},
      {"key slot", [](LauncherModel* m) { model_begin_key_capture_slot(m, 2, 1); },
       kCaptureBinding},
      {"pad", [](LauncherModel* m) { model_begin_pad_capture(m, 1); }, kCaptureBinding},
      {"assist", [](LauncherModel* m) { model_begin_assist_capture(m, 1, false); },
       kCaptureAssist},
      {"assist pad", [](LauncherModel* m) { model_begin_assist_capture(m, 0, true); },
       kCaptureAssist},
      {"hotkey", [](LauncherModel* m) { model_begin_hotkey_capture(m, 3); }, kCaptureHotkey},
      {"pad map", [](LauncherModel* m) { model_begin_pad_map_capture(m, 5); }, kCapturePadMap},
  };
  auto m = make_model();
  for (const Kind& first : kinds) {
    // Seven kinds give 49 ordered pairs, including each kind followed by itself.
    for (const Kind& second : kinds) {
      SCOPED_TRACE(std::string(first.name) + " then " + second.name);
      // Set directly, so a pair whose checks failed cannot pass its leftover capture on to the
      // next pair.
      m->capture_mode = kCaptureNone;
      first.begin(m.get());
      ASSERT_EQ(m->capture_mode, first.mode);
      second.begin(m.get());
      EXPECT_EQ(m->capture_mode, second.mode);
      // model_capturing_row covers the binding and assist kinds, but not the hotkey and pad-map
      // kinds.
      const bool row = second.mode == kCaptureBinding || second.mode == kCaptureAssist;
      EXPECT_EQ(model_capturing_row(m.get()), row);
      // All three end calls are made whichever kind is running, so the ones that do not fit it
      // must do no harm.
      model_end_capture(m.get());
      model_end_hotkey_capture(m.get());
      model_end_pad_map_capture(m.get());
      EXPECT_EQ(m->capture_mode, kCaptureNone) << "each kind has its end";
    }
  }
}

TEST_F(LauncherCapture, AssistCapturesLandInTheAssistTables) {
  descriptor.assist_table_option = 1;
  descriptor.assist_count = 2;
  auto m = make_model();
  // The count is 2, so index 2 is one past the last action.
  model_begin_assist_capture(m.get(), 2, false);
  EXPECT_FALSE(model_capturing_row(m.get())) << "only two assist actions";
  model_begin_assist_capture(m.get(), 1, true);
  ASSERT_TRUE(model_capturing_row(m.get()));
  // The key comes first, while the pad capture is waiting, and must be ignored. Then 1003 goes to
  // entry 1 of the pad table.
  model_set_captured_key(m.get(), 9);
  model_set_captured_pad(m.get(), 1003);
  EXPECT_EQ(m->settings.assist_pads[1], 1003);
  EXPECT_NE(m->settings.assist_keys[1], 9);
  EXPECT_EQ(m->settings.key_binds[0][1], 0) << "an assist capture never touches the bindings";
}

TEST_F(LauncherCapture, MapAllAsksRow16AtStep4AndEndsAfterThe24thInput) {
  auto m = psx_model();
  // The walk begins by itself with a running capture for the first row, with no separate begin
  // call.
  model_auto_map_start(m.get());
  ASSERT_TRUE(m->auto_map);
  ASSERT_TRUE(model_capturing_row(m.get()));
  EXPECT_EQ(m->capture_row, 0);
  int stored = 0;
  for (int step = 0; step < kAutoMapSteps; ++step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(m->auto_map);
    EXPECT_EQ(m->auto_map_step, step);
    EXPECT_EQ(m->capture_row, kAutoMapOrder[step]);
    if (step == 4) {
      EXPECT_EQ(m->capture_row, 16);
    }
    // The codes differ by step so that a misplaced one shows up: step 4 stores 104 in row 16, and
    // step 23 stores 123.
    model_set_captured_key(m.get(), 100 + step);
    ++stored;
    // Storing does not move the walk on; the caller advances after each input. The advance after
    // step 23 ends the capture, clears auto_map and sets the step back to 0.
    model_auto_map_advance(m.get());
  }
  EXPECT_EQ(stored, 24);
  EXPECT_FALSE(m->auto_map);
  EXPECT_FALSE(model_capturing_row(m.get()));
  EXPECT_EQ(m->auto_map_step, 0);
  // Checked again after the walk, so a row asked for twice would show up as an earlier code
  // overwritten by a later one.
  for (int step = 0; step < kAutoMapSteps; ++step)
    EXPECT_EQ(m->settings.key_binds[0][kAutoMapOrder[step]], 100 + step);

  // A gamepad player: every step after the first waits for the pad to be released.
  model_set_input_source(m.get(), 0, 2, 3, "Pad", "0300abcd");
  model_auto_map_start(m.get());
  EXPECT_TRUE(m->capture_from_pad);
  EXPECT_FALSE(m->capture_wait_release);
  model_auto_map_advance(m.get());
  // The button that answered one step may still be held when the next begins, and without the wait
  // it would be taken for that row too.
  EXPECT_TRUE(m->capture_from_pad);
  EXPECT_TRUE(m->capture_wait_release);

  // Puts the shell's own descriptor back, since psx_model replaced it.
  build_shell_descriptor();
  auto gba = make_model();
  model_auto_map_start(gba.get());
  EXPECT_FALSE(gba->auto_map) << "Map All is the PlayStation profile's";
}

TEST_F(LauncherCapture, InputSourcesAndLabels) {
  auto m = make_model();
  model_set_input_source(m.get(), 0, 2, 5, nullptr, nullptr);
  EXPECT_EQ(m->settings.input_source[0], 2);
  EXPECT_EQ(m->pad_instance[0], 5);
  // The device is stored as the instance plus one, so 5 becomes 6 and 0 is left to mean no pad, as
  // the keyboard case below shows.
  EXPECT_EQ(m->settings.pad_device[0], 6);
  EXPECT_STREQ(m->pad_name[0], "Gamepad");
  EXPECT_STREQ(m->settings.pad_guid[0], "");
  EXPECT_STREQ(model_input_source_label(m.get(), 0), "Gamepad");
  model_set_input_source(m.get(), 0, 2, 5, "Gamepad", "030000005e040000");
  EXPECT_STREQ(model_input_source_label(m.get(), 0), "030000005e040000");
  model_set_input_source(m.get(), 0, 2, 5, "Arcade Stick", "030000005e040000");
  EXPECT_STREQ(model_input_source_label(m.get(), 0), "Arcade Stick");
  EXPECT_TRUE(model_player_uses_pad(m.get()));

  model_set_input_source(m.get(), 9, 7, 1, "x", "y");  // player 7, source 2
  EXPECT_EQ(m->settings.input_source[7], 2);
  // Choosing the keyboard clears the pad's device and name, and the name passed along is not kept.
  model_set_input_source(m.get(), 0, 1, 5, "ignored", "ignored");
  EXPECT_EQ(m->settings.pad_device[0], 0);
  EXPECT_STREQ(m->pad_name[0], "");
  EXPECT_STREQ(model_input_source_label(m.get(), 0), "Keyboard");
  EXPECT_FALSE(model_player_uses_pad(m.get()));
  // Sources run from 0 to 2, so -3 becomes 0, which is labelled "None".
  model_set_input_source(m.get(), 0, -3, 0, nullptr, nullptr);
  EXPECT_STREQ(model_input_source_label(m.get(), 0), "None");

  // These setters clamp and do not refuse: 150 becomes 100, 2.0 becomes 0.5, a row of -7 becomes
  // -1 and player 12 becomes 7.
  model_set_deadzone(m.get(), 3, 150);
  EXPECT_EQ(m->settings.deadzone[3], 100);
  model_set_mouse_sensitivity(m.get(), 2.0f);
  EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.5f);
  model_set_mouse_button_bind(m.get(), 1, -7);
  EXPECT_EQ(m->settings.mouse_button_row[1], -1);
  model_open_controller_config(m.get(), 12);
  EXPECT_EQ(m->view, kViewControllerConfig);
  EXPECT_EQ(m->current_player, 7);
}

TEST_F(LauncherCapture, ControllerTypesClampThePlayerToEight) {
  std::memset(&descriptor, 0, sizeof descriptor);
  launcher_fill_system_defaults("genesis", &descriptor);  // lists 3- and 6-button pads
  descriptor.player_count = 4;
  auto genesis = make_model();
  model_set_controller_type(genesis.get(), 3, 1);
  EXPECT_EQ(genesis->settings.controller_type[3], 1) << "player 4 is not clamped to player 2";
  EXPECT_EQ(model_binding_row_count(genesis.get(), 3), 12);
  model_set_controller_type(genesis.get(), 3, 0);
  EXPECT_EQ(model_binding_row_count(genesis.get(), 3), 8);
  // An unlisted kind is ignored and not clamped: 5 leaves the 0 set just before, where clamping
  // would have given 1.
  model_set_controller_type(genesis.get(), 3, 5);
  EXPECT_EQ(genesis->settings.controller_type[3], 0) << "not a listed kind";

  // No listed kinds: a keyboard player takes only the D-Pad type.
  std::memset(&descriptor, 0, sizeof descriptor);
  descriptor.console_name = "SUPER NINTENDO";
  descriptor.player_assignment_option = 1;
  descriptor.controller_type_option = 1;
  descriptor.player_count = 8;
  // Set before make_model, so the model starts with player index 6 on the keyboard.
  settings.input_source[6] = 1;
  auto m = make_model();
  // Written past the setter to give a starting value of 2, so that the refused request for 1 is
  // seen to change nothing.
  m->settings.controller_type[6] = 2;
  model_set_controller_type(m.get(), 6, 1);
  EXPECT_EQ(m->settings.controller_type[6], 2);
  model_set_input_source(m.get(), 6, 2, 1, "Pad", "guid");
  EXPECT_EQ(m->settings.controller_type[6], 1) << "derived from the gamepad";
  // With a gamepad a request for 0 leaves the type at the derived 1, while 2 is taken as asked.
  model_set_controller_type(m.get(), 6, 0);
  EXPECT_EQ(m->settings.controller_type[6], 1);
  model_set_controller_type(m.get(), 6, 2);
  EXPECT_EQ(m->settings.controller_type[6], 2);
  EXPECT_EQ(model_binding_row_count(m.get(), 6), 12) << "SUPER NINTENDO rows";
}

TEST_F(LauncherCapture, MultitapAndControllerCounts) {
  // Four players are allowed, yet without the multitap only two controllers count. Turning it on
  // raises the count to 4.
  auto m = psx_model();
  EXPECT_TRUE(model_multitap_applies(m.get()));
  EXPECT_EQ(model_controller_count(m.get()), 2);
  model_toggle_multitap(m.get());
  EXPECT_EQ(model_controller_count(m.get()), 4);
  // Index 3 exists only while the multitap is on. Turning it off must pull the selection back to
  // index 1, or it would point past the two controllers left.
  m->current_player = 3;
  model_toggle_multitap(m.get());
  EXPECT_EQ(model_controller_count(m.get()), 2);
  EXPECT_EQ(m->current_player, 1) << "moved to the last controller";

  build_shell_descriptor();
  auto gba = make_model();
  EXPECT_FALSE(model_multitap_applies(gba.get()));
  EXPECT_EQ(model_controller_count(gba.get()), 1);
  // A null model is accepted and counts as one controller.
  EXPECT_EQ(model_controller_count(nullptr), 1);
}

TEST_F(LauncherCapture, AssistChordsNeedPlayerOnesPadOnThePlayStationProfile) {
  auto gba = make_model();
  // This profile needs no connected pad for assist chords. The PlayStation one has to find player
  // one's pad in the gamepad list.
  EXPECT_TRUE(model_assist_pad_available(gba.get()));
  auto m = psx_model();
  EXPECT_FALSE(model_assist_pad_available(m.get()));
  model_set_input_source(m.get(), 0, 2, 4, "Pad", "05000000aabb");
  m->gamepads.count = 1;
  m->gamepads.rows[0] = LauncherGamepadInfo{};
  // Instance 9 differs from the player's 4, so the GUID is the only thing that can match here.
  m->gamepads.rows[0].instance_id = 9;
  std::snprintf(m->gamepads.rows[0].guid, sizeof m->gamepads.rows[0].guid, "05000000aabb");
  EXPECT_TRUE(model_assist_pad_available(m.get())) << "matched by GUID";
  // With the GUID gone and the instance still 9 nothing matches, until the next step sets the
  // instance to 4.
  m->gamepads.rows[0].guid[0] = '\0';
  EXPECT_FALSE(model_assist_pad_available(m.get()));
  m->gamepads.rows[0].instance_id = 4;
  EXPECT_TRUE(model_assist_pad_available(m.get())) << "matched by instance id";
  m->gamepads.count = 0;
}

}  // namespace
}  // namespace launcher_test
