// The moderation list: file reading rules, changes and their saved form, the blocked-id join.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "launcher/online/moderation.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class LauncherModeration : public ::testing::Test {
 public:
  test_support::ScratchDir scratch{"moderation"};
  std::unique_ptr<ModerationList> list = std::make_unique<ModerationList>();
  std::string folder() const { return scratch.path.string(); }
  std::string file() const { return (scratch.path / "moderation.ini").string(); }
  void write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string row(int i, int32_t* state = nullptr) {
    char id[40], name[64];
    int32_t s = -1;
    if (!moderation_entry(list.get(), i, id, sizeof id, name, sizeof name, &s)) return "<none>";
    if (state) *state = s;
    return std::string(id) + "|" + name + "|" + std::to_string(s);
  }
};

TEST_F(LauncherModeration, ReadsKnownSectionsOnly) {
  write(
      "# comment\nstray = before any section\n[ignored]\nABC = Alice\n"
      "[Blocked]\nDEF = Bob\n[blocked]\n \t GHI \t=  Carol  \r\n"
      "JKL\n; another comment\n[other]\nMNO = Dan\n[ignored]\n" +
      std::string(40, 'x') + " = too long\n" + std::string(39, 'y') + " = fits\n =no id\n");
  moderation_load(list.get(), folder().c_str());
  ASSERT_EQ(moderation_count(list.get()), 4);
  EXPECT_EQ(row(0), "ABC|Alice|1");
  EXPECT_EQ(row(1), "GHI|Carol|2");
  EXPECT_EQ(row(2), "JKL||2");
  EXPECT_EQ(row(3), std::string(39, 'y') + "|fits|1");
  EXPECT_EQ(moderation_state(list.get(), "DEF"), 0);
  EXPECT_EQ(moderation_is_blocked(list.get(), "GHI"), 1);
  EXPECT_EQ(moderation_is_listed(list.get(), "ABC"), 1);
  EXPECT_EQ(moderation_is_blocked(list.get(), "ABC"), 0);
  EXPECT_EQ(moderation_state(list.get(), nullptr), 0);
  EXPECT_EQ(moderation_state(list.get(), ""), 0);
  EXPECT_EQ(row(4), "<none>");
}

