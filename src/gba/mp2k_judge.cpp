// The shadow mixer's judge: envelope followers of the hardware FIFO output and of the driver
// model, compared once per window of 65,536 samples. It calibrates the gain once, and
// switches the shadow mix on after enough good windows and off after repeated bad ones.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gba/mp2k.h"

namespace gba {
namespace {

// Follows the absolute level of two hardware and two model signals, stores a point of each every
// 64 steps, and reduces a full window to two numbers: the best correlation over a range of lags
// and the model-to-hardware level ratio. mp2k_window_stats measures; mp2k_judge_window calls it on
// each step and turns a finished window into a gain correction or a verdict. All state between
// steps sits in Mp2kJudge.
constexpr float kFollow = 0.0075f;
constexpr uint32_t kMaxLag = 56;

double mean_of(const std::vector<float>& v, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += v[i];
  return to > from ? sum / double(to - from) : 0.0;
}

// Pearson correlation of model[i - lag] with hardware[i] over i in [kMaxLag, points).
// Returns false when either side is flat.
bool lagged_pearson(const std::vector<float>& hardware, const std::vector<float>& model,
                    uint32_t lag, double* out) {
  const size_t n = hardware.size();
  double mh = 0.0, mm = 0.0;
  // Starting at kMaxLag for every lag keeps i - lag from going below zero and compares all lags
  // over the same 968 points of a full window.
  for (size_t i = kMaxLag; i < n; ++i) {
    mh += hardware[i];
    mm += model[i - lag];
  }
  const double count = double(n - kMaxLag);
  mh /= count;
  mm /= count;
  double shh = 0.0, smm = 0.0, shm = 0.0;
  for (size_t i = kMaxLag; i < n; ++i) {
    const double h = hardware[i] - mh;
    const double m = model[i - lag] - mm;
    shh += h * h;
    smm += m * m;
    shm += h * m;
  }
  if (!(shh > 1e-12 && smm > 1e-12)) return false;
  *out = shm / std::sqrt(shh * smm);
  return true;
}

}  // namespace

bool mp2k_window_stats(Mp2kJudge& judge, float a, float b, float c, float d,
                       float* out_correlation, float* out_ratio) {
  const float in[4] = {a, b, c, d};
  // Each step closes 0.75% of the gap, so an envelope settles over roughly 133 steps, about two
  // points.
  for (int j = 0; j < 4; ++j) judge.envelope[j] += (std::fabs(in[j]) - judge.envelope[j]) * kFollow;
  if (++judge.steps_in_point < kMp2kStepsPerPoint) return false;
  judge.steps_in_point = 0;
  for (int j = 0; j < 4; ++j) {
    if (judge.series[j].capacity() < kMp2kSeriesPoints) judge.series[j].reserve(kMp2kSeriesPoints);
    judge.series[j].push_back(judge.envelope[j]);
  }
  if (judge.series[0].size() < kMp2kSeriesPoints) return false;

  const auto& sa = judge.series[0];
  const auto& sb = judge.series[1];
  const auto& sc = judge.series[2];
  const auto& sd = judge.series[3];
  const size_t n = sa.size();
  const double ha = mean_of(sa, 0, n);
  const double hb = mean_of(sb, 0, n);
  const double level = (ha + hb) / 2.0;
  bool finished = false;
  // Near-silent hardware yields no result, which also keeps the ratio below from dividing by zero.
  if (level >= 0.002) {
    double deviation = 0.0;
    for (size_t i = 0; i < n; ++i) {
      deviation += (sa[i] - ha) * (sa[i] - ha) + (sb[i] - hb) * (sb[i] - hb);
    }
    double correlation = 0.0;
    if (deviation / double(n) <= 1e-10) {
      correlation = 1.0;  // flat hardware envelope: nothing to disagree with
    } else {
      bool any = false;
      double best = 0.0;
      for (uint32_t lag = 0; lag <= kMaxLag; lag += 2) {
        double sum = 0.0, r = 0.0;
        int pairs = 0;
        if (lagged_pearson(sa, sc, lag, &r)) { sum += r; ++pairs; }
        if (lagged_pearson(sb, sd, lag, &r)) { sum += r; ++pairs; }
        // A lag with one flat side is scored on the other side alone.
        if (pairs == 0) continue;
        const double score = sum / pairs;
        if (!any || score > best) best = score;
        any = true;
      }
      correlation = any ? best : 0.0;
    }
    const double ratio = (mean_of(sc, 0, n) + mean_of(sd, 0, n)) / 2.0 / level;
    if (out_correlation) *out_correlation = float(correlation);
    if (out_ratio) *out_ratio = float(ratio);
    finished = true;
  }
  for (auto& s : judge.series) s.clear();
  return finished;
}

// Returns 0 for no verdict, 1 for a good window and 2 for a bad one.
int mp2k_judge_window(Mp2kJudge& judge, float a, float b, float c, float d) {
  float r = 0.0f, q = 0.0f;
  if (!mp2k_window_stats(judge, a, b, c, d, &r, &q)) return 0;
  judge.last_correlation = r;
  judge.last_ratio = q;

  // Calibration takes only well-correlated windows more than 15% off in level; after six without a
  // steady result, judging goes on with the gain as it stands.
  if (!judge.calibrated && judge.calibration_count < 6 && r >= 0.7f &&
      (q < 0.85f || q > 1.15f) && q >= 0.2f && q <= 5.0f) {
    judge.calibration_ratio[judge.calibration_count % 3] = q;
    ++judge.calibration_count;
    if (judge.calibration_count >= 3) {
      const float m =
          (judge.calibration_ratio[0] + judge.calibration_ratio[1] + judge.calibration_ratio[2]) /
          3.0f;
      bool steady = true;
      // The latest three ratios must lie within 10% of their mean: 1.9, 2.0 and 2.1 average 2.0
      // and turn a gain of 1.0 into 0.5.
      for (float v : judge.calibration_ratio) steady = steady && std::fabs(v - m) <= 0.1f * m;
      if (steady) {
        judge.gain = std::clamp(judge.gain / m, 0.25f, 4.0f);
        judge.calibrated = 1;
        judge.strikes = 0;
      }
    }
    return 0;
  }

  const bool level_ok = q >= 0.55f && q <= 1.6f;
  const bool good = r >= 0.5f && level_ok;
  if (good) {
    judge.low_correlation = 0;
    if (judge.active) {
      // A good window takes back one strike, so the bad ones need not be consecutive: bad, bad,
      // good, bad, bad counts 1, 2, 1, 2, 3 and switches off.
      if (judge.strikes > 0) --judge.strikes;
    } else if (++judge.good_streak >= judge.required_good) {
      judge.active = 1;
      judge.strikes = 0;
    }
    return 1;
  }
  if (judge.active) {
    if (++judge.strikes >= 3) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "shadow/canon correlation %.2f, level ratio %.2f (driver variant or "
                    "unsupported feature)",
                    double(r), double(q));
      judge.reason = text;
      judge.active = 0;
      judge.good_streak = 0;
      judge.strikes = 0;
      ++judge.degrade_count;
      // Each switch-off doubles the good windows needed to return: 2, 4, 8, then 16 at most.
      judge.required_good = std::min<uint32_t>(2 * judge.required_good, 16);
    }
  } else {
    judge.good_streak = 0;
  }
  // Right loudness but wrong shape: mp2k_mix reads this flag when choosing the voice start
  // convention.
  judge.low_correlation = (r < 0.5f && level_ok) ? 1 : 0;
  return 2;
}

}  // namespace gba
