// The whole-file binding stores of the disc-console, N64 and Game Boy profiles: expected
// files, the readers' rules and the edges their runners rely on.
#include <SDL.h>
#include <gtest/gtest.h>

#include "launcher/bindings/gb_bindings.h"
#include "launcher/bindings/n64_bindings.h"
#include "launcher/bindings/psx_bindings.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// GoogleTest builds a new fixture object for each test, so the stores start out having read
// nothing and carry no keys over from an earlier test. The three subclasses add no state; they
// give each console its own suite name.
class ConsoleKeyFiles : public LauncherFixture {
 public:
  std::unique_ptr<BindingStores> stores = std::make_unique<BindingStores>();
};

class LauncherPsxBindings : public ConsoleKeyFiles {};
class LauncherN64Bindings : public ConsoleKeyFiles {};
class LauncherGbBindings : public ConsoleKeyFiles {};

// With no file at the path, the load itself has to write one. The slices of text compared below
// pin both the order of neighbouring lines and the padding: names fill ten columns, so "up" is
// followed by eight blanks and "cross" by five.
TEST_F(LauncherPsxBindings, MissingFileIsCreatedWithTheDefaults) {
  const std::string path = path_in_work("keybinds.ini");
  psx_bindings_load(&stores->psx, path.c_str());
  const std::string text = read_text(path);
  // rfind with start position 0 can match at the front alone, so a result of 0 means the file
  // begins with this line.
  EXPECT_EQ(text.rfind("# Orvane Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u);
  EXPECT_NE(text.find("# Use SDL key names, or \"None\" to leave an input unbound.\n\n"
                      "[player1]\nup        = Up\n"),
            std::string::npos);
  EXPECT_NE(text.find("cross     = X\nsquare    = Z\n"), std::string::npos);
  // Finding the fifth section and missing a sixth fixes the number of players the file holds.
  EXPECT_NE(text.find("[player5]\n"), std::string::npos);
  EXPECT_EQ(text.find("[player6]"), std::string::npos);
  EXPECT_NE(text.find("select    = Right Shift\n"), std::string::npos);
  EXPECT_NE(text.find("rs_right  = None\n\n"), std::string::npos);
}

TEST_F(LauncherPsxBindings, ReadingRules) {
  const std::string path = path_in_work("keybinds.ini");
  // Player 1 covers CRLF, indentation, capitals and a second value, player 2 a short name and a
  // meaningless one, player 3 a list made up of None. The headers after that match no player, and
  // their "cross = Q" must not leak into the section before them: a Q would give player 3 a key
  // and so stop the defaults from being filled in.
  write_text(path,
             "[player1]\r\n  CROSS = x, mouse1\r\n"
             "[player2]\ncircle = lalt\nup = nonsense\n"
             "[player3]\n" +
                 [] {
                   std::string all;
                   for (const char* action : kPsxKeyActions) all += std::string(action) + " = None\n";
                   return all;
                 }() +
                 "[Player4]\ncross = Q\n[player0]\ncross = Q\n[player6]\ncross = Q\n"
                 "[player]\ncross = Q\n");
  psx_bindings_load(&stores->psx, path.c_str());
  // The numbers after the path are player index, action row and slot, so 0, 6, 0 is the first key
  // of player 1's cross. Slot 1 holds mouse1 as 513, which lies beyond SDL's 512 scancodes and
  // cannot collide with a keyboard key.
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 0, 6, 0), SDL_SCANCODE_X);
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 0, 6, 1), 513);
  // 226 is SDL's left Alt. SDL's own name for it is "Left Alt", so "lalt" has to be resolved by
  // the reader.
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 1, 5, 0), 226);
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 1, 0, 0), 0)
      << "an unknown name is unbound";
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 1, 6, 0), 27)
      << "unlisted rows keep their defaults";
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 2, 0, 0), 82)
      << "a player with no key gets the defaults";
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 3, 6, 0), 27)
      << "Player4 selects no player";
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 0, 24, 0), 0);

  // Written back: the padded name, SDL's name, a comma, "Mouse1". A primary equal to the
  // secondary moves the key.
  psx_bindings_save(&stores->psx, path.c_str());
  EXPECT_NE(read_text(path).find("[player1]\nup        = Up\n"), std::string::npos);
  EXPECT_NE(read_text(path).find("cross     = X, Mouse1\n"), std::string::npos);
  // 513 already sits in slot 1, so putting it in slot 0 empties slot 1 and the line loses its
  // comma. The file is read back without a save call in between, which shows that a set writes by
  // itself.
  psx_bindings_set(&stores->psx, path.c_str(), 0, 6, 0, 513);
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 0, 6, 1), 0);
  EXPECT_NE(read_text(path).find("cross     = Mouse1\n"), std::string::npos);
  psx_bindings_reset_player(&stores->psx, path.c_str(), 0);
  EXPECT_NE(read_text(path).find("[player1]\nup        = Up\ndown      = Down\n"),
            std::string::npos);
}

