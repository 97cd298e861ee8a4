// The other consoles' dashboard and controller-page cards: memory cards, transfer paks, the
// online nickname, the INPUT card, the player cards' title, picture, kind row and pak combo,
// the NES per-device list, the profile buttons beside "Input source" and the controller
// page's pak and 3D camera cards; pure helpers as tables, drawing in headless frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "headless_imgui.h"
#include "imgui_internal.h"
#include "item_locator.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/console_profiles.h"
#include "launcher/fake_mod_ops.h"
#include "launcher/fake_netplay.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"
#include "launcher/launcher_storage.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/pages/controller_page.h"
#include "launcher/pages/dashboard_cards.h"
#include "launcher/pages/disc_binding_tables.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pages/pad_profile_buttons.h"
#include "launcher/pages/player_cards.h"

namespace launcher_test {
namespace {

// Drives the dashboard and controller pages of several consoles through one headless ImGui
// context. A test calls open() for a console, adjusts the model's settings or offer, and then
// calls a pure helper or draws frame() and looks at windows and items. Opening again replaces the
// model, so descriptor fields are set before open() and model fields after it.
class DashboardCards : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  std::unique_ptr<LauncherModel> m;
  // Makes a model for the given console. m owns the result, so the returned pointer is good until
  // the next open().
  LauncherModel* open(const char* profile, int32_t players = 1) {
    descriptor.player_count = players;
    m = make_model();
    // The profile is replaced before the bindings are loaded, because the load goes by the model's
    // console.
    m->profile = console_profile_by_id(profile);
    m->offer.player_count = players;  // the shell's descriptor names the one-player console
    // Both output streams are captured and dropped, so messages from loading the bindings do not
    // fill the test output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bind_load_for_console(m.get(), path_in_work("config.ini").c_str(),
                          path_in_work("keybinds.ini").c_str());
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return m.get();
  }
  std::function<void()> frame(float w = 1100, float h = 880) {
    // Captures this and not the model, so a function obtained earlier draws whichever model is
    // open when it runs.
    return [this, w, h] { page_main_frame(m.get(), &ui.theme, int32_t(w), int32_t(h)); };
  }
  // A window that is no longer drawn can still be found in ImGui; Active limits the answer to the
  // last frame.
  bool drawn(const char* name) {
    ImGuiWindow* w = find_window(name);
    return w && w->Active;
  }
};

TEST_F(DashboardCards, TextsAndCounts) {
  // Players are counted from 0 in the code and from 1 in the text.
  EXPECT_EQ(player_row_text(0, "transfer pak"), "PLAYER 1 - TRANSFER PAK");
  EXPECT_EQ(player_row_text(3, "\xC3\xA9t\xC3\xA9"), "PLAYER 4 - \xC3\xA9T\xC3\xA9") << "ASCII only";
  // The limit of 63 covers the whole text: "PLAYER 1 - " takes 11 characters, which leaves 52 of
  // the 100 letters.
  EXPECT_EQ(player_row_text(0, std::string(100, 'a').c_str()).size(), 63u);
  // Only a count of exactly 1 gives one card; 0, negative and larger counts give two.
  const int32_t counts[][2] = {{1, 1}, {2, 2}, {3, 2}, {0, 2}, {-1, 2}};
  for (const auto& c : counts) EXPECT_EQ(memcard_card_count(c[0]), c[1]) << c[0];
  // A card is 300 wide, or as wide as the space when there is less.
  EXPECT_FLOAT_EQ(memcard_card_width(1000.0f), 300.0f);
  EXPECT_FLOAT_EQ(memcard_card_width(250.0f), 250.0f);

  float w = 0, h = 0;
  // 240 x 120 is halved to 120 x 60, which keeps its proportions. A picture that already fits,
  // such as 60 x 78, keeps its size and is not enlarged.
  player_pad_picture_size(240, 120, &w, &h);
  EXPECT_FLOAT_EQ(w, 120.0f);
  EXPECT_FLOAT_EQ(h, 60.0f);
  player_pad_picture_size(60, 78, &w, &h);
  EXPECT_FLOAT_EQ(w, 60.0f);
  EXPECT_FLOAT_EQ(h, 78.0f);
}

