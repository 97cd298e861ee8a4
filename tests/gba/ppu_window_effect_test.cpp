// Windows (WIN0, WIN1, the OBJ window, outside) and colour effects (alpha blending, brighten,
// darken) of the scanline compositor, with semi-transparent and window objects.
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
constexpr uint16_t kColourA = bgr(10, 20, 30);  // BG0
constexpr uint16_t kColourB = bgr(20, 10, 4);   // BG1
constexpr uint16_t kColourObj = bgr(6, 12, 18);

// BG0 (priority 0) solid A and BG1 (priority 1) solid B over the whole screen; objects hidden.
struct Scene : Video {
  Scene() {
    bg_pal(0, kBackdrop);
    bg_pal(1, kColourA);
    bg_pal(2, kColourB);
    obj_pal(1, kColourObj);
    tile4_solid(32, 1);
    tile4_solid(64, 2);
    fill_map(0x8000, 1, 1);
    fill_map(0x8800, 1, 2);
    reg16(0x08, 16 << 8);
    reg16(0x0A, (17 << 8) | 1);
    hide_all_objects();
    tile4_solid(kObjTiles + 32, 1);
    dispcnt(0x1340);  // BG0, BG1, objects, 1D mapping
  }
  void win0(uint8_t x1, uint8_t x2, uint8_t y1, uint8_t y2) {
    reg16(0x40, uint16_t((x1 << 8) | x2));
    reg16(0x44, uint16_t((y1 << 8) | y2));
  }
  void win1(uint8_t x1, uint8_t x2, uint8_t y1, uint8_t y2) {
    reg16(0x42, uint16_t((x1 << 8) | x2));
    reg16(0x46, uint16_t((y1 << 8) | y2));
  }
  // 8x8 object k of solid OBJ colour 1 at (x, y) in the given mode (0 normal, 1 semi, 2 window).
  void square(int k, uint32_t x, uint32_t y, uint32_t mode, uint32_t prio = 0) {
    obj(k, uint16_t(y | (mode << 10)), uint16_t(x), uint16_t(1 | (prio << 10)));
  }
};

const Rgb kA = rgb_of(kColourA);
const Rgb kB = rgb_of(kColourB);
const Rgb kObj = rgb_of(kColourObj);
const Rgb kBack = rgb_of(kBackdrop);

TEST(PpuWindow, ReversedEdgesRunToTheScreenEdgeWithoutWrapping) {
  Scene s;
  s.win0(40, 20, 50, 200);
  s.reg16(0x48, 0x02);  // inside WIN0: BG1 only
  s.reg16(0x4A, 0x01);  // outside: BG0 only
  s.dispcnt(uint16_t(s.dispcnt() | 0x2000));
  std::vector<Rgb> px = s.line(159);
  EXPECT_EQ(px[0], kA);
  EXPECT_EQ(px[39], kA);
  EXPECT_EQ(px[40], kB);
  EXPECT_EQ(px[239], kB);
  px = s.line(49);
  EXPECT_EQ(px[100], kA);
  EXPECT_EQ(s.line(50)[100], kB);
  // Ordinary edges: [x1, x2) by [y1, y2).
  s.win0(10, 20, 5, 6);
  px = s.line(5);
  EXPECT_EQ(px[9], kA);
  EXPECT_EQ(px[10], kB);
  EXPECT_EQ(px[19], kB);
  EXPECT_EQ(px[20], kA);
  EXPECT_EQ(s.line(6)[10], kA);
}

