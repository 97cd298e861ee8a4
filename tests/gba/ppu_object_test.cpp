// Objects in the scanline compositor: regular and affine placement, flips, sizes, tile mapping,
// priorities against backgrounds and each other, and the bitmap-mode tile rule.
#include <gtest/gtest.h>

#include <vector>

#include "ppu_fixture.h"

namespace {

using ppu_test::bgr;
using ppu_test::rgb_of;
using ppu_test::Rgb;
using ppu_test::Video;

constexpr uint32_t kObjTiles = 0x10000;
constexpr uint16_t kBackdrop = bgr(2, 4, 6);

uint16_t obj_colour(uint32_t i) { return bgr(i & 31, 31 - (i & 31), (i >> 5) * 4 + 3); }
uint8_t nibble_at(uint32_t x, uint32_t y) { return uint8_t(1 + (x + 3 * y) % 15); }

struct Scene : Video {
  Scene() {
    bg_pal(0, kBackdrop);
    for (uint32_t i = 0; i < 256; ++i) obj_pal(i, obj_colour(i));
    hide_all_objects();
    dispcnt(0x1040);  // objects on, one-dimensional mapping
  }
  Rgb obj(uint32_t index) const { return rgb_of(obj_colour(index)); }
  using Video::obj;
  Rgb backdrop() const { return rgb_of(kBackdrop); }
};

TEST(PpuObject, RegularObjectWithFlips) {
  for (uint16_t flips : {0x0000, 0x1000, 0x2000, 0x3000}) {
    SCOPED_TRACE(flips);
    Scene s;
    uint8_t t[8][8];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) t[y][x] = nibble_at(x, y);
    s.tile4(kObjTiles + 7 * 32, t);
    s.obj(5, 20, uint16_t(50 | flips), uint16_t(7 | (2 << 12)));  // Y 20, X 50, bank 2
    for (uint32_t line = 19; line <= 28; ++line) {
      const std::vector<Rgb> px = s.line(line);
      EXPECT_EQ(px[49], s.backdrop());
      EXPECT_EQ(px[58], s.backdrop());
      for (uint32_t i = 0; i < 8; ++i) {
        if (line < 20 || line > 27) {
          EXPECT_EQ(px[50 + i], s.backdrop()) << line;
          continue;
        }
        const uint32_t tx = (flips & 0x1000) ? 7 - i : i;
        const uint32_t dy = line - 20;
        const uint32_t ty = (flips & 0x2000) ? 7 - dy : dy;
        EXPECT_EQ(px[50 + i], s.obj(32 + nibble_at(tx, ty))) << "line " << line << " i " << i;
      }
    }
  }
}

// Each line's objects are picked once while OAM stays the same: an object moved between two
// lines of a frame (an HBlank OAM write) is drawn where it now stands on the lines after,
// and a line drawn again after the move sees the move too.
TEST(PpuObject, ObjectMovedWithinTheFrameIsDrawnWhereItNowStands) {
  Scene s;
  s.tile4_solid(kObjTiles + 3 * 32, 4);
  s.obj(9, 20, 50, 3);  // 8x8 at Y 20, X 50
  s.obj(10, 30, 60, 3);
  EXPECT_EQ(s.line(22)[50], s.obj(4));
  EXPECT_EQ(s.line(32)[60], s.obj(4));
  s.obj(9, 40, 50, 3);  // object 9 moves down past line 22
  s.obj(10, 30, 70, 3);  // object 10 moves right on its lines
  EXPECT_EQ(s.line(22)[50], s.backdrop());
  EXPECT_EQ(s.line(42)[50], s.obj(4));
  EXPECT_EQ(s.line(32)[60], s.backdrop());
  EXPECT_EQ(s.line(32)[70], s.obj(4));
  s.obj(9, 20, 50, 3);  // and back
  EXPECT_EQ(s.line(22)[50], s.obj(4));
  EXPECT_EQ(s.line(42)[50], s.backdrop());
}

