// The INI dialect of the settings files: what each rule set reads from one file, how the key
// writer and the section writer change a file, and the number readers.
#include "common/ini.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "test_support.h"

namespace {

using common::IniEntries;

std::string slurp(const std::string& path) {
  std::string text, error;
  // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so cannot be
  // used in a function that returns a string.
  EXPECT_TRUE(common::read_text_file(path, text, 1 << 20, &error)) << error;
  return text;
}

void write_text(const std::string& path, const std::string& text) {
  // Binary mode keeps CR and LF bytes exactly as the test gives them. The temporary stream closes
  // at the end of the statement, so the whole text is in the file before anything reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// "key=value@line" for every entry read, in order.
std::string read_all(const std::string& text, const char* section,
                     const common::IniReadOptions& rules, std::string* skipped = nullptr) {
  std::string out;
  common::ini_read_text(
      text, section, rules,
      [&out](const std::string& k, const std::string& v, int line) {
        out += k + "=" + v + "@" + std::to_string(line) + " ";
      },
      [skipped](int line, common::IniSkip why) {
        // The reason is written as its number, so the rows below also fix the numeric order of the
        // IniSkip values. Passing no string simply drops the skips.
        if (skipped) *skipped += std::to_string(line) + ":" + std::to_string(int(why)) + " ";
      });
  return out;
}

TEST(Ini, EachRuleSetReadsTheSameFileItsOwnWay) {
  // CR LF, a lone CR, comments, a header with a note after it, a lower-case copy, an inline
  // '#', an over-long line and lines that are no entries.
  const std::string text =
      "; settings\r\n"                 // 1
      "[Launcher] # the shell's\r\n"   // 2
      "scale = 3 # big\r\n"            // 3
      "  volume=80\rwidescreen = 1\n"  // 4, 5
      "[launcher]\n"                   // 6
      "scale = 5\n"                    // 7
      "no equals here\n"               // 8
      " = nameless\n"                  // 9
      "path = " +
      std::string(600, 'p') +
      "\n"                       // 10
      "[Launcher]\n"             // 11
      "volume = 70\n";           // 12
  common::IniReadOptions shell;  // the line begins with "[Launcher]", case and all
  shell.header.whole_name = false;
  shell.header.ignore_case = false;
  common::IniReadOptions host;  // the name up to ']', any case; '#' ends a value
  host.value_comment = "#";
  // The path line is 607 bytes long, 7 for "path = " and 600 letters, so under these rules it is
  // skipped as too long (reason 0).
  host.max_line = 511;
  common::IniReadOptions first_only = host;
  first_only.first_section_only = true;
  common::IniReadOptions exact_name = host;
  exact_name.header.ignore_case = false;
  common::IniReadOptions exact_line;  // "[name]" alone on its line; bare keys; long lines cut
  exact_line.header.ignore_case = false;
  exact_line.header.close_ends_line = true;
  // The first set of characters is trimmed in front of a key or value, the second behind it.
  exact_line.blanks = {common::kIniBlanks, common::kIniBlanks};
  exact_line.bare_keys = true;
  exact_line.max_line = 511;
  // Cutting keeps the first 511 bytes of the path line. The 7 bytes of "path = " leave 511 - 7 =
  // 504 letters of the value.
  exact_line.cut_long_lines = true;
  struct Row {
    const char* name;
    const char* section;
    common::IniReadOptions rules;
    std::string entries;  // key=value@line
    std::string skipped;  // line:reason (0 too long, 1 no '=', 2 no key)
  };
  const Row rows[] = {
      {"shell", "Launcher", shell, "scale=3 # big@3 volume=80@4 widescreen=1@5 volume=70@12 ", ""},
      {"host: every copy", "Launcher", host,
       "scale=3@3 volume=80@4 widescreen=1@5 scale=5@7 volume=70@12 ", "8:1 9:2 10:0 "},
      {"host: first copy only", "Launcher", first_only, "scale=3@3 volume=80@4 widescreen=1@5 ",
       ""},
      {"host: exact case", "launcher", exact_name, "scale=5@7 ", "8:1 9:2 10:0 "},
      {"shell: a shorter name is another section", "Launch", shell, "", ""},
      {"exact line: a note after the ']' opens nothing", "Launcher", exact_line, "volume=70@12 ",
       ""},
      {"exact line: bare keys, long lines cut", "launcher", exact_line,
       "scale=5@7 no equals here=@8 path=" + std::string(504, 'p') + "@10 ", "9:2 "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string skipped;
    // Entries and skips are compared as whole strings, so an extra, missing or reordered entry
    // fails as surely as a wrong value.
    EXPECT_EQ(read_all(text, row.section, row.rules, &skipped), row.entries);
    EXPECT_EQ(skipped, row.skipped);
  }
}

TEST(Ini, ReadingAFile) {
  test_support::ScratchDir dir("ini_read");
  int entries = 0;
  const auto count = [&entries](const std::string&, const std::string&, int) { ++entries; };
  // A missing file has a result of its own, so a caller can tell it from one that exists but
  // cannot be read.
  EXPECT_EQ(common::ini_read_file(dir.file("none.ini"), "A", {}, count),
            common::IniFileRead::kMissing);
  // A folder in the file's place exists but cannot be read as a file, which gives the unreadable
  // result without depending on permissions.
  std::filesystem::create_directory(dir.file("folder.ini"));
  std::string error;
  EXPECT_EQ(common::ini_read_file(dir.file("folder.ini"), "A", {}, count, {}, &error),
            common::IniFileRead::kUnreadable);
  EXPECT_FALSE(error.empty());
  write_text(dir.file("a.ini"), "[A]\nk = v\n");
  EXPECT_EQ(common::ini_read_file(dir.file("a.ini"), "A", {}, count), common::IniFileRead::kRead);
  // One counter serves all three reads, so a total of 1 also shows that the missing and unreadable
  // files produced no entries.
  EXPECT_EQ(entries, 1);
}

// Before and after are the complete bytes of the file, so a row also fails when a line it did not
// mean to touch changes.
struct SetRow {
  const char* name;
  const char* section;
  std::string before;
  IniEntries entries;
  common::IniSetOptions rules;
  std::string after;
};

common::IniSetOptions set_rules(bool first_only, bool revive, bool keep_crlf,
                                const char* separator) {
  // Rules not passed in keep their defaults, such as placing a new key above the blank lines that
  // end a section; rows that need something else change a copy.
  common::IniSetOptions rules;
  rules.first_section_only = first_only;
  rules.revive_commented_key = revive;
  rules.keep_crlf = keep_crlf;
  rules.separator = separator;
  return rules;
}

TEST(Ini, KeyWriterTable) {
  // These rules write every copy of the section, leave commented-out keys alone and follow the
  // file's line ends.
  const common::IniSetOptions host = set_rules(false, false, true, "=");
  // These rules write the first copy only, turn a commented-out key back into an entry and make
  // every line end LF.
  const common::IniSetOptions launcher = set_rules(true, true, false, " = ");
  common::IniSetOptions exact = host;
  exact.header.ignore_case = false;
  common::IniSetOptions at_end = host;
  at_end.before_trailing_blanks = false;
  // Keys match whatever their case, and the whole line is rewritten with the caller's spelling:
  // entry "a" turns "A = 1" into "a=5". When a missing section is appended to a file whose last
  // line has no line end, that line is ended first. With LF conversion a lone CR also splits
  // lines, so B in "A=1\rB=1" is found and replaced instead of added again.
  const SetRow rows[] = {
      {"replaced in place, the rest untouched",
       "K",
       "# c\n[K]\nA = 1\nB = 2\n\n[L]\nA = 9\n",
       {{"a", "5"}},
       host,
       "# c\n[K]\na=5\nB = 2\n\n[L]\nA = 9\n"},
      {"a new key goes above the blank lines ending the section",
       "K",
       "[K]\nA = 1\n\n\n[L]\n",
       {{"C", "3"}},
       host,
       "[K]\nA = 1\nC=3\n\n\n[L]\n"},
      {"or at the section's end",
       "K",
       "[K]\nA = 1\n\n[L]\n",
       {{"C", "3"}},
       at_end,
       "[K]\nA = 1\n\nC=3\n[L]\n"},
      {"a missing section is appended after an empty line",
       "k2",
       "[K]\n# last",
       {{"C", "3"}},
       host,
       "[K]\n# last\n\n[k2]\nC=3\n"},
      {"every copy, or the first only",
       "K",
       "[K]\nA=1\n[K]\nA=2\n",
       {{"A", "7"}},
       host,
       "[K]\nA=7\n[K]\nA=7\n"},
      {"first only", "K", "[K]\nA=1\n[k]\nA=2\n", {{"A", "7"}}, launcher, "[K]\nA = 7\n[k]\nA=2\n"},
      {"a prefix of a key is another key",
       "K",
       "[K]\nPauseDimmed = 1\n",
       {{"Pause", "P"}},
       launcher,
       "[K]\nPauseDimmed = 1\nPause = P\n"},
      {"a commented-out key comes back to life",
       "K",
       "[K]\n#  Pause = Q\nX = 1\n",
       {{"Pause", "P"}},
       launcher,
       "[K]\nPause = P\nX = 1\n"},
      {"without reviving, it stays a comment",
       "K",
       "[K]\n# Pause = Q\n",
       {{"Pause", "P"}},
       host,
       "[K]\n# Pause = Q\nPause=P\n"},
      {"CR LF kept, new lines follow the file",
       "K",
       "[K]\r\nA=1\r\n",
       {{"B", "2"}},
       host,
       "[K]\r\nA=1\r\nB=2\r\n"},
      {"or every line made LF",
       "K",
       "[K]\r\nA=1\rB=1\r\n",
       {{"B", "2"}},
       launcher,
       "[K]\nA=1\nB = 2\n"},
      {"a header in another case is another section",
       "K",
       "[k]\nA=1\n",
       {{"A", "2"}},
       exact,
       "[k]\nA=1\n\n[K]\nA=2\n"},
      // Found by fuzzing: the second entry was compared with the text of the line the first
      // had just replaced (freed memory).
      {"one key given twice: the last wins, in place",
       "K",
       "[K]\nassist_fast_forward_multiplier = 4\n",
       {{"assist_fast_forward_multiplier", "6"}, {"ASSIST_FAST_FORWARD_MULTIPLIER", "8"}},
       host,
       "[K]\nASSIST_FAST_FORWARD_MULTIPLIER=8\n"},
  };
  test_support::ScratchDir dir("ini_set");
  for (const SetRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.file("set.ini");
    // Every row reuses the same path; opening the file for writing empties it, so nothing from the
    // previous row remains.
    write_text(path, row.before);
    std::string error;
    ASSERT_TRUE(common::ini_set_values(path, row.section, row.entries, row.rules, &error)) << error;
    EXPECT_EQ(slurp(path), row.after);
  }
}

TEST(Ini, KeyWriterRefusesWhatWouldNotReadBackAndFilesItCannotRead) {
  test_support::ScratchDir dir("ini_set_refused");
  const std::string path = dir.file("set.ini");
  write_text(path, "[K]\nA=1\n");
  common::IniSetOptions rules;
  // A '#' in a value is refused because this caller asks for it; the other bad entries are refused
  // without any option.
  rules.refused_value_chars = "#";
  std::string error;
  // Each entry would come back as something else. The value "1\nB=2" would add a second line that
  // reads as its own entry, and the blank in front of " A" would be trimmed on reading, giving the
  // key "A".
  for (const IniEntries& bad :
       {IniEntries{{"A", "1 # no"}}, IniEntries{{"A=B", "1"}}, IniEntries{{" A", "1"}},
        IniEntries{{"A", "1\nB=2"}}, IniEntries{{"", "1"}}}) {
    EXPECT_FALSE(common::ini_set_values(path, "K", bad, rules, &error)) << bad[0].first;
  }
  // A ']' inside a section name would end the header early, so the name is refused like a bad key.
  EXPECT_FALSE(common::ini_set_values(path, "K]", {{"A", "1"}}, rules, &error));
  // All six refusals come before anything is written: the file still holds its first bytes.
  EXPECT_EQ(slurp(path), "[K]\nA=1\n");
  std::filesystem::create_directory(dir.file("folder.ini"));
  EXPECT_FALSE(common::ini_set_values(dir.file("folder.ini"), "K", {{"A", "1"}}, rules, &error));
  // An existing path that cannot be read is an error and not an empty file; treating it as empty
  // would lose what was there.
  EXPECT_NE(error.find("cannot read existing"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.ini")));
  // A missing file, by contrast, is created. Its section starts on the first line, without the
  // empty line used when appending to existing text.
  EXPECT_TRUE(common::ini_set_values(dir.file("new.ini"), "K", {{"A", "1"}}, rules, &error))
      << error;
  EXPECT_EQ(slurp(dir.file("new.ini")), "[K]\nA=1\n");
}

TEST(Ini, SectionWriterMovesTheSectionToTheEnd) {
  test_support::ScratchDir dir("ini_rewrite");
  const std::string path = dir.file("config.ini");
  // The section stands here twice, the second time indented and with text behind the ']', among
  // mixed line ends and trailing empty lines. Both copies must be recognised, or an old one would
  // stay beside the new.
  write_text(path,
             "[KeyMap]\r\nPause = P\r\n[Solar]\r\nzip = 1\r\ntheme = dark\r\n[Touch]\rpad = 1\r\n"
             "  [Solar] again\nzip = 2\n\n\n");
  common::IniRewriteOptions rules;
  rules.header.whole_name = false;
  rules.header.ignore_case = false;
  // Decides for each old entry that the new list does not replace whether it survives. Here both
  // old zip lines go and theme stays, written after the new entries.
  rules.keep_old_entry = [](const std::string& key) { return key != "zip"; };
  std::string error;
  // A value is cut at its line break, so "3\n[x]" is stored as 3 and cannot open a section of its
  // own. The key writer refuses such a value instead.
  ASSERT_TRUE(common::ini_rewrite_section(path, "Solar", {{"zip", "3\n[x]"}, {"country", "us"}},
                                          rules, &error))
      << error;
  EXPECT_EQ(
      slurp(path),
      "[KeyMap]\nPause = P\n[Touch]\npad = 1\n\n[Solar]\nzip = 3\ncountry = us\ntheme = dark\n");
  ASSERT_TRUE(
      common::ini_rewrite_section(dir.file("new.ini"), "Solar", {{"zip", ""}}, rules, &error));
  // An empty value still writes the full separator, so the line ends in a blank.
  EXPECT_EQ(slurp(dir.file("new.ini")), "[Solar]\nzip = \n");
  std::filesystem::create_directory(dir.file("folder.ini"));
  EXPECT_FALSE(common::ini_rewrite_section(dir.file("folder.ini"), "Solar", {}, rules, &error));
}

// The text with its control characters spelt out, so a row shows what each rule kept.
std::string visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      // A NUL is spelt out as well, since a failure message could otherwise show a kept NUL as if
      // it had been trimmed.
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out;
}

TEST(Ini, BlankRulesAndEverySection) {
  // Headers come as "[name]@line", entries as "section|key=value@line".
  const std::string text = std::string(
                               "top = 1\n"                // 1: before any header
                               "[One] note\n"             // 2
                               " \tkey \t= \tvalue \t\n"  // 3
                               "\vform\f=\ffeed\v\n"      // 4
                               "[two\n"                   // 5: a header without its ']'
                               "x=y\n") +                 // 6
                           std::string("nul = v\0\n", 9);  // 7: a NUL byte behind the value
  // The last line of the text is built with its length of 9, because a plain literal would stop at
  // the NUL and lose that byte and the line end behind it.
  common::IniReadOptions settings;  // blanks and tabs, and NUL bytes behind
  common::IniReadOptions c_space;   // the disc console's keybinds.ini, input.ini
  c_space.blanks = {common::kIniCSpace, common::kIniCSpace};
  common::IniReadOptions untrimmed;  // the N64 input.cfg
  untrimmed.blanks = {common::kIniNoBlanks, common::kIniNoBlanks};
  common::IniReadOptions c_space_behind;  // runtime_prefs.ini
  c_space_behind.blanks = {common::kIniBlanks, common::kIniCSpaceAndNul};
  common::IniReadOptions needs_close;  // Genesis settings.ini
  needs_close.header.needs_close = true;
  struct Row {
    const char* name;
    common::IniReadOptions rules;
    std::string read;
  };
  const Row rows[] = {
      {"blanks and tabs", settings,
       "|top=1@1 [One]@2 One|key=value@3 One|\\vform\\f=\\ffeed\\v@4 [two]@5 two|x=y@6 "
       "two|nul=v@7 "},
      {"C's white space", c_space,
       "|top=1@1 [One]@2 One|key=value@3 One|form=feed@4 [two]@5 two|x=y@6 two|nul=v\\0@7 "},
      {"nothing trimmed", untrimmed,
       "|top = 1@1 [One]@2 One| \\tkey \\t= \\tvalue \\t@3 One|\\vform\\f=\\ffeed\\v@4 [two]@5 "
       "two|x=y@6 two|nul = v\\0@7 "},
      {"blanks in front, C's white space behind", c_space_behind,
       "|top=1@1 [One]@2 One|key=value@3 One|\\vform=\\ffeed@4 [two]@5 two|x=y@6 two|nul=v@7 "},
      {"a header needs its ']'", needs_close,
       "|top=1@1 [One]@2 One|key=value@3 One|\\vform\\f=\\ffeed\\v@4 One|x=y@6 One|nul=v@7 "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Headers and entries go into one string, which checks their order against each other too. An
    // entry before the first header has an empty section name, as in "|top=1@1".
    std::string read;
    common::ini_read_all_text(
        text, row.rules,
        [&read](const std::string& section, const std::string& k, const std::string& v,
                int line) { read += section + "|" + k + "=" + v + "@" + std::to_string(line) + " "; },
        [&read](const std::string& section, int line) {
          read += "[" + section + "]@" + std::to_string(line) + " ";
        });
    EXPECT_EQ(visible(read), row.read);
  }

  // One section's reader takes the same blank rule.
  EXPECT_EQ(visible(read_all(text, "One", c_space)), "key=value@3 form=feed@4 ");

  test_support::ScratchDir dir("ini_read_all");
  int entries = 0;
  const auto count = [&entries](const std::string&, const std::string&, const std::string&,
                                int) { ++entries; };
  EXPECT_EQ(common::ini_read_all_file(dir.file("none.ini"), {}, count),
            common::IniFileRead::kMissing);
  std::filesystem::create_directory(dir.file("folder.ini"));
  std::string error;
  EXPECT_EQ(common::ini_read_all_file(dir.file("folder.ini"), {}, count, {}, {}, &error),
            common::IniFileRead::kUnreadable);
  EXPECT_FALSE(error.empty());
  write_text(dir.file("a.ini"), text);
  EXPECT_EQ(common::ini_read_all_file(dir.file("a.ini"), {}, count), common::IniFileRead::kRead);
  // The text holds five entries: top, key, form, x and nul. The failed reads before it added none,
  // and headers pass without a callback for them.
  EXPECT_EQ(entries, 5);
}

// A writer that keeps some sections' lines sees the headers its reader sees.
TEST(Ini, LineHeaderAsTheReaderSeesIt) {
  common::IniReadOptions plain;
  common::IniReadOptions pads;  // input.ini: C's white space, a ']' needed, 255 bytes at most
  pads.header.needs_close = true;
  pads.blanks = {common::kIniCSpace, common::kIniCSpace};
  // The long line below has 9 + 250 + 6 = 265 bytes, so this limit rejects it although its header
  // ends at byte 9; without the limit it is a header.
  pads.max_line = 255;
  struct Row {
    const char* line;
    // The rules are held by reference and the line by pointer, so both option sets and long_header
    // must outlive the rows.
    const common::IniReadOptions& rules;
    bool header;
    const char* name;
  };
  const std::string long_header = "[mapping]" + std::string(250, ' ') + "; note";
  const Row rows[] = {
      {"[Mapping]", plain, true, "Mapping"},
      {" \t[mapping] tail", plain, true, "mapping"},
      {"[mapping", plain, true, "mapping"},
      {"[mapping", pads, false, ""},
      {"\v[gamepads]\f", pads, true, "gamepads"},
      {"\v[gamepads]", plain, false, ""},
      {long_header.c_str(), plain, true, "mapping"},
      {long_header.c_str(), pads, false, ""},
      {"; [mapping]", plain, false, ""},
      {"key = [mapping]", plain, false, ""},
      {"", plain, false, ""},
  };
  for (const Row& row : rows) {
    const std::string line = row.line;
    SCOPED_TRACE(visible(line));
    // A fresh string for each row shows that a line that is no header leaves no name behind.
    std::string name;
    EXPECT_EQ(common::ini_line_header(line, row.rules, &name), row.header);
    EXPECT_EQ(name, row.name);
  }
}

// Leading blanks and a sign are accepted, and reading stops at the first character that does not
// fit, so "  -12abc" gives -12. Text without a number in front gives 0.
TEST(Ini, NumberReaders) {
  EXPECT_EQ(common::ini_int("  -12abc"), -12);
  EXPECT_EQ(common::ini_int("+7"), 7);
  EXPECT_EQ(common::ini_int(" +42abc"), 42);
  EXPECT_EQ(common::ini_int("x1"), 0);
  EXPECT_EQ(common::ini_int(""), 0);
  // Values outside the range of int stop at its nearest end instead of wrapping round.
  EXPECT_EQ(common::ini_int("-99999999999"), INT_MIN);
  EXPECT_EQ(common::ini_int("99999999999999"), INT_MAX);
  EXPECT_FLOAT_EQ(common::ini_float(" 1.5e1xyz"), 15.0f);
  EXPECT_FLOAT_EQ(common::ini_float("-.5"), -0.5f);
  EXPECT_FLOAT_EQ(common::ini_float("abc"), 0.0f);
  // The C library's strtof would accept "nan"; here it counts as no number and gives 0.
  EXPECT_FLOAT_EQ(common::ini_float("nan"), 0.0f);
  EXPECT_FLOAT_EQ(common::ini_float("1e-99"), 0.0f);
  // Compared exactly, because EXPECT_FLOAT_EQ allows a few units of rounding and would take the
  // largest finite float for infinity.
  EXPECT_EQ(common::ini_float("1e99"), INFINITY);
}

}  // namespace
