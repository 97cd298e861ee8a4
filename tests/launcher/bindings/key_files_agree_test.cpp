// Every binding file's writer changes the line its reader reads: keybinds.ini read by the
// launcher and by the game alike (every scancode, hand-edited files), the keys the file
// cannot hold refused at capture, [KeyMap] values the game rejects shown unbound, the disc
// console's comma keys, and a set value reading back in the other consoles' files whatever
// the file held before.
#include <SDL.h>
#include <gtest/gtest.h>

#include "host/host_settings_file.h"
#include "host/host_window.h"
#include "launcher/bindings/bind_capture.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/gb_bindings.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/bindings/genesis_bindings.h"
#include "launcher/bindings/hotkey_store.h"
#include "launcher/bindings/nes_bindings.h"
#include "launcher/bindings/psx_bindings.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/hotkeys_page.h"
#include "support/scoped_env.h"

namespace launcher_test {
namespace {

// Puts the launcher's stores and the game's host reader on the same files. A test writes through
// one side, then clears the record or builds a new host window, so that the next answer has to
// come from disk and not from memory.
class KeyFilesAgree : public LauncherFixture {
 protected:
  // In place before SetUp starts SDL's video, which then needs no display.
  test_support::ScopedEnv video_{"SDL_VIDEODRIVER", "dummy"};
  std::string keybinds, config;
  // The stores the tests drive without a model; a fresh record is a store that has read
  // nothing yet, as the next launcher run finds it.
  std::unique_ptr<BindingStores> stores = std::make_unique<BindingStores>();

