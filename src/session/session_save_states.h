// Save states of the running session: the session's save and load wrappers with the
// bookkeeping every successful load does, the numbered slots, the suspend state written when
// the host goes to the background or terminates, and the rewind steps over the in-memory ring.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics/session_diagnostics.h"
#include "session/rewind_ring.h"
#include "session/save_state_files.h"
#include "session/savestate.h"

namespace velmora {

struct SessionState;
struct RunOptions;

// Successful state loads of this process (file loads and rewind steps).
extern uint64_t g_state_load_count;

// The window's side of the assist tools and hotkeys. The window glue fills these with the host
// window's calls; an empty member does nothing (a getter falls back to the value noted), so
// everything here also runs without a window, in tests and headless.
struct SessionWindowControls {
  std::function<void()> mixer_reset;            // host post-mix: voices stop, volume 100 %
  std::function<void()> pacer_reset;            // only when the frame pacer is open
  std::function<bool()> wait_while_background;  // true: back in the foreground (empty: false)
  std::function<bool()> assist_tools_enabled;   // empty: true
  std::function<int32_t()> fast_forward_multiplier;  // empty: 4; clamped to 2..10 by the caller
  std::function<int32_t()> fullscreen_mode;          // empty: 0
  std::function<void(int32_t mode)> set_fullscreen_mode;
  std::function<void(int32_t delta)> step_scale;
  std::function<int32_t()> volume;  // empty: 100
  std::function<void(int32_t percent)> set_volume;
  std::function<bool()> fps_in_title;  // empty: false
  std::function<void(bool on)> set_fps_in_title;
  std::function<void(int16_t* samples, size_t count)> mix;  // host post-mix before queueing
};

// One scripted assist event of VELMORA_ASSIST_SCRIPT.
enum AssistKind : int { kAssistFastOn = 0, kAssistFastOff = 1, kAssistSave = 2, kAssistLoad = 3, kAssistRewind = 4 };
struct AssistEvent {
  uint64_t frame = 0;  // pump count at which it plays
  int kind = kAssistFastOn;
  int32_t slot = 0;  // 1..10 for save and load
  std::string text;  // the action text as written
};

// What the save states, the assist tools and the pump keep for the run.
struct SessionSaveStates {
  const RunOptions* options = nullptr;  // the run's launch options (null: the defaults)
  SessionWindowControls window;
  RewindRing rewind;
  bool rewind_off_reported = false;  // a ring of no entries says so once, not at every request

  // Pump state.
  uint64_t pump_count = 0;
  std::vector<AssistEvent> script;
  size_t script_next = 0;
  bool script_fast = false;
  bool paused = false;
  bool fast_forward = false;
  int32_t fast_forward_multiplier = 4;
  std::FILE* record_file = nullptr;  // input recording, opened for appending
  bool recorded_any = false;
  uint16_t last_recorded_keys = 0;

  // Test drivers: the file the session's state is written to when the main loop ends
  // (RunOptions::exit_state_path; empty: none).
  std::string exit_state_path;

  // Suspend.
  bool terminated_with_suspend_state = false;
  bool resumed_suspend = false;
  bool loaded_at_start = false;

  SessionSaveStates() = default;
  SessionSaveStates(const SessionSaveStates&) = delete;
  SessionSaveStates& operator=(const SessionSaveStates&) = delete;
  ~SessionSaveStates();
};

// The container context of this session: bus, picture unit, ROM digest, counters, mod state.
SnapshotContext session_snapshot_context(SessionState& s);

bool session_save_state(SessionState& s, const std::string& path, std::string* error);
// Nothing changes unless every section checks out; then the load bookkeeping runs.
bool session_load_state(SessionState& s, const std::string& path, std::string* error);
// The bookkeeping after a restore (the host post-mix reset only for file loads).
void session_after_state_load(SessionState& s, bool reset_mixer);

// The open gate of fast-forward, slots and rewind.
bool session_assist_gate_open(const SessionState& s);

void session_slot_save(SessionState& s, int slot);
bool session_slot_load(SessionState& s, int slot);
// The host goes to the background (or terminates): flush, diagnostics, suspend state, marker,
// one report line; in the background, wait for the foreground.
void session_suspend(SessionState& s, bool terminating);
// The game's hooks the session diagnostics report on, taken from the launch options.
SessionDiagnosticsSource session_diagnostics_source(const RunOptions& options);
void session_rewind_capture(SessionState& s);
void session_rewind_step(SessionState& s);

// Parses "frame:action;frame:action...". False with the whole bad event text.
bool assist_script_parse(const std::string& text, std::vector<AssistEvent>& out, std::string* bad_event);

// Run set-up of the assist tools: rewind ring, assist script, the recording stream, the exit
// state's path, and a state named with --load-state or a suspend state to resume.
// kSessionContinue or an exit code.
int session_states_run_setup(SessionState& s, const RunOptions& options);
// The frame the main loop counts as last presented at its start.
uint64_t session_states_first_presented_frame(const SessionState& s, uint64_t frame_before_load);
// Shutdown: the suspend marker goes unless a terminating host had its suspend state written.
void session_states_shutdown(SessionState& s);

// Writes the state named by exit_state_path; false (with one line) when it could not be
// written.
bool session_write_exit_state(SessionState& s);

}  // namespace velmora
