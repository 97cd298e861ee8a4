#include <cstdint>
#include <cstdio>

#include "common/env.h"
#include "common/file_io.h"
#include "diagnostics/frame_phase.h"
#include "diagnostics/scripted_input.h"
#include "diagnostics/widescreen_sidecar.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"
#include "session/session_host_actions.h"
#include "session/session_loop.h"
#include "session/session_save_states.h"
#include "session/session_seams.h"
#include "session/session_startup.h"
#include "session/session_touch.h"
#include "session/session_view.h"

namespace velmora {

namespace {

bool present_in_place_wanted() {
  const auto v = common::env_get("VELMORA_PRESENT_IN_PLACE");
  return !(v && !v->empty() && (*v)[0] == '0');
}

// Presenting in place keeps generated code running through its VBlanks. Without generated
// code every guest instruction runs on the interpreter bridge, and a bridged run that never
// yields until the final frame would pass the bridge's instruction budget on long runs;
// yielding at each VBlank costs nothing there.
bool generated_code_present() { return session_generated_code_present(); }

std::string nonempty_env(const char* name) {
  const auto v = common::env_get(name);
  return v ? *v : std::string();
}

// The per-frame PNG dumps the environment asks for, the frame-phase profiler, and the sound
// buffer of a slice.
void setup_frame_outputs(SessionState& s) {
  if (const auto dir = common::env_get("VELMORA_FRAMEDUMP_DIR")) s.framedump_dir = *dir;
  if (const auto start = common::env_u64_base0("VELMORA_FRAMEDUMP_START")) s.framedump_start = *start;
  if (const auto count = common::env_i64_decimal("VELMORA_FRAMEDUMP_COUNT"))
    s.framedump_count = *count > 0 ? uint64_t(*count) : 0;
  s.sound_buffer.assign(2048, 0);
  frame_phase_init(s.phase);
}

// The window through the host seams: settings first, then opened at the view size, with
// the observe server and the resize-driven view. False after a one-line message.
bool open_window(SessionState& s, const RunOptions& options) {
  const SessionHostSeams& host = s.seams.host;
  if (!host.open) {
    std::fprintf(stderr, "[velmora:runtime] no host window in this build; run with --no-window\n");
    return false;
  }
  if (s.cfg.tcp_observe_port > 0 && !s.seams.debug.observe_start) {
    std::fprintf(stderr, "[velmora:runtime] no debug server in this build; run without --tcp-observe\n");
    return false;
  }
  const SessionWindowSeams& window = s.seams.window;
  if (window.configure) window.configure(session_window_request(s, options));
  if (!host.open(int(s.view.width), int(s.view.height))) return false;
  s.window_open = true;
  s.view_context.window = true;
  s.touch.window = true;
  if (s.seams.debug.observe_start) s.seams.debug.observe_start(s, options);
  session_resize_view(s.view_context);
  s.frame_buffer.assign(gba::ppu_frame_bytes(*s.ppu), 0);
  if (window.pump_events) runtime_set_host_pump_hook(window.pump_events);
  return true;
}

// Key recording (a new trace file) or replay (a trace read whole), never both. False after
// a one-line message.
bool setup_key_trace(SessionState& s) {
  const bool quiet = s.cfg.quiet;
  const std::string record = nonempty_env("VELMORA_INPUT_RECORD");
  const std::string replay = nonempty_env("VELMORA_INPUT_REPLAY");
  if (!record.empty() && !replay.empty()) {
    std::fprintf(stderr, "[velmora:runtime] VELMORA_INPUT_RECORD and VELMORA_INPUT_REPLAY are mutually exclusive\n");
    return false;
  }
  gba::io_set_keys(s.bus->io, 0x3FF);
  if (!record.empty()) {
    const std::string header = "# velmora-keyinput-v1\n# frame,keyinput_active_low\n";
    if (!common::safe_write_file(record, header, nullptr)) {
      std::fprintf(stderr, "[velmora:runtime] could not create input trace %s\n", record.c_str());
      return false;
    }
    if (!quiet) std::printf("input_record=ENABLED path=\"%s\"\n", record.c_str());
  }
  if (replay.empty()) {
    if (!quiet) std::printf("input_replay=DISABLED\n");
    return true;
  }
  std::string error;
  if (!session_load_input_trace(replay, s.replay, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  s.replay_active = true;
  if (!quiet)
    std::printf("input_replay=ENABLED path=\"%s\" events=%zu\n", replay.c_str(), s.replay.events.size());
  return true;
}

// A headless frame is read only by a debug connection (a screenshot at any time) or by the
// final frame dump (the last frame of a frame-limited run): the others skip composing their
// pixels, which is most of a headless frame's cost. The widescreen sidecar's report counts
// the margin pixels it supplies to every frame, so with the sidecar armed every frame is
// composed.
void session_choose_composed_frames(SessionState& s) {
  const GameConfig& cfg = s.cfg;
  gba::GbaPpu& ppu = *s.ppu;
  ppu.compose_from_frame = 0;
  ppu.compose_every = 1;
  if (cfg.window || cfg.tcp_port >= 1 || cfg.tcp_observe_port >= 1 || !s.framedump_dir.empty() ||
      ws_sidecar_armed())
    return;
  const bool final_dump = !cfg.dump_bmp_path.empty() || !cfg.dump_png_path.empty();
  if (!final_dump)
    ppu.compose_from_frame = UINT64_MAX;
  else if (cfg.frames >= 1)
    ppu.compose_from_frame = s.frame_base + uint64_t(cfg.frames) - 1;
}

// Presenting in place: the frame work runs at the guest's VBlank instead of at a yield
// (windowed), or the guest runs through its VBlanks and unwinds only at the final frame
// (headless, unless demo input has to be written between frames). Without generated code
// the bridge would then run until its instruction budget, and the widescreen sidecar draws
// between slices, so it stays off there. A replay is applied from the first frame.
void setup_present_in_place(SessionState& s) {
  const GameConfig& cfg = s.cfg;
  const bool in_place = present_in_place_wanted() && generated_code_present() && !ws_sidecar_armed();
  if (cfg.window && in_place) {
    std::fprintf(stderr,
                 "[velmora:runtime] present-in-place ON (frame-boundary resume misses eliminated structurally; "
                 "VELMORA_PRESENT_IN_PLACE=0 to disable)\n");
    SessionState* session = &s;
    runtime_set_present_hook([session] {
      const SessionWindowSeams& window = session->seams.window;
      return session_vblank_step(*session, window.poll_input ? window.poll_input : std::function<HostActions()>{});
    });
  }
  if (s.replay_active) {
    input_replay_apply(s.replay, *s.ppu, *s.bus);
  } else if (!cfg.window && cfg.frames >= 0 && !s.demo.on && in_place) {
    std::fprintf(stderr,
                 "[velmora:runtime] headless present-in-place ON (unwind at final frame only; "
                 "VELMORA_PRESENT_IN_PLACE=0 to disable)\n");
    gba::GbaPpu* ppu = s.ppu.get();
    const uint64_t base = s.frame_base;
    const uint64_t frames = uint64_t(cfg.frames);
    runtime_set_present_hook([ppu, base, frames] { return ppu->frame_count - base >= frames; });
  }
}

}  // namespace

int session_run_setup(SessionState& s, const RunOptions& options) {
  const GameConfig& cfg = s.cfg;
  setup_frame_outputs(s);
  if (cfg.window && !open_window(s, options)) return 1;
  if (!setup_key_trace(s)) return 1;
  s.step_limit = cfg.steps_set ? (cfg.steps < 0 ? 0 : cfg.steps) : -1;

  // Assist tools, assist script and recording stream; --load-state or a suspend to resume.
  const uint64_t frame_before_load = s.ppu->frame_count;
  const int states_rc = session_states_run_setup(s, options);
  if (states_rc != kSessionContinue) return states_rc;
  s.last_presented_frame = session_states_first_presented_frame(s, frame_before_load);
  s.last_flush_frame = s.ppu->frame_count;
  s.frame_base = s.ppu->frame_count;
  session_choose_composed_frames(s);
  s.demo = demo_input_from_env(cfg.window);

  setup_present_in_place(s);
  if (cfg.window && s.seams.host.host_actions && s.seams.host.host_actions()) s.quit = true;
  std::fflush(stdout);
  return kSessionContinue;
}

}  // namespace velmora
