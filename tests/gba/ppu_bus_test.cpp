// The picture unit beside the console bus: guest writes reach it through the I/O block, and
// the guest sees its timing in DISPSTAT and VCOUNT.
#include <gtest/gtest.h>

#include <memory>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/ppu_bus.h"

namespace {

struct Console {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
  Console() { bus->io.ppu = ppu.get(); }
};

TEST(PpuOnTheBus, AffineRegisterWritesRestartTheReferencePoint) {
  Console c;
  c.bus->write16(0x04000000, 0x0403);  // mode 3, BG2
  c.bus->write16(0x04000020, 256);     // PA
  c.bus->write16(0x04000026, 256);     // PD
  for (uint32_t y = 0; y < 160; ++y) c.bus->write16(0x06000000 + y * 480, uint16_t(y));
  auto row_shown = [&](uint32_t line) {
    const uint8_t* p = c.ppu->back_frame + line * 720;
    return uint32_t(p[0] >> 3) | (uint32_t(p[1] >> 3) << 5);  // colour word y -> y
  };
  for (uint32_t line = 0; line <= 50; ++line)
    gba::ppu_render_scanline_from_bus(*c.ppu, line, *c.bus);
  EXPECT_EQ(row_shown(50), 50u);
  c.bus->write32(0x0400002C, 10 << 8);  // BG2Y
  gba::ppu_render_scanline_from_bus(*c.ppu, 51, *c.bus);
  gba::ppu_render_scanline_from_bus(*c.ppu, 52, *c.bus);
  EXPECT_EQ(row_shown(51), 10u);
  EXPECT_EQ(row_shown(52), 11u);
  // A byte write to the top of BG2X restarts X the same way.
  c.bus->write8(0x0400002B, 0x00);
  EXPECT_EQ(c.ppu->affine_bg2.dirty_x, 1);
}

TEST(PpuOnTheBus, GuestSeesTheTimingInDispstatAndVcount) {
  Console c;
  c.bus->write16(0x04000004, 100 << 8);  // VCOUNT setting 100
  auto advance_to = [&](uint32_t line, uint32_t dot) {
    const uint64_t target = uint64_t(line) * 1232 + dot * 4;
    const uint64_t now = uint64_t(c.ppu->line) * 1232 + c.ppu->dot * 4;
    gba::ppu_advance(*c.ppu, uint32_t(target - now), 100);
  };
  advance_to(5, 251);
  EXPECT_EQ(c.bus->read16(0x04000004) & 7, 0);
  EXPECT_EQ(c.bus->read16(0x04000006), 5);
  advance_to(5, 252);  // HBlank
  EXPECT_EQ(c.bus->read16(0x04000004) & 7, 2);
  advance_to(100, 0);  // VCOUNT match
  EXPECT_EQ(c.bus->read16(0x04000004) & 7, 4);
  advance_to(160, 0);  // VBlank
  EXPECT_EQ(c.bus->read16(0x04000004) & 7, 1);
  advance_to(227, 300);
  EXPECT_EQ(c.bus->read16(0x04000004) & 7, 3);
  EXPECT_EQ(c.bus->read16(0x04000006), 227);
}

}  // namespace
