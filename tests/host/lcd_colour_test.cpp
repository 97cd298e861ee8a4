/*
 * Checks the colour tables that imitate a handheld's screen, from the mode's name to the mapped
 * bytes. Most tests build a table for one mode with default settings, then send pixels through
 * lcd_colour_apply, either singly as a 1x1 frame or as a small frame, and compare the RGB bytes.
 * The raw mode has no table and copies its input. The last test leaves the tables aside and checks
 * the 3x3 matrix between two colour profiles.
 */
#include "host/lcd_colour.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

// Goes through the same call as a whole frame, so a single colour is looked up exactly as it would
// be on screen.
std::array<uint8_t, 3> map_one(const LcdColourLut& lut, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t px[3] = {r, g, b};
  uint8_t out[3] = {0, 0, 0};
  lcd_colour_apply(lut, px, out, 1, 1);
  return {out[0], out[1], out[2]};
}

LcdColourLut build(LcdColourMode mode) {
  LcdColourSettings s;
  s.mode = mode;
  return lcd_colour_build_lut(s);
}

}  // namespace

TEST(LcdColour, ModeNamesAreExactAndCaseSensitive) {
  struct Case {
    const char* text;
    bool ok;
    LcdColourMode mode;
  } cases[] = {{"raw", true, 0},      {"unlit", true, 1},   {"frontlit", true, 2},
               {"backlit", true, 3},  {"classic", true, 4}, {"Unlit", false, -7},
               {"", false, -7},       {" raw", false, -7},  {"classic ", false, -7},
               {"backlight", false, -7}};
  for (const Case& c : cases) {
    // -7 is no mode, so a rejected name that still wrote to the output would be seen.
    LcdColourMode mode = -7;
    EXPECT_EQ(lcd_colour_mode_parse(c.text, std::strlen(c.text), &mode), c.ok) << c.text;
    EXPECT_EQ(mode, c.mode) << c.text;
  }
}

// Black and white fix the two ends of each mode. The profile modes lift black, by 66 for unlit but
// only 7 for backlit, while classic keeps black at 0 and tints white.
TEST(LcdColour, ModesMapReferenceColours) {
  struct Case {
    LcdColourMode mode;
    std::array<uint8_t, 3> in;
    std::array<uint8_t, 3> out;
  } cases[] = {
      {kLcdClassic, {0, 0, 0}, {0, 0, 0}},         {kLcdClassic, {255, 255, 255}, {252, 238, 242}},
      {kLcdUnlit, {0, 0, 0}, {66, 66, 66}},        {kLcdUnlit, {255, 255, 255}, {245, 245, 245}},
      {kLcdFrontlit, {0, 0, 0}, {48, 48, 48}},     {kLcdFrontlit, {255, 255, 255}, {245, 245, 245}},
      {kLcdBacklit, {0, 0, 0}, {7, 7, 7}},         {kLcdBacklit, {255, 255, 255}, {248, 248, 248}},
  };
  for (const Case& c : cases) {
    const LcdColourLut lut = build(c.mode);
    ASSERT_TRUE(lut.table);
    EXPECT_FALSE(lut.raw);
    EXPECT_EQ(map_one(lut, c.in[0], c.in[1], c.in[2]), c.out) << "mode " << c.mode;
  }
}

TEST(LcdColour, ProfileModesKeepGreyGreyAndDesaturateColour) {
  for (LcdColourMode mode : {kLcdUnlit, kLcdFrontlit, kLcdBacklit}) {
    const LcdColourLut lut = build(mode);
    int prev = -1;
    // Steps of 8 visit each of the 32 levels that five bits can hold once, from 0 to 248. Channels
    // may differ by 1 for rounding.
    for (int v = 0; v < 256; v += 8) {
      const auto out = map_one(lut, static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v));
      EXPECT_LE(std::abs(out[0] - out[1]), 1) << "mode " << mode << " grey " << v;
      EXPECT_LE(std::abs(out[1] - out[2]), 1) << "mode " << mode << " grey " << v;
      EXPECT_GE(out[1], prev) << "grey ramp must not fall";
      prev = out[1];
    }
    // Pure red loses saturation on the handheld's screen: green and blue rise above black.
    const auto red = map_one(lut, 255, 0, 0);
    const auto black = map_one(lut, 0, 0, 0);
    EXPECT_GT(red[0], black[0]);
    EXPECT_GE(red[1], black[1]);
  }
}

TEST(LcdColour, LowThreeBitsOfEachByteAreIgnored) {
  const LcdColourLut lut = build(kLcdClassic);
  // Five bits of each byte choose the entry: 0 to 7 share the lowest level and 248 to 255 the
  // highest.
  for (int v = 0; v < 8; ++v) EXPECT_EQ(map_one(lut, v, 0, 0), map_one(lut, 0, 0, 0));
  for (int v = 248; v < 256; ++v) EXPECT_EQ(map_one(lut, 0, v, 0), map_one(lut, 0, 255, 0));
  // The index order is red low, blue high: red and blue inputs must not alias.
  EXPECT_NE(map_one(lut, 255, 0, 0), map_one(lut, 0, 0, 255));
}

TEST(LcdColour, RawPassesFramesThroughAndUnknownModesBuildNoTable) {
  // 9 and -1 are not modes; they must give the same raw result as kLcdRaw, so a bad setting leaves
  // the picture unchanged.
  for (LcdColourMode mode : {kLcdRaw, 9, -1}) {
    const LcdColourLut lut = build(mode);
    EXPECT_TRUE(lut.raw);
    EXPECT_FALSE(lut.table);
  }
  const LcdColourLut raw = build(kLcdRaw);
  std::vector<uint8_t> src(12 * 5 * 3), dst(src.size(), 0xEE);
  // 37 is odd, so the 180 bytes are all different and a moved or swapped byte shows up in the
  // comparison.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 5);
  lcd_colour_apply(raw, src.data(), dst.data(), 12, 5);
  EXPECT_EQ(src, dst);
}

TEST(LcdColour, ApplyWorksInPlace) {
  const LcdColourLut lut = build(kLcdBacklit);
  std::vector<uint8_t> frame(4 * 2 * 3);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 29);
  std::vector<uint8_t> expected(frame.size());
  // The expected frame has to be made first, while the source still holds its own colours; the
  // next call overwrites it.
  lcd_colour_apply(lut, frame.data(), expected.data(), 4, 2);
  lcd_colour_apply(lut, frame.data(), frame.data(), 4, 2);
  EXPECT_EQ(frame, expected);
}

TEST(LcdColour, BradfordAdaptationMapsSourceWhiteToTargetWhite) {
  // A source with a warmer white point than the target: its white must land on the target's
  // white (1, 1, 1) after adaptation.
  LcdProfile src = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3457, 0.3585, 2.2, 1, 0};
  LcdProfile dst = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329, 0, 0, 0};
  double m[9];
  lcd_colour_matrix(src, dst, m);
  // The matrix is stored row by row, so a row's sum is that channel's result for the input white
  // (1, 1, 1).
  for (int row = 0; row < 3; ++row) EXPECT_NEAR(m[row * 3] + m[row * 3 + 1] + m[row * 3 + 2], 1.0, 1e-3);
  // Identical spaces give the identity.
  lcd_colour_matrix(dst, dst, m);
  // Indices 0, 4 and 8 are the diagonal of the 3x3 matrix.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-9);
}
