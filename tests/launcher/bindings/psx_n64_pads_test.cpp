// The input.ini gamepad mapping store: whole expected files for the repairs and rewrites,
// the value rules, the device table's limits and names that must not break the file.
#include "launcher/bindings/psx_n64_pads.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

class LauncherPsxN64Pads : public LauncherFixture {
 public:
  std::string path;
  std::unique_ptr<PadStores> pads = std::make_unique<PadStores>();
  void SetUp() override {
    LauncherFixture::SetUp();
    path = path_in_work("input.ini");
  }
  // Every store as a new launcher run finds it.
  void fresh_stores() { pads = std::make_unique<PadStores>(); }
  // Asks for the label of one row as the screen would show it. An empty GUID names no device, so
  // the answer comes from the global [mapping] rows or the defaults.
  std::string label(const PadLayout& layout, const char* guid, int32_t row) {
    char out[48];
    psx_n64_pads_mapping_label(pads.get(), &layout, path.c_str(), guid, row, out, sizeof out);
    return out;
  }
};

// The [mapping] section of the disc-console layout with the given rows changed.
std::string disc_mapping(std::initializer_list<std::pair<const char*, const char*>> changes) {
  // The order matters twice: it is the order in which the section is written, and the position is
  // the row index the tests pass. Row 0 is up, 4 is triangle, 6 is cross and 16 is ls_up; the last
  // is 23.
  static const char* const kRows[][2] = {
      {"up", "dpup"}, {"down", "dpdown"}, {"left", "dpleft"}, {"right", "dpright"},
      {"triangle", "y"}, {"circle", "b"}, {"cross", "a"}, {"square", "x"},
      {"l1", "leftshoulder"}, {"l2", "lefttrigger"}, {"r1", "rightshoulder"},
      {"r2", "righttrigger"}, {"l3", "leftstick"}, {"r3", "rightstick"}, {"start", "start"},
      {"select", "back"}, {"ls_up", "lefty-"}, {"ls_down", "lefty+"}, {"ls_left", "leftx-"},
      {"ls_right", "leftx+"}, {"rs_up", "righty-"}, {"rs_down", "righty+"},
      {"rs_left", "rightx-"}, {"rs_right", "rightx+"}};
  std::string out = "[mapping]\n";
  for (const auto& row : kRows) {
    std::string value = row[1];
    // A change whose name matches no row is ignored without a word, so a misspelt name yields the
    // plain defaults.
    for (const auto& change : changes)
      if (std::string(change.first) == row[0]) value = change.second;
    char line[96];
    // Names are padded to nine characters to line up the equals signs: "up" gets seven spaces
    // before " = ". The comparisons are exact, so this width must match the store's.
    std::snprintf(line, sizeof line, "%-9s = %s\n", row[0], value.c_str());
    out += line;
  }
  // The section ends with an empty line, which is part of the expected file even when nothing
  // follows.
  return out + "\n";
}

