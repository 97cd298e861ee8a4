/*
 * Converts a stream of int16 frames from one sample rate to another through a precomputed bank of
 * filter phases. Writes append to a float ring, and pulls read it at a fractional position that
 * advances by `step` per output frame. Each pull first adjusts `step` from the queued latency,
 * then picks a source for each frame: filtered input, a loop of recent input, or the held last
 * sample. write_count and read_pos are absolute frame numbers, reduced modulo the capacity when
 * the ring is accessed. resampler_init must succeed before writing or pulling, and both calls
 * change the same state.
 */
#include "host/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {

constexpr double kPi = 3.14159265358979323846;

inline float ring_at(const Resampler* s, int64_t frame, uint32_t ch) {
  const int64_t idx = frame % s->capacity;
  return s->ring[idx * s->config.channels + ch];
}

// The hot path: one filter phase against contiguous mono frames, in eight lanes so the
// compiler can vectorise it.
float dot_mono(const float* row, const float* src, int taps) {
  float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int j = 0;
  for (; j + 8 <= taps; j += 8)
    for (int k = 0; k < 8; ++k) lanes[k] += row[j + k] * src[j + k];
  // Adds the lanes pairwise; the loop after it handles taps beyond the last multiple of eight.
  float sum = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
  for (; j < taps; ++j) sum += row[j] * src[j];
  return sum;
}

}  // namespace

// Overwrites the state without releasing buffers it may hold, so a state in use must go through
// resampler_free first.
int32_t resampler_init(Resampler* state, const ResamplerConfig* config) {
  if (!state || !config) return 1;
  if (config->channels != 1 && config->channels != 2) return 2;
  if (config->taps < 4 || (config->taps & 1)) return 3;
  if (config->phases < 16) return 4;
  // Written as a negated comparison so that NaN is rejected too.
  if (!(config->in_rate > 0) || !(config->out_rate > 0)) return 5;
  *state = Resampler{};
  state->config = *config;
  const ResamplerConfig& c = state->config;
  state->half = c.taps / 2;

  const size_t coeffs = static_cast<size_t>(c.phases) * static_cast<size_t>(c.taps);
  state->bank = static_cast<float*>(std::malloc(coeffs * sizeof(float)));
  if (!state->bank) return 6;
  // The cutoff follows the lower of the two rates to limit aliasing. At 65536 to 48000 it is 0.92
  // * 0.732, about 0.674 of the input's Nyquist frequency.
  const double fc = 0.92 * std::min(1.0, c.out_rate / c.in_rate);
  for (int p = 0; p < c.phases; ++p) {
    float* row = state->bank + static_cast<size_t>(p) * c.taps;
    double sum = 0;
    for (int j = 0; j < c.taps; ++j) {
      // Distance of tap j from the wanted position. At phase 0 it is zero for j = half - 1, which
      // is why readers start half - 1 frames before the position.
      const double x = j - state->half + 1 - static_cast<double>(p) / c.phases;
      const double u = x / state->half;
      const double w = (u > -1 && u < 1)
                           ? 0.42 - 0.5 * std::cos(kPi * (u + 1)) + 0.08 * std::cos(2 * kPi * (u + 1))
                           : 0.0;
      const double y = x * fc;
      const double sinc = std::fabs(y) < 1e-9 ? 1.0 : std::sin(kPi * y) / (kPi * y);
      row[j] = static_cast<float>(sinc * fc * w);
      sum += row[j];
    }
    // Scales each phase to a sum of 1, so a constant input keeps its level whichever phase is
    // used.
    if (sum > 1e-12) {
      const float inv = static_cast<float>(1.0 / sum);
      for (int j = 0; j < c.taps; ++j) row[j] *= inv;
    }
  }

  // The ring must hold the largest latency in use plus slack. The defaults give max(100, 150, 290)
  // = 290 ms, so 32 + 19005 + 2 = 19039 frames at 65536 Hz.
  const double span_ms = std::max({c.target_ms + 40, c.headroom_ms, c.prime_ms + 40});
  state->capacity = c.taps + static_cast<int64_t>(std::floor(span_ms * c.in_rate / 1000)) + 2;
  state->ring = static_cast<float*>(
      std::calloc(static_cast<size_t>(state->capacity) * c.channels, sizeof(float)));
  if (!state->ring) {
    std::free(state->bank);
    state->bank = nullptr;
    return 7;
  }
  state->write_count = 0;
  // The first position at which the filter's earliest tap falls on frame 0.
  state->read_pos = state->half - 1;
  state->step = c.in_rate / c.out_rate;
  state->prime_threshold_ms = std::max(c.prime_ms, c.target_ms);
  return 0;
}

