// The log ring: what it keeps once it wraps, the order of its walks, and what clear and
// release leave.
#include "common/ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ring8 = common::Ring<uint32_t, 8>;

// Returns the last n records oldest first, or all of them when fewer are kept. The visitor returns
// nothing, so it has no way to end the walk early.
std::vector<uint32_t> newest(const Ring8& ring, uint32_t n) {
  std::vector<uint32_t> out;
  ring.walk_newest(n, [&](uint32_t v) { out.push_back(v); });
  return out;
}

TEST(Ring, KeepsTheNewestRecordsOldestFirstOnceItWraps) {
  Ring8 ring;
  EXPECT_FALSE(ring.allocated()) << "no storage before the first record";
  EXPECT_EQ(newest(ring, 4), std::vector<uint32_t>{});
  for (uint32_t v = 1; v <= 3; ++v) ring.push(v);
  EXPECT_EQ(newest(ring, 100), (std::vector<uint32_t>{1, 2, 3}));
  // Thirteen pushes go into 8 slots, so 1 to 5 are overwritten and 6 to 13 stay.
  for (uint32_t v = 4; v <= 13; ++v) ring.push(v);
  EXPECT_EQ(ring.size(), 8u);
  EXPECT_EQ(newest(ring, 100), (std::vector<uint32_t>{6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(newest(ring, 3), (std::vector<uint32_t>{11, 12, 13}));
  // The index counts from the oldest of the last three records (11, 12, 13), so 0 gives 11.
  EXPECT_EQ(ring.newest(3, 0), 11u);
  EXPECT_EQ(newest(ring, 0), std::vector<uint32_t>{});
}

TEST(Ring, AWalkStopsWhenTheVisitorSaysSo) {
  Ring8 ring;
  for (uint32_t v = 1; v <= 10; ++v) ring.push(v);
  std::vector<uint32_t> seen;
  const uint32_t visited = ring.walk([&](uint32_t v) {
    // Ten pushes leave 3 to 10. The value is stored before the test, so the 5 that ends the walk
    // is both seen and counted, which makes three visits.
    seen.push_back(v);
    return v < 5;
  });
  EXPECT_EQ(visited, 3u);
  EXPECT_EQ(seen, (std::vector<uint32_t>{3, 4, 5}));
}

TEST(Ring, ClearKeepsTheStorageReleaseStartsFromZeroedSlots) {
  Ring8 ring;
  for (uint32_t v = 1; v <= 8; ++v) ring.push(v);
  ring.clear();
  EXPECT_EQ(ring.size(), 0u);
  EXPECT_TRUE(ring.allocated());
  // The push without a value hands out a slot as it stands. Eight pushes filled every slot once,
  // so the first one still holds 1 and the caller must overwrite it.
  EXPECT_EQ(*ring.push(), 1u) << "a slot handed out after clear still holds its old record";
  ring.release();
  EXPECT_FALSE(ring.allocated());
  EXPECT_EQ(*ring.push(), 0u);
  EXPECT_EQ(ring.size(), 1u);
}

// The checked build stops at a read beyond the records kept; elsewhere the check is gone.
TEST(Ring, ReadingPastTheKeptRecordsBreaksAnInvariant) {
#if defined(VELMORA_CHECK_INVARIANTS) && VELMORA_CHECK_INVARIANTS
  Ring8 ring;
  ring.push(1u);
  EXPECT_DEATH(ring.newest(2, 0), "invariant broken: n <= count_");
#else
  GTEST_SKIP() << "invariants are checked in the sanitizer build";
#endif
}

}  // namespace
