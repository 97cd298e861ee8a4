// PSG channels and the mixer: each channel's sample sequence, SOUNDCNT mixing and the rate
// set by SOUNDBIAS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gba/apu.h"

namespace {

using gba::ChannelHistoryEntry;
using gba::GbaApu;

// A unit past its first (empty) batch, at the start of a batch, with sound on, both master
// volumes 7, ratio 2 (full PSG volume) and every channel on both sides.
std::unique_ptr<GbaApu> make_unit() {
  auto apu = std::make_unique<GbaApu>();
  gba::apu_advance(*apu, 1);  // the first batch is due after one cycle
  int16_t sink[4];
  gba::apu_drain_samples(*apu, sink, 4);
  gba::apu_write8(*apu, 0x84, 0x80);
  gba::apu_write8(*apu, 0x80, 0x77);
  gba::apu_write8(*apu, 0x81, 0xFF);
  gba::apu_write8(*apu, 0x82, 0x02);
  return apu;
}

// Runs n samples (n even at the default rate) and returns their history records.
std::vector<ChannelHistoryEntry> run(GbaApu& apu, uint32_t n) {
  const uint64_t first = apu.total_samples;
  gba::apu_advance(apu, n * apu.cycles_per_sample);
  std::vector<ChannelHistoryEntry> out(n);
  uint64_t got_first = 0;
  EXPECT_EQ(gba::apu_channel_history(apu, first, n, out.data(), &got_first), n);
  EXPECT_EQ(got_first, first);
  return out;
}

constexpr int kDuty[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 0},
};

TEST(ApuSquare, DutyPatternsStepOncePerSampleAtFrequency2016) {
  // Period 16 x (2048 - 2016) = 512 cycles: one duty step per output sample.
  for (int duty = 0; duty < 4; ++duty) {
    SCOPED_TRACE(duty);
    auto apu = make_unit();
    gba::apu_write8(*apu, 0x68, uint8_t(duty << 6));
    gba::apu_write8(*apu, 0x69, 0xF0);  // volume 15, no envelope steps
    gba::apu_write8(*apu, 0x6C, 2016 & 0xFF);
    gba::apu_write8(*apu, 0x6D, 0x80 | (2016 >> 8));
    const auto h = run(*apu, 16);
    for (uint32_t k = 0; k < h.size(); ++k) {
      const int level = kDuty[duty][(k + 1) % 8] ? 15 : -15;
      EXPECT_EQ(h[k].ch2, level) << k;
      EXPECT_EQ(h[k].mixed, level * 600) << k;
      EXPECT_EQ(h[k].ch1, 0);
    }
  }
}

TEST(ApuSquare, Frequency1750Duty2FullVolumeGivesPlusMinus9000) {
  auto apu = make_unit();
  gba::apu_write8(*apu, 0x68, 0x80);
  gba::apu_write8(*apu, 0x69, 0xF0);
  gba::apu_write16(*apu, 0x6C, 0x8000 | 1750);
  bool saw_high = false, saw_low = false;
  for (const auto& e : run(*apu, 64)) {
    ASSERT_TRUE(e.mixed == 9000 || e.mixed == -9000) << e.mixed;
    saw_high |= e.mixed == 9000;
    saw_low |= e.mixed == -9000;
  }
  EXPECT_TRUE(saw_high && saw_low);
}

TEST(ApuSquare, EnvelopeStepsEvery512SamplesPerStepTime) {
  struct Case {
    uint8_t nr;  // envelope register
    int before, after;
  };
  // Step time 1 at 32,768 Hz: (32768 >> 6) x 1 = 512 samples per volume step.
  const Case cases[] = {{0xF1, 15, 14}, {0x39, 3, 4}, {0xF9, 15, 15}, {0x01, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.nr));
    auto apu = make_unit();
    gba::apu_write8(*apu, 0x62, 0xC0);  // duty 3: step 1 is high
    gba::apu_write8(*apu, 0x63, c.nr);
    gba::apu_write16(*apu, 0x64, 0x8000 | 2047);
    auto h = run(*apu, 512);
    EXPECT_EQ(std::abs(h[510].ch1), c.before);
    EXPECT_EQ(std::abs(h[511].ch1), c.after);
    EXPECT_EQ(apu->ch1.enabled, (c.nr & 0xF8) != 0) << "silent falling envelope disables";
  }
}

