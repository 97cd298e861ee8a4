/*
 * Drives the resampler as its two users do: resampler_write puts 16-bit mono frames in at 65,536
 * Hz and resampler_pull takes frames out at the device rate. Most tests fill the ring, pull and
 * then read the resampler's own counters beside the samples. They follow one life cycle: silence
 * until a 250 ms reserve is in, a fade-in, a small rate correction that steers latency, and
 * concealment when input stops. The last test runs ten simulated minutes on two independent
 * clocks, where only that correction can absorb the drift. A successful resampler_init must come
 * before any write or pull.
 */
#include "host/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Frees the resampler on every way out of a test, including the early return of a failed ASSERT.
// The destructor also runs after a rejected resampler_init, so resampler_free has to cope with
// that state.
struct ResamplerBox {
  Resampler r;
  ~ResamplerBox() { resampler_free(&r); }
};

// Sets the output rate alone; the expected numbers below therefore depend on the defaults of
// ResamplerConfig, such as the 65,536 Hz input rate.
ResamplerConfig host_config(double out_rate) {
  ResamplerConfig c;
  c.out_rate = out_rate;
  return c;
}

// `first` is the index of the first sample in an endless tone, so a later block can carry on in
// phase: 20,000 samples from 0 are continued by a block with first = 20000.
std::vector<int16_t> tone(double hz, size_t count, uint64_t first, double amplitude = 12000) {
  std::vector<int16_t> s(count);
  for (size_t i = 0; i < count; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * static_cast<double>(first + i) / 65536.0)));
  return s;
}

