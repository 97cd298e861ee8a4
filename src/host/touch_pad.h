// The on-screen touch pad: a d-pad, A and B, L and R, SELECT and START drawn over the
// picture, laid out in millimetres from the drawable size, safe-area insets, game viewport
// and display density; fingers on it press keypad bits, fingers elsewhere go to the touch
// service. A toggle button (only when the game owns touch) hides or shows the pad and can
// be dragged; both choices persist in config.ini [Touch]. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/host_overlay.h"

namespace velmora {

struct HostWindow;
struct HostWindowHandle;

inline constexpr int kPadFingers = 10;

struct PadFinger {
  int64_t finger_id = 0;
  float x = 0, y = 0;  // drawable pixels
  uint16_t bits = 0;   // KEYINPUT bits pressed (set = pressed)
  bool active = false;
  bool on_pad = false;
  bool on_toggle = false;
  bool toggle_moved = false;  // beyond the tap slop since it came down
  float down_x = 0, down_y = 0;
  float grab_dx = 0, grab_dy = 0;  // toggle centre minus the down position
  bool passthrough = false;        // events go to the touch service
};

struct PadRect {
  float x = 0, y = 0, w = 0, h = 0;
};

// Drawable pixels, computed on demand and never cached.
struct TouchPadLayout {
  float dpad_x = 0, dpad_y = 0, dpad_r = 0, dpad_arm = 0;
  float a_x = 0, a_y = 0, a_r = 0;
  float b_x = 0, b_y = 0, b_r = 0;
  PadRect l, r, select, start, toggle;
};

// What the layout depends on.
struct TouchPadGeometry {
  float px_per_mm = 0;
  HostInsets insets;
  int32_t drawable_w = 0, drawable_h = 0;
  HostLayout view;  // the game viewport
  bool toggle_saved = false;
  float toggle_x = 0, toggle_y = 0;  // fractions of the safe area
};

// Keypad bits in the console's numbering.
enum PadBit : uint16_t {
  kPadA = 1, kPadB = 2, kPadSelect = 4, kPadStart = 8,
  kPadRight = 16, kPadLeft = 32, kPadUp = 64, kPadDown = 128, kPadR = 256, kPadL = 512,
};

TouchPadLayout touch_pad_layout(const TouchPadGeometry& g);
TouchPadGeometry touch_pad_geometry_of(const HostWindow& window);
TouchPadLayout host_window_pad_layout(const HostWindow& window);
// The bits under the drawable point (x, y); p is the window's density (not clamped).
uint16_t touch_pad_hit_test(const TouchPadLayout& layout, float x, float y, float p);
// The toggle button grown by 2 mm on every side, bounds inclusive.
bool touch_pad_in_toggle(const TouchPadLayout& layout, float x, float y, float p);
uint16_t touch_pad_held_bits(const HostWindow& window);

// Every SDL_FINGERDOWN, SDL_FINGERMOTION and SDL_FINGERUP of the input poll.
void host_window_route_finger(HostWindow& window, const SDL_Event& event);
// Frees all ten fingers (background): no pad key stays held.
void touch_pad_release_fingers(HostWindow& window);

// Called by the presentation for every presented frame, in this order.
void touch_pad_draw(HostWindow& window, HostOverlay& overlay);
void touch_pad_draw_toggle(HostWindow& window, HostOverlay& overlay);
// The pad layout line the presentation logs when the drawable or viewport changed.
void touch_pad_log_layout(const HostWindow& window);

// Policy and settings, once at start: the game owns touch when it supplied a mapper;
// pad_default >= 1 shows the pad by default; mouse emulation turns clicks into touches.
void host_window_set_touch_policy(HostWindowHandle& handle, bool game, uint32_t claims, int32_t pad_default,
                                  bool mouse_emulation);
void host_window_load_touch_settings(HostWindowHandle& handle, const char* dir);
// Rewrites [Touch] of settings_dir/config.ini (the finger routing calls it). False, with
// the file untouched, when it cannot be written safely.
bool host_window_save_touch_settings(HostWindow& window);
bool host_window_touch_pad_visible(const HostWindowHandle& handle);

}  // namespace velmora
