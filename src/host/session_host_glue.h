// Puts the SDL host layer behind the session: window, presentation, sound with the host
// post-mix, per-frame input, frame pacing and the window services of the view. Both game
// executables install it before run_game and hand the seams it filled to the run
// (RunOptions::seams); a headless run never touches it.
#pragma once

#include "host/host_window.h"
#include "session/session_seams.h"

namespace velmora {

struct SessionHostGlueOptions {
  // Shows the player's messages in SDL's message box as well, when a display exists.
  bool message_box_ui = false;
};

// Fills the host and window seams of `seams` with this layer's (the debug seams stay as they
// are); the layer's own state lives as long as the process.
void session_host_glue_install(SessionSeams& seams, const SessionHostGlueOptions& options = {});

// The window of the running session; null before the window opens and after it closes.
// Tests use it to read back what was presented.
HostWindow* session_host_glue_window();

// Called with the window right after it opened (tests: hooks on the presented picture).
void session_host_glue_on_open(std::function<void(HostWindow&)> hook);

}  // namespace velmora
