// Direct Sound FIFOs: pushes, timer pops with DMA refills, placement of samples in the batch,
// the direct-sound mix and the FIFO trace ring.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/env.h"
#include "gba/apu.h"

namespace {

using gba::GbaApu;

std::unique_ptr<GbaApu> make_unit() {
  auto apu = std::make_unique<GbaApu>();
  gba::apu_advance(*apu, 1);
  int16_t sink[4];
  gba::apu_drain_samples(*apu, sink, 4);
  gba::apu_write8(*apu, 0x84, 0x80);
  return apu;
}

std::vector<int16_t> drain_all(GbaApu& apu) {
  std::vector<int16_t> out(gba::kApuRingSamples);
  out.resize(gba::apu_drain_samples(apu, out.data(), out.size()));
  return out;
}

// What the timer unit does on an overflow of `timer` (0 or 1), with the sound DMA channel
// moving four words from `source` into each FIFO that asked for data.
struct TimerAndDma {
  std::vector<uint32_t> source_a;
  size_t next_a = 0;
  int dma_runs = 0;
  void overflow(GbaApu& apu, int timer) {
    const bool needs_a = apu.fifo_a_timer == timer && gba::apu_fifo_needs_dma(apu, 0);
    gba::apu_timer_overflow(apu, timer);
    if (needs_a) {
      ++dma_runs;
      for (int i = 0; i < 4; ++i) {
        gba::apu_write32(apu, 0xA0, next_a < source_a.size() ? source_a[next_a] : 0);
        ++next_a;
      }
    }
  }
};

TEST(ApuFifo, FullVolumeSampleOnBothSides) {
  auto apu = make_unit();
  gba::apu_write8(*apu, 0x82, 0x04);  // FIFO A full volume
  gba::apu_write8(*apu, 0x83, 0x03);  // A right and left, timer 0
  gba::apu_write32(*apu, 0xA0, 0x7F7F7F7F);
  gba::apu_timer_overflow(*apu, 0);
  gba::apu_advance(*apu, 1023);
  const auto out = drain_all(*apu);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 24384);  // 127 x 4 x 2 / 2 x 48
  EXPECT_EQ(out[1], 24384);
}

TEST(ApuFifo, DirectMixBySideVolumeAndTimer) {
  struct Case {
    uint8_t cnt_h_low, cnt_h_high;
    int overflow_timer;
    int8_t a, b;
    int expected;
  };
  const Case cases[] = {
      {0x00, 0x33, 0, 64, -32, 64 * 2 * 2 / 2 * 48 + -32 * 2 * 2 / 2 * 48},
      {0x04, 0x01, 0, 64, 0, 64 * 4 / 2 * 48},        // A right only, full volume
      {0x0C, 0x22, 0, 0, -100, -100 * 4 / 2 * 48},    // B left only, full volume
      {0x00, 0x77, 1, 10, 20, (10 * 2 + 20 * 2) * 2 / 2 * 48},  // both on timer 1
      {0x00, 0x33, 1, 64, 64, 0},                     // both bound to timer 0, timer 1 fires
      {0x00, 0x00, 0, 64, 64, 0},                     // routed nowhere
      {0x00, 0x31, 0, 1, 0, 1 * 2 / 2 * 48},          // A right only
      {0x00, 0x01, 0, -1, 0, (-1 * 2) / 2 * 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.cnt_h_low) << " " << int(c.cnt_h_high));
    auto apu = make_unit();
    gba::apu_write8(*apu, 0x82, c.cnt_h_low);
    gba::apu_write8(*apu, 0x83, c.cnt_h_high);
    gba::apu_write32(*apu, 0xA0, uint8_t(c.a) * 0x01010101u);
    gba::apu_write32(*apu, 0xA4, uint8_t(c.b) * 0x01010101u);
    gba::apu_timer_overflow(*apu, c.overflow_timer);
    gba::apu_advance(*apu, 1023);
    const auto out = drain_all(*apu);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], c.expected);
    EXPECT_EQ(out[1], c.expected);
  }
}

