// Key bindings and the host settings files: defaults, file values, hotkey syntax, the
// assist keys, malformed lines, and the section writer that keeps the rest of a file.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "common/file_io.h"
#include "host/host_settings_file.h"
#include "host/host_window.h"
#include "test_support.h"

using namespace velmora;

namespace {

// Loads bindings and settings from ini files in a scratch folder into a HostWindow and checks the
// fields that result. The window is a plain object holding the defaults, with no SDL window behind
// it; write() puts a file in place, load() reads the folder, and the test inspects window_. SDL's
// video part is started once for the suite because key names cannot be resolved without it. The
// last test goes the other way, updating one section of a file and comparing the text.
class KeyBindingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();  // key names need the keymap
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override { host_window_default_bindings(*window_); }
  void TearDown() override {
    // The handle only borrows the object that window_ owns, so the pointer is cleared before the
    // members are destroyed.
    handle_.window = nullptr;
  }

  // Binary mode keeps line ends as given, which the carriage return case relies on.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.file(name), std::ios::binary) << text;
  }
  // The two arguments are the launch options for the assist tools; values in the file's [Launcher]
  // section take precedence over them. It may be called again on the same window.
  void load(bool assist = true, int multiplier = 4) {
    handle_.window = window_.get();
    host_window_load_key_bindings(handle_, dir_.path.c_str(), assist, multiplier);
  }

  test_support::ScratchDir dir_{"host_keys"};
  std::unique_ptr<HostWindow> window_ = std::make_unique<HostWindow>();
  HostWindowHandle handle_;
};

