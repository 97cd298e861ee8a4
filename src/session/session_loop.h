// The run with a main loop: its set-up, the loop itself (one dispatch slice per pass, then
// the per-frame work) and the shutdown that writes the end-of-run outputs.
#pragma once

#include "session/run_options.h"
#include "session/session_state.h"

namespace velmora {

// Window (through the host seams), key replay, present-in-place hooks and run limits.
// kSessionContinue or the exit code after a one-line message.
int session_run_setup(SessionState& s, const RunOptions& options);

void session_main_loop(SessionState& s, const RunOptions& options);

// A monotonic stamp in nanoseconds for the frame-phase profiler; 0 (no clock reading) while
// the profiler is off.
int64_t session_phase_stamp(const SessionState& s);

// Window frame work once a new frame is finished: resize check, render, present, frame
// dump, sound, host actions and pacing.
// The picture unit's finished frame copied into `out` (ppu_frame_bytes bytes), or one composed
// from the live registers when none is ready or `compose_anew` asks for it.
void session_fill_frame(SessionState& s, uint8_t* out, bool compose_anew);
// The frame to show now into the session frame buffer, unless fast-forward skips it (false);
// composed whole after a view change.
bool session_prepare_frame(SessionState& s);
void session_window_frame_work(SessionState& s);

// The main loop's wait while a windowed session is paused; returns when the pause ends or the
// session quits.
void session_paused_wait(SessionState& s);

// Everything after the last pass; returns the exit code.
int session_shutdown(SessionState& s, const RunOptions& options);
// The last steps of every ending: self-heal stops, the exit reports are written, the runtime
// is detached. False when a requested report could not be written.
bool session_finish_reports(SessionState& s);

// The frame the session would show now: the picture unit's finished frame when it is ready,
// else one composed from the live registers. `out` is resized to ppu_frame_bytes.
void session_compose_frame(SessionState& s, std::vector<uint8_t>& out);

}  // namespace velmora
