/*
 * Carries one polled host record into the console and the session, and wraps that pump in the
 * per-VBlank step. The step prepares and presents a frame, drains the sound, runs the pump,
 * applies a replay's keys and then paces. In the pump, rewind capture and the observer's request
 * come first, then scripted events, keys and hotkeys, and last the slot saves, slot loads and
 * rewind step. The light override is process-wide: the pump moves it, and the sensor's read
 * consults it before the game's provider.
 */
#include "session/session_host_actions.h"
#include "session/session_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "diagnostics/frame_phase.h"
#include "diagnostics/scripted_input.h"
#include "gba/apu.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "session/gyro_calibration.h"
#include "session/run_options.h"
#include "session/session_seams.h"
#include "session/session_state.h"
#include "session/session_view.h"

namespace velmora {

namespace {

constexpr int32_t kRotationLimit = 1536;
constexpr size_t kDrainSamples = 2048;

// Process-wide like the sensor that reads them: the manual override and the game's provider.
int g_solar_index = -1;
gba::SolarLevelProvider g_solar_game_provider;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

float effective_gyro_calibration(const SessionState& s) {
  return gyro_calibration_effective(s.states.options ? s.states.options->gyro_calibration : 1.0f);
}

// With sensitivity and calibration at 1, a captured mouse dx of 10 gives 250, while 100 gives 2500
// and ends at the limit of 1536. A NaN or infinite product sets 0, not the limit.
void apply_rotation(SessionState& s, const HostActions& a) {
  gba::GbaGyro& gyro = s.bus->gyro;
  if (!gyro.enabled_flag) return;
  float x = a.mouse_captured ? float(int64_t(a.mouse_dx) * 25) : -a.gyro_z * 128.0f;
  x *= s.cfg.gyro_sensitivity;
  x *= effective_gyro_calibration(s);
  // Clamp before converting, so a huge or non-finite reading cannot overflow the int.
  int32_t value = 0;
  if (std::isfinite(x)) {
    const float t = std::trunc(x);
    value = t > float(kRotationLimit) ? kRotationLimit : t < -float(kRotationLimit) ? -kRotationLimit : int32_t(t);
  }
  gyro.set_rotation(value);
}

// Index -1 means no override. From there brighter starts at the darkest level and dimmer at the
// brightest; later presses move one step and stop at the ends. Brighter at index 3 prints level
// 5/9, brightness 31.
void apply_light_override(SessionState& s, const HostActions& a) {
  if (!s.bus->solar_sensor.enabled_flag) return;
  if (a.solar_live) {
    g_solar_index = -1;
    std::printf("solar_override=off (%s)\n",
                g_solar_game_provider ? "game provider resumes" : "no provider, sensor dark");
    std::fflush(stdout);
    return;
  }
  // Neither pressed, or both at once, leaves the level alone.
  if (a.solar_brighter == a.solar_dimmer) return;
  if (a.solar_brighter) g_solar_index = g_solar_index < 0 ? 0 : std::min(g_solar_index + 1, 8);
  else g_solar_index = g_solar_index < 0 ? 8 : std::max(g_solar_index - 1, 0);
  std::printf("solar_level=%d/9 brightness=%u (override; SolarLive releases)\n", g_solar_index + 1,
              unsigned(kSolarOverrideLevels[g_solar_index]));
  std::fflush(stdout);
}

// Window controls may be empty functions, and calling an empty std::function throws, so each is
// tested before its call.
void apply_hotkeys(SessionState& s, const HostActions& a) {
  const SessionWindowControls& w = s.states.window;
  if (a.toggle_fullscreen) {
    // Leaving fullscreen is mode 0; entering uses the configured mode, or 1 when the configured
    // one is 0.
    int32_t mode = s.cfg.fullscreen != 0 ? s.cfg.fullscreen : 1;
    if (w.fullscreen_mode && w.fullscreen_mode() != 0) mode = 0;
    if (w.set_fullscreen_mode) w.set_fullscreen_mode(mode);
  }
  if (a.window_bigger && w.step_scale) w.step_scale(+1);
  if (a.window_smaller && w.step_scale) w.step_scale(-1);
  // The host clamps the volume to 0..100.
  const auto volume = [&w] { return w.volume ? w.volume() : 100; };
  if (a.volume_up && w.set_volume) w.set_volume(volume() + 10);
  if (a.volume_down && w.set_volume) w.set_volume(volume() - 10);
  if (a.toggle_fps && w.set_fps_in_title) w.set_fps_in_title(!(w.fps_in_title && w.fps_in_title()));
  if (a.toggle_pause) {
    s.states.paused = !s.states.paused;
    if (!s.states.paused && w.pacer_reset) w.pacer_reset();
  }
}

}  // namespace

// A cleared bit is a pressed key, so the AND merges both sources: 0x3FE and 0x3F7 record 0x3F6,
// two keys down. recorded_any makes the first call write whatever the keys are.
void session_record_keys(SessionState& s) {
  SessionSaveStates& st = s.states;
  if (!st.record_file) return;
  const gba::GbaIo& io = s.bus->io;
  const uint16_t k = uint16_t(io.keys_host & io.keys_override & 0x3FF);
  if (st.recorded_any && k == st.last_recorded_keys) return;
  std::fprintf(st.record_file, "%llu,0x%04X\n", ull(s.ppu->frame_count), unsigned(k));
  std::fflush(st.record_file);
  st.recorded_any = true;
  st.last_recorded_keys = k;
}

void solar_override_setup(gba::SolarLevelProvider game_provider) {
  g_solar_index = -1;
  g_solar_game_provider = std::move(game_provider);
}

int solar_override_index() { return g_solar_index; }

uint8_t solar_override_read(gba::GbaSolarSensor& sensor) {
  if (g_solar_index >= 0 && g_solar_index <= 8) return kSolarOverrideLevels[g_solar_index];
  if (g_solar_game_provider) return g_solar_game_provider(sensor);
  return 0;
}

void session_serve_observer_request(SessionState& s, ObserverStateRequest& request) {
  request.error.clear();
  if (request.load) {
    request.ok = session_load_state(s, request.path, &request.error);
    if (request.ok) {
      // One below the current frame makes the next presented-frame test differ, so the loaded
      // picture is shown even if its number was shown before.
      s.last_presented_frame = s.ppu->frame_count - 1;
      if (s.states.window.pacer_reset) s.states.window.pacer_reset();
    }
  } else {
    request.ok = session_save_state(s, request.path, &request.error);
  }
  std::printf("observer_savestate_%s path=\"%s\" ok=%d\n", request.load ? "loaded" : "saved", request.path.c_str(),
              request.ok ? 1 : 0);
  std::fflush(stdout);
}

void session_observe_stop(SessionState& s) {
  // The server goes first, so its thread has ended before the pump is dropped.
  s.observe_server.reset();
  s.observer_pump = nullptr;
}

void session_host_actions(SessionState& s, const HostActions& a) {
  if (!s.cfg.window) return;
  SessionSaveStates& st = s.states;

  session_rewind_capture(s);
  if (s.observer_pump) s.observer_pump(s);
  ++st.pump_count;

  int32_t save_slot = a.save_slot;
  int32_t load_slot = a.load_slot;
  bool rewind = a.rewind_step;
  // Events must be in frame order, since the first one not yet due ends the loop. A scripted slot
  // replaces the polled one, and the last due event wins.
  while (st.script_next < st.script.size() && st.script[st.script_next].frame <= st.pump_count) {
    const AssistEvent& e = st.script[st.script_next++];
    switch (e.kind) {
      // Stays on over later pumps until a kAssistFastOff event, while the polled fast-forward
      // counts for its own pump.
      case kAssistFastOn: st.script_fast = true; break;
      case kAssistFastOff: st.script_fast = false; break;
      case kAssistSave: save_slot = e.slot; break;
      case kAssistLoad: load_slot = e.slot; break;
      case kAssistRewind: rewind = true; break;
      default: break;
    }
    std::printf("assist_script_event pump=%llu action=%s\n", ull(e.frame), e.text.c_str());
    std::fflush(stdout);
  }
  const bool fast_request = a.fast_forward || st.script_fast;

  // A replay supplies its own keys, so the polled ones are not written then. Otherwise a key held
  // in either the window or the observer's mask reads as pressed.
  if (!s.replay_active) {
    s.window_keys = a.keyinput;
    gba::io_set_keys(s.bus->io, uint16_t(a.keyinput & s.observer_keys));
  }
  apply_rotation(s, a);
  session_record_keys(s);
  if (a.quit) s.quit = true;
  if (a.entering_background || a.terminating) session_suspend(s, a.terminating);
  apply_light_override(s, a);

  const bool gate = session_assist_gate_open(s);
  const int32_t n = st.window.fast_forward_multiplier ? st.window.fast_forward_multiplier() : 4;
  st.fast_forward_multiplier = n < 2 ? 2 : n > 10 ? 10 : n;
  st.fast_forward = gate && fast_request;

  apply_hotkeys(s, a);

  if (gate) {
    // Save comes before load, so a request for both on one slot loads the state just saved. Slot 0
    // means no request.
    if (save_slot != 0) session_slot_save(s, save_slot);
    if (load_slot != 0) session_slot_load(s, load_slot);
  }
  if (rewind) session_rewind_step(s);
}

bool session_vblank_step(SessionState& s, const std::function<HostActions()>& poll) {
  const uint64_t f = s.ppu->frame_count;
  if (f == s.last_presented_frame) return s.quit;
  SessionSaveStates& st = s.states;
  const SessionHostSeams& host = s.seams.host;

  const int64_t t0 = session_phase_stamp(s);
  const bool rendered = session_prepare_frame(s);
  const int64_t t1 = session_phase_stamp(s);
  if (rendered && host.present)
    host.present(s.frame_buffer.data(), int(gba::ppu_frame_width(*s.ppu)), int(gba::ppu_frame_height(*s.ppu)));
  const int64_t t2 = session_phase_stamp(s);

  // The drain may write up to kDrainSamples values, so the buffer must hold that many first.
  if (s.sound_buffer.size() < kDrainSamples) s.sound_buffer.assign(kDrainSamples, 0);
  // Drained in fast-forward too, so that stretch's sound is dropped instead of waiting in the APU.
  const size_t got = gba::apu_drain_samples(s.bus->apu, s.sound_buffer.data(), kDrainSamples);
  if (got > 0 && !st.fast_forward) {
    if (st.window.mix) st.window.mix(s.sound_buffer.data(), got);
    if (host.queue_audio) host.queue_audio(s.sound_buffer.data(), got);
  }
  const int64_t t3 = session_phase_stamp(s);

  const uint64_t loads_before = g_state_load_count;
  session_host_actions(s, poll ? poll() : HostActions{});
  if (s.replay_active) input_replay_apply(s.replay, *s.ppu, *s.bus);
  const int64_t t4 = session_phase_stamp(s);

  // A state loaded by this pump set the last presented frame below its own frame so that
  // frame is shown next; keep that.
  if (g_state_load_count == loads_before) s.last_presented_frame = f;
  if (rendered) {
    ++s.frames_presented;
    // Counts shown frames, not emulated ones: with fast-forward at 4, a limit of 60 spans about
    // 240 guest frames. A negative limit means none.
    if (s.cfg.frames >= 0 && s.frames_presented >= s.cfg.frames) s.quit = true;
    if (host.wait_frame) host.wait_frame();
  }
  if (frame_phase_on(s.phase)) frame_phase_record(s.phase, f, t0, t1, t2, t3, t4, session_phase_stamp(s));
  return s.quit;
}

}  // namespace velmora
