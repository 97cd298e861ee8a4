// Input poll: SDL events for hotkeys, slots and life events, then sampled held input
// (keyboard, controller, touch pad, mouse, gyros, assist keys) through the input source.
#include <cmath>
#include <cstdio>

#include "host/host_window.h"
#include "touch/touch_model.h"

namespace velmora {

namespace {

// Just under half of an axis's full travel of 32767.
constexpr int16_t kAxisThreshold = 16000;
constexpr uint32_t kRewindRepeatMs = 500;

// Compares Ctrl, Alt and Shift as classes: left and right keys are equal, and lock keys do not
// matter. The match is exact, so a Ctrl hotkey does not fire while Ctrl and Shift are both held.
bool same_mod_classes(uint16_t bound, uint16_t held) {
  const uint16_t classes[3] = {KMOD_CTRL, KMOD_ALT, KMOD_SHIFT};
  for (uint16_t c : classes)
    if (((bound & c) != 0) != ((held & c) != 0)) return false;
  return true;
}

// While one of these is on, finger events are routed, the touch model is ticked, and the left
// mouse button no longer captures the mouse.
bool any_touch_mode(const HostWindow& w) {
  return w.touch_controls || w.game_policy || w.mouse_emulation;
}

// A ready-made gesture from the host (the back key, a right or middle click).
void push_host_gesture(uint8_t kind, uint8_t fingers, uint8_t source) {
  // The gesture starts zeroed and gets no position, so its coordinates stay 0.
  TouchGesture g{};
  g.kind = kind;
  g.t_ms = uint32_t(touch_now_ms());
  g.fingers = fingers;
  g.source = source;
  touch_push_gesture(touch_model(), g);
}

// A right or middle click while the mouse stands in for fingers: a two- or three-finger tap
// at the click, in drawable pixels and game-view units.
void push_click_gesture(const HostWindow& w, const SDL_MouseButtonEvent& b, uint8_t kind, uint8_t fingers) {
  // Clicks arrive in window units, which differ from drawable pixels on high-density displays:
  // with a window 720 wide and a drawable 1440 wide, x = 100 becomes 200. A missing or zero-sized
  // window gives 0.
  int ww = 0, wh = 0;
  if (w.sdl_window) SDL_GetWindowSize(w.sdl_window, &ww, &wh);
  const float dx = ww >= 1 ? float(b.x) * float(w.drawable_w) / float(ww) : 0.0f;
  const float dy = wh >= 1 ? float(b.y) * float(w.drawable_h) / float(wh) : 0.0f;
  TouchGesture g{};
  g.kind = kind;
  g.t_ms = uint32_t(touch_now_ms());
  g.fingers = fingers;
  g.source = kTouchSourceMouse;
  g.drawable_x = g.drawable_start_x = dx;
  g.drawable_y = g.drawable_start_y = dy;
  const HostLayout& v = w.layout;
  // Without a valid layout the view coordinates stay 0 and start_in_view false. For a picture at x
  // = 40, 720 wide, showing a 240-pixel view, a drawable x of 400 maps to (400 - 40) * 240 / 720 =
  // 120.
  if (v.w > 0 && v.h > 0 && w.view_w > 0 && w.view_h > 0) {
    g.x = g.start_x = (dx - float(v.x)) * float(w.view_w) / float(v.w);
    g.y = g.start_y = (dy - float(v.y)) * float(w.view_h) / float(v.h);
    // The right and bottom edges are exclusive. A click beside the picture is still pushed, only
    // with this flag false.
    g.start_in_view = g.x >= 0 && g.y >= 0 && g.x < float(w.view_w) && g.y < float(w.view_h);
  }
  touch_push_gesture(touch_model(), g);
}

// Must reset the pointer, because host_window_open_controller refuses to open a pad while one is
// held.
void close_controller(HostWindow& w) {
  if (!w.controller) return;
  if (w.controller_gyro) SDL_GameControllerSetSensorEnabled(w.controller, SDL_SENSOR_GYRO, SDL_FALSE);
  SDL_GameControllerClose(w.controller);
  w.controller = nullptr;
  w.controller_id = -1;
  w.controller_gyro = false;
}

// The fixed keys are tested first, each returning at once, so Escape and F1 to F9 never get as far
// as the hotkey table in this function.
void handle_key(HostWindow& w, const SDL_KeyboardEvent& key, HostActions& a) {
  // Auto-repeat is dropped, so holding a key toggles its action once.
  if (key.repeat) return;
  const SDL_Keycode k = key.keysym.sym;
  const uint16_t m = key.keysym.mod;
  if (k == SDLK_AC_BACK || (k == SDLK_BACKSPACE && w.mouse_emulation)) {
    push_host_gesture(kGestureBack, 1, kTouchSourceFinger);
    return;
  }
  if (k == SDLK_ESCAPE) {
    a.quit = true;
    return;
  }
  if (k >= SDLK_F1 && k <= SDLK_F9) {
    // The keycodes run in sequence, so F3 gives slot 3. Shift saves; without Shift the slot is
    // loaded.
    const int slot = static_cast<int>(k - SDLK_F1) + 1;
    if (m & KMOD_SHIFT) {
      a.save_slot = slot;
    } else {
      a.load_slot = slot;
    }
    return;
  }
  // The entries must stay in the order of HostHotkeyIndex. Turbo has none because it acts while
  // held, which fast_forward_held samples.
  bool* const flags[kHotkeyCount] = {&a.toggle_fullscreen, &a.toggle_pause,   nullptr,
                                     &a.window_bigger,     &a.window_smaller, &a.volume_up,
                                     &a.volume_down,       &a.toggle_fps,     &a.solar_brighter,
                                     &a.solar_dimmer,      &a.solar_live};
  // A match does not end the search, so two hotkeys bound to the same chord both take effect.
  for (int i = 0; i < kHotkeyCount; ++i) {
    const HostHotkey& hk = w.hotkeys[i];
    if (hk.key == 0 || hk.key != k || !same_mod_classes(hk.mods, m)) continue;
    if (flags[i]) *flags[i] = true;
    if (i == kHotkeySolarLive) break;
  }
}

// Code 0 means unbound, and codes outside 1 to 511 or a source without key_down read as not
// pressed.
bool scancode_down(const HostInputSource& in, int32_t code) {
  return code >= 1 && code <= 511 && in.key_down && in.key_down(code);
}

bool pad_open(const HostInputSource& in) { return in.pad_attached && in.pad_attached(); }

}  // namespace

bool host_pad_code_active(const HostInputSource& in, int32_t code) {
  if (code <= 0) return false;
  if (code < 100) {
    const int button = code - 1;
    if (button >= SDL_CONTROLLER_BUTTON_MAX) return false;
    return in.pad_button && in.pad_button(button);
  }
  // Code 109 gives (109 - 100) / 2 = axis 4, SDL's left trigger, and being odd asks for the
  // positive side; 100 is axis 0 on its negative side.
  const int axis = (code - 100) / 2;
  if (axis >= SDL_CONTROLLER_AXIS_MAX || !in.pad_axis) return false;
  const int16_t v = in.pad_axis(axis);
  return (code & 1) ? v >= kAxisThreshold : v <= -kAxisThreshold;
}

// The lambdas hold the window's address, so it must neither move nor die before the source. They
// read the controller and sensor pointers at each call and so follow a pad that is swapped.
HostInputSource host_input_source_sdl(HostWindow& window) {
  HostWindow* w = &window;
  HostInputSource in;
  // SDL refreshes this array while events are pumped, which is why the poll drains the queue
  // before sampling.
  in.key_down = [](int scancode) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return state && scancode >= 0 && scancode < count && state[scancode] != 0;
  };
  in.mod_state = [] { return static_cast<uint16_t>(SDL_GetModState()); };
  in.pad_attached = [w] { return w->controller && SDL_GameControllerGetAttached(w->controller); };
  in.pad_button = [w](int b) {
    return w->controller &&
           SDL_GameControllerGetButton(w->controller, static_cast<SDL_GameControllerButton>(b)) != 0;
  };
  in.pad_axis = [w](int axis) -> int16_t {
    return w->controller ? SDL_GameControllerGetAxis(w->controller, static_cast<SDL_GameControllerAxis>(axis)) : 0;
  };
  in.pad_gyro = [w](float xyz[3]) {
    return w->controller && w->controller_gyro &&
           SDL_GameControllerGetSensorData(w->controller, SDL_SENSOR_GYRO, xyz, 3) == 0;
  };
  in.device_gyro = [w](float xyz[3]) {
    return w->device_gyro && SDL_SensorGetData(w->device_gyro, xyz, 3) == 0;
  };
  // SDL returns the motion since the previous call, so a second read in the same poll would take
  // motion away from the first.
  in.mouse = [](int* dx) {
    int x = 0, y = 0;
    const Uint32 buttons = SDL_GetRelativeMouseState(&x, &y);
    if (dx) *dx = x;
    return static_cast<uint32_t>(buttons);
  };
  return in;
}

