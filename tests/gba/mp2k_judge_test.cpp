// The shadow mixer's judge (windows, calibration, activation and degrading) and the sound
// unit's switch between the shadow mix and the hardware FIFO mix that follows from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "common/env.h"
#include "gba/mp2k.h"

namespace {

using gba::Mp2kJudge;

constexpr int kWindow = 65536;

// A carrier whose amplitude follows `level(i)`, so the envelope followers see level(i).
float carrier(int i, double level) { return float((i & 1) ? level : -level); }

double slow_wave(int i, double phase) {
  return 0.3 + 0.2 * std::sin(2.0 * std::numbers::pi * i / kWindow + phase);
}

struct Verdicts {
  int good = 0, bad = 0;
};

// One window of steps; hardware follows `hw`, the model follows `model` times `scale`.
Verdicts feed_window(Mp2kJudge& judge, double model_phase, double model_scale = 1.0,
                     double hw_scale = 1.0) {
  Verdicts v;
  for (int i = 0; i < kWindow; ++i) {
    const float h = carrier(i, hw_scale * slow_wave(i, 0.0));
    const float m = carrier(i, model_scale * slow_wave(i, model_phase));
    const int r = gba::mp2k_judge_window(judge, h, h, m, m);
    v.good += r == 1;
    v.bad += r == 2;
  }
  return v;
}

TEST(Mp2kJudge, SilentHardwareGivesNoJudgement) {
  Mp2kJudge judge;
  for (int i = 0; i < 2 * kWindow; ++i) {
    ASSERT_EQ(gba::mp2k_judge_window(judge, 0.0f, 0.0f, carrier(i, 0.5), carrier(i, 0.5)), 0);
  }
  EXPECT_EQ(judge.active, 0);
  EXPECT_EQ(judge.good_streak, 0u);
  EXPECT_EQ(judge.strikes, 0u);
  EXPECT_TRUE(judge.series[0].empty()) << "series emptied even without a result";
}

TEST(Mp2kJudge, WindowStatsMeasureCorrelationAndLevel) {
  struct Case {
    double phase, scale;
    float min_r, max_r, ratio;
  };
  const Case cases[] = {
      {0.0, 1.0, 0.99f, 1.0f, 1.0f},
      {0.0, 0.5, 0.99f, 1.0f, 0.5f},
      {std::numbers::pi, 1.0, -1.0f, -0.9f, 1.0f},
  };
  for (const Case& c : cases) {
    Mp2kJudge judge;
    float r = 0, q = 0;
    int finished = 0;
    for (int i = 0; i < kWindow; ++i) {
      const float h = carrier(i, slow_wave(i, 0.0));
      const float m = carrier(i, c.scale * slow_wave(i, c.phase));
      finished += gba::mp2k_window_stats(judge, h, h, m, m, &r, &q);
    }
    EXPECT_EQ(finished, 1);
    EXPECT_GE(r, c.min_r);
    EXPECT_LE(r, c.max_r);
    EXPECT_NEAR(q, c.ratio, 0.02f);
  }
  // A flat hardware envelope counts as full agreement.
  Mp2kJudge flat;
  for (int i = 0; i < 3 * kWindow; ++i) gba::mp2k_judge_window(flat, 0.5f, 0.5f, 0.3f, -0.7f);
  EXPECT_FLOAT_EQ(flat.last_correlation, 1.0f);
}

TEST(Mp2kJudge, ActivatesDegradesAndNeedsMoreGoodWindowsEachTime) {
  Mp2kJudge judge;
  EXPECT_EQ(feed_window(judge, 0.0).good, 1);
  EXPECT_EQ(judge.active, 1) << "one good window at the start";

  const uint32_t expected_required[] = {2, 4, 8, 16, 16};
  for (uint32_t round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // Anti-phase model at the same level: bad windows with low correlation.
    feed_window(judge, std::numbers::pi);
    feed_window(judge, std::numbers::pi);
    EXPECT_EQ(judge.active, 1);
    EXPECT_EQ(judge.strikes, 2u);
    EXPECT_TRUE(judge.reason.empty());
    EXPECT_EQ(feed_window(judge, std::numbers::pi).bad, 1);
    EXPECT_EQ(judge.active, 0);
    EXPECT_EQ(judge.degrade_count, round + 1);
    EXPECT_EQ(judge.required_good, expected_required[round]);
    EXPECT_EQ(judge.low_correlation, 1);
    char text[160];
    std::snprintf(text, sizeof text,
                  "shadow/canon correlation %.2f, level ratio %.2f (driver variant or "
                  "unsupported feature)",
                  double(judge.last_correlation), double(judge.last_ratio));
    EXPECT_EQ(judge.reason, text);
    EXPECT_EQ(judge.reason.rfind("shadow/canon correlation -0.9", 0), 0u) << judge.reason;
    judge.reason.clear();

    for (uint32_t w = 1; w < judge.required_good; ++w) {
      feed_window(judge, 0.0);
      EXPECT_EQ(judge.active, 0) << w;
    }
    EXPECT_EQ(feed_window(judge, 0.0).good, 1);
    EXPECT_EQ(judge.active, 1);
    EXPECT_EQ(judge.low_correlation, 0);
  }
}

TEST(Mp2kJudge, GoodWindowsPayOffStrikesAndBadOnesResetTheStreak) {
  Mp2kJudge judge;
  judge.required_good = 2;
  feed_window(judge, 0.0);
  EXPECT_EQ(judge.good_streak, 1u);
  // Level far off (ratio 8, beyond calibration): bad but not a low-correlation window.
  EXPECT_EQ(feed_window(judge, 0.0, 8.0).bad, 1);
  EXPECT_EQ(judge.good_streak, 0u);
  EXPECT_EQ(judge.low_correlation, 0);
  feed_window(judge, 0.0);
  feed_window(judge, 0.0);
  ASSERT_EQ(judge.active, 1);
  feed_window(judge, 0.0, 8.0);
  feed_window(judge, 0.0, 8.0);
  EXPECT_EQ(judge.strikes, 2u);
  feed_window(judge, 0.0);
  EXPECT_EQ(judge.strikes, 1u);
  feed_window(judge, 0.0, 8.0);
  feed_window(judge, 0.0, 8.0);
  EXPECT_EQ(judge.active, 0) << "strikes reach 3";
}

TEST(Mp2kJudge, CalibratesGainOnceFromThreeSteadyRatios) {
  Mp2kJudge judge;
  // Model at twice the hardware level with good correlation: calibration windows.
  for (int w = 0; w < 3; ++w) EXPECT_EQ(feed_window(judge, 0.0, 2.0).good, 0) << w;
  EXPECT_TRUE(judge.calibrated);
  EXPECT_EQ(judge.calibration_count, 3u);
  EXPECT_NEAR(judge.gain, 0.5f, 0.02f);
  EXPECT_EQ(judge.active, 0) << "calibration windows are not judged";
  // Calibrated: the same ratio is now simply a bad window.
  EXPECT_EQ(feed_window(judge, 0.0, 2.0).bad, 1);
  EXPECT_NEAR(judge.gain, 0.5f, 0.02f);

  // Unsteady ratios never calibrate, and attempts stop after six.
  Mp2kJudge unsteady;
  const double scales[] = {2.0, 3.0, 2.0, 3.0, 2.0, 3.0, 2.0};
  for (double s : scales) feed_window(unsteady, 0.0, s);
  EXPECT_FALSE(unsteady.calibrated);
  EXPECT_EQ(unsteady.calibration_count, 6u);
  EXPECT_FLOAT_EQ(unsteady.gain, 1.0f);
}

// ---- The sound unit with an armed shadow mixer ------------------------------------------

constexpr uint32_t kInfo = 0x03001000;
constexpr uint32_t kWave = 0x08000200;

struct Console {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x1000);
  std::vector<uint8_t> ewram = std::vector<uint8_t>(0x40000);
  std::vector<uint8_t> iwram = std::vector<uint8_t>(0x8000);
  std::unique_ptr<gba::GbaApu> apu = std::make_unique<gba::GbaApu>();

