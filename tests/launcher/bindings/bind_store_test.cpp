// The binding store of the Game Boy Advance profile: labels after the window's load, a stored
// key, where keybinds.ini lives, and the gamepad labels.
#include "launcher/bindings/bind_store.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "launcher/bindings/gba_bindings.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// Loads the binding store into a fresh model and checks three things together: the labels shown,
// the text of keybinds.ini and the path that was chosen. A load writes the file when it is absent
// and fills the label tables; saving a key or resetting a player then updates the labels. The
// label helpers at the end need no model and are called directly.
class LauncherBindStore : public LauncherFixture {
 protected:
  // Returns what the load printed, so that a test can compare the message about the written file;
  // the config path is left null.
  std::string load(LauncherModel* m, const char* binding_path) {
    testing::internal::CaptureStdout();
    bind_load_for_console(m, nullptr, binding_path);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(LauncherBindStore, GbaLabelsAndAStoredKey) {
  auto m = make_model();
  const std::string file = (exe / "keybinds.ini").string();
  EXPECT_EQ(load(m.get(), file.c_str()), "[Keybinds] Wrote " + file + "\n");
  const char* expected[10] = {"Up", "Down", "Left", "Right", "X", "Z", "C", "V", "Return", "Right Shift"};
  for (int row = 0; row < 10; ++row) EXPECT_STREQ(m->key_labels[0][row], expected[row]) << row;
  EXPECT_STREQ(m->key_labels[2][0], "") << "players 3..8 keep empty labels";

  testing::internal::CaptureStdout();
  // Players count from 1 here but from 0 in the label tables, so player 1's row 8 is
  // key_labels[0][8].
  bind_save_key(m.get(), 1, 8, SDL_SCANCODE_SPACE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + file + "\n");
  EXPECT_STREQ(m->key_labels[0][8], "Space");
  EXPECT_NE(read_text(file).find("start   = Space\n"), std::string::npos);
  const std::string before = read_text(file);
  bind_save_key(m.get(), 1, 10, SDL_SCANCODE_K);  // beyond the ten rows
  bind_save_key(m.get(), 3, 0, SDL_SCANCODE_K);   // no third player in this store
  EXPECT_EQ(read_text(file), before);

  bind_reset_player(m.get(), 1);
  EXPECT_STREQ(m->key_labels[0][8], "Return");
}

TEST_F(LauncherBindStore, KeybindsLiveBesideTheProgram) {
  // The descriptor's path, a bare name and no path: never the working folder.
  const fs::path other = scratch.path / "other";
  fs::create_directories(other);
  struct Case {
    std::string given;
    fs::path expected;
  };
  const Case cases[] = {{(other / "keybinds.ini").string(), other / "keybinds.ini"},
                        {"keybinds.ini", exe / "keybinds.ini"},
                        {"", exe / "keybinds.ini"}};
  for (const Case& c : cases) {
    // Two cases expect the same file, so it is removed first; otherwise the earlier case's file
    // would satisfy the check below.
    fs::remove(c.expected);
    auto m = make_model();
    load(m.get(), c.given.c_str());
    EXPECT_EQ(gba_bindings_path(&m->bindings.gba), c.expected.string()) << c.given;
    EXPECT_TRUE(fs::exists(c.expected)) << c.given;
  }
  EXPECT_FALSE(fs::exists(work / "keybinds.ini"));
}

TEST_F(LauncherBindStore, KeyAndPadLabels) {
  // Mouse buttons sit above 512: 515 - 512 = 3.
  EXPECT_EQ(bind_key_name(515), "Mouse3");
  EXPECT_EQ(bind_key_name(0), "(unbound)");
  EXPECT_EQ(bind_key_name(44), "Space");
  EXPECT_EQ(bind_key_name(-4), "(unbound)");
  struct Case {
    int32_t code;
    const char* label;
  };
  // A single button is its SDL number plus 1, so 5 is button 4. Axes start at 100 with two codes
  // each, minus then plus. Above 1000 the rest is a mask of buttons: 1003 leaves 3, bits 0 and 1,
  // hence a and b; 1000 itself leaves an empty mask.
  const Case cases[] = {{0, "(unbound)"}, {-3, "(unbound)"}, {1000, "(unbound)"}, {1, "a"},
                        {100, "leftx-"}, {101, "leftx+"},     {1003, "a + b"},
                        {1000 + (1 << 4) + 1, "a + select"}, {5, "select"}};
  for (const Case& c : cases) {
    char label[96];
    bind_pad_input_label(c.code, label, sizeof label);
    EXPECT_STREQ(label, c.label) << c.code;
  }
  char tiny[4];
  bind_pad_input_label(1003, tiny, sizeof tiny);
  // Four bytes hold three characters and the terminator.
  EXPECT_STREQ(tiny, "a +");
  bind_pad_input_label(1003, nullptr, 10);  // nothing happens
  EXPECT_EQ(bind_pad_button_name(SDL_CONTROLLER_BUTTON_BACK), "select");
  EXPECT_EQ(bind_pad_button_name(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), "l1");
  EXPECT_EQ(bind_pad_button_name(99), "button");
  char axis[32];
  bind_pad_capture_label(2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1, axis, sizeof axis);
  EXPECT_STREQ(axis, "lefttrigger+");
  // Kind 0 means no input, so the axis number and direction beside it are ignored.
  bind_pad_capture_label(0, 3, 1, axis, sizeof axis);
  EXPECT_STREQ(axis, "(unbound)");
}

}  // namespace
}  // namespace launcher_test