// Holds one controller at a time; false means one is already open, the device is not a game
// controller, or opening failed.
bool host_window_open_controller(HostWindow& w, int device_index) {
  if (w.controller || !SDL_IsGameController(device_index)) return false;
  SDL_GameController* pad = SDL_GameControllerOpen(device_index);
  if (!pad) return false;
  w.controller = pad;
  SDL_Joystick* joy = SDL_GameControllerGetJoystick(pad);
  // The device index can change as pads come and go, so the instance id is kept to recognise this
  // pad when it is removed.
  w.controller_id = joy ? SDL_JoystickInstanceID(joy) : -1;
  // True only if the pad has a gyro and SDL managed to switch it on, so pad_gyro never reads a
  // disabled sensor.
  w.controller_gyro = SDL_GameControllerHasSensor(pad, SDL_SENSOR_GYRO) &&
                      SDL_GameControllerSetSensorEnabled(pad, SDL_SENSOR_GYRO, SDL_TRUE) == 0;
  const char* name = SDL_GameControllerName(pad);
  std::fprintf(stderr, "host_window: controller=%s id=%d gyro=%s\n", name ? name : "unknown",
               w.controller_id, w.controller_gyro ? "enabled" : "unavailable");
  std::fflush(stderr);
  return true;
}

void host_window_open_first_controller(HostWindow& w) {
  if (w.controller) return;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    // A controller that fails to open is passed over and the next one tried.
    if (SDL_IsGameController(i) && host_window_open_controller(w, i)) return;
  }
}

