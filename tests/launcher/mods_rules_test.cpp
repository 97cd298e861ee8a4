// The mod manager's rules without drawing: searches, the feature order, the integer
// editor's arithmetic, the author line, pattern lists, the link rule, "Enable all" /
// "Disable all" with its undo, the picker completions, and the host entry read by
// model_init.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "launcher/fake_mod_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/mods/mods_rules.h"
#include "launcher_fixture.h"

namespace {

using launcher_test::FakeMods;
using launcher_test::fake_put;

// The package starts zeroed, so fields not passed in, such as the author link count, stay 0 and
// the search sees nothing but the four texts given here.
ModPackage package(const char* name, const char* id, const char* author, const char* text) {
  ModPackage p{};
  fake_put(p.name, name);
  fake_put(p.id, id);
  fake_put(p.author, author);
  fake_put(p.description, text);
  return p;
}

// The rows fit a case-blind substring search over the package's texts joined by single blanks.
// "hud ann" matches because the id's end and the author meet at one blank, while "hudann" fails
// because the join is not seamless. "  ann" fails because no two blanks stand side by side in the
// joined text.
TEST(LauncherModsRules, PackageSearch) {
  const ModPackage p = package("Better HUD", "lumetide.hud", "ann", "Cleaner bars");
  struct Row {
    const char* search;
    bool match;
  } rows[] = {
      {"", true},           {"ANN", true},            {"hud ann", true},  // id, blank, author
      {"better hud", true}, {"cleaner BARS", true},   {" ann", true},
      {"ann ", true},       {"hudann", false},        {"bob", false},
      {"  ann", false},  // not trimmed
  };
  for (const Row& row : rows) EXPECT_EQ(mods_package_matches(row.search, &p), row.match) << row.search;
  // An empty search accepts before the package is looked at, so even a null package passes. With a
  // word to find, a null package is a plain no.
  EXPECT_TRUE(mods_package_matches(nullptr, nullptr));
  EXPECT_FALSE(mods_package_matches("x", nullptr));
}

// A tier is found by its word in any case and by a prefix such as "experi", but a tier's word must
// not bring up features of the other tiers.
TEST(LauncherModsRules, FeatureSearchFindsTiersByTheirWord) {
  FakeMods fake;
  const ModFeature& normal = fake.features[0];
  const ModFeature& experimental = fake.features[1];
  const ModFeature& developer = fake.features[2];
  for (const char* word : {"experimental", "Experimental", "EXPERIMENTAL", "experi"}) {
    EXPECT_TRUE(mods_feature_matches(word, &experimental)) << word;
    EXPECT_FALSE(mods_feature_matches(word, &normal)) << word;
    EXPECT_FALSE(mods_feature_matches(word, &developer)) << word;
  }
  EXPECT_TRUE(mods_feature_matches("developer", &developer));
  EXPECT_TRUE(mods_feature_matches("better hud", &normal)) << "the package name";
  EXPECT_TRUE(mods_feature_matches("interface", &normal)) << "the group";
  // This search spans two fields, so it matches only if the group follows the id with one blank
  // between them and case is ignored.
  EXPECT_TRUE(mods_feature_matches("cam.free camera", &experimental)) << "id and group joined";
  EXPECT_FALSE(mods_feature_matches("camera", &developer));
}

TEST(LauncherModsRules, FeatureOrderGroupNamePackageId) {
  auto feature = [](const char* group, const char* name, const char* package_id, const char* id) {
    ModFeature f{};
    fake_put(f.group, group);
    fake_put(f.name, name);
    fake_put(f.package_id, package_id);
    fake_put(f.id, id);
    return f;
  };
  // The input puts p.b before p.a and m2 before m1 on purpose. The sort is stable, so an order
  // that ignored the package id or the id would leave those pairs as they stand here and fail
  // below.
  std::vector<ModFeature> list = {
      feature("Camera", "Zoom", "p.b", "z"),  feature("Camera", "Zoom", "p.a", "z"),
      feature("", "Overlay", "p.c", "o"),     feature("Audio", "Mix", "p.a", "m2"),
      feature("Audio", "Mix", "p.a", "m1"),   feature("Camera", "Free", "p.z", "f"),
      feature("audio", "Aa", "p.a", "a"),  // byte-wise: lower case after upper
  };
  std::stable_sort(list.begin(), list.end(), mods_feature_order);
  const char* expected[][2] = {{"", "o"},       {"Audio", "m1"}, {"Audio", "m2"}, {"Camera", "f"},
                               {"Camera", "z"}, {"Camera", "z"}, {"audio", "a"}};
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_STREQ(list[i].group, expected[i][0]) << i;
    EXPECT_STREQ(list[i].id, expected[i][1]) << i;
  }
  EXPECT_STREQ(list[4].package_id, "p.a") << "same group and name: by package id";
  EXPECT_STREQ(list[5].package_id, "p.b");
  // Sorting needs a strict order: an element must not come before itself, or the standard sort's
  // behaviour is undefined.
  EXPECT_FALSE(mods_feature_order(list[0], list[0]));
}

