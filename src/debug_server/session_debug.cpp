/*
 * Wires the session into the debug server's callbacks for two modes. Headless, the guest runs on a
 * core thread while the calling thread serves commands, and the callbacks park that core before
 * they touch the guest. Windowed, the server gets the thread instead, and changes travel through a
 * mailbox that the session's pump empties. Both modes start from the same common callbacks, add
 * their own gate and then wrap the game's command hook with it. The session and the options are
 * captured by reference or pointer, so both must outlive the server.
 */
#include "debug_server/session_debug.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "debug_server/debug_extension.h"
#include "debug_server/debug_observe.h"
#include "debug_server/debug_run_control.h"
#include "debug_server/tcp_debug_server.h"
#include "diagnostics/session_diagnostics.h"
#include "diagnostics/wram_trace.h"
#include "recompiler/dispatch_miss.h"
#include "runtime/cpu_state.h"
#include "runtime/interrupts.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "session/session_flush.h"
#include "session/session_host_actions.h"
#include "session/session_loop.h"
#include "session/session_save_states.h"
#include "session/session_slice.h"

namespace velmora {

namespace {

// Counters the debug protocol reports that nothing in this session advances.
const uint64_t kNeverCounted = 0;

// The members both modes share: the console, the runtime's trace ring and the coverage report.
DebugServerCallbacks common_callbacks(SessionState& s) {
  // Members not set here stay empty unless a mode fills them in; the command handler answers a
  // counter without a source as 0.
  DebugServerCallbacks cb;
  cb.cpu = &g_cpu;
  cb.bus = s.bus.get();
  cb.ppu = s.ppu.get();
  cb.trace_window = [](RuntimeTraceEntry* out, uint32_t max) { return runtime_trace_window(out, max); };
  cb.misses_query = [] { return armv4t::dispatch_miss_coverage_json(); };
  return cb;
}

// The extension after the gate is in place: the game's hook runs through it.
void wire_extension(DebugServerCallbacks& cb, const RunOptions& options) {
  const GameCommandHook* game_hook = &options.game_command_hook;
  // The gate is copied at this moment, so guest_access must be set before this call; a gate
  // assigned later would not reach the game's hook.
  const auto gate = cb.guest_access;
  cb.extension = [game_hook, gate](std::string_view line, std::string& reply) {
    DebugServerCallbacks gated;
    gated.guest_access = gate;
    return debug_extension_command(line, reply, *game_hook, gated);
  };
}

// The session's side of the mailbox: save and load requests as the observer's queued state
// requests, tasks run as they are.
void serve_request(SessionState& s, DebugMailboxRequest& request) {
  if (request.kind == kDebugMailboxTask) {
    // A task request without a function still counts as served, so its poster is released with
    // success.
    if (request.task) request.task();
    request.ok = true;
    return;
  }
  ObserverStateRequest r;
  r.load = request.kind == kDebugMailboxLoad;
  r.path = request.path;
  session_serve_observer_request(s, r);
  request.ok = r.ok;
  request.error = r.error;
}

}  // namespace

int session_debug_headless(SessionState& s, const RunOptions& options) {
  DebugRunControl rc;
  rc.ppu = s.ppu.get();
  DebugCoreHooks hooks;
  hooks.slice = [&s] { session_run_slice(s.slice); };
  // Frames the client ran (a loaded state moves the picture unit's count back), for a driver
  // that reports the run's speed.
  std::atomic<uint64_t> frames_run{0};
  // Runs on the core thread, outside the run control's lock, and only for frames that reached a
  // VBlank start.
  hooks.frame_end = [&s, &frames_run] {
    wram_trace_frame(s.wram_trace);
    frames_run.fetch_add(1, std::memory_order_relaxed);
  };
  // The thread uses `rc` and `hooks` by reference, so it has to be joined before this function
  // returns.
  std::thread core([&rc, &hooks] { debug_core_thread(rc, hooks); });

  TcpDebugServer server;
  tcp_debug_server_init(server);

  DebugServerCallbacks cb = common_callbacks(s);
  cb.guest_access = [&rc](DebugGuestAccess access, const std::function<void()>& body, std::string& error) {
    return debug_core_guest_access(rc, access, body, error);
  };
  cb.step = [&rc] { return debug_core_step(rc); };
  // Does no parking of its own: cmd_step_inst calls it inside the exclusive gate, so the slice
  // runs on the server's thread while the core stands still.
  cb.step_inst = [&s] { return session_run_slice(s.slice); };
  cb.savestate_save = [&rc, &s](const std::string& path, std::string& error) {
    return debug_core_parked_state_op(rc, [&](std::string& e) { return session_save_state(s, path, &e); }, error);
  };
  cb.savestate_load = [&rc, &s](const std::string& path, std::string& error) {
    return debug_core_parked_state_op(rc, [&](std::string& e) { return session_load_state(s, path, &e); }, error);
  };
  cb.fp_save = [](const std::string& path) { return runtime_insn_fp_save(path.c_str()); };
  cb.resume = [&rc] { debug_core_resume(rc); };
  cb.pause = [&rc] { debug_core_pause(rc); };
  cb.run_status = [&rc] { return debug_core_status_json(rc); };
  wire_extension(cb, options);
  cb.irq_entries = &g_runtime_irq_entries;
  cb.swi_entries = &kNeverCounted;
  cb.halt_steps = &s.counters.halt_steps;
  cb.vblank_irqs_raised = &kNeverCounted;
  cb.steps = &s.counters.steps;
  cb.cycles_elapsed = &g_runtime_cycles;
  cb.last_step_cycles = &s.counters.last_step_cycles;
  cb.sync_frames = &s.counters.last_seen_frame;

  const auto served_from = std::chrono::steady_clock::now();
  const bool served = tcp_debug_server(server, uint16_t(s.cfg.tcp_port), cb);
  // Quit comes before the join because a paused core otherwise keeps polling its state and never
  // returns. A core in the middle of a frame finishes that frame first.
  debug_core_quit(rc);
  core.join();
  if (options.stats) {
    // Read after the join, so the count is final. The seconds cover the whole time served,
    // including the time the guest stood paused.
    options.stats->frames = frames_run.load();
    options.stats->loop_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - served_from).count();
  }