TEST(ApuSquare, LengthCounterSilencesAfterItsTicks) {
  auto apu = make_unit();
  gba::apu_write8(*apu, 0x62, 0xC0 | 62);  // length 64 - 62 = 2 ticks of 128 samples
  gba::apu_write8(*apu, 0x63, 0xF0);
  gba::apu_write8(*apu, 0x64, 0x00);
  gba::apu_write8(*apu, 0x65, 0xC0 | 7);  // length enable, trigger
  const auto h = run(*apu, 258);
  EXPECT_NE(h[254].ch1, 0);
  EXPECT_EQ(h[255].ch1, 0);
  EXPECT_EQ(apu->ch1.enabled, 0);
  EXPECT_EQ(apu->ch1.length, 0);

  // Without length enable the same setting plays on.
  gba::apu_write8(*apu, 0x65, 0x80 | 7);
  EXPECT_EQ(apu->ch1.length, 64) << "a spent length restarts at 64";
  const auto h2 = run(*apu, 600);
  EXPECT_NE(h2.back().ch1, 0);
}

TEST(ApuSquare, SweepMovesFrequencyEvery256SamplesAndOverflowDisables) {
  // Time 1 at 32,768 Hz: (32768 >> 7) x 1 = 256 samples per sweep step.
  {
    auto apu = make_unit();
    gba::apu_write8(*apu, 0x60, 0x11);  // shift 1, increase, time 1
    gba::apu_write8(*apu, 0x63, 0xF0);
    gba::apu_write16(*apu, 0x64, 0x8000 | 1024);
    run(*apu, 254);
    EXPECT_EQ(apu->ch1.frequency, 1024);
    run(*apu, 2);
    EXPECT_EQ(apu->ch1.frequency, 1536);
    EXPECT_EQ(apu->ch1.enabled, 1);
    run(*apu, 256);  // 1536 + 768 reaches 2048
    EXPECT_EQ(apu->ch1.enabled, 0);
    EXPECT_EQ(apu->ch1.frequency, 1536);
  }
  {
    auto apu = make_unit();
    gba::apu_write8(*apu, 0x60, 0x19);  // shift 1, decrease, time 1
    gba::apu_write8(*apu, 0x63, 0xF0);
    gba::apu_write16(*apu, 0x64, 0x8000 | 1024);
    run(*apu, 512);
    EXPECT_EQ(apu->ch1.frequency, 256);
    EXPECT_EQ(apu->ch1.enabled, 1);
  }
}

// Wave channel at frequency 1984: 8 x (2048 - 1984) = 512 cycles, one position per sample.
std::unique_ptr<GbaApu> wave_unit(uint8_t nr30, uint8_t volume) {
  auto apu = make_unit();
  gba::apu_write8(*apu, 0x70, nr30);
  gba::apu_write8(*apu, 0x73, volume);
  gba::apu_write16(*apu, 0x74, 0x8000 | 1984);
  return apu;
}

TEST(ApuWave, PlaysTheBankItDoesNotWrite) {
  auto apu = make_unit();
  // Bank select 0: writes land in bank 1 (bytes 16-31).
  for (uint32_t i = 0; i < 16; ++i) gba::apu_write8(*apu, 0x90 + i, uint8_t(i * 0x11 + 0x01));
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(apu->wave_ram[16 + i], uint8_t(i * 0x11 + 1));
  // Select bank 1 for playback, DAC on, volume 100 %.
  gba::apu_write8(*apu, 0x70, 0xC0);
  gba::apu_write8(*apu, 0x73, 0x20);
  gba::apu_write16(*apu, 0x74, 0x8000 | 1984);
  const auto h = run(*apu, 64);
  for (uint32_t k = 0; k < h.size(); ++k) {
    const uint32_t pos = (k + 1) % 32;
    const uint8_t byte = uint8_t((pos / 2) * 0x11 + 1);
    const int nibble = (pos & 1) ? (byte & 0xF) : (byte >> 4);
    EXPECT_EQ(h[k].ch3, nibble * 2 - 15) << k;
  }
  // With bank 1 playing, writes go to bank 0.
  gba::apu_write8(*apu, 0x90, 0xAB);
  EXPECT_EQ(apu->wave_ram[0], 0xAB);
}

