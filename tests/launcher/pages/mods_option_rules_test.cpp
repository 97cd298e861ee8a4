// A mod option row's decisions without a window: the editor by option type, the switch's
// reading of its value, and a choice row's entries and closed-combo text by what the host
// gives.
#include "launcher/pages/mods_option_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Both copies go through snprintf, so an overlong text is cut to its array and still terminated.
// An empty label makes an unlabelled choice.
ModChoice choice(const char* value, const char* label) {
  ModChoice c{};
  std::snprintf(c.value, sizeof c.value, "%s", value);
  std::snprintf(c.label, sizeof c.label, "%s", label);
  return c;
}

TEST(ModsOptionRules, EditorByType) {
  // Besides the four named types, the plain numbers 7 and -1 must give the integer editor, so an
  // unexpected type from a host still gets an editor.
  const struct {
    int32_t type;
    ModOptionEditor editor;
  } rows[] = {{kModOptionSwitch, kModEditSwitch},   {kModOptionChoice, kModEditChoice},
              {kModOptionInteger, kModEditInteger}, {kModOptionText, kModEditText},
              {7, kModEditInteger},                 {-1, kModEditInteger}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    ModOption o{};
    o.type = row.type;
    EXPECT_EQ(mods_option_editor(o), row.editor);
  }
}

TEST(ModsOptionRules, ASwitchIsOnOnlyForTrue) {
  EXPECT_TRUE(mods_switch_on("true"));
  // The match is exact: another case, a trailing space, the number 1 and an empty value all read
  // as off.
  for (const char* v : {"false", "", "TRUE", "1", "true "}) EXPECT_FALSE(mods_switch_on(v)) << v;
}

TEST(ModsOptionRules, ChoiceRowsAndTheShownText) {
  struct Row {
    const char* what;
    std::vector<ModChoice> host;
    int32_t refused;  // the index the host cannot give; -1 none
    int32_t count;    // the option's choice_count
    const char* value;
    std::vector<int32_t> indexes;  // the rows given
    int32_t selected;              // the index selected; -1 none
    const char* shown;
  };
  const std::vector<ModChoice> three = {choice("small", "Compact"), choice("wide", ""),
                                        choice("huge", "Huge")};
  const Row rows[] = {
      {"a labelled choice", three, -1, 3, "small", {0, 1, 2}, 0, "Compact"},
      {"an unlabelled choice shows its value", three, -1, 3, "wide", {0, 1, 2}, 1, "wide"},
      {"no match shows the value", three, -1, 3, "gone", {0, 1, 2}, -1, "gone"},
      {"a refused entry is left out", three, 0, 3, "small", {1, 2}, -1, "small"},
      {"the count limits the entries", three, -1, 2, "huge", {0, 1}, -1, "huge"},
      {"no entries", {}, -1, 0, "small", {}, -1, "small"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ModOption o{};
    o.type = kModOptionChoice;
    o.choice_count = row.count;
    // Plays the host. It returns false before touching *out, so a refused or out-of-range index
    // never reads the vector.
    const ModsChoiceFetch fetch = [&](int32_t i, ModChoice* out) {
      if (i == row.refused || i < 0 || size_t(i) >= row.host.size()) return false;
      *out = row.host[size_t(i)];
      return true;
    };
    const ModChoiceRows r = mods_choice_rows(o, row.value, fetch);
    ASSERT_EQ(r.rows.size(), row.indexes.size());
    // A row carries the host's index, not its own position: with entry 0 refused, the two rows
    // hold 1 and 2. An expected selection of -1 equals no index, so no row may be selected. The
    // refused entry's label was never fetched, which is why "small" is shown there and not
    // "Compact".
    for (size_t k = 0; k < r.rows.size(); ++k) {
      EXPECT_EQ(r.rows[k].index, row.indexes[k]);
      EXPECT_EQ(r.rows[k].selected, r.rows[k].index == row.selected);
    }
    EXPECT_EQ(r.shown, row.shown);
  }
  ModOption o{};
  // Two choices are announced but nothing can fetch them, so the shown text falls back to the
  // value.
  o.choice_count = 2;
  const ModChoiceRows none = mods_choice_rows(o, "x", nullptr);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.shown, "x");
}

TEST(ModsOptionRules, ChoicesAreSealed) {
  ModChoice wild{};
  // Filling both arrays to the last byte leaves no terminator, as a careless host might.
  std::memset(wild.value, 'v', sizeof wild.value);
  std::memset(wild.label, 'l', sizeof wild.label);
  ModOption o{};
  o.choice_count = 1;
  const ModChoiceRows r = mods_choice_rows(o, "v", [&](int32_t, ModChoice* out) {
    *out = wild;
    return true;
  });
  // One row must exist before it is indexed. A length below the array's size then proves that a
  // terminator was put inside the copy.
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_LT(std::strlen(r.rows[0].choice.value), sizeof wild.value);
  EXPECT_LT(std::strlen(r.rows[0].choice.label), sizeof wild.label);
}

}  // namespace