TEST(PpuWindow, WindowZeroWinsOverWindowOneWhichWinsOverTheObjectWindow) {
  Scene s;
  s.win0(10, 50, 0, 160);
  s.win1(30, 80, 0, 160);
  s.reg16(0x48, 0x0002);          // WIN0: BG1; WIN1: nothing
  s.reg16(0x4A, uint16_t(0x0201));  // outside: BG0; OBJ window: BG1
  s.square(0, 70, 0, 2);            // window object over columns 70-77 (under WIN1)
  s.square(1, 100, 0, 2);           // window object over columns 100-107
  s.dispcnt(uint16_t(s.dispcnt() | 0xE000));
  const std::vector<Rgb> px = s.line(3);
  EXPECT_EQ(px[35], kB);     // WIN0 and WIN1 overlap: WIN0
  EXPECT_EQ(px[60], kBack);  // WIN1: no layer
  EXPECT_EQ(px[72], kBack);  // WIN1 over the OBJ window
  EXPECT_EQ(px[100], kB);    // OBJ window
  EXPECT_EQ(px[107], kB);
  EXPECT_EQ(px[108], kA);    // outside
  EXPECT_EQ(px[5], kA);
}

TEST(PpuWindow, ObjectWindowAloneFollowsOpaqueTexels) {
  Scene s;
  s.reg16(0x4A, uint16_t(0x0201));
  s.dispcnt(uint16_t(s.dispcnt() | 0x8000));
  // No window objects: outside everywhere.
  for (const Rgb& p : s.line(0)) ASSERT_EQ(p, kA);
  // A window object with a transparent left half; its texels are never drawn as colour.
  uint8_t t[8][8] = {};
  for (auto& row : t)
    for (int x = 4; x < 8; ++x) row[x] = 1;
  s.tile4(kObjTiles + 64, t);
  s.obj(0, uint16_t(2 << 10), 100, 2);
  const std::vector<Rgb> px = s.line(0);
  EXPECT_EQ(px[103], kA);
  EXPECT_EQ(px[104], kB);
  EXPECT_EQ(px[107], kB);
  EXPECT_EQ(px[108], kA);
  // Without DISPCNT bit 15 the window object has no effect at all.
  s.dispcnt(uint16_t(s.dispcnt() & ~0x8000));
  EXPECT_EQ(s.line(0)[104], kA);
}

TEST(PpuWindow, ControlBitsGateObjectsAndEffects) {
  Scene s;
  s.square(0, 0, 0, 0);
  s.square(1, 30, 0, 0);
  s.win0(0, 20, 0, 160);
  s.reg16(0x48, 0x0003);  // inside: BG0, BG1, no objects, no effects
  s.reg16(0x4A, 0x0023);  // outside: BG0, BG1, effects, no objects
  s.reg16(0x50, 0x00C1);  // darken BG0
  s.reg16(0x54, 16);
  s.dispcnt(uint16_t(s.dispcnt() | 0x2000));
  const std::vector<Rgb> px = s.line(0);
  EXPECT_EQ(px[2], kA);           // no object, no darkening inside
  EXPECT_EQ(px[32], ppu_test::kBlack);  // outside: no object either, but darkened
}


TEST(PpuEffect, AlphaBlendingOfTwoBackgrounds) {
  struct Case {
    uint16_t bldalpha;
    uint16_t top, below;
    uint16_t expected;
  };
  const Case cases[] = {
      {0x0808, kColourA, kColourB, bgr(15, 15, 17)},
      {0x040C, kColourA, kColourB, bgr(13, 17, 24)},
      {0x001F, kColourA, kColourB, kColourA},           // EVA 31 counts as 16
      {0x1010, 0x7FFF, 0x7FFF, 0x7FFF},                 // clamped to white
      {0x1010, 1 << 5, 1 << 5, 2 << 5},                 // green 1 + 1
      {0x1010, 0x8000 | (1 << 5), 0x8000 | (1 << 5), 3 << 5},  // bit 15 adds half a step each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.bldalpha << " " << c.top << " " << c.below);
    Scene s;
    s.bg_pal(1, c.top);
    s.bg_pal(2, c.below);
    s.reg16(0x50, 0x0241);  // BG0 first, BG1 second, alpha
    s.reg16(0x52, c.bldalpha);
    EXPECT_EQ(s.line(0)[0], rgb_of(c.expected));
  }
  // Without a second target underneath, or with the effect off, the top layer shows as is.
  Scene s;
  s.reg16(0x52, 0x0808);
  s.reg16(0x50, 0x0441);  // second target BG2, which is not below
  EXPECT_EQ(s.line(0)[0], kA);
  s.reg16(0x50, 0x0201);  // effect 0
  EXPECT_EQ(s.line(0)[0], kA);
}