TEST_F(DashboardCards, TransferPakCardTexts) {
  // Two players are opened because the rows below use index 1, the second player's pak.
  open("n64", 2);
  struct Row {
    const char* what;
    const char* rom;
    const char* save;
    bool valid;
    const char* title;
    const char* id;
    TpakCardText shown;
  };
  // The title comes from the cartridge record, or from the file name when the record is not valid;
  // the "x" and "y" of the last row are ignored for that reason. Paths are cut at either kind of
  // slash, so "C:\\carts\\blue.gbc" shows as "blue.gbc". An empty save path shows the default
  // text, and no id shows as "No save data".
  const Row rows[] = {
      {"empty", "", "", false, "", "", {"Empty", "No cartridge", "Insert cartridge...", "", false}},
      {"cartridge with its record", "/carts/red.gb", "", true, "POCKET RED", "APAE",
       {"POCKET RED", "ID APAE", "Change cartridge...", "Default (runtime chooses)", true}},
      {"record without an id", "/carts/red.gb", "/s/red.srm", true, "POCKET RED", "",
       {"POCKET RED", "No save data", "Change cartridge...", "red.srm", true}},
      {"no record: the file's name", "C:\\carts\\blue.gbc", "", false, "x", "y",
       {"blue.gbc", "No save data", "Change cartridge...", "Default (runtime chooses)", true}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::snprintf(m->settings.tpak_rom_path[1], 512, "%s", r.rom);
    std::snprintf(m->settings.tpak_save_path[1], 512, "%s", r.save);
    // The record is written straight into the model, so no cartridge file has to exist.
    m->tpak_info_valid[1] = r.valid;
    std::snprintf(m->tpak_info[1].title, sizeof m->tpak_info[1].title, "%s", r.title);
    std::snprintf(m->tpak_info[1].id, sizeof m->tpak_info[1].id, "%s", r.id);
    const TpakCardText t = tpak_card_text(m.get(), 1);
    EXPECT_EQ(t.title, r.shown.title);
    EXPECT_EQ(t.detail, r.shown.detail);
    EXPECT_EQ(t.button, r.shown.button);
    EXPECT_EQ(t.save, r.shown.save);
    EXPECT_EQ(t.has_cartridge, r.shown.has_cartridge);
  }
}

TEST_F(DashboardCards, ProfileButtonsPerConsole) {
  struct Row {
    const char* profile;
    const char* save;
    const char* rename;
    const char* remove;
    bool remove_tip;
    const char* dialog;
    bool shows_saved;
  };
  // A null text means that the console has no such button, so "gba" has no group at all.
  const Row rows[] = {
      {"snes", "Save Profile", "Rename", "Delete Profile", true, "Rename Controller", false},
      {"n64", "Save Profile", "Rename Gamepad", "Delete Gamepad", true, "Rename Gamepad", true},
      {"psx", nullptr, "Rename Gamepad", "Delete Gamepad", false, "Rename Gamepad", false},
      {"gba", nullptr, nullptr, nullptr, false, nullptr, false},
  };
  // Null matches only null. The check comes first because a std::string must not be built from a
  // null pointer.
  const auto same = [](const char* a, const char* b) {
    return (!a && !b) || (a && b && std::string(a) == b);
  };
  const auto buttons_for = [](const char* id) {
    return pad_profile_buttons_for(console_family(console_profile_by_id(id)));
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.profile);
    const PadProfileButtons b = buttons_for(r.profile);
    EXPECT_TRUE(same(b.save, r.save));
    EXPECT_TRUE(same(b.rename, r.rename));
    EXPECT_TRUE(same(b.remove, r.remove));
    // Only whether there is a tip is compared, not its wording.
    EXPECT_EQ(b.remove_tip != nullptr, r.remove_tip);
    EXPECT_TRUE(same(b.dialog, r.dialog));
    EXPECT_EQ(b.shows_saved, r.shows_saved);
  }
  // Delete sits at the right edge - 130 when that is right of the cursor (the disc console
  // always there).
  EXPECT_FLOAT_EQ(pad_profile_delete_x(buttons_for("n64"), 300.0f, 800.0f), 670.0f);
  // The right edge would give 800 - 130 = 670, left of the cursor at 700, so the button stays at
  // the cursor and does not cover what is before it. The disc console takes 670 regardless.
  EXPECT_FLOAT_EQ(pad_profile_delete_x(buttons_for("n64"), 700.0f, 800.0f), 700.0f);
  EXPECT_FLOAT_EQ(pad_profile_delete_x(buttons_for("psx"), 700.0f, 800.0f), 670.0f);
  EXPECT_FLOAT_EQ(pad_profile_delete_x(buttons_for("n64"), 300.0f, 800.0f, 150.0f),
                  650.0f)
      << "a label wider than 130 widens the button, still against the edge";

  // The disc console's keyboard slots narrow so three columns fit the card.
  struct Slot {
    float available, label, padding, width;
  };
  // A slot gets half of what a third of the width leaves after label, 22 and padding on both
  // sides: 1026 / 3 = 342, less 110, 22 and 16 is 194, so 97. The result is held between 56 and
  // 112, which the wide and the narrow row show.
  const Slot slots[] = {{2000, 110, 4, 112}, {1026, 110, 8, 97}, {300, 110, 4, 56}};
  for (const Slot& c : slots) {
    SCOPED_TRACE(c.available);
    const float w = disc_key_slot_width(c.available, c.label, c.padding);
    EXPECT_FLOAT_EQ(w, c.width);
    // At the floor of 56 three columns may not fit, so the sum is only checked above it.
    if (w > 56.0f) {
      EXPECT_LE(3.0f * (c.label + 2.0f * w + 22.0f + 2.0f * c.padding), c.available);
    }
  }
  // Where three columns would need slots under 56 (the card at 820 x 600 is 710 wide, the
  // widest name 120), the table takes fewer columns, each of which fits.
  struct Columns {
    float available, label, padding;
    int32_t columns;
  };
  // With slots at their minimum of 56 a column for a label of 120 takes 120 + 112 + 22 + 8 = 262.
  // 710 holds two of these and 400 one; 100 holds none but still gets one column.
  const Columns narrow[] = {{1026, 110, 8, 3}, {710, 120, 4, 2}, {400, 120, 4, 1}, {100, 120, 4, 1}};
  for (const Columns& c : narrow) {
    SCOPED_TRACE(c.available);
    const int32_t n = disc_key_columns(c.available, c.label, c.padding);
    EXPECT_EQ(n, c.columns);
    // With two columns in 710 each gets 355, so a slot is (355 - 150) / 2 = 102.5 and the columns
    // fill the width exactly. The 0.01 below allows for rounding.
    const float w = disc_key_slot_width(c.available, c.label, c.padding, n);
    // A single column at the floor may be wider than the space, as at 100, so that case is left
    // out.
    if (n > 1 || w > 56.0f) {
      EXPECT_LE(float(n) * (c.label + 2.0f * w + 22.0f + 2.0f * c.padding), c.available + 0.01f);
    }
  }
}