TEST(PpuObject, SizeTableByShapeAndSize) {
  struct Case {
    uint16_t shape, size;
    uint32_t w, h;
  };
  const Case cases[] = {
      {0, 0, 8, 8},   {0, 1, 16, 16}, {0, 2, 32, 32}, {0, 3, 64, 64},
      {1, 0, 16, 8},  {1, 1, 32, 8},  {1, 2, 32, 16}, {1, 3, 64, 32},
      {2, 0, 8, 16},  {2, 1, 8, 32},  {2, 2, 16, 32}, {2, 3, 32, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.shape << " size " << c.size);
    Scene s;
    std::fill(s.vram.begin() + kObjTiles, s.vram.end(), 0x11);
    s.obj(0, uint16_t(10 | (c.shape << 14)), uint16_t(10 | (c.size << 14)), 0);
    const std::vector<Rgb> last_line = s.line(10 + c.h - 1);
    EXPECT_EQ(last_line[9], s.backdrop());
    EXPECT_EQ(last_line[10], s.obj(1));
    EXPECT_EQ(last_line[10 + c.w - 1], s.obj(1));
    EXPECT_EQ(last_line[10 + c.w], s.backdrop());
    EXPECT_EQ(s.line(10 + c.h)[10], s.backdrop());
  }
  // Shape 3 is never drawn.
  Scene s;
  std::fill(s.vram.begin() + kObjTiles, s.vram.end(), 0x11);
  s.obj(0, uint16_t(10 | (3 << 14)), 10, 0);
  EXPECT_EQ(s.line(12)[12], s.backdrop());
}

TEST(PpuObject, TileMappingOneAndTwoDimensional) {
  // 16x16 object from tile 0: its four 8x8 quarters come from the 32-byte tile units the
  // mapping names; only those four units are filled (solid indices 1-4), so a wrong unit shows
  // the backdrop.
  for (bool colour256 : {false, true}) {
    for (bool one_dim : {false, true}) {
      SCOPED_TRACE(testing::Message() << "256 " << colour256 << " 1D " << one_dim);
      Scene s;
      const uint32_t step = colour256 ? 2 : 1;          // units per tile
      const uint32_t below = one_dim ? 2 * step : 32;   // unit of the quarter below tile 0
      const uint32_t units[4] = {0, step, below, below + step};
      for (uint32_t q = 0; q < 4; ++q) {
        if (colour256)
          s.tile8_solid(kObjTiles + units[q] * 32, uint8_t(1 + q));
        else
          s.tile4_solid(kObjTiles + units[q] * 32, uint8_t(1 + q));
      }
      s.obj(0, uint16_t(colour256 ? 0x2000 : 0), 0x4000, 0);  // 16x16 at (0, 0)
      s.dispcnt(one_dim ? 0x1040 : 0x1000);
      EXPECT_EQ(s.line(0)[0], s.obj(1));
      EXPECT_EQ(s.line(7)[15], s.obj(2));
      EXPECT_EQ(s.line(8)[0], s.obj(3));
      EXPECT_EQ(s.line(15)[8], s.obj(4));
    }
  }
}

TEST(PpuObject, TilesPastVideoMemoryAreTransparent) {
  Scene s;
  s.tile4_solid(kObjTiles + 1023 * 32, 4);                 // last tile that exists
  s.obj(0, uint16_t(1 << 14), 30, 1023);                   // 16x8: tiles 1023 and 1024
  const std::vector<Rgb> px = s.line(0);
  EXPECT_EQ(px[37], s.obj(4));
  EXPECT_EQ(px[38], s.backdrop());
}

TEST(PpuObject, AffineDoubleSizeBoxReachingOffTheLeftEdge) {
  Scene s;
  std::fill(s.vram.begin() + kObjTiles, s.vram.begin() + kObjTiles + 64 * 32, 0x33);
  s.obj_affine(0, 256, 0, 0, 256);
  s.obj(0, 0x0300, uint16_t(500 | (3 << 14)), 0);  // 64x64, double size, X = -12, Y = 0
  // The 128x128 box spans lines 0-127 and columns -12..115; texels land at 20..83 on lines
  // 32..95.
  EXPECT_EQ(s.line(31)[50], s.backdrop());
  const std::vector<Rgb> px = s.line(32);
  EXPECT_EQ(px[19], s.backdrop());
  EXPECT_EQ(px[20], s.obj(3));
  EXPECT_EQ(px[83], s.obj(3));
  EXPECT_EQ(px[84], s.backdrop());
  EXPECT_EQ(px[0], s.backdrop());
  EXPECT_EQ(s.line(95)[50], s.obj(3));
  EXPECT_EQ(s.line(96)[50], s.backdrop());
  // Without double size the same object is a 64x64 box at -12: texels at columns 0..51.
  s.obj(0, 0x0100, uint16_t(500 | (3 << 14)), 0);
  EXPECT_EQ(s.line(0)[0], s.obj(3));
  EXPECT_EQ(s.line(0)[51], s.obj(3));
  EXPECT_EQ(s.line(0)[52], s.backdrop());
}

