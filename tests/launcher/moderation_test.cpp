// The moderation list: file reading rules, changes and their saved form, the blocked-id join.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "launcher/moderation.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class LauncherModeration : public ::testing::Test {
 public:
  test_support::ScratchDir scratch{"moderation"};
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
    if (!moderation_entry(i, id, sizeof id, name, sizeof name, &s)) return "<none>";
    if (state) *state = s;
    return std::string(id) + "|" + name + "|" + std::to_string(s);
  }
  void SetUp() override { moderation_reset_for_test(); }
  void TearDown() override { moderation_reset_for_test(); }
};

TEST_F(LauncherModeration, ReadsKnownSectionsOnly) {
  write(
      "# comment\nstray = before any section\n[ignored]\nABC = Alice\n"
      "[Blocked]\nDEF = Bob\n[blocked]\n \t GHI \t=  Carol  \r\n"
      "JKL\n; another comment\n[other]\nMNO = Dan\n[ignored]\n" +
      std::string(40, 'x') + " = too long\n" + std::string(39, 'y') + " = fits\n =no id\n");
  moderation_load(folder().c_str());
  ASSERT_EQ(moderation_count(), 4);
  EXPECT_EQ(row(0), "ABC|Alice|1");
  EXPECT_EQ(row(1), "GHI|Carol|2");
  EXPECT_EQ(row(2), "JKL||2");
  EXPECT_EQ(row(3), std::string(39, 'y') + "|fits|1");
  EXPECT_EQ(moderation_state("DEF"), 0);
  EXPECT_EQ(moderation_is_blocked("GHI"), 1);
  EXPECT_EQ(moderation_is_listed("ABC"), 1);
  EXPECT_EQ(moderation_is_blocked("ABC"), 0);
  EXPECT_EQ(moderation_state(nullptr), 0);
  EXPECT_EQ(moderation_state(""), 0);
  EXPECT_EQ(row(4), "<none>");
}

TEST_F(LauncherModeration, ChangesAndTheSavedForm) {
  moderation_load(folder().c_str());  // no file yet: saving is allowed
  moderation_set("A", "Anna", kModerationBlocked);
  moderation_set("B", "Ben", kModerationIgnored);
  moderation_set("C", "Cy", kModerationBlocked);
  moderation_set("B", "", kModerationBlocked);  // empty name keeps the label
  EXPECT_EQ(row(1), "B|Ben|2");
  moderation_set("B", "Benny", kModerationIgnored);
  EXPECT_EQ(row(1), "B|Benny|1");
  moderation_set("A", nullptr, 0);  // removal moves the last row into its place
  EXPECT_EQ(row(0), "C|Cy|2");
  EXPECT_EQ(row(1), "B|Benny|1");
  const std::string text = read();
  EXPECT_EQ(text.rfind("# Players you have chosen not to hear from, or not to meet.\n", 0), 0u);
  EXPECT_NE(text.find("# Written by the launcher; safe to edit by hand while it is closed.\n"
                      "\n[ignored]\nB = Benny\n\n[blocked]\nC = Cy\n"),
            std::string::npos);
  EXPECT_LT(text.find("[ignored]"), text.find("[blocked]"));

  // Reloading gives the same rows.
  moderation_load(folder().c_str());
  EXPECT_EQ(moderation_count(), 2);
  EXPECT_EQ(moderation_state("C"), 2);

  // Removing an id that is not listed writes nothing.
  fs::remove(file());
  moderation_set("ZZZ", "x", 0);
  EXPECT_FALSE(fs::exists(file()));
  // An empty list writes the header alone.
  moderation_set("B", nullptr, 0);
  moderation_set("C", nullptr, 0);
  EXPECT_EQ(read().find('['), read().find("[ignored]  their"));
  EXPECT_EQ(read().find("\n\n"), std::string::npos);
}

TEST_F(LauncherModeration, LimitsAndUnsavedStates) {
  moderation_set("early", "n", 1);  // before any load: memory only
  EXPECT_EQ(moderation_save(), -1);
  moderation_load(folder().c_str());
  EXPECT_EQ(moderation_count(), 0);
  for (int i = 0; i < kModerationMaxRows; ++i)
    moderation_set(("id" + std::to_string(i)).c_str(), "n", 1);
  EXPECT_EQ(moderation_count(), 512);
  const std::string before = read();
  moderation_set("one-more", "n", 2);  // the 513th is refused and nothing is saved
  EXPECT_EQ(moderation_count(), 512);
  EXPECT_EQ(moderation_state("one-more"), 0);
  EXPECT_EQ(read(), before);
  moderation_set("id3", "renamed", 2);  // existing rows still change
  EXPECT_EQ(moderation_state("id3"), 2);
  // A 513th row in the file is not read.
  write("[ignored]\n" + before.substr(before.find("id0")) + "extra = n\n");
  moderation_load(folder().c_str());
  EXPECT_EQ(moderation_count(), 512);
  EXPECT_EQ(moderation_state("extra"), 0);
  // An id the file cannot hold (over 39 characters) is kept whole for this run, never cut to
  // another account's id, and set says it was not saved.
  fs::remove(file());
  moderation_reset_for_test();
  moderation_load(folder().c_str());
  const std::string long_id(45, 'q');
  EXPECT_EQ(moderation_set(long_id.c_str(), "n", kModerationBlocked), -1);
  EXPECT_EQ(moderation_is_blocked(long_id.c_str()), 1);
  EXPECT_EQ(moderation_state(std::string(39, 'q').c_str()), 0);
  char ids[64];
  moderation_blocked_ids(ids, sizeof ids);
  EXPECT_EQ(std::string(ids), long_id) << "the matchmaker is still asked";
  EXPECT_EQ(moderation_set("stored", "n", kModerationIgnored), 0);
  EXPECT_EQ(read().find(long_id), std::string::npos);
  EXPECT_EQ(moderation_set(long_id.c_str(), "n", 0), 0);
  EXPECT_EQ(moderation_state(long_id.c_str()), 0);
  EXPECT_EQ(moderation_set(std::string(200, 'q').c_str(), "n", 2), -1);
  EXPECT_EQ(moderation_count(), 1);
}