// A keyboard player sees the group disabled: pressing Delete forgets nothing; a pad player's
// Delete forgets the stored controller.
TEST_F(DashboardCards, ProfileButtonsBesideTheInputSourceAreDisabledForKeyboardPlayers) {
  open("snes", 2);
  m->view = kViewControllerConfig;
  // Source 1 is the keyboard, and 2, used further down, is a pad.
  m->settings.input_source[0] = 1;
  EXPECT_FALSE(pad_profile_buttons_enabled(m.get(), 0));
  const std::optional<ImVec2> at =
      locate_item(ui, frame(), "cfg_src", "Delete Profile", "pad_profile");
  ASSERT_TRUE(at.has_value()) << "drawn while disabled, not hidden";
  const std::optional<ImVec2> combo = locate_item(ui, frame(), "cfg_src", "##csrc");
  ASSERT_TRUE(combo.has_value());
  // The two controls differ in height, so their points are compared with some room and not for
  // equality.
  EXPECT_NEAR(at->y, combo->y, 20.0f) << "on the input source's line";
  model_set_input_source(m.get(), 0, 2, 3, "Pro Pad", "0300aaaa");
  EXPECT_TRUE(pad_profile_buttons_enabled(m.get(), 0));
}

// The N64 group's Save confirms itself with "Input Profile Saved!" on a line of its own
// under the buttons for 2.5 seconds of the UI clock: the source card is one text line taller
// meanwhile. The SUPER NINTENDO group's Save has no confirmation.
TEST_F(DashboardCards, N64SaveShowsInputProfileSavedForTwoAndAHalfSeconds) {
  const struct {
    const char* profile;
    bool confirms;
  } rows[] = {{"n64", true}, {"snes", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.profile);
    open(r.profile, 2);
    m->view = kViewControllerConfig;
    // The group is disabled for a keyboard player, so a pad is chosen before Save can be pressed.
    model_set_input_source(m.get(), 0, 2, 3, "Pro Pad", "0300aaaa");
    ASSERT_TRUE(pad_profile_buttons_enabled(m.get(), 0));
    const std::optional<ImVec2> save = locate_item(ui, frame(), "cfg_src", "Save Profile", "pad_profile");
    ASSERT_TRUE(save.has_value());
    // Each call draws three frames of its own and so moves the UI clock by 0.05 s. Up to the
    // second check that makes 3 + 126 + 3 = 132 frames, or 2.2 s, besides those drawn by the
    // click. Changing any of these counts shifts the checks against the 2.5 s limit.
    const auto height = [&] {
      for (int i = 0; i < 3; ++i) ui.frame(frame());  // the card follows its content a frame late
      return find_window("cfg_src")->Size.y;
    };
    // The confirmation adds one line of text and the spacing that comes with it.
    const float line = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    // Measured before Save is clicked, as the height the card has to return to.
    const float plain = height();
    ui.click(frame(), *save);
    EXPECT_NEAR(height(), plain + (r.confirms ? line : 0.0f), 0.5f) << "just after Save";
    // Frames of 1/60 s: still there about 2.3 s after Save, gone after 2.6 s.
    for (int i = 0; i < 126; ++i) ui.frame(frame());
    EXPECT_NEAR(height(), plain + (r.confirms ? line : 0.0f), 0.5f) << "at 2.3 s";
    for (int i = 0; i < 15; ++i) ui.frame(frame());
    EXPECT_NEAR(height(), plain, 0.5f) << "at 2.6 s";
  }
}

