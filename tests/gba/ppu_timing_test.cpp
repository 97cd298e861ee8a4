// LCD timing, scanline latching of the affine reference point, frame publication and margins.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gba/ppu.h"
#include "ppu_fixture.h"

namespace {

using gba::GbaPpu;
using ppu_test::Rgb;

// Each vector holds the absolute cycle, counted from the start of the run, at which its flag was
// reported, so the entries are in ascending order.
struct EventLog {
  std::vector<uint64_t> hblank, vblank, vcount, frame_end;
};

// Drives the unit the way the scheduler does: never past the next event.
EventLog run_events(GbaPpu& ppu, uint64_t cycles, uint16_t vcount_setting) {
  EventLog log;
  uint64_t now = 0;
  while (now < cycles) {
    // A zero step would leave now where it is and the loop could not finish, hence the check for
    // at least 1.
    const uint32_t step = gba::ppu_cycles_until_event(ppu);
    EXPECT_GE(step, 1u);
    now += step;
    const gba::PpuEvents ev = gba::ppu_advance(ppu, step, vcount_setting);
    if (ev.hblank_start) log.hblank.push_back(now);
    if (ev.vblank_start) log.vblank.push_back(now);
    if (ev.vcount_match) log.vcount.push_back(now);
    if (ev.frame_end) log.frame_end.push_back(now);
  }
  return log;
}

TEST(PpuTiming, EventsFallOnTheirCycles) {
  auto ppu = std::make_unique<GbaPpu>();
  const EventLog log = run_events(*ppu, 2ull * gba::kPpuCyclesPerFrame, 100);

  ASSERT_EQ(log.hblank.size(), 2u * 228);  // HBlank on every line, VBlank lines included
  for (size_t n = 0; n < log.hblank.size(); ++n) EXPECT_EQ(log.hblank[n], 1232 * n + 1008);
  EXPECT_EQ(log.vblank, (std::vector<uint64_t>{160 * 1232, 280896 + 160 * 1232}));
  EXPECT_EQ(log.vcount, (std::vector<uint64_t>{100 * 1232, 280896 + 100 * 1232}));
  EXPECT_EQ(log.frame_end, (std::vector<uint64_t>{280896, 2 * 280896}));
  EXPECT_EQ(ppu->frame_count, 2u);
  EXPECT_EQ(ppu->line, 0u);
  EXPECT_EQ(ppu->dot, 0u);
}

TEST(PpuTiming, OneWholeFrameInOneCall) {
  struct Case {
    uint16_t vcount_setting;
    bool matches;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{160, true}, Case{227, true},
                       Case{228, false}, Case{255, false}, Case{0x1FF, false}}) {
    SCOPED_TRACE(c.vcount_setting);
    auto ppu = std::make_unique<GbaPpu>();
    // One call crosses 228 lines, so the returned flags have to gather what happened on the way,
    // not just the state at the end.
    const gba::PpuEvents ev = gba::ppu_advance(*ppu, gba::kPpuCyclesPerFrame, c.vcount_setting);
    EXPECT_TRUE(ev.vblank_start);
    EXPECT_TRUE(ev.hblank_start);
    EXPECT_TRUE(ev.frame_end);
    EXPECT_EQ(ev.vcount_match, c.matches);
    EXPECT_EQ(ppu->line, 0u);
    EXPECT_EQ(ppu->dot, 0u);
    EXPECT_EQ(ppu->cycle_remainder, 0u);
    EXPECT_EQ(ppu->vcount, 0u);
    EXPECT_EQ(ppu->frame_count, 1u);
  }
}

TEST(PpuTiming, VcountZeroMatchesWhenTheFrameWraps) {
  auto ppu = std::make_unique<GbaPpu>();
  gba::ppu_advance(*ppu, 227 * 1232, 0);
  ASSERT_EQ(ppu->line, 227u);
  const gba::PpuEvents ev = gba::ppu_advance(*ppu, 1232, 0);
  EXPECT_TRUE(ev.vcount_match);
  EXPECT_TRUE(ev.frame_end);
  EXPECT_FALSE(ev.vblank_start);
}

