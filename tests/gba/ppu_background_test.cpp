// Background layers of the scanline compositor on synthetic video memory: text maps with 4-
// and 8-bit tiles, flips and scrolling, affine maps with and without wrap-around, the three
// bitmap modes with page flip, priorities, forced blank and the backdrop.
#include <gtest/gtest.h>

#include <vector>

#include "ppu_fixture.h"

namespace {

using ppu_test::bgr;
using ppu_test::rgb_of;
using ppu_test::Rgb;
using ppu_test::Video;

constexpr uint32_t kScreenBase = 0x8000;  // screen base block 16
constexpr uint16_t kScreenBlock16 = 16 << 8;

// BG palette entry i gets a colour no other low entry shares.
uint16_t palette_colour(uint32_t i) { return bgr(i & 31, (i >> 5) * 8 + 1, 31 - (i & 31)); }

struct Scene : Video {
  Scene() {
    for (uint32_t i = 0; i < 256; ++i) bg_pal(i, palette_colour(i));
    bg_pal(0, bgr(2, 4, 6));
  }
  Rgb bg(uint32_t index) const { return rgb_of(palette_colour(index)); }
  Rgb backdrop() const { return rgb_of(bgr(2, 4, 6)); }
};

// 4-bit texel (x, y) of the test tile: varies along both axes, never 0.
uint8_t nibble_at(uint32_t x, uint32_t y) { return uint8_t(1 + (x + 3 * y) % 15); }
// 8-bit texel: distinct for all 64.
uint8_t byte_at(uint32_t x, uint32_t y) { return uint8_t(1 + x + 8 * y); }

void put_pattern_tile4(Video& v, uint32_t addr) {
  uint8_t t[8][8];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) t[y][x] = nibble_at(x, y);
  v.tile4(addr, t);
}
void put_pattern_tile8(Video& v, uint32_t addr) {
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) v.vram[addr + y * 8 + x] = byte_at(x, y);
}

TEST(PpuBackground, ForcedBlankIsWhiteWhateverElseIsSet) {
  Scene s;
  s.fill_map(kScreenBase, 1, 1);
  s.tile4_solid(32, 3);
  s.reg16(0x08, kScreenBlock16);
  s.reg16(0x50, 0x00FF);  // darken everything
  s.reg16(0x54, 16);
  s.dispcnt(0x1F80);  // forced blank, mode 0, all layers
  for (const Rgb& p : s.line(10)) ASSERT_EQ(p, ppu_test::kWhite);
}

TEST(PpuBackground, BackdropOnly) {
  Scene s;
  s.bg_pal(0, 0x7FFF);
  for (const Rgb& p : s.line(0)) ASSERT_EQ(p, ppu_test::kWhite);
  s.bg_pal(0, bgr(1, 16, 30));
  const Rgb expected{8, 132, 247};
  for (const Rgb& p : s.line(159)) ASSERT_EQ(p, expected);
}

TEST(PpuBackground, TextTilesWithFlipsInBothDepths) {
  struct Case {
    bool colour256;
    uint16_t flip_bits;
  };
  for (const Case c : {Case{false, 0}, Case{false, 0x400}, Case{false, 0x800},
                       Case{false, 0xC00}, Case{true, 0}, Case{true, 0xC00}}) {
    SCOPED_TRACE(testing::Message() << "256 colours " << c.colour256 << " flips " << c.flip_bits);
    Scene s;
    const uint32_t tile = 5;
    if (c.colour256)
      put_pattern_tile8(s, tile * 64);
    else
      put_pattern_tile4(s, tile * 32);
    const uint16_t bank = c.colour256 ? 0 : 3;
    s.fill_map(kScreenBase, 1, uint16_t(tile | c.flip_bits | (bank << 12)));
    s.reg16(0x08, uint16_t(kScreenBlock16 | (c.colour256 ? 0x80 : 0)));
    s.dispcnt(0x0100);
    for (uint32_t line : {0u, 3u, 7u, 100u}) {
      const std::vector<Rgb> px = s.line(line);
      for (uint32_t col = 0; col < 240; col += 13) {
        uint32_t cx = col & 7, cy = line & 7;
        if (c.flip_bits & 0x400) cx = 7 - cx;
        if (c.flip_bits & 0x800) cy = 7 - cy;
        const uint32_t index = c.colour256 ? byte_at(cx, cy) : bank * 16 + nibble_at(cx, cy);
        ASSERT_EQ(px[col], s.bg(index)) << "line " << line << " col " << col;
      }
    }
  }
}

