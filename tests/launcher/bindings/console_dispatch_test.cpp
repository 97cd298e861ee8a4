// The binding layer over the other consoles' stores: the files made at window start, labels,
// captures into the right file, and the disc-console gamepad devices tied to players by GUID.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "launcher/bindings/bind_capture.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/gb_bindings.h"
#include "launcher/bindings/genesis_bindings.h"
#include "launcher/bindings/n64_bindings.h"
#include "launcher/bindings/nes_bindings.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/bindings/psx_bindings.h"
#include "launcher/bindings/psx_n64_pads.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/controller_page.h"
#include "launcher/pages/player_cards.h"

namespace launcher_test {
namespace {

// Opens a model under one console's profile and checks that the binding layer reaches that
// console's own store and file. The open step picks the profile, then loads the bindings, which
// makes missing files and fills the labels; saves, captures and toggles then go through the same
// calls whatever the console. The tests read the files back as text, or clear the store in memory,
// to prove that a change was written. The pad tests go on to the remembered devices, which are
// tied to players by GUID and outlive a disconnection.
class ConsoleStores : public LauncherFixture {
 public:
  std::unique_ptr<LauncherModel> model;
  // Replaces the model, so a pointer from an earlier call is dead after the next one. The profile
  // is set before the load, because the load picks the store by it; an empty binding file is
  // passed as null.
  LauncherModel* open(const char* profile, const std::string& binding_file) {
    model = make_model();
    model->profile = console_profile_by_id(profile);
    bind_load_for_console(model.get(), path_in_work("config.ini").c_str(),
                          binding_file.empty() ? nullptr : binding_file.c_str());
    return model.get();
  }
};

class LauncherConsoleDispatch : public ConsoleStores {};
class LauncherPadDevices : public ConsoleStores {};

TEST_F(LauncherConsoleDispatch, WindowStartMakesEachConsolesFiles) {
  struct Case {
    const char* profile;
    const char* binding;  // "" : none given
    // Files expected after the load, relative to the working folder.
    std::vector<std::string> made;
    std::string label;  // player 1, row 0
  };
  const std::string folder = exe.string() + "/";
  const Case cases[] = {
      {"psx", "binds/keybinds.ini", {"binds/keybinds.ini", "binds/input.ini"}, "Up"},
      {"n64", "input.cfg", {"input.ini"}, "X"},
      {"nes", "", {}, "Up"},
      {"genesis", "settings.ini", {}, "Up"},
      {"gb", "runtime_prefs.ini", {}, "Up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    // The first case keeps its files in a subfolder, which is made here ahead of the load.
    fs::create_directories(work / "binds");
    const std::string binding = *c.binding ? path_in_work(c.binding) : "";
    LauncherModel* m = open(c.profile, binding);
    for (const std::string& made : c.made) EXPECT_TRUE(fs::exists(work / made)) << made;
    // Row 0 is a direction on the other consoles but the A button on the N64, whose default key is
    // X.
    EXPECT_STREQ(m->key_labels[0][0], c.label.c_str());
  }
  EXPECT_TRUE(fs::exists(exe / "keybinds.ini")) << "NES without a path: beside the program";
  EXPECT_NE(read_text((exe / "keybinds.ini").string()).find("[zapper]"), std::string::npos);
}

TEST_F(LauncherConsoleDispatch, CapturesGoToTheConsolesFile) {
  const std::string keys = path_in_work("keybinds.ini");
  LauncherModel* m = open("psx", keys);
  // Row 6 is the cross button. The plain save fills the first slot and the slot call below the
  // second; both end up on one line of the file.
  bind_save_key(m, 1, 6, SDL_SCANCODE_K);
  bind_save_key_slot(m, 1, 6, 1, SDL_SCANCODE_L);
  EXPECT_NE(read_text(keys).find("cross     = K, L\n"), std::string::npos);
  EXPECT_STREQ(m->alt_key_labels[0][6], "L");
  // A pad capture needs the player's GUID.
  bind_save_pad_capture(m, 1, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
  // No GUID is set yet, so there is no pad to store the capture for and the default label stays.
  EXPECT_STREQ(m->pad_labels[0][6], "a");
  // This call counts players from 0 while the save below counts from 1, so both mean the first
  // player. Source 2 is a gamepad.
  model_set_input_source(m, 0, 2, 3, "Pad", "0300aa55");
  bind_save_pad_capture(m, 1, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
  EXPECT_STREQ(m->pad_labels[0][6], "y");
  EXPECT_NE(read_text(path_in_work("input.ini")).find("[mapping.0300aa55]"), std::string::npos);

  const std::string cfg = path_in_work("input.cfg");
  m = open("n64", cfg);
  model_set_input_source(m, 1, 2, 3, "Pad", "0300aa55");
  // Kind 2 is an axis and the last argument its direction; the right trigger is SDL axis 5, hence
  // axis+:5 in the file.
  bind_save_pad_capture(m, 2, 2, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
  bind_save_key(m, 1, 0, SDL_SCANCODE_J);
  // 13 is SDL_SCANCODE_J, written as a number in this file rather than by name.
  EXPECT_NE(read_text(cfg).find("\nkb.A.0=key:13\n"), std::string::npos);
  EXPECT_NE(read_text(cfg).find("\npad.Z.0=axis+:5\n"), std::string::npos);
  EXPECT_STREQ(m->pad_labels[1][2], "righttrigger+");

  const std::string prefs = path_in_work("runtime_prefs.ini");
  m = open("gb", prefs);
  bind_save_key_slot(m, 1, 4, 1, 513);  // a mouse code: refused
  // Up is row 0's default key. Saving it on row 4 takes it away there, as this store keeps a key
  // on one action; 82 is its scancode.
  bind_save_key(m, 1, 4, SDL_SCANCODE_UP);
  EXPECT_NE(read_text(prefs).find("keyboard.a.0=key:82\n"), std::string::npos);
  EXPECT_STREQ(m->key_labels[0][0], "(unbound)") << "the key moved from up";
  // J is the second slot's default, still there after the refused mouse code.
  EXPECT_STREQ(m->alt_key_labels[0][4], "J");

  m = open("genesis", path_in_work("settings.ini"));
  // A direction of -1 gives the minus end of the axis. Player 2's capture goes to that player's
  // own section.
  bind_save_pad_capture(m, 2, 4, 2, SDL_CONTROLLER_AXIS_LEFTX, -1);
  EXPECT_STREQ(m->pad_labels[1][4], "leftx-");
  EXPECT_NE(read_text(path_in_work("settings.ini")).find("[input.p2]"), std::string::npos);
}

TEST_F(LauncherConsoleDispatch, CameraCaptureStoresTheKeyAndBackspaceUnbinds) {
  const std::string keys = path_in_work("keybinds.ini");
  LauncherModel* m = open("nes", keys);
  // Builds a key press from a scancode. The macro yields a masked scancode, but Backspace and
  // Escape have character codes as their keycodes, so those two are set by hand.
  const auto press = [&](SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(code);
    if (code == SDL_SCANCODE_BACKSPACE) e.key.keysym.sym = SDLK_BACKSPACE;
    if (code == SDL_SCANCODE_ESCAPE) e.key.keysym.sym = SDLK_ESCAPE;
    return bind_capture_event(m, e);
  };
  model_begin_pad_map_capture(m, 6);  // zoom_in
  EXPECT_TRUE(press(SDL_SCANCODE_H));
  EXPECT_FALSE(m->capture_mode == kCapturePadMap);
  EXPECT_STREQ(m->pad_map_labels[6], "H");
  EXPECT_NE(read_text(keys).find("\nzoom_in = H\n"), std::string::npos);
  model_begin_pad_map_capture(m, 7);  // zoom_out
  EXPECT_TRUE(press(SDL_SCANCODE_BACKSPACE));
  EXPECT_FALSE(m->capture_mode == kCapturePadMap);
  EXPECT_STREQ(m->pad_map_labels[7], "(unbound)");
  // Clears the store in memory, so the values below can only come from the file.
  m->bindings.nes = NesBindings{};
  EXPECT_EQ(nes_bindings_camera_get(&m->bindings.nes, keys.c_str(), 6), SDL_SCANCODE_H)
      << "read back from the file";
  EXPECT_EQ(nes_bindings_camera_get(&m->bindings.nes, keys.c_str(), 7), 0);
  model_begin_pad_map_capture(m, 8);
  EXPECT_TRUE(press(SDL_SCANCODE_ESCAPE));
  // Keypad 1 is the default of row 8.
  EXPECT_EQ(nes_bindings_camera_get(&m->bindings.nes, keys.c_str(), 8), SDL_SCANCODE_KP_1)
      << "Escape stores nothing";
}

// An assist capture begun over a running camera capture takes the next key itself: the
// camera key it replaced is not written.
TEST_F(LauncherConsoleDispatch, AnAssistCaptureEndsTheCameraCapture) {
  const std::string keys = path_in_work("keybinds.ini");
  LauncherModel* m = open("nes", keys);
  m->offer.assist_table_option = 1;
  m->offer.assist_count = 2;
  model_begin_pad_map_capture(m, 6);  // zoom_in
  // Begun without ending the camera capture, so only the later one may receive the key.
  model_begin_assist_capture(m, 1, false);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_J;
  e.key.keysym.sym = SDLK_j;
  EXPECT_TRUE(bind_capture_event(m, e));
  EXPECT_EQ(m->capture_mode, kCaptureNone);
  EXPECT_EQ(m->settings.assist_keys[1], SDL_SCANCODE_J);
  // Emptied so that the next call reads the file, where a wrongly written camera key would show.
  m->bindings.nes = NesBindings{};
  EXPECT_NE(nes_bindings_camera_get(&m->bindings.nes, keys.c_str(), 6), SDL_SCANCODE_J)
      << "the camera key is untouched";
}

TEST_F(LauncherConsoleDispatch, ZapperToggles) {
  const std::string keys = path_in_work("keybinds.ini");
  LauncherModel* m = open("nes", keys);
  // The option is not offered yet, so this toggle must leave the file as the load wrote it.
  model_toggle_zapper_mouse(m);
  EXPECT_NE(read_text(keys).find("mouse = true\n"), std::string::npos) << "no zapper option";
  m->offer.zapper_option = 1;
  const char* cards[8];
  const int32_t n = controller_page_cards(m, cards, 8);
  // With the option offered, the zapper card comes last in the list.
  EXPECT_STREQ(cards[n - 1], "cfg_zapper");
  model_toggle_zapper_mouse(m);
  model_toggle_zapper_crosshair(m);
  model_toggle_zapper_crosshair(m);
  // The mouse setting was toggled once and the crosshair twice, so only the mouse differs from the
  // start. The search runs on into the following comment line, which shows that the rewrite keeps
  // the file's comments.
  const std::string text = read_text(keys);
  EXPECT_NE(text.find("mouse = false\n# Show a crosshair"), std::string::npos) << text;
  EXPECT_NE(text.find("crosshair = true\n"), std::string::npos) << text;
}

TEST_F(LauncherPadDevices, ChoosingARememberedPadAppliesItsStoredProfile) {
  LauncherModel* m = open("psx", path_in_work("keybinds.ini"));
  const std::string pads = path_in_work("input.ini");
  // The last argument is the dead zone stored with the pad; 35 comes back when the pad is chosen
  // below.
  psx_pads_set_device(&m->bindings.pads, pads.c_str(), "0300beef", "Stick", 1, 35);
  psx_pads_set_device(&m->bindings.pads, pads.c_str(), "0300cafe", "Gamepad", 0, 10);
  // One of them connected, under a name SDL gives, and one pad never seen before.
  m->gamepads.count = 2;
  m->gamepads.rows[0] = LauncherGamepadInfo{};
  m->gamepads.rows[0].instance_id = 4;
  std::strcpy(m->gamepads.rows[0].name, "New Pad");
  std::strcpy(m->gamepads.rows[0].guid, "0300f00d");
  m->gamepads.rows[1] = LauncherGamepadInfo{};
  m->gamepads.rows[1].instance_id = 9;
  std::strcpy(m->gamepads.rows[1].name, "Arcade Pad");
  std::strcpy(m->gamepads.rows[1].guid, "0300cafe");
  InputSourceEntry entries[40];
  const int32_t n = input_source_entries(m, 0, entries, 40);
  std::vector<std::string> pads_listed;
  for (int32_t i = 0; i < n; ++i)
    if (entries[i].source == 2) pads_listed.push_back(entries[i].label);
  // New Pad is first among the connected pads yet comes last here. The pad stored as Gamepad shows
  // the name from the connected list, and the absent one is marked as disconnected.
  const std::vector<std::string> expected = {"Stick (disconnected)", "Arcade Pad", "New Pad"};
  EXPECT_EQ(pads_listed, expected) << "remembered pads first, a connected one under its name";

  const InputSourceEntry* stick = nullptr;
  for (int32_t i = 0; i < n; ++i)
    if (std::string(entries[i].guid) == "0300beef") stick = &entries[i];
  ASSERT_NE(stick, nullptr);
  // Starts at a value other than the stored 35, so the check below proves that the choice changed
  // it.
  m->settings.deadzone[0] = 5;
  model_choose_input_source(m, 0, *stick);
  EXPECT_EQ(m->settings.input_source[0], 2);
  EXPECT_STREQ(m->settings.pad_guid[0], "0300beef");
  EXPECT_EQ(m->settings.deadzone[0], 35) << "the stored dead zone comes with the pad";
  EXPECT_STREQ(m->pad_name[0], "Stick");
}

TEST_F(LauncherPadDevices, PlayersAndStoredPads) {
  const std::string keys = path_in_work("keybinds.ini");
  LauncherModel* m = open("psx", keys);
  const std::string pads = path_in_work("input.ini");
  m->offer.player_count = 4;
  m->settings.multitap = 1;
  LauncherGamepadInfo one[1] = {};
  one[0].instance_id = 7;
  std::strcpy(one[0].name, "Arcade Stick");
  std::strcpy(one[0].guid, "030000005e0400008e02000014010000");

  // Two gamepad players and one pad: both get it at commit.
  m->settings.input_source[0] = 2;
  m->settings.input_source[1] = 2;
  bind_commit_pads_psx(m, one, 1);
  EXPECT_STREQ(m->settings.pad_guid[0], one[0].guid);
  EXPECT_STREQ(m->settings.pad_guid[1], one[0].guid);
  EXPECT_NE(read_text(pads).find("030000005e0400008e02000014010000 = Arcade Stick\n"),
            std::string::npos);

  // A name the player chose survives the name SDL reports.
  bind_disc_pad_rename(m, 1, "Left hand");
  // SDL now reports another name for the same GUID, which must not replace the chosen one.
  std::strcpy(one[0].name, "Other name");
  bind_sync_pads_psx(m, one, 1);
  EXPECT_STREQ(m->pad_name[0], "Left hand");
  // The name belongs to the GUID, so renaming through player 1 also shows on player 2, who shares
  // the pad.
  EXPECT_STREQ(m->pad_name[1], "Left hand");
  EXPECT_EQ(bind_disc_known_pad_count(m), 1);

  // Unplugged, it keeps its stored name; a new player with no pad listed takes a stored one.
  m->settings.input_source[2] = 2;
  bind_sync_pads_psx(m, nullptr, 0);
  // Unlike the commit above, where one connected pad served two players, a pad that is only
  // remembered is not handed to a further player.
  EXPECT_STREQ(m->settings.pad_guid[2], "") << "every stored pad is taken: none left";
  // Instance 0 stands for a pad that is not connected.
  EXPECT_EQ(m->pad_instance[0], 0);
  EXPECT_STREQ(m->pad_name[0], "Left hand");
  psx_pads_note_device(&m->bindings.pads, pads.c_str(), "0300beef", "Spare", -1);
  // Player 3 is still without a pad, so this sync gives them the one just added to the store.
  bind_sync_pads_psx(m, nullptr, 0);
  EXPECT_STREQ(m->settings.pad_guid[2], "0300beef");
  EXPECT_STREQ(m->pad_name[2], "Spare");
  EXPECT_EQ(m->pad_instance[2], 0);

  // The input-source list offers the remembered pads too.
  InputSourceEntry entries[40];
  const int32_t n = input_source_entries(m, 3, entries, 40);
  std::vector<std::string> labels;
  for (int32_t i = 0; i < n; ++i) labels.push_back(entries[i].label);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Spare (disconnected)"), labels.end());

  // Forget turns every player of that pad to the keyboard.
  bind_disc_pad_forget(m, 1);
  // Players 1 and 2 shared the forgotten pad, so both go to source 1, the keyboard. Player 3 has
  // another pad and keeps it, which also leaves one known pad.
  for (int p : {0, 1}) EXPECT_EQ(m->settings.input_source[p], 1) << p;
  EXPECT_EQ(m->settings.input_source[2], 2);
  EXPECT_EQ(bind_disc_known_pad_count(m), 1);
  // A short GUID is shown whole; a long one is cut to an ellipsis and its last eight characters.
  // The expected literal is split after the ellipsis bytes because the c that follows would
  // otherwise be read as part of the hex escape.
  EXPECT_EQ(bind_pad_fallback_name("abcde"), "Controller abcde");
  EXPECT_EQ(bind_pad_fallback_name("0123456789abcdef0123456789abcdef0123"),
            "Controller \xE2\x80\xA6" "cdef0123");
}

}  // namespace
}  // namespace launcher_test
