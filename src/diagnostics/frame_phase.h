// The frame-phase profiler: how long each presented frame spent in guest code, rendering,
// presenting, sound, the host actions and pacing. Records go into a ring of the last 16,384
// frames; at the end of the session the ring is written as CSV. Switched on by
// VELMORA_FRAME_PHASE naming the CSV; off, it allocates nothing and records nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

inline constexpr uint32_t kFramePhaseRingSize = 16384;  // a power of two: slot = index & (size - 1)

struct FramePhaseRecord {
  uint64_t frame = 0;
  // Microseconds.
  uint32_t guest = 0, render = 0, present = 0, audio = 0, pump = 0, pacer = 0, compile = 0;
};

struct FramePhaseProfiler {
  std::vector<FramePhaseRecord> ring;  // kFramePhaseRingSize records while on, else empty
  uint64_t count = 0;                  // records stored so far (not capped)
  int64_t previous_end = 0;            // t5 of the previous record; 0 before the first
  uint64_t previous_compile_ns = 0;
  std::string path;                    // empty: off
};

// Clears the profiler; with VELMORA_FRAME_PHASE set and not empty, takes it as the CSV path
// and allocates the ring.
void frame_phase_init(FramePhaseProfiler& p);
// The same with an explicit path (empty: off).
void frame_phase_init_path(FramePhaseProfiler& p, const std::string& path);
inline bool frame_phase_on(const FramePhaseProfiler& p) { return !p.path.empty(); }

// One frame, from monotonic nanosecond stamps: t0 the frame step began, t1 composed, t2
// presented (and dumped), t3 sound queued, t4 host actions done, t5 the pacer returned. A
// span that does not move forward counts 0.
void frame_phase_record(FramePhaseProfiler& p, uint64_t frame, int64_t t0, int64_t t1, int64_t t2, int64_t t3,
                        int64_t t4, int64_t t5);

// The CSV text: the header line, then the records still held, oldest first.
std::string frame_phase_csv(const FramePhaseProfiler& p);

// Writes the CSV and prints "[frame-phase] dumped N frames -> PATH" on standard error. Does
// nothing when off or when nothing was recorded; a file that cannot be written gives one
// line and the session goes on. True when a file was written.
bool frame_phase_dump(const FramePhaseProfiler& p);

}  // namespace velmora
