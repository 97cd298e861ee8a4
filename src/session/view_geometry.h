// How the session sizes the picture: the extended view chosen once at start-up from the
// configuration, and the resize-driven layout chosen from the window's drawable size. Also
// the records the game's view hook and touch-to-keypad mapper receive.
#pragma once

#include <cstdint>
#include <cstdio>

namespace velmora {

inline constexpr int32_t kViewAbsoluteMaxWidth = 576;
inline constexpr int32_t kViewAbsoluteMaxHeight = 864;

struct ViewGeometry {
  uint32_t width = 240, left = 0, right = 0;
  uint32_t height = 160, top = 0, bottom = 0;
};

struct ViewDescriptor {
  uint64_t frame;
  uint32_t width, left, right;
  uint32_t height, top, bottom;
  const uint8_t* io;
  uint64_t io_size;
  uint64_t state_loads;
};

struct TouchEvent;
struct TouchGesture;
struct TouchPointer;

struct TouchSnapshot {
  uint64_t frame;
  uint32_t sequence;
  uint16_t keys;
  uint32_t logical_width, logical_height;
  uint32_t left, right, top, bottom;
  uint32_t drawable_width, drawable_height;
  uint32_t viewport_x, viewport_y, viewport_width, viewport_height;
  uint32_t scale;
  float pixels_per_mm;
  float view_pixels_per_mm;
  uint32_t safe_insets[4];
  uint8_t pad_visible;
  const TouchEvent* events;
  uint32_t event_count;
  const TouchGesture* gestures;
  uint32_t gesture_count;
  const TouchPointer* pointers;
  uint32_t pointer_count;
};

// Width clamped to [240, cap]; cap is the game's maximum within [240, absolute], or the
// absolute maximum with the wide flag. Margins split the extra columns, left rounded down.
ViewGeometry extended_view_geometry(int32_t requested_width, int32_t game_max_width, bool wide,
                                    int32_t absolute_max);

// What the start-up choice of the extended view reads.
struct ExtendedViewRequest {
  bool resize_view = false;        // the resize-driven view was asked for
  bool resize_view_capable = false;
  uint32_t resize_view_max_width = 0;
  bool window = false;
  int32_t fullscreen = 0;
  int32_t view_width = 240;        // configured width (TOML, --view-width, --widescreen)
  int32_t game_max_width = 240;    // the game's validated maximum
  bool wide = false;               // VELMORA_WS_WIP
  bool quiet = false;
};

struct ExtendedViewChoice {
  ViewGeometry geometry;
  int32_t requested_width = 240;
  bool resize_enabled = false;
};

// Start-up steps: messages go to `log` (standard error) unless quiet; VELMORA_VIEW_WIDTH
// and VELMORA_WIDESCREEN are read from the environment.
ExtendedViewChoice session_choose_extended_view(const ExtendedViewRequest& request, std::FILE* log);

// The resize-driven layout for a drawable of w x h pixels.
struct ResizeLayoutInput {
  bool keep_faithful = false;
  int32_t drawable_w = 0, drawable_h = 0;
  uint32_t max_width = 240, max_height = 160;
  bool density = false;
  double pixel_pitch_mm = 0, px_per_mm = 0, zoom = 1.0;
};
ViewGeometry resize_view_layout(const ResizeLayoutInput& in);

}  // namespace velmora