TEST(ApuWave, TwoBankModeSpans64Positions) {
  auto apu = wave_unit(0xA0, 0x20);  // two banks, bank 0 first, DAC on
  for (int i = 0; i < 16; ++i) apu->wave_ram[i] = 0xFF;
  for (int i = 16; i < 32; ++i) apu->wave_ram[i] = 0x00;
  const auto h = run(*apu, 64);
  for (uint32_t k = 0; k < h.size(); ++k) {
    const uint32_t pos = (k + 1) % 64;
    EXPECT_EQ(h[k].ch3, pos < 32 ? 15 : -15) << k;
  }
}

TEST(ApuWave, VolumeCodesAndForced75) {
  struct Case {
    uint8_t nr32;
    int high, low;  // levels for nibble 15 and nibble 0
  };
  const Case cases[] = {{0x00, 0, 0}, {0x20, 15, -15}, {0x40, 7, -7},
                        {0x60, 3, -3}, {0x80, 11, -11}, {0xE0, 11, -11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.nr32));
    auto apu = wave_unit(0x80, c.nr32);
    for (int i = 0; i < 16; ++i) apu->wave_ram[i] = 0xF0;  // even positions 15, odd 0
    const auto h = run(*apu, 4);
    EXPECT_EQ(h[0].ch3, c.low);  // position 1
    EXPECT_EQ(h[1].ch3, c.high);  // position 2
  }
}

TEST(ApuWave, DacOffSilencesAndBlocksTrigger) {
  auto apu = wave_unit(0x80, 0x20);
  EXPECT_EQ(apu->ch3.enabled, 1);
  gba::apu_write8(*apu, 0x70, 0x00);
  EXPECT_EQ(apu->ch3.enabled, 0);
  gba::apu_write8(*apu, 0x75, 0x80 | 7);
  EXPECT_EQ(apu->ch3.enabled, 0);
  for (const auto& e : run(*apu, 8)) EXPECT_EQ(e.ch3, 0);
}

// Noise at ratio 0, shift 4: (8 << 4) x 4 = 512 cycles, one LFSR clock per sample.
std::vector<int> noise_levels(uint8_t nr43, uint32_t n) {
  auto apu = make_unit();
  gba::apu_write8(*apu, 0x79, 0xF0);
  gba::apu_write8(*apu, 0x7C, nr43);
  gba::apu_write8(*apu, 0x7D, 0x80);
  std::vector<int> out;
  for (const auto& e : run(*apu, n)) out.push_back(e.ch4);
  return out;
}

TEST(ApuNoise, FifteenBitSequenceStartsWithFourteenHighBits) {
  const auto v = noise_levels(0x40, 32768);
  // From 0x7FFF the register shifts zeros in: bit 0 stays 1 for 14 clocks, then the first 0.
  for (int k = 0; k < 14; ++k) EXPECT_EQ(v[k], -15) << k;
  EXPECT_EQ(v[14], 15);
  // Maximal length: period 32,767 clocks.
  EXPECT_EQ(v[0], v[32767]);
  bool shorter_period = true;
  for (int k = 0; k < 200; ++k) shorter_period &= v[k] == v[k + 127];
  EXPECT_FALSE(shorter_period);
}

TEST(ApuNoise, SevenBitModeRepeatsEvery127Clocks) {
  const auto v = noise_levels(0x48, 512);
  for (int k = 0; k + 127 < int(v.size()); ++k) ASSERT_EQ(v[k], v[k + 127]) << k;
  int highs = 0;
  for (int k = 0; k < 127; ++k) highs += v[k] < 0;
  EXPECT_EQ(highs, 64) << "a maximal 7-bit sequence has 64 ones per period";
}

