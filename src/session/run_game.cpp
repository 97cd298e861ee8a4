// The play session: start-up, run set-up, main loop and shutdown, with the clean-up every
// way out shares.
#include "session/run_game.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"
#include "session/session_host_actions.h"
#include "session/session_loop.h"
#include "session/session_save_states.h"
#include "session/session_startup.h"
#include "session/session_toolkit.h"

namespace velmora {

namespace {

// Undoes what start-up left installed, whichever way the session ends.
struct SessionTeardown {
  SessionState* s;
  ~SessionTeardown() {
    runtime_set_present_hook({});
    runtime_set_host_pump_hook({});
    runtime_set_frame_end_hook({});
    runtime_set_vblank_hook({});
    g_runtime_ram_code_hook = nullptr;
    g_runtime_interp_hook = nullptr;
    runtime_set_stop_pc(0);
    session_observe_stop(*s);
    if (s->window_open && s->seams.host.close) s->seams.host.close();
    if (s->self_heal_started) session_self_heal_shutdown();
    if (s->runtime_attached) runtime_cpu_detach();
    // The console goes with the session: nothing that runs later (the sampling profiler's
    // report at exit) may reach it through the runtime, also after the exit reports detached
    // the CPU.
    runtime_attach_bus(nullptr);
    runtime_attach_ppu(nullptr);
    std::fflush(stdout);
  }
};

}  // namespace

int run_game(int argc, char** argv, const RunOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  auto state = std::make_unique<SessionState>();
  SessionState& s = *state;
  SessionTeardown teardown{&s};

  int rc = session_start(s, argc, argv, options);
  if (s.host_result) return *s.host_result;  // the host's value, whatever it is
  if (rc != kSessionContinue) return rc;
  if (s.cfg.tcp_port >= 1) {
    if (!s.seams.debug.serve_headless) {
      std::fprintf(stderr, "[velmora:runtime] no debug server in this build; run without --tcp\n");
      return 1;
    }
    if (options.stats) options.stats->started = true;
    return s.seams.debug.serve_headless(s, options);
  }
  rc = session_run_setup(s, options);
  // A run whose set-up failed (no window, a bad state to load) ran no guest code.
  if (rc != kSessionContinue) return rc;
  if (options.stats) options.stats->started = true;
  if (options.stats)
    options.stats->startup_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  session_main_loop(s, options);
  // Test drivers may ask for the state as the loop left it.
  const bool exit_state_ok = session_write_exit_state(s);
  rc = session_shutdown(s, options);
  return exit_state_ok ? rc : 1;
}

}  // namespace velmora