TEST(PpuObject, AffineParametersComeFromTheObjectsGroup) {
  Scene s;
  uint8_t t[8][8];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) t[y][x] = nibble_at(x, y);
  s.tile4(kObjTiles, t);
  s.obj_affine(0, 256, 0, 0, 256);  // identity in group 0: must not be used
  s.obj_affine(3, 0, 256, 256, 0);  // transpose: texel (dy, i)
  s.obj(9, 0x0100 | 50, uint16_t(100 | (3 << 9)), 0);
  for (uint32_t dy = 0; dy < 8; ++dy) {
    const std::vector<Rgb> px = s.line(50 + dy);
    for (uint32_t i = 0; i < 8; ++i)
      EXPECT_EQ(px[100 + i], s.obj(nibble_at(dy, i))) << dy << "," << i;
  }
}

TEST(PpuObject, ObjectsWrapFromTheBottomAndDisabledOnesStayHidden) {
  Scene s;
  std::fill(s.vram.begin() + kObjTiles, s.vram.end(), 0x22);
  s.obj(0, 200, uint16_t(3 << 14), 0);  // 64x64 at Y = 200 (-56): lines 0-7
  EXPECT_EQ(s.line(7)[5], s.obj(2));
  EXPECT_EQ(s.line(8)[5], s.backdrop());
  s.obj(0, 200 | 0x0200, uint16_t(3 << 14), 0);  // regular with the disable bit
  EXPECT_EQ(s.line(7)[5], s.backdrop());
  s.obj(0, 200 | 0x0C00, uint16_t(3 << 14), 0);  // mode 3: not drawn
  EXPECT_EQ(s.line(7)[5], s.backdrop());
  s.obj(0, 200, uint16_t(3 << 14), 0);
  s.dispcnt(0x0040);  // objects off
  EXPECT_EQ(s.line(7)[5], s.backdrop());
}

TEST(PpuObject, BitmapModesUseOnlyUpperObjectTiles) {
  Scene s;
  s.tile4_solid(kObjTiles + 100 * 32, 5);
  s.tile4_solid(kObjTiles + 600 * 32, 6);
  s.obj(0, 0, 40, 100);
  s.obj(1, 0, 80, 600);
  s.dispcnt(0x1003);  // mode 3, BG2 off: the bitmap does not cover the objects
  const std::vector<Rgb> px = s.line(2);
  EXPECT_EQ(px[40], s.backdrop());
  EXPECT_EQ(px[80], s.obj(6));
  s.dispcnt(0x1000);
  EXPECT_EQ(s.line(2)[40], s.obj(5));
}

TEST(PpuObject, PriorityAgainstBackgroundsAndOtherObjects) {
  Scene s;
  // BG0 solid index 1 (priority 1) over the whole line.
  s.bg_pal(1, bgr(31, 31, 0));
  s.tile4_solid(32, 1);
  s.fill_map(0x8000, 1, 1);
  s.reg16(0x08, (16 << 8) | 1);
  s.tile4_solid(kObjTiles + 32, 7);
  s.tile4_solid(kObjTiles + 64, 8);
  const Rgb bg0 = rgb_of(bgr(31, 31, 0));
  struct Case {
    uint16_t prio_a, prio_b;  // object 3 (tile 1) and object 10 (tile 2), both at X = 0
    Rgb expected;
  };
  const Case cases[] = {
      // Equal priority: the lower number is in front, and objects are in front of backgrounds.
      {1, 1, rgb_of(obj_colour(7))},
      {2, 1, rgb_of(obj_colour(8))},  // object 10 has the better priority
      {2, 2, bg0},             // both behind the background
      {0, 2, rgb_of(obj_colour(7))},
  };
  for (const Case& c : cases) {
    s.obj(3, 0, 0, uint16_t(1 | (c.prio_a << 10)));
    s.obj(10, 0, 0, uint16_t(2 | (c.prio_b << 10)));
    s.dispcnt(0x1140);
    EXPECT_EQ(s.line(0)[3], c.expected) << c.prio_a << "/" << c.prio_b;
  }
  // A transparent texel of the front object shows the object behind it.
  s.obj(3, 0, 0, uint16_t(1 | (0 << 10)));
  s.obj(10, 0, 0, uint16_t(2 | (0 << 10)));
  s.tile4_solid(kObjTiles + 32, 0);
  EXPECT_EQ(s.line(0)[3], s.obj(8));
}

}  // namespace
