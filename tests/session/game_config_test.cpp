/*
 * Checks how a game's settings are gathered from TOML files, region overlays, the launch identity,
 * the command line and the environment. The tests climb through three entry points:
 * game_config_parse reads one file, game_config_load adds the overlays found beside it, and
 * game_config_setup layers the remaining sources on top. Input files are written into scratch
 * folders, so the expected paths and messages are built from those folders at run time. A later
 * source overwrites a field only when it gives a usable value, so many cases set a field twice and
 * look at which value survives.
 */
#include "session/config/game_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "gba/rom_header.h"
#include "session_test_util.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using session_test::Argv;
using test_support::ScopedEnv;
using test_support::ScratchDir;

// Creates the parent folder first, since an ofstream does not make folders. Binary mode keeps the
// bytes as given, which the cases with CRLF line ends, a byte-order mark and NUL bytes depend on.
void write_text(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// One file's text with the outcome expected from parsing it. The table in LineRules fills these in
// and the loop below it runs them.
struct TomlCase {
  const char* what;
  // A std::string and not a C string, because the binary case holds NUL bytes. That case passes
  // its length, 26, by hand: 4 raw bytes, 7 for the header line and 15 for the key line.
  std::string text;
  // A text that is not empty must contain an "@": the loop replaces the first one without looking,
  // and std::string::replace throws when find returns npos.
  std::string error;  // "" for success; "@" stands for the file's absolute path
  // May be null when there is no field to look at. It also runs after a failed parse, to see what
  // was stored before the error.
  std::function<void(const GameConfig&, const std::string& dir)> check;
};

TEST(GameConfigToml, LineRules) {
  // Both view_width and widescreen write the view_width field. The margin counts twice, so
  // widescreen = 40 gives 240 + 2 * 40 = 320, and the -1 that follows leaves the 320 standing.
  const std::vector<TomlCase> cases = {
      {"quoted hash is not a comment", "[rom]\npath = \"a#b.gba\" # the dump\n", "",
       [](const GameConfig& c, const std::string& d) { EXPECT_EQ(c.rom_path, d + "/a#b.gba"); }},
      {"after an odd quote the rest is never a comment",
       "[game]\nshort_name = x\"y # still value\n", "",
       [](const GameConfig& c, const std::string&) { EXPECT_EQ(c.short_name, "x\"y # still value"); }},
      {"bare and quoted TBD clear, tbd does not",
       "[rom]\nsha1 = AB\nsha1 = TBD\n[bios]\nsha1 = \"TBD\"\n[game]\nshort_name = tbd\n", "",
       [](const GameConfig& c, const std::string&) {
         // The first sha1 line stored a digest, so an empty field here means that TBD erases an
         // earlier value and is not merely skipped.
         EXPECT_EQ(c.rom_sha1, "");
         // This field has a digest by default, so the quoted TBD clears a default as well.
         EXPECT_EQ(c.bios_sha1, "");
         EXPECT_EQ(c.short_name, "tbd");
       }},
      {"digests are lower-cased, crc32 by the hex rule",
       "[rom]\nsha1 = \"ABCDEF0123\"\ncrc32 = 0x1234ABCD\n[bios]\ncrc32 = nope\n", "",
       [](const GameConfig& c, const std::string&) {
         EXPECT_EQ(c.rom_sha1, "abcdef0123");
         EXPECT_EQ(c.rom_crc32, 0x1234ABCDu);
         // Text that is not a hex number reads as 0 and the parse still succeeds, unlike a bad
         // save size, which fails the file.
         EXPECT_EQ(c.bios_crc32, 0u);
       }},
      {"section names are trimmed; a broken header is ignored",
       "[ video ]\nscreen = lcd\n[video\nsharp_filter = true\n", "",
       [](const GameConfig& c, const std::string&) {
         EXPECT_EQ(c.screen, "lcd");
         EXPECT_TRUE(c.sharp_filter);  // still in [video]
       }},
      {"booleans: exactly true or 1",
       "[video]\nresize_view = true\nsharp_filter = True\naffine_filter = yes\n"
       "[audio]\nshadow = 1\n[bios]\nhle = 1\nhle_keep_intro = false\nskip_intro = 0\n",
       "", [](const GameConfig& c, const std::string&) {
         EXPECT_TRUE(c.resize_view);
         EXPECT_FALSE(c.sharp_filter);
         EXPECT_FALSE(c.affine_filter);
         EXPECT_TRUE(c.audio_shadow);
         EXPECT_TRUE(c.bios_hle);
         EXPECT_FALSE(c.bios_hle_keep_intro);
         // The default is -1, so 0 shows that the line was read as an explicit off and not passed
         // over.
         EXPECT_EQ(c.bios_skip_intro, 0);
       }},
      {"view width below 240 is ignored", "[video]\nview_width = 200\n", "",
       [](const GameConfig& c, const std::string&) { EXPECT_EQ(c.view_width, 240); }},
      {"widescreen then view_width: the later line wins",
       "[video]\nwidescreen = 40\nview_width = 300\n", "",
       [](const GameConfig& c, const std::string&) { EXPECT_EQ(c.view_width, 300); }},
      {"widescreen margin", "[video]\nview_width = 300\nwidescreen = 40\nwidescreen = -1\n", "",
       [](const GameConfig& c, const std::string&) { EXPECT_EQ(c.view_width, 320); }},
      {"save size in hex and decimal, type in any case",
       "[save]\nsize = 0x8000\ntype = FLASH1M\n", "",
       [](const GameConfig& c, const std::string&) {
         EXPECT_EQ(c.save_size, 32768u);
         // The optional must hold a value before it is dereferenced. A failed ASSERT leaves only
         // this lambda, so the loop still goes on to the remaining cases.
         ASSERT_TRUE(c.save_type.has_value());
         // FLASH1M counts bits: 1 Mbit is 128 KiB, hence the 128 in the constant's name.
         EXPECT_EQ(*c.save_type, uint32_t(gba::kSaveTypeFlash128));
       }},
      {"empty save values are skipped", "[save]\nsize = 32768\nsize =\ntype = \"\"\npath = TBD\n", "",
       [](const GameConfig& c, const std::string&) {
         // The second size line has no value, so the 32768 from the first one stays. An empty size
         // is not the error that an unreadable one is.
         EXPECT_EQ(c.save_size, 32768u);
         EXPECT_FALSE(c.save_type.has_value());
         // TBD counts as no path. Resolved like an ordinary value, it would have become a file
         // named TBD in the configuration's folder.
         EXPECT_EQ(c.save_path, "");
       }},
      {"bad save size fails the file and stops there",
       "[game]\nshort_name = kept\n[save]\nsize = 32K\n[game]\nshort_name = never\n",
       "invalid [save].size value in @",
       [](const GameConfig& c, const std::string&) { EXPECT_EQ(c.short_name, "kept"); }},
      {"negative save size fails", "[save]\nsize = -1\n", "invalid [save].size value in @", nullptr},
      {"bad save type fails", "[save]\ntype = sram2\n",
       "invalid [save].type value \"sram2\" in @ (expected sram|eeprom|flash512|flash1m)", nullptr},
      {"paths resolve against the file's folder",
       "[rom]\npath = ../roms/g.gba\n[bios]\npath = /y/./g.bin\n[save]\npath = saves/lmt.sav\n", "",
       [](const GameConfig& c, const std::string& d) {
         // The file lies in <scratch>/cfg, so "../roms/g.gba" folds to <scratch>/roms/g.gba. The
         // roms folder is not created, so resolving a path must not need its target to exist.
         EXPECT_EQ(c.rom_path, fs::path(d).parent_path().string() + "/roms/g.gba");
         // An absolute path is not joined to the folder, but its "/./" is still folded away.
         EXPECT_EQ(c.bios_path, "/y/g.bin");
         EXPECT_EQ(c.save_path, d + "/saves/lmt.sav");
       }},
      // The launcher pass reads the [rom] and [bios] paths through this reader too, so the
      // launcher and the game agree on these.
      {"a path given twice: the later wins",
       "[rom]\npath = \"first.gba\"\npath = \"second.gba\"\n[bios]\npath = a.bin\npath = b.bin\n", "",
       [](const GameConfig& c, const std::string& d) {
         EXPECT_EQ(c.rom_path, d + "/second.gba");
         EXPECT_EQ(c.bios_path, d + "/b.bin");
       }},
      {"a header with blanks inside the brackets", "[ rom ]\npath = \"spaced.gba\"\n[ bios ]\npath = \"b.bin\"\n", "",
       [](const GameConfig& c, const std::string& d) {
         EXPECT_EQ(c.rom_path, d + "/spaced.gba");
         EXPECT_EQ(c.bios_path, d + "/b.bin");
       }},
      {"a comment holding quotes after a quoted path", "[rom]\npath = \"a.gba\" # note \"x\"\n", "",
       [](const GameConfig& c, const std::string& d) { EXPECT_EQ(c.rom_path, d + "/a.gba"); }},
      {"empty paths are skipped", "[rom]\npath = \"\"\n", "",
       [](const GameConfig& c, const std::string&) { EXPECT_EQ(c.rom_path, ""); }},
      {"CRLF line ends", "[game]\r\nshort_name = crlf\r\n[video]\r\nsharp_filter = true\r\n", "",
       [](const GameConfig& c, const std::string&) {
         EXPECT_EQ(c.short_name, "crlf");
         // A carriage return left on the value would give "true\r", which is not exactly true and
         // would read as off.
         EXPECT_TRUE(c.sharp_filter);
       }},
      {"a byte-order mark spoils the first header",
       "\xEF\xBB\xBF[game]\nshort_name = hidden\n[rom]\nsha1 = AA\n", "",
       [](const GameConfig& c, const std::string&) {
         // The mark's three bytes stand before the bracket, so the line does not open [game], and
         // short_name falls outside any section and is dropped.
         EXPECT_EQ(c.short_name, "");
         // Only the first header is lost: the file is still accepted and the next section is read
         // as usual.
         EXPECT_EQ(c.rom_sha1, "aa");
       }},
      {"keys before any section and unknown pairs are ignored",
       "short_name = early\n[game]\ntitle = x\n[extra]\nshort_name = no\n[game]\nshort_name\n", "",
       [](const GameConfig& c, const std::string&) { EXPECT_EQ(c.short_name, ""); }},
      {"key names are case-sensitive", "[Game]\nshort_name = a\n[game]\nShort_Name = b\n", "",
       [](const GameConfig& c, const std::string&) { EXPECT_EQ(c.short_name, ""); }},
      // A file that is not TOML at all is refused, not read as a configuration of no keys.
      {"text without one TOML line", "Morvessa notes\nnothing here is a setting\n",
       "config file is not TOML (no [section] or key = value line): @", nullptr},
      {"binary data", std::string("\x2e\x00\x00\xea[game]\nshort_name = x\n", 26),
       "config file is not TOML (it holds binary data): @", nullptr},
      {"comments and blank lines only are an empty configuration", "# nothing yet\n\n   \n", "", nullptr},
  };
  for (const TomlCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir("toml");
    // One level below the scratch folder, so that a "../" path in a case still points inside the
    // scratch folder.
    const std::string folder = (dir.path / "cfg").string();
    const std::string file = folder + "/game.toml";
    write_text(file, c.text);
    // Fresh for each case, so a value can come only from the defaults or from this case's text.
    GameConfig cfg;
    std::string error;
    const bool ok = game_config_parse(file, cfg, nullptr, &error);
    if (c.error.empty()) {
      EXPECT_TRUE(ok) << error;
    } else {
      std::string expected = c.error;
      expected.replace(expected.find('@'), 1, file);
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, expected);
    }
    // Outside the branch on purpose: after the bad save size, short_name must be "kept" from the
    // lines before it and not "never" from the lines after it.
    if (c.check) c.check(cfg, folder);
  }
}

