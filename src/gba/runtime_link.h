// The narrow window through which console hardware asks the guest CPU runtime for what it
// cannot know itself: the guest PC of the running instruction and the guest clock (for
// diagnostics lines and the MMIO capture), and the phase-profiler switch. The runtime
// installs its functions when a session starts; until then the answers are 0, so the
// console library builds, runs and tests on its own.
#pragma once

#include <cstdint>

namespace gba {

struct RuntimeLink {
  uint32_t (*current_pc)() = nullptr;    // R15 of the instruction being run
  uint64_t (*guest_cycles)() = nullptr;  // guest cycles since reset
};

// Set by the runtime (plain function pointers; guest thread only).
extern RuntimeLink g_runtime_link;

// The installed answer, or 0 when nothing is installed.
uint32_t runtime_link_current_pc();
uint64_t runtime_link_cycles();

// Phase profiling of scanline rendering: on when VELMORA_PHASE_PROF exists and is not
// exactly "0" (an empty value counts as on). Decided once, at static initialisation: the
// first caller of phase_prof_read_env (another file's static initialiser, or this file's
// own) reads the variable and sets the flag, so no initialiser can see it unset.
extern bool g_phase_prof_enabled;
bool phase_prof_read_env();

}  // namespace gba