// The whole text has to be a number, and the result is kept within the limits. Text that does not
// parse gives min, so "12x" gives 0 and not 12. A number too big for 64 bits counts as unparsable
// too: twenty nines in -3..100 give -3, whereas 250 in 0..100 is merely cut to 100.
TEST(LauncherModsRules, IntegerValueAndSnap) {
  struct Row {
    const char* text;
    int64_t min, max, value;
  } values[] = {
      {"37", 0, 100, 37},          {"abc", 0, 100, 0},  {"", 5, 100, 5},
      {"12x", 0, 100, 0},          {" 12", 0, 100, 0},  {"250", 0, 100, 100},
      {"-5", 0, 100, 0},           {"+7", 0, 100, 7},   {"99999999999999999999", -3, 100, -3},
      {"-9223372036854775808", INT64_MIN, 0, INT64_MIN}, {"7", 10, 5, 10},  // min wins
  };
  for (const auto& row : values)
    EXPECT_EQ(mods_integer_value(row.text, row.min, row.max), row.value) << row.text;

  // The value is first held to the range, then rounded down to a grid that starts at min, not at
  // zero. 105 in 0..100 with step 7 becomes 100, then 14 * 7 = 98; -7 from -10 with step 5 is 3
  // past the start and falls back to -10. A step of 0 or less leaves the value off any grid. The
  // INT64 rows have distances from min up to 2^64 - 1, which signed arithmetic cannot hold.
  struct Snap {
    int64_t value, min, max, step, result;
  } snaps[] = {
      {47, 0, 100, 10, 40},   {37, 0, 100, 10, 30},  {100, 0, 100, 10, 100}, {105, 0, 100, 7, 98},
      {5, 3, 100, 0, 5},      {5, 3, 100, -4, 5},    {-7, -10, 10, 5, -10},   {-200, -10, 10, 5, -10},
      {INT64_MAX, INT64_MIN, INT64_MAX, 2, INT64_MAX - 1},
      {0, INT64_MIN, INT64_MAX, 10, -8},  // 2^63 % 10 == 8: the grid from INT64_MIN
      {INT64_MIN, INT64_MIN, 0, 3, INT64_MIN},
      {INT64_MAX, 0, INT64_MAX, INT64_MAX, INT64_MAX},
  };
  for (const auto& s : snaps)
    EXPECT_EQ(mods_integer_snap(s.value, s.min, s.max, s.step), s.result) << s.value << " " << s.min;
}

TEST(LauncherModsRules, PatternsSplitDropsEmptyPieces) {
  using V = std::vector<std::string>;
  // Commas separate and empty pieces vanish, but blanks stay part of a pattern, as " *.b" in the
  // next check shows. Null reads as an empty list.
  EXPECT_EQ(mods_split_patterns("*.a,,*.b"), (V{"*.a", "*.b"}));
  EXPECT_EQ(mods_split_patterns(",*.a, *.b,"), (V{"*.a", " *.b"}));
  EXPECT_EQ(mods_split_patterns(""), V{});
  EXPECT_EQ(mods_split_patterns(",,"), V{});
  EXPECT_EQ(mods_split_patterns(nullptr), V{});
}

