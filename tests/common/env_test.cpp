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
    bool on[10];
  };
  const EnvStyle styles[10] = {EnvStyle::kOnWhenNonZero, EnvStyle::kOnUnlessZero,
                               EnvStyle::kOnUnlessLeadingZero, EnvStyle::kSetNotZero,
                               EnvStyle::kSetNotLeadingZero, EnvStyle::kExactlyOne,
                               EnvStyle::kAnyValue, EnvStyle::kSetNotEmpty,
                               EnvStyle::kNonZeroNumber, EnvStyle::kNotOffWord};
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
  yield.set("0");
  dumps.set("1");
  EXPECT_FALSE(common::env_on("VELMORA_YIELD_ON_VBLANK"));
  EXPECT_TRUE(common::env_on("VELMORA_DEBUG_DUMPS"));
}

TEST(Env, CachedSwitchFollowsReset) {
  test_support::ScopedEnv verbose("VELMORA_SELFHEAL_VERBOSE", std::nullopt);
  static const common::EnvSwitch sw{"VELMORA_SELFHEAL_VERBOSE"};
  common::env_cache_reset();
  EXPECT_FALSE(common::env_switch_on(sw));
  verbose.set("1");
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
  const char* name = "VELMORA_AUDIO_DEVICE";
  test_support::ScopedEnv device(name, "mine");
  common::env_set_default(name, "0");
  EXPECT_EQ(common::env_get(name), "mine");
  common::env_unset(name);
  EXPECT_FALSE(common::env_is_set(name));
  common::env_set_default(name, "0");
  EXPECT_EQ(common::env_get(name), "0");
}

}  // namespace
