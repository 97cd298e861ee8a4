// Session start-up: configuration, BIOS and ROM checks, the console, the BIOS and CPU
// back-ends, the view, the battery save, runtime attachment and the boot state.
#pragma once

#include "session/run_options.h"
#include "session/session_state.h"

namespace velmora {

// kSessionContinue when the session may go on, else the exit code (a one-line message has
// been printed). What it built stays in `s` for the caller to tear down. When a session host
// took the session over, its result is in `s.host_result` and is also returned.
int session_start(SessionState& s, int argc, char** argv, const RunOptions& options);

// Whether this build links generated guest code (non-empty dispatch tables).
bool session_generated_code_present();

// The "cpu_backend=" value: what really runs the guest in this build. With self-heal switched
// on, what the tables miss is interpreted until self-heal has compiled it.
const char* session_cpu_backend_name(bool force_interp, bool generated_code, bool self_heal);

// The "bios_backend=" value: the runtime's name for the mode, except that without generated
// BIOS code (none in this build, or none for this BIOS image) the BIOS is not recompiled but
// interpreted (until self-heal compiles it, when that is switched on), and the line says so.
const char* session_bios_backend_name(int mode, bool generated_code, bool generated_bios_code, bool self_heal);

// The guest CPU as the console's reset leaves it (Supervisor mode at the reset vector).
void session_reset_cpu();

// Loads the battery-save file at cfg.save_path into the configured chip; kSessionContinue
// or 1 after printing the reason.
int session_load_battery_save(SessionState& s);

}  // namespace velmora
