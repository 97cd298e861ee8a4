// IO_0 save-state payload: round trip, and refusal of payloads that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gba/io.h"

namespace gba {
namespace {

// Saves a GbaIo block to bytes and loads it back, checking that a good payload restores the state
// and a bad one leaves it alone. The fill helper gives fields distinct values that the loader
// accepts, and payload_of turns a block into bytes, which also serves to compare two blocks. The
// payload is a core part followed by a timing part, and a payload that ends exactly after the core
// is accepted as well. The offsets patched in the refusal test depend on this layout and must move
// with it.
void fill(GbaIo& io) {
  for (uint32_t i = 0; i < kIoSize; ++i) io.regs[i] = uint8_t(i * 7 + 3);
  io.halt_requested = 1;
  io.io_unhandled = 12345;
  for (int n = 0; n < 4; ++n) {
    io.dma_runs[n] = 100 + n;
    io.dma_units[n] = 0x100000000ull + n;
    io.timer_reload[n] = uint16_t(0xF000 + n);
    io.timer_counter[n] = uint16_t(0xF100 + n);
    io.timer_control[n] = uint16_t(0x00C0 + n);
    io.timer_accum[n] = 1000 + n;
    io.dma_src[n] = 0x02000000u + n;
    io.dma_dst[n] = 0x06000000u + n;
    io.timer_next_control[n] = uint16_t(0x0080 + n);
    io.timer_delay[n] = uint8_t(n % 3);
    io.dma_start_delay[n] = uint8_t(n);
    io.dma_latch[n] = 0xCAFE0000u + n;
  }
  io.timer_phase = 1003;
}

velmora::SnapshotBytes payload_of(const GbaIo& io) {
  velmora::SnapshotBytes out;
  io_snapshot_write(io, out);
  return out;
}

TEST(IoSnapshot, RoundTrip) {
  auto source = std::make_unique<GbaIo>();
  fill(*source);
  const velmora::SnapshotBytes bytes = payload_of(*source);
  // Checked first, since a wrong size would make the read below fail for a less obvious reason.
  ASSERT_EQ(bytes.size(), kIoSnapshotSize);

  auto target = std::make_unique<GbaIo>();
  velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
  std::string error;
  ASSERT_TRUE(io_snapshot_read(*target, r, &error)) << error;
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(velmora::snapshot_remaining(r), 0u);
  // Writing the loaded block again compares everything the payload holds. The single checks after
  // it catch a field that both the writer and the reader leave out.
  EXPECT_EQ(payload_of(*target), bytes);
  EXPECT_EQ(target->io_unhandled.load(), 12345u);
  EXPECT_EQ(target->timer_accum[3], 1003u);
  EXPECT_EQ(target->dma_units[2].load(), 0x100000002ull);
  EXPECT_EQ(target->timer_phase, 1003u);
  EXPECT_EQ(target->timer_delay[2], 2);
  EXPECT_EQ(target->dma_start_delay[3], 3);
  EXPECT_EQ(target->dma_latch[1], 0xCAFE0001u);
}

TEST(IoSnapshot, PayloadWithoutTheTimingPartLoadsWithNothingPending) {
  auto source = std::make_unique<GbaIo>();
  fill(*source);
  source->timer_control[1] = 0x0083;  // the longest prescaler in use gives the phase
  source->timer_phase = 700;
  velmora::SnapshotBytes bytes = payload_of(*source);
  // The stored phase lies in the part cut off here, so the 700 expected below has to be recovered
  // from the core part.
  bytes.resize(kIoSnapshotCoreSize);
  auto target = std::make_unique<GbaIo>();
  // A value left over from before the load, so that the zero expected below proves the loader
  // clears it.
  target->dma_start_delay[0] = 4;
  velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
  std::string error;
  ASSERT_TRUE(io_snapshot_read(*target, r, &error)) << error;
  EXPECT_EQ(velmora::snapshot_remaining(r), 0u);
  EXPECT_EQ(target->timer_phase, 700u);
  EXPECT_EQ(target->timer_control[1], 0x0083);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(target->timer_delay[n], 0);
    EXPECT_EQ(target->dma_start_delay[n], 0);
  }
  EXPECT_EQ(target->dma_latch[2], 0u);
}

TEST(IoSnapshot, BadPayloadsAreRefusedAndChangeNothing) {
  auto good = std::make_unique<GbaIo>();
  fill(*good);
  const velmora::SnapshotBytes valid = payload_of(*good);

  struct Case {
    const char* what;
    velmora::SnapshotBytes bytes;
    const char* message_part;
  };
  velmora::SnapshotBytes shorter(valid.begin(), valid.end() - 1);
  velmora::SnapshotBytes longer = valid;
  longer.push_back(0);
  velmora::SnapshotBytes bad_halt = valid;
  // The flag holds 0 or 1, and fill sets 1, so 2 is the first value out of range.
  bad_halt[1024] = 2;
  velmora::SnapshotBytes bad_accum = valid;
  // Remainders are four little-endian bytes from 1121 on. Timer 2 starts at 1129, and 0x04 in its
  // second byte makes the value at least 1024.
  bad_accum[1121 + 4 * 2 + 1] = 0x04;  // timer 2 remainder 0x4xx: beyond any prescaler
  velmora::SnapshotBytes bad_phase = valid;
  bad_phase[kIoSnapshotCoreSize + 1] = 0x04;  // prescaler at 0x4xx
  velmora::SnapshotBytes bad_delay = valid;
  // The timing part starts with 4 bytes of phase and four 2-byte controls, so the delay bytes
  // begin 12 bytes in and the last 1 picks timer 1. Delays of 0 to 2 load, as fill shows.
  bad_delay[kIoSnapshotCoreSize + 4 + 8 + 1] = 3;  // timer 1 control pending for 3 cycles
  velmora::SnapshotBytes bad_start = valid;
  bad_start[kIoSnapshotCoreSize + 4 + 8 + 4 + 2] = 9;  // DMA 2 starting in 9 cycles
  // Four bytes past the core give 1173, a size that matches neither accepted length.
  velmora::SnapshotBytes between(valid.begin(), valid.begin() + kIoSnapshotCoreSize + 4);
  const Case cases[] = {
      {"short", shorter, "1204 bytes"},
      {"long", longer, "1206 bytes"},
      {"empty", {}, "0 bytes"},
      {"partial timing part", between, "1173 bytes"},
      {"halt flag", bad_halt, "halt flag"},
      {"remainder", bad_accum, "timer 2"},
      {"prescaler", bad_phase, "prescaler out of range"},
      {"control delay", bad_delay, "timer 1 control delay"},
      {"start delay", bad_start, "DMA 2 start delay"},
  };
  for (const Case& c : cases) {
    auto io = std::make_unique<GbaIo>();
    // Gives the block a state of its own, so that a load which resets it before failing would show
    // up in the comparison.
    io_write16(*io, kIoIe, 0x1234);
    const velmora::SnapshotBytes before = payload_of(*io);
    std::string check_error;
    EXPECT_FALSE(io_snapshot_check(c.bytes.data(), c.bytes.size(), &check_error)) << c.what;
    velmora::SnapshotReader r = velmora::snapshot_reader(c.bytes);
    std::string error;
    EXPECT_FALSE(io_snapshot_read(*io, r, &error)) << c.what;
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.cur, c.bytes.data()) << c.what;  // nothing consumed
    EXPECT_NE(error.find(c.message_part), std::string::npos) << c.what << ": " << error;
    // The check and the read have to agree on the message as well as on the refusal.
    EXPECT_EQ(error, check_error);
    EXPECT_EQ(payload_of(*io), before) << c.what;
  }
}

}  // namespace
}  // namespace gba
