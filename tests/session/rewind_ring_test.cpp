/*
 * Drives a ring of captures taken at a fixed frame interval through setup, capture, pick and
 * restore. Picking only finds an entry; rewind_after_restore then drops the newer ones and sets
 * the next capture frame.
 */
#include "session/rewind_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace velmora;

TEST(Rewind, Capacity) {
  RewindRing ring;
  rewind_setup(ring, 15, 10, 0);
  // 10 * 60 / 15 = 40 intervals need 41 entries, one at either end.
  EXPECT_EQ(ring.capacity, 41u);
  rewind_setup(ring, 0, 1, 0);
  EXPECT_EQ(ring.interval, 1u);
  EXPECT_EQ(ring.capacity, 61u);
  rewind_setup(ring, 15, 0, 0);
  EXPECT_EQ(ring.capacity, 0u);
  EXPECT_FALSE(rewind_pick(ring, 500).has_value());
}

// Captures every `interval` frames from `from` to `to` with bytes naming the frame.
void fill(RewindRing& ring, uint64_t from, uint64_t to) {
  for (uint64_t f = from; f <= to; ++f) {
    // Offered on every frame; the ring itself takes only the frames that are due.
    rewind_capture(ring, f, [f](std::vector<uint8_t>& out, std::string*) {
      out.assign(1, uint8_t(f));
      return true;
    }, nullptr);
  }
}

TEST(Rewind, StepsGoBackAtLeastSixtyFrames) {
  RewindRing ring;
  rewind_setup(ring, 15, 100, 90);
  fill(ring, 90, 200);
  ASSERT_EQ(ring.entries.front().frame, 90u);
  ASSERT_EQ(ring.entries.back().frame, 195u);
  auto pick = rewind_pick(ring, 200);  // target 140
  ASSERT_TRUE(pick.has_value());
  // Captures lie at 90, 105 and so on to 195; 135 is the newest not after 200 - 60 = 140.
  EXPECT_EQ(ring.entries[*pick].frame, 135u);
  rewind_after_restore(ring, *pick, 135);
  EXPECT_EQ(ring.entries.back().frame, 135u);
  EXPECT_EQ(ring.next_capture, 150u);
  EXPECT_FALSE(rewind_pick(ring, 135).has_value()) << "target 75: nothing that old";

  RewindRing early;
  rewind_setup(early, 30, 10, 0);
  fill(early, 0, 50);
  // 50 - 60 would wrap in unsigned frames, so the target stops at 0; the restore then drops frame
  // 30.
  pick = rewind_pick(early, 50);  // target 0
  ASSERT_TRUE(pick.has_value());
  EXPECT_EQ(early.entries[*pick].frame, 0u);
  rewind_after_restore(early, *pick, 0);
  EXPECT_EQ(early.entries.size(), 1u);
}

TEST(Rewind, RingKeepsItsCapacityAndSurvivesAFailedCapture) {
  RewindRing ring;
  rewind_setup(ring, 1, 1, 0);  // 61 entries
  fill(ring, 0, 200);
  EXPECT_EQ(ring.entries.size(), 61u);
  // 201 captures into 61 places push out the oldest, leaving 140 to 200.
  EXPECT_EQ(ring.entries.front().frame, 140u);
  std::string err;
  EXPECT_FALSE(rewind_capture(ring, 201, [](std::vector<uint8_t>&, std::string* e) {
    *e = "boom";
    return false;
  }, &err));
  EXPECT_EQ(err, "boom");
  EXPECT_EQ(ring.entries.size(), 61u);
  EXPECT_EQ(ring.next_capture, 202u) << "a failed capture only skips that capture";
  rewind_clear(ring, 300);
  EXPECT_TRUE(ring.entries.empty());
  EXPECT_EQ(ring.next_capture, 300u);
}

}  // namespace
