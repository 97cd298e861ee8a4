/*
 * Pins down the snapshot byte format and how reads behave when the data runs out. Values are
 * packed little-endian without alignment, and a reader moves through them in the order they were
 * written. A read that runs short clears the reader's ok flag for good and yields zeros for what
 * is missing, so a caller can read everything and test once at the end. Passes put one visit
 * function over this for writing, checking and reading, and report the first broken rule or else a
 * truncation.
 */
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
    // The read has to come first, since ok and the remaining count describe the reader after it.
    // Three bytes 1, 2, 3 give 0x00030201: the missing top byte counts as zero and the bytes that
    // were there are used up.
    EXPECT_EQ(snapshot_get_u32(r), c.want_value);
    EXPECT_EQ(r.ok, c.want_ok);
    EXPECT_EQ(snapshot_remaining(r), c.want_left);
  }
}

TEST(Snapshot, ShortBlockReadZeroFillsAndConsumesNothing) {
  const std::vector<uint8_t> bytes = {9, 8, 7, 6};
  SnapshotReader r = snapshot_reader(bytes);
  uint8_t dst[10];
  // A non-zero fill shows that the failed read itself writes the zeros.
  std::fill(std::begin(dst), std::end(dst), 0xCC);
  // Ten bytes are asked for and four are left. Unlike a short integer read, a block read takes all
  // or nothing, so none of the four reach dst.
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
  // One byte and a block of five come before it, so this value starts at offset 6, which is not
  // aligned for 64 bits.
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


// One visit function serves all three directions: a small record with a flag, a narrowed
// field, a padded gap and a length-prefixed vector.
struct Sample {
  uint8_t flag = 0;
  uint8_t narrow = 0;  // stored in a word
  uint16_t wide = 0;
  std::vector<uint8_t> bytes;
};

// The order of the calls is the byte layout: flag at 0, narrow as a word at 1, two pad bytes at 5,
// wide at 7, the vector length as a word at 9 and its bytes from 13. Moving a call changes the
// format in all three modes at once.
void sample_fields(SnapshotPass& p, Sample& s) {
  snapshot_flag(p, s.flag);
  // The rule tests the returned value and not s.narrow, because a check pass leaves the record
  // untouched and s.narrow would still be 0 there.
  snapshot_require(p, snapshot_field_as<uint32_t>(p, s.narrow) <= 7, "narrow out of range");
  snapshot_pad(p, 2);
  snapshot_field(p, s.wide);
  snapshot_byte_vector(p, s.bytes, 4, "bad vector length");
}

TEST(SnapshotPassTest, OneVisitWritesChecksAndReads) {
  Sample in{1, 5, 0xBEEF, {9, 8, 7}};
  SnapshotBytes out;
  SnapshotPass w = snapshot_write_pass(out);
  sample_fields(w, in);
  const SnapshotBytes want = {1, 5, 0, 0, 0, 0, 0, 0xEF, 0xBE, 3, 0, 0, 0, 9, 8, 7};
  ASSERT_EQ(out, want);

  Sample untouched;
  // A check pass runs every rule without storing, so data can be refused before a record is
  // changed.
  SnapshotPass c = snapshot_read_pass(out.data(), out.size(), SnapshotMode::kCheck);
  sample_fields(c, untouched);
  EXPECT_TRUE(snapshot_pass_ok(c));
  EXPECT_EQ(untouched.wide, 0) << "a check pass stored a value";
  EXPECT_TRUE(untouched.bytes.empty());

  Sample back;
  SnapshotPass r = snapshot_read_pass(out.data(), out.size(), SnapshotMode::kRead);
  sample_fields(r, back);
  EXPECT_TRUE(snapshot_pass_ok(r));
  EXPECT_EQ(back.flag, 1);
  EXPECT_EQ(back.narrow, 5);
  EXPECT_EQ(back.wide, 0xBEEF);
  EXPECT_EQ(back.bytes, in.bytes);
}

TEST(SnapshotPassTest, FaultsAreTheFirstBrokenRuleOrTruncation) {
  // Flag 2, narrow 5, wide 1 and a vector holding the single byte 4.
  const SnapshotBytes good = {2, 5, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 4};
  struct Case {
    const char* name;
    SnapshotBytes bytes;
    std::string fault;  // empty: accepted
  };
  SnapshotBytes narrow = good;
  // Byte 1 is the low byte of the narrow word, and 8 is just over its limit of 7.
  narrow[1] = 8;
  SnapshotBytes long_vector = good;
  // Byte 9 is the low byte of the vector length, and 5 is just over its limit of 4.
  long_vector[9] = 5;
  SnapshotBytes both = narrow;
  both[9] = 5;
  const Case cases[] = {
      {"good (a flag byte of 2 reads as set)", good, ""},
      {"rule broken", narrow, "narrow out of range"},
      {"length over the limit", long_vector, "bad vector length"},
      {"two broken rules: the first", both, "narrow out of range"},
      // Cut inside the vector: the zeros read past the end break no rule.
      {"cut", SnapshotBytes(good.begin(), good.begin() + 12), "truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample s;
    SnapshotPass p = snapshot_read_pass(c.bytes.data(), c.bytes.size(), SnapshotMode::kCheck);
    sample_fields(p, s);
    // The second argument is the text used when the data ran out but no rule was broken.
    EXPECT_EQ(snapshot_pass_ok(p) ? std::string() : snapshot_fault(p, "truncated"), c.fault);
  }
}

TEST(Snapshot, AReaderPastItsEndBreaksAnInvariant) {
#if defined(VELMORA_CHECK_INVARIANTS) && VELMORA_CHECK_INVARIANTS
  const uint8_t bytes[4] = {};
  // The reader covers two of the four bytes, so the pointer set below lies past its end but still
  // inside the array.
  SnapshotReader r = snapshot_reader(bytes, 2);
  r.cur = bytes + 3;  // what a reader that skipped too far would hold
  EXPECT_DEATH(snapshot_get_u8(r), "invariant broken: r.cur <= r.end");
#else
  GTEST_SKIP() << "invariants are checked in the sanitizer build";
#endif
}

}  // namespace
