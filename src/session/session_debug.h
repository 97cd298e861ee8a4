// The debug server inside a session: headless debug mode (`--tcp`: the guest on a debug core
// thread, the server on this thread, no window and no main loop) and the windowed observe
// server (`--tcp-observe`: a server thread beside the running game, whose changes reach the
// game through the per-frame host actions).
#pragma once

#include "session/run_options.h"
#include "session/session_state.h"

namespace velmora {

// Serves the debug server until a client quits, then ends the session: battery-save flush,
// diagnostics, exit reports. The exit code: 0 when the server ended normally and the flush
// succeeded.
int session_debug_headless(SessionState& s, const RunOptions& options);

// Starts the observe server of a windowed session when cfg.tcp_observe_port is above 0;
// true when it runs.
bool session_observe_start(SessionState& s, const RunOptions& options);
// Stops it (releasing a waiting request) and joins its thread; harmless when none runs.
void session_observe_stop();

}  // namespace velmora
