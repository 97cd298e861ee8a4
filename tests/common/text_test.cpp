// Fixed-buffer text copies, ASCII case folding and comparison, and trimming.
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

TEST(CommonText, CopyTextCutsAndTerminates) {
  struct Row {
    const char* text;
    size_t capacity;
    size_t max_bytes;
    const char* expected;
  };
  // The capacity includes the terminator, so 4 leaves room for "hel" and 1 for the terminator
  // alone. The byte limit counts text only, so 2 gives "he". A null text copies as an empty one.
  const Row rows[] = {
      {"hello", 16, SIZE_MAX, "hello"}, {"hello", 4, SIZE_MAX, "hel"}, {"hello", 16, 2, "he"},
      {nullptr, 8, SIZE_MAX, ""},        {"", 8, SIZE_MAX, ""},         {"x", 1, SIZE_MAX, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text ? row.text : "(null)");
    char buffer[16];
    // With no NUL left in the buffer, the comparison below can succeed only if the copy wrote its
    // own terminator.
    std::memset(buffer, 'Z', sizeof buffer);
    common::copy_text(buffer, row.capacity, row.text, row.max_bytes);
    EXPECT_STREQ(buffer, row.expected);
  }
}

TEST(CommonText, AsciiIequals) {
  EXPECT_TRUE(common::ascii_iequals("GameBoyAdvance", "gAMEbOYaDVANCE"));
  EXPECT_FALSE(common::ascii_iequals("gba ", "gba"));
  EXPECT_FALSE(common::ascii_iequals("gba", "gb"));
  EXPECT_FALSE(common::ascii_iequals(nullptr, "gba"));
  // The second bytes, 0x89 and 0xA9, are 0x20 apart just like an ASCII letter pair, so folding by
  // that bit without a range check would make them equal.
  EXPECT_FALSE(common::ascii_iequals("\xC3\x89", "\xC3\xA9"));  // only A-Z fold
}

TEST(CommonText, AsciiIequalsOverWholeViews) {
  using namespace std::string_literals;
  EXPECT_TRUE(common::ascii_iequals("ROM.Gba"s, "rom.gbA"s));
  // The s suffix keeps the bytes after the NUL. Stopping at the NUL would make these two equal,
  // while the full comparison reaches B against c.
  EXPECT_FALSE(common::ascii_iequals("a\0B"s, "a\0c"s));
  EXPECT_TRUE(common::ascii_iequals("a\0B"s, "A\0b"s));  // a NUL byte compares like any other
  EXPECT_FALSE(common::ascii_iequals("a"s, "a\0"s));
}

TEST(CommonText, LowerAsciiFoldsOnlyAToZ) {
  struct Row {
    std::string text;
    std::string expected;
  };
  const Row rows[] = {
      {"AbC-9Z", "abc-9z"},
      {"GaMe BOY 64", "game boy 64"},
      {"@[`{", "@[`{"},  // the bytes on either side of A-Z and a-z
      {"\xC3\x89T\xC9", "\xC3\x89t\xC9"},
      {std::string("N\0M", 3), std::string("n\0m", 3)},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(common::lower_ascii(row.text), row.expected);
    // The overload for a single character has to agree with the one for strings at each position.
    for (size_t i = 0; i < row.text.size(); ++i)
      EXPECT_EQ(common::lower_ascii(row.text[i]), row.expected[i]);
  }
}

TEST(CommonText, TrimDropsTheGivenBlanksAtTheChosenEnds) {
  struct Row {
    std::string_view text;
    std::string_view blanks;
    // What is left after trimming the front only, the back only and both ends.
    std::string_view front, back, both;
  };
  const std::string_view kWhite = common::kWhiteSpace;
  const std::string_view kTab = common::kSpaceTab;
  // Texts with a NUL inside are built with an explicit length, as the view would otherwise end at
  // that NUL. In the row that lists NUL as a blank, trimming the back drops the NUL, then the
  // space, and leaves "a".
  const Row rows[] = {
      {"  a b  ", kWhite, "a b  ", "  a b", "a b"},
      {" \t\r\n\f\vx\v\f\n\r\t ", kWhite, "x\v\f\n\r\t ", " \t\r\n\f\vx", "x"},
      {" \tx\r\n", kTab, "x\r\n", " \tx\r\n", "x\r\n"},  // CR and LF are no blanks here
      {"\r x \r", kTab, "\r x \r", "\r x \r", "\r x \r"},
      {"    ", kWhite, "", "", ""},
      {"", kWhite, "", "", ""},
      {"x", kWhite, "x", "x", "x"},
      {std::string_view("a \0", 3), std::string_view(" \0", 2), std::string_view("a \0", 3), "a",
       "a"},
      {std::string_view("\0a", 2), kWhite, std::string_view("\0a", 2), std::string_view("\0a", 2),
       std::string_view("\0a", 2)},  // NUL is not white space
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text));
    EXPECT_EQ(common::trim_front(row.text, row.blanks), row.front);
    EXPECT_EQ(common::trim_back(row.text, row.blanks), row.back);
    EXPECT_EQ(common::trim_view(row.text, row.blanks), row.both);
    EXPECT_EQ(common::trim_blanks(row.text, row.blanks), row.both);
  }
  EXPECT_EQ(common::trim_blanks("\t x \n"), "x");  // white space unless told otherwise
}

// Comparing data pointers shows that trimming narrows a view and copies nothing, so the text must
// outlive the result.
TEST(CommonText, TrimmedViewsPointIntoTheText) {
  const std::string text = "  ab  ";
  EXPECT_EQ(common::trim_front(text).data(), text.data() + 2);
  EXPECT_EQ(common::trim_back(text).data(), text.data());
  EXPECT_EQ(common::trim_view(text).data(), text.data() + 2);
  // An all-blank text trims to an empty view from either side, but the position differs: trimming
  // the front stops at the end of the text, offset 3, and trimming the back stops at its start.
  const std::string blank = "   ";
  EXPECT_EQ(common::trim_front(blank).data(), blank.data() + 3);
  EXPECT_EQ(common::trim_back(blank).data(), blank.data());
}

}  // namespace