TEST_F(LauncherPsxBindings, AFileWithoutUsableLinesIsKeptAsideAndRenewed) {
  const std::string path = path_in_work("keybinds.ini");
  // This text must turn up unchanged in the .bak file, while its W must not reach the store: up
  // reads 82, the default, after the load.
  const std::string foreign = "[player1]\nup = W\n";
  write_text(path, foreign);
  psx_bindings_load(&stores->psx, path.c_str());
  EXPECT_EQ(read_text(path + ".bak"), foreign);
  EXPECT_NE(read_text(path).find("[player1]\nup        = Up\n"), std::string::npos);
  EXPECT_EQ(psx_bindings_get(&stores->psx, path.c_str(), 0, 0, 0), 82);
}

TEST_F(LauncherN64Bindings, LinesAndRules) {
  const std::string path = path_in_work("input.cfg");
  n64_bindings_load(&stores->n64, path.c_str());
  n64_bindings_set(&stores->n64, path.c_str(), 0, 0, 0, kN64BindKey, 27);  // writes the file
  std::string text = read_text(path);
  EXPECT_EQ(text.rfind("# Brambleton input bindings - managed by the launcher's\n", 0), 0u);
  // A line is device, action and slot, then kind and code. Empty slots are written as "none" too,
  // which lets a reload tell an unbound slot from one the file does not mention.
  EXPECT_NE(text.find("\nkb.A.0=key:27\nkb.A.1=none\nkb.B.0=key:29\n"), std::string::npos);
  EXPECT_NE(text.find("\nkb.Z.0=key:225\nkb.Z.1=key:44\n"), std::string::npos);
  EXPECT_NE(text.find("\npad.C_UP.0=axis-:3\n"), std::string::npos);

  // Apart from A, the keyboard lines that must be ignored carry code 5, which is none of the
  // defaults expected below, so a line wrongly accepted shows up at once.
  write_text(path,
             "kb.A.1=key:4\nkb.A.0=key:27\n"       // slot 0 clears slot 1
             " kb.B.0=key:5\nkb.B.0 =key:5\n"      // no trimming: ignored
             "kb.DPAD.UP.0=key:5\nkb.L.2=key:5\nkb.L.-1=key:5\n"
             "pad.R.0=joyaxis-:3\npad.START.0=key:3x\nkb.C_UP.0=none\n");
  n64_bindings_load(&stores->n64, path.c_str());
  // -9 is not an expected answer anywhere below, so a getter that leaves its outputs alone fails
  // the checks.
  int32_t kind = -9, code = -9;
  // kb.A.1 came first and took key 4; the later kb.A.0 line emptied it again, leaving kind 0 with
  // code -1.
  n64_bindings_get(&stores->n64, path.c_str(), 0, 0, 1, &kind, &code);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(code, -1);
  n64_bindings_get(&stores->n64, path.c_str(), 0, 1, 0, &kind, &code);
  EXPECT_EQ(code, 29);
  n64_bindings_get(&stores->n64, path.c_str(), 0, 4, 0, &kind, &code);
  EXPECT_EQ(code, 82);
  // L has slots 0 and 1, so the lines for slots 2 and -1 set nothing and the default 20 stays.
  n64_bindings_get(&stores->n64, path.c_str(), 0, 8, 0, &kind, &code);
  EXPECT_EQ(code, 20);
  n64_bindings_get(&stores->n64, path.c_str(), 1, 9, 0, &kind, &code);
  EXPECT_EQ(kind, kN64BindJoyAxisMinus);
  EXPECT_EQ(code, 3);
  n64_bindings_get(&stores->n64, path.c_str(), 1, 3, 0, &kind, &code);
  EXPECT_EQ(kind, kN64BindButton) << "\"3x\" is not a number";
  n64_bindings_get(&stores->n64, path.c_str(), 0, 10, 0, &kind, &code);
  EXPECT_EQ(kind, kN64BindNone);

  // An unbound slot survives a reload.
  n64_bindings_set(&stores->n64, path.c_str(), 0, 0, 0, kN64BindNone, -1);
  n64_bindings_load(&stores->n64, path.c_str());
  n64_bindings_get(&stores->n64, path.c_str(), 0, 0, 0, &kind, &code);
  EXPECT_EQ(kind, kN64BindNone);
  n64_bindings_reset_device(&stores->n64, path.c_str(), 0);
  n64_bindings_get(&stores->n64, path.c_str(), 0, 0, 0, &kind, &code);
  EXPECT_EQ(code, 27);
}