TEST(ApuFifo, PopLandsInTheSlotsStillAheadAndHoldsIntoNextBatch) {
  auto apu = make_unit();
  gba::apu_write8(*apu, 0x83, 0x03);
  gba::apu_write32(*apu, 0xA0, 0x00000010);  // 16, then three zero bytes
  gba::apu_advance(*apu, 600);  // slot 0 of this batch is already due
  gba::apu_timer_overflow(*apu, 0);
  gba::apu_advance(*apu, 424);
  gba::apu_advance(*apu, 1024);
  const auto out = drain_all(*apu);
  ASSERT_EQ(out.size(), 4u);
  const int16_t v = 16 * 2 * 2 / 2 * 48;
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], v);
  EXPECT_EQ(out[2], v) << "the sample holds until the next pop";
  EXPECT_EQ(out[3], v);

  // At 16 samples per batch a pop 600 cycles in lands in the last ceil(424 / 64) = 7 slots.
  auto fast = make_unit();
  gba::apu_write16(*fast, 0x88, 0xC200);
  gba::apu_write8(*fast, 0x83, 0x03);
  gba::apu_write32(*fast, 0xA0, 0x00000010);
  gba::apu_advance(*fast, 599);
  gba::apu_timer_overflow(*fast, 0);
  for (int s = 0; s < 16; ++s) EXPECT_EQ(fast->fifo_a.slots[s], s >= 9 ? 16 : 0) << s;
}

TEST(ApuFifo, OverflowDropsOldestWordsAndUnderrunPlaysZero) {
  auto apu = make_unit();
  for (uint32_t i = 0; i < 16; ++i) gba::apu_write32(*apu, 0xA0, 0x01010101u * i);
  EXPECT_EQ(apu->fifo_a.count, 8);
  std::vector<int> popped;
  for (int i = 0; i < 8 * 4 + 2; ++i) {
    gba::apu_timer_overflow(*apu, 0);
    popped.push_back(apu->fifo_a.slots[gba::apu_samples_per_batch(*apu) - 1]);
  }
  for (int i = 0; i < 32; ++i) EXPECT_EQ(popped[i], 8 + i / 4) << i;
  EXPECT_EQ(popped[32], 0) << "empty FIFO with an exhausted word";
  EXPECT_EQ(popped[33], 0);
  EXPECT_TRUE(gba::apu_fifo_needs_dma(*apu, 0));
}

TEST(ApuFifo, WordBytesPlayLowFirstAndResetClearsIndexesOnly) {
  auto apu = make_unit();
  gba::apu_write32(*apu, 0xA4, 0x04FD0201);
  gba::apu_write8(*apu, 0x83, 0x40);  // FIFO B on timer 1
  const int expected[5] = {1, 2, -3, 4, 0};
  for (int e : expected) {
    gba::apu_timer_overflow(*apu, 1);
    EXPECT_EQ(apu->fifo_b.slots[1], e);
  }
  for (int i = 0; i < 5; ++i) gba::apu_write32(*apu, 0xA4, 0x11111111);
  EXPECT_FALSE(gba::apu_fifo_needs_dma(*apu, 1));
  gba::apu_write8(*apu, 0x83, 0xC0);  // reset B
  const gba::FifoState s = gba::apu_fifo_state(*apu, 1);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.read_index, 0);
  EXPECT_EQ(s.write_index, 0);
  EXPECT_EQ(apu->fifo_b.words[5], 0x11111111u) << "words themselves stay";
  EXPECT_TRUE(gba::apu_fifo_needs_dma(*apu, 1));
}

