#include "session/session_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "diagnostics/frame_dump.h"
#include "diagnostics/frame_phase.h"
#include "diagnostics/scripted_input.h"
#include "diagnostics/wram_trace.h"
#include "diagnostics/widescreen_sidecar.h"
#include "gba/apu.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "platform/clock.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/yield.h"
#include "session/session_host_actions.h"
#include "session/session_seams.h"
#include "session/session_view.h"

namespace velmora {

namespace {

constexpr uint64_t kFlushIntervalFrames = 60;

// The sidecar once per new frame: the active update while it drives a widened view, the
// passive capture while it only watches.
void sidecar_frame(SessionState& s) {
  if (!ws_sidecar_armed() || s.ppu->frame_count == s.last_sidecar_frame) return;
  s.last_sidecar_frame = s.ppu->frame_count;
  if (!ws_sidecar_active()) ws_sidecar_capture_tilemaps();
  else if (gba::ppu_frame_width(*s.ppu) > 240) ws_sidecar_refresh();
}

}  // namespace

int64_t session_phase_stamp(const SessionState& s) {
  return frame_phase_on(s.phase) ? platform::steady_now_ns() : 0;
}

void session_fill_frame(SessionState& s, uint8_t* out, bool compose_anew) {
  if (!compose_anew && s.ppu->frame_ready) {
    std::memcpy(out, s.ppu->front_frame, gba::ppu_frame_bytes(*s.ppu));
    return;
  }
  gba::GbaBus& bus = *s.bus;
  gba::ppu_render_frame(*s.ppu, out, gba::io_read16(bus.io, gba::kIoDispcnt), bus.io.regs, bus.vram, bus.oam,
                        bus.palette);
}

bool session_prepare_frame(SessionState& s) {
  // Fast-forward at N renders, presents and paces only every N-th frame.
  const uint64_t n = uint64_t(std::clamp<int32_t>(s.states.fast_forward_multiplier, 2, 10));
  if (s.states.fast_forward && s.ppu->frame_count % n != 0) return false;
  // Resize-driven view: the window's drawable size may ask for other margins.
  const bool view_changed = session_resize_view(s.view_context);
  s.frame_buffer.resize(gba::ppu_frame_bytes(*s.ppu));
  session_fill_frame(s, s.frame_buffer.data(), view_changed);
  return true;
}

// The per-frame work of a windowed run once the slice returns.
void session_window_frame_work(SessionState& s) {
  const SessionHostSeams& host = s.seams.host;
  // Fast-forward shows only every N-th frame: the others are not composed at all.
  s.ppu->compose_every = s.states.fast_forward ? uint32_t(std::clamp<int32_t>(s.states.fast_forward_multiplier, 2, 10)) : 1;
  if (++s.slices_since_host_step > 511) {
    if (host.host_actions && host.host_actions()) s.quit = true;
    s.slices_since_host_step = 0;
  }
  const uint64_t f = s.ppu->frame_count;
  if (f == s.last_presented_frame) return;

  const SessionSaveStates& st = s.states;
  const int64_t t0 = session_phase_stamp(s);
  const bool rendered = session_prepare_frame(s);
  const int64_t t1 = session_phase_stamp(s);
  const int width = int(gba::ppu_frame_width(*s.ppu));
  const int height = int(gba::ppu_frame_height(*s.ppu));
  if (rendered && host.present) host.present(s.frame_buffer.data(), width, height);

  // The dump takes the buffer as it is, also when fast-forward skipped this frame.
  if (!s.framedump_dir.empty() && f >= s.framedump_start && s.framedumps_written < s.framedump_count &&
      s.frame_buffer.size() == size_t(width) * size_t(height) * 3) {
    char path[512];
    std::snprintf(path, sizeof path, "%s/f_%06llu.png", s.framedump_dir.c_str(),
                  static_cast<unsigned long long>(f));
    diag_write_png(path, s.frame_buffer.data(), width, height);
    gba::GbaBus& bus = *s.bus;
    std::fprintf(stderr,
                 "framedump f=%llu DISPCNT=%04X BG2CNT=%04X BLDCNT=%04X BLDALPHA=%04X BLDY=%04X WIN0=%04X "
                 "WIN1=%04X WINOUT=%04X PAL0=%04X\n",
                 static_cast<unsigned long long>(f), session_read_io16(bus, 0x000), session_read_io16(bus, 0x00C),
                 session_read_io16(bus, 0x050), session_read_io16(bus, 0x052), session_read_io16(bus, 0x054),
                 session_read_io16(bus, 0x040), session_read_io16(bus, 0x042), session_read_io16(bus, 0x04A),
                 unsigned(bus.palette[0] | (bus.palette[1] << 8)));
    if (++s.framedumps_written >= s.framedump_count) s.quit = true;
  }
  const int64_t t2 = session_phase_stamp(s);

  // Sound of a fast-forwarded stretch is dropped.
  const size_t got = gba::apu_drain_samples(s.bus->apu, s.sound_buffer.data(), s.sound_buffer.size());
  if (got > 0 && !st.fast_forward && host.queue_audio) host.queue_audio(s.sound_buffer.data(), got);
  const int64_t t3 = session_phase_stamp(s);

  if (host.host_actions && host.host_actions()) s.quit = true;
  const int64_t t4 = session_phase_stamp(s);
  s.slices_since_host_step = 0;
  s.last_presented_frame = f;
  if (rendered) {
    ++s.frames_presented;
    if (s.cfg.frames >= 0 && s.frames_presented >= s.cfg.frames) s.quit = true;
    if (host.wait_frame) host.wait_frame();
  }
  if (frame_phase_on(s.phase)) frame_phase_record(s.phase, f, t0, t1, t2, t3, t4, session_phase_stamp(s));
}

// Paused with a window: the last frame is shown when the pause begins and again only when
// the window needs it (an input or window event came: expose, resize, a hotkey that changes
// what is drawn; a few times a second while a time-driven overlay is drawn); otherwise the
// loop sleeps in the host's event wait. Presenting every 10 ms cost as much as running under
// a software renderer (30-40 % of a core); waiting costs well under 5 % (tools/bench_pause).
void session_paused_wait(SessionState& s) {
  constexpr int kIdleWaitMs = 500;     // the longest wait: host actions still run twice a second
  constexpr int kOverlayWaitMs = 100;  // redraws of a time-driven overlay: 10 a second
  const SessionHostSeams& host = s.seams.host;
  bool redraw = true;
  while (s.states.paused && !s.quit) {
    if (host.host_actions && host.host_actions()) s.quit = true;
    if (!s.states.paused || s.quit) break;
    const size_t bytes = gba::ppu_frame_bytes(*s.ppu);
    if (redraw && host.present && s.frame_buffer.size() == bytes)
      host.present(s.frame_buffer.data(), int(gba::ppu_frame_width(*s.ppu)), int(gba::ppu_frame_height(*s.ppu)));
    if (!host.wait_event) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const bool overlay = host.overlay_drawn && host.overlay_drawn();
    redraw = host.wait_event(overlay ? kOverlayWaitMs : kIdleWaitMs) || overlay;
  }
}

namespace {

// What the loop's answer to a bridged run's slice end needs.
struct SliceEndQuiet {
  SessionState& s;
  const RunOptions& options;
  bool frame_limited;
  uint64_t frame_limit;
  uint64_t& slices;
};

// Whether this loop and the slice would do nothing between the slice that ends now and the
// next but count it: no quit, window, key record or break address; this frame's work done,
// no save flush, frame limit or step limit due. (What the next slice's start acts on, a halt
// or forced interpretation, the run that asks has checked.) When so, counts the slice as
// they do. `again`: only the quit and the count can have changed since the last answer.
bool slice_end_quiet(void* context, bool again) {
  const SliceEndQuiet& q = *static_cast<const SliceEndQuiet*>(context);
  SessionState& s = q.s;
  const uint64_t frame = s.ppu->frame_count;
  if (s.quit) return false;
  if (!again) {
    if (s.window_open || s.states.record_file || q.options.stop_at_pc != 0 || frame != s.last_frame_worked)
      return false;
    if (q.frame_limited && frame - s.frame_base >= q.frame_limit) return false;
    if (s.bus->save_chips.dirty && frame - s.last_flush_frame >= kFlushIntervalFrames) return false;
  }
  if (s.step_limit > 0 && q.slices + 1 >= uint64_t(s.step_limit)) return false;
  SessionCounters& c = *s.slice.counters;
  ++c.steps;
  c.last_seen_frame = frame;
  c.last_step_cycles = 0;
  ++q.slices;
  return true;
}

}  // namespace

void session_main_loop(SessionState& s, const RunOptions& options) {
  if (s.step_limit == 0) return;
  const bool headless = !s.cfg.window;
  const bool frame_limited = headless && s.cfg.frames >= 0;
  const uint64_t frame_limit = frame_limited ? uint64_t(s.cfg.frames) : 0;
  uint64_t slices = 0;
  // The guest stops exactly where the frame limit is reached, however the slices fall.
  g_runtime_stop_frame = frame_limited && frame_limit != 0 ? s.frame_base + frame_limit : 0;
  runtime_attention_refresh();
  struct ClearStopFrame {
    ~ClearStopFrame() {
      g_runtime_stop_frame = 0;
      runtime_attention_refresh();
    }
  } clear_stop_frame;
  // The driver's figures: frames run and host time, however the loop ends.
  struct Stats {
    RunStats* out;
    uint64_t first_frame;
    const gba::GbaPpu* ppu;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Stats() {
      if (!out) return;
      out->frames = ppu->frame_count - first_frame;
      out->loop_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  } stats{options.stats, s.ppu->frame_count, s.ppu.get()};
  // A bridged run that would end its slice only for the next to bridge again at the same
  // place goes on in place while nothing here would happen between the two.
  SliceEndQuiet slice_end{s, options, frame_limited, frame_limit, slices};
  g_runtime_slice_end_hook = {&slice_end_quiet, &slice_end};
  struct ClearSliceEndHook {
    ~ClearSliceEndHook() { g_runtime_slice_end_hook = {}; }
  } clear_slice_end_hook;

  while (!s.quit) {
    if (s.window_open && s.states.paused) {
      session_paused_wait(s);
      if (s.quit) break;
    }
    if (!session_run_slice(s.slice)) break;
    const uint64_t frame = s.ppu->frame_count;
    // The guest's own run ends here: guest code called for the host after it (the sidecar's
    // draws) runs to its return.
    if (frame_limited && frame - s.frame_base >= frame_limit && g_runtime_stop_frame != 0) {
      g_runtime_stop_frame = 0;
      runtime_attention_refresh();
    }
    // Work whose input changes once a frame runs once a frame: a guest that gives a slice
    // back many times a frame (halts, yields) does not pay it each time. Scripted keys are
    // applied at the first slice of their frame, as before.
    if (frame != s.last_frame_worked) {
      s.last_frame_worked = frame;
      if (s.replay_active) input_replay_apply(s.replay, *s.ppu, *s.bus);
      else demo_input_apply(s.demo, *s.ppu, *s.bus);
      sidecar_frame(s);
      if (s.wram_trace.file && frame != s.last_traced_frame) {
        wram_trace_frame(s.wram_trace);
        s.last_traced_frame = frame;
      }
    }
    // Keys the debug server sets can change within a frame: recorded as they change (a
    // record file only; without one this is a single test).
    if (s.window_open) session_window_frame_work(s);
    else if (s.states.record_file) session_record_keys(s);  // windowed runs record from the host pump

    gba::CartridgeSave& chips = s.bus->save_chips;
    if (chips.dirty && frame - s.last_flush_frame >= kFlushIntervalFrames) {
      session_flush_save(s.flush);
      s.last_flush_frame = frame;
    }
    if (frame_limited && frame - s.frame_base >= frame_limit) break;
    if (options.stop_at_pc != 0 && (g_cpu.R[15] & ~1u) == (options.stop_at_pc & ~1u)) {
      s.break_reached = true;
      break;
    }
    ++slices;
    if (s.step_limit > 0 && slices >= uint64_t(s.step_limit)) break;
  }
}

}  // namespace velmora