TEST(PpuTiming, CyclesUntilEvent) {
  struct Case {
    uint32_t dot, remainder, expected;
  };
  // A dot lasts 4 cycles. Before dot 252 the distance is (252 - dot) x 4 - remainder, so dot 251
  // with remainder 2 leaves 2. From dot 252 on it runs to the line end at dot 308: (308 - 252) x 4
  // = 224.
  for (const Case c : {Case{0, 0, 1008}, Case{0, 3, 1005}, Case{252, 0, 224}, Case{251, 2, 2},
                       Case{251, 3, 1}, Case{307, 3, 1}, Case{307, 0, 4}}) {
    GbaPpu ppu;
    ppu.dot = c.dot;
    ppu.cycle_remainder = c.remainder;
    EXPECT_EQ(gba::ppu_cycles_until_event(ppu), c.expected) << "dot " << c.dot;
  }
}

TEST(PpuTiming, PartialDotsCarryOver) {
  auto ppu = std::make_unique<GbaPpu>();
  // Three cycles are less than one dot, so they must stay in the remainder. If they were dropped,
  // the 1005 cycles below would stop at dot 251 and miss HBlank.
  gba::ppu_advance(*ppu, 3, 0xFF);
  EXPECT_EQ(ppu->dot, 0u);
  EXPECT_EQ(ppu->cycle_remainder, 3u);
  const gba::PpuEvents ev = gba::ppu_advance(*ppu, 1005, 0xFF);  // 1008 in all: dot 252
  EXPECT_TRUE(ev.hblank_start);
  EXPECT_EQ(ppu->dot, 252u);
  EXPECT_EQ(ppu->cycle_remainder, 0u);
}

TEST(PpuMargins, ClampAndInvalidateOnlyOnChange) {
  auto ppu = std::make_unique<GbaPpu>();
  // Setting the flag by hand makes its clearing visible: a frame laid out for the old margins no
  // longer fits the new size.
  ppu->frame_ready = 1;
  gba::ppu_set_margins(*ppu, 200, 0, 400, 0);
  EXPECT_EQ(ppu->margin_left, 168u);
  EXPECT_EQ(ppu->margin_right, 0u);
  EXPECT_EQ(ppu->margin_top, 352u);
  EXPECT_EQ(ppu->margin_bottom, 0u);
  EXPECT_EQ(ppu->frame_ready, 0);
  EXPECT_EQ(gba::ppu_frame_bytes(*ppu), size_t(408) * 512 * 3);

  ppu->frame_ready = 1;
  // These are the clamped values already in force, so nothing changes and the finished frame stays
  // valid.
  gba::ppu_set_margins(*ppu, 168, 0, 352, 0);
  EXPECT_EQ(ppu->frame_ready, 1);

  // All four margins at their limits give (240 + 336) x (160 + 704) x 3 bytes, exactly the
  // buffer's capacity.
  gba::ppu_set_margins(*ppu, 168, 168, 352, 352);
  EXPECT_EQ(gba::ppu_frame_bytes(*ppu), gba::kPpuFrameBufferBytes);
}

// Mode 3 bitmap whose pixel at column 0 of row y holds colour word y: the row a line shows
// reveals the affine reference point used for it.
struct BitmapRows : ppu_test::Video {
  BitmapRows() {
    dispcnt(0x0403);   // mode 3, BG2 on
    // 256 is 1.0 in the 8.8 fixed-point format, so each screen step moves one texel and each line
    // one row.
    reg16(0x20, 256);  // PA
    reg16(0x26, 256);  // PD
    for (uint32_t y = 0; y < 160; ++y) vram16(y * 480, uint16_t(y));
  }
  void scanline(GbaPpu& ppu, uint32_t line) {
    gba::ppu_render_scanline(ppu, line, dispcnt(), regs.data(), vram.data(), oam.data(),
                             palette.data());
  }
};

Rgb shown_row_colour(uint32_t row) { return ppu_test::rgb_of(uint16_t(row)); }

// 720 bytes is 240 pixels of three bytes, so this helper fits only a unit without side margins.
Rgb back_pixel(const GbaPpu& ppu, uint32_t line) {
  const uint8_t* p = ppu.back_frame + line * 720;
  return Rgb{p[0], p[1], p[2]};
}

