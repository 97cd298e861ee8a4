// The controller page's profile group without a window: which players have it by console,
// Delete's width, and Save, Rename and Delete reaching each console's own store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/bindings/bind_store.h"
#include "launcher/console_profiles.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/pad_profile_buttons.h"

namespace launcher_test {
namespace {

// Checks the controller page's profile rules by calling them directly on a model, with no frame
// drawn. Each test case goes through open(), which builds a new model for one console id and
// player count and loads its bindings from the fixture's work folder. The cases then pick a
// gamepad for player index 0 where one is needed, call the rule and read the result back from the
// model. The pointer open() returns belongs to m and dies at the next open().
class PadProfileRules : public LauncherFixture {
 protected:
  std::unique_ptr<LauncherModel> m;
  LauncherModel* open(const char* profile, int32_t players) {
    descriptor.player_count = players;
    m = make_model();
    m->profile = console_profile_by_id(profile);
    m->offer.player_count = players;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bind_load_for_console(m.get(), path_in_work("config.ini").c_str(),
                          path_in_work("keybinds.ini").c_str());
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return m.get();
  }
};

TEST_F(PadProfileRules, ShownByConsoleAndPlayer) {
  struct Row {
    const char* profile;
    int32_t player;
    bool shown;
  };
  const Row rows[] = {
      {"gba", 0, false}, {"snes", 0, true},  {"snes", 1, true}, {"snes", 2, false},
      {"n64", 3, true},  {"psx", 7, true},   {"psx", 8, false}, {"psx", -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.profile) + " player " + std::to_string(row.player));
    // The player count stays at 4 for every row, yet "psx" index 7 is shown, so the limit comes
    // from the console and not from the count.
    open(row.profile, 4);
    EXPECT_EQ(pad_profile_buttons_shown(m.get(), row.player), row.shown);
  }
  EXPECT_FALSE(pad_profile_buttons_shown(nullptr, 0));
}

TEST_F(PadProfileRules, DeleteIsAtLeast130Wide) {
  // 130 is a floor: 90 is raised to it, while 151.5 passes through unchanged.
  EXPECT_FLOAT_EQ(pad_profile_delete_width(90.0f), 130.0f);
  EXPECT_FLOAT_EQ(pad_profile_delete_width(130.0f), 130.0f);
  EXPECT_FLOAT_EQ(pad_profile_delete_width(151.5f), 151.5f);
}

TEST_F(PadProfileRules, RenameReachesEachConsolesStore) {
  for (const char* profile : {"psx", "n64", "snes"}) {
    SCOPED_TRACE(profile);
    open(profile, 2);
    // The pad is chosen before the rename, so player index 0 has a gamepad whose name can change.
    model_set_input_source(m.get(), 0, kInputSourceGamepad, 3, "Pro Pad", "0300aaaa");
    pad_profile_rename(m.get(), 0, "Couch Pad");
    EXPECT_STREQ(m->pad_name[0], "Couch Pad");
    EXPECT_STRNE(m->pad_name[1], "Couch Pad") << "player 2 keeps theirs";
  }
}

TEST_F(PadProfileRules, SaveConfirmsOnTheN64Only) {
  struct Row {
    const char* profile;
    double saved_until;
  };
  const Row rows[] = {{"n64", 12.5}, {"snes", 0.0}, {"psx", 0.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.profile);
    open(row.profile, 2);
    model_set_input_source(m.get(), 0, kInputSourceGamepad, 3, "Pro Pad", "0300aaaa");
    // Starting from zero makes an untouched field visible: a save at 10.0 moves it to 12.5 on
    // "n64", while the other two consoles leave 0.0.
    m->pages.n64_pad_saved_until = 0.0;
    pad_profile_save(m.get(), 0, 10.0);
    EXPECT_DOUBLE_EQ(m->pages.n64_pad_saved_until, row.saved_until);
  }
}

}  // namespace
}  // namespace launcher_test
