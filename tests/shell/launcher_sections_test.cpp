// config.ini's [Launcher] and [Solar] sections: reading with clamps, rewriting without
// touching the other sections, and refusing to rewrite a file that cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/launcher_sections.h"
#include "test_support.h"

using namespace velmora;

namespace {

using test_support::read_text;

// Binary mode matters here: the tests feed CRLF and lone CR, which have to reach the file
// unchanged.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Replaces config.ini and reads it into a fresh LauncherConfig, so a key the text does not mention
// comes out at its default.
LauncherConfig read_launcher_text(const test_support::ScratchDir& dir, const std::string& text) {
  write_text(dir.file("config.ini"), text);
  LauncherConfig cfg;
  read_launcher_section(dir.file("config.ini"), cfg);
  return cfg;
}

}  // namespace

// The writer takes its own section out of the middle, keeps the others in order and appends a
// complete new one at the end.
TEST(LauncherIni, RewriteKeepsOtherSectionsAndMovesOwnSectionLast) {
  test_support::ScratchDir dir("launcher_ini");
  write_text(dir.file("config.ini"),
             "[KeyMap]\r\nA = X\r\n\r\n[Launcher]\r\nscale = 5\r\nvolume = 40\r\n"
             "[Touch]\r\npad = 1\r\n\r\n\r\n");
  LauncherConfig cfg;
  read_launcher_section(dir.file("config.ini"), cfg);
  EXPECT_EQ(cfg.scale, 5);
  EXPECT_EQ(cfg.volume, 40);
  cfg.screen = 2;
  cfg.gyro_sensitivity = 0.25f;
  cfg.rom_patch_path = "patches/fix.ips";
  ASSERT_TRUE(write_launcher_section(dir.file("config.ini"), cfg));
  // CRLF becomes LF, and the blank lines at the end shrink to the single one that separates
  // sections. Undecided values are written as they are, as -1 or 0, so that the game can still
  // decide them later.
  EXPECT_EQ(read_text(dir.file("config.ini")),
            "[KeyMap]\nA = X\n\n[Touch]\npad = 1\n\n"
            "[Launcher]\n"
            "scale = 5\nfullscreen = 0\nlinear_filter = 0\nsharp_filter = -1\n"
            "affine_filter = -1\nscreen = frontlit\nvolume = 40\nskip_launcher = 0\n"
            "widescreen = 0\naspect_index = 0\nadaptive_view = 0\nnetplay_view = 0\n"
            "gyro_sensitivity = 0.25\nassist_tools = -1\nassist_fast_forward_multiplier = 0\n"
            "assist_rewind_key = 30\nassist_fast_key = 31\nassist_rewind_pad = 109\n"
            "assist_fast_pad = 111\nrom_patch_enabled = 0\nrom_patch_path = patches/fix.ips\n");

  // Round trip: what was written reads back the same.
  LauncherConfig again;
  read_launcher_section(dir.file("config.ini"), again);
  EXPECT_EQ(again.screen, 2);
  EXPECT_FLOAT_EQ(again.gyro_sensitivity, 0.25f);
  EXPECT_EQ(again.rom_patch_path, "patches/fix.ips");

  // A second rewrite leaves one copy of the section.
  ASSERT_TRUE(write_launcher_section(dir.file("config.ini"), again));
  const std::string text = read_text(dir.file("config.ini"));
  // The first and last occurrence coincide only if the header is there once, or not at all; the
  // exact text above already shows that it is written.
  EXPECT_EQ(text.find("[Launcher]"), text.rfind("[Launcher]"));
}

