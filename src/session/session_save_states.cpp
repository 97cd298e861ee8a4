/*
 * Saves and restores the session through a context of pointers to its live objects, and builds the
 * numbered slots, the suspend state, rewind and the exit state on that. Each successful restore
 * goes through session_after_state_load, which brings the counters and the event schedule in line
 * with the restored frame. Slot loads and rewind steps then also move the last presented frame and
 * reset the pacer. The run set-up belongs before the other calls, since it stores the launch
 * options, prepares the rewind ring and loads a starting state.
 */
#include "session/session_save_states.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/env.h"
#include "diagnostics/session_diagnostics.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "session/mod_state.h"
#include "session/run_options.h"
#include "session/session_host_actions.h"
#include "session/session_state.h"

namespace velmora {

uint64_t g_state_load_count = 0;

namespace {

// The options pointer is null until the run set-up stores it. The defaults are static so that the
// returned reference stays valid after the call.
const RunOptions& run_options_of(const SessionState& s) {
  static const RunOptions kDefaults;
  return s.states.options ? *s.states.options : kDefaults;
}

// A directory, or a path that stat cannot read, counts as absent.
bool regular_file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void pacer_reset(SessionState& s) {
  if (s.states.window.pacer_reset) s.states.window.pacer_reset();
}

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// A decimal number that is the whole text, without overflow.
bool parse_decimal(const std::string& text, uint64_t max, uint64_t* out) {
  // UINT64_MAX has 20 digits, so longer text is refused, even when the extra digits are leading
  // zeros.
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = uint64_t(c - '0');
    // Tested before the multiplication, so v neither wraps nor passes max. With max 1000 and v at
    // 100, the digit 0 is accepted (1000 / 10 = 100), while the digit 1 is refused (999 / 10 =
    // 99).
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

// Splits at the first colon: 120:save3 becomes frame 120, kind kAssistSave, slot 3. Frames start
// at 1 and may repeat but not go back, which keeps the script in playing order. The result is
// written only on success.
bool parse_assist_event(const std::string& event, uint64_t previous_frame, AssistEvent* out) {
  const size_t colon = event.find(':');
  if (colon == std::string::npos) return false;
  uint64_t frame = 0;
  if (!parse_decimal(event.substr(0, colon), UINT64_MAX, &frame) || frame < 1 || frame < previous_frame)
    return false;
  const std::string action = event.substr(colon + 1);
  AssistEvent e;
  e.frame = frame;
  e.text = action;
  if (action == "fast_on") e.kind = kAssistFastOn;
  else if (action == "fast_off") e.kind = kAssistFastOff;
  else if (action == "rewind") e.kind = kAssistRewind;
  else {
    const bool save = action.rfind("save", 0) == 0;
    const bool load = action.rfind("load", 0) == 0;
    if (!save && !load) return false;
    uint64_t slot = 0;
    // Both words have four letters, so one offset finds the slot number. A bare save leaves empty
    // text, which parse_decimal refuses.
    if (!parse_decimal(action.substr(4), 1000, &slot) || slot < 1 || slot > 10) return false;
    e.kind = save ? kAssistSave : kAssistLoad;
    e.slot = int32_t(slot);
  }
  *out = std::move(e);
  return true;
}

}  // namespace

// The struct owns the recording stream. This is why it cannot be copied: two copies would close
// the same file twice.
SessionSaveStates::~SessionSaveStates() {
  if (record_file) std::fclose(record_file);
}

// The context points into the session instead of copying from it, so a restore can reach the live
// counters. It must not outlive the session, and the digest string must not change while the
// context is in use.
SnapshotContext session_snapshot_context(SessionState& s) {
  SnapshotContext ctx;
  ctx.bus = s.bus.get();
  ctx.ppu = s.ppu.get();
  ctx.rom_sha1_hex = s.rom_sha1.c_str();
  ctx.steps = &s.counters.steps;
  ctx.cycles = &s.counters.cycles;
  ctx.last_seen_frame = &s.counters.last_seen_frame;
  ctx.mod_registry = &mod_state_registry();
  return ctx;
}

bool session_save_state(SessionState& s, const std::string& path, std::string* error) {
  return snapshot_save_file(path, session_snapshot_context(s), error);
}

// A failed load returns before the bookkeeping, so g_state_load_count rises only for states that
// were really restored.
bool session_load_state(SessionState& s, const std::string& path, std::string* error) {
  if (!snapshot_load_file(path, session_snapshot_context(s), error)) return false;
  session_after_state_load(s, true);
  return true;
}

// Must run after the restore, because it copies the restored frame count and reschedules from the
// restored hardware. Rewind passes false for reset_mixer, so stepping back leaves the host mixer
// alone.
void session_after_state_load(SessionState& s, bool reset_mixer) {
  if (reset_mixer && s.states.window.mixer_reset) s.states.window.mixer_reset();
  s.counters.last_seen_frame = s.ppu->frame_count;
  g_runtime_cycles = 0;
  runtime_insn_fp_clear();
  ++g_state_load_count;
  // The restored timers and picture unit decide when the next hardware event falls due.
  if (g_runtime_bus == s.bus.get() && g_runtime_ppu == s.ppu.get()) runtime_reschedule(s.bus.get(), s.ppu.get());
}

// The gate closes only when the options leave the choice to the user and the window's getter
// answers false.
bool session_assist_gate_open(const SessionState& s) {
  if (!run_options_of(s).assist_tools_user_toggle) return true;
  const auto& enabled = s.states.window.assist_tools_enabled;
  return !enabled || enabled();
}

void session_slot_save(SessionState& s, int slot) {
  const std::string path = state_slot_path(s.cfg.rom_path, slot);
  std::string error;
  if (session_save_state(s, path, &error)) {
    std::printf("savestate_saved slot=%d path=\"%s\"\n", slot, path.c_str());
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "[velmora:runtime] savestate save (slot %d) failed: %s\n", slot, error.c_str());
  }
}

// After a failure the pacer, the rewind history and the last presented frame stay as they were.
bool session_slot_load(SessionState& s, int slot) {
  const std::string path = state_slot_path(s.cfg.rom_path, slot);
  std::string error;
  if (!session_load_state(s, path, &error)) {
    std::fprintf(stderr, "[velmora:runtime] savestate load (slot %d) failed: %s\n", slot, error.c_str());
    return false;
  }
  const uint64_t frame = s.ppu->frame_count;
  std::printf("savestate_loaded slot=%d path=\"%s\" pc=0x%08x frame=%llu\n", slot, path.c_str(), g_cpu.R[15],
              ull(frame));
  std::fflush(stdout);
  // One below the restored frame, so that this frame counts as not yet presented: a load at frame
  // 500 stores 499.
  s.last_presented_frame = frame - 1;
  pacer_reset(s);
  // The kept entries belong to the run before the load; a later rewind must not jump back into it.
  rewind_clear(s.states.rewind, frame);
  return true;
}

SessionDiagnosticsSource session_diagnostics_source(const RunOptions& options) {
  SessionDiagnosticsSource source;
  source.touch_mapped = bool(options.touch_mapper_hook);
  source.game_report = options.game_diagnostics_hook;
  return source;
}

// The marker is written last and only after the state was saved, so it does not vouch for a state
// that failed to write. When terminating, the function returns after the report; otherwise it
// blocks until the wait callback answers.
void session_suspend(SessionState& s, bool terminating) {
  const uint64_t frame = s.ppu->frame_count;
  const bool flushed = session_flush_save(s.flush);
  session_diagnostics_write(session_diagnostics_source(run_options_of(s)), terminating ? "terminating" : "background", frame);

  const std::string path = suspend_state_path(s.cfg.rom_path);
  std::string error;
  bool written = session_save_state(s, path, &error);
  // Without its marker the state would never be resumed: report that as a failed suspend.
  if (written && !write_suspend_marker(s.cfg.rom_path, frame, &error)) written = false;
  // session_states_shutdown reads this flag and then leaves the marker in place for the next start
  // to find.
  if (terminating) s.states.terminated_with_suspend_state = written;

  std::fprintf(stderr, "[velmora:runtime] %s: save=%s suspend_state=%s%s%s\n",
               terminating ? "terminating" : "entering background", flushed ? "flushed" : "FAILED",
               written ? path.c_str() : "FAILED ", written ? "" : error.c_str(), "");
  std::fflush(stderr);

  if (terminating) return;
  // Back in the foreground, the session runs on past the suspended state, so the marker goes;
  // otherwise a later start could resume the older state. Without a callback, or when it answers
  // false, the session quits.
  const auto& wait = s.states.window.wait_while_background;
  if (wait && wait()) {
    clear_suspend_marker(s.cfg.rom_path);
    pacer_reset(s);
  } else {
    s.quit = true;
  }
}

void session_rewind_capture(SessionState& s) {
  RewindRing& ring = s.states.rewind;
  if (ring.capacity == 0 || !session_assist_gate_open(s)) return;
  const SnapshotContext ctx = session_snapshot_context(s);
  std::string error;
  // The serializer is handed over as a callback, so the ring decides whether to run it. It holds
  // ctx by reference and must not be kept beyond this call.
  const bool ok = rewind_capture(
      ring, s.ppu->frame_count,
      [&ctx](std::vector<uint8_t>& out, std::string* why) { return snapshot_serialize(&out, ctx, why); }, &error);
  if (!ok) std::fprintf(stderr, "[velmora:runtime] rewind capture failed: %s\n", error.c_str());
}

void session_rewind_step(SessionState& s) {
  if (!session_assist_gate_open(s)) return;
  RewindRing& ring = s.states.rewind;
  if (ring.capacity == 0) {
    // No history is ever kept: "not ready yet" would be untrue, and the held key repeats.
    if (!s.states.rewind_off_reported)
      std::fprintf(stderr, "[velmora:runtime] rewind is off: no rewind history is kept in this session\n");
    s.states.rewind_off_reported = true;
    return;
  }
  const auto index = rewind_pick(ring, s.ppu->frame_count);
  if (!index) {
    std::fprintf(stderr, "[velmora:runtime] rewind history is not ready yet\n");
    return;
  }
  // This refers to memory inside the ring, so the ring may be changed only after the restore has
  // read the bytes. For that reason rewind_after_restore comes later.
  const std::vector<uint8_t>& bytes = ring.entries[*index].bytes;
  std::string error;
  if (!snapshot_restore(bytes.data(), bytes.size(), session_snapshot_context(s), &error)) {
    std::fprintf(stderr, "[velmora:runtime] rewind failed: %s\n", error.c_str());
    return;
  }
  session_after_state_load(s, false);
  const uint64_t frame = s.ppu->frame_count;
  rewind_after_restore(ring, *index, frame);
  s.last_presented_frame = frame - 1;
  pacer_reset(s);
  std::printf("rewind_loaded frame=%llu\n", ull(frame));
  std::fflush(stdout);
}

// Empty text is a valid script without events. For 5:fast_on;3:rewind the bad event is 3:rewind,
// since 3 is below 5. The events before a bad one stay in the output, so callers must go by the
// return value.
bool assist_script_parse(const std::string& text, std::vector<AssistEvent>& out, std::string* bad_event) {
  out.clear();
  uint64_t previous = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string event = text.substr(start, end - start);
    start = end + 1;
    if (event.empty()) continue;  // a trailing or doubled separator
    AssistEvent e;
    if (!parse_assist_event(event, previous, &e)) {
      if (bad_event) *bad_event = event;
      return false;
    }
    previous = e.frame;
    out.push_back(std::move(e));
  }
  return true;
}

