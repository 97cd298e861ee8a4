/*
 * Measures how regularly frames are presented, keeping recent timings in a ring buffer. Enabling
 * resets the buffer, after which each recorded present stores its blocking time, the gap since the
 * previous start and a compositor refresh count if a timing callback supplies one. Every
 * kReportEvery presents, a summary of the newest samples is printed; the CSV dump writes out
 * whatever the ring still holds. The running present count both picks the ring slot and numbers
 * the samples, so the code is built around it only growing between resets.
 */
#include "host/present_cadence.h"

#include <algorithm>
#include <cinttypes>

#include "common/file_io.h"

namespace velmora {

namespace {

// Saturates at UINT32_MAX instead of wrapping. For 25,000,000 ticks at 10,000,000 Hz, whole is 2
// and rest 5,000,000, giving 2,500,000 us.
uint32_t ticks_to_us(uint64_t delta, uint64_t hz) {
  if (hz == 0) return 0;
  // Split to avoid overflowing delta x 1e6 for long gaps.
  const uint64_t whole = delta / hz;
  const uint64_t rest = delta % hz;
  // Catches huge gaps before the multiplication below could overflow; borderline values are left
  // to the final check.
  if (whole > UINT32_MAX / 1000000ull + 1) return UINT32_MAX;
  const uint64_t us = whole * 1000000ull + rest * 1000000ull / hz;
  return us > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(us);
}

// Sorts the caller's vector in place and picks the element at the rounded-down rank, without
// interpolation: 100 values at 0.95 give index 94.
uint32_t order_stat(std::vector<uint32_t>& v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(static_cast<double>(v.size() - 1) * q)];
}

}  // namespace

void present_cadence_enable(PresentCadence& c, uint64_t counter_hz, const std::string& csv_path) {
  c.ring.assign(PresentCadence::kRingSize, CadenceSample{});
  c.presents = 0;
  c.last_start = 0;
  c.counter_hz = counter_hz;
  c.csv_path = csv_path;
  // Enabling clears the timing callback, so it has to be installed after this call.
  c.dwm_timing = nullptr;
  c.enabled = true;
}

uint64_t present_cadence_dwm(const PresentCadence& c, double* refresh_hz) {
  uint64_t counter = 0;
  double hz = 0;
  // A failed callback may have written partial results, so both are reset; a counter of 0 then
  // means no reading.
  if (!c.dwm_timing || !c.dwm_timing(&counter, &hz)) {
    counter = 0;
    hz = 0;
  }
  if (refresh_hz) *refresh_hz = hz;
  return counter;
}

void present_cadence_record(PresentCadence& c, uint64_t t0, uint64_t t1, bool fullscreen,
                            FILE* report_out) {
  if (!c.enabled || c.ring.size() != PresentCadence::kRingSize) return;
  CadenceSample s;
  s.start = t0;
  // Both times are ticks of counter_hz, and t1 must not precede t0, since the unsigned difference
  // would wrap.
  s.block_us = ticks_to_us(t1 - t0, c.counter_hz);
  // The gap runs from start to start and therefore includes the blocking time. A last_start of 0
  // marks the first present, which has no gap.
  s.gap_us = (c.last_start == 0) ? 0 : ticks_to_us(t0 - c.last_start, c.counter_hz);
  c.last_start = t0;
  s.dwm_refresh = present_cadence_dwm(c, nullptr);
  s.fullscreen = fullscreen ? 1 : 0;
  // Masking equals a modulo only while kRingSize is a power of two.
  c.ring[c.presents & (PresentCadence::kRingSize - 1)] = s;
  c.presents += 1;
  if (c.presents % PresentCadence::kReportEvery == 0) present_cadence_report(c, report_out);
}

