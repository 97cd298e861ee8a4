// The hand-vectorised compositor loops give exactly the pixels of the portable ones, on
// random video state (noise tiles, maps with every flip and bank, objects of every kind,
// windows and effects) at native and widened widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gba/ppu.h"
#include "gba/widescreen.h"
#include "ppu_fixture.h"

namespace {

std::vector<uint8_t> compose_frame(const ppu_test::Video& v, uint32_t width, uint32_t left) {
  std::vector<uint8_t> frame(size_t(width) * 3 * gba::kPpuNativeHeight, 0);
  for (uint32_t line = 0; line < gba::kPpuNativeHeight; ++line)
    gba::ppu_compose_line_wide(frame.data(), int32_t(line), v.dispcnt(), v.regs.data(),
                               v.vram.data(), v.oam.data(), v.palette.data(), width, left, 0);
  return frame;
}

TEST(PpuVectorPaths, MatchThePortableLoopsOnRandomScenes) {
  std::mt19937 rng(777);
  ppu_test::Video v;
  gba::widescreen_reset();
  for (int round = 0; round < 24; ++round) {
    for (auto& b : v.regs) b = uint8_t(rng());
    for (auto& b : v.vram) b = uint8_t(rng());
    for (auto& b : v.oam) b = uint8_t(rng());
    for (auto& b : v.palette) b = uint8_t(rng());
    // Tile modes mostly, every layer on, no forced blank; windows and effects as drawn.
    const uint16_t mode = uint16_t(round % 4 == 3 ? rng() % 6 : rng() % 3);
    v.dispcnt(uint16_t((rng() & 0xE050) | 0x1F00 | mode));
    const uint32_t left = round % 2 ? rng() % (gba::kPpuMaxMarginX + 1) : 0;
    const uint32_t width = gba::kPpuNativeWidth + left + (round % 2 ? rng() % 100 : 0);

    gba::ppu_compose_use_plain_loops(true);
    const std::vector<uint8_t> plain = compose_frame(v, width, left);
    gba::ppu_compose_use_plain_loops(false);
    const std::vector<uint8_t> fast = compose_frame(v, width, left);
    ASSERT_EQ(plain, fast) << "round " << round << " dispcnt " << v.dispcnt();
  }
}

}  // namespace
