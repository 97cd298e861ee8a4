// keybinds.ini: the file created at first start, what a read takes and skips, the refusal to
// overwrite an unreadable file, and the round trip.
#include "launcher/bindings/gba_bindings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// The file lies in the exe folder, so the path can be built only after the base SetUp has run. The
// store is a plain member and starts out empty for each test.
class LauncherGbaBindings : public LauncherFixture {
 protected:
  std::string file;
  GbaBindings store{};
  void SetUp() override {
    LauncherFixture::SetUp();
    file = (exe / "keybinds.ini").string();
  }
  // Returns what the load printed, so that a test can compare the log lines exactly. GoogleTest
  // allows one stdout capture at a time, so this must not be called while another is open; a
  // stderr capture around it is fine.
  std::string load_quietly(const char* near) {
    testing::internal::CaptureStdout();
    gba_bindings_load(&store, near);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(LauncherGbaBindings, CreatedWithTheDefaults) {
  const std::string out = load_quietly(file.c_str());
  // The whole output is compared: a load that creates the file reports the write and nothing else.
  EXPECT_EQ(out, "[Keybinds] Wrote " + file + "\n") << "no Loaded line";
  const std::string text = read_text(file);
  EXPECT_EQ(text.rfind("# Controller Keybinds\n# Edit values to customize. Restart the game to apply.\n", 0), 0u);
  EXPECT_NE(text.find("put BOTH players on the keyboard -- rebind one if you do.\n\n[player1]\n"
                      "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\n"
                      "start   = Return\nselect  = Right Shift\nup      = Up\ndown    = Down\n"
                      "left    = Left\nright   = Right\nl2      = Q\nr2      = E\nl3      = None\n"
                      "r3      = None\n\n[player2]\na       = X\n"),
            std::string::npos)
      << text;
  // The last line is 14 characters long, eight for the padded name and six for "= None", and two
  // line ends make 16.
  EXPECT_EQ(text.substr(text.size() - 16), "r3      = None\n\n") << "both sections end blank";
  EXPECT_FALSE(fs::exists(work / "keybinds.ini")) << "never in the working folder";
}

TEST_F(LauncherGbaBindings, WhatAReadTakes) {
  // Rows are numbered in the order of the created file: a is 0, l is 4, start is 6, l2 is 12 and
  // r3 is 15. The l2 line comes to 608 bytes, over the limit, while the r2 line has 307 and must
  // have its trailing blanks trimmed.
  write_text(file,
             "a = Q\n"  // before any header: ignored
             "[Player1]\nb = W\n"  // header case ignored, as the game reads it
             "[player1]\r\n"
             "A = Space\r\n"  // action names in capitals are found
             "start = enter\n"
             "select = esc\n"
             "up = None\n"
             "down =\n"
             "left = NoSuchKey\n"
             "l2 " + std::string(600, 'x') + " = F1\n"  // over 511 bytes: dropped whole
             "r2 = F5" + std::string(300, ' ') + "\n"   // 300 bytes: read
             + std::string(300, 'y') + "\n"
             "l = F6 # my key\n"  // a comment after the value
             "no equals\n"
             "bogus = F2\n"
             "; comment = F3\n"
             "[player2]\nr = F4\n");
  const std::string out = load_quietly(file.c_str());
  EXPECT_EQ(out, "[Keybinds] Loaded " + file + "\n");
  // Space rather than Q shows that the line above the first header was dropped. The second header
  // for player 1 adds to the first one's keys, so b keeps its W.
  EXPECT_EQ(gba_bindings_get(&store, 1, 0), SDL_SCANCODE_SPACE);
  EXPECT_EQ(gba_bindings_get(&store, 1, 1), SDL_SCANCODE_W) << "[Player1] is player 1";
  EXPECT_EQ(gba_bindings_get(&store, 1, 13), SDL_SCANCODE_F5);
  EXPECT_EQ(gba_bindings_get(&store, 1, 4), SDL_SCANCODE_F6);
  EXPECT_EQ(gba_bindings_get(&store, 1, 6), SDL_SCANCODE_RETURN);
  EXPECT_EQ(gba_bindings_get(&store, 1, 7), SDL_SCANCODE_ESCAPE);
  // None, an empty value and an unknown name all unbind the row; they do not fall back to the
  // default as an unlisted row does.
  EXPECT_EQ(gba_bindings_get(&store, 1, 8), 0);
  EXPECT_EQ(gba_bindings_get(&store, 1, 9), 0);
  EXPECT_EQ(gba_bindings_get(&store, 1, 10), 0);
  EXPECT_EQ(gba_bindings_get(&store, 1, 12), SDL_SCANCODE_Q) << "the over-long line sets nothing";
  EXPECT_EQ(gba_bindings_get(&store, 1, 11), SDL_SCANCODE_RIGHT) << "partial file: defaults stay";
  EXPECT_EQ(gba_bindings_get(&store, 2, 5), SDL_SCANCODE_F4);
  // r is the row to ask for here because player 2 has F4 there and player 1 the default V, so the
  // answer tells the two apart.
  EXPECT_EQ(gba_bindings_get(&store, 3, 5), SDL_SCANCODE_V) << "player 3 reads player 1";
  // Rows end at 15. Reading row 16 gives 0, and the two sets below, one before the table and one
  // after it, must change nothing.
  EXPECT_EQ(gba_bindings_get(&store, 1, 16), 0);
  gba_bindings_set(&store, 1, -1, 5);
  gba_bindings_set(&store, 1, 16, 5);
  EXPECT_EQ(gba_bindings_get(&store, 1, 0), SDL_SCANCODE_SPACE);
}

TEST_F(LauncherGbaBindings, KeyNames) {
  struct Case {
    const char* name;
    int32_t code;
  };
  // SDL itself knows "Return", "Escape" and "Right Shift"; "enter", "esc", "lshift" and "rctrl"
  // are extra names the store has to resolve. Unknown, empty and null names give 0, the same as
  // None.
  const Case cases[] = {{"Return", 40}, {"enter", 40}, {"esc", 41},   {"Escape", 41},
                        {"lshift", 225}, {"rctrl", 228}, {"None", 0}, {"none", 0},
                        {"", 0},        {"Nope", 0},    {"right shift", 229}};
  for (const Case& c : cases) EXPECT_EQ(gba_bindings_key_from_name(c.name), c.code) << c.name;
  EXPECT_EQ(gba_bindings_key_from_name(nullptr), 0);
}

TEST_F(LauncherGbaBindings, AnUnreadableFileIsLeftByteIdentical) {
  std::string huge = "[player1]\na = Q\n";
  // 16 MiB and one byte, filled up with '#'. The start is a valid section, so a reader that cut
  // the file short would find a key in it.
  huge.resize((16u << 20) + 1, '#');
  write_text(file, huge);
  testing::internal::CaptureStderr();
  const std::string out = load_quietly(file.c_str());
  // The store can be changed after the failed read, but the save has to refuse; otherwise the
  // defaults and this K would replace the player's file.
  gba_bindings_set(&store, 1, 0, SDL_SCANCODE_K);
  EXPECT_FALSE(gba_bindings_save(&store));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // the read, the refused write
  EXPECT_EQ(read_text(file), huge);
}

TEST_F(LauncherGbaBindings, RoundTrip) {
  load_quietly(file.c_str());
  // Every key SDL can name survives the file; unnamed codes come back unbound.
  for (int32_t row = 0; row < kGbaActionCount; ++row) {
    gba_bindings_set(&store, 1, row, 4 + row * 13);
    gba_bindings_set(&store, 2, row, 30 + row * 7);
  }
  gba_bindings_set(&store, 2, 15, 0);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(gba_bindings_save(&store));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + file + "\n");
  // The expected codes are taken from the store, not from the formulas above, because row 15 of
  // player 2 was unbound afterwards. The rows are then set to 0, so whatever is compared later
  // must come from the file.
  int32_t expected[2][kGbaActionCount];
  for (int32_t row = 0; row < kGbaActionCount; ++row) {
    expected[0][row] = gba_bindings_get(&store, 1, row);
    expected[1][row] = gba_bindings_get(&store, 2, row);
    gba_bindings_set(&store, 1, row, 0);
    gba_bindings_set(&store, 2, row, 0);
  }
  ASSERT_TRUE(gba_bindings_read(&store, file));
  for (int32_t row = 0; row < kGbaActionCount; ++row) {
    // SDL returns an empty string, not null, for a scancode without a name. Such a code has
    // nothing to be written as, so 0 is expected for it.
    const char* name = SDL_GetScancodeName(SDL_Scancode(expected[0][row]));
    EXPECT_EQ(gba_bindings_get(&store, 1, row), *name ? expected[0][row] : 0) << kGbaActions[row];
    const char* name2 = SDL_GetScancodeName(SDL_Scancode(expected[1][row]));
    EXPECT_EQ(gba_bindings_get(&store, 2, row), *name2 ? expected[1][row] : 0) << kGbaActions[row];
  }
}

}  // namespace
}  // namespace launcher_test
