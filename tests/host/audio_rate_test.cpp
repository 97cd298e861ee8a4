/*
 * Checks the conversion of 16-bit samples to 65536 per second: a lower rate is interpolated,
 * higher ones are averaged in groups, and the adapter carries what is left over into the next
 * call.
 */
#include "host/audio_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace velmora;

TEST(AudioRate, ConvertsEachBiasRateTo65536) {
  struct Case {
    uint32_t rate;
    std::vector<int16_t> in;
    std::vector<int16_t> want;
  };
  // At 32768 each sample yields the midpoint from the one before it, 0 at first, and then itself:
  // 100 gives 50, 100. At 262144 four are averaged: (4 + 8 + 12 + 16) / 4 = 10.
  const Case cases[] = {
      {32768, {100, 200, -200}, {50, 100, 150, 200, 0, -200}},
      {65536, {1, 2, 3}, {1, 2, 3}},
      {131072, {10, 20, 30, 50}, {15, 40}},
      {262144, {4, 8, 12, 16, -4, -8, -12, -16}, {10, -10}},
  };
  for (const Case& c : cases) {
    AudioRateAdapter a;
    std::vector<int16_t> out;
    audio_rate_convert(a, c.in.data(), c.in.size(), c.rate, out);
    EXPECT_EQ(out, c.want) << c.rate;
  }
}

TEST(AudioRate, StateCarriesAcrossCalls) {
  AudioRateAdapter a;
  std::vector<int16_t> out;
  const int16_t first[3] = {10, 20, 30};
  audio_rate_convert(a, first, 3, 131072, out);
  EXPECT_EQ(out, (std::vector<int16_t>{15}));
  const int16_t second[1] = {50};
  // The 30 held back pairs with 50 to give 40; out holds this call's result alone, without the
  // earlier 15.
  audio_rate_convert(a, second, 1, 131072, out);
  EXPECT_EQ(out, (std::vector<int16_t>{40})) << "the odd sample pairs with the next call's";
  AudioRateAdapter up;
  const int16_t a1[1] = {100};
  audio_rate_convert(up, a1, 1, 32768, out);
  const int16_t a2[1] = {300};
  audio_rate_convert(up, a2, 1, 32768, out);
  EXPECT_EQ(out, (std::vector<int16_t>{200, 300})) << "interpolates from the previous call's last sample";
}

}  // namespace
