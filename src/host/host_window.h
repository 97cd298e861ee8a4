// The SDL side of a windowed session: window, renderer and frame texture, audio output,
// one game controller, gyro sensors, LCD colour table, key bindings and present statistics.
// Every host_window_ operation takes the session's handle and does nothing (or returns the
// stated default) when it holds no window, so headless runs can call them unconditionally.
#pragma once

#include <SDL.h>

#include <bitset>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_overlay.h"
#include "host/lcd_colour.h"
#include "host/present_cadence.h"
#include "host/resampler.h"
#include "host/touch_pad.h"
#include "session/host_actions.h"

namespace velmora {

struct HostWindow;

struct HostWindowHandle {
  bool created = false;
  HostWindow* window = nullptr;
};

struct HostHotkey {
  int32_t key = 0;    // SDL keycode; 0 unbound
  uint16_t mods = 0;  // KMOD_CTRL / KMOD_ALT / KMOD_SHIFT classes
};

enum HostHotkeyIndex : int {
  kHotkeyFullscreen = 0,
  kHotkeyPause,
  kHotkeyTurbo,
  kHotkeyWindowBigger,
  kHotkeyWindowSmaller,
  kHotkeyVolumeUp,
  kHotkeyVolumeDown,
  kHotkeyDisplayPerf,
  kHotkeySolarBrighter,
  kHotkeySolarDimmer,
  kHotkeySolarLive,
  kHotkeyCount
};

// Held input, sampled once per poll. The default reads SDL; tests replace members to feed
// keyboard, controller and sensor state directly.
struct HostInputSource {
  std::function<bool(int scancode)> key_down;
  std::function<uint16_t()> mod_state;
  std::function<bool()> pad_attached;  // a controller is open and attached
  std::function<bool(int button)> pad_button;
  std::function<int16_t(int axis)> pad_axis;
  std::function<bool(float xyz[3])> pad_gyro;     // false without an enabled controller gyro
  std::function<bool(float xyz[3])> device_gyro;  // false without a device gyro
  std::function<uint32_t(int* dx)> mouse;         // button mask; x motion since the last call
};

using HostOverlayHook = std::function<void(HostOverlay&)>;

struct HostWindow {
  SDL_Window* sdl_window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame_texture = nullptr;
  SDL_Texture* sharp_target = nullptr;
  int32_t sharp_target_w = 0;
  int32_t sharp_target_h = 0;
  bool sharp_warned = false;
  SDL_AudioDeviceID audio_device = 0;
  SDL_GameController* controller = nullptr;
  int32_t controller_id = -1;
  bool controller_gyro = false;
  SDL_Sensor* device_gyro = nullptr;
  bool device_gyro_logged = false;

  // On-screen touch pad and touch policy (host/touch_pad.h).
  PadFinger fingers[kPadFingers];
  bool touch_controls = false;     // the pad is available
  bool pad_visible = false;
  bool pad_visible_saved = false;  // from config.ini or the user's toggle
  bool toggle_saved = false;
  float toggle_x = 0;  // toggle centre, fractions of the safe area
  float toggle_y = 0;
  std::string settings_dir;  // folder of the config.ini holding [Touch]
  bool game_policy = false;  // the game owns touch input
  uint32_t claims = 0;
  bool mouse_emulation = false;

  float px_per_mm = 3.7795277f;
  HostInsets safe_insets;
  int32_t view_margins[4] = {0, 0, 0, 0};  // left, right, top, bottom
  int32_t drawable_w = 0;
  int32_t drawable_h = 0;
  HostLayout layout;
  HostOverlayHook overlay_hook;
  bool portrait_top_anchor = false;
  bool in_background = false;

  // Audio (pull mode through the resampler, or the direct queue).
  Resampler resampler;
  bool resampler_ready = false;
  SDL_mutex* audio_mutex = nullptr;
  bool audio_direct = false;
  bool audio_running = false;
  int32_t audio_rate = 65536;
  uint64_t direct_pushes = 0;
  uint64_t direct_samples = 0;
  uint64_t direct_underruns = 0;
  uint64_t direct_dropped = 0;  // samples refused because the queue was at its bound
  uint64_t probe_samples = 0;
  uint64_t probe_nonzero = 0;
  double probe_sum_squares = 0;
  int32_t probe_peak = 0;
  uint32_t queue_min = 4294967295u;
  uint32_t queue_max = 0;

  std::unique_ptr<LcdColourLut> lcd;
  std::vector<uint8_t> lcd_scratch;
  int32_t view_w = 240;
  int32_t view_h = 160;
  bool extended_view = false;
  bool resize_driven = false;
  bool resizable = false;
  bool linear = false;
  bool sharp = false;

