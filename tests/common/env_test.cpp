/*
 * Checks how the text of an environment variable becomes a switch, a number or a default. The
 * style table feeds values straight to the rule function; the later tests go through named
 * variables, whose style comes from the registry. Variables are changed through ScopedEnv objects
 * local to each test or loop pass. Plain lookups must see a change at once, whereas a cached
 * switch keeps its answer until the cache is reset.
 */
#include "common/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/scoped_env.h"

namespace {

using common::EnvStyle;

TEST(Env, StylesDecideOn) {
  // Columns: when non-zero, unless zero, unless leading zero, set and not zero, set and not
  // leading zero, exactly one, any value, set not empty, non-zero number, not an off word.
  struct Case {
    const char* value;  // nullptr = unset
    // Indexed like styles below, so a new style needs a column in every row, an entry there and a
    // higher loop bound.
    bool on[10];
  };
  const EnvStyle styles[10] = {EnvStyle::kOnWhenNonZero, EnvStyle::kOnUnlessZero,
                               EnvStyle::kOnUnlessLeadingZero, EnvStyle::kSetNotZero,
                               EnvStyle::kSetNotLeadingZero, EnvStyle::kExactlyOne,
                               EnvStyle::kAnyValue, EnvStyle::kSetNotEmpty,
                               EnvStyle::kNonZeroNumber, EnvStyle::kNotOffWord};
  // The near-zero rows separate the rules: "00" is not the exact text "0", so kOnUnlessZero stays
  // on, but its first character turns kOnUnlessLeadingZero off. "0x10" also starts with 0, yet
  // kNonZeroNumber reads it as 16 and is on.
  const Case cases[] = {
      {nullptr, {false, true, true, false, false, false, false, false, false, false}},
      {"", {false, true, true, true, true, false, true, false, false, true}},
      {"0", {false, false, false, false, false, false, true, true, false, false}},
      {"00", {false, true, false, true, false, false, true, true, false, true}},
      {"1", {true, true, true, true, true, true, true, true, true, true}},
      {"yes", {true, true, true, true, true, false, true, true, false, true}},
      {"01", {false, true, false, true, false, false, true, true, true, true}},
      {"1 ", {true, true, true, true, true, false, true, true, true, true}},
      {"off", {true, true, true, true, true, false, true, true, false, false}},
      {"0x10", {false, true, false, true, false, false, true, true, true, true}},
  };
  for (const Case& c : cases) {
    // A std::string must not be built from a null pointer, so the unset row gets a label of its
    // own.
    const std::string label = c.value ? c.value : "(unset)";
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(common::env_value_on(c.value, styles[i]), c.on[i]) << label << " style " << i;
    EXPECT_FALSE(common::env_value_on(c.value, EnvStyle::kPath)) << "values are no switches";
  }
}

TEST(Env, SwitchesReadTheirRuleFromTheRegistry) {
  // VELMORA_YIELD_ON_VBLANK is on unless exactly "0"; VELMORA_DEBUG_DUMPS only when "1".
  test_support::ScopedEnv yield("VELMORA_YIELD_ON_VBLANK", std::nullopt);
  test_support::ScopedEnv dumps("VELMORA_DEBUG_DUMPS", "yes");
  EXPECT_TRUE(common::env_on("VELMORA_YIELD_ON_VBLANK"));
  EXPECT_FALSE(common::env_on("VELMORA_DEBUG_DUMPS"));
  // Both answers flip with no cache reset in between, so env_on may not remember its earlier
  // result.
  yield.set("0");
  dumps.set("1");
  EXPECT_FALSE(common::env_on("VELMORA_YIELD_ON_VBLANK"));
  EXPECT_TRUE(common::env_on("VELMORA_DEBUG_DUMPS"));
}

TEST(Env, CachedSwitchFollowsReset) {
  test_support::ScopedEnv verbose("VELMORA_SELFHEAL_VERBOSE", std::nullopt);
  static const common::EnvSwitch sw{"VELMORA_SELFHEAL_VERBOSE"};
  // The switch is static and can keep an answer from an earlier pass of this test in the same
  // process; the reset makes the first check read the environment.
  common::env_cache_reset();
  EXPECT_FALSE(common::env_switch_on(sw));
  verbose.set("1");
  EXPECT_FALSE(common::env_switch_on(sw)) << "cached until reset";
  common::env_cache_reset();
  EXPECT_TRUE(common::env_switch_on(sw));
  common::env_unset(sw.name);  // unset resets the cache itself
  EXPECT_FALSE(common::env_switch_on(sw));
}

// Base 0 takes the base from the prefix, so "010" is 8 there and 10 in the decimal parser. Spaces
// around a number are accepted, other leftover text is not, and "-1" is refused instead of
// wrapping to a huge unsigned value.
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
  // The point is the decimal sign whatever the locale, and "1,5" fails as a whole instead of
  // giving 1.
  EXPECT_EQ(common::parse_double_c_locale("1.5"), 1.5);
  EXPECT_FALSE(common::parse_double_c_locale("1,5"));
}