// The sensor, ring, recording stream and script are set up before a state is loaded. A failure of
// the stream, the script or --load-state ends the run with 1, while a failed suspend resume only
// prints a line and boots normally.
int session_states_run_setup(SessionState& s, const RunOptions& options) {
  SessionSaveStates& st = s.states;
  const GameConfig& cfg = s.cfg;
  st.options = &options;
  // A null path becomes empty text, which session_write_exit_state takes as nothing to write.
  st.exit_state_path = options.exit_state_path ? options.exit_state_path : "";

  // The light sensor reads through the manual override, which falls back to the game.
  solar_override_setup(options.solar_level_hook);
  if (s.bus->solar_sensor.enabled_flag) s.bus->solar_sensor.level_provider = solar_override_read;

  rewind_setup(st.rewind, options.rewind_interval_frames, options.rewind_seconds, s.ppu->frame_count);
  const int32_t multiplier = st.window.fast_forward_multiplier ? st.window.fast_forward_multiplier() : 4;
  // A window answer of 1 becomes 2, and 25 becomes 10.
  st.fast_forward_multiplier = multiplier < 2 ? 2 : multiplier > 10 ? 10 : multiplier;

  // The recording's header is written by the set-up before this; the pump appends records.
  if (const auto record = common::env_get("VELMORA_INPUT_RECORD"); record && !record->empty()) {
    // Append mode keeps the header already in the file; a truncating mode would wipe it.
    st.record_file = std::fopen(record->c_str(), "ab");
    if (!st.record_file) {
      std::fprintf(stderr, "[velmora:runtime] could not create input trace %s\n", record->c_str());
      return 1;
    }
  }

  if (const auto script = common::env_get("VELMORA_ASSIST_SCRIPT"); script && !script->empty()) {
    std::string bad;
    if (!assist_script_parse(*script, st.script, &bad)) {
      std::fprintf(stderr, "[velmora:runtime] invalid Assist script event: %s\n", bad.c_str());
      return 1;
    }
    if (!cfg.quiet) std::printf("assist_script=ENABLED events=%zu\n", st.script.size());
  }

  std::string error;
  // A state named by the user takes precedence, and the suspend state is then not looked at.
  if (!cfg.load_state_path.empty()) {
    if (!session_load_state(s, cfg.load_state_path, &error)) {
      std::fprintf(stderr, "[velmora:runtime] --load-state \"%s\" failed: %s\n", cfg.load_state_path.c_str(),
                   error.c_str());
      return 1;
    }
    st.loaded_at_start = true;
    std::printf("savestate_loaded path=\"%s\" pc=0x%08x frame=%llu\n", cfg.load_state_path.c_str(), g_cpu.R[15],
                ull(s.ppu->frame_count));
    std::fflush(stdout);
  } else if (options.resume_suspend_state) {
    const std::string marker = suspend_marker_path(cfg.rom_path);
    const std::string path = suspend_state_path(cfg.rom_path);
    // Both files are needed: a state without its marker may come from a session that went on or
    // ended since.
    if (regular_file_exists(marker) && regular_file_exists(path)) {
      if (session_load_state(s, path, &error)) {
        st.resumed_suspend = true;
        std::printf("suspend_resumed path=\"%s\" frame=%llu\n", path.c_str(), ull(s.ppu->frame_count));
        std::fflush(stdout);
      } else {
        std::fprintf(stderr, "[velmora:runtime] suspend resume failed: %s (booting normally)\n", error.c_str());
      }
      // Also cleared after a failed load, so a state that cannot be restored is not tried again at
      // every start.
      clear_suspend_marker(cfg.rom_path);
    }
  }
  return kSessionContinue;
}

// A suspend resumed at frame 900 gives 899, so frame 900 is still due to be shown. In other cases,
// --load-state included, the count from before the load is used.
uint64_t session_states_first_presented_frame(const SessionState& s, uint64_t frame_before_load) {
  return s.states.resumed_suspend ? s.ppu->frame_count - 1 : frame_before_load;
}

void session_states_shutdown(SessionState& s) {
  if (!s.states.terminated_with_suspend_state) clear_suspend_marker(s.cfg.rom_path);
}

// Having no path counts as success, so a run that asked for no exit state does not report a
// failure.
bool session_write_exit_state(SessionState& s) {
  const std::string& path = s.states.exit_state_path;
  if (path.empty()) return true;
  std::string error;
  if (session_save_state(s, path, &error)) return true;
  std::fprintf(stderr, "[velmora:runtime] exit state \"%s\" failed: %s\n", path.c_str(), error.c_str());
  return false;
}

}  // namespace velmora
