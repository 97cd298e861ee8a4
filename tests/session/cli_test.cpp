/*
 * Table-driven checks of the command-line parser and the helpers around it. Most cases pass
 * through run_cases, which parses one argument list into a fresh GameConfig and compares the
 * outcome, the exact error text and the fields written. The remaining tests call the pre-scan for
 * the configuration path, the value-flag table and the number helpers directly. Error texts are
 * compared whole, so rewording a message in the parser means changing the matching rows here. Many
 * rows rest on GameConfig's defaults, so a changed default can fail them too.
 */
#include "session/config/cli.h"

#include <gtest/gtest.h>

#include <functional>

#include "session/config/game_config.h"
#include "session_test_util.h"

namespace velmora {
namespace {

using session_test::Argv;

// The error string doubles as the expected outcome: empty means the parse must return true,
// otherwise it must return false with exactly this text. A null check skips the field comparison.
struct ParseCase {
  std::vector<std::string> args;
  std::string error;  // empty: the parse must succeed
  std::function<void(const GameConfig&)> check;
};

// Uses EXPECT rather than ASSERT throughout, so one failing row does not hide the rows after it.
void run_cases(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    // The brackets make the argument boundaries visible in a failure trace: an empty argument
    // shows as [] and a trailing space as [16 ].
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    Argv args(c.args);
    // Built anew for each row, so a field the arguments do not touch still holds its default and
    // nothing carries over from the row before.
    GameConfig cfg;
    std::string error;
    const bool ok = parse_command_line(args.argc(), args.argv(), cfg, &error);
    if (c.error.empty()) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.error);
    }
    // Runs after a refused parse as well, which is how rows prove that a bad value left its field
    // alone.
    if (c.check) c.check(cfg);
  }
}

TEST(CommandLine, ValueFlagTableMatchesTheParser) {
  // Every listed flag takes its value (missing value reports that flag), and the table holds
  // every option the parser reads with a value.
  EXPECT_EQ(kCliValueFlags.front(), "--config");
  EXPECT_EQ(kCliValueFlags.back(), "--volume");
  for (std::string_view flag : kCliValueFlags) {
    // The flag stands alone as the last argument, so the parser has no value to take and has to
    // fail.
    Argv args({std::string(flag)});
    GameConfig cfg;
    std::string error;
    EXPECT_FALSE(parse_command_line(args.argc(), args.argv(), cfg, &error)) << flag;
    // --gyro-sensitivity reports its range even when the value is absent; the other listed flags
    // share the common missing-value text.
    const std::string expected = flag == "--gyro-sensitivity"
                                     ? "invalid --gyro-sensitivity value (expected 0.25..4.00)"
                                     : "missing value for " + std::string(flag);
    EXPECT_EQ(error, expected);
  }
  // Only the error pointer is filled in. A flag outside the table must give null and an internal
  // message, so a parser branch that reads a value for an unlisted flag shows up as a table
  // omission and not as a user's mistake.
  CliParseState st;
  std::string error;
  st.error = &error;
  EXPECT_EQ(take_value_arg(st, "--speed"), nullptr);
  EXPECT_EQ(error, "internal: value flag --speed is missing from kCliValueFlags");
}

