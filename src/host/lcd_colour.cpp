/*
 * Builds a colour lookup table for a chosen screen mode and runs RGB888 frames through it. For the
 * profile modes, chromaticities become RGB-to-XYZ matrices, these combine into one
 * source-to-target matrix, and each 15-bit colour is linearised, converted, lifted by the black
 * level and sRGB-encoded. The classic mode has its own fixed mixing formula and skips the
 * matrices. Raw and unknown modes yield no table, which the apply step treats as a plain copy. The
 * costly maths happens while building, so a frame needs only index arithmetic and lookups.
 */
#include "host/lcd_colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// The array index is stored directly as the mode, so the order must follow the kLcd constants, and
// the loop bound in lcd_colour_mode_parse must follow the length.
constexpr const char* kModeNames[] = {"raw", "unlit", "frontlit", "backlit", "classic"};

// A higher level raises the gamma and so darkens midtones: unlit at 0.7 gives 2.2 + 1.6 * 0.7 =
// 3.32. The default branch ignores level.
LcdProfile profile_for(LcdColourMode mode, double level) {
  switch (mode) {
    case kLcdUnlit:
      return {0.4925, 0.31, 0.315, 0.4825, 0.1625, 0.1925, 0.3127, 0.329,
              2.2 + 1.6 * level, 0.91, 0.055};
    case kLcdFrontlit:
      return {0.4925, 0.31, 0.315, 0.4825, 0.1625, 0.1925, 0.3127, 0.329,
              2.2 + 1.6 * level, 0.91, 0.03};
    default:
      return {0.6191, 0.3454, 0.3269, 0.6003, 0.1436, 0.0893, 0.3127, 0.329, 2.2, 0.935, 0.002};
  }
}

// Gamma, peak and black stay zero because lcd_colour_matrix reads only primaries and white point
// from the target.
LcdProfile target_for(int32_t target) {
  if (target == 1) return {0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329, 0, 0, 0};
  return {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329, 0, 0, 0};
}

// Adding 0.5 before truncation rounds to nearest, so 0.5 becomes 128. Clamping first keeps the
// cast within a byte.
uint8_t to_byte(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return static_cast<uint8_t>(static_cast<int>(v * 255.0 + 0.5));
}

// The sRGB transfer curve, also right for the Display P3 target, which shares it. The straight
// part near zero avoids the power curve's unbounded slope there.
double srgb_encode(double x) {
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

void fill_classic(uint8_t* table) {
  for (size_t i = 0; i < kLcdTableEntries; ++i) {
    const double r = std::pow(static_cast<double>(i & 31) / 31.0, 4.0);
    const double g = std::pow(static_cast<double>((i >> 5) & 31) / 31.0, 4.0);
    const double b = std::pow(static_cast<double>((i >> 10) & 31) / 31.0, 4.0);
    // The weights of a row can sum to more than 255: white gives red 305/255, about 1.196, which
    // the later power and scale bring to about 0.988, or byte 252.
    const double out[3] = {(255 * r + 50 * g + 0 * b) / 255, (10 * r + 230 * g + 30 * b) / 255,
                           (50 * r + 10 * g + 220 * b) / 255};
    for (int c = 0; c < 3; ++c) {
      const double v = std::pow(out[c], 0.45454545454545453) * 0.9107142857142857;
      table[i * 3 + c] = to_byte(v);
    }
  }
}

// Fills the table in index order, red in the lowest five bits. The matrix m must take linear
// source RGB to linear target RGB.
void fill_profile(uint8_t* table, const LcdProfile& src, const double m[9]) {
  for (size_t i = 0; i < kLcdTableEntries; ++i) {
    const unsigned v[3] = {static_cast<unsigned>(i & 31), static_cast<unsigned>((i >> 5) & 31),
                           static_cast<unsigned>((i >> 10) & 31)};
    double lin[3];
    for (int c = 0; c < 3; ++c) lin[c] = std::min(1.0, std::pow(v[c] / 31.0, src.gamma) * src.peak);
    for (int row = 0; row < 3; ++row) {
      double c = m[row * 3] * lin[0] + m[row * 3 + 1] * lin[1] + m[row * 3 + 2] * lin[2];
      // A colour outside the target's gamut can come out negative or above 1, so it is clipped
      // before the lift.
      c = std::clamp(c, 0.0, 1.0);
      // Lifts black while keeping white at 1. With unlit's black of 0.055, a zero input encodes to
      // byte 66.
      const double x = src.black + (1.0 - src.black) * c;
      table[i * 3 + row] = to_byte(srgb_encode(x));
    }
  }
}

}  // namespace

bool lcd_colour_mode_parse(const char* text, size_t length, LcdColourMode* mode) {
  if (!text || !mode) return false;
  for (int i = 0; i < 5; ++i) {
    // The length test comes first so that memcmp stays inside both strings; text therefore needs
    // no terminator.
    if (std::strlen(kModeNames[i]) == length && std::memcmp(kModeNames[i], text, length) == 0) {
      *mode = i;
      return true;
    }
  }
  return false;
}

void lcd_mat3_multiply(const double a[9], const double b[9], double out[9]) {
  // The product is built in a local so out may be the same array as a or b, as lcd_colour_matrix
  // relies on.
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::memcpy(out, r, sizeof(r));
}

