/*
 * Converts blocks of samples to the host rate, keeping the last sample and any partial average in
 * the adapter so that consecutive blocks join without a seam.
 */
#include "host/audio_rate.h"

namespace velmora {

void audio_rate_convert(AudioRateAdapter& a, const int16_t* in, size_t count, uint32_t in_rate,
                        std::vector<int16_t>& out) {
  out.clear();
  if (!in || count == 0) return;
  if (in_rate == kHostAudioRate / 2) {
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
      // After 0, an input of 100 yields 50 and then 100.
      out.push_back(int16_t((int32_t(a.last) + in[i]) / 2));  // halfway to this sample
      out.push_back(in[i]);
      a.last = in[i];
    }
    return;
  }
  const uint32_t factor = in_rate == kHostAudioRate * 2 ? 2 : in_rate == kHostAudioRate * 4 ? 4 : 0;
  if (factor == 0) {
    out.assign(in, in + count);
    if (count) a.last = in[count - 1];
    return;
  }
  out.reserve(count / factor + 1);
  for (size_t i = 0; i < count; ++i) {
    a.sum += in[i];
    // An unfinished group waits for the next call: at factor 4, six fresh samples emit one and
    // carry two.
    if (++a.summed == factor) {
      out.push_back(int16_t(a.sum / int32_t(factor)));
      a.sum = 0;
      a.summed = 0;
    }
  }
  a.last = in[count - 1];
}

}  // namespace velmora