// Clearing the pointers makes a second call harmless and lets write and pull detect the freed
// state.
void resampler_free(Resampler* state) {
  if (!state) return;
  std::free(state->bank);
  std::free(state->ring);
  state->bank = nullptr;
  state->ring = nullptr;
}

void resampler_write(Resampler* s, const int16_t* samples, size_t frames) {
  if (!s || !s->ring || !samples) return;
  const uint32_t ch = s->config.channels;
  for (size_t i = 0; i < frames; ++i) {
    // Keeps the distance from read_pos to write_count below the capacity. Moving by one whole
    // frame preserves the fractional position, and with it the filter phase.
    if (static_cast<double>(s->capacity - 1) <= static_cast<double>(s->write_count) - s->read_pos) {
      s->overflow_drops += 1;
      s->read_pos += 1;
    }
    float* dst = s->ring + static_cast<size_t>(s->write_count % s->capacity) * ch;
    for (uint32_t c = 0; c < ch; ++c) dst[c] = samples[i * ch + c] * (1.0f / 32768.0f);
    s->write_count += 1;
  }
  s->total_in += frames;
}

void resampler_sample_at(const Resampler* s, double x, float out[2]) {
  const ResamplerConfig& c = s->config;
  const double f = std::floor(x);
  int phase = static_cast<int>((x - f) * c.phases);
  phase = std::clamp(phase, 0, c.phases - 1);
  const float* row = s->bank + static_cast<size_t>(phase) * c.taps;
  const int64_t base = static_cast<int64_t>(f) - s->half + 1;
  float acc[2] = {0, 0};
  for (int j = 0; j < c.taps; ++j) {
    // Taps before the start of the stream reuse frame 0.
    const int64_t frame = std::max<int64_t>(0, base + j);
    for (uint32_t ch = 0; ch < c.channels; ++ch) acc[ch] += row[j] * ring_at(s, frame, ch);
  }
  out[0] = acc[0];
  out[1] = c.channels == 2 ? acc[1] : 0.0f;
}

// Compares the `w` frames ending at `end` with the same span moved back by each lag, using channel
// 0 alone. With the defaults at 65536 Hz, lags run from 327 to 1638 frames. If history is too
// short even for the smallest lag, `w` is returned.
double resampler_find_period(const Resampler* s, int64_t end) {
  const ResamplerConfig& c = s->config;
  const int64_t w = std::max<int64_t>(1, static_cast<int64_t>(c.in_rate * c.period_window_ms / 1000));
  const int64_t lmax = static_cast<int64_t>(c.in_rate * c.max_period_ms / 1000);
  // Leaves room for the filter's reach behind the oldest frame still in the ring.
  const int64_t oldest =
      std::max<int64_t>(static_cast<int64_t>(s->write_count) + s->half - s->capacity + 2, s->half);
  int64_t l = std::max(lmax, w);
  while (end - w - l < oldest && l > w) --l;
  if (end - w - l < oldest) return static_cast<double>(w);
  double best = -1e300;
  int64_t best_lag = w;
  for (int64_t lag = w; lag <= l; ++lag) {
    double cc = 0, e1 = 0, e2 = 0;
    for (int64_t k = 0; k < w; ++k) {
      const double a = ring_at(s, end - k, 0);
      const double b = ring_at(s, end - k - lag, 0);
      cc += a * b;
      e1 += b * b;
      e2 += a * a;
    }
    // Dividing by both energies makes the score independent of loudness, and the small constant
    // avoids 0 / 0 on silence. Equal scores keep the shortest lag.
    const double score = cc / (std::sqrt(e1 * e2) + 1e-9);
    if (score > best && score > -1e30) {
      best = score;
      best_lag = lag;
    }
  }
  return static_cast<double>(best_lag);
}

