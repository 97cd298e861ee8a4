#include "common/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace velmora;

TEST(Snapshot, PutIsLittleEndian) {
  SnapshotBytes out;
  snapshot_put_u64(out, 0x0102030405060708ull);
  snapshot_put_u16(out, 0xA1B2);
  snapshot_put_u32(out, 0xDEADBEEF);
  const SnapshotBytes want = {8, 7, 6, 5, 4, 3, 2, 1, 0xB2, 0xA1, 0xEF, 0xBE, 0xAD, 0xDE};
  EXPECT_EQ(out, want);
}

// Readers over payloads that are exact, short, over-long and empty.
TEST(Snapshot, ReaderCases) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t want_value;
    bool want_ok;
    size_t want_left;
  };
  const Case cases[] = {
      {{0x01, 0x02, 0x03, 0x04}, 0x04030201u, true, 0},           // exact
      {{0x01, 0x02, 0x03}, 0x00030201u, false, 0},                // short: partial bytes kept
      {{0x01, 0x02, 0x03, 0x04, 0x05}, 0x04030201u, true, 1},     // over-long: rest stays
      {{}, 0u, false, 0},                                         // empty
  };
  for (const Case& c : cases) {
    SnapshotReader r = snapshot_reader(c.bytes);
    EXPECT_EQ(snapshot_get_u32(r), c.want_value);
    EXPECT_EQ(r.ok, c.want_ok);
    EXPECT_EQ(snapshot_remaining(r), c.want_left);
  }
}

TEST(Snapshot, ShortBlockReadZeroFillsAndConsumesNothing) {
  const std::vector<uint8_t> bytes = {9, 8, 7, 6};
  SnapshotReader r = snapshot_reader(bytes);
  uint8_t dst[10];
  std::fill(std::begin(dst), std::end(dst), 0xCC);
  snapshot_get_bytes(r, dst, sizeof dst);
  for (uint8_t b : dst) EXPECT_EQ(b, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(snapshot_remaining(r), 4u);
  // The flag stays cleared even when a later read fits.
  EXPECT_EQ(snapshot_get_u8(r), 9);
  EXPECT_FALSE(r.ok);
}

TEST(Snapshot, RoundTripOfMixedValues) {
  SnapshotBytes out;
  const uint8_t block[5] = {1, 2, 3, 4, 5};
  snapshot_put_u8(out, 0x7F);
  snapshot_put_bytes(out, block, sizeof block);
  snapshot_put_u64(out, 0xFEDCBA9876543210ull);
  SnapshotReader r = snapshot_reader(out);
  EXPECT_EQ(snapshot_get_u8(r), 0x7F);
  uint8_t back[5];
  snapshot_get_bytes(r, back, sizeof back);
  EXPECT_EQ(0, std::memcmp(back, block, sizeof block));
  EXPECT_EQ(snapshot_get_u64(r), 0xFEDCBA9876543210ull);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(snapshot_remaining(r), 0u);
}

}  // namespace
