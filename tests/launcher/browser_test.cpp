// The built-in browser's rules without a window: the listing and its order, the pattern
// filter, navigation, and what the main button does for open, save and folder requests,
// including bad input (a folder that vanishes, a name that names nothing).
#include "launcher/file_browser.h"

#include "launcher_fixture.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

using launcher_test::LauncherFixture;
using launcher_test::write_text;

// Tests the file browser's logic on a plain PickerState, with no window. The fixture makes a real
// folder holding Saves, A.BIN and b.txt, and state() returns a picker opened there. Tests type
// into name or folder, call the function a click would call, and read the outcome from the state's
// message or from the returned PickerPress, whose finish flag tells whether path is the answer.
// Pressing the main button checks the disk at that moment, not what was listed earlier.
class LauncherBrowser : public LauncherFixture {
 protected:
  fs::path folder;
  void SetUp() override {
    LauncherFixture::SetUp();
    // The upper-case extension lets the lower-case "*.bin" patterns prove that case is ignored.
    folder = scratch.path / "browse";
    fs::create_directories(folder / "Saves");
    write_text((folder / "A.BIN").string(), "a");
    write_text((folder / "b.txt").string(), "b");
  }
  // Fields not set here keep their defaults, so a picker starts with no message and no armed
  // overwrite.
  PickerState state(PickerKind kind, std::vector<std::string> patterns = {}) {
    PickerState s;
    s.active = true;
    s.kind = kind;
    s.patterns = std::move(patterns);
    std::snprintf(s.folder, sizeof s.folder, "%s", folder.c_str());
    return s;
  }
};

// Flattens a listing into strings so that one comparison covers order, names and the folder flag.
std::vector<std::string> names(const std::vector<PickerEntry>& entries) {
  std::vector<std::string> out;
  for (const PickerEntry& e : entries)
    out.push_back((e.is_folder ? "[Folder] " : "") + fs::path(e.path).filename().string());
  return out;
}

TEST_F(LauncherBrowser, ListingFiltersAndOrders) {
  std::vector<PickerEntry> entries;
  // Patterns filter files only: Saves stays in the list although it matches neither.
  ASSERT_TRUE(picker_list_folder(folder.string(), kPickerOpen, {"*.bin", "*.rom"}, entries));
  EXPECT_EQ(names(entries), (std::vector<std::string>{"[Folder] Saves", "A.BIN"}));
  // A folder request leaves files out, even A.BIN, which fits the pattern.
  ASSERT_TRUE(picker_list_folder(folder.string(), kPickerFolder, {"*.bin"}, entries));
  EXPECT_EQ(names(entries), (std::vector<std::string>{"[Folder] Saves"}));
  ASSERT_TRUE(picker_list_folder(folder.string(), kPickerOpen, {}, entries));
  EXPECT_EQ(names(entries), (std::vector<std::string>{"[Folder] Saves", "A.BIN", "b.txt"}));
  // entries still holds three rows from the call before, so this also shows that a failed listing
  // clears its output.
  EXPECT_FALSE(picker_list_folder((folder / "gone").string(), kPickerOpen, {}, entries));
  EXPECT_TRUE(entries.empty());

  // Lower-cased byte order, a shorter name before a longer one it begins.
  const std::vector<PickerEntry> sorted = {{"/x/dir", true}, {"/x/_z", false}, {"/x/Ab", false},
                                           {"/x/abc", false}, {"/x/B", false}};
  // Checking neighbours both ways shows the order is strict. Folders come first; "_z" goes before
  // "Ab" because '_' (0x5F) is below 'a' (0x61), whereas without lower-casing 'A' (0x41) would
  // win.
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_TRUE(picker_entry_order(sorted[i], sorted[i + 1])) << sorted[i].path;
    EXPECT_FALSE(picker_entry_order(sorted[i + 1], sorted[i])) << sorted[i].path;
  }
}