  uint8_t* at(uint32_t a) {
    return (a >> 24) == 3 ? &iwram.at(a & 0x7FFF) : (a >> 24) == 2 ? &ewram.at(a & 0x3FFFF)
                                                                   : &rom.at(a & 0x1FFFFFF);
  }
  void w32(uint32_t a, uint32_t v) {
    for (int i = 0; i < 4; ++i) *at(a + i) = uint8_t(v >> (8 * i));
  }

  // A driver in ROM and RAM with one looping voice of constant value 64 at full volume.
  Console() {
    const uint32_t pool[5] = {0x03007FF0, 0x68736D53, 0x03000100, 0x04000006, 0x00000350};
    for (int i = 0; i < 5; ++i) w32(0x08000100 + 4 * i, pool[i]);
    w32(gba::kMp2kSoundInfoPointer, kInfo);
    w32(kInfo, gba::kMp2kIdent);
    *at(kInfo + 6) = 12;
    *at(kInfo + 7) = 15;
    *at(kInfo + 11) = 1;
    w32(kInfo + 16, 224);
    w32(kInfo + 20, 13379);
    const uint32_t c = kInfo + 80;
    const uint8_t rec[8] = {0x80, 0x00, 255, 255, 255, 255, 255, 0};
    for (int i = 0; i < 8; ++i) *at(c + i) = rec[i];
    w32(c + 32, 13379 * 4);
    w32(c + 36, kWave);
    w32(kWave, 0x40000000);  // looping
    w32(kWave + 8, 0);
    w32(kWave + 12, 256);
    for (int i = 0; i < 256; ++i) *at(kWave + 16 + i) = 64;
  }

