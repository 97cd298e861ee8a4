// The PPU0 save-state payload: round trips with and without widened margins, and bad payloads
// refused before anything changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gba/ppu.h"
#include "gba/widescreen.h"

namespace {

using gba::GbaPpu;

// Native picture with a different colour at every pixel.
uint8_t picture_byte(size_t i) { return uint8_t(i * 7 + i / 720); }

// Margins must be set before this runs, because the row stride and the start column both come from
// the unit's current geometry. Only the 720 native bytes of each row are written; margin pixels
// keep what they held.
void fill_native_front(GbaPpu& ppu) {
  const size_t stride = size_t(gba::ppu_frame_width(ppu)) * 3;
  for (uint32_t y = 0; y < 160; ++y)
    for (uint32_t x = 0; x < 720; ++x)
      ppu.front_frame[(ppu.margin_top + y) * stride + ppu.margin_left * 3 + x] =
          picture_byte(y * 720 + x);
}

// The buffer is passed apart from the unit so that the front and back frames can both be checked
// against the same geometry. Margin contents are ignored.
bool native_picture_at(const uint8_t* frame, const GbaPpu& ppu) {
  const size_t stride = size_t(gba::ppu_frame_width(ppu)) * 3;
  for (uint32_t y = 0; y < 160; ++y)
    for (uint32_t x = 0; x < 720; ++x)
      if (frame[(ppu.margin_top + y) * stride + ppu.margin_left * 3 + x] !=
          picture_byte(y * 720 + x))
        return false;
  return true;
}

// The advance splits into 3 whole frames, 77 lines of 1232 cycles, 123 dots of 4 cycles and 3 left
// over, so each timing field ends up non-zero and distinct enough to show a swapped or dropped
// one.
std::unique_ptr<GbaPpu> busy_unit() {
  auto ppu = std::make_unique<GbaPpu>();
  gba::ppu_advance(*ppu, 3 * gba::kPpuCyclesPerFrame + 77 * 1232 + 123 * 4 + 3, 0);
  ppu->frame_ready = 1;
  ppu->affine_bg2 = gba::AffineLatch{100, 200, 1, 1, 0, 1};
  return ppu;
}

// g_widescreen is global and a load can set its pillarbox flag, so it is reset on both sides of
// each test to keep one result from leaking into the next.
class PpuSnapshot : public ::testing::Test {
 protected:
  void SetUp() override { gba::widescreen_reset(); }
  void TearDown() override { gba::widescreen_reset(); }
};

TEST_F(PpuSnapshot, RoundTripNative) {
  auto saved = busy_unit();
  fill_native_front(*saved);
  velmora::SnapshotBytes bytes;
  gba::ppu_snapshot_write(*saved, bytes);
  ASSERT_EQ(bytes.size(), gba::kPpuSnapshotBytes);

  auto loaded = std::make_unique<GbaPpu>();
  // Set beforehand so that the zeros checked below must come from the load.
  loaded->affine_bg3 = gba::AffineLatch{5, 6, 1, 1, 1, 1};
  velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
  std::string error;
  ASSERT_TRUE(gba::ppu_snapshot_read(*loaded, r, &error)) << error;
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(velmora::snapshot_remaining(r), 0u);
  EXPECT_EQ(loaded->line, 77u);
  EXPECT_EQ(loaded->dot, 123u);
  EXPECT_EQ(loaded->cycle_remainder, 3u);
  EXPECT_EQ(loaded->vcount, 77u);
  EXPECT_EQ(loaded->frame_count, 3u);
  EXPECT_EQ(loaded->frame_ready, 1);
  EXPECT_TRUE(native_picture_at(loaded->front_frame, *loaded));
  // With no margins on either side, one saved picture fills both frames.
  EXPECT_TRUE(native_picture_at(loaded->back_frame, *loaded));
  // The latches start over, so the next scanline reloads from the registers.
  for (const gba::AffineLatch& l : {loaded->affine_bg2, loaded->affine_bg3}) {
    EXPECT_EQ(l.latched_x + l.latched_y + l.dirty_x + l.dirty_y, 0);
    EXPECT_EQ(l.ref_x | l.ref_y, 0);
  }
  EXPECT_EQ(gba::g_widescreen.pillarbox, 0);
}

TEST_F(PpuSnapshot, PictureSurvivesAChangeOfMargins) {
  // Saved widened, loaded native.
  auto wide = busy_unit();
  gba::ppu_set_margins(*wide, 40, 24, 16, 8);
  fill_native_front(*wide);
  velmora::SnapshotBytes bytes;
  gba::ppu_snapshot_write(*wide, bytes);
  auto native = std::make_unique<GbaPpu>();
  velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
  ASSERT_TRUE(gba::ppu_snapshot_read(*native, r));
  EXPECT_TRUE(native_picture_at(native->front_frame, *native));

  // Saved native, loaded widened: the picture lands in the back frame at the margins, the
  // frame must be composed again, and the margins are pillarboxed until then.
  bytes.clear();
  // The source is the unit loaded just above, so this half relies on the first load having
  // restored its front frame.
  gba::ppu_snapshot_write(*native, bytes);
  auto widened = std::make_unique<GbaPpu>();
  gba::ppu_set_margins(*widened, 40, 24, 16, 8);
  // Both this unit and the payload hold 1 here, so the 0 expected below can only come from the
  // load itself.
  widened->frame_ready = 1;
  r = velmora::snapshot_reader(bytes);
  ASSERT_TRUE(gba::ppu_snapshot_read(*widened, r));
  EXPECT_TRUE(native_picture_at(widened->back_frame, *widened));
  EXPECT_EQ(widened->frame_ready, 0);
  EXPECT_EQ(gba::g_widescreen.pillarbox, 1);
}

TEST_F(PpuSnapshot, BadPayloadsChangeNothing) {
  auto source = busy_unit();
  velmora::SnapshotBytes good;
  gba::ppu_snapshot_write(*source, good);

  struct Case {
    const char* what;
    size_t offset;  // byte to overwrite (ignored when resize is set)
    uint32_t value;
    int resize;  // bytes to add or remove
  };
  // The numeric cases use the first value past the range (lines end at 227, dots at 307, the
  // remainder at 3), plus one huge line.
  const Case cases[] = {
      {"line 228", 0, 228, 0},          {"dot 308", 4, 308, 0},
      {"remainder 4", 8, 4, 0},         {"vcount 228", 12, 228, 0},
      {"frame-ready 2", 22, 2, 0},      {"huge line", 0, 0xFFFFFFFF, 0},
      {"one byte short", 0, 0, -1},     {"header only", 0, 0, -int(gba::kPpuNativeFrameBytes)},
      {"one byte long", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velmora::SnapshotBytes bytes = good;
    if (c.resize) {
      bytes.resize(size_t(int(bytes.size()) + c.resize));
    } else if (c.offset == 12) {
      // vcount is patched as two bytes, low first, leaving the bytes after it intact so that only
      // this field is bad.
      bytes[12] = uint8_t(c.value);
      bytes[13] = uint8_t(c.value >> 8);
    } else if (c.offset == 22) {
      bytes[22] = uint8_t(c.value);
    } else {
      // Four bytes, low first: dot 308 is 0x134, stored as 34 01 00 00.
      for (int i = 0; i < 4; ++i) bytes[c.offset + i] = uint8_t(c.value >> (8 * i));
    }

    auto target = std::make_unique<GbaPpu>();
    gba::ppu_advance(*target, 5 * 1232 + 40, 0);
    target->frame_ready = 1;
    target->front_frame[0] = 0x5A;
    target->affine_bg2 = gba::AffineLatch{1, 2, 1, 1, 0, 0};
    velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
    std::string error;
    EXPECT_FALSE(gba::ppu_snapshot_read(*target, r, &error));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(error.empty());
    // A refused read clears ok but leaves the cursor at the start of the payload.
    EXPECT_EQ(r.cur, bytes.data());
    EXPECT_EQ(target->line, 5u);
    EXPECT_EQ(target->dot, 10u);
    EXPECT_EQ(target->frame_count, 0u);
    EXPECT_EQ(target->frame_ready, 1);
    EXPECT_EQ(target->front_frame[0], 0x5A);
    EXPECT_EQ(target->affine_bg2.ref_y, 2);
    EXPECT_EQ(gba::g_widescreen.pillarbox, 0);
  }
}

}  // namespace
