// The sound unit's output rate follows its bias register (32,768 Hz by default, up to
// 262,144 Hz); the audio output takes 65,536 Hz. This adapter converts between the two by
// whole ratios: linear interpolation up from 32,768 Hz, averaging down from the higher rates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

inline constexpr uint32_t kHostAudioRate = 65536;

struct AudioRateAdapter {
  int16_t last = 0;      // previous input sample (for interpolation)
  int32_t sum = 0;       // partial average carried between calls
  uint32_t summed = 0;
};

// Appends the converted samples to `out` (which is cleared first). Rates other than
// 32,768 * 2^k up to 262,144 pass through unchanged.
void audio_rate_convert(AudioRateAdapter& a, const int16_t* in, size_t count, uint32_t in_rate,
                        std::vector<int16_t>& out);

}  // namespace velmora
