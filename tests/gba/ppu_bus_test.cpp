// The picture unit beside the console bus: guest writes reach it through the I/O block, and
// the guest sees its timing in DISPSTAT and VCOUNT.
#include <gtest/gtest.h>

#include <memory>

#include "common/snapshot.h"
#include "gba/bus.h"
#include "gba/code_watch.h"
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

// A line is kept from the frame before only while everything it is drawn from is the same:
// each writer of video memory (the bus, a writer beside it, a state load) and each register
// change makes it drawn anew, also within a frame.
TEST(PpuOnTheBus, LinesAreKeptOnlyWhileWhatTheyAreDrawnFromStaysTheSame) {
  Console c;
  c.bus->write16(0x04000000, 0x0403);  // mode 3, BG2
  c.bus->write16(0x04000020, 256);     // PA
  c.bus->write16(0x04000026, 256);     // PD
  for (uint32_t y = 0; y < 160; ++y) c.bus->write16(0x06000000 + y * 480, uint16_t(y));
  auto frame = [&](uint32_t write_at_line = 200, uint32_t addr = 0, uint16_t value = 0) {
    const uint64_t before = gba::ppu_lines_kept(*c.ppu);
    for (uint32_t line = 0; line < 160; ++line) {
      if (line == write_at_line) c.bus->write16(addr, value);
      gba::ppu_render_scanline_from_bus(*c.ppu, line, *c.bus);
    }
    ++c.ppu->frame_count;
    return gba::ppu_lines_kept(*c.ppu) - before;
  };
  auto shown = [&](uint32_t line) {
    const uint8_t* p = c.ppu->back_frame + line * 720;
    return uint32_t(p[0] >> 3) | (uint32_t(p[1] >> 3) << 5);
  };
  EXPECT_EQ(frame(), 0u);
  EXPECT_EQ(frame(), 160u);  // nothing changed
  EXPECT_EQ(shown(30), 30u);

  c.bus->write16(0x06000000 + 30 * 480, 300);  // a bus write
  EXPECT_EQ(frame(), 0u);
  EXPECT_EQ(shown(30), 300u);
  c.bus->write16(0x06000000 + 30 * 480, 300);  // the same value again: nothing to draw anew
  EXPECT_EQ(frame(), 160u);

  c.bus->vram[31 * 480] = 0x2D, c.bus->vram[31 * 480 + 1] = 0x01;  // beside the bus, told
  gba::code_watch_note_write(0x06000000 + 31 * 480, 2);
  frame();
  EXPECT_EQ(shown(31), 0x12Du);

  velmora::SnapshotBytes state;
  c.bus->snapshot_write(state);
  c.bus->write16(0x06000000 + 32 * 480, 7);
  frame();
  EXPECT_EQ(shown(32), 7u);
  velmora::SnapshotReader r = velmora::snapshot_reader(state.data(), state.size());
  ASSERT_TRUE(c.bus->snapshot_read(r));  // a state load brings line 32's old colour back
  frame();
  EXPECT_EQ(shown(32), 32u);

  EXPECT_EQ(frame(100, 0x06000000 + 120 * 480, 1000), 100u);  // a write within the frame
  EXPECT_EQ(shown(120), 1000u);
  EXPECT_EQ(shown(99), 99u);

  c.bus->write16(0x0400002C, 5 << 8);  // BG2Y moves the picture: every line differs
  EXPECT_EQ(frame(), 0u);
  EXPECT_EQ(shown(0), 5u);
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