namespace {

// Hands one queued SDL event to what it means: quit and life-cycle flags, keys and hotkeys,
// mouse clicks standing in for gestures, controllers coming and going, fingers.
void take_event(HostWindow& w, const SDL_Event& ev, HostActions& a) {
  switch (ev.type) {
    case SDL_QUIT:
      a.quit = true;
      break;
    case SDL_APP_TERMINATING:
      a.terminating = true;
      a.quit = true;
      break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      // Either of the two background events may come first; the flag makes the pair report
      // entering_background once. host_window_wait_while_background clears it.
      if (!w.in_background) {
        w.in_background = true;
        a.entering_background = true;
      }
      break;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) a.quit = true;
      break;
    case SDL_KEYDOWN:
      handle_key(w, ev.key, a);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also makes mouse events out of touches. Those are skipped, since the finger events
      // already carry the same touch.
      if (w.mouse_emulation && ev.button.which != SDL_TOUCH_MOUSEID) {
        if (ev.button.button == SDL_BUTTON_RIGHT) {
          push_click_gesture(w, ev.button, kGestureTwoFingerTap, 2);
        } else if (ev.button.button == SDL_BUTTON_MIDDLE) {
          push_click_gesture(w, ev.button, kGestureThreeFingerTap, 3);
        }
      }
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // For an added device this field is a device index; for a removed one, below, it is an
      // instance id.
      if (!w.controller) host_window_open_controller(w, ev.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (w.controller && ev.cdevice.which == w.controller_id) {
        close_controller(w);
        // Another pad that is still plugged in takes over at once.
        host_window_open_first_controller(w);
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      if (any_touch_mode(w)) host_window_route_finger(w, ev);
      break;
    default:
      break;
  }
}

// A key pressed with its hotkey's modifiers belongs to the host (Alt+Return toggles the
// full screen, it does not also press Start), and stays the host's until it is let go.
void take_hotkey_keys(HostWindow& w, const HostInputSource& in) {
  const uint16_t mods = in.mod_state ? in.mod_state() : 0;
  for (const HostHotkey& hk : w.hotkeys) {
    if (hk.key == 0 || !same_mod_classes(hk.mods, mods)) continue;
    // Hotkeys are stored as keycodes but held state is read by scancode, so the current keyboard
    // layout decides which physical key is meant.
    const SDL_Scancode sc = SDL_GetScancodeFromKey(hk.key);
    if (sc != SDL_SCANCODE_UNKNOWN && scancode_down(in, sc)) w.hotkey_taken.set(size_t(sc));
  }
  // Release looks at the key alone, not at the modifiers. If Alt is let go before Return, Return
  // stays taken until it is up itself, and the game never sees it as a fresh press.
  for (size_t sc = 0; sc < w.hotkey_taken.size(); ++sc)
    if (w.hotkey_taken.test(sc) && !scancode_down(in, int32_t(sc))) w.hotkey_taken.reset(sc);
}

// KEYINPUT (active low) from the player's keys, the controller's buttons and the touch pad;
// keys the host took for a hotkey are left out.
uint16_t console_keys(HostWindow& w, const HostInputSource& in) {
  // Has to run before the keys are read, so that a chord is hidden in the same poll in which it is
  // first seen.
  take_hotkey_keys(w, in);
  // All ten bits set means nothing is pressed. Each source below only clears bits, so one button
  // held on two sources counts once; bit 0 alone gives 1022.
  uint16_t keys = 1023;
  for (int b = 0; b < 10; ++b) {
    const int32_t sc = w.player_keys[b];
    // The index in player_keys is also the KEYINPUT bit number.
    if (sc != 0 && scancode_down(in, sc) && !(sc < int32_t(w.hotkey_taken.size()) && w.hotkey_taken.test(size_t(sc))))
      keys &= ~(1u << b);
  }
  if (pad_open(in) && in.pad_button) {
    static constexpr struct {
      int button;
      int bit;
    } kPadMap[] = {{SDL_CONTROLLER_BUTTON_A, 0},          {SDL_CONTROLLER_BUTTON_B, 1},
                   {SDL_CONTROLLER_BUTTON_BACK, 2},       {SDL_CONTROLLER_BUTTON_START, 3},
                   {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 8}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 9},
                   {SDL_CONTROLLER_BUTTON_DPAD_UP, 6},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 7},
                   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 4}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 5}};
    for (const auto& m : kPadMap)
      if (in.pad_button(m.button)) keys &= ~(1u << m.bit);
  }
  // Held touch bits are active high, so they are inverted to clear the matching keys; the mask
  // keeps them to the ten key bits.
  if (w.touch_controls) keys &= ~(touch_pad_held_bits(w) & 0x3FF);
  return keys;
}

