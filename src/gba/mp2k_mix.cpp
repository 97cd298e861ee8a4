// One shadow mix step per output sample: interpolated voices with volume ramps for the
// output, plus a sample-and-hold model of the driver's own mix for the judge.
#include <algorithm>
#include <cmath>

#include "gba/mp2k.h"

namespace gba {
namespace {

// Advances the active voices by one output sample and sums them into two mixes that share the same
// reverb input. The smooth one goes to the caller; the stepped one is clamped, written to the
// reverb ring and handed to the judge. The judge's gain scales both mixes from the next call on,
// and its verdict can flip the voice start mode. Samples come through mp2k_fetch_sample, which
// decodes compressed data a block at a time into the voice.
constexpr int8_t kDpcmDelta[16] = {0, 1, 4, 9, 16, 25, 36, 49, -64, -49, -36, -25, -16, -9, -4, -1};
constexpr uint32_t kDpcmBlockSamples = 64;
constexpr uint32_t kDpcmBlockBytes = 33;

}  // namespace

float mp2k_fetch_sample(Mp2kShadowMixer& /*mixer*/, Mp2kVoice& voice, const Mp2kMemoryView& view,
                        uint32_t index) {
  if (!voice.compressed) {
    const uint8_t* p = mp2k_guest_ptr(view, voice.sample_address + index, 1);
    return p ? float(int8_t(*p)) : 0.0f;
  }
  const uint32_t block = index / kDpcmBlockSamples;
  // The cache is keyed by block number alone, so a voice given a new sample address needs
  // cached_block set back to -1. A failed read leaves the cache as it was and gives silence.
  if (int32_t(block) != voice.cached_block) {
    const uint8_t* p =
        mp2k_guest_ptr(view, voice.sample_address + kDpcmBlockBytes * block, kDpcmBlockBytes);
    if (!p) return 0.0f;
    int8_t sample = int8_t(p[0]);
    voice.decoded[0] = sample;
    for (uint32_t k = 1; k < kDpcmBlockSamples; ++k) {
      // Byte 0 is the raw first sample, so k = 1 takes the low nibble of byte 1 and k = 2 the high
      // nibble of byte 2; the high nibble of byte 1 goes unused.
      const uint8_t byte = p[1 + k / 2];
      const uint8_t nibble = (k & 1) ? (byte & 0x0F) : (byte >> 4);
      sample = int8_t(uint8_t(sample + kDpcmDelta[nibble]));  // 8-bit wrap-around
      voice.decoded[k] = sample;
    }
    voice.cached_block = int32_t(block);
  }
  return float(voice.decoded[index % kDpcmBlockSamples]);
}

void mp2k_mix(Mp2kShadowMixer& mixer, const Mp2kMemoryView& view, int8_t fifo_a, int8_t fifo_b,
              float* out_left, float* out_right, std::string* reason) {
  if (reason) reason->clear();
  const float t =
      mixer.ramp_length ? std::min(1.0f, float(mixer.ramp_counter) / float(mixer.ramp_length))
                        : 1.0f;
  // Stops at the maximum, since wrapping to zero would replay the volume ramp.
  if (mixer.ramp_counter != UINT32_MAX) ++mixer.ramp_counter;

  const uint64_t ring_size = mixer.reverb_ring.size();
  float r = 0.0f;
  if (mixer.reverb > 0 && ring_size > 0) {
    const int64_t n = int64_t(ring_size);
    const int64_t back = int64_t(mixer.reverb_delay) * kMp2kReverbFrame;
    // The second modulo keeps the index non-negative: position 0 with a delay of 7 frames gives
    // -7,679, which becomes 9,873 in a ring of 17,552.
    const int64_t k = ((int64_t(mixer.reverb_position % ring_size) - back) % n + n) % n;
    const Mp2kStereo& e0 = mixer.reverb_ring[size_t(k)];
    const Mp2kStereo& e1 = mixer.reverb_ring[size_t((k + 1) % n)];
    r = (e0.right + e0.left + e1.right + e1.left) * float(mixer.reverb) / 512.0f;
  }
  float shadow_right = r, shadow_left = r, model_right = r, model_left = r;
  const float g = mixer.judge.gain;

  for (Mp2kVoice& voice : mixer.voices) {
    if (!voice.active) continue;
    float x = 0.0f;
    const double length = double(voice.length);
    const bool looping = voice.loop && voice.loop_start < voice.length;
    if (voice.position < length || looping) {
      if (voice.position >= length) {
        const double span = length - double(voice.loop_start);
        // With length 100 and loop start 40, position 103 wraps to 40 + 63 mod 60 = 43. Requiring
        // loop_start < length keeps the span above zero.
        voice.position =
            double(voice.loop_start) + std::fmod(voice.position - double(voice.loop_start), span);
      }
      const double floor_pos = std::floor(voice.position);
      const uint32_t i0 = uint32_t(floor_pos);
      uint32_t i1 = i0 + 1;
      // The last sample blends into the loop start, or into itself when the voice does not loop,
      // so nothing past the end is read.
      if (i1 >= voice.length) i1 = looping ? voice.loop_start : i0;
      const float s0 = mp2k_fetch_sample(mixer, voice, view, i0);
      const float s1 = mp2k_fetch_sample(mixer, voice, view, i1);
      const float fraction = float(voice.position - floor_pos);
      x = (s0 + (s1 - s0) * fraction) / 128.0f;
      voice.position += voice.step;
    }
    voice.hold_countdown -= 1.0;
    if (voice.hold_countdown <= 0.0) {
      voice.held = x;
      // Adding the interval instead of setting it carries the fraction over, so at the default
      // 4.898 a value is held for 4 or 5 samples.
      voice.hold_countdown += mixer.hold_interval;
    }
    shadow_right += (voice.current_right + (voice.next_right - voice.current_right) * t) * x * g;
    shadow_left += (voice.current_left + (voice.next_left - voice.current_left) * t) * x * g;
    model_right += voice.held * voice.current_right * g;
    model_left += voice.held * voice.current_left * g;
  }

  // The same range as a signed 8-bit sample over 128, to match the FIFO values the judge compares
  // with.
  model_right = std::clamp(model_right, -1.0f, 127.0f / 128.0f);
  model_left = std::clamp(model_left, -1.0f, 127.0f / 128.0f);
  if (ring_size > 0) {
    mixer.reverb_ring[mixer.reverb_position % ring_size] = Mp2kStereo{model_right, model_left};
    mixer.reverb_position = (mixer.reverb_position + 1) % ring_size;
  }

  const int verdict = mp2k_judge_window(mixer.judge, float(fifo_a) / 128.0f,
                                        float(fifo_b) / 128.0f, model_right, model_left);
  if (verdict == 2 && !mixer.judge.active && mixer.judge.low_correlation) {
    // Persistent low correlation while inactive: try the other voice start convention.
    if (++mixer.toggle_counter >= 2) {
      // Takes two such windows with no good one between them; windows without a verdict leave the
      // count alone.
      mixer.voice_start_mode ^= 1;
      mixer.toggle_counter = 0;
    }
  } else if (verdict == 1) {
    mixer.toggle_counter = 0;
  }

  if (!mixer.judge.reason.empty()) {
    if (reason) *reason = std::move(mixer.judge.reason);
    // A moved-from string has unspecified contents, so it is cleared to report each reason only
    // once.
    mixer.judge.reason.clear();
  }
  if (out_left) *out_left = shadow_left * 0.25f;
  if (out_right) *out_right = shadow_right * 0.25f;
}

}  // namespace gba