// Outer blanks go first, then one pair of double quotes, and only if the text both starts and ends
// with one.
TEST(GameConfigToml, ValueTrimming) {
  EXPECT_EQ(config_trim_value("  \"quoted\"  "), "quoted");
  // A lone quote is first and last character at once, but it is not a pair and stays.
  EXPECT_EQ(config_trim_value("\""), "\"");
  EXPECT_EQ(config_trim_value("\"\""), "");
  EXPECT_EQ(config_trim_value("\"a\" b"), "\"a\" b");
  EXPECT_EQ(config_trim_value("'single'"), "'single'");
}

TEST(GameConfigLoad, MissingAndUnreadableFiles) {
  ScratchDir dir("load");
  // The default name may be absent: the defaults stand.
  const fs::path old_cwd = fs::current_path();
  // The default path is relative, so the test moves to an empty folder to make it missing. The
  // working folder belongs to the whole process, so the checks before it is restored use EXPECT:
  // an ASSERT could return early and leave later tests in the wrong folder.
  fs::current_path(dir.path);
  GameConfig cfg;
  std::string error;
  EXPECT_TRUE(game_config_load(cfg, &error)) << error;
  EXPECT_EQ(cfg.short_name, "");
  fs::current_path(old_cwd);

  cfg.config_path = dir.file("other.toml");
  // A path other than the default name must exist, and game_config_load reports it as an error.
  // game_config_setup, tested further down, turns the same message into a warning.
  EXPECT_FALSE(game_config_load(cfg, &error));
  EXPECT_EQ(error, "config file does not exist: " + cfg.config_path);

  cfg.config_path = "";
  // An empty path means no file to read, which succeeds.
  EXPECT_TRUE(game_config_load(cfg, &error));

  // A folder passes the existence check but cannot be read as a file, so it gets a different
  // message from a missing path.
  fs::create_directories(dir.path / "folder.toml");
  cfg.config_path = dir.file("folder.toml");
  EXPECT_FALSE(game_config_load(cfg, &error));
  EXPECT_EQ(error, "could not open config " + cfg.config_path);
}