// Dead zones of the rotation rate (rad/s) below which a sensor counts as still.
constexpr float kDeviceGyroDeadZone = 0.025f;
constexpr float kPadGyroDeadZone = 0.035f;

// Rotation about z: the device's sensor, replaced by the controller's when it has one; never
// a NaN.
float gyro_rate(HostWindow& w, const HostInputSource& in) {
  float rate = 0.0f;
  float xyz[3];
  if (in.device_gyro && in.device_gyro(xyz)) {
    // The dead zone drops sensor noise at rest; a rate exactly at the limit passes.
    rate = std::fabs(xyz[2]) < kDeviceGyroDeadZone ? 0.0f : xyz[2];
    if (rate != 0.0f && !w.device_gyro_logged) {
      std::fprintf(stderr, "host_window: device gyro input active z=%.3f rad/s\n", rate);
      std::fflush(stderr);
      w.device_gyro_logged = true;
    }
  }
  // A successful controller reading replaces the device's even when its own dead zone makes it 0,
  // so a pad lying still silences the device gyro.
  if (pad_open(in) && in.pad_gyro && in.pad_gyro(xyz))
    rate = std::fabs(xyz[2]) < kPadGyroDeadZone ? 0.0f : xyz[2];
  // NaN fails the dead zone comparison and would get through it, so non-finite rates are turned
  // into 0 here.
  return std::isfinite(rate) ? rate : 0.0f;
}

// Fast-forward while the Turbo hotkey (its modifiers matching), the assist key or the
// assist controller input is held.
bool fast_forward_held(const HostWindow& w, const HostInputSource& in) {
  // Sampled rather than taken from key events, so fast-forward ends as soon as the key or a
  // required modifier is released.
  const HostHotkey& turbo = w.hotkeys[kHotkeyTurbo];
  if (turbo.key != 0) {
    const SDL_Scancode sc = SDL_GetScancodeFromKey(turbo.key);
    const uint16_t mods = in.mod_state ? in.mod_state() : 0;
    if (sc != SDL_SCANCODE_UNKNOWN && scancode_down(in, sc) && same_mod_classes(turbo.mods, mods))
      return true;
  }
  if (scancode_down(in, w.assist_fast_key)) return true;
  return pad_open(in) && host_pad_code_active(in, w.assist_fast_pad);
}