TEST_F(LauncherPsxN64Pads, OpenRewritesOldOrDamagedFiles) {
  struct Case {
    const char* what;
    std::string before;  // "": no file
    std::string after;
  };
  // Also expected for an existing file that holds nothing but [mapping]: no line is left to keep,
  // so the rewrite starts from this text. A file with a [user] or [controller] section does not
  // get it.
  const std::string kTemplate =
      "; Orvane input mapping. PSX buttons are active when any listed\n"
      "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
      "; [gamepads] lists previously used pads (guid = display name).\n"
      "\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n";
  // Starts like a header but is 265 characters long (9 + 250 + 6). Were it taken as [mapping], the
  // keep = me line after it would be thrown away with the old section.
  std::string kLongLine = "[mapping]";
  kLongLine.append(250, ' ').append("; note");
  std::string long_in_user = "[user]\n";
  long_in_user.append(kLongLine).append("\nkeep = me\n");
  // This value is overlong too, at 268 characters with its key. The expected file shows cross at
  // its default, so the line is dropped rather than cut short.
  std::string long_in_mapping = "[mapping]\ncross = ";
  long_in_mapping.append(260, 'x').append("\n");
  // Only the dpdown case holds a stick row; the other files are rewritten without one. In that
  // case down has no line and so holds its default dpdown, the same source as up, and up goes back
  // to dpup. Values are normalised on the way: "A, B" becomes a, the first of the list in lower
  // case, and Disabled becomes none.
  const Case cases[] = {
      {"no file: the template and the defaults", "", kTemplate + disc_mapping({})},
      {"no stick rows: rewritten keeping [controller] and the comments",
       "; mine\r\n[controller]\r\nenabled = false\r\n\r\n[mapping]\r\nup = dpup\r\n"
       "cross = A, B\r\nsquare = Disabled\r\n",
       "; mine\n[controller]\nenabled = false\n" +
           disc_mapping({{"cross", "a"}, {"square", "none"}})},
      {"up = dpdown while down holds it is repaired",
       "[controller]\n[mapping]\nup = dpdown\nls_up = lefty-\n",
       "[controller]\n" + disc_mapping({})},
      // The rewrite keeps the lines the reader reads outside the store's sections.
      {"comments outside the store's sections stay, those inside go",
       "; mine\n# more\n[user]\n; in user\nk = v\n[mapping]\n; old note\nup = dpup\n",
       "; mine\n# more\n[user]\n; in user\nk = v\n" + disc_mapping({})},
      {"a key listed twice: the later line decides", "[mapping]\ncross = x\ncross = y\n",
       kTemplate + disc_mapping({{"cross", "y"}})},
      {"sections listed twice, headers in any case",
       "[user]\na = 1\n[MAPPING]\ncross = x\n[User]\nb = 2\n[Mapping]\ncross = y\n",
       "[user]\na = 1\n[User]\nb = 2\n" + disc_mapping({{"cross", "y"}})},
      {"a line too long to read is no header: the section's lines stay",
       long_in_user + long_in_mapping, long_in_user + disc_mapping({})},
      {"a '[' line without its ']' is no header: the section's lines stay",
       "[user]\n[mapping\nkeep = me\n", "[user]\n[mapping\nkeep = me\n" + disc_mapping({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New stores and a removed file keep one case from feeding the next; a store already loaded
    // could answer from the rows of the previous file.
    fresh_stores();
    fs::remove(path);
    if (!c.before.empty()) write_text(path, c.before);
    ASSERT_NE(psx_n64_pads_open(pads.get(), &kDiscPadLayout, path.c_str()), nullptr);
    EXPECT_EQ(read_text(path), c.after);
  }

  // A signed, sound file is left byte for byte.
  fresh_stores();
  // One stick row is enough to count as current. The 22 rows the file lacks are not added, and the
  // CRLF endings survive because nothing is written.
  const std::string sound = "[mapping]\r\nup = dpup\r\nls_up = leftx-\r\n";
  write_text(path, sound);
  psx_n64_pads_open(pads.get(), &kDiscPadLayout, path.c_str());
  EXPECT_EQ(read_text(path), sound);
  // Row 16 is ls_up, so the unusual leftx- from the file is honoured, not put back to lefty-.
  EXPECT_EQ(label(kDiscPadLayout, "", 16), "leftx-");
}

TEST_F(LauncherPsxN64Pads, DevicesAndLabels) {
  write_text(path,
             "[mapping]\nls_up = lefty-\ncircle = none\ntriangle = \n"
             "[gamepads]\n0300ABCDEF = Stick\n"
             "[MAPPING.0300ABCDEF]\ndeadzone = 250\nname_custom = 1\nname = Other\ncross = b\n");
  EXPECT_EQ(psx_pads_device_count(pads.get(), path.c_str()), 1);
  char guid[40], name[64];
  ASSERT_EQ(psx_pads_device_at(pads.get(), path.c_str(), 0, guid, sizeof guid, name, sizeof name),
            1);
  EXPECT_STREQ(guid, "0300abcdef") << "an upper-case GUID section reads under lower case";
  EXPECT_STREQ(name, "Stick") << "a section's name only fills an empty one";
  // The file says 250, which is limited to 100. A GUID with no entry, as in the ffff check below,
  // gets 10.
  EXPECT_EQ(psx_pads_deadzone(pads.get(), path.c_str(), "0300abcdef"), 100);
  EXPECT_EQ(psx_pads_name_is_custom(pads.get(), path.c_str(), "0300ABCDEF"), 1);
  EXPECT_EQ(psx_pads_deadzone(pads.get(), path.c_str(), "ffff"), 10);
  // Device row, else global row, else the default.
  EXPECT_EQ(label(kDiscPadLayout, "0300abcdef", 6), "b");
  EXPECT_EQ(label(kDiscPadLayout, "0300abcdef", 5), "b") << "circle falls back to its default";
  // The empty triangle line does not unbind the row: it counts as missing, and the default y
  // shows.
  EXPECT_EQ(label(kDiscPadLayout, "none", 4), "y");
  // Rows run from 0 to 23, so 24 is one past the end and gets the unbound label instead of a read
  // outside the table.
  EXPECT_EQ(label(kDiscPadLayout, "0300abcdef", 24), "(unbound)");

  // A custom name survives a noted name; a pad seen without a name shows the fallback.
  psx_pads_note_device(pads.get(), path.c_str(), "0300abcdef", "Renamed by SDL", 20);
  psx_pads_device_name(pads.get(), path.c_str(), "0300abcdef", name, sizeof name);
  EXPECT_STREQ(name, "Stick");
  psx_pads_note_device(pads.get(), path.c_str(), "030000005e0400008e02000014010000", "Gamepad", -1);
  ASSERT_EQ(psx_pads_device_at(pads.get(), path.c_str(), 1, guid, sizeof guid, name, sizeof name),
            1);
  // The name "Gamepad" counts as no name, so the fallback shows an ellipsis and the last eight
  // characters of the GUID. The literal is split because the digits after \xA6 would otherwise be
  // read as part of the escape.
  EXPECT_STREQ(name, "Controller \xE2\x80\xA6" "14010000");

  // Rows from captures, then a reset.
  psx_pads_set_row(pads.get(), path.c_str(), "0300abcdef", 0, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
  // Kind 1 is a button and kind 2 an axis. The last argument is the axis direction, so LEFTY with
  // -1 above becomes lefty-, while a button passes 0.
  psx_pads_set_row(pads.get(), path.c_str(), "0300abcdef", 1, 1, SDL_CONTROLLER_BUTTON_DPAD_UP, 0);
  EXPECT_EQ(label(kDiscPadLayout, "0300abcdef", 0), "lefty-");
  EXPECT_EQ(label(kDiscPadLayout, "0300abcdef", 1), "dpup");
  psx_n64_pads_reload(pads.get(), &kDiscPadLayout, path.c_str());
  EXPECT_EQ(label(kDiscPadLayout, "0300abcdef", 0), "lefty-") << "kept in the file";
  psx_pads_reset_device(pads.get(), path.c_str(), "0300abcdef");
  EXPECT_EQ(label(kDiscPadLayout, "0300abcdef", 0), "dpup");

  // Forget frees the entry and the file loses its section.
  psx_pads_forget(pads.get(), path.c_str(), "0300abcdef");
  // The one left is the pad noted above under its fallback name.
  EXPECT_EQ(psx_pads_device_count(pads.get(), path.c_str()), 1);
  EXPECT_EQ(read_text(path).find("0300abcdef"), std::string::npos);
}

TEST_F(LauncherPsxN64Pads, NamesCannotBreakTheFile) {
  psx_pads_set_custom_name(pads.get(), path.c_str(), "0300abcd", "Pad\n[mapping]");
  psx_pads_note_device(pads.get(), path.c_str(), "0300beef", "[gamepads]", -1);
  psx_pads_note_device(pads.get(), path.c_str(), "03]\n[x", "Sneaky", -1);
  const std::string text = read_text(path);
  // The line break is removed from the name, so [mapping] stays inside the value and cannot start
  // a line. The blank line right after it shows that 0300abcd is the sole pad listed.
  EXPECT_NE(text.find("[gamepads]\n0300abcd = Pad[mapping]\n\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("0300beef = "), std::string::npos) << "a name opening a section is dropped";
  EXPECT_EQ(text.find("Sneaky"), std::string::npos) << "a GUID that is not one is refused";
  char name[64];
  // A null GUID buffer of size 0 asks for the name alone.
  psx_pads_device_at(pads.get(), path.c_str(), 1, nullptr, 0, name, sizeof name);
  EXPECT_STREQ(name, "Controller \xE2\x80\xA6" "0300beef");
  psx_pads_note_device(pads.get(), path.c_str(), "abc", "", -1);
  psx_pads_device_at(pads.get(), path.c_str(), 2, nullptr, 0, name, sizeof name);
  EXPECT_STREQ(name, "Controller") << "a GUID shorter than 8 characters";
  psx_n64_pads_reload(pads.get(), &kDiscPadLayout, path.c_str());
  // 0300beef has no [gamepads] line, yet it is still counted after the reload, so a pad without a
  // usable name is not lost.
  EXPECT_EQ(psx_pads_device_count(pads.get(), path.c_str()), 3);
}

TEST_F(LauncherPsxN64Pads, TableLimits) {
  for (int i = 0; i < 17; ++i)
    psx_pads_note_device(pads.get(), path.c_str(), ("0300" + std::to_string(100 + i)).c_str(), "P",
                         5);
  // The GUIDs run from 0300100 to 0300116. The last one finds all 16 places taken and must not
  // reach the file either.
  EXPECT_EQ(psx_pads_device_count(pads.get(), path.c_str()), 16) << "a 17th pad is not remembered";
  EXPECT_EQ(read_text(path).find("0300116"), std::string::npos);

  // Four layouts claim the four stores; a fifth gets none and says so.
  static const PadLayout kOther[3] = {kN64PadLayout, kN64PadLayout, kN64PadLayout};
  for (const PadLayout& layout : kOther)
    EXPECT_NE(psx_n64_pads_store_for(pads.get(), &layout), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_n64_pads_store_for(pads.get(), &kN64PadLayout), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  // The address differs from run to run, so the message is checked in two pieces around it.
  EXPECT_NE(said.find("[pad_binds] no free store for layout 0x"), std::string::npos) << said;
  EXPECT_NE(said.find(" \xE2\x80\x94 raise HKT_PAD_MAX_STORES\n"), std::string::npos) << said;
}

TEST_F(LauncherPsxN64Pads, N64LayoutAndPaths) {
  n64_pads_reload(pads.get(), path.c_str());
  const std::string text = read_text(path);
  EXPECT_EQ(text.rfind("; pellinor input mapping.", 0), 0u);
  // Names are padded to 11 characters here, against 9 in the disc layout, and a trigger is written
  // with its sign.
  EXPECT_NE(text.find("\n\n[mapping]\na           = a\nb           = b\nz           = lefttrigger+\n"),
            std::string::npos)
      << text;
  // The N64 repair looks at the d-pad rows (4..7).
  write_text(path, "[mapping]\ndpad_left = dpright\n");
  n64_pads_reload(pads.get(), path.c_str());
  char out[48];
  n64_pads_mapping_label(pads.get(), path.c_str(), "", 6, out, sizeof out);
  // Row 6 is dpad_left. The file gives it dpright, which dpad_right already holds by default, so
  // the repair puts dpleft back.
  EXPECT_STREQ(out, "dpleft");

  struct Case {
    const char* path;
    const char* name;
    const char* beside;
  };
  // The name replaces whatever follows the last separator, whether slash or backslash. Without a
  // separator, or with a null path, the bare name comes back; an empty name gives an empty result,
  // not the folder.
  const Case cases[] = {{"/a/b/input.cfg", "input.ini", "/a/b/input.ini"},
                        {"C:\\x/y\\keys.ini", "input.ini", "C:\\x/y\\input.ini"},
                        {"input.cfg", "input.ini", "input.ini"},
                        {nullptr, "input.ini", "input.ini"},
                        {"/a/b", "", ""}};
  for (const Case& c : cases) {
    char beside[64];
    psx_n64_pads_path_beside(c.path, c.name, beside, sizeof beside);
    EXPECT_STREQ(beside, c.beside) << (c.path ? c.path : "null");
  }
}

}  // namespace
}  // namespace launcher_test