namespace {

// The latency controller expects a pull about every 12 ms (a device period): its smoothing
// weight and its slew per pull are stated for that step.
constexpr double kPullPeriodMs = 12;
// The output fades in and out over 3 ms where real samples start or stop (underruns).
constexpr double kGainRampMs = 3;
// Concealment needs this much history beyond the filter's reach before it may loop.
constexpr int64_t kStretchExtraFrames = 4;

// Measures the queued latency, primes once the start-up reserve is there, and bends the
// read step by at most max_correction towards the target latency (smoothed, dead-banded
// and slew-limited so pitch never jumps).
void update_latency_control(Resampler* s) {
  const ResamplerConfig& c = s->config;
  s->latency_ms = std::max(0.0, static_cast<double>(s->write_count) - s->read_pos) * 1000 / c.in_rate;
  if (!s->primed && s->latency_ms >= s->prime_threshold_ms) s->primed = 1;
  // Relative error: 120 ms queued against a 60 ms target gives 1. Times the gain 0.02 that is
  // 0.02, clamped to 0.005, and a slew of 0.00009 per pull takes about 56 pulls to get there.
  double e = (s->latency_ms - c.target_ms) / c.target_ms;
  if (s->latency_ms > c.target_ms - c.deadband_ms && s->latency_ms < c.target_ms + c.deadband_ms) e = 0;
  s->smoothed_error += kPullPeriodMs / (c.smoothing_ms + kPullPeriodMs) * (e - s->smoothed_error);
  const double desired = std::clamp(s->smoothed_error * c.gain, -c.max_correction, c.max_correction);
  const double slew = c.slew_pct / 100 * (kPullPeriodMs / 1000);
  s->correction += std::clamp(desired - s->correction, -slew, slew);
  // A positive correction reads faster and drains a queue that is too long.
  s->step = c.in_rate / c.out_rate * (1 + s->correction);
}

// Whether the filter's whole reach around frame f holds written samples.
bool frames_ready(const Resampler* s, int64_t f) {
  return s->primed && f + s->half < static_cast<int64_t>(s->write_count) && f - s->half + 1 >= 0;
}

// The filtered sample at the read position, which then advances one step.
void filter_at_read_pos(Resampler* s, float value[2]) {
  const ResamplerConfig& c = s->config;
  const uint32_t chn = c.channels;
  const double fpos = std::floor(s->read_pos);
  const int64_t f = static_cast<int64_t>(fpos);
  const int phase = std::min(static_cast<int>((s->read_pos - fpos) * c.phases), c.phases - 1);
  const float* row = s->bank + static_cast<size_t>(phase) * c.taps;
  int64_t idx = (f + 1 - s->half) % s->capacity;
  // The fast path needs the whole tap span in one piece; a span crossing the ring's end takes the
  // wrapping loop.
  if (chn == 1 && idx + c.taps <= s->capacity) {
    value[0] = dot_mono(row, s->ring + idx, c.taps);
  } else {
    for (int j = 0; j < c.taps; ++j) {
      const float* frame = s->ring + idx * chn;
      for (uint32_t ch = 0; ch < chn; ++ch) value[ch] += row[j] * frame[ch];
      if (++idx == s->capacity) idx = 0;
    }
  }
  // One real sample ends the concealment run and restores its full time allowance.
  s->stretching = 0;
  s->stretch_run = 0;
  s->read_pos += s->step;
}

// Whether an underrun may be hidden by looping the newest pitch period: concealment is on,
// the current run is within max_stretch_ms, and enough history exists.
bool may_stretch(const Resampler* s, uint64_t stretch_limit) {
  const ResamplerConfig& c = s->config;
  return s->primed && c.stretch && (c.max_stretch_ms <= 0 || s->stretch_run < stretch_limit) &&
         s->write_count > static_cast<uint64_t>(2 * s->half + kStretchExtraFrames);
}

// One concealment sample: the newest pitch period of the input, looped, its seam
// cross-faded over `xfade` input frames.
void stretch_sample(Resampler* s, float value[2], double xfade) {
  // The loop is chosen once per run. With half = 16, 10000 frames written and a period of 400,
  // start is 9983 and the loop covers 9583 to 9983, where the last tap still falls on written
  // data.
  if (!s->stretching) {
    const int64_t start =
        std::max<int64_t>(static_cast<int64_t>(s->write_count) - s->half - 1, s->half + 2);
    s->period = resampler_find_period(s, start);
    s->loop_start = std::max(static_cast<double>(start) - s->period, static_cast<double>(s->half));
    s->stretch_events += 1;
    s->stretch_pos = s->loop_start;
    s->stretching = 1;
  }
  resampler_sample_at(s, s->stretch_pos, value);
  const double loop_end = s->loop_start + s->period;
  // Near the loop's end the sound fades into the stretch one period earlier, so the jump back
  // lands on what is already playing. read_pos stays put meanwhile, so late input resumes where it
  // stopped.
  const double k = s->stretch_pos - (loop_end - xfade);
  if (k > 0 && s->period > xfade) {
    float earlier[2];
    resampler_sample_at(s, s->stretch_pos - s->period, earlier);
    const float w = static_cast<float>(std::min(1.0, k / xfade));
    for (int ch = 0; ch < 2; ++ch) value[ch] = value[ch] * (1 - w) + earlier[ch] * w;
  }
  s->stretch_pos += s->step;
  if (s->stretch_pos >= loop_end) s->stretch_pos -= s->period;
  s->stretched_frames += 1;
  s->stretch_run += 1;
}

// Moves the gain envelope one ramp step towards the target.
void step_gain(Resampler* s, double target, double ramp) {
  if (s->gain_env < target) {
    s->gain_env = std::min(target, s->gain_env + ramp);
  } else if (s->gain_env > target) {
    s->gain_env = std::max(target, s->gain_env - ramp);
  }
}

}  // namespace