TEST(ApuFifo, TimerDrivenStreamWithDmaRefillsComesOutInOrderAtTheRate) {
  auto apu = make_unit();
  gba::apu_write8(*apu, 0x83, 0x03);  // A both sides, timer 0, half volume
  TimerAndDma hw;
  // Bytes 1, 2, 3, ... as signed samples.
  for (uint32_t w = 0; w < 4096; ++w) {
    uint32_t word = 0;
    for (uint32_t b = 0; b < 4; ++b) word |= uint32_t(uint8_t(4 * w + b + 1)) << (8 * b);
    hw.source_a.push_back(word);
  }
  // Timer 0 overflows every 512 cycles: one FIFO sample per output sample at 32,768 Hz.
  const int samples = 8000;
  std::vector<int16_t> out;
  for (int i = 0; i < samples; ++i) {
    hw.overflow(*apu, 0);
    gba::apu_advance(*apu, 512);
    if (i % 1000 == 999) {
      const auto part = drain_all(*apu);
      out.insert(out.end(), part.begin(), part.end());
    }
  }
  ASSERT_EQ(out.size(), size_t(samples));
  EXPECT_EQ(out[0], 0) << "the first pop found the FIFO empty";
  for (int i = 1; i < samples; ++i) {
    const int8_t byte = int8_t(uint8_t(i));
    ASSERT_EQ(out[i], byte * 2 * 2 / 2 * 48) << i;
  }
  // One DMA of four words per 16 samples, after the first which primed the FIFO.
  EXPECT_NEAR(hw.dma_runs, samples / 16 + 1, 1);
  EXPECT_EQ(apu->total_samples, uint64_t(samples) + 2);
}

TEST(ApuFifo, TraceRingRecordsPopsOldestFirst) {
  common::env_set("VELMORA_AUDIO_FIFO_TRACE", "1");
  ASSERT_TRUE(gba::apu_fifo_trace_enabled());
  auto apu = make_unit();
  EXPECT_EQ(gba::apu_fifo_trace_entry(*apu, 0).total, 0u);
  gba::apu_write8(*apu, 0x83, 0x44);  // both FIFOs on timer 1
  gba::apu_write32(*apu, 0xA0, 0x00000005);
  gba::apu_advance(*apu, 600);
  gba::apu_timer_overflow(*apu, 1);
  ASSERT_EQ(apu->trace_held, 2u);
  const gba::FifoTraceEntry a = gba::apu_fifo_trace_entry(*apu, 0);
  const gba::FifoTraceEntry b = gba::apu_fifo_trace_entry(*apu, 1);
  EXPECT_EQ(a.fifo, 0);
  EXPECT_EQ(b.fifo, 1);
  EXPECT_EQ(a.total, 2u);
  EXPECT_EQ(a.cycles_left, 1024 - 601);
  EXPECT_EQ(a.first_slot, 1);
  EXPECT_EQ(a.slots, 2);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.bytes_left, 4) << "recorded before the byte is consumed";
  EXPECT_EQ(a.sample, 5);
  EXPECT_EQ(gba::apu_fifo_trace_entry(*apu, 2).fifo, 0) << "past the held count: zeroed";
  EXPECT_EQ(gba::apu_fifo_trace_entry(*apu, 2).slots, 0);

  // The ring keeps the newest 1,024 records.
  for (int i = 0; i < 1100; ++i) gba::apu_timer_overflow(*apu, 1);
  EXPECT_EQ(apu->trace_held, 1024u);
  EXPECT_EQ(gba::apu_fifo_trace_entry(*apu, 1023).fifo, 1);
  EXPECT_EQ(gba::apu_fifo_trace_entry(*apu, 1022).fifo, 0);
  common::env_unset("VELMORA_AUDIO_FIFO_TRACE");
  EXPECT_FALSE(gba::apu_fifo_trace_enabled());
}

TEST(ApuFifo, TraceSwitchValues) {
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"0x1", false}, {"", false}};
  for (const Case& c : cases) {
    common::env_set("VELMORA_AUDIO_FIFO_TRACE", c.value);
    EXPECT_EQ(gba::apu_fifo_trace_enabled(), c.on) << c.value;
  }
  common::env_unset("VELMORA_AUDIO_FIFO_TRACE");
  EXPECT_FALSE(gba::apu_fifo_trace_enabled());
}

}  // namespace