// The pieces put together give the author text back unchanged. Each carries the index of its link,
// or -1 for plain text.
TEST(LauncherModsRules, AuthorLineLinksEarliestNameFirst) {
  ModAuthorLink links[3]{};
  fake_put(links[0].name, "Bob");
  fake_put(links[0].url, "https://bob.example/");
  fake_put(links[1].name, "Ann");
  fake_put(links[1].url, "https://ann.example/");
  fake_put(links[2].name, "and");  // no URL: never a link
  // Position in the text decides, not position in the array: Ann is link 1 but comes out first.
  // The third entry's name does occur between the two, yet that stretch stays plain.
  auto pieces = mods_author_pieces("Ann and Bob", links, 3);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, "Ann");
  EXPECT_EQ(pieces[0].link, 1);
  EXPECT_EQ(pieces[1].text, " and ");
  EXPECT_EQ(pieces[1].link, -1);
  EXPECT_EQ(pieces[2].text, "Bob");
  EXPECT_EQ(pieces[2].link, 0);

  // Names match without regard to word ends, so "Bobby" splits into a linked "Bob" and a plain
  // "by".
  pieces = mods_author_pieces("by the team, Bobby", links, 2);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, "by the team, ");
  EXPECT_EQ(pieces[1].link, 0);
  EXPECT_EQ(pieces[2].text, "by");
  // Both names now start at position 0 of "Bob". Choosing "Bo" would leave a loose "b" as a second
  // piece, which the size check rules out.
  fake_put(links[1].name, "Bo");  // same place: the earlier link wins
  pieces = mods_author_pieces("Bob", links, 2);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].link, 0);
  // A negative count acts as no links, leaving the whole text as one piece. Empty text gives no
  // pieces at all, not one empty piece.
  EXPECT_EQ(mods_author_pieces("plain", links, -4).size(), 1u);
  EXPECT_TRUE(mods_author_pieces("", links, 2).empty());
}

TEST(LauncherModsRules, OnlyWebLinksOpen) {
  struct Row {
    const char* url;
    bool open;
  } rows[] = {{"https://example.org/hud", true}, {"http://example.org", true},
              {"file:///etc/passwd", false},     {"javascript:alert(1)", false},
              {"ftp://example.org", false},      {"/tmp", false},
              {"https://", false},               {"https://a b", false},
              {"HTTPS://example.org", false},    {"", false}};
  for (const Row& row : rows) EXPECT_EQ(mods_link_openable(row.url), row.open) << row.url;
  EXPECT_FALSE(mods_link_openable(nullptr));
}

TEST(LauncherModsRules, SealEndsOverlongTexts) {
  ModPackage p;
  // Filling the whole struct leaves no NUL in any text, so strlen would run past the fields if
  // mods_seal did not put an end in each one's last byte.
  std::memset(&p, 'x', sizeof p);
  p.author_link_count = 99;
  mods_seal(&p);
  EXPECT_EQ(std::strlen(p.name), sizeof p.name - 1);
  EXPECT_EQ(std::strlen(p.author_links[7].url), sizeof p.author_links[7].url - 1);
  // The count is cut to the array's size; kept at 99, a loop over the links would read beyond the
  // eighth.
  EXPECT_EQ(p.author_link_count, 8);
  ModOption o;
  std::memset(&o, 'y', sizeof o);
  mods_seal(&o);
  EXPECT_EQ(std::strlen(o.value), sizeof o.value - 1);
}

// The model holds a pointer to the fake's table, so changes a test makes to the fake take effect
// at once. The fake is declared first and therefore outlives the model.
class LauncherModsOperations : public launcher_test::LauncherFixture {
 protected:
  FakeMods fake;
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
  void SetUp() override {
    LauncherFixture::SetUp();
    model->mod_ops = &fake.ops;
  }
};

TEST_F(LauncherModsOperations, DisableAllUndoesOnARefusal) {
  // With all three features on, the first is switched off, the second refuses, and the first is
  // switched on again. The refused call is recorded as well, which is why the list has three
  // entries.
  fake.refuse_feature = "cam.free";
  EXPECT_FALSE(mods_set_all_features(model.get(), 0));
  const std::vector<std::string> expected = {"feature_enabled hud.bars 0", "feature_enabled cam.free 0",
                                             "feature_enabled hud.bars 1"};
  EXPECT_EQ(fake.calls, expected) << "the first switched back, the third never touched";
  EXPECT_EQ(fake.features[0].enabled, 1);
  EXPECT_EQ(fake.features[2].enabled, 1);
  EXPECT_STREQ(model->mods_status, "Free Camera cannot be switched.");

  fake.refuse_feature.clear();
  fake.calls.clear();
  // With the second feature already off, only the other two need a call. Enabling afterwards has
  // to bring back all three.
  fake.features[1].enabled = 0;
  EXPECT_TRUE(mods_set_all_features(model.get(), 0));
  EXPECT_EQ(fake.calls.size(), 2u) << "the one already off is skipped";
  EXPECT_STREQ(model->mods_status, "All mod features disabled. Changes apply on PLAY.");
  EXPECT_TRUE(mods_set_all_features(model.get(), 1));
  EXPECT_STREQ(model->mods_status, "All mod features enabled. Changes apply on PLAY.");
  for (const ModFeature& f : fake.features) EXPECT_EQ(f.enabled, 1);
}