TEST(CommandLine, PathAndDigestOptions) {
  // --save and --save-path fill the same field, so the later one wins and y.sav remains. Screen
  // names are case-sensitive: RAW is refused although raw is accepted, and a refused name leaves
  // the field empty. dir.gba/game.toml passes as a configuration file because .gba ends a folder
  // name there, not the whole path.
  run_cases({
      {{"--bios", "b.bin", "--rom", "--quiet"}, "", [](const GameConfig& c) {
         EXPECT_EQ(c.bios_path, "b.bin");
         EXPECT_EQ(c.rom_path, "--quiet");  // a value may begin with '-'
         // The --quiet token was consumed as the value of --rom, so it must not also act as a
         // switch.
         EXPECT_FALSE(c.quiet);
         EXPECT_TRUE(c.bios_path_from_cli);
         EXPECT_TRUE(c.rom_path_from_cli);
       }},
      {{"--bios-sha1", "ABCdef01", "--rom-sha1", "FFEE"}, "", [](const GameConfig& c) {
         // Digests are stored in lower case. Their length is not checked at this stage: the four
         // characters of FFEE are accepted.
         EXPECT_EQ(c.bios_sha1, "abcdef01");
         EXPECT_EQ(c.rom_sha1, "ffee");
       }},
      {{"--rom-crc32", "0x35AB"}, "", [](const GameConfig& c) { EXPECT_EQ(c.rom_crc32, 0x35ABu); }},
      {{"--rom-crc32", "35ab"}, "", [](const GameConfig& c) { EXPECT_EQ(c.rom_crc32, 0x35ABu); }},
      // A value that is no CRC-32 would switch the check off without a word: refused.
      {{"--rom-crc32", "35ab", "--rom-crc32", "zz"},
       "invalid --rom-crc32 value (expected up to 8 hexadecimal digits, 0x allowed)", nullptr},
      {{"--rom-crc32", "1FFFFFFFF"}, "invalid --rom-crc32 value (expected up to 8 hexadecimal digits, 0x allowed)",
       nullptr},
      {{"--rom-crc32", "0x"}, "invalid --rom-crc32 value (expected up to 8 hexadecimal digits, 0x allowed)", nullptr},
      {{"--rom-crc32", "0x0"}, "", [](const GameConfig& c) { EXPECT_EQ(c.rom_crc32, 0u); }},
      // A ROM passed as a bare word (a file manager's way) is named and pointed at --rom.
      {{"Hello World.GBA"},
       "a bare file name is read as the per-game configuration file, and Hello World.GBA looks like a ROM or "
       "BIOS image: to run it, pass --rom Hello World.GBA (or --bios Hello World.GBA)",
       nullptr},
      {{"other.toml", "--rom", "x.gba", "--bios", "b.bin"}, "", [](const GameConfig& c) { EXPECT_EQ(c.rom_path, "x.gba"); }},
      {{"dir.gba/game.toml"}, "", nullptr},
      {{"--rom-crc32", ""}, "", [](const GameConfig& c) { EXPECT_EQ(c.rom_crc32, 0u); }},
      {{"--dump-bmp", "a.bmp", "--dump-png", "a.png", "--load-state", "s.state", "--screen", "raw"},
       "", [](const GameConfig& c) {
         EXPECT_EQ(c.dump_bmp_path, "a.bmp");
         EXPECT_EQ(c.dump_png_path, "a.png");
         EXPECT_EQ(c.load_state_path, "s.state");
         EXPECT_EQ(c.screen, "raw");
       }},
      {{"--screen", "classic"}, "", [](const GameConfig& c) { EXPECT_EQ(c.screen, "classic"); }},
      {{"--screen", "vivid"}, "invalid --screen value (expected raw, unlit, frontlit, backlit or classic)",
       [](const GameConfig& c) { EXPECT_EQ(c.screen, ""); }},
      {{"--screen", "RAW"}, "invalid --screen value (expected raw, unlit, frontlit, backlit or classic)",
       nullptr},
      {{"--save", "x.sav", "--save-path", "y.sav"}, "",
       [](const GameConfig& c) { EXPECT_EQ(c.save_path, "y.sav"); }},
      {{"--save"}, "missing value for --save", nullptr},
      {{"--save-path"}, "missing value for --save-path", nullptr},
      {{"--rom"}, "missing value for --rom", nullptr},
      {{"--config"}, "missing value for --config", nullptr},
  });
}

