// Per-step state of multiplayer lock-step mode. Nothing in this product turns lock-step on;
// a multiplayer layer sets these for each step and supplies the instruction classifier.
#pragma once

#include <cstdint>

namespace velmora {

struct RuntimeLockstepStep {
  bool batching = false;       // run several local instructions per step
  uint64_t cycle_target = 0;   // the step ends once the clock reaches it
  bool stepped = false;        // an instruction already ran in this step
  bool non_local_seen = false; // a non-local instruction ran in this step
  // Whether the instruction at (pc, thumb) touches only state private to this console.
  bool (*is_local)(uint32_t pc, bool thumb) = nullptr;
};

extern RuntimeLockstepStep g_runtime_lockstep_step;

}  // namespace velmora