TEST(PpuBackground, ScrollingAndMapWrapAround) {
  Scene s;
  // Map column t holds tile t % 8; tile t is solid colour index 16 + t (palette bank 1).
  for (uint32_t t = 0; t < 8; ++t) s.tile4_solid(t * 32, uint8_t(t ? t : 8));
  for (uint32_t ty = 0; ty < 32; ++ty)
    for (uint32_t tx = 0; tx < 32; ++tx) s.map_entry(kScreenBase, tx, ty, uint16_t(tx % 8));
  s.reg16(0x08, kScreenBlock16);
  s.reg16(0x10, 250);  // HOFS: column 0 is map x 250 (tile column 31), column 6 wraps to x 0
  s.reg16(0x12, 300);  // VOFS: rows wrap too
  s.dispcnt(0x0100);
  const std::vector<Rgb> px = s.line(20);
  auto colour_of_map_x = [&](uint32_t x) {
    const uint32_t t = (x / 8) % 8;
    return s.bg(t ? t : 8);
  };
  EXPECT_EQ(px[0], colour_of_map_x(250));
  EXPECT_EQ(px[5], colour_of_map_x(255));
  EXPECT_EQ(px[6], colour_of_map_x(0));
  EXPECT_EQ(px[239], colour_of_map_x((250 + 239) & 255));
}

TEST(PpuBackground, LargeTextMapPicksScreenBlocks) {
  Scene s;
  for (uint32_t b = 0; b < 4; ++b) s.tile4_solid((b + 1) * 32, uint8_t(b + 1));
  for (uint32_t b = 0; b < 4; ++b)
    for (uint32_t i = 0; i < 1024; ++i) s.vram16(kScreenBase + 2 * (b * 1024 + i), uint16_t(b + 1));
  s.reg16(0x08, kScreenBlock16 | 0xC000);  // 512x512
  s.reg16(0x10, 300);
  s.reg16(0x12, 260);
  s.dispcnt(0x0100);
  std::vector<Rgb> px = s.line(0);
  EXPECT_EQ(px[0], s.bg(4));    // x 300, y 260: block 3
  EXPECT_EQ(px[211], s.bg(4));  // x 511
  EXPECT_EQ(px[212], s.bg(3));  // x wraps to 0, y 260: block 2
  s.reg16(0x08, kScreenBlock16 | 0x4000);  // 512x256: y 260 wraps to 4, blocks 0 and 1
  px = s.line(0);
  EXPECT_EQ(px[0], s.bg(2));
  EXPECT_EQ(px[212], s.bg(1));
}

TEST(PpuBackground, CharacterDataPastVideoMemoryIsTransparent) {
  Scene s;
  // 8-bit tiles from character base 3 (0xC000): tile 700 starts at 0x16F00 (inside), tile 800
  // at 0x18800, beyond the 96 KiB that exist, so it reads as 0 and shows the backdrop.
  s.tile8_solid(0xC000 + 700 * 64, 9);
  for (uint32_t tx = 0; tx < 32; ++tx) s.map_entry(kScreenBase, tx, 0, tx < 16 ? 700 : 800);
  s.reg16(0x08, kScreenBlock16 | 0x80 | (3 << 2));
  s.dispcnt(0x0100);
  const std::vector<Rgb> px = s.line(0);
  EXPECT_EQ(px[0], s.bg(9));
  EXPECT_EQ(px[127], s.bg(9));
  EXPECT_EQ(px[128], s.backdrop());
}

TEST(PpuBackground, PrioritiesBetweenBackgrounds) {
  Scene s;
  // BGn draws solid index 1 + n over the left half (map columns 0-14), nothing elsewhere.
  for (int n = 0; n < 4; ++n) {
    s.tile4_solid(32 * (n + 1), uint8_t(1 + n));
    for (uint32_t tx = 0; tx < 15; ++tx)
      s.map_entry(kScreenBase + n * 0x800, tx, 0, uint16_t(n + 1));
  }
  struct Case {
    uint16_t prio[4];
    int front;  // background expected in front
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0}, {{1, 0, 0, 0}, 1}, {{3, 3, 2, 3}, 2}, {{3, 3, 3, 3}, 0}, {{2, 2, 2, 1}, 3},
  };
  for (const Case& c : cases) {
    for (int n = 0; n < 4; ++n) s.reg16(0x08 + 2 * n, uint16_t(((16 + n) << 8) | c.prio[n]));
    s.dispcnt(0x0F00);
    const std::vector<Rgb> px = s.line(3);
    EXPECT_EQ(px[50], s.bg(1 + c.front)) << "front " << c.front;
    EXPECT_EQ(px[200], s.backdrop());
  }
  // Transparent texels of the front layer let the next one through.
  for (int n = 0; n < 4; ++n) s.reg16(0x08 + 2 * n, uint16_t((16 + n) << 8));
  s.tile4_solid(32, 0);
  EXPECT_EQ(s.line(3)[50], s.bg(2));
}