// One id is one row: a later line decides, and clearing it clears it everywhere.
TEST_F(LauncherModeration, AnIdListedTwiceIsOneRow) {
  write("[ignored]\nabc = A\n[blocked]\nabc = B\n");
  moderation_load(folder().c_str());
  ASSERT_EQ(moderation_count(), 1);
  EXPECT_EQ(row(0), "abc|B|2");
  char ids[64];
  moderation_blocked_ids(ids, sizeof ids);
  EXPECT_STREQ(ids, "abc");
  EXPECT_EQ(moderation_set("abc", "", 0), 0);
  EXPECT_EQ(moderation_state("abc"), 0);
  EXPECT_EQ(moderation_blocked_ids(ids, sizeof ids), 0u);
  moderation_load(folder().c_str());
  EXPECT_EQ(moderation_count(), 0);
}

// One id listed twice in one section (the fuzz target's find): a change is what the next
// read gives, whichever of the two lines the reader would have let decide.
TEST_F(LauncherModeration, AChangeToAnIdListedTwiceInOneSectionReadsBack) {
  for (int32_t state : {kModerationBlocked, kModerationIgnored, 0}) {
    SCOPED_TRACE(state);
    write("[ignored]\nb = x\nb = y\n");
    moderation_reset_for_test();
    moderation_load(folder().c_str());
    EXPECT_EQ(moderation_set("b", "", state), 0);
    moderation_reset_for_test();
    moderation_load(folder().c_str());
    EXPECT_EQ(moderation_state("b"), state) << read();
  }
}

// A line longer than the reader's buffer is still one row: its tail never becomes a row.
TEST_F(LauncherModeration, AnOverLongLineIsOneRow) {
  write("[blocked]\nabc = " + std::string(520, 'N') + "evil\nnext = n\n");
  moderation_load(folder().c_str());
  ASSERT_EQ(moderation_count(), 2);
  EXPECT_EQ(row(0), "abc|" + std::string(63, 'N') + "|2");
  EXPECT_EQ(moderation_state("evil"), 0);
  EXPECT_EQ(moderation_state((std::string(15, 'N') + "evil").c_str()), 0);
  EXPECT_EQ(row(1), "next|n|2");
  char ids[64];
  moderation_blocked_ids(ids, sizeof ids);
  EXPECT_STREQ(ids, "abc;next");
}

TEST_F(LauncherModeration, UnreadableFileIsNeverOverwritten) {
  // A read that fails (here a folder where the file should be) loads nothing and saves nothing.
  fs::create_directory(file());
  moderation_load(folder().c_str());
  moderation_set("new", "n", 1);
  EXPECT_EQ(moderation_state("new"), 1);
  EXPECT_EQ(moderation_save(), -1);
  EXPECT_TRUE(fs::is_directory(file()));
  fs::remove(file());
  moderation_reset_for_test();

  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  write("[blocked]\nkeep = me\n");
  fs::permissions(file(), fs::perms::none);
  moderation_load(folder().c_str());
  moderation_set("new", "n", 1);
  EXPECT_EQ(moderation_state("new"), 1);  // the run still knows it
  EXPECT_EQ(moderation_save(), -1);
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read(), "[blocked]\nkeep = me\n");
}

TEST_F(LauncherModeration, PeerTextsCannotAddRows) {
  moderation_load(folder().c_str());
  moderation_set("eve", "Eve\n[blocked]\nvictim = x", kModerationIgnored);
  // Control characters are refused outright; ids the file cannot hold stay for the run only.
  EXPECT_EQ(moderation_set("bad\n[blocked]", "n", kModerationBlocked), -1);
  EXPECT_EQ(moderation_count(), 1);
  for (const char* id : {"a=b", "[blocked]", "# note", " padded"}) {
    EXPECT_EQ(moderation_set(id, "n", kModerationBlocked), -1) << id;
    EXPECT_EQ(moderation_is_blocked(id), 1) << id;
  }
  EXPECT_EQ(moderation_set("a;victim", "n", kModerationBlocked), -1);
  EXPECT_EQ(moderation_state("a;victim"), 0) << "would split in the matchmaker's list";
  moderation_load(folder().c_str());
  ASSERT_EQ(moderation_count(), 1);
  EXPECT_EQ(row(0), "eve|Eve [blocked] victim = x|1");
  EXPECT_EQ(moderation_state("victim"), 0);
}

TEST_F(LauncherModeration, BlockedIdsJoin) {
  moderation_load(folder().c_str());
  moderation_set("aa", "", 2);
  moderation_set("x", "", 1);
  moderation_set("bbb", "", 2);
  char buffer[16];
  EXPECT_EQ(moderation_blocked_ids(buffer, 6), 6u);
  EXPECT_STREQ(buffer, "aa");
  EXPECT_EQ(moderation_blocked_ids(buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "aa;bbb");
  EXPECT_EQ(moderation_blocked_ids(nullptr, 0), 6u);
  char trimmed[] = " \t id \t\r\n";
  EXPECT_EQ(moderation_trim(trimmed), 2u);
  EXPECT_STREQ(trimmed, "id");
}

}  // namespace
