// Run control of headless debug mode: the guest runs on a debug core thread of its own under
// a small state machine (paused, running, stepping one frame, quit) that the server's commands
// drive. The server parks the core before it lets anything touch the guest's state, so only
// one thread ever runs guest code or changes the console.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "debug_server/debug_callbacks.h"

namespace gba {
struct GbaPpu;
}

namespace velmora {

enum DebugRunState : int { kDebugRunPaused = 0, kDebugRunRunning = 1, kDebugRunStepping = 2, kDebugRunQuit = 3 };

inline constexpr int kDebugParkTimeoutMs = 2000;
// A frame that brings no VBlank start within this many slices ends the step (or the run).
inline constexpr uint32_t kDebugFrameSliceLimit = 2000000;
// How long a step waits for its frame before it reports failure instead of hanging.
inline constexpr int kDebugStepTimeoutMs = 10000;
inline constexpr char kDebugNotParked[] = "core not parked (running/wedged) — pause first";

// Where the core left the guest at its last frame boundary (read while the core runs).
struct DebugCoreStatus {
  uint32_t pc = 0;
  uint32_t cpsr = 0;
  uint64_t frame = 0;
  uint64_t vblank_starts = 0;
};

struct DebugRunControl {
  std::mutex mutex;  // guards every other field
  std::condition_variable cond;
  int state = kDebugRunPaused;
  bool parked = true;      // the core is between frames and runs no guest code
  bool step_done = false;  // the latest step finished
  bool step_ok = true;     // ... and reached a VBlank start
  uint64_t step_ticket = 0;  // steps asked for; a step that ends counts only if it is the latest
  DebugCoreStatus status;
  const gba::GbaPpu* ppu = nullptr;  // the picture unit's frame count for the status
  int step_timeout_ms = kDebugStepTimeoutMs;
};

struct DebugCoreHooks {
  std::function<void()> slice;      // one dispatch slice
  std::function<void()> frame_end;  // after each frame (per-frame traces); may be empty
};

// The core thread's body; returns once the state becomes quit.
void debug_core_thread(DebugRunControl& rc, const DebugCoreHooks& hooks);

// Asks a running core to pause and waits until it is parked or the timeout passes; the
// parked flag at that moment. A stepping core finishes its step first.
bool debug_core_park(DebugRunControl& rc, int timeout_ms);
// Runs the guest to the next VBlank start; false when none came within the slice limit or
// the step timeout (the core then pauses itself once its frame ends).
bool debug_core_step(DebugRunControl& rc);
void debug_core_resume(DebugRunControl& rc);
void debug_core_pause(DebugRunControl& rc);
// Sets quit and wakes the core; the caller joins its thread.
void debug_core_quit(DebugRunControl& rc);

std::string debug_core_status_json(DebugRunControl& rc);
std::string debug_observe_status_json(const gba::GbaPpu* ppu);

// Parks the core and runs a save or load; the core stays paused, also when it fails.
bool debug_core_parked_state_op(DebugRunControl& rc, const std::function<bool(std::string& error)>& op,
                                std::string& error);

// The headless guest-access gate: parks the core, runs the body on the calling thread and
// lets the core run again when it was running. A core that does not park in time still
// gets plain reads answered (torn); anything else is refused with kDebugNotParked.
bool debug_core_guest_access(DebugRunControl& rc, DebugGuestAccess access, const std::function<void()>& body,
                             std::string& error);

}  // namespace velmora
