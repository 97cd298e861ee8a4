// The debug server inside a session: headless debug mode (`--tcp`: the guest on a debug core
// thread, the server on this thread, no window and no main loop) and the windowed observe
// server (`--tcp-observe`: a server thread beside the running game, whose changes reach the
// game through the per-frame host actions). The server sits above the session, which reaches
// it through the debug seams a program hands it in RunOptions::seams.
#pragma once

#include "session/run_options.h"
#include "session/session_state.h"

namespace velmora {

// The seams of this server: serve_headless and observe_start below.
SessionDebugSeams session_debug_server_seams();

// Serves the debug server until a client quits, then ends the session: battery-save flush,
// diagnostics, exit reports. The exit code: 0 when the server ended normally and the flush
// succeeded.
int session_debug_headless(SessionState& s, const RunOptions& options);

// Starts the observe server of a windowed session when cfg.tcp_observe_port is above 0 and
// none runs yet, leaving it and its mailbox pump in the session; true when it runs.
// session_observe_stop ends it.
bool session_observe_start(SessionState& s, const RunOptions& options);

}  // namespace velmora