void present_cadence_report(const PresentCadence& c, FILE* out) {
  if (!c.enabled || c.ring.size() != PresentCadence::kRingSize) return;
  // Early on there may be fewer presents than a full reporting interval; with fewer than two there
  // is nothing to compare.
  const uint64_t n = std::min<uint64_t>(c.presents, PresentCadence::kReportEvery);
  if (n <= 1) return;
  std::vector<uint32_t> blocks, gaps;
  uint64_t gap_sum = 0;
  int fs = 0;
  int rdel[6] = {0, 0, 0, 0, 0, 0};
  int na = 0;
  bool have_prev = false;
  uint64_t prev = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const CadenceSample& s = c.ring[(c.presents - n + i) & (PresentCadence::kRingSize - 1)];
    blocks.push_back(s.block_us);
    // Zero gaps, such as that of the first present, are left out so they don't distort the median
    // or fps.
    if (s.gap_us != 0) {
      gaps.push_back(s.gap_us);
      gap_sum += s.gap_us;
    }
    if (s.fullscreen) ++fs;
    if (s.dwm_refresh == 0) {
      ++na;
      // A missing reading breaks the chain, so no delta is counted across it.
      have_prev = false;
    } else {
      if (have_prev) {
        const uint64_t d = s.dwm_refresh - prev;
        // Deltas of 5 or more share the last bucket; so does a counter that went backwards,
        // because the unsigned difference wraps to a huge value.
        rdel[std::min<uint64_t>(d, 5)] += 1;
      }
      prev = s.dwm_refresh;
      have_prev = true;
    }
  }
  const size_t gap_count = gaps.size();
  const uint32_t block_p50 = order_stat(blocks, 0.5);
  const uint32_t block_p95 = order_stat(blocks, 0.95);
  // The last element is the maximum only because order_stat has already sorted blocks.
  const uint32_t block_max = blocks.empty() ? 0 : blocks.back();
  const uint32_t gap_p50 = order_stat(gaps, 0.5);
  // Average rate over the recorded gaps: three gaps of 20,000 us give 3,000,000 / 60,000 = 50.
  const double fps = gap_sum == 0 ? 0.0 : static_cast<double>(gap_count) * 1000000.0 / static_cast<double>(gap_sum);
  double dwm_hz = 0;
  present_cadence_dwm(c, &dwm_hz);
  std::fprintf(out,
               "[present-cadence] n=%llu fps=%.2f block_us p50=%u p95=%u max=%u gap_us p50=%u "
               "rdel{0:%d 1:%d 2:%d 3:%d 4:%d 5+:%d na:%d} dwm_hz=%.2f fs=%d/%d\n",
               static_cast<unsigned long long>(c.presents), fps, block_p50, block_p95, block_max,
               gap_p50, rdel[0], rdel[1], rdel[2], rdel[3], rdel[4], rdel[5], na, dwm_hz, fs,
               static_cast<int>(n));
  std::fflush(out);
}

void present_cadence_dump_csv(const PresentCadence& c) {
  if (!c.enabled || c.presents == 0 || c.ring.size() != PresentCadence::kRingSize) return;
  const uint64_t n = std::min<uint64_t>(c.presents, PresentCadence::kRingSize);
  std::string text = "idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen\n";
  // The idx column carries the overall present number, so once the ring has wrapped it starts
  // above 0, while t_ms still starts at the oldest sample kept.
  const uint64_t first = c.presents - n;
  const uint64_t first_start = c.ring[first & (PresentCadence::kRingSize - 1)].start;
  uint64_t prev = 0;
  char line[160];
  for (uint64_t i = 0; i < n; ++i) {
    const CadenceSample& s = c.ring[(first + i) & (PresentCadence::kRingSize - 1)];
    const double t_ms = c.counter_hz == 0 ? 0.0
                                          : static_cast<double>(s.start - first_start) * 1000.0 /
                                                static_cast<double>(c.counter_hz);
    long long rdelta = -1;
    if (s.dwm_refresh != 0) {
      // Unlike in the report, prev survives missing readings: counts 100, 0, 103 give rdelta -1,
      // -1, 3, where -1 means no delta.
      if (prev != 0) rdelta = static_cast<long long>(s.dwm_refresh - prev);
      prev = s.dwm_refresh;
    }
    std::snprintf(line, sizeof(line), "%llu,%.3f,%u,%u,%llu,%lld,%u\n",
                  static_cast<unsigned long long>(first + i), t_ms, s.gap_us, s.block_us,
                  static_cast<unsigned long long>(s.dwm_refresh), rdelta,
                  static_cast<unsigned>(s.fullscreen));
    text += line;
  }
  std::string error;
  if (!common::safe_write_file(c.csv_path, text, &error)) {
    std::fprintf(stderr, "[present-cadence] cannot write %s\n", c.csv_path.c_str());
    std::fflush(stderr);
    return;
  }
  std::fprintf(stderr, "[present-cadence] dumped %llu presents -> %s\n",
               static_cast<unsigned long long>(n), c.csv_path.c_str());
  std::fflush(stderr);
}

}  // namespace velmora