TEST(ApuMixer, SoundcntVolumesEnablesAndRatio) {
  struct Case {
    uint8_t nr50, nr51, ratio;
    int expected_for_15;  // mixed sample when channel 2 is at +15
  };
  const Case cases[] = {
      {0x77, 0x22, 2, 9000},          // both sides
      {0x77, 0x20, 2, 9000},          // one side is enough (mono)
      {0x77, 0x11, 2, 0},             // channel 2 not routed
      {0x30, 0x22, 2, 15 * 3 / 14 * 600},
      {0x77, 0x22, 1, 15 / 2 * 600},
      {0x77, 0x22, 0, 15 / 4 * 600},
      {0x77, 0x22, 3, 0},
      {0x00, 0x22, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.nr50) << " " << int(c.nr51) << " " << int(c.ratio));
    auto apu = make_unit();
    gba::apu_write8(*apu, 0x80, c.nr50);
    gba::apu_write8(*apu, 0x81, c.nr51);
    gba::apu_write8(*apu, 0x82, c.ratio);
    gba::apu_write8(*apu, 0x68, 0xC0);  // duty 3
    gba::apu_write8(*apu, 0x69, 0xF0);
    gba::apu_write16(*apu, 0x6C, 0x8000 | 2016);
    const auto h = run(*apu, 8);
    for (const auto& e : h) {
      EXPECT_EQ(e.mixed, e.ch2 > 0 ? c.expected_for_15 : -c.expected_for_15);
    }
  }
}

TEST(ApuMixer, PsgSumClampsAndChannelsAdd) {
  auto apu = make_unit();
  gba::apu_write8(*apu, 0x62, 0xC0);
  gba::apu_write8(*apu, 0x63, 0xF0);
  gba::apu_write16(*apu, 0x64, 0x8000 | 2016);
  gba::apu_write8(*apu, 0x68, 0xC0);
  gba::apu_write8(*apu, 0x69, 0xF0);
  gba::apu_write16(*apu, 0x6C, 0x8000 | 2016);
  for (const auto& e : run(*apu, 8)) {
    EXPECT_EQ(e.ch1, e.ch2);
    EXPECT_EQ(e.mixed, e.ch1 > 0 ? 18000 : -18000);
  }
  gba::apu_write8(*apu, 0x79, 0xF0);
  gba::apu_write8(*apu, 0x7D, 0x80);
  gba::apu_write8(*apu, 0x70, 0x80);
  gba::apu_write8(*apu, 0x73, 0x20);
  for (int i = 0; i < 16; ++i) apu->wave_ram[i] = 0xFF;
  gba::apu_write16(*apu, 0x74, 0x8000 | 1984);
  for (const auto& e : run(*apu, 64)) {
    const int sum = (e.ch1 + e.ch2 + e.ch3 + e.ch4) * 600;
    EXPECT_EQ(e.mixed, std::clamp(sum, -32767, 32767));
  }
}

TEST(ApuMixer, MasterOffDisablesAllChannelsAndFreezesState) {
  auto apu = make_unit();
  gba::apu_write8(*apu, 0x63, 0xF0);
  gba::apu_write16(*apu, 0x64, 0x8000 | 1750);
  gba::apu_write8(*apu, 0x79, 0xF0);
  gba::apu_write8(*apu, 0x7D, 0x80);
  run(*apu, 4);
  gba::apu_write8(*apu, 0x84, 0x00);
  EXPECT_EQ(apu->ch1.enabled + apu->ch2.enabled + apu->ch3.enabled + apu->ch4.enabled, 0);
  const uint16_t lfsr = apu->ch4.lfsr;
  for (const auto& e : run(*apu, 64)) EXPECT_EQ(e.mixed, 0);
  EXPECT_EQ(apu->ch4.lfsr, lfsr);
  // Turning sound back on does not revive them until a trigger.
  gba::apu_write8(*apu, 0x84, 0x80);
  for (const auto& e : run(*apu, 8)) EXPECT_EQ(e.mixed, 0);
  gba::apu_write8(*apu, 0x65, 0x80 | (1750 >> 8));
  const auto h = run(*apu, 8);
  EXPECT_NE(h.back().mixed, 0);
}