TEST_F(LauncherN64Bindings, Labels) {
  struct Case {
    int32_t kind, code;
    const char* label;
  };
  // Codes without a name of their own fall back to a general text: key 0 gives "Key 0", button 20
  // just "Button". Kind 0 and the unknown kind 9 share one label.
  const Case cases[] = {{1, 27, "X"},          {1, 0, "Key 0"},     {2, 11, "D-Pad Up"},
                        {2, 20, "Button"},     {3, 4, "LT"},        {3, 1, "L-Stick Down"},
                        {4, 1, "L-Stick Up"},  {4, 9, "Axis-"},     {5, 7, "Btn 7"},
                        {6, 2, "Axis 2+"},     {7, 3, "Axis 3-"},   {0, -1, "\xE2\x80\x94"},
                        {9, 0, "\xE2\x80\x94"}};
  for (const Case& c : cases) {
    char out[32];
    n64_bindings_binding_label(c.kind, c.code, out, sizeof out);
    EXPECT_STREQ(out, c.label) << c.kind << " " << c.code;
  }
}

TEST_F(LauncherGbBindings, DuplicatesAndRewrites) {
  const std::string path = path_in_work("runtime_prefs.ini");
  // Key 82 is also the default of up and key 30 is given to two actions, so the load has to settle
  // both kinds of clash. The last line has no line end and must still be read.
  write_text(path,
             "[video]\r\nscale=3\r\nkeyboard.a.0=key:82\r\nkeyboard.b.1 = key:30\r\n"
             "keyboard.select.0=key:30\r\nkeyboard.UP.1=key:9\r\nkeyboard.start.1=key:600");
  gb_bindings_load(&stores->gb, path.c_str());
  EXPECT_EQ(gb_bindings_get(&stores->gb, path.c_str(), 4, 0), 82) << "a rebinding beats a default";
  EXPECT_EQ(gb_bindings_get(&stores->gb, path.c_str(), 0, 0), 0);
  EXPECT_EQ(gb_bindings_get(&stores->gb, path.c_str(), 5, 1), 30) << "the first of equals keeps it";
  EXPECT_EQ(gb_bindings_get(&stores->gb, path.c_str(), 7, 0), 0);
  EXPECT_EQ(gb_bindings_get(&stores->gb, path.c_str(), 0, 1), 26)
      << "keyboard.UP is not a line of ours";
  EXPECT_EQ(gb_bindings_get(&stores->gb, path.c_str(), 6, 1), 600) << "read without a range check";

  // Neither call changes the slot: the file expected below still holds 600 for start.1 although
  // 513 was set last.
  gb_bindings_set(&stores->gb, path.c_str(), 6, 1, 600);
  gb_bindings_set(&stores->gb, path.c_str(), 6, 1, 513);
  gb_bindings_set(&stores->gb, path.c_str(), 0, 0, 82);
  EXPECT_EQ(gb_bindings_get(&stores->gb, path.c_str(), 4, 0), 0) << "the key moves";
  // Lines already present change in place and lose their CR and the blanks around the equals sign.
  // The unknown keyboard.UP line stays. Of the sixteen slots four were listed, so the other twelve
  // are appended in row order.
  EXPECT_EQ(read_text(path),
            "[video]\nscale=3\nkeyboard.a.0=none\nkeyboard.b.1=key:30\n"
            "keyboard.select.0=none\nkeyboard.UP.1=key:9\nkeyboard.start.1=key:600\n"
            "keyboard.up.0=key:82\nkeyboard.up.1=key:26\nkeyboard.down.0=key:81\n"
            "keyboard.down.1=key:22\nkeyboard.left.0=key:80\nkeyboard.left.1=key:4\n"
            "keyboard.right.0=key:79\nkeyboard.right.1=key:7\nkeyboard.a.1=key:13\n"
            "keyboard.b.0=key:27\nkeyboard.start.0=key:40\nkeyboard.select.1=key:229\n");
  gb_bindings_reset(&stores->gb, path.c_str());
  EXPECT_EQ(gb_bindings_get(&stores->gb, path.c_str(), 4, 0), 29);
  EXPECT_NE(read_text(path).find("keyboard.start.1=none\n"), std::string::npos);
}

}  // namespace
}  // namespace launcher_test
