// Files the launcher writes, read back through the game's host layer: the same keys and the
// same hotkeys; and with no file, the launcher's labels name what the game binds.
#include <SDL.h>
#include <gtest/gtest.h>

#include "host/host_settings_file.h"
#include "host/host_window.h"
#include "launcher/bindings/bind_capture.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/bindings/hotkey_store.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"
#include "support/scoped_env.h"

namespace launcher_test {
namespace {

// The host's ten keys, in its order, as actions of the generic store.
constexpr const char* kHostKeyActions[10] = {"a",    "b",  "select", "start", "right",
                                             "left", "up", "down",   "r",     "l"};
// Indexed like the host's hotkeys array, so a new host hotkey needs its name at the matching
// position. Entries without an initializer would be null and must not reach strcmp.
constexpr const char* kHostHotkeyNames[velmora::kHotkeyCount] = {
    "Fullscreen", "Pause",       "Turbo",         "WindowBigger", "WindowSmaller", "VolumeUp",
    "VolumeDown", "DisplayPerf", "SolarBrighter", "SolarDimmer",  "SolarLive"};

// The host and the store number the same actions differently: select is 2 for the host and row 7
// in the store. Matching by name keeps the comparison free of either order.
int32_t action_row(const char* name) {
  for (int32_t row = 0; row < kGbaActionCount; ++row)
    if (std::strcmp(kGbaActions[row], name) == 0) return row;
  return -1;
}

// Gives -1 for a name the launcher does not list; expect_same_as_host stops on that before it
// indexes the labels.
int32_t launcher_hotkey(const char* name) {
  for (int32_t i = 0; i < kHotkeyActionCount; ++i)
    if (std::strcmp(kHotkeyNames[i], name) == 0) return i;
  return -1;
}

class LauncherHostRoundTrip : public LauncherFixture {
 protected:
  // Set while the fixture is constructed, before SetUp starts SDL's video, so the dummy driver is
  // picked and no display is needed.
  test_support::ScopedEnv video_{"SDL_VIDEODRIVER", "dummy"};
  std::unique_ptr<LauncherModel> m;
  std::string config, keybinds;

  void SetUp() override {
    LauncherFixture::SetUp();
    // Key names become key codes through SDL's keyboard map, which the video layer sets up.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    config = (exe / "config.ini").string();
    keybinds = (exe / "keybinds.ini").string();
    m = make_model();
    testing::internal::CaptureStdout();
    // Loads both files into the model and creates keybinds.ini with the defaults when it is
    // missing. The capture keeps the log lines out of the test output.
    bind_load_for_console(m.get(), config.c_str(), keybinds.c_str());
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    LauncherFixture::TearDown();
  }
  // The defaults go in first and the files are laid over them, so a key or a file that is missing
  // leaves the host's own binding in place.
  velmora::HostWindow read_with_host() {
    velmora::HostWindow w;
    velmora::host_window_default_bindings(w);
    velmora::host_ini_read_player_keys(keybinds, "player1", w);
    velmora::host_ini_read_keymap(config, "KeyMap", w);
    return w;
  }
  // Compares the launcher's state in memory with a fresh host read of the files. Hotkeys are
  // compared through the label the player sees, parsed by the host's own parser, so a label that
  // names another key than the game binds fails too.
  void expect_same_as_host(const char* when) {
    const velmora::HostWindow w = read_with_host();
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(w.player_keys[i],
                gba_bindings_get(&m->bindings.gba, 1, action_row(kHostKeyActions[i])))
          << when << ": " << kHostKeyActions[i];
    for (int i = 0; i < velmora::kHotkeyCount; ++i) {
      const int32_t index = launcher_hotkey(kHostHotkeyNames[i]);
      ASSERT_GE(index, 0);
      const std::string label = m->hotkey_labels[index];
      // "(unbound)" is display text and not a key name, so it is passed on as an empty one.
      const velmora::HostHotkey shown =
          velmora::host_hotkey_parse(label == "(unbound)" ? "" : label.c_str());
      EXPECT_EQ(shown.key, w.hotkeys[i].key) << when << ": " << kHostHotkeyNames[i];
      EXPECT_EQ(shown.mods, w.hotkeys[i].mods) << when << ": " << kHostHotkeyNames[i];
    }
  }
};

SDL_Event key_down(SDL_Keycode key, uint16_t mods = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  // The scancode is looked up in the current keyboard map, which is why the video layer must be
  // running before an event is made.
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.keysym.mod = mods;
  return e;
}

TEST_F(LauncherHostRoundTrip, DefaultsAgree) {
  // SetUp has already written this file. Without it the host is left with its built-in keys, which
  // must equal the defaults the model still holds.
  fs::remove(keybinds);
  expect_same_as_host("no files");
  EXPECT_STREQ(m->hotkey_labels[launcher_hotkey("VolumeUp")], "") << "shown as (unbound)";
  EXPECT_STREQ(m->hotkey_labels[launcher_hotkey("VolumeDown")], "");
}

TEST_F(LauncherHostRoundTrip, CapturedKeysAndHotkeysReadBackTheSame) {
  write_text(config, "[Launcher]\nskip_launcher = 0\n");
  struct Hotkey {
    int32_t index;
    SDL_Keycode key;
    uint16_t mods;
  };
  // The first number is the launcher's hotkey row. The modifiers mix left, right and both sides
  // because labels do not tell sides apart: right Ctrl with left Shift and R becomes
  // "Ctrl+Shift+R".
  const Hotkey hotkeys[] = {{0, SDLK_F11, 0},
                            {2, SDLK_r, KMOD_RCTRL | KMOD_LSHIFT},
                            {7, SDLK_KP_PLUS, KMOD_LALT},
                            {9, SDLK_BACKSPACE, 0},  // unbinds
                            {4, SDLK_SPACE, KMOD_CTRL | KMOD_ALT | KMOD_SHIFT}};
  testing::internal::CaptureStdout();
  for (const Hotkey& h : hotkeys) {
    model_begin_hotkey_capture(m.get(), h.index);
    bind_capture_event(m.get(), key_down(h.key, h.mods));
  }
  // Listed by the row shown in the launcher, which is neither the host's order nor the store's.
  // Row 6 therefore gets the seventh key, W.
  const SDL_Keycode keys[10] = {SDLK_k, SDLK_j, SDLK_RSHIFT, SDLK_SPACE, SDLK_d,
                                SDLK_a, SDLK_w, SDLK_s,      SDLK_e,     SDLK_q};
  for (int32_t row = 0; row < 10; ++row) {
    model_begin_key_capture(m.get(), row);
    bind_capture_event(m.get(), key_down(keys[row]));
  }
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(m->hotkey_labels[2], "Ctrl+Shift+R");
  EXPECT_STREQ(m->key_labels[0][6], "W") << "row 6 (L) took the seventh key";
  expect_same_as_host("after captures");
  EXPECT_EQ(read_with_host().hotkeys[velmora::kHotkeyDisplayPerf].key, 0) << "Backspace unbound it";
  // The captures added [KeyMap] behind the section that was there, with one blank line between
  // them.
  EXPECT_EQ(read_text(config).rfind("[Launcher]\nskip_launcher = 0\n\n[KeyMap]\n", 0), 0u);
}

}  // namespace
}  // namespace launcher_test