TEST(ApuMixer, RegisterChangeTakesEffectAtItsSample) {
  struct Case {
    uint32_t offset;
    uint8_t value;
    bool slot0_kept;  // the write brought the batch up to date first
  };
  // SOUNDCNT_L catches up before it changes; SOUNDCNT_H does not.
  const Case cases[] = {{0x80, 0x00, true}, {0x82, 0x03, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    auto apu = make_unit();
    gba::apu_write8(*apu, 0x62, 0xC0);
    gba::apu_write8(*apu, 0x63, 0xF0);
    gba::apu_write16(*apu, 0x64, 0x8000 | 2016);
    gba::apu_advance(*apu, 600);  // past slot 0 of this batch
    gba::apu_write8(*apu, c.offset, c.value);
    gba::apu_advance(*apu, 424);
    ChannelHistoryEntry h[2];
    uint64_t first = 0;
    ASSERT_EQ(gba::apu_channel_history(*apu, apu->total_samples - 2, 2, h, &first), 2u);
    EXPECT_NE(h[0].ch1, 0);
    EXPECT_EQ(h[0].mixed, c.slot0_kept ? h[0].ch1 * 600 : 0);
    EXPECT_EQ(h[1].mixed, 0);
  }
}

TEST(ApuMixer, SoundbiasSetsTheRateAndBatchSize) {
  struct Case {
    uint16_t bias;
    uint32_t cps, per_batch;
  };
  const Case cases[] = {{0x0200, 512, 2}, {0x4200, 256, 4}, {0x8000, 128, 8}, {0xC200, 64, 16}};
  for (const Case& c : cases) {
    auto apu = make_unit();
    gba::apu_write16(*apu, 0x88, c.bias);
    EXPECT_EQ(apu->soundbias, c.bias);
    EXPECT_EQ(apu->cycles_per_sample, c.cps);
    EXPECT_EQ(gba::apu_samples_per_batch(*apu), c.per_batch);
    const uint64_t before = apu->total_samples;
    gba::apu_advance(*apu, 1023);
    EXPECT_EQ(apu->total_samples - before, c.per_batch);
  }
}

TEST(ApuMixer, Write32SplitsIntoBytesAndSmallFifoWritesAreIgnored) {
  auto apu = make_unit();
  gba::apu_write32(*apu, 0x80, 0x00000B31);  // 0x80 = 0x31, 0x81 = 0x0B
  EXPECT_EQ(apu->left_volume, 3);
  EXPECT_EQ(apu->right_volume, 1);
  EXPECT_EQ(apu->psg_enable[1] + apu->psg_enable[3] + apu->psg_enable[7], 3);
  gba::apu_write8(*apu, 0xA0, 0x12);
  gba::apu_write16(*apu, 0xA4, 0x1234);
  EXPECT_EQ(apu->fifo_a.count, 0);
  EXPECT_EQ(apu->fifo_b.count, 0);
  gba::apu_write32(*apu, 0xA4, 0x1234);
  EXPECT_EQ(apu->fifo_b.count, 1);
}

TEST(ApuScheduling, CyclesUntilBatchAndRingBounds) {
  auto apu = std::make_unique<GbaApu>();
  EXPECT_EQ(gba::apu_cycles_until_batch(*apu), 1u);
  gba::apu_advance(*apu, 1);
  EXPECT_EQ(apu->total_samples, 2u);
  EXPECT_EQ(gba::apu_cycles_until_batch(*apu), 1023u);
  gba::apu_advance(*apu, 1023 + 1024 * 20000);
  int16_t out[20000];
  // The ring keeps all but one slot; the oldest samples were dropped.
  EXPECT_EQ(gba::apu_drain_samples(*apu, out, 20000), gba::kApuRingSamples - 1);
  EXPECT_EQ(gba::apu_drain_samples(*apu, out, 20000), 0u);
  gba::apu_advance(*apu, 1024);
  EXPECT_EQ(gba::apu_drain_samples(*apu, out, 1), 1u);
  EXPECT_EQ(gba::apu_drain_samples(*apu, out, 5), 1u) << "only what is there";
}

TEST(ApuScheduling, ChannelHistoryRaisesStartToOldestHeld) {
  auto apu = std::make_unique<GbaApu>();
  ChannelHistoryEntry buf[4];
  uint64_t first = 99;
  EXPECT_EQ(gba::apu_channel_history(*apu, 0, 4, buf, &first), 0u) << "empty";
  gba::apu_advance(*apu, 1 + 1024 * 140000);  // 280,002 samples, more than the history
  const uint64_t head = apu->total_samples;
  ASSERT_EQ(head, 280002u);
  EXPECT_EQ(gba::apu_channel_history(*apu, 0, 4, buf, &first), 4u);
  EXPECT_EQ(first, head - gba::kApuHistoryEntries);
  EXPECT_EQ(gba::apu_channel_history(*apu, head - 2, 4, buf, &first), 2u);
  EXPECT_EQ(first, head - 2);
  EXPECT_EQ(gba::apu_channel_history(*apu, head, 4, buf, &first), 0u);
  EXPECT_EQ(gba::apu_channel_history(*apu, head - 2, 0, buf, &first), 0u);
}

}  // namespace
