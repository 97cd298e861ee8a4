#include "common/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using common::EnvStyle;

TEST(Env, StylesDecideOn) {
  struct Case {
    const char* value;  // nullptr = unset
    bool non_zero, unless_zero, exactly_one, any;
  };
  const Case cases[] = {
      {nullptr, false, true, false, false}, {"", false, true, false, true},
      {"0", false, false, false, true},     {"00", false, true, false, true},
      {"1", true, true, true, true},        {"yes", true, true, false, true},
      {"01", false, true, false, true},     {"1 ", true, true, false, true},
  };
  const char* name = "VELMORA_TEST_ENV_STYLE";
  for (const Case& c : cases) {
    if (c.value) ::setenv(name, c.value, 1); else ::unsetenv(name);
    const std::string label = c.value ? c.value : "(unset)";
    EXPECT_EQ(common::env_on(name, EnvStyle::kOnWhenNonZero), c.non_zero) << label;
    EXPECT_EQ(common::env_on(name, EnvStyle::kOnUnlessZero), c.unless_zero) << label;
    EXPECT_EQ(common::env_on(name, EnvStyle::kExactlyOne), c.exactly_one) << label;
    EXPECT_EQ(common::env_on(name, EnvStyle::kAnyValue), c.any) << label;
  }
  ::unsetenv(name);
}

TEST(Env, CachedSwitchFollowsReset) {
  static const common::EnvSwitch sw("VELMORA_TEST_ENV_CACHED", EnvStyle::kOnWhenNonZero);
  ::unsetenv(sw.name);
  common::env_cache_reset();
  EXPECT_FALSE(common::env_switch_on(sw));
  ::setenv(sw.name, "1", 1);
  EXPECT_FALSE(common::env_switch_on(sw)) << "cached until reset";
  common::env_cache_reset();
  EXPECT_TRUE(common::env_switch_on(sw));
  common::env_unset(sw.name);  // unset resets the cache itself
  EXPECT_FALSE(common::env_switch_on(sw));
}

TEST(Env, NumbersParseWholeValues) {
  EXPECT_EQ(common::parse_u64_base0("0x10"), 16u);
  EXPECT_EQ(common::parse_u64_base0("010"), 8u);
  EXPECT_EQ(common::parse_u64_base0(" 42 "), 42u);
  EXPECT_FALSE(common::parse_u64_base0("12abc"));
  EXPECT_FALSE(common::parse_u64_base0("-1"));
  EXPECT_FALSE(common::parse_u64_base0(""));
  EXPECT_EQ(common::parse_i64_decimal("-5"), -5);
  EXPECT_EQ(common::parse_i64_decimal("010"), 10) << "decimal, not octal";
  EXPECT_FALSE(common::parse_i64_decimal("0x10"));
  EXPECT_EQ(common::parse_double_c_locale("1.5"), 1.5);
  EXPECT_FALSE(common::parse_double_c_locale("1,5"));
}

TEST(Env, PresetsNeverReplaceAndUnsetRemoves) {
  const char* name = "VELMORA_TEST_ENV_PRESET";
  ::setenv(name, "mine", 1);
  common::env_set_default(name, "0");
  EXPECT_EQ(common::env_get(name), "mine");
  common::env_unset(name);
  EXPECT_FALSE(common::env_is_set(name));
  common::env_set_default(name, "0");
  EXPECT_EQ(common::env_get(name), "0");
  ::unsetenv(name);
}

}  // namespace

// The widescreen and trace settings: a number other than 0 turns a switch on or replaces a
// default; unset, empty, 0 and text that is no number leave it off (or at the default).
TEST(Env, NonZeroNumberStyleAndDefaults) {
  struct Case {
    const char* value;  // nullptr = unset
    bool on;
    int64_t number_or_7;
    uint32_t u32_or_9;
  };
  const Case cases[] = {
      {nullptr, false, 7, 9},      {"", false, 7, 9},          {"0", false, 7, 0},
      {"0x0", false, 7, 0},        {"1", true, 1, 1},          {"0x10", true, 16, 16},
      {"010", true, 8, 8},         {"-3", true, -3, 9},        {"abc", false, 7, 9},
      {"1abc", false, 7, 9},       {"0x100000000", true, 0x100000000LL, 9},
      {"0xFFFFFFFF", true, 0xFFFFFFFFLL, 0xFFFFFFFFu},
  };
  const char* name = "VELMORA_TEST_ENV_NUMBER";
  for (const Case& c : cases) {
    if (c.value) ::setenv(name, c.value, 1); else ::unsetenv(name);
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(common::env_on(name, EnvStyle::kNonZeroNumber), c.on);
    EXPECT_EQ(common::env_nonzero_number_or(name, 7), c.number_or_7);
    EXPECT_EQ(common::env_u32_base0_or(name, 9), c.u32_or_9);
  }
  ::unsetenv(name);
  EXPECT_EQ(common::parse_i64_base0("-0x10"), -16);
  EXPECT_EQ(common::parse_i64_base0("-9223372036854775808"), INT64_MIN);
  EXPECT_FALSE(common::parse_i64_base0("9223372036854775808"));
  EXPECT_FALSE(common::parse_i64_base0("--1"));
}
