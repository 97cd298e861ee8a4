#include "debug_server/debug_run_control.h"

#include <chrono>
#include <cstdio>

#include "debug_server/tcp_debug_request.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

// While paused the core looks at its state at least this often, re-announcing that it is
// parked.
constexpr auto kParkedPoll = std::chrono::milliseconds(4);

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

const char* run_name(int state) {
  switch (state) {
    case kDebugRunRunning: return "running";
    case kDebugRunStepping: return "stepping";
    case kDebugRunQuit: return "quit";
    default: return "paused";
  }
}

// The guest as it stands; only while no guest code runs.
DebugCoreStatus live_status(const DebugRunControl& rc) {
  DebugCoreStatus s;
  s.pc = g_cpu.R[15];
  s.cpsr = g_cpu.cpsr;
  s.frame = rc.ppu ? rc.ppu->frame_count : 0;
  s.vblank_starts = g_runtime_vblank_starts;
  return s;
}

// Runs slices until a VBlank start (true) or the slice limit (false).
bool run_one_frame(const DebugCoreHooks& hooks) {
  const uint64_t vblanks = g_runtime_vblank_starts;
  for (uint32_t n = 0; n < kDebugFrameSliceLimit; ++n) {
    hooks.slice();
    if (g_runtime_vblank_starts != vblanks) {
      if (hooks.frame_end) hooks.frame_end();
      return true;
    }
  }
  return false;
}

}  // namespace

void debug_core_thread(DebugRunControl& rc, const DebugCoreHooks& hooks) {
  std::unique_lock<std::mutex> lock(rc.mutex);
  for (;;) {
    rc.parked = rc.state == kDebugRunPaused;
    if (rc.parked) {
      rc.cond.notify_all();
      rc.cond.wait_until(lock, Clock::now() + kParkedPoll, [&rc] { return rc.state != kDebugRunPaused; });
    }
    const int request = rc.state;
    if (request == kDebugRunQuit) return;
    if (request == kDebugRunPaused) continue;

    // Not parked from here until the frame is over: a park waits for the next pass. The
    // guest is read only here and after the frame: while the core is parked the server's
    // thread may be changing it.
    rc.parked = false;
    rc.status = live_status(rc);
    const uint64_t ticket = rc.step_ticket;
    lock.unlock();
    const bool reached = run_one_frame(hooks);
    lock.lock();
    rc.status = live_status(rc);

    if (rc.state == kDebugRunQuit) continue;
    if (request == kDebugRunStepping) {
      // A step that timed out may still be running when the next one is asked for; only
      // the latest step's end is reported, and the newer step then runs next.
      if (ticket == rc.step_ticket) {
        rc.step_ok = reached;
        rc.step_done = true;
        rc.state = kDebugRunPaused;
        rc.cond.notify_all();
      }
    } else if (!reached && rc.state == kDebugRunRunning) {
      // A frame without a VBlank start pauses a running core.
      rc.state = kDebugRunPaused;
      rc.cond.notify_all();
    }
  }
}

bool debug_core_park(DebugRunControl& rc, int timeout_ms) {
  std::unique_lock<std::mutex> lock(rc.mutex);
  if (rc.state == kDebugRunRunning) rc.state = kDebugRunPaused;
  rc.cond.notify_all();
  if (timeout_ms > 0)
    rc.cond.wait_until(lock, Clock::now() + std::chrono::milliseconds(timeout_ms), [&rc] { return rc.parked; });
  return rc.parked;
}

bool debug_core_step(DebugRunControl& rc) {
  std::unique_lock<std::mutex> lock(rc.mutex);
  if (rc.state == kDebugRunQuit) return false;
  ++rc.step_ticket;
  rc.step_done = false;
  rc.state = kDebugRunStepping;
  rc.cond.notify_all();
  const auto deadline = Clock::now() + std::chrono::milliseconds(rc.step_timeout_ms);
  if (!rc.cond.wait_until(lock, deadline, [&rc] { return rc.step_done; })) {
    std::fprintf(stderr, "tcp_debug_server: step did not reach a VBlank within %d ms; the core pauses after it\n",
                 rc.step_timeout_ms);
    return false;
  }
  return rc.step_ok;
}

void debug_core_resume(DebugRunControl& rc) {
  std::lock_guard<std::mutex> lock(rc.mutex);
  if (rc.state == kDebugRunQuit) return;
  rc.state = kDebugRunRunning;
  rc.cond.notify_all();
}

void debug_core_pause(DebugRunControl& rc) { debug_core_park(rc, kDebugParkTimeoutMs); }

void debug_core_quit(DebugRunControl& rc) {
  std::lock_guard<std::mutex> lock(rc.mutex);
  rc.state = kDebugRunQuit;
  rc.cond.notify_all();
}

std::string debug_core_status_json(DebugRunControl& rc) {
  int state = 0;
  bool parked = false;
  DebugCoreStatus s;
  {
    std::lock_guard<std::mutex> lock(rc.mutex);
    state = rc.state;
    parked = rc.parked;
    // A parked core runs nothing, so the guest can be read as it stands (a step_inst may have
    // moved it since the core's last frame).
    s = parked ? live_status(rc) : rc.status;
  }
  std::string out;
  tcp_debug_appendf(out,
                    "{\"ok\":true,\"run\":\"%s\",\"parked\":%s,\"pc\":\"0x%08X\",\"cpsr\":\"0x%08X\",\"frame\":%llu,"
                    "\"vblank_starts\":%llu}",
                    run_name(state), parked ? "true" : "false", s.pc, s.cpsr, ull(s.frame), ull(s.vblank_starts));
  return out;
}

std::string debug_observe_status_json(const gba::GbaPpu* ppu) {
  // The game runs on: the values are read as they stand.
  DebugCoreStatus s;
  debug_racy_read([&] {
    s.pc = g_cpu.R[15];
    s.frame = ppu ? ppu->frame_count : 0;
    s.vblank_starts = g_runtime_vblank_starts;
  });
  std::string out;
  tcp_debug_appendf(out,
                    "{\"ok\":true,\"run\":\"windowed\",\"parked\":false,\"pc\":\"0x%08X\",\"frame\":%llu,"
                    "\"vblank_starts\":%llu}",
                    s.pc, ull(s.frame), ull(s.vblank_starts));
  return out;
}

bool debug_core_parked_state_op(DebugRunControl& rc, const std::function<bool(std::string& error)>& op,
                                std::string& error) {
  if (!debug_core_park(rc, kDebugParkTimeoutMs)) {
    error = kDebugNotParked;
    return false;
  }
  return op(error);
}

bool debug_core_guest_access(DebugRunControl& rc, DebugGuestAccess access, const std::function<void()>& body,
                             std::string& error) {
  bool was_running = false;
  {
    std::lock_guard<std::mutex> lock(rc.mutex);
    was_running = rc.state == kDebugRunRunning;
  }
  const bool parked = debug_core_park(rc, kDebugParkTimeoutMs);
  const bool run = parked || access == DebugGuestAccess::kRead;
  if (parked) body();
  else if (run) debug_racy_read(body);
  else error = kDebugNotParked;
  if (was_running) debug_core_resume(rc);
  return run;
}

}  // namespace velmora