// The file's reading rules on the edge cases, one file per row; the rows read as they were
// read by the line loop the list had before it went through the settings files' reader.
TEST_F(LauncherModeration, ReadingRulesTable) {
  struct Row {
    const char* what;
    std::string text;
    std::string rows;  // every row as "id|name|state", in order
  };
  const Row rows[] = {
      {"comments", "# c\n[ignored]\n; x = y\n \t# z = w\nabc = A # kept\n", "abc|A # kept|1"},
      {"CR LF", "[blocked]\r\nabc = A\r\n\r\ndef\r\n", "abc|A|2 def||2"},
      {"blanks and tabs", " \t[ignored] \t\n \t id \t = \t name \t \n", "id|name|1"},
      {"a long line is read as its first 511 bytes",
       "[ignored]\na" + std::string(509, ' ') + "x\nb" + std::string(510, ' ') + "x\n[blocked]" +
           std::string(502, ' ') + "x\ndef = D\n",
       "b||1 def|D|2"},
      {"a key listed twice: the later line decides, an empty name keeps the label",
       "[ignored]\nabc = A\nabc = \n[blocked]\nabc\n", "abc|A|2"},
      {"sections listed twice",
       "[blocked]\na = 1\n[ignored]\nb = 2\n[blocked]\nb = 3\nc = 4\n[ignored]\na = \n",
       "a|1|1 b|3|2 c|4|2"},
      {"headers are case-sensitive", "[Ignored]\na = 1\n[BLOCKED]\nb = 2\n[blocked]\nc = 3\n",
       "c|3|2"},
      {"a header is the whole line",
       "[ignored]\na = 1\n[ignored] # note\nb = 2\n[ignored\nc = 3\n[ignored]]\nd = 4\n"
       "[ ignored ]\ne = 5\n",
       "a|1|1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    write(r.text);
    *list = ModerationList{};
    moderation_load(list.get(), folder().c_str());
    std::string read;
    for (int i = 0; i < moderation_count(list.get()); ++i) {
      if (i) read += ' ';
      read += row(i);
    }
    EXPECT_EQ(read, r.rows);
  }
}

// Lines end at a lone CR as at LF, and a NUL byte ends a text without taking the next line:
// rows the list once missed, and so lost at its next save.
TEST_F(LauncherModeration, OldMacLineEndsAndNulBytesLoseNoRows) {
  write("[ignored]\rabc = A\rdef = D\r");
  moderation_load(list.get(), folder().c_str());
  ASSERT_EQ(moderation_count(list.get()), 2);
  EXPECT_EQ(row(0), "abc|A|1");
  EXPECT_EQ(row(1), "def|D|1");

  write(std::string("[blocked]\nab\0c = x\nnext = n\n", 28));
  *list = ModerationList{};
  moderation_load(list.get(), folder().c_str());
  EXPECT_EQ(moderation_state(list.get(), "ab"), kModerationBlocked);
  EXPECT_EQ(moderation_state(list.get(), "next"), kModerationBlocked);
}

TEST_F(LauncherModeration, ChangesAndTheSavedForm) {
  moderation_load(list.get(), folder().c_str());  // no file yet: saving is allowed
  moderation_set(list.get(), "A", "Anna", kModerationBlocked);
  moderation_set(list.get(), "B", "Ben", kModerationIgnored);
  moderation_set(list.get(), "C", "Cy", kModerationBlocked);
  moderation_set(list.get(), "B", "", kModerationBlocked);  // empty name keeps the label
  EXPECT_EQ(row(1), "B|Ben|2");
  moderation_set(list.get(), "B", "Benny", kModerationIgnored);
  EXPECT_EQ(row(1), "B|Benny|1");
  moderation_set(list.get(), "A", nullptr, 0);  // removal moves the last row into its place
  EXPECT_EQ(row(0), "C|Cy|2");
  EXPECT_EQ(row(1), "B|Benny|1");
  const std::string text = read();
  EXPECT_EQ(text.rfind("# Players you have chosen not to hear from, or not to meet.\n", 0), 0u);
  EXPECT_NE(text.find("# Written by the launcher; safe to edit by hand while it is closed.\n"
                      "\n[ignored]\nB = Benny\n\n[blocked]\nC = Cy\n"),
            std::string::npos);
  EXPECT_LT(text.find("[ignored]"), text.find("[blocked]"));

  // Reloading gives the same rows.
  moderation_load(list.get(), folder().c_str());
  EXPECT_EQ(moderation_count(list.get()), 2);
  EXPECT_EQ(moderation_state(list.get(), "C"), 2);

  // Removing an id that is not listed writes nothing.
  fs::remove(file());
  moderation_set(list.get(), "ZZZ", "x", 0);
  EXPECT_FALSE(fs::exists(file()));
  // An empty list writes the header alone.
  moderation_set(list.get(), "B", nullptr, 0);
  moderation_set(list.get(), "C", nullptr, 0);
  EXPECT_EQ(read().find('['), read().find("[ignored]  their"));
  EXPECT_EQ(read().find("\n\n"), std::string::npos);
}

TEST_F(LauncherModeration, LimitsAndUnsavedStates) {
  moderation_set(list.get(), "early", "n", 1);  // before any load: memory only
  EXPECT_EQ(moderation_save(list.get()), -1);
  moderation_load(list.get(), folder().c_str());
  EXPECT_EQ(moderation_count(list.get()), 0);
  for (int i = 0; i < kModerationMaxRows; ++i)
    moderation_set(list.get(), ("id" + std::to_string(i)).c_str(), "n", 1);
  EXPECT_EQ(moderation_count(list.get()), 512);
  const std::string before = read();
  moderation_set(list.get(), "one-more", "n", 2);  // the 513th is refused and nothing is saved
  EXPECT_EQ(moderation_count(list.get()), 512);
  EXPECT_EQ(moderation_state(list.get(), "one-more"), 0);
  EXPECT_EQ(read(), before);
  moderation_set(list.get(), "id3", "renamed", 2);  // existing rows still change
  EXPECT_EQ(moderation_state(list.get(), "id3"), 2);
  // A 513th row in the file is not read.
  write("[ignored]\n" + before.substr(before.find("id0")) + "extra = n\n");
  moderation_load(list.get(), folder().c_str());
  EXPECT_EQ(moderation_count(list.get()), 512);
  EXPECT_EQ(moderation_state(list.get(), "extra"), 0);
  // An id the file cannot hold (over 39 characters) is kept whole for this run, never cut to
  // another account's id, and set says it was not saved.
  fs::remove(file());
  *list = ModerationList{};
  moderation_load(list.get(), folder().c_str());
  const std::string long_id(45, 'q');
  EXPECT_EQ(moderation_set(list.get(), long_id.c_str(), "n", kModerationBlocked), -1);
  EXPECT_EQ(moderation_is_blocked(list.get(), long_id.c_str()), 1);
  EXPECT_EQ(moderation_state(list.get(), std::string(39, 'q').c_str()), 0);
  char ids[64];
  moderation_blocked_ids(list.get(), ids, sizeof ids);
  EXPECT_EQ(std::string(ids), long_id) << "the matchmaker is still asked";
  EXPECT_EQ(moderation_set(list.get(), "stored", "n", kModerationIgnored), 0);
  EXPECT_EQ(read().find(long_id), std::string::npos);
  EXPECT_EQ(moderation_set(list.get(), long_id.c_str(), "n", 0), 0);
  EXPECT_EQ(moderation_state(list.get(), long_id.c_str()), 0);
  EXPECT_EQ(moderation_set(list.get(), std::string(200, 'q').c_str(), "n", 2), -1);
  EXPECT_EQ(moderation_count(list.get()), 1);
}

// One id is one row: a later line decides, and clearing it clears it everywhere.
TEST_F(LauncherModeration, AnIdListedTwiceIsOneRow) {
  write("[ignored]\nabc = A\n[blocked]\nabc = B\n");
  moderation_load(list.get(), folder().c_str());
  ASSERT_EQ(moderation_count(list.get()), 1);
  EXPECT_EQ(row(0), "abc|B|2");
  char ids[64];
  moderation_blocked_ids(list.get(), ids, sizeof ids);
  EXPECT_STREQ(ids, "abc");
  EXPECT_EQ(moderation_set(list.get(), "abc", "", 0), 0);
  EXPECT_EQ(moderation_state(list.get(), "abc"), 0);
  EXPECT_EQ(moderation_blocked_ids(list.get(), ids, sizeof ids), 0u);
  moderation_load(list.get(), folder().c_str());
  EXPECT_EQ(moderation_count(list.get()), 0);
}

// One id listed twice in one section (the fuzz target's find): a change is what the next
// read gives, whichever of the two lines the reader would have let decide.
TEST_F(LauncherModeration, AChangeToAnIdListedTwiceInOneSectionReadsBack) {
  for (int32_t state : {kModerationBlocked, kModerationIgnored, 0}) {
    SCOPED_TRACE(state);
    write("[ignored]\nb = x\nb = y\n");
    *list = ModerationList{};
    moderation_load(list.get(), folder().c_str());
    EXPECT_EQ(moderation_set(list.get(), "b", "", state), 0);
    *list = ModerationList{};
    moderation_load(list.get(), folder().c_str());
    EXPECT_EQ(moderation_state(list.get(), "b"), state) << read();
  }
}

// A line longer than the reader's buffer is still one row: its tail never becomes a row.
TEST_F(LauncherModeration, AnOverLongLineIsOneRow) {
  write("[blocked]\nabc = " + std::string(520, 'N') + "evil\nnext = n\n");
  moderation_load(list.get(), folder().c_str());
  ASSERT_EQ(moderation_count(list.get()), 2);
  EXPECT_EQ(row(0), "abc|" + std::string(63, 'N') + "|2");
  EXPECT_EQ(moderation_state(list.get(), "evil"), 0);
  EXPECT_EQ(moderation_state(list.get(), (std::string(15, 'N') + "evil").c_str()), 0);
  EXPECT_EQ(row(1), "next|n|2");
  char ids[64];
  moderation_blocked_ids(list.get(), ids, sizeof ids);
  EXPECT_STREQ(ids, "abc;next");
}

TEST_F(LauncherModeration, UnreadableFileIsNeverOverwritten) {
  // A read that fails (here a folder where the file should be) loads nothing and saves nothing.
  fs::create_directory(file());
  moderation_load(list.get(), folder().c_str());
  moderation_set(list.get(), "new", "n", 1);
  EXPECT_EQ(moderation_state(list.get(), "new"), 1);
  EXPECT_EQ(moderation_save(list.get()), -1);
  EXPECT_TRUE(fs::is_directory(file()));
  fs::remove(file());
  *list = ModerationList{};

  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  write("[blocked]\nkeep = me\n");
  fs::permissions(file(), fs::perms::none);
  moderation_load(list.get(), folder().c_str());
  moderation_set(list.get(), "new", "n", 1);
  EXPECT_EQ(moderation_state(list.get(), "new"), 1);  // the run still knows it
  EXPECT_EQ(moderation_save(list.get()), -1);
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read(), "[blocked]\nkeep = me\n");
}