// The rename dialog: with its field emptied OK does nothing and the dialog stays; with a name
// typed OK stores it for the pad and closes the dialog.
TEST_F(DashboardCards, RenameDialogOkIsDisabledWhileTheNameIsEmpty) {
  const struct {
    const char* profile;
    const char* button;
    const char* dialog;
    const char* field;
  } rows[] = {{"n64", "Rename Gamepad", "Rename Gamepad", "##n64_rename_pad"},
              {"psx", "Rename Gamepad", "Rename Gamepad", "##rename_pad"},
              {"snes", "Rename", "Rename Controller", "##snes_rename_pad"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.profile);
    open(r.profile, 2);
    m->view = kViewControllerConfig;
    model_set_input_source(m.get(), 0, 2, 3, "Pro Pad", "0300aaaa");
    const std::optional<ImVec2> rename = locate_item(ui, frame(), "cfg_src", r.button, "pad_profile");
    ASSERT_TRUE(rename.has_value());
    const std::string before = m->pad_name[0];
    // With an empty name to begin with, the later check that nothing was renamed would prove
    // little.
    ASSERT_FALSE(before.empty());
    ui.click(frame(), *rename);
    ASSERT_TRUE(drawn(r.dialog)) << "the dialog opened";
    // Both points are looked up once while the dialog is open and used for the rest of the row.
    const std::optional<ImVec2> ok = locate_item(ui, frame(), r.dialog, "OK");
    const std::optional<ImVec2> field = locate_item(ui, frame(), r.dialog, r.field);
    ASSERT_TRUE(ok.has_value());
    ASSERT_TRUE(field.has_value());
    ui.click(frame(), *field);
    // Each press is followed by a frame without the key, so the next one counts as a new press. 70
    // rounds are far more than "Pro Pad" needs, and a backspace in an empty field changes nothing.
    for (int i = 0; i < 70; ++i) {  // the name as the dialog opened it, erased key by key
      ui.frame(frame(), *field, false, SDL_SCANCODE_BACKSPACE);
      ui.frame(frame(), *field);
    }
    // One frame with the mouse over OK and no click, since ImGui fills in HoveredIdDisabled for
    // the item under the mouse.
    ui.frame(frame(), *ok);
    EXPECT_TRUE(GImGui->HoveredIdDisabled) << "OK is disabled";
    ui.click(frame(), *ok);
    // The click is given a further frame to take effect, so a dialog that did close would be gone
    // by the check.
    ui.frame(frame());
    EXPECT_TRUE(drawn(r.dialog)) << "an empty name keeps the dialog open";
    EXPECT_EQ(m->pad_name[0], before) << "and renames nothing";

    // Clicking OK took the mouse out of the field, so the field is clicked again before typing.
    ui.click(frame(), *field);
    ui.type(frame(), "Couch Pad");
    ui.frame(frame(), *ok);
    EXPECT_FALSE(GImGui->HoveredIdDisabled) << "OK is enabled";
    ui.click(frame(), *ok);
    // A window drawn earlier in the closing frame still counts as active; the next frame shows
    // that it is gone.
    ui.frame(frame());
    EXPECT_FALSE(drawn(r.dialog)) << "OK with a name closes the dialog";
    EXPECT_STREQ(m->pad_name[0], "Couch Pad");
  }
}

