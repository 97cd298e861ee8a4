// LCD colour correction: maps composed RGB888 frames to what a chosen kind of handheld
// screen would show, through one 32x32x32 table built once per window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora {

using LcdColourMode = int32_t;
constexpr LcdColourMode kLcdRaw = 0;
constexpr LcdColourMode kLcdUnlit = 1;
constexpr LcdColourMode kLcdFrontlit = 2;
constexpr LcdColourMode kLcdBacklit = 3;
constexpr LcdColourMode kLcdClassic = 4;

struct LcdColourSettings {
  int32_t mode = kLcdRaw;
  double level = -1.0;  // negative: the mode's default darkness level
  int32_t target = 0;   // 1 = Display P3 primaries, anything else sRGB
};

// A colour space: primaries and white point (CIE xy), gamma, peak level and black lift.
struct LcdProfile {
  double rx, ry, gx, gy, bx, by, wx, wy;
  double gamma, peak, black;
};

struct LcdColourLut {
  std::unique_ptr<uint8_t[]> table;  // 32768 entries x RGB, index r5 | g5 << 5 | b5 << 10
  bool raw = false;
};

constexpr size_t kLcdTableEntries = 32768;

// Exact, case-sensitive names "raw", "unlit", "frontlit", "backlit", "classic". False
// leaves *mode untouched.
bool lcd_colour_mode_parse(const char* text, size_t length, LcdColourMode* mode);

LcdColourLut lcd_colour_build_lut(const LcdColourSettings& settings);

// Both frames packed RGB888, width x height. Without a table the source is copied
// (overlap allowed); with one, each pixel is looked up by the top five bits of each byte.
void lcd_colour_apply(const LcdColourLut& lut, const uint8_t* src, uint8_t* dst, int width,
                      int height);

// Row-major 3x3 helpers, exposed for tests of the conversion maths.
void lcd_mat3_multiply(const double a[9], const double b[9], double out[9]);
void lcd_mat3_inverse(const double m[9], double out[9]);
void lcd_rgb_to_xyz(const LcdProfile& p, double out[9]);
void lcd_colour_matrix(const LcdProfile& src, const LcdProfile& dst, double out[9]);

}  // namespace velmora
