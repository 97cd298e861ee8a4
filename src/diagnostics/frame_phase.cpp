/*
 * Turns six time stamps per frame into phase durations, keeps the latest ones in a ring and writes
 * them out as CSV. frame_phase_init must come first; a non-empty path both marks the profiler as
 * on and goes with an allocated ring. frame_phase_record carries the end stamp and the compile
 * total from one call to the next, so frames must be recorded in order.
 */
#include "diagnostics/frame_phase.h"

#include <algorithm>
#include <cstdio>

#include "common/env.h"
#include "diagnostics/exit_reports.h"
#include "recompiler/self_heal.h"

namespace velmora {

namespace {

// The column order must match the arguments in frame_phase_csv.
constexpr char kCsvHeader[] = "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us\n";

// Fractions of a microsecond are dropped: 1999 ns counts as 1.
uint32_t span_us(int64_t a, int64_t b) { return a < b ? uint32_t(uint64_t(b - a) / 1000u) : 0u; }

// Time the guest thread spent compiling heals (background builds cost a frame nothing).
uint64_t compile_total_ns() { return armv4t::self_heal_sync_build_ns(); }

}  // namespace

void frame_phase_init_path(FramePhaseProfiler& p, const std::string& path) {
  p = FramePhaseProfiler{};
  if (path.empty()) return;
  p.path = path;
  p.ring.assign(kFramePhaseRingSize, FramePhaseRecord{});
}

void frame_phase_init(FramePhaseProfiler& p) {
  frame_phase_init_path(p, common::env_get("VELMORA_FRAME_PHASE").value_or(std::string()));
}

void frame_phase_record(FramePhaseProfiler& p, uint64_t frame, int64_t t0, int64_t t1, int64_t t2, int64_t t3,
                        int64_t t4, int64_t t5) {
  if (!frame_phase_on(p)) return;
  FramePhaseRecord r;
  r.frame = frame;
  // Guest time is the gap between the previous frame's t5 and this t0, so it must be read before
  // previous_end is overwritten. The first record has no earlier end and gets 0.
  r.guest = p.previous_end != 0 ? span_us(p.previous_end, t0) : 0;
  const uint64_t compile_total = compile_total_ns();
  p.previous_end = t5;
  r.render = span_us(t0, t1);
  r.present = span_us(t1, t2);
  r.audio = span_us(t2, t3);
  r.pump = span_us(t3, t4);
  r.pacer = span_us(t4, t5);
  r.compile = uint32_t((compile_total - p.previous_compile_ns) / 1000u);
  p.previous_compile_ns = compile_total;
  // The mask wraps the index: record 16384 lands in slot 0 and replaces the oldest.
  p.ring[p.count & (kFramePhaseRingSize - 1)] = r;
  ++p.count;
}

std::string frame_phase_csv(const FramePhaseProfiler& p) {
  std::string text = kCsvHeader;
  if (!frame_phase_on(p)) return text;
  const uint64_t n = std::min<uint64_t>(p.count, kFramePhaseRingSize);
  char line[160];
  for (uint64_t i = 0; i < n; ++i) {
    // Starts at the oldest record still held. With count 16390, n is 16384, so reading begins at
    // slot 6 and ends at slot 5.
    const FramePhaseRecord& r = p.ring[(p.count - n + i) & (kFramePhaseRingSize - 1)];
    const int len = std::snprintf(line, sizeof line, "%llu,%u,%u,%u,%u,%u,%u,%u\n",
                                  static_cast<unsigned long long>(r.frame), r.guest, r.render, r.present, r.audio,
                                  r.pump, r.pacer, r.compile);
    text.append(line, size_t(len));
  }
  return text;
}

bool frame_phase_dump(const FramePhaseProfiler& p) {
  if (!frame_phase_on(p) || p.count == 0) return false;
  const std::string csv = frame_phase_csv(p);
  if (!diag_write_report_file(p.path, reinterpret_cast<const uint8_t*>(csv.data()), csv.size())) {
    std::fprintf(stderr, "[frame-phase] could not write %s\n", p.path.c_str());
    std::fflush(stderr);
    return false;
  }
  std::fprintf(stderr, "[frame-phase] dumped %llu frames -> %s\n",
               static_cast<unsigned long long>(std::min<uint64_t>(p.count, kFramePhaseRingSize)), p.path.c_str());
  std::fflush(stderr);
  return true;
}

}  // namespace velmora