// Each row lists the values expected after reading; keys missing from the text must show their
// defaults, such as scale 3 and volume 100.
TEST(LauncherIni, ReadClampsAndHeaderMatching) {
  test_support::ScratchDir dir("launcher_ini");
  struct Case {
    const char* text;
    int scale, volume, fullscreen, screen, rom_patch_enabled;
    float gyro;
  };
  // Numbers are held to their range: scale 12 gives 8 and -1 gives 1, volume 150 gives 100, and a
  // number too long for an integer ends at the limit too. Choices are not: fullscreen 3 becomes 0,
  // not 2, and "Frontlit" with a capital is unknown and gives 0. "4x" reads as 4, nan as the
  // lowest sensitivity, and rom_patch_enabled counts only together with a path.
  const Case cases[] = {
      {"[Launcher]\nscale = 12\nvolume = 150\nfullscreen = 3\nscreen = Frontlit\n", 8, 100, 0, 0,
       0, 1.0f},
      {"[Launcher]\nscale = -1\nvolume = -5\nfullscreen = 2\nscreen = backlit\n", 1, 0, 2, 3, 0,
       1.0f},
      {"[Launcher] ; comment\nscale=4x\ngyro_sensitivity = 0.1\nrom_patch_enabled = 1\n", 4, 100,
       0, 0, 0, 0.25f},
      {"[Launcher]\nrom_patch_enabled = 1\nrom_patch_path = a.ips\ngyro_sensitivity = 9e99\n", 3,
       100, 0, 0, 1, 4.0f},
      {"[Launcher]\ngyro_sensitivity = nan\nvolume = 99999999999999999999\n", 3, 100, 0, 0, 0,
       0.25f},
      // Lower-case header and a later section: nothing of them counts.
      {"[launcher]\nscale = 6\n[Launcher]\nvolume = 7\n[Other]\nscale = 2\n", 3, 7, 0, 0, 0,
       1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LauncherConfig cfg = read_launcher_text(dir, c.text);
    EXPECT_EQ(cfg.scale, c.scale);
    EXPECT_EQ(cfg.volume, c.volume);
    EXPECT_EQ(cfg.fullscreen, c.fullscreen);
    EXPECT_EQ(cfg.screen, c.screen);
    EXPECT_EQ(cfg.rom_patch_enabled, c.rom_patch_enabled);
    EXPECT_FLOAT_EQ(cfg.gyro_sensitivity, c.gyro);
  }
}

TEST(LauncherIni, MissingFileReadsDefaultsAndWriteCreatesIt) {
  test_support::ScratchDir dir("launcher_ini");
  LauncherConfig cfg;
  cfg.scale = 99;  // unchanged and unclamped when there is nothing to read
  read_launcher_section(dir.file("config.ini"), cfg);
  EXPECT_EQ(cfg.scale, 99);
  SolarConfig solar;
  solar.manual = true;
  // The new file gets the [Solar] section alone, with every key written out, including the empty
  // zip.
  ASSERT_TRUE(write_solar_section(dir.file("config.ini"), solar));
  EXPECT_EQ(read_text(dir.file("config.ini")),
            "[Solar]\nzip = \ncountry = us\nsource = manual\nmanual_step = 0\nfull_sun = 900\n");
}

// Reading [Solar] keeps the entries it does not know, so that a later write can put them back.
TEST(LauncherIni, SolarRoundTripKeepsUnknownEntriesAndOtherSections) {
  test_support::ScratchDir dir("launcher_ini");
  write_text(dir.file("config.ini"),
             "[Solar]\nzip = 12345\ntheme = dark \n; note\nsource = manual\nmanual_step = 6\n"
             "[Launcher]\nscale = 2\n");
  SolarConfig solar;
  read_solar_section(dir.file("config.ini"), solar);
  EXPECT_EQ(solar.zip, "12345");
  EXPECT_EQ(solar.country, "us");
  EXPECT_TRUE(solar.manual);
  EXPECT_EQ(solar.manual_step, 6);
  solar.full_sun = 700;
  ASSERT_TRUE(write_solar_section(dir.file("config.ini"), solar));
  // [Solar] moves behind [Launcher]. The unknown "theme" entry follows the known keys with its
  // trailing blank intact, while the comment line is not carried over.
  EXPECT_EQ(read_text(dir.file("config.ini")),
            "[Launcher]\nscale = 2\n\n[Solar]\nzip = 12345\ncountry = us\nsource = manual\n"
            "manual_step = 6\nfull_sun = 700\ntheme = dark \n");
  LauncherConfig cfg;
  read_launcher_section(dir.file("config.ini"), cfg);
  EXPECT_EQ(cfg.scale, 2);
}

TEST(LauncherIni, UnreadableFileIsNotRewritten) {
  test_support::ScratchDir dir("launcher_ini");
  // Larger than the reader takes: rewriting would drop whatever it could not read.
  std::string big = "[KeyMap]\n";
  // One byte more than 16 MiB: 16 << 20 is 16777216, and the file has 16777217.
  big.resize((16u << 20) + 1, '#');
  write_text(dir.file("config.ini"), big);
  std::string error;
  // The refusal shows in the return value and the error text, and the size check below confirms
  // that the file was not cut or replaced.
  EXPECT_FALSE(write_launcher_section(dir.file("config.ini"), LauncherConfig{}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read_text(dir.file("config.ini")).size(), big.size());
}

// A path holding line breaks could otherwise add a [KeyMap] section of its own to the file. The
// writer cuts the value at the first break, leaving "a.ips".
TEST(LauncherIni, ValuesWithLineBreaksStayOneLine) {
  test_support::ScratchDir dir("launcher_ini");
  LauncherConfig cfg;
  cfg.rom_patch_path = "a.ips\n[KeyMap]\nA = B";
  ASSERT_TRUE(write_launcher_section(dir.file("config.ini"), cfg));
  const std::string text = read_text(dir.file("config.ini"));
  EXPECT_EQ(text.find("[KeyMap]"), std::string::npos);
  EXPECT_NE(text.find("rom_patch_path = a.ips\n"), std::string::npos);
}

// A lone CR ends a line for the reader as it does for the writer, so what one save writes
// reads back the same: the CR-separated line is two entries, not one value holding a CR that
// the next save would cut.
TEST(LauncherIni, LoneCarriageReturnEndsALineAndRoundTrips) {
  test_support::ScratchDir dir("launcher_ini_cr");
  // The scale of 7 lies within the range and differs from the default of 3, so it can only come
  // from the entry after the CR.
  const LauncherConfig first =
      read_launcher_text(dir, "[Launcher]\nrom_patch_path = /roms/x\rscale = 7\n");
  EXPECT_EQ(first.rom_patch_path, "/roms/x");
  EXPECT_EQ(first.scale, 7);
  ASSERT_TRUE(write_launcher_section(dir.file("config.ini"), first));
  LauncherConfig second;
  read_launcher_section(dir.file("config.ini"), second);
  EXPECT_EQ(second.rom_patch_path, first.rom_patch_path);
  EXPECT_EQ(second.scale, first.scale);
}