struct AffineScene : Scene {
  // 128x128 affine map (16x16 tiles) at screen base 16; tile t is solid index 10 + t for
  // t < 4, and map cell (mx, my) holds tile (mx + my) % 4.
  AffineScene(int n) {
    for (uint32_t t = 0; t < 4; ++t) tile8_solid(t * 64, uint8_t(10 + t));
    for (uint32_t my = 0; my < 16; ++my)
      for (uint32_t mx = 0; mx < 16; ++mx)
        vram[kScreenBase + my * 16 + mx] = uint8_t((mx + my) % 4);
    const uint32_t base = n == 2 ? 0x20 : 0x30;
    reg16(base, 256);      // PA
    reg16(base + 6, 256);  // PD
    reg16(0x08 + 2 * n, kScreenBlock16);
  }
  Rgb at_texel(int32_t tx, int32_t ty) const { return bg(10 + ((tx / 8) + (ty / 8)) % 4); }
};

TEST(PpuBackground, AffineMapWithoutAndWithWrapAround) {
  AffineScene s(2);
  s.reg32(0x28, uint32_t(-20 * 256) & 0x0FFFFFFF);  // X starts 20 texels left of the map
  s.reg32(0x2C, 5 * 256);
  s.dispcnt(0x0401);  // mode 1, BG2
  std::vector<Rgb> px = s.line(10);  // texel row 15
  EXPECT_EQ(px[0], s.backdrop());
  EXPECT_EQ(px[19], s.backdrop());
  EXPECT_EQ(px[20], s.at_texel(0, 15));
  EXPECT_EQ(px[147], s.at_texel(127, 15));
  EXPECT_EQ(px[148], s.backdrop());
  EXPECT_EQ(s.line(130)[30], s.backdrop());  // texel row 135: below the map

  s.reg16(0x0C, kScreenBlock16 | 0x2000);  // wrap-around
  px = s.line(10);
  EXPECT_EQ(px[0], s.at_texel(108, 15));  // -20 wraps to 108
  EXPECT_EQ(px[148], s.at_texel(0, 15));
  EXPECT_EQ(s.line(130)[30], s.at_texel(10, 7));

  // Scaling by half (PA = 128): two columns per texel.
  s.reg16(0x20, 128);
  s.reg32(0x28, 0);
  px = s.line(0);
  EXPECT_EQ(px[31], s.at_texel(15, 5));
  EXPECT_EQ(px[32], s.at_texel(16, 5));
}

TEST(PpuBackground, ModeTwoDrawsBothAffineLayersAndModeOneItsTextLayers) {
  AffineScene s(3);
  s.reg16(0x0E, kScreenBlock16 | 1);  // BG3 priority 1
  // BG2 in front (priority 0): 256x256 map at screen base 20, characters at 0x4000; only map
  // column 0 holds a drawn tile (3), every other cell is tile 0, which is blank.
  s.reg16(0x20, 256);
  s.reg16(0x26, 256);
  s.reg16(0x0C, (20 << 8) | (1 << 2) | 0x4000);
  s.tile8_solid(0x4000 + 3 * 64, 20);
  for (uint32_t my = 0; my < 32; ++my) s.vram[0xA000 + my * 32] = 3;
  s.dispcnt(0x0C02);
  std::vector<Rgb> px = s.line(4);
  EXPECT_EQ(px[3], s.bg(20));
  EXPECT_EQ(px[9], s.at_texel(9, 4));
  s.reg16(0x0C, (20 << 8) | (1 << 2) | 0x4000 | 2);  // BG2 now behind BG3
  EXPECT_EQ(s.line(4)[3], s.at_texel(3, 4));

  // Mode 1 never draws BG3; its text layers are drawn.
  s.tile4_solid(0xC000 + 32, 6);
  s.fill_map(0xB000, 1, 1);
  s.reg16(0x08, (22 << 8) | (3 << 2));
  s.dispcnt(0x0901);  // BG0 and BG3 enabled
  px = s.line(4);
  EXPECT_EQ(px[100], s.bg(6));
  s.dispcnt(0x0801);
  EXPECT_EQ(s.line(4)[100], s.backdrop());
}

