// Whatever the guest leaves in the video registers, VRAM, OAM and palette, composing stays
// inside the memories it is handed and writes only well-formed pixels. Run under the
// sanitizers this also proves the absence of out-of-range reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "gba/ppu.h"
#include "gba/widescreen.h"
#include "ppu_fixture.h"

namespace {

// Every byte the compositor writes is a 5-bit channel widened to 8 bits (white and black
// included), so any other value means a pixel was left unwritten or written wrongly.
bool widened_channel(uint8_t b) { return b == uint8_t(((b >> 3) << 3) | (b >> 5)); }

int tile_provider_any(int, int x, int line, uint16_t* entry) {
  *entry = uint16_t(x * 31 + line * 7);
  return (x + line) & 3;
}

TEST(PpuRandomState, ArbitraryVideoStateComposesSafely) {
  std::mt19937 rng(20240611);
  ppu_test::Video v;
  for (int round = 0; round < 60; ++round) {
    for (auto& b : v.regs) b = uint8_t(rng());
    for (auto& b : v.vram) b = uint8_t(rng());
    for (auto& b : v.oam) b = uint8_t(rng());
    for (auto& b : v.palette) b = uint8_t(rng());
    const uint16_t dispcnt = uint16_t(rng() & ~0x80u);  // forced blank would hide everything
    // Exact-size copies, so that a read past the end of any memory is caught.
    std::vector<uint8_t> regs(v.regs.begin(), v.regs.begin() + gba::kPpuRegisterBytes);
    std::vector<uint8_t> vram(v.vram), oam(v.oam), palette(v.palette);

    gba::widescreen_reset();
    if (round % 3 == 1) gba::g_widescreen.tile_provider = tile_provider_any;
    if (round % 5 == 2) gba::g_widescreen.pillarbox = 1;

    const uint32_t left = rng() % (gba::kPpuMaxMarginX + 1);
    const uint32_t right = rng() % (gba::kPpuMaxMarginX + 1);
    const uint32_t width = 240 + left + right;
    const size_t stride = size_t(width) * 3;
    std::vector<uint8_t> frame(stride * 160);
    for (uint32_t line = 0; line < 160; line += 7) {
      std::fill(frame.begin(), frame.end(), 0x01);  // 0x01 is not a widened channel
      gba::ppu_compose_line_wide(frame.data(), int32_t(line), dispcnt, regs.data(), vram.data(),
                                 oam.data(), palette.data(), width, left, 0);
      for (size_t i = 0; i < stride; ++i)
        ASSERT_TRUE(widened_channel(frame[line * stride + i])) << "round " << round;
      if (line >= 1) continue;
      std::vector<uint8_t> native(gba::kPpuNativeFrameBytes, 0x01);
      gba::ppu_compose_line(native.data(), line, dispcnt, regs.data(), vram.data(), oam.data(),
                            palette.data());
      for (size_t i = 0; i < 720; ++i) ASSERT_TRUE(widened_channel(native[i]));
    }
  }
  gba::widescreen_reset();
}

TEST(PpuRandomState, GeometryTheBuffersCannotHoldDrawsNothing) {
  ppu_test::Video v;
  struct Case {
    uint32_t width, left, top;
    int32_t row;
  };
  const Case cases[] = {
      {577, 0, 0, 0},    // wider than any frame buffer
      {239, 0, 0, 0},    // narrower than the native picture
      {300, 61, 0, 0},   // native picture would run past the row
      {300, 30, 353, 0},  // top margin above the limit
      {300, 30, 10, -11},  // row above the top margin
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buf(gba::kPpuFrameBufferBytes, 0x5A);
    gba::ppu_compose_line_wide(buf.data(), c.row, 0x0100, v.regs.data(), v.vram.data(),
                               v.oam.data(), v.palette.data(), c.width, c.left, c.top);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 0x5A), std::ptrdiff_t(buf.size()))
        << c.width << "/" << c.left << "/" << c.top << "/" << c.row;
  }
}

}  // namespace
