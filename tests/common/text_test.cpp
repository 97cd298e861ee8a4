// Fixed-buffer text copies and ASCII case-blind comparison.
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CommonText, CopyTextCutsAndTerminates) {
  struct Row {
    const char* text;
    size_t capacity;
    size_t max_bytes;
    const char* expected;
  };
  const Row rows[] = {
      {"hello", 16, SIZE_MAX, "hello"}, {"hello", 4, SIZE_MAX, "hel"}, {"hello", 16, 2, "he"},
      {nullptr, 8, SIZE_MAX, ""},        {"", 8, SIZE_MAX, ""},         {"x", 1, SIZE_MAX, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text ? row.text : "(null)");
    char buffer[16];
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
  EXPECT_FALSE(common::ascii_iequals("\xC3\x89", "\xC3\xA9"));  // only A-Z fold
}

}  // namespace