TEST_F(DashboardCards, SeatTitleAndPadPicture) {
  FakeLobbyServer server;
  NetplayOps ops = fake_netplay_ops(&server);
  descriptor.netplay_option = 1;
  descriptor.netplay_ops = &ops;
  // The name by which the player is found among the lobby members further down. It is set before
  // open() makes the model.
  std::snprintf(settings.player_name, sizeof settings.player_name, "Tester");
  open("psx", 2);
  ASSERT_TRUE(m->offer.netplay_option);
  EXPECT_EQ(player_card_title(m.get(), 0), "PLAYER 1 / NETPLAY") << "no room: seat 0";
  EXPECT_EQ(player_card_title(m.get(), 1), "PLAYER 2");
  // The first argument is the seat, counted from 0, so "Tester" on seat 2 becomes PLAYER 3.
  server.add_member(0, "Ann", "a", false, true);
  server.add_member(2, "Tester", "t", true, false);
  EXPECT_EQ(player_card_title(m.get(), 0), "PLAYER 3 / NETPLAY") << "the member of our name";
  // The launch record says seat 1 while the member list says 2; the title follows the record as
  // long as it is active.
  server.launch.active = 1;
  server.launch.local_seat = 1;
  EXPECT_EQ(player_card_title(m.get(), 0), "PLAYER 2 / NETPLAY") << "the launch record first";

  // The disc console has an analog picture: keyboard players get the digital one.
  m->settings.input_source[0] = 1;
  // 2 is the digital picture and 1 the analog one. A pad player's picture follows controller_type,
  // while a keyboard player gets 2.
  EXPECT_EQ(player_pad_picture(m.get(), 0), 2);
  m->settings.input_source[0] = 2;
  m->settings.controller_type[0] = 1;
  EXPECT_EQ(player_pad_picture(m.get(), 0), 1);
  m->settings.controller_type[0] = 2;
  EXPECT_EQ(player_pad_picture(m.get(), 0), 2);
  // Only the profile changes here; controller_type is still 2 from the step before and has no
  // effect on a console with one picture.
  m->profile = console_profile_by_id("gba");
  EXPECT_EQ(player_pad_picture(m.get(), 0), 0) << "no analog picture: the one picture";
}

