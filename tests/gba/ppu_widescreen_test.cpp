// The widened view: layers continuing into the side margins by their own geometry, black rows
// above and below, the pillarbox, a margin tile provider and the window rules at the margins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "gba/ppu.h"
#include "gba/widescreen.h"
#include "ppu_fixture.h"

namespace {

using ppu_test::bgr;
using ppu_test::rgb_of;
using ppu_test::Rgb;
using ppu_test::Video;

uint16_t colour_of(uint32_t i) { return bgr(i & 31, (i >> 5) * 3 + 1, 7); }

// BG0: a 256x256 map whose map column x (0-255) shows BG palette entry x; map x 0 is
// transparent and so shows the backdrop, which is entry 0 as well.
struct Scene : Video {
  Scene() {
    for (uint32_t i = 0; i < 256; ++i) bg_pal(i, colour_of(i));
    for (uint32_t t = 0; t < 32; ++t)
      for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) vram[t * 64 + y * 8 + x] = uint8_t(t * 8 + x);
    for (uint32_t ty = 0; ty < 32; ++ty)
      for (uint32_t tx = 0; tx < 32; ++tx) map_entry(0x8000, tx, ty, uint16_t(tx));
    reg16(0x08, (16 << 8) | 0x80);
    hide_all_objects();
    dispcnt(0x1140);
  }
  static Rgb map_x(uint32_t x) { return rgb_of(colour_of(x & 255)); }
};

class PpuWidescreen : public ::testing::Test {
 protected:
  void SetUp() override { gba::widescreen_reset(); }
  void TearDown() override { gba::widescreen_reset(); }
};

TEST_F(PpuWidescreen, TextMapWrapsIntoBothMargins) {
  Scene s;
  const std::vector<Rgb> px = s.wide_line(0, 320, 40);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(px[i], Scene::map_x(216 + i)) << i;
  for (uint32_t i = 40; i < 280; ++i) EXPECT_EQ(px[i], Scene::map_x(i - 40)) << i;
  for (uint32_t i = 280; i < 296; ++i) EXPECT_EQ(px[i], Scene::map_x(i - 40)) << i;
  for (uint32_t i = 296; i < 320; ++i) EXPECT_EQ(px[i], Scene::map_x(i - 296)) << i;
}

TEST_F(PpuWidescreen, FrameLayoutWithRowsAboveAndBelow) {
  Scene s;
  auto ppu = std::make_unique<gba::GbaPpu>();
  gba::ppu_set_margins(*ppu, 40, 24, 16, 8);
  ASSERT_EQ(gba::ppu_frame_width(*ppu), 304u);
  ASSERT_EQ(gba::ppu_frame_height(*ppu), 184u);
  std::vector<uint8_t> frame(gba::ppu_frame_bytes(*ppu), 0xAB);
  gba::ppu_render_frame(*ppu, frame.data(), s.dispcnt(), s.regs.data(), s.vram.data(),
                        s.oam.data(), s.palette.data());
  const size_t stride = 304 * 3;
  auto pixel = [&](const uint8_t* f, uint32_t row, uint32_t col) {
    const uint8_t* p = f + row * stride + col * 3;
    return Rgb{p[0], p[1], p[2]};
  };
  for (uint32_t row : {0u, 15u, 176u, 183u})
    for (uint32_t col : {0u, 100u, 303u})
      EXPECT_EQ(pixel(frame.data(), row, col), ppu_test::kBlack);
  EXPECT_EQ(pixel(frame.data(), 16, 40), Scene::map_x(0));
  EXPECT_EQ(pixel(frame.data(), 16, 41), Scene::map_x(1));
  EXPECT_EQ(pixel(frame.data(), 175, 0), Scene::map_x(216));
  EXPECT_EQ(pixel(frame.data(), 175, 303), Scene::map_x(263));

  // The scanline path builds the same frame, composing the extra rows at line 0.
  for (uint32_t line = 0; line < 160; ++line)
    gba::ppu_render_scanline(*ppu, line, s.dispcnt(), s.regs.data(), s.vram.data(),
                             s.oam.data(), s.palette.data());
  gba::ppu_frame_complete(*ppu);
  EXPECT_EQ(0, std::memcmp(ppu->front_frame, frame.data(), frame.size()));
}

