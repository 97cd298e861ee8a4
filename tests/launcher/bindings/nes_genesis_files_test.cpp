// The NES keybinds.ini and the Genesis sections of settings.ini: created files, in-place
// changes that keep everything else, and the readers' rules.
#include <SDL.h>
#include <gtest/gtest.h>

#include "launcher/bindings/genesis_bindings.h"
#include "launcher/bindings/nes_bindings.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

class LauncherNesBindings : public LauncherFixture {
 public:
  std::string path;
  NesBindings store{};
  void SetUp() override {
    LauncherFixture::SetUp();
    path = path_in_work("keybinds.ini");
  }
};

class LauncherGenesisBindings : public LauncherFixture {
 public:
  std::string path;
  GenesisBindings store{};
  void SetUp() override {
    LauncherFixture::SetUp();
    path = path_in_work("settings.ini");
  }
};

TEST_F(LauncherNesBindings, CreatedWholeThenChangedInPlace) {
  nes_bindings_load(&store, path.c_str());
  const std::string created = read_text(path);
  EXPECT_EQ(created.rfind("# NES Controller Keybinds\n", 0), 0u);
  // The search string spans several lines, so the rows must be adjacent and in this order, not
  // merely present.
  EXPECT_NE(created.find("\n[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\n"),
            std::string::npos);
  EXPECT_NE(created.find("\n[zapper]\n"), std::string::npos);
  EXPECT_NE(created.find("mouse = true\n"), std::string::npos);
  EXPECT_NE(created.find("[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the "
                         "right stick.\nlook_up = Keypad 8\n"),
            std::string::npos);
  EXPECT_NE(created.find("[gamepad2]\na = a,b\n"), std::string::npos);
  EXPECT_EQ(created.find("[player3]"), std::string::npos);

  // A key of player 3 adds its section; the gamepad sections and comments stay.
  nes_bindings_set(&store, path.c_str(), 2, 4, SDL_SCANCODE_SPACE);
  const std::string changed = read_text(path);
  // Player index 2 is [player3] and button 4 is a. The created text must remain an exact prefix,
  // and the new section holds just the changed row, not the player's whole set.
  EXPECT_EQ(changed.substr(0, created.size()), created);
  EXPECT_EQ(changed.substr(created.size()), "[player3]\na = Space\n");
  nes_bindings_reset_player(&store, path.c_str(), 2);
  // The a line already exists and keeps its place, so up comes after it although it is button 0.
  // Player 3 resets to None, which reads back as 0, SDL's unknown scancode.
  EXPECT_NE(read_text(path).find("[player3]\na = None\nup = None\n"), std::string::npos);
  EXPECT_EQ(nes_bindings_get(&store, path.c_str(), 2, 4), 0);

  nes_bindings_write_zapper(&store, path.c_str(), 0, 1);
  // The match runs on into the comment below the mouse line, which shows that the value was
  // replaced where it stood and the comment kept.
  EXPECT_NE(read_text(path).find("mouse = false\n# Show a crosshair"), std::string::npos);
}

TEST_F(LauncherNesBindings, ReadingRulesAndOlderFiles) {
  write_text(path,
             "# mine\n[player1]\nA = K\n[player3]\nup = W\n[Player2]\nup = Q\n"
             "[zapper]\nmouse = on\ncrosshair = YES\n[camera]\nlook_up = I\n");
  nes_bindings_load(&store, path.c_str());
  // Key names ignore case, so A = K sets button a. Section names do not: [Player2] below is
  // skipped, and its up = Q never reaches player 2.
  EXPECT_EQ(nes_bindings_get(&store, path.c_str(), 0, 4), SDL_SCANCODE_K);
  EXPECT_EQ(nes_bindings_get(&store, path.c_str(), 2, 0), SDL_SCANCODE_W);
  EXPECT_EQ(nes_bindings_get(&store, path.c_str(), 1, 0), SDL_SCANCODE_W)
      << "[Player2] is not read";
  // Both start at -1, a value neither check accepts, so a getter that leaves its outputs alone
  // fails.
  int32_t mouse = -1, crosshair = -1;
  nes_bindings_zapper_get(&store, path.c_str(), &mouse, &crosshair);
  // The word "on" does not count as true, and it reads as 0 rather than leaving the created file's
  // default of true. YES does count, whatever its case.
  EXPECT_EQ(mouse, 0);
  EXPECT_EQ(crosshair, 1);
  EXPECT_EQ(nes_bindings_camera_get(&store, path.c_str(), 0), SDL_SCANCODE_I);
  // Only the missing camera keys were added, after the one present.
  EXPECT_NE(read_text(path).find("[camera]\nlook_up = I\nlook_down = Keypad 2\n"),
            std::string::npos);
  EXPECT_EQ(read_text(path).rfind("# mine\n[player1]\nA = K\n", 0), 0u);
}