  int32_t player_keys[10] = {27, 29, 229, 40, 79, 80, 82, 81, 25, 6};
  HostHotkey hotkeys[kHotkeyCount];
  // Keys held as part of a hotkey chord: the game does not see them until they are let go,
  // also when the modifier is let go first.
  std::bitset<SDL_NUM_SCANCODES> hotkey_taken;
  int32_t assist_rewind_key = 30;
  int32_t assist_fast_key = 31;
  int32_t assist_rewind_pad = 109;
  int32_t assist_fast_pad = 111;
  bool assist_tools = true;
  int32_t fast_forward_multiplier = 4;
  bool rewind_held = false;
  uint32_t rewind_next_ms = 0;

  int32_t scale = 3;
  int32_t fullscreen_mode = 0;
  int32_t volume = 100;
  std::vector<int16_t> volume_scratch;
  bool fps_in_title = false;
  std::string title;
  uint32_t fps_last_ms = 0;
  int32_t fps_frames = 0;
  PresentCadence cadence;

  HostInputSource input;
  std::function<uint32_t()> clock_ms;  // SDL_GetTicks unless a test replaces it
  // Called with the composed picture just before it is presented (screenshots, frame dumps).
  std::function<void(HostWindow&)> before_present;
};

// Creation and teardown.
bool host_window_create(HostWindowHandle& handle, int32_t scale, int32_t view_w, int32_t view_h,
                        const char* title, const char* screen_mode, bool linear, bool sharp,
                        bool resize_driven, bool resizable);
void host_window_destroy(HostWindowHandle& handle);

// Window controls.
void host_window_step_scale(HostWindowHandle& handle, int32_t delta);
void host_window_set_fullscreen_mode(HostWindowHandle& handle, int32_t mode);
int32_t host_window_fullscreen_mode(const HostWindowHandle& handle);
void host_window_set_volume(HostWindowHandle& handle, int32_t percent);
int32_t host_window_volume(const HostWindowHandle& handle);
void host_window_set_fps_in_title(HostWindowHandle& handle, bool on);
bool host_window_fps_in_title(const HostWindowHandle& handle);
bool host_window_assist_tools_enabled(const HostWindowHandle& handle);
int32_t host_window_fast_forward_multiplier(const HostWindowHandle& handle);
float host_window_px_per_mm(const HostWindowHandle& handle);
void host_window_set_view_margins(HostWindowHandle& handle, int32_t left, int32_t right,
                                  int32_t top, int32_t bottom);
void host_window_set_portrait_top_anchor(HostWindowHandle& handle, bool on);
void host_window_set_overlay_hook(HostWindowHandle& handle, HostOverlayHook hook);
void host_window_log_display_mode(SDL_Window* sdl_window, const char* word);

// Presentation. The frame is RGB888, width x height pixels, rows `stride` bytes apart; a
// frame whose size is not the window's view size is refused (logged once per size).
void host_window_present(HostWindowHandle& handle, const uint8_t* frame, int32_t width,
                         int32_t height, int32_t stride);
HostLayout host_window_layout(HostWindow& window, int32_t* drawable_w, int32_t* drawable_h);
// The layout rule alone, for a drawable of W x H (plain, extended or resize-driven view).
HostLayout host_layout_for(const HostWindow& window, int32_t W, int32_t H);
bool host_window_ensure_sharp_target(HostWindow& window, int32_t factor);
bool host_window_resize_frame(HostWindowHandle& handle, int32_t view_w, int32_t view_h);
bool host_window_drawable_size(HostWindowHandle& handle, int32_t* w, int32_t* h);
// Forgets the cached VELMORA_FORCE_DRAWABLE value (tests).
void host_window_reset_forced_drawable();

// Overlay pass over the presented picture (used by presentation; tests may call it).
void host_window_run_overlay(HostWindow& window, const HostOverlayHook& hook);

// Input.
HostActions host_window_poll_input(HostWindowHandle& handle);
bool host_window_wait_while_background(HostWindowHandle& handle);
void host_window_open_first_controller(HostWindow& window);
bool host_window_open_controller(HostWindow& window, int device_index);
HostInputSource host_input_source_sdl(HostWindow& window);
void host_window_set_input_source(HostWindowHandle& handle, HostInputSource source);
// Controller input code: 1..99 button code-1; 100+ axis (code-100)/2, odd = positive.
bool host_pad_code_active(const HostInputSource& input, int32_t code);

// Key bindings and host settings files (folder holding keybinds.ini and config.ini).
void host_window_load_key_bindings(HostWindowHandle& handle, const char* dir, bool assist_tools,
                                   int32_t fast_forward_multiplier);
HostHotkey host_hotkey_parse(const char* text);
void host_window_default_bindings(HostWindow& window);

// Audio.
bool host_window_open_audio(HostWindow& window);
void host_window_queue_audio(HostWindowHandle& handle, const int16_t* samples, size_t count);
void audio_pull_callback(void* userdata, Uint8* stream, int len);
// Largest number of bytes the direct queue may hold; a block that would pass it is dropped.
constexpr uint32_t kDirectQueueBoundBytes = 32768;  // 250 ms at 65,536 Hz mono S16

}  // namespace velmora