TEST_F(LauncherModeration, PeerTextsCannotAddRows) {
  moderation_load(list.get(), folder().c_str());
  moderation_set(list.get(), "eve", "Eve\n[blocked]\nvictim = x", kModerationIgnored);
  // Control characters are refused outright; ids the file cannot hold stay for the run only.
  EXPECT_EQ(moderation_set(list.get(), "bad\n[blocked]", "n", kModerationBlocked), -1);
  EXPECT_EQ(moderation_count(list.get()), 1);
  for (const char* id : {"a=b", "[blocked]", "# note", " padded"}) {
    EXPECT_EQ(moderation_set(list.get(), id, "n", kModerationBlocked), -1) << id;
    EXPECT_EQ(moderation_is_blocked(list.get(), id), 1) << id;
  }
  EXPECT_EQ(moderation_set(list.get(), "a;victim", "n", kModerationBlocked), -1);
  EXPECT_EQ(moderation_state(list.get(), "a;victim"), 0) << "would split in the matchmaker's list";
  moderation_load(list.get(), folder().c_str());
  ASSERT_EQ(moderation_count(list.get()), 1);
  EXPECT_EQ(row(0), "eve|Eve [blocked] victim = x|1");
  EXPECT_EQ(moderation_state(list.get(), "victim"), 0);
}

TEST_F(LauncherModeration, BlockedIdsJoin) {
  moderation_load(list.get(), folder().c_str());
  moderation_set(list.get(), "aa", "", 2);
  moderation_set(list.get(), "x", "", 1);
  moderation_set(list.get(), "bbb", "", 2);
  char buffer[16];
  EXPECT_EQ(moderation_blocked_ids(list.get(), buffer, 6), 6u);
  EXPECT_STREQ(buffer, "aa");
  EXPECT_EQ(moderation_blocked_ids(list.get(), buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "aa;bbb");
  EXPECT_EQ(moderation_blocked_ids(list.get(), nullptr, 0), 6u);
  char trimmed[] = " \t id \t\r\n";
  EXPECT_EQ(moderation_trim(trimmed), 2u);
  EXPECT_STREQ(trimmed, "id");
}

}  // namespace