TEST(GameConfigLoad, RegionOverlaysInOrder) {
  ScratchDir dir("overlay");
  const std::string d = dir.path.string();
  write_text(d + "/game.toml",
             "[game]\nshort_name = my_game\ndefault_region = EU\n[video]\nscreen = base\n");
  // Each overlay writes screen (so the last one read wins) and one field of its own.
  write_text(d + "/config/EU.toml",
             "[game]\ndefault_region = US\n[video]\nscreen = region\nsharp_filter = true\n"
             "[rom]\npath = eu.gba\n");
  write_text(d + "/config/my_game_EU.toml", "[video]\nscreen = named\naffine_filter = true\n");
  // The same short name with its underscore left out, read after the file that spells it in full.
  write_text(d + "/config/mygame_EU.toml", "[video]\nscreen = squeezed\nresize_view = true\n");
  // A decoy: EU.toml sets default_region to US while the overlays are being read. The region comes
  // from the base file, so this file must not have the last word on screen.
  write_text(d + "/config/US.toml", "[video]\nscreen = us\n");

  GameConfig cfg;
  cfg.config_path = d + "/game.toml";
  std::string error;
  ASSERT_TRUE(game_config_load(cfg, &error)) << error;
  EXPECT_EQ(cfg.screen, "squeezed");
  // Each of the three switches is set by a different overlay, so together they show that all three
  // files were read and that a later one keeps the fields it does not mention.
  EXPECT_TRUE(cfg.sharp_filter);
  EXPECT_TRUE(cfg.affine_filter);
  EXPECT_TRUE(cfg.resize_view);
  EXPECT_EQ(cfg.rom_path, d + "/config/eu.gba");  // against the overlay's own folder

  // Without the last two, the region file decides; a missing candidate is skipped.
  fs::remove(d + "/config/my_game_EU.toml");
  fs::remove(d + "/config/mygame_EU.toml");
  // A new object, because cfg already carries the values of the removed overlays.
  GameConfig cfg2;
  cfg2.config_path = d + "/game.toml";
  ASSERT_TRUE(game_config_load(cfg2, &error)) << error;
  EXPECT_EQ(cfg2.screen, "region");

  // A broken overlay fails the whole load.
  write_text(d + "/config/mygame_EU.toml", "[save]\nsize = lots\n");
  GameConfig cfg3;
  cfg3.config_path = d + "/game.toml";
  EXPECT_FALSE(game_config_load(cfg3, &error));
  // The message names the overlay that failed and not the base file.
  EXPECT_EQ(error, "invalid [save].size value in " + d + "/config/mygame_EU.toml");

  // No overlay at all: still fine.
  fs::remove_all(d + "/config");
  GameConfig cfg4;
  cfg4.config_path = d + "/game.toml";
  EXPECT_TRUE(game_config_load(cfg4, &error)) << error;
  EXPECT_EQ(cfg4.screen, "base");
}