TEST_F(DashboardCards, ControllerKindButtons) {
  open("psx", 2);
  ControllerTypeButton b[8];
  m->settings.input_source[0] = 1;
  // The count is returned and the buttons are written to b, so entries past the count are not to
  // be read.
  ASSERT_EQ(controller_type_buttons(m.get(), 0, b), 2);
  EXPECT_STREQ(b[0].name, "Analog");
  EXPECT_TRUE(b[0].disabled) << "a keyboard has no sticks";
  EXPECT_STREQ(b[1].name, "D-Pad");
  m->settings.input_source[0] = 2;
  m->settings.controller_type[0] = 1;
  // For a pad the Analog button becomes available, and controller_type 1 marks it as the chosen
  // one.
  ASSERT_EQ(controller_type_buttons(m.get(), 0, b), 2);
  EXPECT_FALSE(b[0].disabled);
  EXPECT_TRUE(b[0].chosen);
  EXPECT_FALSE(b[1].chosen);
  m->profile = console_profile_by_id("genesis");
  // Checked because the lines below read through the profile, and because names are only compared
  // when there is a first type.
  ASSERT_NE(m->profile, nullptr);
  ASSERT_GT(m->profile->controller_type_count, 0);
  // b has room for eight buttons, so a longer list of types is cut there.
  EXPECT_EQ(controller_type_buttons(m.get(), 0, b), std::min(8, m->profile->controller_type_count));
  EXPECT_STREQ(b[0].name, m->profile->controller_types[0].name);
}

TEST_F(DashboardCards, NesListsEachConnectedDevice) {
  open("nes", 2);
  m->gamepads.count = 2;
  // Both pads share name and GUID and differ in their device number, 4 and 7, so only that number
  // can tell them apart.
  m->gamepads.rows[0] = LauncherGamepadInfo{4, "Twin Pad", "same", 0, 0.0f};
  m->gamepads.rows[1] = LauncherGamepadInfo{7, "Twin Pad", "same", 0, 0.0f};
  model_set_input_source(m.get(), 0, 2, 7, "Twin Pad", "same");
  InputSourceEntry e[40];
  int32_t n = input_source_entries(m.get(), 0, e, 40);
  ASSERT_EQ(n, 4) << "None, Keyboard and both devices of one GUID";
  EXPECT_FALSE(e[2].selected);
  // The device is stored as its number plus one, which leaves 0 free to mean that none is stored.
  EXPECT_TRUE(e[3].selected) << "device 7 + 1 is the player's";
  m->settings.pad_device[0] = 0;
  n = input_source_entries(m.get(), 0, e, 40);
  EXPECT_TRUE(e[2].selected && e[3].selected) << "no device stored: the GUID decides";
  // Without any pad the hint row follows None and Keyboard, and the player's stored pad gets no
  // row of its own.
  m->gamepads.count = 0;
  n = input_source_entries(m.get(), 0, e, 40);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(e[2].label, "(no gamepad connected)");
  EXPECT_FALSE(e[2].enabled);
}

TEST_F(DashboardCards, ControllerPagePakAndCameraCards) {
  const auto cards = [&] {
    const char* ids[8];
    const int32_t n = controller_page_cards(m.get(), ids, 8);
    return std::vector<std::string>(ids, ids + n);
  };
  // Searches the whole list, since the position of the camera card depends on which other cards
  // are there.
  const auto has_camera = [&] {
    const std::vector<std::string> ids = cards();
    return std::count(ids.begin(), ids.end(), "cfg_camera") > 0;
  };
  open("n64", 2);
  // The pak card is expected because the console has more than one pak slot to choose from.
  ASSERT_GT(model_pak_slot_count(m.get()), 1);
  EXPECT_EQ(cards()[1], "cfg_pak");
  FakeMods fake;
  m->mod_ops = &fake.ops;
  // The whole feature list is switched off and later on, so the test need not know which entry is
  // the camera.
  for (ModFeature& f : fake.features) f.enabled = 0;
  EXPECT_FALSE(has_camera()) << "camera feature off";
  for (ModFeature& f : fake.features) f.enabled = 1;
  // The order is source, pak, camera, so the camera card is at index 2.
  EXPECT_EQ(cards()[2], "cfg_camera");
  m->current_player = 1;
  EXPECT_FALSE(has_camera()) << "player 1 only";
  m->current_player = 0;
  m->offer.hide_binding_table = 1;
  EXPECT_EQ(cards().back(), "cfg_camera") << "the page ends after the camera card";

  // Drawn: the camera table's row buttons start the camera key capture.
  m->offer.hide_binding_table = 0;
  m->view = kViewControllerConfig;
  ui.frame(frame());
  ui.frame(frame());
  EXPECT_TRUE(drawn("cfg_pak"));
  EXPECT_TRUE(drawn("cfg_camera"));
}