TEST_F(PpuWidescreen, ForcedBlankWhitensTheWholeRow) {
  Scene s;
  s.dispcnt(0x0180);
  for (const Rgb& p : s.wide_line(5, 400, 80)) ASSERT_EQ(p, ppu_test::kWhite);
  for (const Rgb& p : s.wide_line(-3, 400, 80)) ASSERT_EQ(p, ppu_test::kBlack);
  for (const Rgb& p : s.wide_line(160, 400, 80)) ASSERT_EQ(p, ppu_test::kBlack);
}

TEST_F(PpuWidescreen, ObjectsReachIntoTheMargins) {
  Scene s;
  s.obj_pal(1, bgr(31, 0, 31));
  s.tile4_solid(0x10000 + 32, 1);
  s.obj(0, 0, 248, 1);  // X 248: right margin
  s.obj(1, 0, 504, 1);  // X -8: left margin
  const std::vector<Rgb> px = s.wide_line(0, 320, 40);
  const Rgb magenta = rgb_of(bgr(31, 0, 31));
  EXPECT_EQ(px[40 + 248], magenta);
  EXPECT_EQ(px[40 + 255], magenta);
  EXPECT_EQ(px[40 + 256], Scene::map_x(256));
  EXPECT_EQ(px[32], magenta);
  EXPECT_EQ(px[39], magenta);
  EXPECT_EQ(px[31], Scene::map_x(247));
}

TEST_F(PpuWidescreen, PillarboxBlacksMarginsWhileABackgroundIsOn) {
  Scene s;
  s.obj_pal(1, bgr(31, 0, 31));
  s.tile4_solid(0x10000 + 32, 1);
  s.obj(1, 0, 504, 1);  // X -8
  gba::g_widescreen.pillarbox = 1;
  std::vector<Rgb> px = s.wide_line(0, 320, 40);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(px[i], ppu_test::kBlack);
  for (uint32_t i = 280; i < 320; ++i) EXPECT_EQ(px[i], ppu_test::kBlack);
  EXPECT_EQ(px[41], Scene::map_x(1));
  // Every background off: objects and the backdrop fill the margins.
  s.dispcnt(0x1040);
  px = s.wide_line(0, 320, 40);
  EXPECT_EQ(px[35], rgb_of(bgr(31, 0, 31)));
  EXPECT_EQ(px[0], rgb_of(colour_of(0)));
  EXPECT_EQ(px[300], rgb_of(colour_of(0)));
}

TEST_F(PpuWidescreen, AffineLayersShiftTheirStartPoint) {
  Scene s;
  // Mode 1 BG2: 128x128 wrapping map of tile 1 only where texel x < 8, else tile 0 (blank).
  s.tile8_solid(0x4000 + 64, 200);
  for (uint32_t my = 0; my < 16; ++my) s.vram[0xA000 + my * 16] = 1;
  s.reg16(0x0C, (20 << 8) | (1 << 2) | 0x2000);
  s.reg16(0x20, 256);
  s.reg16(0x26, 256);
  s.dispcnt(0x0401);
  const std::vector<Rgb> px = s.wide_line(0, 320, 40);
  // Output column i samples texel x = i - 40, wrapped to 128: columns 40-47 and 168-175 (x
  // 128-135) hit tile 1, and column 0 (x -40 = 88) does not.
  EXPECT_EQ(px[40], rgb_of(colour_of(200)));
  EXPECT_EQ(px[47], rgb_of(colour_of(200)));
  EXPECT_EQ(px[48], rgb_of(colour_of(0)));
  EXPECT_EQ(px[168], rgb_of(colour_of(200)));
  EXPECT_EQ(px[0], rgb_of(colour_of(0)));
  EXPECT_EQ(px[39], rgb_of(colour_of(0)));
  EXPECT_EQ(px[296], rgb_of(colour_of(200)));  // x 256 wraps to 0
}