TEST(GameConfigSetup, EnvironmentOverCommandLineOverTomlOverDefaults) {
  ScratchDir dir("layers");
  const std::string file = dir.file("lumetide.toml");
  write_text(file,
             "[game]\nshort_name = from_toml\n[rom]\nsha1 = BBBB\n[bios]\nhle = true\n"
             "skip_intro = true\n[video]\nwidescreen = 40\nresize_view = true\nscreen = toml\n");
  ScopedEnv hle("VELMORA_BIOS_HLE", "1");
  ScopedEnv skip("VELMORA_BIOS_SKIP_INTRO", "0");
  // Unset explicitly, so that a value in the environment of whoever runs the tests cannot change
  // the result.
  ScopedEnv resize("VELMORA_RESIZE_VIEW", std::nullopt);
  ScopedEnv touch("VELMORA_TOUCH_EMULATION", "");
  ScopedEnv density("VELMORA_VIEW_DENSITY", std::nullopt);
  ScopedEnv keep("VELMORA_BIOS_HLE_KEEP_INTRO", std::nullopt);
  // Port numbers end at 65535, so 70000 is refused and the command line's 5000 stays.
  ScopedEnv observe("VELMORA_TCP_OBSERVE", "70000");
  ScopedEnv zoom("VELMORA_VIEW_ZOOM", "2.5");

  // The three digests AAAA, BBBB and CCCC come from the identity, the TOML and the command line,
  // so the one left in the field tells which layer won.
  LaunchIdentity identity;
  identity.title = "Lumetide";
  identity.expected_rom_sha1 = "AAAA";
  identity.expected_rom_crc32 = 0x11223344;
  Argv args({"--config", file, "--no-bios-hle", "--view-width", "300", "--rom-sha1", "CCCC",
             "--touch-emulation", "--tcp-observe", "5000"});
  GameConfig cfg;
  std::string error;
  ASSERT_TRUE(game_config_setup(args.argc(), args.argv(), identity, cfg, &error)) << error;

  EXPECT_EQ(cfg.config_path, file);
  EXPECT_EQ(cfg.short_name, "from_toml");       // TOML over the launch identity
  EXPECT_EQ(cfg.rom_crc32, 0x11223344u);        // identity over the default
  EXPECT_EQ(cfg.rom_sha1, "cccc");              // command line over TOML
  // The TOML's widescreen = 40 would have given 320.
  EXPECT_EQ(cfg.view_width, 300);               // command line over TOML
  EXPECT_EQ(cfg.screen, "toml");                // TOML over the default
  EXPECT_EQ(cfg.scale, 3);                      // default
  EXPECT_TRUE(cfg.bios_hle);                    // environment over command line
  EXPECT_EQ(cfg.bios_skip_intro, 0);            // environment over TOML
  EXPECT_TRUE(cfg.resize_view);                 // unset variable leaves TOML's value
  EXPECT_FALSE(cfg.touch_emulation);            // empty value turns the option off
  EXPECT_EQ(cfg.tcp_observe_port, 5000);        // out-of-range variable is ignored
  EXPECT_FLOAT_EQ(cfg.view_zoom, 2.5f);

  {
    // Within the port range this time, so the variable beats the 5000 on the command line.
    ScopedEnv observe2("VELMORA_TCP_OBSERVE", "6000");
    ScopedEnv zoom2("VELMORA_VIEW_ZOOM", "5");
    GameConfig again;
    ASSERT_TRUE(game_config_setup(args.argc(), args.argv(), identity, again, &error)) << error;
    EXPECT_EQ(again.tcp_observe_port, 6000);
    // A zoom of 5 is dropped and not cut down to the largest allowed value; 2.5 was accepted
    // above, so a cut would have left at least that.
    EXPECT_FLOAT_EQ(again.view_zoom, 1.0f);
  }

  // Nothing at the configured path: the run goes on with the defaults and says so; without
  // a TOML digest the identity's digest is used, lower-cased.
  Argv plain({"--config", dir.file("none_here.toml")});
  GameConfig missing;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(game_config_setup(plain.argc(), plain.argv(), identity, missing, &error)) << error;
  // Compares the whole captured text, so any other output on stderr during this start would fail
  // the test too.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[velmora:runtime] config file does not exist: " + dir.file("none_here.toml") +
                "; running with the default configuration\n");
  EXPECT_EQ(missing.rom_sha1, "aaaa");
  EXPECT_EQ(missing.short_name, "Lumetide");
  EXPECT_EQ(missing.scale, 3);

  // Something that is there but cannot be read as a file ends the start.
  fs::create_directory(dir.file("folder.toml"));
  Argv folder({"--config", dir.file("folder.toml")});
  GameConfig unreadable;
  EXPECT_FALSE(game_config_setup(folder.argc(), folder.argv(), identity, unreadable, &error));
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // path after it open.
  EXPECT_EQ(error.rfind("could not open config ", 0), 0u) << error;

  // The same file loaded without trouble above, so the failure comes from the volume alone, one
  // past its limit of 100.
  Argv bad({"--config", file, "--volume", "101"});
  GameConfig rejected;
  EXPECT_FALSE(game_config_setup(bad.argc(), bad.argv(), identity, rejected, &error));
  EXPECT_EQ(error, "invalid --volume value (expected 0..100)");
}

TEST(GameConfigSetup, DefaultsOfTheRecord) {
  // Built without any reader, so these are the values a field keeps when no source sets it.
  const GameConfig cfg;
  EXPECT_EQ(cfg.config_path, "game.toml");
  EXPECT_EQ(cfg.bios_sha1, "300c20df6731a33952ded8c436f7f186d25d3492");
  EXPECT_EQ(cfg.frames, -1);
  EXPECT_EQ(cfg.steps, 16);
  EXPECT_EQ(cfg.volume, 100);
  EXPECT_FLOAT_EQ(cfg.gyro_sensitivity, 0.25f);
  // Neither 0 nor 1, so a setting that was never given can be told from an explicit off.
  EXPECT_EQ(cfg.bios_skip_intro, -1);
  EXPECT_EQ(cfg.view_width, 240);
  EXPECT_FALSE(cfg.save_type.has_value());
}

}  // namespace
}  // namespace velmora
