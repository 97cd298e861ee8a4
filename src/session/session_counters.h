// The session's own counters, shared by pointer with the dispatch slice, the save-state
// META section and the debug server.
#pragma once

#include <cstdint>

namespace velmora {

struct SessionCounters {
  uint64_t steps = 0;            // dispatch slices run
  uint64_t cycles = 0;           // cycles advanced while the CPU was halted
  uint64_t last_seen_frame = 0;  // picture unit frame count at the end of the latest slice
  uint64_t halt_steps = 0;       // slices that found the CPU halted
  uint32_t last_step_cycles = 0; // halted cycles of the latest slice
};

}  // namespace velmora