  void SetUp() override {
    LauncherFixture::SetUp();
    // Capture events and key names depend on SDL's keyboard map, which comes with the video layer.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    keybinds = (exe / "keybinds.ini").string();
    config = (exe / "config.ini").string();
  }
  void TearDown() override {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    LauncherFixture::TearDown();
  }
  // The game's key for `a` (its first key) in a section.
  int32_t game_key_a(const char* section) {
    velmora::HostWindow w;
    velmora::host_window_default_bindings(w);
    testing::internal::CaptureStderr();
    velmora::host_ini_read_player_keys(keybinds, section, w);
    testing::internal::GetCapturedStderr();
    return w.player_keys[0];
  }
  // Clears the record before reading, so no earlier key can answer. The record keeps what was
  // read, and the hand-edited test relies on that when it saves right after this call.
  int32_t launcher_key(int32_t player, int32_t row) {
    stores->gba = GbaBindings{};
    testing::internal::CaptureStdout();
    gba_bindings_read(&stores->gba, keybinds);
    testing::internal::GetCapturedStdout();
    return gba_bindings_get(&stores->gba, player, row);
  }
};

SDL_Event key_down(SDL_Scancode scancode) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = scancode;
  // The keycode follows from the keyboard map, and some scancodes have none; the scancode itself
  // is set in any case.
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  return e;
}

TEST_F(KeyFilesAgree, EveryScancodeReadsBackInTheGameAndTheLauncherOrIsRefusedAtCapture) {
  auto model = make_model();
  testing::internal::CaptureStdout();
  bind_load_for_console(model.get(), config.c_str(), keybinds.c_str());
  testing::internal::GetCapturedStdout();
  const int32_t b_row = 1;  // "b": player 2 gets the key there
  // Counted so that the test cannot pass by refusing nearly everything.
  int32_t storable = 0;
  // SDL has 512 scancodes and 0 means unbound, so the loop covers 1 to 511.
  for (int32_t code = 1; code < 512; ++code) {
    SCOPED_TRACE(testing::Message() << "scancode " << code << " \""
                                    << SDL_GetScancodeName(SDL_Scancode(code)) << "\"");
    if (!gba_bindings_storable(code)) {
      // Capture on the A row (display row 4) waits for another key.
      model_begin_key_capture(model.get(), 4);
      testing::internal::CaptureStdout();
      bind_capture_event(model.get(), key_down(SDL_Scancode(code)));
      testing::internal::GetCapturedStdout();
      // A row still being captured means the key was not taken. The capture is then ended by hand
      // so that the next scancode starts afresh.
      EXPECT_TRUE(model_capturing_row(model.get())) << "a key the file cannot hold is refused";
      model_end_capture(model.get());
      continue;
    }
    ++storable;
    // The cleared record loads the file the previous round left behind. The code then goes to a
    // for player 1 and to b for player 2, which checks both sections and two different lines with
    // one save.
    stores->gba = GbaBindings{};
    gba_bindings_load(&stores->gba, keybinds.c_str());
    gba_bindings_set(&stores->gba, 1, 0, code);
    gba_bindings_set(&stores->gba, 2, b_row, code);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(gba_bindings_save(&stores->gba));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(game_key_a("player1"), code) << "launcher write, game read";
    velmora::HostWindow w;
    velmora::host_window_default_bindings(w);
    velmora::host_ini_read_player_keys(keybinds, "player2", w);
    // Index 1 is b in the host's list as well as in the store, so no translation is needed here.
    EXPECT_EQ(w.player_keys[1], code) << "player 2's b, game read";
    EXPECT_EQ(launcher_key(1, 0), code) << "launcher write, launcher read";
    EXPECT_EQ(launcher_key(2, b_row), code);
  }
  // '#' starts a comment in this file, so a key whose name contains it would be cut off when read
  // back. A comma is fine here because a line holds a single key.
  EXPECT_FALSE(gba_bindings_storable(SDL_SCANCODE_NONUSHASH)) << "\"#\"";
  EXPECT_FALSE(gba_bindings_storable(SDL_SCANCODE_KP_HASH)) << "\"Keypad #\"";
  EXPECT_TRUE(gba_bindings_storable(SDL_SCANCODE_COMMA));
  EXPECT_GT(storable, 200);
}

TEST_F(KeyFilesAgree, HandEditedKeybindsReadTheSameInTheLauncherAndTheGame) {
  struct Case {
    const char* what;
    std::string text;
    int32_t expected;  // key of `a` in player 1
  };
  // Where a line can be skipped, an earlier one gives the answer: the K line over the limit has
  // 605 characters, so J from the line before it stays. A value that is nothing but a comment is
  // empty, which unbinds the key and does not bring back the default.
  const Case cases[] = {
      {"header with a capital", "[Player1]\na = K\n", SDL_SCANCODE_K},
      {"comment after the value", "[player1]\na = K # my key\n", SDL_SCANCODE_K},
      {"a 300-character line", "[player1]\na = K" + std::string(295, ' ') + "\n", SDL_SCANCODE_K},
      {"lalt", "[player1]\na = lalt\n", SDL_SCANCODE_LALT},
      {"ralt", "[player1]\na = RAlt\n", SDL_SCANCODE_RALT},
      {"a line over 511 characters is skipped",
       "[player1]\na = J\na = K" + std::string(600, ' ') + "\n", SDL_SCANCODE_J},
      {"two copies: the later wins", "[player1]\na = J\n[player2]\n[PLAYER1]\na = K\n",
       SDL_SCANCODE_K},
      {"only a comment: unbound", "[player1]\na = # nothing\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(keybinds, c.text);
    // Both readers see the hand-written text before anything is saved. launcher_key then leaves
    // the store filled, and the save below writes that content, so the last check shows whether
    // rewriting the file changed the key.
    EXPECT_EQ(game_key_a("player1"), c.expected) << "game";
    EXPECT_EQ(launcher_key(1, 0), c.expected) << "launcher";
    // The launcher's next save keeps what the player wrote.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(gba_bindings_save(&stores->gba));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(game_key_a("player1"), c.expected) << "game, after the launcher's save";
  }
}

TEST_F(KeyFilesAgree, KeyMapValuesTheGameRejectsShowUnbound) {
  auto model = make_model();
  // Each line tries one point of the value syntax. Blanks around the plus sign are rejected, and
  // ';' does not start a comment after a value, so "F5 ; note" fails, while '#' does and leaves
  // "Ctrl+Shift+T".
  write_text(config,
             "[KeyMap]\nFullscreen = alt+return\nReset = Ctrl + R\nPause = F5 ; note\n"
             "Turbo = Ctrl+Shift+T # fine\nDisplayPerf = None\n");
  testing::internal::CaptureStdout();
  bind_load_for_console(model.get(), config.c_str(), keybinds.c_str());
  testing::internal::GetCapturedStdout();
  struct Row {
    int32_t index;
    const char* label;
    const char* raw;  // the tooltip's text, "" for none
  };
  // The first three rows were rejected, so their text is kept for the tooltip. Row 9 is None in
  // the file, a valid way to unbind, and has no text to show. Row 14 is not in the file and keeps
  // its default F8.
  const Row rows[] = {{0, "(unbound)", "alt+return"}, {1, "(unbound)", "Ctrl + R"},
                      {2, "(unbound)", "F5 ; note"},  {4, "Ctrl+Shift+T", ""},
                      {9, "(unbound)", ""},           {14, "F8", ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_STREQ(model->hotkey_labels[r.index], r.label);
    EXPECT_EQ(bind_hotkey_rejected_text(model.get(), r.index), r.raw);
    const std::string tip = hotkey_button_tooltip(model.get(), r.index);
    if (*r.raw) {
      // The tooltip has to quote the rejected text as the player wrote it; for the other rows it
      // is empty.
      EXPECT_NE(tip.find(std::string("\"") + r.raw + "\""), std::string::npos) << tip;
    } else {
      EXPECT_EQ(tip, "");
    }
  }
  // The game agrees: none of the three binds a key.
  velmora::HostWindow w;
  velmora::host_window_default_bindings(w);
  testing::internal::CaptureStderr();
  velmora::host_ini_read_keymap(config, "KeyMap", w);
  testing::internal::GetCapturedStderr();
  // 0 means no key. Without it the host would still have its default Fullscreen and Pause keys,
  // and the launcher's "(unbound)" would be wrong.
  EXPECT_EQ(w.hotkeys[velmora::kHotkeyFullscreen].key, 0);
  EXPECT_EQ(w.hotkeys[velmora::kHotkeyPause].key, 0);
}

TEST_F(KeyFilesAgree, AHotkeyCapturedWithTwoKeyMapCopiesIsTheOneTheGameReads) {
  auto model = make_model();
  // Both headers name the same section, since case does not matter. The later Pause line decides,
  // so a capture that changed the first copy alone would leave the game on Q.
  write_text(config, "[KeyMap]\nPause = P\n\n[Launcher]\nx = 1\n\n[keymap]\nPause = Q\n");
  testing::internal::CaptureStdout();
  bind_load_for_console(model.get(), config.c_str(), keybinds.c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(model->hotkey_labels[2], "Q") << "the later copy wins, as in the game";
  model_begin_hotkey_capture(model.get(), 2);
  SDL_Event e = key_down(SDL_SCANCODE_F6);
  bind_capture_event(model.get(), e);
  velmora::HostWindow w;
  velmora::host_window_default_bindings(w);
  velmora::host_ini_read_keymap(config, "KeyMap", w);
  EXPECT_EQ(w.hotkeys[velmora::kHotkeyPause].key, SDLK_F6);
  // Reads the labels from config.ini again, so the F6 checked next comes from the file and not
  // from the capture.
  bind_load_hotkeys(model.get());
  EXPECT_STREQ(model->hotkey_labels[2], "F6");
  EXPECT_NE(read_text(config).find("[Launcher]\nx = 1\n"), std::string::npos);
}

TEST_F(KeyFilesAgree, DiscConsoleCommaKeysReadBack) {
  const std::string file = path_in_work("psx_keybinds.ini");
  testing::internal::CaptureStderr();
  psx_bindings_load(&stores->psx, file.c_str());
  struct Case {
    int32_t primary, secondary;
  };
  // A comma separates the two keys on a line and is also the name of one key and part of
  // another's, "Keypad ,". The pairs put such names first, second, on both sides and alone; the
  // last pair is an ordinary key with a mouse button.
  const Case cases[] = {{SDL_SCANCODE_COMMA, SDL_SCANCODE_Z},
                        {SDL_SCANCODE_KP_COMMA, SDL_SCANCODE_COMMA},
                        {SDL_SCANCODE_Z, SDL_SCANCODE_COMMA},
                        {SDL_SCANCODE_COMMA, 0},
                        {SDL_SCANCODE_KP_COMMA, 0},
                        {0, SDL_SCANCODE_COMMA},
                        {SDL_SCANCODE_X, 513}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.primary << ", " << c.secondary);
    // The pairs run on the same row without a reset. Before the fourth pair the comma is the
    // second key; setting it as the first moves it, and the 0 after that leaves slot 1 empty.
    psx_bindings_set(&stores->psx, file.c_str(), 0, 6, 0, c.primary);
    psx_bindings_set(&stores->psx, file.c_str(), 0, 6, 1, c.secondary);
    // A cleared record has read nothing, so the getter below has to load the file from the path it
    // is given.
    stores->psx = PsxBindings{};
    EXPECT_EQ(psx_bindings_get(&stores->psx, file.c_str(), 0, 6, 0), c.primary);
    EXPECT_EQ(psx_bindings_get(&stores->psx, file.c_str(), 0, 6, 1), c.secondary);
  }
  testing::internal::GetCapturedStderr();
}

// A file a player edited by hand, a key set through the store, the key the next load reads.
struct HandEdit {
  const char* what;
  // The Game Boy test takes an empty text to mean that there is no file.
  std::string before;
};

TEST_F(KeyFilesAgree, GbBindingsSetValueReadsBack) {
  const std::string file = path_in_work("runtime_prefs.ini");
  // Code 8 is set on a's first slot and appears in none of these texts. With duplicates, changing
  // a line the reader later overrides would bring back 6 or 7.
  const HandEdit edits[] = {
      {"duplicate line", "keyboard.a.0=key:5\nkeyboard.a.0=key:6\n"},
      {"blanks and a long line", "other=1\n  keyboard.a.0 = key:5\nkeyboard.a.0=key:7" +
                                     std::string(300, ' ') + "\n"},
      {"comment", "# keyboard.a.0=key:5\n;keyboard.a.0=key:9\n"},
      {"no file", ""},
  };
  for (const HandEdit& e : edits) {
    SCOPED_TRACE(e.what);
    fs::remove(file);
    if (!e.before.empty()) write_text(file, e.before);
    // Clearing before the set makes the set itself load the edited file; clearing after it makes
    // the getter read what was written.
    stores->gb = GbBindings{};
    gb_bindings_set(&stores->gb, file.c_str(), 4, 0, 8);
    stores->gb = GbBindings{};
    EXPECT_EQ(gb_bindings_get(&stores->gb, file.c_str(), 4, 0), 8);
    // True for the second case alone, whose foreign first line has to stay in front, untouched.
    if (e.before.rfind("other", 0) == 0) {
      EXPECT_EQ(read_text(file).rfind("other=1\n", 0), 0u);
    }
  }
}

TEST_F(KeyFilesAgree, NesSetValueReadsBack) {
  const std::string file = path_in_work("nes_keybinds.ini");
  // What matters is which header and which line the reader ends up using. A set that picked
  // another one would write F to a place the next load ignores, and W, S or a default would come
  // back. The last header is 309 characters long.
  const HandEdit edits[] = {
      {"duplicate line", "[player1]\nup = W\nup = S\n"},
      {"header with a capital", "[Player1]\nup = W\n"},
      {"both headers", "[Player1]\nup = W\n[player1]\nup = S\n"},
      {"two copies", "[player1]\nup = W\n[zapper]\nmouse = true\n[player1]\nup = S\n"},
      {"an over-long header", "[player1]" + std::string(300, ' ') + "\nup = W\n"},
  };
  for (const HandEdit& e : edits) {
    SCOPED_TRACE(e.what);
    write_text(file, e.before);
    stores->nes = NesBindings{};
    nes_bindings_set(&stores->nes, file.c_str(), 0, 0, SDL_SCANCODE_F);
    stores->nes = NesBindings{};
    EXPECT_EQ(nes_bindings_get(&stores->nes, file.c_str(), 0, 0), SDL_SCANCODE_F)
        << read_text(file);
    // The camera keys go by the same rules.
    nes_bindings_camera_set(&stores->nes, file.c_str(), 2, SDL_SCANCODE_J);
    stores->nes = NesBindings{};
    EXPECT_EQ(nes_bindings_camera_get(&stores->nes, file.c_str(), 2), SDL_SCANCODE_J);
  }
}

TEST_F(KeyFilesAgree, GenesisSetValueReadsBack) {
  const std::string file = path_in_work("settings.ini");
  // Player index 1 is the section [input.p2]. The texts repeat or misspell the header or the key
  // line, and one puts a broken header between the section and its key.
  const HandEdit edits[] = {
      {"header with a capital", "[Input.p2]\nkey.Up = 40\n"},
      {"header without ']'", "[input.p2\nkey.Up = 40\n"},
      {"a '[' line without ']' inside the section", "[input.p2]\n[note\nkey.Up = 40\n"},
      {"duplicate key line", "[input.p2]\nkey.Up = 30\nkey.Up = 31\n"},
      {"key in another case", "[input.p2]\nkey.up = 30\n"},
      {"two copies", "[input.p2]\nkey.Up = 30\n[video]\nx=1\n[input.p2]\nkey.Up = 31\n"},
  };
  for (const HandEdit& e : edits) {
    SCOPED_TRACE(e.what);
    write_text(file, e.before);
    stores->genesis = GenesisBindings{};
    genesis_bindings_set_key(&stores->genesis, file.c_str(), 1, 0, 8);
    // Sets a pad input of the same player on another row, after the key, so the second write must
    // also find the right section.
    genesis_bindings_set_pad(&stores->genesis, file.c_str(), 1, 4, 2, 3, -1);
    stores->genesis = GenesisBindings{};
    EXPECT_EQ(genesis_bindings_get_key(&stores->genesis, file.c_str(), 1, 0), 8) << read_text(file);
    // All three start at 0 and none of the expected values is 0, so a getter that writes nothing
    // fails.
    int32_t kind = 0, index = 0, direction = 0;
    genesis_bindings_get_pad(&stores->genesis, file.c_str(), 1, 4, &kind, &index, &direction);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(direction, -1);
  }
}

// The fuzz target's finds: a header spelt in another case than the reader's is not the
// section, so the key set must land in a section the reader opens (file, store, key set).
TEST_F(KeyFilesAgree, AHeaderInAnotherCaseNeverTakesTheKeySet) {
  const std::string nes = path_in_work("nes_keybinds.ini");
  const std::string genesis = path_in_work("settings.ini");
  struct Row {
    const char* what;
    std::string file, before;
    // Sets a binding, clears the store and reads the binding back; 1 means that the same value
    // returned. Lambdas without captures convert to this plain function pointer, so stores and
    // path are passed in as arguments.
    int32_t (*set_and_read)(BindingStores* stores, const char* path);
  };
  // The row that is set is not the hand-written one. The reader does not open the misspelt
  // section, so a writer that did, and added its line there, would lose the value on the next
  // load.
  const Row rows[] = {
      {"NES camera under [Camera]", nes, "[Camera]\nyaw_left = J\n",
       [](BindingStores* stores, const char* f) {
         nes_bindings_camera_set(&stores->nes, f, 3, SDL_SCANCODE_0);
         stores->nes = NesBindings{};
         return nes_bindings_camera_get(&stores->nes, f, 3) == SDL_SCANCODE_0 ? 1 : 0;
       }},
      {"NES keys under [Player1]", nes, "[Player1]\nup = Up\n",
       [](BindingStores* stores, const char* f) {
         nes_bindings_set(&stores->nes, f, 0, 3, SDL_SCANCODE_0);
         stores->nes = NesBindings{};
         return nes_bindings_get(&stores->nes, f, 0, 3) == SDL_SCANCODE_0 ? 1 : 0;
       }},
      {"Genesis keys under [INPUT.P1]", genesis, "[INPUT.P1]\nkey.Up = 82\n",
       [](BindingStores* stores, const char* f) {
         genesis_bindings_set_key(&stores->genesis, f, 0, 1, SDL_SCANCODE_0);
         stores->genesis = GenesisBindings{};
         return genesis_bindings_get_key(&stores->genesis, f, 0, 1) == SDL_SCANCODE_0 ? 1 : 0;
       }},
      {"Genesis pad inputs under [Input.p1]", genesis, "[Input.p1]\npad.Up = button:11\n",
       [](BindingStores* stores, const char* f) {
         // Kind 2, index 11, direction 1 goes to row 2. The index equals the one in the
         // hand-written line, but that line belongs to another row and stands under a header the
         // reader skips.
         genesis_bindings_set_pad(&stores->genesis, f, 0, 2, 2, 11, 1);
         stores->genesis = GenesisBindings{};
         int32_t kind = 0, index = 0, direction = 0;
         genesis_bindings_get_pad(&stores->genesis, f, 0, 2, &kind, &index, &direction);
         return kind == 2 && index == 11 && direction == 1 ? 1 : 0;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    write_text(r.file, r.before);
    // A row uses one of the two stores, but which one is known only to its function, so both are
    // cleared.
    stores->nes = NesBindings{};
    stores->genesis = GenesisBindings{};
    EXPECT_EQ(r.set_and_read(stores.get(), r.file.c_str()), 1) << read_text(r.file);
    // The old text has to be found in one piece, so the new section may be added before or after
    // it but not inside it.
    EXPECT_NE(read_text(r.file).find(r.before), std::string::npos) << "the hand-written lines stay";
  }
}

}  // namespace
}  // namespace launcher_test