// The test framework allows one stderr capture at a time, so the function passed in must not start
// another.
std::string capture_stderr(const std::function<void()>& run) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST_F(KeyBindingsTest, DefaultsWithoutFiles) {
  load(true, 25);
  const HostWindow& w = *window_;
  const int32_t expected[10] = {SDL_SCANCODE_X,     SDL_SCANCODE_Z,    SDL_SCANCODE_RSHIFT,
                                SDL_SCANCODE_RETURN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT,
                                SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN, SDL_SCANCODE_V,
                                SDL_SCANCODE_C};
  for (int b = 0; b < 10; ++b) EXPECT_EQ(w.player_keys[b], expected[b]) << b;
  EXPECT_EQ(w.hotkeys[kHotkeyFullscreen].key, SDLK_RETURN);
  EXPECT_EQ(w.hotkeys[kHotkeyFullscreen].mods, KMOD_ALT);
  EXPECT_EQ(w.hotkeys[kHotkeyPause].key, SDLK_p);
  EXPECT_EQ(w.hotkeys[kHotkeyPause].mods, KMOD_SHIFT);
  EXPECT_EQ(w.hotkeys[kHotkeyTurbo].key, SDLK_TAB);
  EXPECT_EQ(w.hotkeys[kHotkeyDisplayPerf].key, SDLK_f);
  // The remaining hotkeys have no default; key 0 means unbound.
  for (int i : {3, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(w.hotkeys[i].key, 0) << i;
  EXPECT_EQ(w.assist_rewind_key, 30);
  EXPECT_EQ(w.assist_fast_key, 31);
  // Controller codes for the triggers: 109 is 100 + 2 * 4 + 1, the positive side of axis 4, and
  // 111 is the same for axis 5.
  EXPECT_EQ(w.assist_rewind_pad, 109);
  EXPECT_EQ(w.assist_fast_pad, 111);
  EXPECT_TRUE(w.assist_tools);
  EXPECT_EQ(w.fast_forward_multiplier, 10) << "launch option clamped to 2..10";
}

TEST_F(KeyBindingsTest, HotkeyValueSyntax) {
  struct Case {
    const char* text;
    int32_t key;
    uint16_t mods;
  } cases[] = {
      {"Alt+Return", SDLK_RETURN, KMOD_ALT},
      {"Shift+Ctrl+F11", SDLK_F11, KMOD_CTRL | KMOD_SHIFT},
      {"Ctrl+Alt+Shift+Tab", SDLK_TAB, KMOD_CTRL | KMOD_ALT | KMOD_SHIFT},
      {"F", SDLK_f, 0},
      {"Keypad +", SDLK_KP_PLUS, 0},
      {"ctrl+F11", 0, 0},  // prefixes are case-sensitive
      {"None", 0, 0},
      {"Ctrl+", 0, 0},
      {"", 0, 0},
      {"Ctrl+NoSuchKey", 0, 0},
  };
  // Prefixes may come in either order and are stored as class masks covering the left and right
  // key. Only known prefixes are split off, so the plus in "Keypad +" stays in the name. If the
  // key cannot be resolved the modifiers are dropped as well, as "Ctrl+" shows.
  for (const Case& c : cases) {
    const HostHotkey hk = host_hotkey_parse(c.text);
    EXPECT_EQ(hk.key, c.key) << c.text;
    EXPECT_EQ(hk.mods, c.mods) << c.text;
  }
  EXPECT_EQ(host_hotkey_parse(nullptr).key, 0);
}

TEST_F(KeyBindingsTest, FileValuesOverrideDefaultsAndMalformedLinesAreSkipped) {
  write("keybinds.ini",
        "; player one\n"
        "[player2]\n"
        "a = Q\n"
        "[PLAYER1]\n"
        "  a = Space   # inline comment\n"
        "b =\n"
        "start = ENTER\n"
        "select = Keypad Enter\n"
        "this line has no equals sign\n"
        "l = None\n"
        "r = Bogus Key\n"
        "up = " + std::string(600, 'W') + "\n"
        "down = S\r\n"
        "[player1]\n"
        "left = esc\n");
  write("config.ini",
        "[Launcher]\n"
        "assist_tools = 0\n"
        "assist_fast_forward_multiplier = 1\n"
        "assist_rewind_key = 21\n"
        "assist_fast_pad = 100\n"
        "[KeyMap]\n"
        "Fullscreen = Shift+Ctrl+F11\n"
        "pause = None\n"
        "WindowBigger = Ctrl+Keypad +   # grow\n"
        "SomeLauncherKey = Ctrl+Q\n");
  // The section name matches in any letter case, so [PLAYER1] and [player1] both apply, while the
  // Q under [player2] is ignored.
  const std::string log = capture_stderr([&] { load(true, 4); });
  const HostWindow& w = *window_;
  EXPECT_EQ(w.player_keys[0], SDL_SCANCODE_SPACE);
  // An empty value unbinds the key instead of keeping the default; "None" and an unknown name do
  // the same below, the latter with a message.
  EXPECT_EQ(w.player_keys[1], 0);
  EXPECT_EQ(w.player_keys[3], SDL_SCANCODE_RETURN);
  EXPECT_EQ(w.player_keys[2], SDL_SCANCODE_KP_ENTER);
  EXPECT_EQ(w.player_keys[9], 0);
  EXPECT_EQ(w.player_keys[8], 0);
  EXPECT_EQ(w.player_keys[6], SDL_SCANCODE_UP) << "an overlong line is skipped, not split";
  // The carriage return is stripped, otherwise the key name would not be found.
  EXPECT_EQ(w.player_keys[7], SDL_SCANCODE_S);
  EXPECT_EQ(w.player_keys[5], SDL_SCANCODE_ESCAPE) << "a repeated section is read again";
  // The file never names this one, so its default remains.
  EXPECT_EQ(w.player_keys[4], SDL_SCANCODE_RIGHT);
  // Line numbers count from 1 and include comments, section headers and skipped lines.
  EXPECT_NE(log.find("keybinds.ini:9: line without '=' skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("keybinds.ini:12: line longer than"), std::string::npos) << log;
  EXPECT_NE(log.find("unknown key name \"Bogus Key\""), std::string::npos) << log;

  EXPECT_EQ(w.hotkeys[kHotkeyFullscreen].key, SDLK_F11);
  EXPECT_EQ(w.hotkeys[kHotkeyFullscreen].mods, KMOD_CTRL | KMOD_SHIFT);
  EXPECT_EQ(w.hotkeys[kHotkeyPause].key, 0);
  EXPECT_EQ(w.hotkeys[kHotkeyWindowBigger].key, SDLK_KP_PLUS);
  EXPECT_EQ(w.hotkeys[kHotkeyWindowBigger].mods, KMOD_CTRL);
  EXPECT_EQ(w.hotkeys[kHotkeyTurbo].key, SDLK_TAB) << "keys the file does not name keep defaults";

  // The file's 0 overrides the true passed to load().
  EXPECT_FALSE(w.assist_tools);
  // The 1 in the file is raised to the lower limit of 2.
  EXPECT_EQ(w.fast_forward_multiplier, 2);
  EXPECT_EQ(w.assist_rewind_key, 21);
  EXPECT_EQ(w.assist_fast_key, 31);
  EXPECT_EQ(w.assist_fast_pad, 100);
}

TEST_F(KeyBindingsTest, AssistNumbersReadLikeAtoiAndClamp) {
  struct Case {
    const char* value;
    int32_t multiplier;
  } cases[] = {{"25", 10}, {"1", 2}, {"abc", 2}, {"7x", 7}, {"-3", 2}, {"99999999999999", 10}};
  // Text with no leading digits reads as 0 and is raised to 2, "7x" stops at the x, and the
  // fourteen-digit value ends at 10 instead of wrapping round.
  for (const Case& c : cases) {
    write("config.ini", std::string("[Launcher]\nassist_fast_forward_multiplier = ") + c.value + "\n");
    load(true, 4);
    EXPECT_EQ(window_->fast_forward_multiplier, c.multiplier) << c.value;
  }
}

TEST_F(KeyBindingsTest, SectionWriterKeepsOtherSectionsAndRefusesUnreadableFiles) {
  const std::string path = dir_.file("config.ini");
  write("config.ini",
        "# user comment\n"
        "[Launcher]\n"
        "skip_launcher = 1\n"
        "\n"
        "[KeyMap]\n"
        "Fullscreen = Alt+Return\n"
        "Pause = Shift+P\n"
        "\n"
        "[Touch]\n"
        "opacity = 40\n");
  std::string error;
  // The name finds [KeyMap] despite the different case, and the header keeps its spelling.
  ASSERT_TRUE(host_ini_write_section(path, "keymap",
                                     {{"Pause", "Ctrl+P"}, {"Turbo", "Tab"}}, &error))
      << error;
  std::string text;
  ASSERT_TRUE(common::read_text_file(path, text, 1 << 20, &error));
  // Pause is rewritten where it stands and Turbo goes after the section's last entry, before the
  // blank line. Lines that were not asked for keep their spacing.
  EXPECT_EQ(text,
            "# user comment\n"
            "[Launcher]\n"
            "skip_launcher = 1\n"
            "\n"
            "[KeyMap]\n"
            "Fullscreen = Alt+Return\n"
            "Pause=Ctrl+P\n"
            "Turbo=Tab\n"
            "\n"
            "[Touch]\n"
            "opacity = 40\n");
  // A section the file lacks is added at the end, after a blank line.
  ASSERT_TRUE(host_ini_write_section(path, "Solar", {{"level", "3"}}, &error));
  ASSERT_TRUE(common::read_text_file(path, text, 1 << 20, &error));
  EXPECT_NE(text.find("opacity = 40\n\n[Solar]\nlevel=3\n"), std::string::npos) << text;

  // Values the reader would cut short, and files that cannot be read, are refused.
  EXPECT_FALSE(host_ini_write_section(path, "KeyMap", {{"Pause", "P # x"}}, &error));
  // The reader would split such a line at the equals sign inside the key.
  EXPECT_FALSE(host_ini_write_section(path, "KeyMap", {{"Bad=Key", "P"}}, &error));
  const std::string folder = dir_.file("not_a_file.ini");
  std::filesystem::create_directory(folder);
  // A folder exists at this path but cannot be read as a file. The writer must give up, since
  // treating it as empty would discard what is there.
  EXPECT_FALSE(host_ini_write_section(folder, "KeyMap", {{"Pause", "P"}}, &error));
  EXPECT_NE(error.find("cannot read existing"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}