  void arm() {
    const auto candidates = gba::mp2k_locate_driver(rom.data(), rom.size());
    ASSERT_EQ(candidates.size(), 1u);
    gba::mp2k_shadow_arm(*apu, candidates, rom.data(), rom.size(), ewram.data(), ewram.size(),
                         iwram.data(), iwram.size(), true);
  }

  // FIFO A plays right, FIFO B left. Four pops use up one word; its value then holds in
  // every later sample because no further pops come.
  void hardware_plays(int8_t value) {
    gba::apu_write32(*apu, 0xA0, uint8_t(value) * 0x01010101u);
    gba::apu_write32(*apu, 0xA4, uint8_t(value) * 0x01010101u);
    for (int i = 0; i < 4; ++i) gba::apu_timer_overflow(*apu, 0);
  }

  std::vector<int16_t> run_samples(uint32_t n) {
    std::vector<int16_t> out;
    std::vector<int16_t> part(4096);
    for (uint32_t done = 0; done < n; done += 2048) {
      gba::apu_advance(*apu, 2048 * 512);
      part.resize(gba::apu_drain_samples(*apu, part.data(), 4096));
      out.insert(out.end(), part.begin(), part.end());
      part.resize(4096);
    }
    return out;
  }
};

TEST(Mp2kShadowOutput, ReplacesTheFifoMixWhileHealthyAndFallsBackOnDivergence) {
  common::env_unset("VELMORA_AUDIO_SHADOW");
  Console console;
  gba::GbaApu& apu = *console.apu;
  gba::apu_advance(apu, 1);
  gba::apu_write8(apu, 0x84, 0x80);
  gba::apu_write8(apu, 0x83, 0x21);  // A right, B left, both on timer 0
  testing::internal::CaptureStderr();
  console.arm();
  console.hardware_plays(64);
  const int16_t hardware_mix = (64 * 2 + 64 * 2) / 2 * 48;
  // Shadow: each side 0.25 x (254 / 256) x 0.5; the sample is -trunc((L + R) x -0.5 x 24000).
  const float side = 0.25f * (float((255 * 255) >> 8) / 256.0f) * 0.5f;
  const int16_t shadow_mix = int16_t(-int32_t((side + side) * -0.5f * 24000.0f));

  auto early = console.run_samples(2048);
  EXPECT_EQ(early.back(), hardware_mix) << "the judge starts inactive";
  int windows = 0;
  while (!apu.mp2k.judge.active && windows < 4) {
    console.run_samples(kWindow);
    ++windows;
  }
  ASSERT_TRUE(apu.mp2k.judge.active) << "correlation " << apu.mp2k.judge.last_correlation
                                     << " ratio " << apu.mp2k.judge.last_ratio;
  EXPECT_TRUE(apu.mp2k.state_valid);
  EXPECT_GT(apu.mp2k.reads, 100u);
  auto shadowed = console.run_samples(4096);
  EXPECT_NEAR(shadowed.back(), shadow_mix, 1);
  EXPECT_NE(shadowed.back(), hardware_mix);

  // The game's FIFO output now disagrees (level ratio about 8): three bad windows degrade.
  console.hardware_plays(8);
  const int16_t quiet_hardware = (8 * 2 + 8 * 2) / 2 * 48;
  for (int w = 0; w < 5 && apu.mp2k.judge.active; ++w) console.run_samples(kWindow);
  ASSERT_FALSE(apu.mp2k.judge.active);
  EXPECT_EQ(apu.mp2k.judge.degrade_count, 1u);
  auto fallen_back = console.run_samples(4096);
  EXPECT_EQ(fallen_back.back(), quiet_hardware);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[audio] MP2K shadow mixer ARMED"), std::string::npos);
  EXPECT_NE(err.find("[audio] MP2K shadow DEGRADED: shadow/canon correlation "), std::string::npos)
      << err;
  EXPECT_NE(err.find("(driver variant or unsupported feature)\n"), std::string::npos);
}

