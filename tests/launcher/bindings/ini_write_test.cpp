// The one-key INI writer: expected files for a table of input files, and the refusals.
#include "launcher/bindings/ini_write.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

class LauncherIniWrite : public LauncherFixture {};

TEST_F(LauncherIniWrite, ExpectedFiles) {
  // One run of the writer: the file before, the key and value to set, and the exact file expected.
  // The section is KeyMap throughout, so the cases differ in how the file spells or repeats it.
  struct Case {
    const char* what;
    const char* before;  // null: no file
    const char* key;
    const char* value;
    const char* after;
  };
  // Section names match in any case but not with blanks inside the brackets. Where [keymap] and
  // [KEYMAP] hold three Pause lines between them, all three become F5. A value with line breaks
  // ends up on one line, so its "[Launcher]" part cannot start a section.
  const Case cases[] = {
      {"no file: the section and the line", nullptr, "Pause", "P", "[KeyMap]\nPause = P\n"},
      {"CRLF becomes LF, a final line end is added", "[KeyMap]\r\nTurbo = Tab\r\nPause = X",
       "Pause", "F5", "[KeyMap]\nTurbo = Tab\nPause = F5\n"},
      {"Pause beside PauseDimmed is a new line", "[KeyMap]\nPauseDimmed = P\n", "Pause", "F5",
       "[KeyMap]\nPauseDimmed = P\nPause = F5\n"},
      {"a commented-out key is revived in place", "[KeyMap]\n# Pause = P\nTurbo = Tab\n", "Pause",
       "F5", "[KeyMap]\nPause = F5\nTurbo = Tab\n"},
      {"a new key goes before the blank line ending the section",
       "[KeyMap]\nTurbo = Tab\n\n[Other]\nx = 1\n", "Pause", "F5",
       "[KeyMap]\nTurbo = Tab\nPause = F5\n\n[Other]\nx = 1\n"},
      {"a last comment line is followed by an empty line", "# settings\n", "Pause", "F5",
       "# settings\n\n[KeyMap]\nPause = F5\n"},
      {"every copy's line changes: readers of every copy take the new value",
       "[keymap]\nPause = P\n[Other]\n[KEYMAP]\nPause = Q\nPause = R\n", "Pause", "F5",
       "[keymap]\nPause = F5\n[Other]\n[KEYMAP]\nPause = F5\nPause = F5\n"},
      {"a key missing from every copy goes into the first",
       "[KeyMap]\nTurbo = Tab\n[Other]\n[KeyMap]\nReset = R\n", "Pause", "F5",
       "[KeyMap]\nTurbo = Tab\nPause = F5\n[Other]\n[KeyMap]\nReset = R\n"},
      {"a header with blanks inside is another section", "[ KeyMap ]\nPause = P\n", "Pause", "F5",
       "[ KeyMap ]\nPause = P\n\n[KeyMap]\nPause = F5\n"},
      {"a null value gives \"key = \"", "[KeyMap]\n", "Pause", nullptr, "[KeyMap]\nPause = \n"},
      {"CR and LF in a value are removed", "[KeyMap]\n", "Pause", "F5\r\n[Launcher]\nx=1",
       "[KeyMap]\nPause = F5[Launcher]x=1\n"},
      {"other sections stay byte for byte", "[Launcher]\r\nskip = 1 # note\r\n\r\n", "Pause", "P",
       "[Launcher]\nskip = 1 # note\n\n[KeyMap]\nPause = P\n"},
  };
  for (const Case& c : cases) {
    const std::string path = path_in_work("config.ini");
    // The cases share one path, so the previous result has to go first; otherwise the case without
    // a file would find one.
    fs::remove(path);
    if (c.before) write_text(path, c.before);
    EXPECT_TRUE(ini_write_value(path.c_str(), "KeyMap", c.key, c.value)) << c.what;
    EXPECT_EQ(read_text(path), c.after) << c.what;
  }
}

TEST_F(LauncherIniWrite, AnUnreadableFileIsNeverOverwritten) {
  // Larger than any settings file may be: refused, never cut and rewritten.
  const std::string path = path_in_work("config.ini");
  std::string huge = "[Launcher]\nskip = 1\n";
  // Ten bytes over 16 MiB. The text begins as a valid file, so the refusal can only come from its
  // size.
  huge.resize((16u << 20) + 10, '#');
  write_text(path, huge);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ini_write_value(path.c_str(), "KeyMap", "Pause", "P"));
  const std::string err = testing::internal::GetCapturedStderr();
  // The refusal is reported once, as a single line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(read_text(path), huge);

  // A folder where the file should be: nothing written either.
  const std::string folder = path_in_work("dir.ini");
  // The path exists but cannot be read as a file, which must not be taken for a missing file that
  // may be created.
  fs::create_directories(folder);
  EXPECT_FALSE(ini_write_value(folder.c_str(), "KeyMap", "Pause", "P"));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(LauncherIniWrite, ValueTextLosesControlCharacters) {
  // The literal is split because a hex escape takes in each hex digit that follows: without the
  // break, the c after \x01 and the d after \x7f would become part of the escape. Tab, 0x01 and
  // 0x7f are dropped and the letters close up to "abcd".
  EXPECT_EQ(ini_value_text("a\tb\x01""c\x7f""d"), "abcd");
  EXPECT_EQ(ini_value_text(nullptr), "");
  // Blanks and signs are part of key names and have to stay.
  EXPECT_EQ(ini_value_text("Keypad +"), "Keypad +");
}

}  // namespace
}  // namespace launcher_test