TEST(Env, PresetsNeverReplaceAndUnsetRemoves) {
  const char* name = "VELMORA_AUDIO_DEVICE";
  test_support::ScopedEnv device(name, "mine");
  common::env_set_default(name, "0");
  EXPECT_EQ(common::env_get(name), "mine");
  // Once the variable is gone, the same preset that was ignored above takes effect.
  common::env_unset(name);
  EXPECT_FALSE(common::env_is_set(name));
  common::env_set_default(name, "0");
  EXPECT_EQ(common::env_get(name), "0");
}

}  // namespace

// The widescreen and trace settings: a number other than 0 turns a switch on or replaces a
// default; unset, empty, 0 and text that is no number leave it off (or at the default).
TEST(Env, NonZeroNumberStyleAndDefaults) {
  struct Case {
    const char* value;  // nullptr = unset
    bool on;
    // The fallbacks 7 and 9 differ from every number in the table, so a result shows whether the
    // default was used.
    int64_t number_or_7;
    uint32_t u32_or_9;
  };
  // Zero splits the two readers: "0" gives the default 7 from the first but a real 0 from the
  // second. The 32-bit reader falls back to 9 for "-3" and for 0x100000000, one past its largest
  // value 0xFFFFFFFF.
  const Case cases[] = {
      {nullptr, false, 7, 9},      {"", false, 7, 9},          {"0", false, 7, 0},
      {"0x0", false, 7, 0},        {"1", true, 1, 1},          {"0x10", true, 16, 16},
      {"010", true, 8, 8},         {"-3", true, -3, 9},        {"abc", false, 7, 9},
      {"1abc", false, 7, 9},       {"0x100000000", true, 0x100000000LL, 9},
      {"0xFFFFFFFF", true, 0xFFFFFFFFLL, 0xFFFFFFFFu},
  };
  const char* name = "VELMORA_WS_SIDECAR";  // a switch of this style
  for (const Case& c : cases) {
    test_support::ScopedEnv value(name, c.value);
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(common::env_on(name), c.on);
    EXPECT_EQ(common::env_nonzero_number_or(name, 7), c.number_or_7);
    EXPECT_EQ(common::env_u32_base0_or(name, 9), c.u32_or_9);
  }
  EXPECT_EQ(common::parse_i64_base0("-0x10"), -16);
  // The magnitude 2^63 fits only with the minus sign; the same digits without it are one above
  // INT64_MAX and are refused.
  EXPECT_EQ(common::parse_i64_base0("-9223372036854775808"), INT64_MIN);
  EXPECT_FALSE(common::parse_i64_base0("9223372036854775808"));
  EXPECT_FALSE(common::parse_i64_base0("--1"));
}