TEST_F(LauncherModsOperations, AllFeaturesSkipsHiddenAndNeedsItsSlots) {
  // Hiding takes both the feature's own flag and the table's hide_restricted switch. A hidden
  // feature is passed over without counting as a failure.
  fake.features[1].restricted = 1;
  fake.ops.hide_restricted = 1;
  fake.error = "";
  EXPECT_TRUE(mods_set_all_features(model.get(), 0));
  EXPECT_EQ(fake.features[1].enabled, 1) << "hidden: never switched";

  // The first feature is off from the pass above, so the undo here must return it to off, not to
  // on.
  fake.refuse_feature = "debug.overlay";  // refused without a text: the general one
  fake.ops.last_error = nullptr;
  EXPECT_FALSE(mods_set_all_features(model.get(), 1));
  EXPECT_STREQ(model->mods_status, "The mod operation failed.");
  EXPECT_EQ(fake.features[0].enabled, 0) << "switched on, then back off";

  fake.ops.set_feature_enabled = nullptr;
  // The status is emptied first so that any message written by the next call would show.
  model->mods_status[0] = '\0';
  EXPECT_FALSE(mods_set_all_features(model.get(), 1));
  EXPECT_STREQ(model->mods_status, "") << "no slot: nothing changes";
  model->mod_ops = nullptr;
  EXPECT_FALSE(mods_set_all_features(model.get(), 1));
}

TEST_F(LauncherModsOperations, CompletionsReportInTheStatusLine) {
  // A null path is what a closed picker reports; it must not reach the table as an install.
  mods_on_installed(model.get(), nullptr);
  EXPECT_TRUE(fake.calls.empty()) << "cancelled: nothing";
  mods_on_installed(model.get(), "/mods/zoom.orvpak");
  EXPECT_STREQ(model->mods_status, "Package installed. Changes apply when you press PLAY.");
  EXPECT_EQ(fake.packages.size(), 4u);
  mods_on_installed(model.get(), "/mods/bad.orvpak");
  EXPECT_STREQ(model->mods_status, "Package manifest is damaged.");

  // The status names the label handed in, not the slot id "rom", and the path ends up in the first
  // slot of the second feature.
  mods_on_verified(model.get(), "lumetide.cam", "cam.free", "rom", "Camera data", "/d/cam.a");
  EXPECT_STREQ(model->mods_status, "Camera data verified. Changes apply on PLAY.");
  EXPECT_STREQ(fake.file_slots[1][0].path, "/d/cam.a");
  mods_clear_file_slot(model.get(), "lumetide.cam", "cam.free", "rom", "Camera data");
  EXPECT_STREQ(model->mods_status, "Camera data selection cleared. Changes apply on PLAY.");
  mods_on_verified(model.get(), "lumetide.cam", "cam.free", "refuse", "Extra folder", "/x");
  EXPECT_STREQ(model->mods_status, "The mod operation failed.") << "a refusal without text";
}

TEST_F(LauncherModsOperations, HostEntryReachesTheNextModel) {
  EXPECT_EQ(make_model()->mod_ops, nullptr) << "this product hands in no table";
  // The table set here carries over to later models. Clearing it in a destructor covers every way
  // out of the test, so no later test gets a pointer into this fixture's fake after it is gone.
  struct Reset {
    ~Reset() { launcher_set_mod_ops(nullptr); }
  } reset;
  launcher_set_mod_ops(&fake.ops);
  EXPECT_EQ(make_model()->mod_ops, &fake.ops);
  launcher_set_mod_ops(nullptr);
  EXPECT_EQ(make_model()->mod_ops, nullptr);
}

}  // namespace