// Frequency from rising zero crossings, with sub-sample interpolation.
double measure_hz(const std::vector<int16_t>& s, double rate) {
  std::vector<double> crossings;
  for (size_t i = 1; i < s.size(); ++i) {
    // The divisor is positive, since s[i] >= 0 > s[i - 1]. With -100 followed by 300 the crossing
    // lies 100 / 400 = 0.25 of a sample after i - 1.
    if (s[i - 1] < 0 && s[i] >= 0) crossings.push_back(static_cast<double>(i - 1) + (-s[i - 1]) / static_cast<double>(s[i] - s[i - 1]));
  }
  // A result of 0 makes the caller's comparison fail for a silent or very short signal, and keeps
  // front() and back() off an empty vector.
  if (crossings.size() < 3) return 0;
  // N crossings span N - 1 periods: crossings at 10, 58 and 106 at 48 kHz give 2 * 48000 / 96 =
  // 1000 Hz.
  return (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

}  // namespace

TEST(Resampler, InitRejectsBadConfigurations) {
  struct Case {
    const char* what;
    void (*edit)(ResamplerConfig&);
    int32_t result;
  } cases[] = {
      {"three channels", [](ResamplerConfig& c) { c.channels = 3; }, 2},
      {"33 taps", [](ResamplerConfig& c) { c.taps = 33; }, 3},
      {"2 taps", [](ResamplerConfig& c) { c.taps = 2; }, 3},
      {"8 phases", [](ResamplerConfig& c) { c.phases = 8; }, 4},
      {"output rate 0", [](ResamplerConfig& c) { c.out_rate = 0; }, 5},
      {"input rate NaN", [](ResamplerConfig& c) { c.in_rate = std::nan(""); }, 5},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh valid configuration, so the result code can only come from the one
    // field it changed.
    ResamplerConfig cfg = host_config(48000);
    c.edit(cfg);
    ResamplerBox box;
    EXPECT_EQ(resampler_init(&box.r, &cfg), c.result) << c.what;
  }
  ResamplerConfig cfg = host_config(48000);
  EXPECT_EQ(resampler_init(nullptr, &cfg), 1);
}

TEST(Resampler, InitialStepCapacityAndCutoff) {
  ResamplerBox a;
  ResamplerConfig c48 = host_config(48000);
  ASSERT_EQ(resampler_init(&a.r, &c48), 0);
  // 65536 / 48000 input frames are used per output frame.
  EXPECT_NEAR(a.r.step, 1.3653333333, 1e-9);
  EXPECT_EQ(a.r.capacity, 19039);
  // The read position starts 15 frames in, leaving history for the 32-tap filter. The drain test
  // below counts the same 15 frames in front and 16 behind.
  EXPECT_EQ(a.r.read_pos, 15.0);
  EXPECT_EQ(a.r.prime_threshold_ms, 250.0);
  ResamplerBox b;
  ResamplerConfig c64 = host_config(65536);
  ASSERT_EQ(resampler_init(&b.r, &c64), 0);
  EXPECT_EQ(b.r.step, 1.0);
  // Every phase has unity gain, so a constant input comes out at the same level.
  for (int p = 0; p < 512; p += 37) {
    double sum = 0;
    for (int j = 0; j < 32; ++j) sum += a.r.bank[p * 32 + j];
    EXPECT_NEAR(sum, 1.0, 1e-5);
  }
}

TEST(Resampler, HoldsSilenceUntilTheStartUpReserveThenFadesIn) {
  ResamplerBox box;
  ResamplerConfig cfg = host_config(48000);
  ASSERT_EQ(resampler_init(&box.r, &cfg), 0);
  // The reserve is 0.25 * 65536 = 16,384 frames past read position 15, that is 16,399 in all, so
  // this is one frame short.
  std::vector<int16_t> dc(16398, 10000);
  resampler_write(&box.r, dc.data(), dc.size());
  std::vector<int16_t> out(256);
  resampler_pull(&box.r, out.data(), 256);
  EXPECT_EQ(box.r.primed, 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(box.r.underrun_frames, 0u) << "silence before the reserve is not an underrun";

  const int16_t one = 10000;
  resampler_write(&box.r, &one, 1);  // 16,399 frames: 250 ms past the read position
  resampler_pull(&box.r, out.data(), 256);
  EXPECT_EQ(box.r.primed, 1);
  // 3 ms fade at 48 kHz is 144 frames: rising at first, then the full level.
  EXPECT_GT(out[1], 0);
  // Frame 100 is still inside the 144-frame fade and frame 200 is past it, so the three checks see
  // the start, the slope and the level after it.
  EXPECT_LT(out[1], out[100]);
  EXPECT_NEAR(out[200], 10000, 2);
}

TEST(Resampler, LatencyAboveTargetRaisesTheCorrectionByTheSlewLimit) {
  ResamplerBox box;
  ResamplerConfig cfg = host_config(48000);
  ASSERT_EQ(resampler_init(&box.r, &cfg), 0);
  // These 19,675 frames exceed the 19,053 that fit before the ring overflows, so latency starts
  // near 290 ms rather than 300, still far above the target.
  std::vector<int16_t> in(static_cast<size_t>(0.3 * 65536) + 15, 100);
  resampler_write(&box.r, in.data(), in.size());
  // Pulling one frame at a time moves the controller once per call while hardly draining the ring,
  // so latency stays high throughout.
  int16_t out[1];
  double prev = 0;
  for (int i = 0; i < 10; ++i) {
    resampler_pull(&box.r, out, 1);
    EXPECT_NEAR(box.r.correction - prev, 0.00009, 1e-12) << "pull " << i;
    prev = box.r.correction;
  }
  // The limit of 0.005 is reached after 0.005 / 0.00009, about 56 pulls; 210 in all prove that it
  // holds there.
  for (int i = 0; i < 200; ++i) resampler_pull(&box.r, out, 1);
  EXPECT_DOUBLE_EQ(box.r.correction, 0.005);
  // A positive correction lengthens the step, so input is used up faster and latency falls.
  EXPECT_NEAR(box.r.step, 65536.0 / 48000 * 1.005, 1e-12);
}

TEST(Resampler, FullRingDropsTheOldestFramePerNewFrame) {
  ResamplerBox box;
  ResamplerConfig cfg = host_config(48000);
  ASSERT_EQ(resampler_init(&box.r, &cfg), 0);
  // The ring holds 19,039 frames; it is full once 19,038 lie past the read position (15).
  std::vector<int16_t> in(19053, 1);
  resampler_write(&box.r, in.data(), in.size());
  EXPECT_EQ(box.r.overflow_drops, 0u);
  const uint64_t drops = box.r.overflow_drops;
  // The ring is exactly full at this point, so all 100 frames must push out an old one.
  resampler_write(&box.r, in.data(), 100);
  EXPECT_EQ(box.r.overflow_drops - drops, 100u);
  EXPECT_LE(static_cast<double>(box.r.write_count) - box.r.read_pos, 19038.0);
}

TEST(Resampler, KeepsPitchAcrossRates) {
  for (double rate : {48000.0, 44100.0, 65536.0}) {
    ResamplerBox box;
    ResamplerConfig cfg = host_config(rate);
    cfg.max_correction = 0;  // measure the converter alone
    ASSERT_EQ(resampler_init(&box.r, &cfg), 0);
    auto in = tone(1000, 20000, 0);
    resampler_write(&box.r, in.data(), in.size());
    std::vector<int16_t> out(2000);
    resampler_pull(&box.r, out.data(), 2000);
    EXPECT_NEAR(measure_hz(out, rate), 1000.0, 2.0) << rate;
    // Skipping 500 frames leaves out the fade-in, which is longest in frames at 65,536 Hz: about
    // 197.
    const int16_t peak = *std::max_element(out.begin() + 500, out.end());
    EXPECT_NEAR(peak, 12000, 300) << rate;
  }
}

TEST(Resampler, ConcealsAGapThenHoldsAndFadesOut) {
  ResamplerBox box;
  ResamplerConfig cfg = host_config(48000);
  ASSERT_EQ(resampler_init(&box.r, &cfg), 0);
  auto in = tone(440, 20000, 0);
  resampler_write(&box.r, in.data(), in.size());
  std::vector<int16_t> out(48000);
  // Drain everything written, then keep pulling with no input for a second.
  resampler_pull(&box.r, out.data(), 48000);
  // The gap lasts well over half a second, yet it counts as one event.
  EXPECT_EQ(box.r.stretch_events, 1u);
  // Concealment lasts 80 ms (3,840 frames at 48 kHz) and keeps the tone going.
  EXPECT_EQ(box.r.stretched_frames, 3840u);
  EXPECT_GT(box.r.underrun_frames, 0u);
  // Output frames made from real input: about 14,600 here, once the filter's 15 and 16 edge frames
  // are taken off. The windows below are placed relative to this point.
  const size_t played = static_cast<size_t>((20000 - 15 - 16) / box.r.step);
  int16_t conceal_peak = 0;
  for (size_t i = played + 100; i < played + 3000; ++i) conceal_peak = std::max<int16_t>(conceal_peak, out[i]);
  EXPECT_GT(conceal_peak, 8000) << "the repeated period carries the tone";
  // The window closes 140 frames before the concealment ends, so the fade-out cannot disturb the
  // measurement.
  EXPECT_NEAR(measure_hz(std::vector<int16_t>(out.begin() + played + 100, out.begin() + played + 3700), 48000), 440, 15);
  // After the concealment the output fades to silence within 3 ms and stays there.
  for (size_t i = played + 3840 + 200; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;

  // New input resumes normal output.
  auto more = tone(440, 8000, 20000);
  // 8,000 frames are far fewer than the 16,399 of the start-up reserve, so the checks below also
  // require that playback resumes without waiting for it again.
  resampler_write(&box.r, more.data(), more.size());
  const uint64_t stretched = box.r.stretched_frames;
  std::vector<int16_t> again(1000);
  resampler_pull(&box.r, again.data(), 1000);
  EXPECT_EQ(box.r.stretched_frames, stretched);
  EXPECT_GT(*std::max_element(again.begin() + 200, again.end()), 8000);
}

namespace {

// Counters are taken relative to the first primed pull. Minimum and maximum latency cover the time
// after 120 s, and the two means cover 240 to 300 s and 540 to 600 s.
struct SteadyResult {
  uint64_t underruns_after_start;
  uint64_t stretched_after_start;
  uint64_t overflow_drops;
  double min_latency_ms;
  double max_latency_ms;
  double mean_minute_5;
  double mean_last_minute;
  double final_correction;
};

// Ten simulated minutes: the game produces 65,536 samples a second in frame-sized bursts at
// 59.7275 Hz while a device that claims 48 kHz really consumes at 48 kHz x (1 + drift), in
// 1,024-frame callbacks.
SteadyResult run_steady(double drift) {
  ResamplerBox box;
  ResamplerConfig cfg = host_config(48000);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_EQ(resampler_init(&box.r, &cfg), 0);
  Resampler& r = box.r;
  const double frame_period = 1.0 / 59.7275;
  const double callback_period = 1024.0 / (48000.0 * (1.0 + drift));
  const double duration = 600.0;
  double next_frame = 0, next_callback = 0.05;
  // A burst is 65536 / 59.7275, about 1,097.25 samples. Keeping the exact total and writing the
  // whole-number difference gives 1,097 or 1,098 at a time without losing the fraction.
  double produced_exact = 0;
  uint64_t produced = 0;
  // A 440 Hz tone from a rotating phasor (cheaper than a sine per sample).
  const double turn = 2 * kPi * 440 / 65536.0;
  double re = 1, im = 0;
  const double cr = std::cos(turn), ci = std::sin(turn);
  std::vector<int16_t> block(2048), out(1024);
  SteadyResult res{};
  res.min_latency_ms = 1e9;
  uint64_t underruns_at_start = 0, stretched_at_start = 0;
  bool started = false;
  double sum5 = 0, sum_last = 0;
  int n5 = 0, n_last = 0;
  // The earlier event always runs next, with a tie going to the producer. Going on until both
  // clocks pass the end lets neither side stop early.
  while (next_frame < duration || next_callback < duration) {
    if (next_frame <= next_callback) {
      produced_exact += 65536.0 * frame_period;
      const uint64_t count = static_cast<uint64_t>(produced_exact) - produced;
      produced += count;
      for (uint64_t i = 0; i < count; ++i) {
        block[i] = static_cast<int16_t>(8000 * im);
        // The new real part waits in a temporary because the next line still needs the old one.
        const double nre = re * cr - im * ci;
        im = re * ci + im * cr;
        re = nre;
      }
      resampler_write(&r, block.data(), count);
      next_frame += frame_period;
    } else {
      resampler_pull(&r, out.data(), 1024);
      if (r.primed && !started) {
        started = true;
        underruns_at_start = r.underrun_frames;
        stretched_at_start = r.stretched_frames;
      }
      // Draining from 250 to 60 ms at a correction of 0.005 takes 190 / 0.005 ms = 38 s, or about
      // 63 s when a slow consumer leaves a net 0.003.
      if (next_callback > 120) {  // after the controller has pulled latency to the target
        res.min_latency_ms = std::min(res.min_latency_ms, r.latency_ms);
        res.max_latency_ms = std::max(res.max_latency_ms, r.latency_ms);
      }
      if (next_callback >= 240 && next_callback < 300) {
        sum5 += r.latency_ms;
        ++n5;
      }
      if (next_callback >= 540) {
        sum_last += r.latency_ms;
        ++n_last;
      }
      next_callback += callback_period;
    }
  }
  res.underruns_after_start = r.underrun_frames - underruns_at_start;
  res.stretched_after_start = r.stretched_frames - stretched_at_start;
  res.overflow_drops = r.overflow_drops;
  res.mean_minute_5 = sum5 / std::max(1, n5);
  res.mean_last_minute = sum_last / std::max(1, n_last);
  res.final_correction = r.correction;
  return res;
}

}  // namespace

TEST(Resampler, TenMinutesWithFastAndSlowConsumersStayGapFreeAtTheTarget) {
  for (double drift : {+0.002, -0.002}) {
    const SteadyResult r = run_steady(drift);
    SCOPED_TRACE(drift > 0 ? "fast consumer" : "slow consumer");
    EXPECT_EQ(r.underruns_after_start, 0u);
    EXPECT_EQ(r.stretched_after_start, 0u);
    EXPECT_EQ(r.overflow_drops, 0u);
    // Latency wobbles by one burst and one callback around 60 ms, never drifting away.
    EXPECT_GT(r.min_latency_ms, 25.0);
    EXPECT_LT(r.max_latency_ms, 95.0);
    EXPECT_NEAR(r.mean_minute_5, 60.0, 12.0);
    EXPECT_NEAR(r.mean_last_minute, r.mean_minute_5, 3.0);
    // The controller settled on a rate that matches the consumer's drift.
    EXPECT_NEAR(r.final_correction, -drift, 0.0015);
  }
}