TEST(PpuBackground, BitmapModesAndPageFlip) {
  Scene s;
  s.reg16(0x20, 256);
  s.reg16(0x26, 256);
  // Mode 3: 240x160 colour words; bit 4 of DISPCNT has no effect.
  s.vram16((7 * 240 + 5) * 2, bgr(31, 0, 0));
  s.dispcnt(0x0403);
  EXPECT_EQ(s.line(7)[5], rgb_of(bgr(31, 0, 0)));
  s.dispcnt(0x0413);
  EXPECT_EQ(s.line(7)[5], rgb_of(bgr(31, 0, 0)));

  // Mode 4: palette indices, two pages; index 0 transparent.
  Scene m4;
  m4.reg16(0x20, 256);
  m4.reg16(0x26, 256);
  m4.vram[9 * 240 + 100] = 77;
  m4.vram[0xA000 + 9 * 240 + 100] = 78;
  m4.dispcnt(0x0404);
  EXPECT_EQ(m4.line(9)[100], m4.bg(77));
  EXPECT_EQ(m4.line(9)[101], m4.backdrop());
  m4.dispcnt(0x0414);
  EXPECT_EQ(m4.line(9)[100], m4.bg(78));

  // Mode 5: 160x128 colour words, two pages; outside the bitmap the backdrop shows.
  Scene m5;
  m5.reg16(0x20, 256);
  m5.reg16(0x26, 256);
  m5.vram16((3 * 160 + 159) * 2, bgr(0, 31, 0));
  m5.vram16(0xA000 + (3 * 160 + 159) * 2, bgr(0, 0, 31));
  m5.vram16(127 * 320 + 2 * 10, 0x8000 | bgr(1, 1, 1));  // bit 15 kept, still opaque
  m5.dispcnt(0x0405);
  EXPECT_EQ(m5.line(3)[159], rgb_of(bgr(0, 31, 0)));
  EXPECT_EQ(m5.line(3)[160], m5.backdrop());
  EXPECT_EQ(m5.line(127)[10], rgb_of(bgr(1, 1, 1)));
  EXPECT_EQ(m5.line(128)[10], m5.backdrop());
  m5.dispcnt(0x0415);
  EXPECT_EQ(m5.line(3)[159], rgb_of(bgr(0, 0, 31)));

  // Without BG2 enabled a bitmap mode shows the backdrop.
  s.dispcnt(0x0003);
  EXPECT_EQ(s.line(7)[5], s.backdrop());
}

TEST(PpuBackground, BitmapFollowsTheAffineTransform) {
  Scene s;
  for (uint32_t x = 0; x < 240; ++x) s.vram16((2 * 240 + x) * 2, uint16_t(x));
  s.reg16(0x20, 512);          // PA: every second pixel
  s.reg32(0x2C, 2 * 256);      // start at bitmap row 2
  s.dispcnt(0x0403);
  const std::vector<Rgb> px = s.line(0);
  EXPECT_EQ(px[10], rgb_of(20));
  EXPECT_EQ(px[119], rgb_of(238));
  EXPECT_EQ(px[120], s.backdrop());  // x 240: past the bitmap
}

TEST(PpuBackground, ModesSixAndSevenShowBackdropAndObjects) {
  for (uint16_t mode : {6, 7}) {
    Scene s;
    s.fill_map(kScreenBase, 1, 1);
    s.tile4_solid(32, 3);
    s.reg16(0x08, kScreenBlock16);
    // 8x8 object at (16, 0), tile 512 (mode >= 3 rule), 16 colours.
    s.tile4_solid(0x10000 + 512 * 32, 2);
    s.obj_pal(2, bgr(5, 6, 7));
    s.obj(0, 0, 16, 512);
    s.dispcnt(uint16_t(0x1F00 | mode));
    const std::vector<Rgb> px = s.line(2);
    EXPECT_EQ(px[0], s.backdrop());
    EXPECT_EQ(px[16], rgb_of(bgr(5, 6, 7)));
  }
}

}  // namespace

namespace {

TEST(PpuBackground, MosaicIsNotApplied) {
  Scene s;
  put_pattern_tile4(s, 32);
  s.fill_map(kScreenBase, 1, 1);
  s.tile4_solid(0x10000, 5);
  s.hide_all_objects();
  s.obj(0, 0, 100, 0);
  s.reg16(0x08, kScreenBlock16);
  s.dispcnt(0x1140);
  const std::vector<Rgb> plain = s.line(3);
  s.reg16(0x08, kScreenBlock16 | 0x40);  // BG0 mosaic
  s.obj(0, 0x1000, 100, 0);              // object mosaic
  s.reg16(0x4C, 0xFFFF);                 // largest mosaic sizes
  const std::vector<Rgb> with_mosaic = s.line(3);
  EXPECT_EQ(with_mosaic, plain);
  EXPECT_NE(plain[0], plain[1]);  // the pattern really varies along the line
}

}  // namespace
