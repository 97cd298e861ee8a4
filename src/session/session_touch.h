// The game's touch-to-keypad mapper and the touch model it reads. The touch service itself
// (fingers, gestures, the on-screen pad) is not part of this build: the model is a table of
// function objects whose defaults keep the surface geometry, the claims and the key
// samples, and whose frame snapshots carry no touch records.
#pragma once

#include <cstdint>
#include <functional>

#include "session/view_geometry.h"

namespace gba {
struct GbaPpu;
class GbaBus;
}  // namespace gba

namespace velmora {

struct RunOptions;
struct SessionState;

// Where the picture sits on the touch surface.
struct TouchSurfaceGeometry {
  uint32_t drawable_width = 0, drawable_height = 0;
  uint32_t viewport_x = 0, viewport_y = 0, viewport_width = 0, viewport_height = 0;
  uint32_t scale = 0;
  uint32_t view_width = 0, view_height = 0;
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
  float pixels_per_mm = 0;
  uint32_t safe_insets[4] = {0, 0, 0, 0};
};

// One frame of touch input as the model hands it out.
struct TouchFrameSnapshot {
  uint32_t sequence = 0;
  const TouchEvent* events = nullptr;
  uint32_t event_count = 0;
  const TouchGesture* gestures = nullptr;
  uint32_t gesture_count = 0;
  const TouchPointer* pointers = nullptr;
  uint32_t pointer_count = 0;
};

struct TouchKeySample {
  uint64_t frame = 0;
  uint16_t host_keys = 0x3FF;
  uint16_t touch_keys = 0x3FF;
  uint16_t composed_keys = 0x3FF;
};

struct TouchModelSeams {
  std::function<void(uint32_t claims)> set_claims;
  std::function<void(const TouchSurfaceGeometry&)> set_surface_geometry;
  std::function<TouchSurfaceGeometry()> surface_geometry;
  std::function<TouchFrameSnapshot(uint64_t frame, uint64_t now_ms)> frame_snapshot;
  std::function<uint64_t()> now_ms;
  std::function<void(const TouchKeySample&)> record_key_sample;
};

// The stand-in model: stores what it is given; snapshots count up and hold no records.
TouchModelSeams session_touch_default_model();
// Replaces the model (tests, or a touch service); missing members fall back to the defaults.
void session_install_touch_model(TouchModelSeams model);
const TouchModelSeams& session_touch_model();
// What the stand-in model holds (its state is reset by session_install_touch_model).
uint32_t session_touch_default_claims();
TouchKeySample session_touch_default_last_sample();

struct SessionTouchContext {
  gba::GbaPpu* ppu = nullptr;
  gba::GbaBus* bus = nullptr;
  const bool* replay_active = nullptr;  // read at each call
  bool window = false;                  // a host window exists
  const RunOptions* options = nullptr;
  std::function<bool()> pad_visible;    // the window's on-screen touch pad is shown
};

// The context of the running session's mapper (the VBlank hook reads it at each call).
SessionTouchContext& session_touch_context();

// Start-up: when the game maps touch to keys, hands the model its claims and geometry and
// installs the VBlank hook. The replay flag is read from the environment here and from the
// session afterwards.
void session_install_touch_mapper(SessionState& s, const RunOptions& options);

// Without a window, hands the model a surface four times the view.
void session_update_touch_geometry(const SessionTouchContext& ctx);

// The VBlank work while the game maps touch to keys: fills the TouchSnapshot, calls the
// game's mapper (not with input replay active), sets key source 2 and records the sample.
void session_map_touch_to_keys(const SessionTouchContext& ctx);

}  // namespace velmora
