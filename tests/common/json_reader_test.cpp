// The minimal JSON reader: every error message with its offset, the nesting limit, strings
// and their escapes (surrogate pairs, lone surrogates, NUL bytes), members sorted with the
// last duplicate winning, the member accessors, locale independence and a mutation run.
#include "common/json_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "support/comma_locale.h"

using common::JsonValue;

namespace {

struct ParseCase {
  std::string text;
  bool ok;
  std::string error;  // when not ok
};

// Offsets count bytes from 0. Some errors point at the offending byte, as in "[1,]" where ']' is
// at 3; a bad literal points at its start; a bad escape points one past the wrong character.
// "1.2.3" is refused as one run of number characters ending at 5, while "0x10" is a complete 0
// with text behind it.
TEST(JsonReader, ErrorsCarryTheFirstFailureAndItsOffset) {
  const ParseCase cases[] = {
      {"", false, "unexpected end at offset 0"},
      {" \t\r\n", false, "unexpected end at offset 4"},
      {"[1,]", false, "expected value at offset 3"},
      {"{\"a\":1,}", false, "expected key at offset 7"},
      {"[1 2]", false, "expected , or ] at offset 3"},
      {"[", false, "unexpected end at offset 1"},
      {"trueX", false, "trailing characters after JSON value"},
      {"0x10", false, "trailing characters after JSON value"},
      {"true", true, ""},
      {"tru", false, "bad literal at offset 0"},
      {"[nul]", false, "bad literal at offset 1"},
      {"-", false, "bad number at offset 1"},
      {"1e", false, "bad number at offset 2"},
      {"1.2.3", false, "bad number at offset 5"},
      {"Nope", false, "expected value at offset 0"},
      {"[Infinity]", false, "expected value at offset 1"},
      {"\"abc", false, "unterminated string at offset 4"},
      {"\"ab\\", false, "unterminated string at offset 4"},
      {"\"\\x\"", false, "bad escape at offset 3"},
      {"\"\\u12\"", false, "short unicode escape at offset 3"},
      {"\"\\u12G4\"", false, "bad unicode escape at offset 6"},
      {"\"\\ud800\\u12\"", false, "short unicode escape at offset 9"},
      {"{\"a\" 1}", false, "expected : at offset 5"},
      {"{\"a\":1 \"b\":2}", false, "expected , or } at offset 7"},
      {"{1:2}", false, "expected key at offset 1"},
      {"{\"a\":[1,}", false, "expected value at offset 8"},
      {" {\"a\" : [ 1 , {\"b\" : null} ] } ", true, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh value for each case, so nothing from an earlier parse can hide a failure.
    JsonValue v;
    std::string error;
    EXPECT_EQ(common::json_parse_text(c.text, v, &error), c.ok);
    if (!c.ok) {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(JsonReader, SixtyFiveNestedLevelsParseAndSixtySixFail) {
  for (const char* pair : {"[]", "{}"}) {
    SCOPED_TRACE(pair);
    auto nested = [pair](int levels) {
      std::string text;
      // The innermost object gets a bare "{" so that it closes as an empty one: nested(2) gives
      // {"k":{}} for the "{}" pair.
      for (int i = 0; i < levels; ++i) text += pair[0] == '[' ? "[" : (i + 1 < levels ? "{\"k\":" : "{");
      for (int i = 0; i < levels; ++i) text += pair[1];
      return text;
    };
    JsonValue v;
    std::string error;
    EXPECT_TRUE(common::json_parse_text(nested(65), v, &error)) << error;
    JsonValue w;
    EXPECT_FALSE(common::json_parse_text(nested(66), w, &error));
    // Only the beginning is compared, since the offset depends on the pair: each outer object
    // level takes 5 bytes, an array level 1.
    EXPECT_EQ(error.rfind("nesting too deep at offset ", 0), 0u) << error;
  }
  JsonValue v;
  std::string error;
  EXPECT_FALSE(common::json_parse_text(std::string(66, '['), v, &error));
  // The 66th bracket stands at offset 65. The limit is reported there, before the reader gets to
  // the missing closing brackets.
  EXPECT_EQ(error, "nesting too deep at offset 65");
}

TEST(JsonReader, StringsDecodeEscapesAndCodePointsToUtf8) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud800")", "\xED\xA0\x80"},         // a lone surrogate is encoded as it is
      {R"("\ud800x")", "\xED\xA0\x80x"},
      {R"("\u20AC\u0041")", "\xE2\x82\xAC" "A"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    JsonValue v;
    ASSERT_TRUE(common::json_parse_text(c.text, v, nullptr));
    EXPECT_EQ(v.kind, JsonValue::kString);
    EXPECT_EQ(v.text, c.bytes);
  }
  // Raw control and high bytes are copied unchanged; the input may hold a NUL and need not end
  // in one.
  const std::string raw("\"\x01\xFF\0z\"", 6);
  JsonValue v;
  ASSERT_TRUE(common::json_parse_text(raw, v, nullptr));
  EXPECT_EQ(v.text, std::string("\x01\xFF\0z", 4));
  const char unterminated[] = {'1', '2', '5'};  // no NUL after the digits
  JsonValue n;
  ASSERT_TRUE(common::json_parse_text(std::string_view(unterminated, 2), n, nullptr));
  // The view covers two of the three digits, so 12 and not 125 shows that the reader stops at the
  // given length.
  EXPECT_EQ(n.number, 12.0);
}

TEST(JsonReader, MembersAreSortedAndTheLastDuplicateWins) {
  JsonValue v;
  ASSERT_TRUE(common::json_parse_text(R"({"b":1,"a":2,"ab":3,"b":4,"":5})", v, nullptr));
  ASSERT_EQ(v.kind, JsonValue::kObject);
  // Five pairs leave four members, as the second "b" replaces the first. The empty key is a normal
  // key and sorts first.
  ASSERT_EQ(v.members.size(), 4u);
  EXPECT_EQ(v.members[0].key, "");
  EXPECT_EQ(v.members[1].key, "a");
  EXPECT_EQ(v.members[2].key, "ab");
  EXPECT_EQ(v.members[3].key, "b");
  EXPECT_EQ(common::json_member(v, "b")->number, 4.0);
  EXPECT_EQ(common::json_member(v, "c"), nullptr);
  JsonValue array;
  ASSERT_TRUE(common::json_parse_text("[1,{\"x\":true},null]", array, nullptr));
  ASSERT_EQ(array.items.size(), 3u);
  EXPECT_EQ(common::json_member(array, "x"), nullptr) << "only objects have members";
  EXPECT_TRUE(common::json_member(array.items[1], "x")->boolean);
  EXPECT_EQ(array.items[2].kind, JsonValue::kNull);
}

TEST(JsonReader, MemberAccessorsConvertAndClamp) {
  JsonValue v;
  ASSERT_TRUE(common::json_parse_text(
      R"({"n":3.9,"neg":-3.9,"big":1e999,"small":-1e999,"huge":9.3e18,"hex":"0x10","oct":"010",)"
      R"("lead":" -5abc","word":"abc","flag":true,"plus":+1,"frac":.5})",
      v, nullptr));
  // Numbers are cut towards zero, and those beyond int64 stop at its ends, as 9.3e18 does above
  // about 9.22e18. Strings are read by their prefix, so "0x10" gives 16 and "010" gives 8. The
  // default 77 comes back for a missing member, a boolean or text without a number.
  const struct {
    const char* key;
    int64_t expected;
  } ints[] = {{"n", 3},        {"neg", -3},   {"big", INT64_MAX}, {"small", INT64_MIN}, {"huge", INT64_MAX},
              {"hex", 16},     {"oct", 8},    {"lead", -5},       {"word", 77},         {"flag", 77},
              {"missing", 77}, {"plus", 1}};
  for (const auto& c : ints) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(common::json_member_int(v, c.key, 77), c.expected);
  }
  EXPECT_EQ(common::json_member_number(v, "frac"), 0.5);
  // Unlike the integer accessor, this one does not convert strings.
  EXPECT_EQ(common::json_member_number(v, "hex"), 0.0);
  EXPECT_EQ(common::json_member_number(v, "missing"), 0.0);
  EXPECT_TRUE(std::isinf(common::json_member_number(v, "big")));
}

TEST(JsonReader, NumbersIgnoreTheProcessLocale) {
  test_support::CommaLocale comma;
  // The locale has to be built on the machine running the test, so its absence skips the test and
  // does not fail it.
  if (!comma.active) GTEST_SKIP() << "no locale with a decimal comma could be built (localedef)";
  JsonValue v;
  ASSERT_TRUE(common::json_parse_text("[0.5,1e-1,-2.25]", v, nullptr));
  // With a decimal comma in force, strtod would stop at the '.' and read this as 0.
  EXPECT_EQ(v.items[0].number, 0.5);
  EXPECT_EQ(v.items[1].number, 0.1);
  EXPECT_EQ(v.items[2].number, -2.25);
}

// Mutations of request lines never crash the reader (the sanitizer build runs this too);
// whatever it accepts is a complete value.
TEST(JsonReader, MutatedRequestsNeverBreakTheReader) {
  const std::string seeds[] = {
      R"({"cmd":"touch_drag","points":[[10,10],[50,10.5e1]],"space":"drawable"})",
      R"({"cmd":"touch_script","steps":[{"f":0,"phase":"down","x":-1.5,"y":"\u00e9\ud83d\ude00"}]})",
      R"([true,false,null,"\\\"",{"":[]}])",
  };
  const char alphabet[] = "{}[]\",:\\u0123456789abcdefeE+-. tnrfl\x01\xC3";
  // The fixed seed repeats the same mutations on every run, so a failing text can be reproduced.
  std::mt19937 rng(12345);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[round % 3];
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // An empty text takes position 0, which avoids a remainder by zero. Inserting there is
      // valid, while replacing and erasing check for an empty text first.
      const size_t at = text.empty() ? 0 : rng() % text.size();
      // The minus 1 leaves out the literal's closing NUL.
      const char c = alphabet[rng() % (sizeof alphabet - 1)];
      switch (rng() % 3) {
        case 0: if (!text.empty()) text[at] = c; break;
        case 1: text.insert(text.begin() + at, c); break;
        default: if (!text.empty()) text.erase(at, 1); break;
      }
    }
    JsonValue v;
    std::string error;
    if (common::json_parse_text(text, v, &error)) {
      ++accepted;
      // Result and message must agree: no message on success, always one on failure.
      EXPECT_TRUE(error.empty());
    } else {
      EXPECT_FALSE(error.empty()) << text;
    }
  }
  // Without this, a reader that refused everything would pass.
  EXPECT_GT(accepted, 0);
}

}  // namespace
