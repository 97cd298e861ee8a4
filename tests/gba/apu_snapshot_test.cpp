// The AUD0 payload: round trip, what is deliberately not stored, and rejection of damaged
// payloads without touching the running unit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gba/apu.h"

namespace {

using gba::GbaApu;
using velmora::SnapshotBytes;

// A payload is 214 bytes up to and including the ring length, two bytes for each ring sample, and
// a 60-byte tail that starts with the ring indexes and ends with samples_done: 214 + 60 = 274. A
// change to the layout moves this sum and the literal offsets used further down.
constexpr size_t kPayloadSize = 274 + 2 * gba::kApuRingSamples;

// Builds the state that most tests here save: both square channels triggered, 256 cycles per
// sample, and words in both FIFOs (11 sent to A, which has 8 slots, and 3 to B). The unit runs 1 +
// 5000 + 700 = 5701 cycles. Batches end at multiples of 1024, so it stops 581 cycles into one,
// past two samples. Cycle counts that end on a batch boundary would leave samples_done at 0, which
// the layout test does not accept.
std::unique_ptr<GbaApu> busy_unit() {
  auto apu = std::make_unique<GbaApu>();
  gba::apu_advance(*apu, 1);
  gba::apu_write8(*apu, 0x84, 0x80);
  gba::apu_write8(*apu, 0x80, 0x53);
  gba::apu_write8(*apu, 0x81, 0x37);
  gba::apu_write8(*apu, 0x82, 0x06);
  gba::apu_write8(*apu, 0x83, 0x47);
  gba::apu_write16(*apu, 0x88, 0x4200);
  gba::apu_write8(*apu, 0x60, 0x23);
  gba::apu_write8(*apu, 0x62, 0x80 | 10);
  gba::apu_write8(*apu, 0x63, 0xA3);
  gba::apu_write16(*apu, 0x64, 0xC000 | 1500);
  gba::apu_write8(*apu, 0x68, 0x40);
  gba::apu_write8(*apu, 0x69, 0x7A);
  gba::apu_write16(*apu, 0x6C, 0x8000 | 1900);
  for (int i = 0; i < 11; ++i) gba::apu_write32(*apu, 0xA0, 0x10203040u + i);
  for (int i = 0; i < 3; ++i) gba::apu_write32(*apu, 0xA4, 0xF0E0D0C0u + i);
  gba::apu_advance(*apu, 5000);
  gba::apu_timer_overflow(*apu, 0);
  gba::apu_timer_overflow(*apu, 1);
  gba::apu_advance(*apu, 700);
  gba::apu_write8(*apu, 0x63, 0xA3);  // mid-batch write: samples_done is non-zero
  return apu;
}

SnapshotBytes save(const GbaApu& apu) {
  SnapshotBytes out;
  gba::apu_snapshot_write(apu, out);
  return out;
}

// Returns everything waiting in the ring after the run, samples queued before the call included.
// The buffer has room for a full ring and then shrinks to the drained count, so comparing two
// results compares their lengths too.
std::vector<int16_t> play(GbaApu& apu, uint32_t cycles) {
  gba::apu_advance(apu, cycles);
  std::vector<int16_t> out(gba::kApuRingSamples);
  out.resize(gba::apu_drain_samples(apu, out.data(), out.size()));
  return out;
}

TEST(ApuSnapshot, RoundTripRestoresTheSameFuture) {
  auto original = busy_unit();
  const SnapshotBytes bytes = save(*original);
  ASSERT_EQ(bytes.size(), kPayloadSize);

  auto restored = std::make_unique<GbaApu>();
  velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
  std::string error;
  ASSERT_TRUE(gba::apu_snapshot_read(*restored, r, &error)) << error;
  EXPECT_TRUE(r.ok);
  // Nothing may be left over: the reader has to consume exactly what the writer produced. Saving
  // again then compares all stored state at once, ring and indexes included.
  EXPECT_EQ(velmora::snapshot_remaining(r), 0u);
  EXPECT_EQ(save(*restored), bytes);

  // Channels 1, 2 and the FIFOs carry on identically (3 and 4 were not playing).
  for (int round = 0; round < 3; ++round) {
    gba::apu_timer_overflow(*original, 0);
    gba::apu_timer_overflow(*restored, 0);
    // The first round also drains what was queued before the save, so it checks the restored ring
    // contents; the later rounds compare new output only.
    const auto a = play(*original, 40000);
    const auto b = play(*restored, 40000);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
  }
}

TEST(ApuSnapshot, PayloadOffsetsFollowTheFixedLayout) {
  auto apu = busy_unit();
  const SnapshotBytes bytes = save(*apu);
  // Fields are little-endian and packed without padding, so a 32-bit value can start at an offset
  // such as 202. Joining single bytes reads it whatever its alignment.
  auto u16 = [&](size_t o) { return uint16_t(bytes[o] | (bytes[o + 1] << 8)); };
  auto u32 = [&](size_t o) { return uint32_t(u16(o) | (uint32_t(u16(o + 2)) << 16)); };
  EXPECT_EQ(u16(8), apu->ch1.frequency);
  EXPECT_EQ(bytes[28], apu->ch1.sweep_shift);
  // Channel 2's record starts at 36 and the mixer bytes at 64, which makes it 28 bytes long.
  // Channel 1's takes 36, and its extra bytes from offset 28 on begin with the sweep shift.
  EXPECT_EQ(u16(36 + 8), apu->ch2.frequency);
  EXPECT_EQ(bytes[64], 1);                       // master enable
  EXPECT_EQ(bytes[65], 5);                       // left volume
  EXPECT_EQ(bytes[66], 3);                       // right volume
  EXPECT_EQ(u32(72), apu->fifo_a.words[0]);      // FIFO A record
  EXPECT_EQ(bytes[72 + 34], apu->fifo_a.count);
  EXPECT_EQ(u32(132 + 36), apu->fifo_b.current);
  EXPECT_EQ(bytes[192 + 2], 1);                  // A timer
  EXPECT_EQ(u16(200), 0x4200);
  EXPECT_EQ(u32(202), 256u);
  EXPECT_EQ(u32(206), apu->batch_cycles);
  EXPECT_EQ(u32(210), gba::kApuRingSamples);
  EXPECT_EQ(u32(270 + 2 * gba::kApuRingSamples), apu->samples_done);
  EXPECT_NE(apu->samples_done, 0u);
}

TEST(ApuSnapshot, WaveAndNoiseChannelsComeBackSilent) {
  auto apu = busy_unit();
  gba::apu_write8(*apu, 0x70, 0x80);
  for (uint32_t i = 0; i < 16; ++i) gba::apu_write8(*apu, 0x90 + i, 0x9C);
  gba::apu_write8(*apu, 0x73, 0x20);
  gba::apu_write16(*apu, 0x74, 0x8000 | 1900);
  gba::apu_write8(*apu, 0x79, 0xF0);
  gba::apu_write8(*apu, 0x7D, 0x80);
  ASSERT_EQ(apu->ch3.enabled, 1);
  const SnapshotBytes bytes = save(*apu);

  auto restored = std::make_unique<GbaApu>();
  gba::apu_write8(*restored, 0x81, 0xCC);  // ch3/ch4 routing stays as the loader had it
  velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
  ASSERT_TRUE(gba::apu_snapshot_read(*restored, r));
  EXPECT_EQ(restored->ch3.enabled, 0);
  EXPECT_EQ(restored->ch3.length, 256);
  EXPECT_EQ(restored->ch4.enabled, 0);
  EXPECT_EQ(restored->ch4.length, 64);
  EXPECT_EQ(restored->ch4.lfsr, 0x7FFF);
  for (uint8_t b : restored->wave_ram) EXPECT_EQ(b, 0);
  // Entries 4 and 5 are the two sides of channel 3, 6 and 7 those of channel 4. The saved unit had
  // 0x37 in this register, which routes channel 3 to one side and channel 4 to none, so taking the
  // routing from the payload would give 1 and 0 here instead of 2 and 2.
  EXPECT_EQ(restored->psg_enable[4] + restored->psg_enable[5], 2);
  EXPECT_EQ(restored->psg_enable[6] + restored->psg_enable[7], 2);
  gba::apu_advance(*restored, 4096);
  std::vector<gba::ChannelHistoryEntry> h(8);
  uint64_t first = 0;
  // The 4096 cycles above are four batches of four samples, so the last 8 records were all
  // produced after the restore.
  ASSERT_EQ(gba::apu_channel_history(*restored, restored->total_samples - 8, 8, h.data(), &first),
            8u);
  for (const auto& e : h) {
    EXPECT_EQ(e.ch3, 0);
    EXPECT_EQ(e.ch4, 0);
  }
}

// Overwrites four bytes in place, lowest byte first, to match the payload's byte order. It does
// not grow the buffer, so o + 4 must lie within it.
void put32(SnapshotBytes& b, size_t o, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[o + i] = uint8_t(v >> (8 * i));
}
void put64(SnapshotBytes& b, size_t o, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[o + i] = uint8_t(v >> (8 * i));
}

TEST(ApuSnapshot, DamagedPayloadsAreRefusedWithoutChangingTheUnit) {
  // Start of the tail, just past the ring samples: write index at +0, read index at +8,
  // samples_done at +56.
  const size_t tail = 214 + 2 * gba::kApuRingSamples;
  struct Case {
    const char* name;
    std::function<void(SnapshotBytes&)> damage;
  };
  // Each entry breaks one thing in a good payload, often by the smallest step past a limit: length
  // 65 of 64, volume 16 of 15, duty step 8 of 7. Setting byte 9 to 0x08 makes channel 1's
  // frequency at least 0x800 = 2048, one past the 11-bit maximum. A rate of 300 is non-zero but
  // disagrees with the stored SOUNDBIAS 0x4200, which means 256. 17 samples done exceeds even the
  // largest batch of 16.
  const Case cases[] = {
      {"empty", [](SnapshotBytes& b) { b.clear(); }},
      {"cut in the head", [](SnapshotBytes& b) { b.resize(100); }},
      {"cut in the ring", [](SnapshotBytes& b) { b.resize(5000); }},
      {"cut in the tail", [](SnapshotBytes& b) { b.pop_back(); }},
      {"ring length 0", [](SnapshotBytes& b) { put32(b, 210, 0); }},
      {"ring length huge", [](SnapshotBytes& b) { put32(b, 210, 0xFFFFFFF0u); }},
      {"ring length beyond the payload", [](SnapshotBytes& b) { put32(b, 210, 20000); }},
      {"write index past ring", [&](SnapshotBytes& b) { put64(b, tail, gba::kApuRingSamples); }},
      {"read index past ring", [&](SnapshotBytes& b) { put64(b, tail + 8, 1ull << 40); }},
      {"samples done past batch", [&](SnapshotBytes& b) { put32(b, tail + 56, 17); }},
      {"rate zero", [](SnapshotBytes& b) { put32(b, 202, 0); }},
      {"rate not from bias", [](SnapshotBytes& b) { put32(b, 202, 300); }},
      {"batch cycles beyond batch", [](SnapshotBytes& b) { put32(b, 206, 5000); }},
      {"ch1 duty", [](SnapshotBytes& b) { b[1] = 4; }},
      {"ch1 length", [](SnapshotBytes& b) { b[2] = 65; }},
      {"ch1 frequency", [](SnapshotBytes& b) { b[9] = 0x08; }},
      {"ch1 phase", [](SnapshotBytes& b) { put32(b, 12, 0xFFFFFFFFu); }},
      {"ch2 duty step", [](SnapshotBytes& b) { b[36 + 16] = 8; }},
      {"ch2 volume", [](SnapshotBytes& b) { b[36 + 7] = 16; }},
      {"master volume", [](SnapshotBytes& b) { b[65] = 8; }},
      {"psg ratio", [](SnapshotBytes& b) { b[71] = 4; }},
      {"enable flag", [](SnapshotBytes& b) { b[68] = 2; }},
      {"FIFO A word count", [](SnapshotBytes& b) { b[72 + 34] = 9; }},
      {"FIFO B read index", [](SnapshotBytes& b) { b[132 + 33] = 8; }},
      {"FIFO B bytes left", [](SnapshotBytes& b) { b[132 + 40] = 5; }},
      {"FIFO timer flag", [](SnapshotBytes& b) { b[192 + 6] = 2; }},
  };
  const SnapshotBytes good = save(*busy_unit());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnapshotBytes bad = good;
    c.damage(bad);
    std::string error;
    EXPECT_FALSE(gba::apu_snapshot_check(bad.data(), bad.size(), &error));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("AUD0: ", 0), 0u) << error;