TEST_F(LauncherGenesisBindings, SectionsRewrittenInPlace) {
  write_text(path,
             "[video]\r\nscale = 2\r\n\r\n[input.p1] ; keyboard\r\nkey.Up = 26\r\nkey.Up = 27\r\n"
             "pad.A = axis:5\r\npad.B = axis:5:-\r\npad.C = none\r\n\r\n[audio]\r\nvol = 3\r\n");
  genesis_bindings_load(&store, path.c_str());
  EXPECT_EQ(genesis_bindings_get_key(&store, path.c_str(), 0, 0), 27) << "the later line wins";
  int32_t kind, index, direction;
  genesis_bindings_get_pad(&store, path.c_str(), 0, 4, &kind, &index, &direction);
  // Kind 2 is an axis and kind 0 is no binding. An axis without a sign, as in axis:5, reads as the
  // positive direction.
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(direction, 1);
  genesis_bindings_get_pad(&store, path.c_str(), 0, 5, &kind, &index, &direction);
  EXPECT_EQ(direction, -1);
  genesis_bindings_get_pad(&store, path.c_str(), 0, 6, &kind, &index, &direction);
  EXPECT_EQ(kind, 0);

  genesis_bindings_set_key(&store, path.c_str(), 0, 11, SDL_SCANCODE_TAB);
  // Setting one key writes the whole section. Row 11 is key.Mode, and Tab is scancode 43. Both
  // key.Up lines get the value in force, 27, axis:5 gains its sign, and missing rows go in before
  // the blank line that ends the section. The header comment and the other sections stay, while
  // CRLF becomes LF throughout.
  EXPECT_EQ(read_text(path),
            "[video]\nscale = 2\n\n[input.p1] ; keyboard\nkey.Up = 27\nkey.Up = 27\n"
            "pad.A = axis:5:+\npad.B = axis:5:-\npad.C = none\nkey.Down = 81\nkey.Left = 80\n"
            "key.Right = 79\nkey.A = 29\nkey.B = 27\nkey.C = 6\nkey.Start = 40\nkey.X = 4\n"
            "key.Y = 22\nkey.Z = 7\nkey.Mode = 43\npad.Up = button:11\npad.Down = button:12\n"
            "pad.Left = button:13\npad.Right = button:14\npad.Start = button:6\n"
            "pad.X = button:3\npad.Y = button:9\npad.Z = button:10\npad.Mode = button:4\n\n"
            "[audio]\nvol = 3\n");

  // Player 2 has no section: it is added at the end with all 24 lines.
  genesis_bindings_set_pad(&store, path.c_str(), 1, 0, 2, 1, -5);
  const std::string text = read_text(path);
  EXPECT_NE(text.find("vol = 3\n\n[input.p2]\nkey.Up = 12\n"), std::string::npos) << text;
  // Kind 2 with index 1 gives axis:1, and the direction -5 is written as a bare minus: its size is
  // not kept.
  EXPECT_NE(text.find("pad.Up = axis:1:-\n"), std::string::npos);
}

}  // namespace
}  // namespace launcher_test