// Divides the adjugate by the determinant, so m must be invertible. The result is copied last,
// which allows out to be m.
void lcd_mat3_inverse(const double m[9], double out[9]) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               k = m[8];
  const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  const double r[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                       (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                       (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
  std::memcpy(out, r, sizeof(r));
}

// Each primary becomes a column with Y = 1, then is scaled so that RGB (1,1,1) lands exactly on
// the white point. The y coordinates must be non-zero and the primaries must not lie on one line.
void lcd_rgb_to_xyz(const LcdProfile& p, double out[9]) {
  const double xs[3] = {p.rx, p.gx, p.bx};
  const double ys[3] = {p.ry, p.gy, p.by};
  double pm[9];
  for (int col = 0; col < 3; ++col) {
    pm[0 * 3 + col] = xs[col] / ys[col];
    pm[1 * 3 + col] = 1.0;
    pm[2 * 3 + col] = (1.0 - xs[col] - ys[col]) / ys[col];
  }
  const double w[3] = {p.wx / p.wy, 1.0, (1.0 - p.wx - p.wy) / p.wy};
  double inv[9];
  lcd_mat3_inverse(pm, inv);
  double s[3];
  for (int i = 0; i < 3; ++i) s[i] = inv[i * 3] * w[0] + inv[i * 3 + 1] * w[1] + inv[i * 3 + 2] * w[2];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[row * 3 + col] = pm[row * 3 + col] * s[col];
}

void lcd_colour_matrix(const LcdProfile& src, const LcdProfile& dst, double out[9]) {
  double src_xyz[9], dst_xyz[9], dst_inv[9];
  lcd_rgb_to_xyz(src, src_xyz);
  lcd_rgb_to_xyz(dst, dst_xyz);
  lcd_mat3_inverse(dst_xyz, dst_inv);
  // With equal white points no adaptation is needed. The built-in profiles all use 0.3127, 0.329
  // and so take this path.
  if (src.wx == dst.wx && src.wy == dst.wy) {
    lcd_mat3_multiply(dst_inv, src_xyz, out);
    return;
  }
  // Bradford adaptation: both whites are taken into cone-like responses, scaled by their ratio,
  // and taken back.
  static const double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                                      0.0367, 0.0389, -0.0685, 1.0296};
  double b_inv[9];
  lcd_mat3_inverse(kBradford, b_inv);
  const double ws[3] = {src.wx / src.wy, 1.0, (1.0 - src.wx - src.wy) / src.wy};
  const double wd[3] = {dst.wx / dst.wy, 1.0, (1.0 - dst.wx - dst.wy) / dst.wy};
  double diag[9] = {0};
  for (int k = 0; k < 3; ++k) {
    const double bs = kBradford[k * 3] * ws[0] + kBradford[k * 3 + 1] * ws[1] + kBradford[k * 3 + 2] * ws[2];
    const double bd = kBradford[k * 3] * wd[0] + kBradford[k * 3 + 1] * wd[1] + kBradford[k * 3 + 2] * wd[2];
    // Index k * 4 walks the diagonal: 0, 4, 8.
    diag[k * 4] = bd / bs;
  }
  double adapt[9];
  lcd_mat3_multiply(b_inv, diag, adapt);
  lcd_mat3_multiply(adapt, kBradford, adapt);
  lcd_mat3_multiply(dst_inv, adapt, out);
  lcd_mat3_multiply(out, src_xyz, out);
}

LcdColourLut lcd_colour_build_lut(const LcdColourSettings& settings) {
  LcdColourLut lut;
  if (settings.mode <= kLcdRaw || settings.mode > kLcdClassic) {  // unknown values: untouched
    lut.raw = true;
    return lut;
  }
  lut.table.reset(new uint8_t[kLcdTableEntries * 3]());
  if (settings.mode == kLcdClassic) {
    fill_classic(lut.table.get());
    return lut;
  }
  double level = settings.level;
  // A negative level asks for the mode's default, so this must precede the clamp, which would turn
  // it into 0.
  if (level < 0) {
    level = settings.mode == kLcdUnlit ? 0.7 : settings.mode == kLcdFrontlit ? 0.15 : 0.0;
  }
  level = std::clamp(level, 0.0, 1.0);
  const LcdProfile src = profile_for(settings.mode, level);
  double m[9];
  lcd_colour_matrix(src, target_for(settings.target), m);
  fill_profile(lut.table.get(), src, m);
  return lut;
}

void lcd_colour_apply(const LcdColourLut& lut, const uint8_t* src, uint8_t* dst, int width,
                      int height) {
  if (!src || !dst || width <= 0 || height <= 0) return;
  // Widening before multiplying keeps the size calculation out of int arithmetic.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  if (!lut.table) {
    if (src != dst) std::memmove(dst, src, bytes);
    return;
  }
  const uint8_t* table = lut.table.get();
  for (size_t i = 0; i < bytes; i += 3) {
    // Bytes (255, 128, 8) reduce to 31, 16 and 1, giving entry 31 + 512 + 1024 = 1567 and offset
    // 4701. The index is complete before dst is written, so converting in place works.
    const size_t idx = ((src[i] >> 3) | ((src[i + 1] >> 3) << 5) | ((src[i + 2] >> 3) << 10)) * 3;
    dst[i] = table[idx];
    dst[i + 1] = table[idx + 1];
    dst[i + 2] = table[idx + 2];
  }
}

}  // namespace velmora
