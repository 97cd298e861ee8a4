/*
 * Joins the session's callback seams to one host window, kept with its pacer and sound buffers in
 * a single process-wide Glue. The install function fills the seam tables; configure then stores a
 * request that open_window reads, so it has to run before open. While the window is up, the frame
 * loop presents pictures, queues sound, polls input and waits on the pacer through that shared
 * state. Closing takes the window controls back from the session, destroys the window and forgets
 * the session pointer, so another run needs a fresh configure.
 */
#include "host/session_host_glue.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/audio_rate.h"
#include "host/host_mixer.h"
#include "platform/platform.h"
#include "session/frame_pacer.h"
#include "session/session_host_actions.h"
#include "session/session_save_states.h"
#include "session/session_seams.h"
#include "session/session_state.h"
#include "session/session_view.h"

namespace velmora {

namespace {

// The session pointer inside request is borrowed: it is set by configure and cleared on a failed
// open or on close. The on_open hook is left in place by close_window, so it also fires for a
// later window.
struct Glue {
  HostWindowHandle handle;
  SessionWindowRequest request;
  // Empty while no window is open, which is why the lambdas test it before use.
  std::optional<FramePacer> pacer;
  // Kept between calls so that queue_audio can reuse the buffer for each block of sound.
  std::vector<int16_t> mix;
  AudioRateAdapter rate;
  std::function<void(HostWindow&)> on_open;
};

// The static is built on first use, so the seam lambdas need no captures and a hook may be stored
// before the install runs.
Glue& glue() {
  static Glue g;
  return g;
}

bool display_present() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as no display.
    if (v && *v) return true;
  }
  return false;
}

// Without a display SDL may still find a driver that shows nothing: the run would go on
// invisibly, and a player could not even close it.
constexpr char kNoDisplayLine[] =
    "[velmora:runtime] no display available (DISPLAY and WAYLAND_DISPLAY are unset): the game needs a "
    "window; run headless with --no-window --frames N (or --tcp PORT for a debug session)\n";

// The window's side of the assist tools and hotkeys. The sound is post-mixed where it is
// queued (queue_audio), so the pump's own mix step stays empty.
SessionWindowControls window_controls() {
  // Each lambda looks up the handle when it is called, so the table holds no pointer to a
  // particular window.
  SessionWindowControls c;
  c.mixer_reset = hostmix_reset;
  c.pacer_reset = [] {
    if (glue().pacer) frame_pacer_reset(*glue().pacer);
  };
  c.wait_while_background = [] { return host_window_wait_while_background(glue().handle); };
  c.assist_tools_enabled = [] { return host_window_assist_tools_enabled(glue().handle); };
  c.fast_forward_multiplier = [] { return host_window_fast_forward_multiplier(glue().handle); };
  c.fullscreen_mode = [] { return host_window_fullscreen_mode(glue().handle); };
  c.set_fullscreen_mode = [](int32_t mode) { host_window_set_fullscreen_mode(glue().handle, mode); };
  c.step_scale = [](int32_t delta) { host_window_step_scale(glue().handle, delta); };
  c.volume = [] { return host_window_volume(glue().handle); };
  c.set_volume = [](int32_t percent) { host_window_set_volume(glue().handle, percent); };
  c.fps_in_title = [] { return host_window_fps_in_title(glue().handle); };
  c.set_fps_in_title = [](bool on) { host_window_set_fps_in_title(glue().handle, on); };
  return c;
}

// Creates the window first, then applies bindings, touch policy, margins, mode and volume from the
// stored request. Both failure paths drop the session pointer, so later calls find no session to
// act on.
bool open_window(int width, int height) {
  Glue& g = glue();
  const SessionWindowRequest& r = g.request;
  if (!platform::display_available()) {
    std::fputs(kNoDisplayLine, stderr);
    g.request.session = nullptr;
    return false;
  }
  if (!host_window_create(g.handle, r.scale, width, height, r.title.c_str(),
                          r.screen.empty() ? nullptr : r.screen.c_str(), r.linear_filter, r.sharp_filter,
                          r.resize_driven, r.resizable)) {
    g.request.session = nullptr;  // the host layer has said why, in one line
    return false;
  }
  host_window_load_key_bindings(g.handle, r.program_folder.c_str(), r.assist_tools_default,
                                r.fast_forward_default);
  // The window pointer is followed only after creation has succeeded.
  HostWindow& w = *g.handle.window;
  host_window_set_touch_policy(g.handle, r.touch_mapper, r.touch_claims, r.touch_pad_default, r.touch_emulation);
  host_window_load_touch_settings(g.handle, r.program_folder.c_str());
  host_window_set_overlay_hook(g.handle, r.overlay_hook);
  host_window_set_view_margins(g.handle, int32_t(r.margins[0]), int32_t(r.margins[1]), int32_t(r.margins[2]),
                               int32_t(r.margins[3]));
  // Zero leaves the mode the window was created with.
  if (r.fullscreen != 0) host_window_set_fullscreen_mode(g.handle, r.fullscreen);
  host_window_set_volume(g.handle, r.volume);
  host_window_set_fps_in_title(g.handle, r.show_fps_in_title);
  frame_pacer_restart(g.pacer);
  // The session gets its controls once the window and pacer exist, and before the hook runs, so
  // the hook sees a finished setup.
  if (r.session) r.session->states.window = window_controls();
  if (g.on_open) g.on_open(w);
  return true;
}