void resampler_pull(Resampler* s, int16_t* out, int32_t frames) {
  if (!s || !out || frames <= 0) return;
  const ResamplerConfig& c = s->config;
  const uint32_t chn = c.channels;
  if (!s->bank || !s->ring) {
    std::memset(out, 0, static_cast<size_t>(frames) * chn * sizeof(int16_t));
    return;
  }
  update_latency_control(s);
  const double xfade = std::max(1.0, c.in_rate * c.crossfade_ms / 1000);
  // Full fade in 3 ms: 144 output frames at 48000 Hz.
  const double ramp = 1 / (c.out_rate * (kGainRampMs / 1000));
  const uint64_t stretch_limit = static_cast<uint64_t>(c.max_stretch_ms * c.out_rate / 1000);

  for (int32_t i = 0; i < frames; ++i) {
    float value[2] = {0, 0};
    double target_gain = 1;
    const int64_t f = static_cast<int64_t>(std::floor(s->read_pos));
    if (frames_ready(s, f)) {
      filter_at_read_pos(s, value);
    } else if (may_stretch(s, stretch_limit)) {
      stretch_sample(s, value, xfade);
    } else {
      // Nothing to play: hold the last sample while the gain fades it out.
      value[0] = s->last_out[0];
      value[1] = s->last_out[1];
      // Waiting for the start-up reserve is not counted as an underrun.
      if (s->primed && f + s->half >= static_cast<int64_t>(s->write_count)) s->underrun_frames += 1;
      target_gain = 0;
    }
    // Held samples are not stored again; last_out keeps the newest filtered or looped value.
    if (target_gain > 0) {
      s->last_out[0] = value[0];
      s->last_out[1] = value[1];
    }
    step_gain(s, target_gain, ramp);
    for (uint32_t ch = 0; ch < chn; ++ch) {
      // Clamping comes before the cast, since 1.0 * 32768 does not fit in int16_t.
      const double v = std::clamp(value[ch] * s->gain_env * 32768.0, -32768.0, 32767.0);
      out[static_cast<size_t>(i) * chn + ch] = static_cast<int16_t>(std::nearbyint(v));
    }
  }
  s->total_out += static_cast<uint64_t>(frames);
}

}  // namespace velmora