TEST(PpuEffect, BrightenAndDarken) {
  struct Case {
    uint16_t effect;
    uint16_t evy;
    uint16_t expected;
  };
  const Case cases[] = {
      {2, 16, 0x7FFF}, {3, 16, 0}, {2, 8, bgr(21, 26, 31)}, {3, 8, bgr(5, 10, 15)},
      {2, 31, 0x7FFF},  // EVY above 16 counts as 16
      {2, 0, kColourA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "effect " << c.effect << " evy " << c.evy);
    Scene s;
    s.reg16(0x50, uint16_t(0x01 | (c.effect << 6)));
    s.reg16(0x54, c.evy);
    const std::vector<Rgb> px = s.line(0);
    EXPECT_EQ(px[0], rgb_of(c.expected));
  }
  // Only first targets change: with BG1 as the only first target, BG0 on top stays.
  Scene s;
  s.reg16(0x50, 0x00C2);
  s.reg16(0x54, 16);
  EXPECT_EQ(s.line(0)[0], kA);
  // The backdrop can be a first target.
  s.dispcnt(0x0000);
  s.reg16(0x50, 0x00A0);
  EXPECT_EQ(s.line(0)[0], ppu_test::kWhite);
}

TEST(PpuEffect, SemiTransparentObjectsBlendWhateverTheEffect) {
  for (uint16_t effect : {0, 1, 2, 3}) {
    SCOPED_TRACE(effect);
    Scene s;
    s.square(0, 0, 0, 1);
    s.reg16(0x50, uint16_t(0x0100 | (effect << 6)));  // BG0 second target; no first targets
    s.reg16(0x52, 0x0808);
    s.reg16(0x54, 16);
    // (6,12,18) and (10,20,30) half and half: (8, 16, 24).
    EXPECT_EQ(s.line(0)[0], rgb_of(bgr(8, 16, 24)));
    EXPECT_EQ(s.line(0)[8], kA);
  }
}

TEST(PpuEffect, SemiTransparentObjectWithoutSecondTargetTakesBrightness) {
  Scene s;
  s.square(0, 0, 0, 1);
  s.reg16(0x50, 0x0080);  // brighten, no targets named at all
  s.reg16(0x54, 16);
  EXPECT_EQ(s.line(0)[0], ppu_test::kWhite);
  s.reg16(0x50, 0x0000);
  EXPECT_EQ(s.line(0)[0], kObj);
}

TEST(PpuEffect, OrdinaryObjectsAreNeverFirstTargets) {
  Scene s;
  s.square(0, 0, 0, 0);
  s.reg16(0x50, 0x0150);  // OBJ first target, BG0 second, alpha
  s.reg16(0x52, 0x0808);
  EXPECT_EQ(s.line(0)[0], kObj);
  s.reg16(0x50, 0x00D0);  // darken with OBJ named as first target
  s.reg16(0x54, 16);
  EXPECT_EQ(s.line(0)[0], kObj);
}

TEST(PpuEffect, StackedSemiTransparentObjectsDoNotBlendWithEachOther) {
  for (uint16_t effect : {0, 1}) {
    Scene s;
    s.obj_pal(2, bgr(30, 0, 0));
    s.tile4_solid(kObjTiles + 64, 2);
    s.square(0, 0, 0, 1);                              // front
    s.obj(1, uint16_t(1 << 10), 4, 2);                 // behind, overlapping columns 4-7
    s.reg16(0x50, uint16_t(0x1100 | (effect << 6)));  // BG0 and OBJ second targets
    s.reg16(0x52, 0x0808);
    const std::vector<Rgb> px = s.line(0);
    EXPECT_EQ(px[0], rgb_of(bgr(8, 16, 24)));  // over BG0: blended
    EXPECT_EQ(px[5], kObj);                    // over the other object: own colour
    EXPECT_EQ(px[10], rgb_of(bgr(20, 10, 15)));  // the back object alone blends with BG0
  }
}

}  // namespace