void close_window() {
  Glue& g = glue();
  // The controls are emptied before the window is destroyed, so the session is not left with
  // callbacks into a window that is gone. The session must still be alive here.
  if (g.request.session) g.request.session->states.window = SessionWindowControls{};
  host_window_destroy(g.handle);
  if (g.pacer) {
    frame_pacer_close(*g.pacer);
    g.pacer.reset();
  }
  g.request.session = nullptr;
}

// Resamples a block to the host rate, mixes the host's sound into it in place, then queues it.
// Without a window, samples or a count, the block is dropped.
void queue_audio(const int16_t* samples, size_t count) {
  Glue& g = glue();
  if (!g.handle.window || !samples || count == 0) return;
  // The sound unit's rate follows its bias register; the output takes 65,536 Hz.
  uint32_t rate = kHostAudioRate;
  // The rate is 16,777,216 divided by the cycles per sample: 512 cycles give 32,768 Hz and 256
  // give 65,536 Hz. A missing session or bus, or a zero count, keeps the host rate and avoids a
  // division by zero.
  if (const SessionState* s = g.request.session; s && s->bus && s->bus->apu.cycles_per_sample)
    rate = 16777216u / s->bus->apu.cycles_per_sample;
  audio_rate_convert(g.rate, samples, count, rate, g.mix);
  // The mix comes after the conversion because the converted block may differ in length and rate
  // from the input.
  hostmix_mix(g.mix.data(), g.mix.size());
  host_window_queue_audio(g.handle, g.mix.data(), g.mix.size());
}

HostActions poll_input() { return host_window_poll_input(glue().handle); }

// One poll handed to the session's pump; true asks the loop to quit.
bool host_actions() {
  SessionState* s = glue().request.session;
  const HostActions a = poll_input();
  // With no session there is nobody to take the actions, so only the quit request is passed on.
  // Otherwise the session handles them and its own quit flag decides.
  if (!s) return a.quit;
  session_host_actions(*s, a);
  return s->quit;
}

}  // namespace

void session_host_glue_install(SessionSeams& session_seams, const SessionHostGlueOptions& options) {
  SessionHostSeams& seams = session_seams.host;
  seams = SessionHostSeams{};
  seams.open = open_window;
  seams.wait_event = [](int timeout_ms) {
    SDL_PumpEvents();
    // The null event pointer makes SDL leave the event in its queue, so the next input poll still
    // receives it. False means the timeout passed or the wait failed.
    return SDL_WaitEventTimeout(nullptr, timeout_ms) == 1;
  };
  seams.overlay_drawn = [] {
    const HostWindow* w = glue().handle.window;
    return w && (w->overlay_hook || w->touch_controls || w->game_policy || w->mouse_emulation);
  };
  seams.present = [](const uint8_t* frame, int width, int height) {
    // The last argument is the row length in bytes: three bytes a pixel with no padding, so a 240
    // pixel row takes 720.
    host_window_present(glue().handle, frame, width, height, width * 3);
  };
  seams.queue_audio = queue_audio;
  seams.host_actions = host_actions;
  seams.wait_frame = [] {
    if (glue().pacer) frame_pacer_wait(*glue().pacer);
  };
  seams.close = close_window;

  SessionWindowSeams& window = session_seams.window;
  window = SessionWindowSeams{};
  // Copies the whole request, so the caller's strings need not outlive the call, but the session
  // it points to must.
  window.configure = [](const SessionWindowRequest& r) { glue().request = r; };
  window.drawable_size = [](int32_t* w, int32_t* h) { return host_window_drawable_size(glue().handle, w, h); };
  window.resize_frame = [](int32_t w, int32_t h) { return host_window_resize_frame(glue().handle, w, h); };
  window.set_view_margins = [](uint32_t l, uint32_t r, uint32_t t, uint32_t b) {
    host_window_set_view_margins(glue().handle, int32_t(l), int32_t(r), int32_t(t), int32_t(b));
  };
  window.set_portrait_top_anchor = [](bool on) { host_window_set_portrait_top_anchor(glue().handle, on); };
  window.px_per_mm = [] { return host_window_px_per_mm(glue().handle); };
  window.touch_pad_visible = [] { return host_window_touch_pad_visible(glue().handle); };
  window.poll_input = poll_input;
  window.pump_events = [] {
    if (glue().handle.window) SDL_PumpEvents();
  };

  // The box has no parent window, so it can report an error before a window opens or after it has
  // closed.
  if (options.message_box_ui && display_present()) {
    platform::set_message_box_ui([](const std::string& title, const std::string& text) {
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
    });
  }
}

HostWindow* session_host_glue_window() { return glue().handle.window; }

void session_host_glue_on_open(std::function<void(HostWindow&)> hook) { glue().on_open = std::move(hook); }

}  // namespace velmora