TEST(Mp2kShadowOutput, UnarmedOrWithoutDriverTheHardwareMixStays) {
  common::env_set("VELMORA_AUDIO_SHADOW", "0");
  Console console;
  gba::GbaApu& apu = *console.apu;
  gba::apu_advance(apu, 1);
  gba::apu_write8(apu, 0x84, 0x80);
  gba::apu_write8(apu, 0x83, 0x21);
  console.arm();
  EXPECT_EQ(apu.shadow.armed, 0);
  console.hardware_plays(64);
  const auto out = console.run_samples(2 * kWindow);
  EXPECT_EQ(out.back(), (64 * 2 + 64 * 2) / 2 * 48);
  EXPECT_EQ(apu.mp2k.reads, 0u);
  common::env_unset("VELMORA_AUDIO_SHADOW");

  // Armed, but the SoundInfo block is forged: state never valid, hardware mix throughout.
  Console forged;
  forged.w32(kInfo, 0x68736D53);
  gba::apu_advance(*forged.apu, 1);
  gba::apu_write8(*forged.apu, 0x84, 0x80);
  gba::apu_write8(*forged.apu, 0x83, 0x21);
  testing::internal::CaptureStderr();
  forged.arm();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(forged.apu->shadow.armed, 1);
  forged.hardware_plays(64);
  const auto out2 = forged.run_samples(3 * kWindow);
  EXPECT_EQ(out2.back(), (64 * 2 + 64 * 2) / 2 * 48);
  EXPECT_FALSE(forged.apu->mp2k.state_valid);
  EXPECT_EQ(forged.apu->mp2k.failed_reads, forged.apu->mp2k.reads);
  EXPECT_GT(forged.apu->mp2k.reads, 300u);
}

}  // namespace
