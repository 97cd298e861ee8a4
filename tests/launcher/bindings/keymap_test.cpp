// [KeyMap] hotkeys: the labels read from config.ini and the key lines a capture writes.
#include "launcher/bindings/hotkey_store.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

class LauncherKeyMap : public LauncherFixture {
 protected:
  std::string config;
  std::unique_ptr<LauncherModel> m;
  void SetUp() override {
    LauncherFixture::SetUp();
    config = (exe / "config.ini").string();
    m = make_model();
  }
  // Captures stdout around the load and drops it, so the load's own output stays out of the test
  // log. Each capture must be ended by GetCapturedStdout, since gtest allows one stdout capture at
  // a time.
  void load() {
    testing::internal::CaptureStdout();
    bind_load_for_console(m.get(), config.c_str(), (exe / "keybinds.ini").string().c_str());
    testing::internal::GetCapturedStdout();
  }
};

TEST_F(LauncherKeyMap, LabelsWithoutAFile) {
  load();
  // One label per action, in index order. An empty label marks an action without a default key,
  // which differs from "(unbound)", the label of an action the file turns off. If the action count
  // grows, the new entries here are null and the comparison fails.
  const char* expected[kHotkeyActionCount] = {
      "Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", "", "", "", "", "F",
      "R",          "",       "",        "",  "F8",  "F7", "Ctrl+L", "F9"};
  for (int32_t i = 0; i < kHotkeyActionCount; ++i)
    EXPECT_STREQ(m->hotkey_labels[i], expected[i]) << kHotkeyNames[i];
  EXPECT_FALSE(fs::exists(config)) << "reading writes nothing";
}

TEST_F(LauncherKeyMap, LabelsFromTheFile) {
  // CRLF and LF endings are mixed, and the line without an equals sign stands before VolumeUp, so
  // the check of index 7 also shows that reading goes on after it.
  write_text(config,
             "[Launcher]\nPause = Q\n"
             "[keymap]\r\n"
             "  fullscreen = Alt+Return\r\n"
             "reset = alt+return\r\n"
             "Pause = None # off\n"
             "PauseDimmed = (UNBOUND)\n"
             "Turbo =\n"
             "PauseX = K\n"
             "no equals here\n"
             "VolumeUp = Keypad +   # louder\n"
             "[KeyMap]\nWindowBigger = F3\n");
  load();
  EXPECT_STREQ(m->hotkey_labels[0], "Alt+Return") << "key and section ignore case";
  // A value that is present but refused unbinds the action; it does not bring back the default
  // Ctrl+R.
  EXPECT_STREQ(m->hotkey_labels[1], "(unbound)") << "the game takes no lower-case prefix";
  EXPECT_STREQ(m->hotkey_labels[2], "(unbound)") << "None before a comment";
  EXPECT_STREQ(m->hotkey_labels[3], "(unbound)");
  EXPECT_STREQ(m->hotkey_labels[4], "(unbound)") << "empty value";
  EXPECT_STREQ(m->hotkey_labels[7], "Keypad +");
  EXPECT_STREQ(m->hotkey_labels[5], "F3") << "a second [KeyMap] is read too";
  EXPECT_STREQ(m->hotkey_labels[3], "(unbound)") << "PauseX and [Launcher] touch nothing";
  EXPECT_STREQ(m->hotkey_labels[14], "F8") << "not in the file: the default";
}

TEST_F(LauncherKeyMap, SavedValues) {
  write_text(config, "[Launcher]\nskip_launcher = 1\n");
  load();
  struct Case {
    int32_t index;
    int32_t key;
    uint16_t mods;
    const char* value;
    const char* label;
  };
  // Left and right modifiers fold into one prefix, with Ctrl before Shift. Caps Lock, Num Lock and
  // GUI are dropped, so the third case is plain F5. Key 0 clears the action even with Ctrl held:
  // the file gets None while the label reads (unbound).
  const Case cases[] = {
      {2, SDLK_r, KMOD_RCTRL | KMOD_LSHIFT, "Ctrl+Shift+R", "Ctrl+Shift+R"},
      {0, SDLK_KP_PLUS, KMOD_LALT, "Alt+Keypad +", "Alt+Keypad +"},
      {9, SDLK_F5, KMOD_CAPS | KMOD_NUM | KMOD_LGUI, "F5", "F5"},
      {4, 0, KMOD_CTRL, "None", "(unbound)"},
  };
  for (const Case& c : cases) {
    bind_save_hotkey(m.get(), c.index, c.key, c.mods);
    EXPECT_STREQ(m->hotkey_labels[c.index], c.label);
    const std::string text = read_text(config);
    EXPECT_NE(text.find(std::string(kHotkeyNames[c.index]) + " = " + c.value + "\n"),
              std::string::npos)
        << text;
  }
  // rfind from position 0 can only match at the start, so 0 means the file begins with this text:
  // the old section is untouched and [KeyMap] follows after a blank line.
  EXPECT_EQ(read_text(config).rfind("[Launcher]\nskip_launcher = 1\n\n[KeyMap]\n", 0), 0u);
  bind_save_hotkey(m.get(), 18, SDLK_a, 0);  // outside 0..17: nothing
  EXPECT_EQ(read_text(config).find("= A\n"), std::string::npos);

  // Read back by a new window: the same labels.
  auto again = make_model();
  bind_load_for_console(again.get(), config.c_str(), nullptr);
  for (int32_t i = 0; i < kHotkeyActionCount; ++i)
    EXPECT_STREQ(again->hotkey_labels[i], m->hotkey_labels[i]) << kHotkeyNames[i];
}

}  // namespace
}  // namespace launcher_test