// One rewind step when the rewind input goes down, then one every kRewindRepeatMs while it
// stays down.
bool rewind_step_due(HostWindow& w, const HostInputSource& in) {
  bool held = scancode_down(in, w.assist_rewind_key);
  if (!held && pad_open(in)) held = host_pad_code_active(in, w.assist_rewind_pad);
  if (!held) {
    // Clearing the state on release makes the next press step at once, however soon it comes.
    w.rewind_next_ms = 0;
    w.rewind_held = false;
    return false;
  }
  const uint32_t now = w.clock_ms ? w.clock_ms() : SDL_GetTicks();
  // The signed difference keeps the wait right when the 32-bit clock wraps: a step at 4294967196
  // sets the next to 400, and at 4294967290 the difference is 406, so it still waits.
  if (w.rewind_held && static_cast<int32_t>(w.rewind_next_ms - now) > 0) return false;
  // Counted from now, not from the time that was due, so a late poll gives one step and not a
  // burst. Held from 1000 with timely polls, it steps at 1000, 1500 and 2000.
  w.rewind_next_ms = now + kRewindRepeatMs;
  w.rewind_held = true;
  return true;
}

}  // namespace

// Events are drained before held input is sampled, so key state, controller and touches are
// current. Without a window it asks to quit, which ends a loop that polls for it.
HostActions host_window_poll_input(HostWindowHandle& handle) {
  HostActions a;
  HostWindow* wp = handle.window;
  if (!wp) {
    a.quit = true;
    return a;
  }
  HostWindow& w = *wp;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) take_event(w, ev, a);

  const HostInputSource& in = w.input;
  // Ticks after the finger events and before console_keys reads the touch pad.
  if (any_touch_mode(w)) touch_tick(touch_model(), touch_now_ms());
  a.keyinput = console_keys(w, in);
  // Read in each poll even when the mouse is not captured, so motion made before the button press
  // is used up and does not arrive as a jump.
  if (in.mouse) {
    int dx = 0;
    const uint32_t buttons = in.mouse(&dx);
    a.mouse_captured = (buttons & SDL_BUTTON_LMASK) != 0 && !any_touch_mode(w);
    a.mouse_dx = a.mouse_captured ? dx : 0;
  }
  a.gyro_z = gyro_rate(w, in);
  a.fast_forward = fast_forward_held(w, in);
  a.rewind_step = rewind_step_due(w, in);
  return a;
}

// Blocks until the application returns to the foreground, giving true, or until quit, termination
// or an event error, giving false. Without a window it returns false at once.
bool host_window_wait_while_background(HostWindowHandle& handle) {
  HostWindow* wp = handle.window;
  if (!wp) return false;
  HostWindow& w = *wp;
  std::fprintf(stderr, "host_window: background \xE2\x80\x94 emulation suspended\n");
  std::fflush(stderr);
  if (w.audio_device) SDL_PauseAudioDevice(w.audio_device, 1);
  // Touches are dropped before the wait, so no finger counts as still held after resuming.
  touch_cancel_all(touch_model(), touch_now_ms());
  touch_pad_release_fingers(w);
  bool result = false;
  SDL_Event ev;
  for (;;) {
    if (!SDL_WaitEvent(&ev)) {
      result = false;
      break;
    }
    if (ev.type == SDL_QUIT || ev.type == SDL_APP_TERMINATING) {
      result = false;
      break;
    }
    if (ev.type == SDL_APP_DIDENTERFOREGROUND) {
      result = true;
      if (w.audio_device) {
        // In direct mode the queued sound is stale by now, so it is discarded and the device stays
        // paused with audio_running false. In pull mode the device simply resumes.
        if (w.audio_direct) {
          SDL_ClearQueuedAudio(w.audio_device);
          w.audio_running = false;
        } else {
          SDL_PauseAudioDevice(w.audio_device, 0);
        }
      }
      break;
    }
  }
  // Cleared on each way out of the loop, so that the next background event is reported again.
  w.in_background = false;
  std::fprintf(stderr, "host_window: %s\n",
               result ? "foreground \xE2\x80\x94 emulation resumed" : "terminated while suspended");
  std::fflush(stderr);
  return result;
}

}  // namespace velmora