TEST_F(DashboardCards, SectionsDrawTheirCards) {
  // Both memory card windows appear for the two-player disc console.
  open("psx", 2);
  m->view = kViewDashboard;
  ui.frame(frame());
  ui.frame(frame());
  EXPECT_TRUE(drawn("mcp0"));
  EXPECT_TRUE(drawn("mcp1"));

  open("n64", 2);
  // Toggled for the second player alone, so pak1 has to appear and pak0 must not.
  model_toggle_tpak(m.get(), 1);
  m->view = kViewDashboard;
  ui.frame(frame());
  ui.frame(frame());
  EXPECT_TRUE(drawn("pak1"));
  EXPECT_FALSE(drawn("pak0"));

  open("nds");
  // Set on the model after open(), so the test does not depend on what the descriptor offers for
  // this console.
  m->offer.identity_option = 1;
  m->view = kViewDashboard;
  const std::optional<ImVec2> name = locate_item(ui, frame(), "identity", "##identity_name");
  ASSERT_TRUE(name.has_value()) << "the nickname card";
}

TEST_F(DashboardCards, InputCardRows) {
  // Four players are opened so that the card has a Multitap row.
  open("psx", 4);
  const char* rows[3];
  const int32_t n = input_card_rows(m.get(), rows);
  ASSERT_GE(n, 1);
  EXPECT_STREQ(rows[0], "Multitap");
  m->view = kViewSettings;
  ui.frame(frame());
  ui.frame(frame());
  EXPECT_TRUE(drawn("input"));
  // The state is read first and compared after the click, so the test holds whichever way the
  // setting starts.
  const bool before = model_multitap_enabled(m.get());
  const std::optional<ImVec2> box = locate_item(ui, frame(), "input", "Multitap");
  ASSERT_TRUE(box.has_value());
  ui.click(frame(), *box);
  EXPECT_NE(model_multitap_enabled(m.get()), before);
}

TEST_F(DashboardCards, HeaderNameButtonInTheOnlinePages) {
  FakeLobbyServer server;
  NetplayOps ops = fake_netplay_ops(&server);
  // The model takes its netplay offer from the descriptor, so both fields are set before open().
  descriptor.netplay_option = 1;
  descriptor.netplay_ops = &ops;
  open("gba");
  m->view = kViewDashboard;
  EXPECT_FALSE(header_shows_name_button(m.get()));
  m->view = kViewOnlineMode;
  EXPECT_TRUE(header_shows_name_button(m.get()));
  m->view = kViewLobbyBrowser;
  EXPECT_TRUE(header_shows_name_button(m.get()));
  // "Set player name" while there is none; pressing the button asks for one.
  EXPECT_STREQ(header_name_button_label(m.get()), netplay_display_name(m.get())[0]
                                                      ? netplay_display_name(m.get())
                                                      : "Set player name");
  m->view = kViewOnlineMode;
  // The label is copied, so the text used for the lookup stays the same while frames are drawn.
  const std::string label = header_name_button_label(m.get());
  const std::optional<ImVec2> at = locate_item(ui, frame(), "##launcher", label.c_str());
  ASSERT_TRUE(at.has_value());
  // With 24, 110 and 6 taken from 1100 the right limit is 960, and 170 further left is 790. The
  // button's point has to lie between the two.
  EXPECT_GT(at->x, 1100.0f - 24.0f - 110.0f - 6.0f - 170.0f) << "left of Back";
  EXPECT_LT(at->x, 1100.0f - 24.0f - 110.0f - 6.0f);
  ui.click(frame(), *at);
  EXPECT_TRUE(m->name_dialog_open);
  // The view is still an online one, so this shows that the button also depends on the netplay
  // offer.
  m->offer.netplay_option = 0;
  EXPECT_FALSE(header_shows_name_button(m.get()));
}

