// The README's table of the game window's keys is made from the host's own defaults: the
// buttons of keybinds.ini, the hotkeys that have a default, the assist keys, and the keys the
// poll reads itself (state slots, Escape). README.md must hold the table as built here, and
// each row's key, pressed in a window with the defaults, does what its row says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "host/host_window.h"
#include "support/dummy_host_window.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

// The index is also the button's bit number in the GBA's key register, from A at bit 0 to L at bit
// 9. The rows rely on this order.
constexpr const char* kButtonNames[10] = {"A", "B", "Select", "Start", "Right",
                                          "Left", "Up", "Down", "R", "L"};

// What each hotkey does, in the order of the host's hotkey table.
constexpr const char* kHotkeyActions[kHotkeyCount] = {
    "full screen on and off",   "pause and resume",           "fast-forward while held",
    "window bigger",            "window smaller",             "volume up",
    "volume down",              "frame rate in the title on and off",
    "light sensor brighter",    "light sensor dimmer",        "light sensor back to live"};

// Runs parallel to kHotkeyActions and the window's hotkey table, so a change of order must be made
// in both arrays. Fast-forward has no flag here because it acts while held; its null entry sends
// the check down another path.
bool HostActions::*const kHotkeyFlags[kHotkeyCount] = {
    &HostActions::toggle_fullscreen, &HostActions::toggle_pause,  nullptr,
    &HostActions::window_bigger,     &HostActions::window_smaller, &HostActions::volume_up,
    &HostActions::volume_down,       &HostActions::toggle_fps,    &HostActions::solar_brighter,
    &HostActions::solar_dimmer,      &HostActions::solar_live};

// The modifiers come in a fixed order because the text is compared with the README letter by
// letter. Each KMOD mask covers the left and the right key.
std::string hotkey_text(const HostHotkey& hk) {
  std::string text;
  if (hk.mods & KMOD_CTRL) text += "Ctrl+";
  if (hk.mods & KMOD_ALT) text += "Alt+";
  if (hk.mods & KMOD_SHIFT) text += "Shift+";
  return text + SDL_GetKeyName(hk.key);
}

// A missing file gives an empty string, which then fails the search for the table.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct FakeKeys {
  std::set<int> held;
  uint16_t mods = 0;
  // The callbacks keep a pointer to this object, so it must neither move nor die while a window
  // uses them. In the fixture, TearDown destroys the window before the members go.
  HostInputSource source() {
    HostInputSource in;
    in.key_down = [this](int sc) { return held.count(sc) != 0; };
    in.mod_state = [this] { return mods; };
    return in;
  }
};

class ReadmeKeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::use_dummy_sdl_drivers(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    if (!test_support::open_dummy_window(handle_, "keys"))
      GTEST_SKIP() << "no SDL window with the dummy video driver: " << SDL_GetError();
    host_window_default_bindings(*handle_.window);
    host_window_set_input_source(handle_, keys_.source());
    // Creating the window can queue events of its own; they are dropped so that the first poll
    // sees nothing but the test's keys.
    test_support::drop_sdl_events();
  }
  void TearDown() override { host_window_destroy(handle_); }

  void press(SDL_Keycode key, uint16_t mods) { test_support::push_key_down(key, mods); }
  HostActions poll() { return host_window_poll_input(handle_); }
  // The second poll, with nothing held, lets the window see the release, so one row's key cannot
  // affect the next row. The result returned is that of the first poll.
  HostActions held(int scancode, uint16_t mods = 0) {
    keys_.held = {scancode};
    keys_.mods = mods;
    const HostActions a = poll();
    keys_.held.clear();
    keys_.mods = 0;
    poll();
    return a;
  }

  // The check refers to the fixture and polls its window, so a row is usable only while the test
  // runs.
  struct Row {
    std::string keys;
    std::string action;
    std::function<bool()> works;  // the key, pressed, does what the row says
  };

  // The rows, from the defaults the window holds.
  std::vector<Row> rows() {
    const HostWindow& w = *handle_.window;
    std::vector<Row> out;
    for (int b = 0; b < 10; ++b) {
      const int sc = w.player_keys[b];
      // A pressed button clears its bit in keyinput. Start, bit 3, gives 1023 - 8 = 1015, and the
      // exact comparison also shows that no other button went down.
      out.push_back({SDL_GetScancodeName(SDL_Scancode(sc)), std::string("GBA ") + kButtonNames[b],
                     [this, sc, b] { return held(sc).keyinput == (1023 & ~(1 << b)); }});
    }
    out.push_back({"F1 to F9", "load the state of slot 1 to 9", [this] {
                     for (int slot = 1; slot <= 9; ++slot) {
                       // SDL numbers F1 to F12 in sequence, so slot 3 is F3. Polling after each
                       // press keeps the slots apart, and 0 in the other field means that no save
                       // was asked for.
                       press(SDLK_F1 + slot - 1, 0);
                       const HostActions a = poll();
                       if (a.load_slot != slot || a.save_slot != 0) return false;
                     }
                     return true;
                   }});
    out.push_back({"Shift+F1 to Shift+F9", "save the state into slot 1 to 9", [this] {
                     for (int slot = 1; slot <= 9; ++slot) {
                       press(SDLK_F1 + slot - 1, KMOD_LSHIFT);
                       const HostActions a = poll();
                       if (a.save_slot != slot || a.load_slot != 0) return false;
                     }
                     return true;
                   }});
    for (int i = 0; i < kHotkeyCount; ++i) {
      const HostHotkey hk = w.hotkeys[i];
      // A hotkey without a default key gets no row in the table.
      if (hk.key == 0) continue;
      bool HostActions::*flag = kHotkeyFlags[i];
      out.push_back({hotkey_text(hk), kHotkeyActions[i], [this, hk, flag] {
                       // Held keys are read by scancode while the hotkey stores a keycode, so it
                       // is translated through the current keyboard layout first.
                       if (!flag) return held(SDL_GetScancodeFromKey(hk.key), hk.mods).fast_forward;
                       press(hk.key, hk.mods);
                       return poll().*flag;
                     }});
    }
    const int rewind = w.assist_rewind_key, fast = w.assist_fast_key;
    out.push_back({SDL_GetScancodeName(SDL_Scancode(rewind)),
                   "rewind while held (where the game keeps rewind points)",
                   [this, rewind] { return held(rewind).rewind_step; }});
    out.push_back({SDL_GetScancodeName(SDL_Scancode(fast)), "fast-forward while held",
                   [this, fast] { return held(fast).fast_forward; }});
    out.push_back({"Escape", "quit the game", [this] {
                     press(SDLK_ESCAPE, 0);
                     return poll().quit;
                   }});
    return out;
  }

  HostWindowHandle handle_;
  FakeKeys keys_;
};

}  // namespace

// Builds the whole table as text while trying each row's key. The README must contain that text in
// one unbroken piece, so a changed default, wording or row order fails here, and the message
// prints the table to paste in.
TEST_F(ReadmeKeysTest, TheReadmeListsEveryDefaultKeyOfTheGameWindow) {
  std::string table = "| Key | In the game window |\n|---|---|\n";
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.keys);
    EXPECT_TRUE(row.works()) << row.action;
    table += "| " + row.keys + " | " + row.action + " |\n";
  }
  const std::string readme = slurp(fs::path(VELMORA_SOURCE_DIR) / "README.md");
  EXPECT_NE(readme.find(table), std::string::npos)
      << "README.md's table of the game window's keys differs from the host's defaults; it "
         "should read:\n"
      << table;
}