struct ProviderLog {
  int calls = 0;
  int min_x = 1000, max_x = -1000;
  bool only_bg0_line7 = true;
  int result = 0;
  uint16_t entry = 0;
};
ProviderLog g_log;

int logging_provider(int bg, int x, int line, uint16_t* entry) {
  ++g_log.calls;
  g_log.min_x = std::min(g_log.min_x, x);
  g_log.max_x = std::max(g_log.max_x, x);
  if (bg != 0 || line != 7) g_log.only_bg0_line7 = false;
  *entry = g_log.entry;
  return g_log.result;
}

TEST_F(PpuWidescreen, TileProviderDecidesMarginPixels) {
  Scene s;
  gba::g_widescreen.tile_provider = logging_provider;

  g_log = ProviderLog{};
  g_log.result = 0;  // transparent: the backdrop shows in the margins
  std::vector<Rgb> px = s.wide_line(7, 320, 40);
  EXPECT_EQ(g_log.calls, 80);
  EXPECT_EQ(g_log.min_x, -40);
  EXPECT_EQ(g_log.max_x, 279);
  EXPECT_TRUE(g_log.only_bg0_line7);
  EXPECT_EQ(px[10], rgb_of(colour_of(0)));
  EXPECT_EQ(px[300], rgb_of(colour_of(0)));
  EXPECT_EQ(px[50], Scene::map_x(10));

  g_log = ProviderLog{};
  g_log.result = 1;
  g_log.entry = 5;  // tile 5: map x 40-47 colours
  px = s.wide_line(7, 320, 40);
  EXPECT_EQ(px[0], Scene::map_x(40));  // x -40: column 0 of the tile
  EXPECT_EQ(px[3], Scene::map_x(43));
  EXPECT_EQ(px[280], Scene::map_x(40));  // x 240

  g_log = ProviderLog{};
  g_log.result = 2;  // the map's own entry
  px = s.wide_line(7, 320, 40);
  EXPECT_EQ(px[0], Scene::map_x(216));
  EXPECT_EQ(px[296], Scene::map_x(0));
}

TEST_F(PpuWidescreen, WindowsAtTheMargins) {
  Scene s;
  // BG1 (priority 1): solid index 99 everywhere.
  s.tile8_solid(0x4000 + 9 * 64, 99);
  s.fill_map(0x9000, 1, 9);
  s.reg16(0x0A, (18 << 8) | 0x80 | (1 << 2) | 1);
  s.reg16(0x40, (0 << 8) | 120);  // WIN0 over columns 0-119, lines 0-9
  s.reg16(0x44, (0 << 8) | 10);
  s.reg16(0x48, 0x01);  // inside: BG0
  s.reg16(0x4A, 0x02);  // outside: BG1
  s.dispcnt(0x2340);
  const Rgb bg1 = rgb_of(colour_of(99));

  // Without a provider the margins are outside every window.
  std::vector<Rgb> px = s.wide_line(5, 320, 40);
  EXPECT_EQ(px[0], bg1);
  EXPECT_EQ(px[45], Scene::map_x(5));
  EXPECT_EQ(px[200], bg1);
  EXPECT_EQ(px[319], bg1);

  // With a provider, a line whose native windows differ blacks out both margins...
  gba::g_widescreen.tile_provider = logging_provider;
  g_log = ProviderLog{};
  g_log.result = 2;  // margin pixels from the maps themselves
  px = s.wide_line(5, 320, 40);
  EXPECT_EQ(px[0], ppu_test::kBlack);
  EXPECT_EQ(px[319], ppu_test::kBlack);
  EXPECT_EQ(px[200], bg1);
  // ...and a line with one control across the native width gives the margins that control.
  px = s.wide_line(20, 320, 40);
  EXPECT_EQ(px[0], bg1);
  EXPECT_EQ(px[319], bg1);
}

}  // namespace