TEST(PpuAffineLatch, WriteMidFrameRestartsFromTheWrittenValue) {
  auto ppu = std::make_unique<GbaPpu>();
  BitmapRows v;
  // Lines are drawn in order from 0 because each one advances the latched reference point that the
  // next one uses.
  for (uint32_t line = 0; line <= 50; ++line) v.scanline(*ppu, line);
  EXPECT_EQ(back_pixel(*ppu, 50), shown_row_colour(50));

  // A register change the CPU did not announce is not picked up mid-frame...
  v.reg32(0x2C, 10 << 8);
  v.scanline(*ppu, 51);
  EXPECT_EQ(back_pixel(*ppu, 51), shown_row_colour(51));
  // ...an announced write restarts the walk there and it advances by PD afterwards.
  gba::ppu_mark_affine_written(*ppu, 2, true);
  v.scanline(*ppu, 52);
  v.scanline(*ppu, 53);
  EXPECT_EQ(back_pixel(*ppu, 52), shown_row_colour(10));
  EXPECT_EQ(back_pixel(*ppu, 53), shown_row_colour(11));
  // Line 0 always reloads.
  v.scanline(*ppu, 0);
  EXPECT_EQ(back_pixel(*ppu, 0), shown_row_colour(10));

  // A whole-frame render ignores the latch: row r shows register + r x PD.
  std::vector<uint8_t> out(gba::kPpuNativeFrameBytes);
  gba::ppu_render_frame(*ppu, out.data(), v.dispcnt(), v.regs.data(), v.vram.data(),
                        v.oam.data(), v.palette.data());
  EXPECT_EQ((Rgb{out[100 * 720], out[100 * 720 + 1], out[100 * 720 + 2]}), shown_row_colour(110));
  EXPECT_EQ(ppu->affine_bg2.ref_y, 11 << 8);
}

TEST(PpuAffineLatch, OnlyBackgroundsTwoAndThreeHaveLatches) {
  auto ppu = std::make_unique<GbaPpu>();
  // The last argument picks the coordinate: false marks X, true marks Y.
  gba::ppu_mark_affine_written(*ppu, 3, false);
  gba::ppu_mark_affine_written(*ppu, 1, true);
  gba::ppu_mark_affine_written(*ppu, 7, true);
  EXPECT_EQ(ppu->affine_bg3.dirty_x, 1);
  EXPECT_EQ(ppu->affine_bg3.dirty_y, 0);
  EXPECT_EQ(ppu->affine_bg2.dirty_x + ppu->affine_bg2.dirty_y, 0);
}

struct CountingHooks : gba::PpuHooks {
  int scanlines = 0, frames = 0;
  uint32_t last_line = 999;
  void on_scanline(GbaPpu&, uint32_t line, uint16_t, const uint8_t*, const uint8_t*,
                   const uint8_t*, const uint8_t*) override {
    ++scanlines;
    last_line = line;
  }
  void on_frame_end() override { ++frames; }
};

TEST(PpuFrames, CompletionPublishesTheBackFrame) {
  auto ppu = std::make_unique<GbaPpu>();
  CountingHooks hooks;
  // The unit calls through this pointer while drawing and on completion, so hooks must stay alive
  // for those calls.
  ppu->hooks = &hooks;
  BitmapRows v;
  for (uint32_t line = 0; line < 160; ++line) v.scanline(*ppu, line);
  EXPECT_EQ(ppu->frame_ready, 0);
  EXPECT_EQ(back_pixel(*ppu, 159), shown_row_colour(159));
  // Colour word 159 has red at its maximum, so a zero here proves that drawing lines alone does
  // not reach the front frame.
  EXPECT_EQ(ppu->front_frame[159 * 720], 0);

  gba::ppu_frame_complete(*ppu);
  EXPECT_EQ(ppu->frame_ready, 1);
  // Equal contents call for a copy: merely swapping the buffers would leave the old blank image in
  // the back frame.
  EXPECT_EQ(0, std::memcmp(ppu->front_frame, ppu->back_frame, gba::kPpuNativeFrameBytes));
  EXPECT_EQ(hooks.scanlines, 160);
  EXPECT_EQ(hooks.last_line, 159u);
  EXPECT_EQ(hooks.frames, 1);
}

}  // namespace