// At both window sizes every new card lies inside the window and every table drawn (the
// disc console's keyboard table, the camera table) keeps its columns inside its card.
TEST_F(DashboardCards, NothingClippedAt1100x880And1280x800) {
  struct Page {
    const char* profile;
    int32_t players;
    int32_t view;
    std::vector<const char*> cards;
  };
  const Page pages[] = {
      {"psx", 2, kViewDashboard, {"mcp0", "mcp1", "player0", "player1"}},
      {"n64", 2, kViewDashboard, {"pak0", "player0"}},
      {"psx", 2, kViewControllerConfig, {"cfg_src", "cfg_binds"}},
      {"n64", 2, kViewControllerConfig, {"cfg_src", "cfg_pak"}},
      {"nes", 1, kViewControllerConfig, {"cfg_src", "cfg_camera"}},
      {"psx", 4, kViewSettings, {"input"}},
      {"nds", 1, kViewDashboard, {"identity"}},
  };
  const ImVec2 sizes[] = {{1100, 880}, {1280, 800}};
  FakeMods mods;
  for (const ImVec2& size : sizes) {
    // ImGui's display size is changed along with the size given to frame(), so that page and
    // display agree.
    ImGui::GetIO().DisplaySize = size;
    for (const Page& p : pages) {
      SCOPED_TRACE(std::string(p.profile) + " view " + std::to_string(p.view) + " at " +
                   std::to_string(int(size.x)));
      open(p.profile, p.players);
      m->view = p.view;
      m->offer.identity_option = 1;
      if (std::string(p.profile) == "nes") m->mod_ops = &mods.ops;  // the camera card
      // A pak card appears only for a player with the pak switched on, so player 0 gets one for
      // "pak0".
      if (std::string(p.profile) == "n64") model_toggle_tpak(m.get(), 0);
      // Sizes that follow their content arrive a frame or more late, so several frames pass before
      // anything is measured.
      for (int i = 0; i < 4; ++i) ui.frame(frame(size.x, size.y));
      for (const char* card : p.cards) {
        SCOPED_TRACE(card);
        ImGuiWindow* w = find_window(card);
        ASSERT_TRUE(w && w->Active);
        // ImGui sets SkipItems on a window whose contents it does not draw, for example one that
        // is clipped away; such a card would pass the edge checks below without being visible.
        EXPECT_FALSE(w->SkipItems) << "on screen";
        EXPECT_LE(w->Pos.x + w->Size.x, size.x - 1.0f);
        // A card is a child window, so it must also end within what its parent shows, with one
        // unit allowed for rounding.
        if (w->ParentWindow) {
          EXPECT_LE(w->Pos.x + w->Size.x, w->ParentWindow->InnerClipRect.Max.x + 1.0f);
        }
      }
      ImGuiContext& g = *GImGui;
      for (int n = 0; n < g.Tables.GetMapSize(); ++n) {
        ImGuiTable* t = g.Tables.TryGetMapData(n);
        // ImGui keeps tables from pages drawn earlier. Only those of the current frame are
        // measured, because the others hold stale columns.
        if (!t || t->LastFrameActive != g.FrameCount || !t->OuterWindow->Active) continue;
        bool ours = false;  // tables inside this page's cards
        // ImGui names a child window after its parent, a slash, its own name, an underscore and an
        // id. Searching with the slash and underscore keeps a card name from matching part of a
        // longer one.
        for (const char* card : p.cards)
          ours = ours || std::strstr(t->OuterWindow->Name, (std::string("/") + card + "_").c_str());
        if (!ours) continue;
        // The last column may reach past the work area by the cell padding and one unit of
        // rounding; beyond that it would be cut off by the card.
        for (int c = 0; c < t->ColumnsCount; ++c)
          EXPECT_LE(t->Columns[c].MaxX, t->OuterWindow->WorkRect.Max.x + ImGui::GetStyle().CellPadding.x + 1.0f)
              << t->OuterWindow->Name << " column " << c;
      }
    }
  }
}

}  // namespace
}  // namespace launcher_test
