// Windowed-sinc resampler with latency control, start-up reserve and underrun concealment.
// The producer writes frames into a ring; the consumer pulls output frames at the device
// rate. The caller serialises access (the host window holds its audio mutex).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

struct ResamplerConfig {
  uint32_t channels = 1;
  double in_rate = 65536;
  double out_rate = 48000;
  int32_t taps = 32;
  int32_t phases = 512;
  double target_ms = 60;
  double headroom_ms = 150;
  double gain = 0.02;
  double max_correction = 0.005;
  double smoothing_ms = 75;
  double slew_pct = 0.75;
  double deadband_ms = 1;
  double prime_ms = 250;
  int32_t stretch = 1;
  double period_window_ms = 5;
  double max_period_ms = 25;
  double crossfade_ms = 4;
  double max_stretch_ms = 80;
};

struct Resampler {
  ResamplerConfig config;
  int32_t half = 0;
  float* bank = nullptr;
  float* ring = nullptr;
  int64_t capacity = 0;
  uint64_t write_count = 0;
  double read_pos = 0;
  double step = 0;
  double smoothed_error = 0;
  double correction = 0;
  double gain_env = 0;
  int32_t primed = 0;
  double prime_threshold_ms = 0;
  float last_out[2] = {0, 0};
  int32_t stretching = 0;
  double loop_start = 0;
  double period = 0;
  double stretch_pos = 0;
  uint64_t stretch_run = 0;
  uint64_t total_in = 0;
  uint64_t total_out = 0;
  uint64_t underrun_frames = 0;
  uint64_t overflow_drops = 0;
  uint64_t stretched_frames = 0;
  uint64_t stretch_events = 0;
  double latency_ms = 0;
};

// 0 ok; 1 null argument; 2 channels not 1 or 2; 3 taps below 4 or odd; 4 phases below 16;
// 5 a rate not positive; 6 bank allocation failed; 7 ring allocation failed.
int32_t resampler_init(Resampler* state, const ResamplerConfig* config);
void resampler_free(Resampler* state);

// Writes frames (interleaved int16) into the ring, giving up the oldest frame for each new
// one when it is full.
void resampler_write(Resampler* state, const int16_t* samples, size_t frames);
void resampler_pull(Resampler* state, int16_t* out, int32_t frames);

double resampler_find_period(const Resampler* state, int64_t end);
void resampler_sample_at(const Resampler* state, double position, float out[2]);

}  // namespace velmora