TEST(CommandLine, NumericOptionsAndTheirRanges) {
  // Range checks must see the value before any narrowing to 32 bits. 4294967297 is 2^32 + 1 and
  // would wrap to 1, a valid scale; 0x100000000 would wrap to 0, a valid step count. --widescreen
  // n gives a view width of 240 + 2n: 8 gives 256, 1073741703 gives 2147483646, and one more would
  // give 2147483648, which no longer fits an int32_t. The nan row matters because NaN compares
  // false with both limits, so a test for "too small or too large" alone would let it in.
  run_cases({
      {{"--steps", "010"}, "", [](const GameConfig& c) {
         // A leading zero selects octal, so 010 is 8 and not 10.
         EXPECT_EQ(c.steps, 8);
         EXPECT_TRUE(c.steps_set);
       }},
      {{"--steps", "0x10"}, "", [](const GameConfig& c) { EXPECT_EQ(c.steps, 16); }},
      {{"--steps", "16 "}, "invalid --steps value (expected >= 0)", nullptr},
      {{"--steps", "-5"}, "invalid --steps value (expected >= 0)",
       [](const GameConfig& c) { EXPECT_FALSE(c.steps_set); }},
      {{"--frames", "0"}, "", [](const GameConfig& c) {
         EXPECT_EQ(c.frames, 0);
         // Zero is an accepted count, so the separate flag is what records that the option was
         // given.
         EXPECT_TRUE(c.frames_set);
       }},
      {{"--frames", "-1"}, "invalid --frames value (expected >= 0)",
       [](const GameConfig& c) { EXPECT_EQ(c.frames, -1); }},
      // Past the 32-bit range: refused like a negative count, never saturated.
      {{"--frames", "2147483647"}, "",
       [](const GameConfig& c) { EXPECT_EQ(c.frames, 2147483647); }},
      {{"--frames", "2147483648"}, "invalid --frames value (expected >= 0)",
       [](const GameConfig& c) { EXPECT_FALSE(c.frames_set); }},
      {{"--steps", "0x100000000"}, "invalid --steps value (expected >= 0)",
       [](const GameConfig& c) { EXPECT_FALSE(c.steps_set); }},
      {{"--steps", "99999999999999999999"}, "invalid --steps value (expected >= 0)", nullptr},
      {{"--scale", "4294967297"}, "invalid --scale value (expected 1..8)", nullptr},
      {{"--scale", "--quiet"}, "invalid --scale value (expected 1..8)", nullptr},
      {{"--scale", "8"}, "", [](const GameConfig& c) { EXPECT_EQ(c.scale, 8); }},
      {{"--scale", "0"}, "invalid --scale value (expected 1..8)", nullptr},
      {{"--scale", "9"}, "invalid --scale value (expected 1..8)", nullptr},
      {{"--tcp", "4370"}, "", [](const GameConfig& c) {
         EXPECT_EQ(c.tcp_port, 4370);
         // A port given with --tcp also turns quiet on, without --quiet on the command line.
         EXPECT_TRUE(c.quiet);
       }},
      {{"--tcp", "70000"}, "invalid --tcp value (expected a port up to 65535)",
       [](const GameConfig& c) { EXPECT_EQ(c.tcp_port, 0); }},
      {{"--tcp", "65535"}, "", [](const GameConfig& c) { EXPECT_EQ(c.tcp_port, 65535); }},
      {{"--tcp", "0"}, "", [](const GameConfig& c) { EXPECT_EQ(c.tcp_port, 0); }},
      {{"--tcp", "12x"}, "invalid --tcp value (expected a port up to 65535)", nullptr},
      {{"--tcp-observe", "65535"}, "",
       [](const GameConfig& c) { EXPECT_EQ(c.tcp_observe_port, 65535); }},
      {{"--tcp-observe", "70000"}, "invalid --tcp-observe port (expected 1..65535)",
       [](const GameConfig& c) { EXPECT_EQ(c.tcp_observe_port, 0); }},
      {{"--volume", "100"}, "", [](const GameConfig& c) { EXPECT_EQ(c.volume, 100); }},
      {{"--volume", "0x64"}, "", [](const GameConfig& c) { EXPECT_EQ(c.volume, 100); }},
      {{"--volume", "0"}, "", [](const GameConfig& c) { EXPECT_EQ(c.volume, 0); }},
      {{"--volume", "101"}, "invalid --volume value (expected 0..100)",
       [](const GameConfig& c) { EXPECT_EQ(c.volume, 100); }},
      {{"--volume", "-1"}, "invalid --volume value (expected 0..100)", nullptr},
      {{"--view-width", "240"}, "", [](const GameConfig& c) { EXPECT_EQ(c.view_width, 240); }},
      {{"--view-width", "239"}, "invalid --view-width value (expected >= 240)", nullptr},
      {{"--widescreen", "8"}, "", [](const GameConfig& c) { EXPECT_EQ(c.view_width, 256); }},
      {{"--widescreen", "1073741703"}, "",
       [](const GameConfig& c) { EXPECT_EQ(c.view_width, 2147483646); }},
      {{"--widescreen", "1073741704"}, "invalid --widescreen value (expected >= 0)", nullptr},
      {{"--widescreen", "-1"}, "invalid --widescreen value (expected >= 0)", nullptr},
      {{"--gyro-sensitivity", "4"}, "",
       [](const GameConfig& c) { EXPECT_FLOAT_EQ(c.gyro_sensitivity, 4.0f); }},
      {{"--gyro-sensitivity", "0.25"}, "",
       [](const GameConfig& c) { EXPECT_FLOAT_EQ(c.gyro_sensitivity, 0.25f); }},
      {{"--gyro-sensitivity", "1.5"}, "",
       [](const GameConfig& c) { EXPECT_FLOAT_EQ(c.gyro_sensitivity, 1.5f); }},
      {{"--gyro-sensitivity", "4.01"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)", nullptr},
      {{"--gyro-sensitivity", "inf"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)", nullptr},
      {{"--gyro-sensitivity", "nan"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)", nullptr},
      {{"--gyro-sensitivity", "1.0x"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)", nullptr},
      {{"--sharp-filter", "1", "--linear-filter", "1", "--affine-filter", "0"}, "",
       [](const GameConfig& c) {
         // Sharp and linear may both be on; the parser does not treat them as exclusive.
         EXPECT_TRUE(c.sharp_filter);
         EXPECT_TRUE(c.linear_filter);
         EXPECT_FALSE(c.affine_filter);
       }},
      {{"--linear-filter", "2"}, "invalid --linear-filter value (expected 0 or 1)", nullptr},
      {{"--sharp-filter", "2"}, "invalid --sharp-filter value (expected 0 or 1)", nullptr},
      {{"--affine-filter", "x"}, "invalid --affine-filter value (expected 0 or 1)", nullptr},
  });
}

TEST(CommandLine, SwitchesAndUnknownArguments) {
  // Unlike the numeric options above, --fullscreen=N clamps instead of refusing: 7 becomes 2 and
  // -3 becomes 0. Only text that is no number, including nothing after the equals sign, is an
  // error. The bare switch means 1.
  run_cases({
      {{}, "", nullptr},
      {{"--resize-view", "--touch-emulation", "--view-density", "--quiet"}, "",
       [](const GameConfig& c) {
         EXPECT_TRUE(c.resize_view);
         EXPECT_TRUE(c.touch_emulation);
         EXPECT_TRUE(c.view_density);
         EXPECT_TRUE(c.quiet);
       }},
      {{"--fullscreen"}, "", [](const GameConfig& c) { EXPECT_EQ(c.fullscreen, 1); }},
      {{"--fullscreen=7"}, "", [](const GameConfig& c) { EXPECT_EQ(c.fullscreen, 2); }},
      {{"--fullscreen=-3"}, "", [](const GameConfig& c) { EXPECT_EQ(c.fullscreen, 0); }},
      {{"--fullscreen="}, "invalid --fullscreen value (expected 0..2)", nullptr},
      {{"--fullscreen=on"}, "invalid --fullscreen value (expected 0..2)", nullptr},
      {{"--bios-hle", "--bios-hle-keep-intro", "--bios-skip-intro"}, "", [](const GameConfig& c) {
         EXPECT_TRUE(c.bios_hle);
         EXPECT_TRUE(c.bios_hle_keep_intro);
         EXPECT_EQ(c.bios_skip_intro, 1);
       }},
      {{"--bios-hle", "--no-bios-hle", "--no-bios-skip-intro"}, "", [](const GameConfig& c) {
         // Opposite switches are applied in order, so the last one decides.
         EXPECT_FALSE(c.bios_hle);
         EXPECT_EQ(c.bios_skip_intro, 0);
       }},
      {{"--window", "--no-window"}, "", [](const GameConfig& c) {
         EXPECT_FALSE(c.window);
         EXPECT_TRUE(c.window_set);
         // --window turned quiet on, and the later --no-window takes back the window but not
         // quiet.
         EXPECT_TRUE(c.quiet);
       }},
      {{"--no-window"}, "", [](const GameConfig& c) {
         EXPECT_TRUE(c.window_set);
         // Alone, --no-window marks the window choice as made and leaves quiet at its default.
         EXPECT_FALSE(c.quiet);
       }},
      {{"--help", "-h", "game.toml", "other.toml"}, "", nullptr},
      {{"-x"}, "unknown argument -x", nullptr},
      {{"--Quiet"}, "unknown argument --Quiet", nullptr},
      {{""}, "unknown argument ", nullptr},
      // Fields written before the rejected argument keep their values; later ones are not read.
      {{"--scale", "4", "--bogus", "--volume", "5"}, "unknown argument --bogus",
       [](const GameConfig& c) {
         EXPECT_EQ(c.scale, 4);
         // 100 is the default volume, which shows that --volume 5 was not reached.
         EXPECT_EQ(c.volume, 100);
       }},
  });
}

// The pre-scan reports no errors. An unknown -x or a --config without a value is passed over here,
// while parse_command_line refuses the same input.
TEST(CommandLine, PreScanFindsOnlyTheConfigurationPath) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // --config and a bare word compete for the same path and the last one wins. In the --scale row
  // the 3 belongs to the option, so x.toml is the first bare word.
  const Case cases[] = {
      {{}, "game.toml"},
      {{"--config", "a.toml"}, "a.toml"},
      {{"game.toml", "other.toml"}, "other.toml"},
      {{"--rom", "bare.gba"}, "game.toml"},        // a value is stepped over
      {{"--scale", "3", "x.toml", "--quiet"}, "x.toml"},
      {{"--config"}, "game.toml"},                 // no value: ignored here
      {{"--config", "a.toml", "b.toml"}, "b.toml"},
      {{"-x", "--fullscreen=2"}, "game.toml"},
  };
  for (const Case& c : cases) {
    Argv args(c.args);
    // Preset because the scan writes the path only when it finds one; rows expecting game.toml
    // check that it stays untouched.
    std::string path = "game.toml";
    find_config_arg(args.argc(), args.argv(), path);
    // The guard keeps the row with no arguments from indexing an empty vector.
    EXPECT_EQ(path, c.expected) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(CommandLine, NumberHelpers) {
  int32_t n = 0;
  // Leading blanks are accepted, whereas the trailing blank in "16 " is refused above.
  EXPECT_TRUE(parse_int_arg(std::string(" -12"), n));
  EXPECT_EQ(n, -12);
  EXPECT_TRUE(parse_int_arg(std::string("99999999999"), n));
  EXPECT_EQ(n, INT32_MAX);  // saturates, the caller's range check applies
  EXPECT_TRUE(parse_int_arg(std::string("-99999999999"), n));
  EXPECT_EQ(n, INT32_MIN);
  // A known value, so the check after the four refused texts can show that a failed parse leaves
  // the output alone.
  n = 7;
  EXPECT_FALSE(parse_int_arg(std::string(""), n));
  EXPECT_FALSE(parse_int_arg(std::string("0x"), n));
  EXPECT_FALSE(parse_int_arg(std::string("12a"), n));
  // The explicit length 3 keeps the embedded NUL, at which a C string would end and read as a
  // valid 1. The literal is split so that \0 and 2 do not merge into one octal escape.
  EXPECT_FALSE(parse_int_arg(std::string("1\0" "2", 3), n));
  EXPECT_EQ(n, 7);

  int32_t width = 0;
  // Zero extra columns would be a valid width of 240, so the refusal comes from the null output
  // pointer.
  EXPECT_FALSE(widescreen_to_view_width(0, nullptr));
  EXPECT_TRUE(widescreen_to_view_width(40, &width));
  EXPECT_EQ(width, 320);

  // Returns 0 for empty and for malformed text alike, so the result alone cannot tell a bad value
  // from a real zero. The option parser has to refuse "0x" by itself, as the rows above require.
  EXPECT_EQ(parse_crc32_text(""), 0u);
  EXPECT_EQ(parse_crc32_text("0x"), 0u);
  EXPECT_EQ(parse_crc32_text("0XFFFFFFFF"), 0xFFFFFFFFu);

  const char* words[] = {"lumetide", "--save", "s.bin", "--config", "a.toml", "rom.gba", nullptr};
  // A count of 6 includes rom.gba and a count of 5 cuts it off, leaving s.bin only as the value of
  // --save. The cast fits the char** signature; the literals must not be written to.
  EXPECT_EQ(bare_image_argument(6, const_cast<char**>(words)), "rom.gba");
  EXPECT_EQ(bare_image_argument(5, const_cast<char**>(words)), "") << "values of options are not bare words";
}

}  // namespace
}  // namespace velmora
