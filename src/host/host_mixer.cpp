/*
 * Mixes sound-bank voices and an optional stream into the game's samples in place. Each chunk is
 * scaled by the master volume, then voices and stream are added in a wide accumulator and the sum
 * is clamped. Everything works on one shared HostMixer, whose voices and stream hostmix_stop_all
 * silences.
 */
#include "host/host_mixer.h"

#include <algorithm>
#include <cstring>

namespace velmora {

HostMixer& HostMixer::instance() {
  static HostMixer mixer;  // thread-safe first use
  return mixer;
}

namespace {

// Adds one voice's samples for a chunk; stops the voice when it cannot or may no longer play.
void mix_voice(HostMixer& m, HostMixerVoice& v, int64_t* acc, size_t n) {
  // Sound numbers start at 1, and 0 marks an idle voice; a number outside the bank frees the
  // voice.
  if (v.sound < 1 || v.sound > HostMixer::kBankSize) {
    v = HostMixerVoice{};
    return;
  }
  const HostMixerSound& snd = m.bank[v.sound - 1];
  const size_t len = snd.samples.size();
  if (len == 0 || !snd.loaded || v.position >= len) {
    v = HostMixerVoice{};
    return;
  }
  for (size_t j = 0; j < n; ++j) {
    acc[j] += int64_t{v.volume} * snd.samples[v.position] / 100;
    v.position += 1;
    // A looping voice wraps in mid-chunk, while a one-shot frees itself and adds nothing to the
    // rest.
    if (v.position >= len) {
      v.position = 0;
      if (!v.loop) {
        v = HostMixerVoice{};
        return;
      }
    }
  }
}

}  // namespace

void hostmix_mix(int16_t* samples, size_t count) {
  if (!samples || count == 0) return;
  HostMixer& m = HostMixer::instance();
  int64_t acc[HostMixer::kChunk];  // wide, so no volume setting can overflow
  int16_t stream_buf[HostMixer::kChunk];
  size_t done = 0;
  while (done < count) {
    const size_t n = std::min(HostMixer::kChunk, count - done);
    int16_t* chunk = samples + done;
    size_t got = 0;
    if (m.stream_active && m.stream_enabled && m.stream) {
      std::memset(stream_buf, 0, sizeof(stream_buf));
      got = m.stream(m.stream_user, stream_buf, n);
      // A count above the request is rejected whole and ends the stream. A short count also ends
      // it, but the samples delivered are still mixed.
      if (got > n) {
        got = 0;
        m.stream_active = false;
      } else if (got < n) {
        m.stream_active = false;
      }
    }
    for (size_t j = 0; j < n; ++j) acc[j] = int64_t{m.master_volume} * chunk[j] / 100;
    for (HostMixerVoice& v : m.voices) {
      if (v.sound != 0) mix_voice(m, v, acc, n);
    }
    for (size_t j = 0; j < got; ++j) acc[j] += int64_t{m.stream_volume} * stream_buf[j] / 100;
    // Clamping comes last, so 30000 + 10000 - 15000 gives 25000 rather than a clipped
    // intermediate.
    for (size_t j = 0; j < n; ++j) chunk[j] = static_cast<int16_t>(std::clamp<int64_t>(acc[j], -32768, 32767));
    done += n;
  }
}

HostMixer& hostmix_stop_all() {
  HostMixer& m = HostMixer::instance();
  for (HostMixerVoice& v : m.voices) v = HostMixerVoice{};
  m.stream_active = false;
  return m;
}

void hostmix_reset() {
  hostmix_stop_all().master_volume = 100;
}

}  // namespace velmora