TEST_F(LauncherBrowser, PatternFilter) {
  struct Case {
    std::vector<std::string> patterns;
    const char* path;
    bool match;
  };
  // A leading '*' compares the end of the name, so "*in" takes "cabin" and "*.bin" rejects
  // "game.bin.txt". "*.*" also takes a name without a dot, and a pattern without a star must equal
  // the whole name. An empty pattern or an empty list lets everything through.
  const Case cases[] = {
      {{"*.bin"}, "/g/game.BIN", true},     {{"*.bin"}, "/g/game.bin.txt", false},
      {{"*in"}, "/g/cabin", true},          {{"*.*"}, "/g/noext", true},
      {{""}, "/g/anything", true},          {{"gba_bios.bin"}, "/g/GBA_BIOS.BIN", true},
      {{"gba_bios.bin"}, "/g/bios.bin", false}, {{}, "/g/anything", true},
      {{"*.srm", "*.sav"}, "/g/lmt.SAV", true}, {{"*.srm", "*.sav"}, "/g/lmt.sa", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(picker_patterns_match(c.patterns, c.path), c.match);
  }
}

TEST_F(LauncherBrowser, Navigation) {
  PickerState s = state(kPickerOpen);
  std::snprintf(s.name, sizeof s.name, "x");
  // The typed name belonged to the folder being left, so going up clears it, even at the root
  // where the folder stays the same.
  picker_go_up(s);
  EXPECT_EQ(std::string(s.folder), scratch.path.string());
  EXPECT_STREQ(s.name, "");
  std::snprintf(s.folder, sizeof s.folder, "/");
  std::snprintf(s.name, sizeof s.name, "x");
  picker_go_up(s);
  EXPECT_STREQ(s.folder, "/") << "the root's parent is itself";
  EXPECT_STREQ(s.name, "");
  // The standard library's parent of "browse/" is "browse" itself, so the slash has to be dropped
  // before the last part is cut off.
  std::snprintf(s.folder, sizeof s.folder, "%s/", folder.c_str());
  picker_go_up(s);
  EXPECT_EQ(std::string(s.folder), scratch.path.string()) << "a trailing slash is no folder level";

  test_support::ScopedEnv home("HOME", folder.c_str());
  picker_go_home(s);
  EXPECT_EQ(std::string(s.folder), folder.string());
  home.set(std::nullopt);
  // Moves away from the old home first; otherwise the folder would already equal it and a call
  // that does nothing could not be told from one that works.
  picker_go_up(s);
  picker_go_home(s);
  EXPECT_EQ(std::string(s.folder), scratch.path.string()) << "no HOME: nothing happens";

  // Choosing a file puts its full path in the name field; choosing a folder opens it and clears
  // that field.
  picker_choose_entry(s, PickerEntry{(folder / "A.BIN").string(), false});
  EXPECT_EQ(std::string(s.name), (folder / "A.BIN").string());
  picker_choose_entry(s, PickerEntry{folder.string(), true});
  EXPECT_EQ(std::string(s.folder), folder.string());
  EXPECT_STREQ(s.name, "");

  // A typed folder is checked on entry, and the next good one clears the message.
  std::snprintf(s.folder, sizeof s.folder, "%s", (folder / "nowhere").c_str());
  picker_folder_entered(s);
  EXPECT_STREQ(s.message, "That folder does not exist or cannot be opened.");
  std::snprintf(s.folder, sizeof s.folder, "%s", folder.c_str());
  picker_folder_entered(s);
  EXPECT_STREQ(s.message, "");
}

TEST_F(LauncherBrowser, OpenNeedsAnExistingMatchingFile) {
  PickerState s = state(kPickerOpen, {"*.bin"});
  s.description = "BIOS image (.bin .rom)";
  EXPECT_STREQ(picker_main_button_label(s), "Use selected file");
  // In turn: nothing typed, a folder, a file of the wrong type, a missing file and a file in a
  // missing folder. They share one message.
  for (const char* typed : {"", "Saves", "b.txt", "missing.bin", "/nowhere/A.BIN"}) {
    SCOPED_TRACE(typed);
    std::snprintf(s.name, sizeof s.name, "%s", typed);
    // Cleared in each round so that the text checked below comes from this press and not the one
    // before.
    s.message[0] = '\0';
    EXPECT_FALSE(picker_press_main(s).finish);
    EXPECT_STREQ(s.message, "Select an existing file matching: BIOS image (.bin .rom)");
  }
  // With no description to quote, the message falls back to a general text.
  s.description.clear();
  std::snprintf(s.name, sizeof s.name, "b.txt");
  picker_press_main(s);
  EXPECT_STREQ(s.message, "Select an existing file of the right type.");

  // A typed relative name is taken in the folder shown, not the working folder.
  std::snprintf(s.name, sizeof s.name, "A.BIN");
  PickerPress press = picker_press_main(s);
  EXPECT_TRUE(press.finish);
  EXPECT_EQ(press.path, (folder / "A.BIN").string());
  // A full path is taken as it stands and not joined to the folder shown.
  std::snprintf(s.name, sizeof s.name, "%s", (folder / "A.BIN").c_str());
  press = picker_press_main(s);
  EXPECT_EQ(press.path, (folder / "A.BIN").string());
}

TEST_F(LauncherBrowser, SavingOverAFileNeedsTwoPresses) {
  PickerState s = state(kPickerSave);
  EXPECT_STREQ(picker_main_button_label(s), "Save here");
  EXPECT_FALSE(picker_press_main(s).finish);
  EXPECT_STREQ(s.message, "Type a file name to save as.");
  // Ending in a slash, "sub/" has no file name part, so it is treated like an empty field.
  std::snprintf(s.name, sizeof s.name, "sub/");
  EXPECT_FALSE(picker_press_main(s).finish);
  EXPECT_STREQ(s.message, "Type a file name to save as.");
  // A relative name may lead into another folder, but that folder must exist, since the browser
  // does not create it.
  std::snprintf(s.name, sizeof s.name, "nowhere/new.sav");
  EXPECT_FALSE(picker_press_main(s).finish);
  EXPECT_STREQ(s.message, "That folder does not exist.");

  std::snprintf(s.name, sizeof s.name, "new.sav");
  PickerPress press = picker_press_main(s);
  EXPECT_TRUE(press.finish) << "a new file needs one press";
  EXPECT_EQ(press.path, (folder / "new.sav").string());

  std::snprintf(s.name, sizeof s.name, "A.BIN");
  // The first press on an existing file only arms the overwrite and changes the button's label; a
  // second press confirms it.
  EXPECT_FALSE(picker_press_main(s).finish);
  EXPECT_TRUE(s.overwrite_armed);
  EXPECT_STREQ(s.message, "That file already exists. Press Overwrite to replace it.");
  EXPECT_STREQ(picker_main_button_label(s), "Overwrite");
  // The text is the same as before, yet the edit alone disarms, so the next press arms again and
  // only the one after it finishes.
  picker_name_edited(s);
  EXPECT_FALSE(picker_press_main(s).finish) << "editing the name disarms";
  press = picker_press_main(s);
  EXPECT_TRUE(press.finish);
  EXPECT_EQ(press.path, (folder / "A.BIN").string());
  EXPECT_EQ(launcher_test::read_text((folder / "A.BIN").string()), "a") << "the browser writes nothing";
}

TEST_F(LauncherBrowser, FolderRequests) {
  PickerState s = state(kPickerFolder);
  EXPECT_STREQ(picker_main_button_label(s), "Use this folder");
  PickerPress press = picker_press_main(s);
  EXPECT_TRUE(press.finish);
  EXPECT_EQ(press.path, folder.string());
  // The picker still shows the folder, so only a fresh look at the disk at press time can refuse
  // it.
  fs::remove_all(folder);  // the folder vanishes while shown
  EXPECT_FALSE(picker_press_main(s).finish);
  EXPECT_STREQ(s.message, "Open an existing folder first.");
}

}  // namespace