  // The flush and the reports run even when the server failed; either failure makes the exit code
  // 1.
  const bool flushed = session_flush_save(s.flush);
  session_diagnostics_write(session_diagnostics_source(options), "exit", s.ppu->frame_count);
  session_finish_reports(s);
  return served && flushed ? 0 : 1;
}

bool session_observe_start(SessionState& s, const RunOptions& options) {
  const int port = s.cfg.tcp_observe_port;
  if (port <= 0 || s.observe_server) return false;
  // The session owns the server; whichever way it drops it, the thread is stopped first.
  std::shared_ptr<DebugObserveServer> observe(new DebugObserveServer, [](DebugObserveServer* server) {
    // The callbacks on the server's thread hold a bare pointer to the mailbox inside this object,
    // so the thread must have ended before the memory goes.
    debug_server_thread_stop(server);
    delete server;
  });
  DebugMailbox* mailbox = &observe->mailbox;
  const gba::GbaPpu* ppu = s.ppu.get();

  DebugServerCallbacks cb = common_callbacks(s);
  cb.guest_access = [mailbox](DebugGuestAccess access, const std::function<void()>& body, std::string& error) {
    return debug_observe_guest_access(*mailbox, access, body, error);
  };
  cb.savestate_save = [mailbox](const std::string& path, std::string& error) {
    return debug_mailbox_post(*mailbox, kDebugMailboxSave, path, error);
  };
  cb.savestate_load = [mailbox](const std::string& path, std::string& error) {
    return debug_mailbox_post(*mailbox, kDebugMailboxLoad, path, error);
  };
  cb.run_status = [ppu] { return debug_observe_status_json(ppu); };
  // The window's keys are written every host step: the client's keys are held beside them
  // (runs on the main thread through the mailbox).
  SessionState* session = &s;
  cb.hold_keys = [session](uint16_t keys) {
    // Key bits are active low, so AND holds a key that either side presses: window 0x3FE and
    // client 0x3F7 give 0x3F6, with bits 0 and 3 both down. The client's value is also kept in the
    // session for the later host steps.
    session->observer_keys = keys;
    gba::io_set_keys(session->bus->io, uint16_t(session->window_keys & keys));
  };
  wire_extension(cb, options);

  // The pump is in place before the thread starts, so the first request already finds someone to
  // serve it. It uses the mailbox by bare pointer and is valid only while the server object lives.
  s.observer_pump = [mailbox](SessionState& session) {
    debug_mailbox_serve(*mailbox, [&session](DebugMailboxRequest& request) { serve_request(session, request); });
  };
  debug_observe_server_start(*observe, uint16_t(port), std::move(cb));
  s.observe_server = std::move(observe);
  std::fprintf(stderr,
               "[velmora:runtime] windowed observe TCP on 127.0.0.1:%d (reads, touch_*, game commands, queued "
               "savestates; no step)\n",
               port);
  return true;
}

SessionDebugSeams session_debug_server_seams() {
  SessionDebugSeams seams;
  seams.serve_headless = session_debug_headless;
  seams.observe_start = session_observe_start;
  return seams;
}

}  // namespace velmora