    auto target = std::make_unique<GbaApu>();
    gba::apu_write8(*target, 0x84, 0x80);
    // Gives the target a state of its own, so that a field copied before the refusal shows up in
    // the byte comparison below.
    gba::apu_write16(*target, 0x64, 0x8000 | 77);
    const SnapshotBytes before = save(*target);
    velmora::SnapshotReader r = velmora::snapshot_reader(bad);
    error.clear();
    EXPECT_FALSE(gba::apu_snapshot_read(*target, r, &error));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(save(*target), before) << "unit changed by a refused payload";
    // Still runs normally.
    gba::apu_advance(*target, 4096);
  }
}

// The ring takes its size from the payload, so the drain and the wrap must follow the restored
// size and not the default one.
TEST(ApuSnapshot, SmallerRingFromAPayloadIsUsedSafely) {
  auto apu = busy_unit();
  SnapshotBytes bytes = save(*apu);
  // Rewrite as an 8-sample ring.
  SnapshotBytes small(bytes.begin(), bytes.begin() + 214);
  put32(small, 210, 8);
  small.resize(214 + 16, 0);
  // The original 60-byte tail goes behind the 8 silent samples. Its indexes belong to the large
  // ring, so both are replaced with values below 8.
  small.insert(small.end(), bytes.end() - 60, bytes.end());
  put64(small, 214 + 16, 7);
  put64(small, 214 + 24, 3);
  auto restored = std::make_unique<GbaApu>();
  velmora::SnapshotReader r = velmora::snapshot_reader(small);
  std::string error;
  ASSERT_TRUE(gba::apu_snapshot_read(*restored, r, &error)) << error;
  EXPECT_EQ(restored->ring.size(), 8u);
  int16_t out[32];
  // Write index 7 less read index 3 leaves 4 samples waiting.
  EXPECT_EQ(gba::apu_drain_samples(*restored, out, 32), 4u);
  gba::apu_advance(*restored, 1024 * 50);
  // 50 batches of 4 samples overrun the ring many times. One slot stays unused, so 8 slots hold 7
  // samples.
  EXPECT_EQ(gba::apu_drain_samples(*restored, out, 32), 7u);
}

}  // namespace
