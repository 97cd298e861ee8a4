// The table of settings read both ways: every row's value, spelt as the table spells it,
// comes back the same through the command line and through the per-game TOML, and a value
// past a row's limits is refused with the row's message (the TOML leaves the field alone).
#include "session/config/game_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "gba/rom_header.h"
#include "session_test_util.h"
#include "test_support.h"

namespace velmora {
namespace {

using session_test::Argv;
using test_support::ScratchDir;

}  // namespace

void PrintTo(const SettingValue& v, std::ostream* os) {
  *os << "{number " << v.number << ", fraction " << v.fraction << ", text \"" << v.text << "\"}";
}

namespace {

// A value each kind can carry through both sources, away from the defaults.
SettingValue sample_for(const GameSetting& row) {
  switch (row.kind) {
    case SettingKind::kSwitch: return setting_number(row.switch_value);
    case SettingKind::kText: return setting_text("sample text");
    case SettingKind::kPath: return setting_text("/velmora/sample/file.bin");
    case SettingKind::kDigest: return setting_text("0123456789abcdef0123456789abcdef01234567");
    case SettingKind::kCrc32: return setting_number(0x89abcdef);
    case SettingKind::kInt:
      return setting_number(row.hi <= 65535 ? int64_t(row.hi) : int64_t(row.lo) + 1);
    case SettingKind::kBool: return setting_number(1);
    case SettingKind::kFraction: return setting_fraction(float((row.lo + row.hi) / 2));
    case SettingKind::kMargin: return setting_number(40);
    case SettingKind::kScreen: return setting_text("classic");
    case SettingKind::kSaveType: return setting_number(gba::kSaveTypeFlash128);
    case SettingKind::kSize: return setting_number(131072);
    case SettingKind::kLevel: return setting_number(int64_t(row.hi));
  }
  return {};
}

// A configuration whose field holds something else, so the read must write it.
GameConfig primed_away_from(const GameSetting& row, const SettingValue& value) {
  GameConfig cfg;
  SettingValue other = value;
  other.number ^= 1;
  other.fraction += 1.0f;
  other.text += "~";
  row.field.set(cfg, other);
  EXPECT_NE(row.field.get(cfg), value) << "the primed field already holds the sample";
  return cfg;
}

bool parse_arguments(const std::vector<std::string>& args, GameConfig& cfg, std::string* error) {
  Argv argv(args);
  return parse_command_line(argv.argc(), argv.argv(), cfg, error);
}

bool parse_toml_line(const ScratchDir& dir, const GameSetting& row, const std::string& value,
                     GameConfig& cfg, std::string* error) {
  const std::string path = dir.file("game.toml");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "[" << row.toml_section << "]\n" << row.toml_key << " = " << value << "\n";
  return game_config_parse(path, cfg, nullptr, error);
}

TEST(GameSettings, EveryRowRoundTripsThroughTheCommandLineAndTheToml) {
  ScratchDir dir("game_settings");
  for (const GameSetting& row : kGameSettings) {
    SCOPED_TRACE(std::string(row.name));
    if (!row.field.set) {
      EXPECT_FALSE(row.flag.empty()) << "a row without a field only steers the start of a run";
      continue;
    }
    const SettingValue value = sample_for(row);
    GameConfig from_cli = primed_away_from(row, value);
    GameConfig from_toml = from_cli;
    if (!row.flag.empty()) {
      const std::vector<std::string> args = game_setting_arguments(row, value);
      std::string error;
      EXPECT_TRUE(parse_arguments(args, from_cli, &error)) << error;
      EXPECT_EQ(row.field.get(from_cli), value) << args.front();
      for (bool GameConfig::*mark : row.cli_marks) {
        if (mark) {
          EXPECT_TRUE(from_cli.*mark);
        }
      }
    }
    if (!row.toml_key.empty()) {
      std::string error;
      EXPECT_TRUE(parse_toml_line(dir, row, game_setting_value_text(row, value), from_toml, &error))
          << error;
      EXPECT_EQ(row.field.get(from_toml), value);
    }
    if (!row.flag.empty() && !row.toml_key.empty()) {
      EXPECT_EQ(row.field.get(from_cli), row.field.get(from_toml));
    }
  }
}

// Values just past a row's limits, and whether the TOML ignores each (a TOML integer is
// saturated to 32 bits first, so one past INT32_MAX reads as INT32_MAX).
struct PastLimit {
  std::string text;
  bool toml_ignores;
};

std::vector<PastLimit> values_past_the_limits(const GameSetting& row) {
  std::vector<PastLimit> out;
  switch (row.kind) {
    case SettingKind::kInt:
    case SettingKind::kBool:
    case SettingKind::kMargin:
      out.push_back({std::to_string(int64_t(row.hi) + 1), row.hi < INT32_MAX});
      if (row.lo > INT32_MIN) out.push_back({std::to_string(int64_t(row.lo) - 1), true});
      break;
    case SettingKind::kFraction:
      out.push_back({std::to_string(row.hi + 0.5), true});
      out.push_back({std::to_string(row.lo - 0.125), true});
      break;
    default:
      break;
  }
  return out;
}

TEST(GameSettings, ValuesPastARowsLimitsAreRefusedOrIgnored) {
  const std::vector<PastLimit> volume = values_past_the_limits(game_setting("volume"));
  ASSERT_EQ(volume.size(), 2u);
  EXPECT_EQ(volume[0].text, "101");
  EXPECT_EQ(volume[1].text, "-1");

  ScratchDir dir("game_settings_limits");
  for (const GameSetting& row : kGameSettings) {
    for (const PastLimit& past : values_past_the_limits(row)) {
      SCOPED_TRACE(std::string(row.name) + " = " + past.text);
      if (!row.flag.empty()) {
        GameConfig cfg;
        std::string error;
        EXPECT_FALSE(parse_arguments({std::string(row.flag), past.text}, cfg, &error));
        EXPECT_EQ(error, row.invalid);
      }
      // A TOML boolean reads any text but "true" and "1" as off; the other kinds leave the
      // field as it was.
      if (!row.toml_key.empty() && row.kind != SettingKind::kBool && past.toml_ignores) {
        GameConfig cfg;
        row.field.set(cfg, sample_for(row));
        const SettingValue before = row.field.get(cfg);
        std::string error;
        EXPECT_TRUE(parse_toml_line(dir, row, past.text, cfg, &error)) << error;
        EXPECT_EQ(row.field.get(cfg), before);
      }
    }
  }
}

// The launcher names rows at compile time; these are the rows it hands its settings through.
TEST(GameSettings, LookupsFindTheirRows) {
  EXPECT_EQ(game_setting("sharp_filter").flag, "--sharp-filter");
  EXPECT_EQ(game_setting_for_toml("video", "sharp_filter"), &game_setting("sharp_filter"));
  EXPECT_EQ(game_setting_for_toml("video", "sharp-filter"), nullptr);
  EXPECT_EQ(game_setting_for_toml("Video", "sharp_filter"), nullptr);
  EXPECT_EQ(game_setting_for_toml("game", "default_region"), nullptr);
  EXPECT_EQ(game_setting_for_argument("--sharp-filter"), &game_setting("sharp_filter"));
  EXPECT_EQ(game_setting_for_argument("--fullscreen"), &game_setting("fullscreen"));
  EXPECT_EQ(game_setting_for_argument("--fullscreen=7"), &game_setting("fullscreen_mode"));
  EXPECT_EQ(game_setting_for_argument("--fullscreen="), &game_setting("fullscreen_mode"));
  EXPECT_EQ(game_setting_for_argument("--sharp"), nullptr);
  EXPECT_EQ(game_setting_arguments(game_setting("fullscreen_mode"), setting_number(2)),
            (std::vector<std::string>{"--fullscreen=2"}));
  EXPECT_EQ(game_setting_arguments(game_setting("gyro_sensitivity"), setting_fraction(1.5f)),
            (std::vector<std::string>{"--gyro-sensitivity", "1.500000"}));
  EXPECT_EQ(game_setting_arguments(game_setting("resize_view"), setting_number(0)),
            (std::vector<std::string>{"--resize-view"}));
  EXPECT_EQ(game_setting_arguments(game_setting("audio_shadow"), setting_number(1)),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora
