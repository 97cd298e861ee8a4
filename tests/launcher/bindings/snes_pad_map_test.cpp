// The SNES gamepad map in config.ini: labels, captured elements, the per-pad sections and
// the per-frame pad sync.
#include "launcher/bindings/snes_controller.h"
#include "launcher/bindings/snes_pad_map.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// Exercises the SNES pad map from captured input to config.ini and back, then the sections kept
// for single gamepads. open() builds a model with the snes profile and loads its bindings from a
// config.ini path that the tests later write and read. Captures change a Controls line and the
// labels on screen together. The sync hands connected pads to players and takes a pad's name from
// its own section when that has one.
class LauncherSnesPadMap : public LauncherFixture {
 public:
  std::unique_ptr<LauncherModel> model;
  std::string config;
  // The profile is set before the bindings are loaded for that console. The fixture owns the
  // model, so the returned pointer lasts until the test ends or open() is called again.
  LauncherModel* open() {
    config = path_in_work("config.ini");
    model = make_model();
    model->profile = console_profile_by_id("snes");
    bind_load_for_console(model.get(), config.c_str(), nullptr);
    return model.get();
  }
};

TEST_F(LauncherSnesPadMap, LabelsAndCaptures) {
  LauncherModel* m = open();
  const char* const kDefaults[] = {"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
                                   "B",        "A",          "Y",          "X",
                                   "L1",       "R1",         "Start",      "Back"};
  // Label rows follow the screen, not the order of the Controls line: row 8 is L1, but its element
  // is number 10, after the directions, Back, Start and the four face buttons.
  for (int row = 0; row < 12; ++row) EXPECT_STREQ(m->pad_labels[0][row], kDefaults[row]) << row;

  write_text(config, "[gamepadmap]\nControls = A, B ,X,Y, Guide # mine\n");
  SnesPadMap elements;
  // The pad map calls count players from 0, while bind_save_pad_capture and bind_reset_player
  // below count from 1.
  snes_pad_map_load(m, 0, elements);
  EXPECT_STREQ(elements[0], "A");
  EXPECT_STREQ(elements[1], "B");
  EXPECT_STREQ(elements[4], "Guide");
  EXPECT_STREQ(elements[5], "Start") << "elements the line does not give keep their defaults";

  // Kind 1 passes a button and kind 2 an axis with its direction. R1 now sits on rows 8 and 9, as
  // a capture does not take an element away from another row.
  EXPECT_EQ(snes_pad_map_set_element(m, 0, 8, 1, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0), 1);
  EXPECT_STREQ(m->pad_labels[0][8], "R1");
  snes_pad_map_load(m, 0, elements);
  EXPECT_STREQ(elements[10], "Rb");
  // A trigger pulled the negative way and a stick axis are both refused with 0, and row 9 keeps
  // Rb, as the saved line shows.
  EXPECT_EQ(snes_pad_map_set_element(m, 0, 9, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1), 0);
  EXPECT_EQ(snes_pad_map_set_element(m, 0, 9, 2, SDL_CONTROLLER_AXIS_LEFTX, 1), 0);
  bind_save_pad_capture(m, 2, 9, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
  // A capture rewrites the player's whole line with twelve elements, so the "# mine" comment goes,
  // while the section keeps its lower-case name.
  EXPECT_EQ(read_text(config),
            "[gamepadmap]\nControls = A, B, X, Y, Guide, Start, B, A, Y, X, Rb, Rb\n"
            "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, L2\n");
  EXPECT_STREQ(m->pad_labels[1][9], "L2");

  bind_reset_player(m, 2);
  EXPECT_STREQ(m->pad_labels[1][9], "R1");
  bind_reset_player(m, 3);  // no pad map beyond player 2
}

TEST_F(LauncherSnesPadMap, PadSectionsAndSync) {
  LauncherModel* m = open();
  LauncherGamepadInfo pads[2] = {};
  pads[0].instance_id = 4;
  std::strcpy(pads[0].name, "Pad A");
  std::strcpy(pads[0].guid, "0300aaaa");
  pads[1].instance_id = 5;
  std::strcpy(pads[1].name, "Pad B");
  std::strcpy(pads[1].guid, "0300bbbb");
  m->settings.input_source[0] = 2;
  m->settings.input_source[1] = 2;
  // With the same source for both players, pads are dealt in list order.
  bind_sync_pads_snes(m, pads, 2);
  EXPECT_STREQ(m->settings.pad_guid[0], "0300aaaa");
  EXPECT_STREQ(m->settings.pad_guid[1], "0300bbbb");
  EXPECT_EQ(m->pad_instance[1], 5);

  // 35 differs from the default of 10, so the apply further down shows that the saved value is
  // really gone.
  m->settings.deadzone[0] = 35;
  snes_controller_save(m, 1);
  // The line break is dropped so that "[KeyMap]" cannot begin a line of its own in the file.
  snes_controller_rename(m, 1, "Mine\n[KeyMap]");
  EXPECT_STREQ(m->pad_name[0], "Mine[KeyMap]");
  std::strcpy(pads[0].name, "SDL says");
  bind_sync_pads_snes(m, pads, 2);
  EXPECT_STREQ(m->pad_name[0], "Mine[KeyMap]") << "the section's name wins";

  // Forgetting blanks the values but leaves the section and its keys in place.
  snes_controller_forget(m, 1);
  EXPECT_NE(read_text(config).find("[Controller.0300aaaa]\nControls = \nDeadzone = \n"
                                   "Name = \nNameCustom = 0\n"),
            std::string::npos)
      << read_text(config);
  const std::string before = read_text(config);
  snes_controller_apply(m, 1);
  EXPECT_EQ(m->settings.deadzone[0], 10);
  EXPECT_EQ(read_text(config), before) << "an empty Controls leaves [GamepadMap] alone";

  // A GUID that is not one opens no section.
  std::strcpy(m->settings.pad_guid[1], "x]\n[KeyMap");
  // Inside a "[Controller.…]" header this GUID would close the bracket and open a second section,
  // so the save must leave the file as it was.
  snes_controller_save(m, 2);
  EXPECT_EQ(read_text(config), before);
}

}  // namespace
}  // namespace launcher_test
