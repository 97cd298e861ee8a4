// Host-side post-mix of the game's sound: master volume over the game samples, plus up to
// eight voices playing bank sounds and one pulled stream. Nothing in this product fills the
// bank or starts a voice, so by default the game's samples pass through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

struct HostMixerSound {
  std::vector<int16_t> samples;
  bool loaded = false;
};

struct HostMixerVoice {
  int32_t sound = 0;  // 1-based bank slot, 0 idle
  uint32_t position = 0;
  int32_t volume = 100;
  bool loop = false;
};

// Returns the number of samples delivered into out (at most `wanted` is used).
using HostMixerStreamFn = size_t (*)(void* user, int16_t* out, size_t wanted);

struct HostMixer {
  static constexpr int kBankSize = 64;
  static constexpr int kVoices = 8;
  static constexpr size_t kChunk = 1024;

  HostMixerSound bank[kBankSize];
  HostMixerVoice voices[kVoices];
  HostMixerStreamFn stream = nullptr;
  void* stream_user = nullptr;
  int32_t stream_volume = 100;
  bool stream_enabled = false;
  bool stream_active = false;
  int32_t master_volume = 100;

  static HostMixer& instance();
};

void hostmix_mix(int16_t* samples, size_t count);
HostMixer& hostmix_stop_all();
void hostmix_reset();

}  // namespace velmora
