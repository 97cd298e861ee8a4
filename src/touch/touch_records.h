// The plain records of the touch service: pointer events, recognised gestures, pointers
// currently down, key-synthesis samples, the surface geometry and queued script steps.
// The game's touch-to-keypad mapper reads the first three by layout, so their field order
// and sizes are fixed.
#pragma once

#include <cstdint>

namespace velmora {

enum TouchPhase : uint8_t { kTouchDown = 0, kTouchMove = 1, kTouchUp = 2, kTouchCancel = 3 };
enum TouchSource : uint8_t { kTouchSourceFinger = 0, kTouchSourceMouse = 1, kTouchSourceTcp = 2 };

enum TouchGestureKind : uint8_t {
  kGestureTap = 0,
  kGestureLongPress = 1,
  kGestureDragBegin = 2,
  kGestureDragMove = 3,
  kGestureDragEnd = 4,
  kGestureSwipe = 5,
  kGestureTwoFingerTap = 6,
  kGestureThreeFingerTap = 7,
  kGestureBack = 8,
  kGestureCancel = 9,
};

enum TouchSwipeDirection : uint8_t {
  kSwipeNone = 0,
  kSwipeLeft = 1,
  kSwipeRight = 2,
  kSwipeUp = 3,
  kSwipeDown = 4,
};

struct TouchEvent {
  uint64_t seq;     // from 1, assigned on entry
  uint32_t t_ms;
  uint64_t frame;   // emulated frame of delivery; 0 until delivered
  int32_t pointer;
  uint8_t phase;    // TouchPhase
  uint8_t source;   // TouchSource
  float dx, dy;     // drawable pixels
  float vx, vy;     // game-view units
  bool in_view;
};

struct TouchGesture {
  uint64_t seq;
  uint8_t kind;  // TouchGestureKind
  int32_t pointer;
  uint32_t t_ms;
  uint64_t frame;
  float x, y;              // current game-view position
  float start_x, start_y;  // game-view position at the down
  float drawable_x, drawable_y;
  float drawable_start_x, drawable_start_y;
  float velocity_x, velocity_y;  // game-view units per second (drag_end, swipe)
  uint32_t duration_ms;
  uint8_t swipe;  // TouchSwipeDirection
  uint8_t fingers;
  bool start_in_view;
  uint8_t source;
};

struct TouchPointer {
  int32_t pointer;
  float x, y;
  float drawable_x, drawable_y;
  float start_x, start_y;
  uint32_t down_t_ms;
  bool moved;
  bool long_pressed;
};

static_assert(sizeof(TouchEvent) == 56, "the game's mapper reads TouchEvent by layout");
static_assert(sizeof(TouchGesture) == 80, "the game's mapper reads TouchGesture by layout");
static_assert(sizeof(TouchPointer) == 36, "the game's mapper reads TouchPointer by layout");

struct KeySynthSample {
  uint64_t frame = 0;
  uint16_t host = 0x3FF;      // host key source, active low
  uint16_t synth = 0x3FF;     // what the game's mapper produced, active low
  uint16_t composed = 0x3FF;  // what KEYINPUT then reads
};

struct TouchSurfaceGeometry {
  int32_t drawable_w = 0, drawable_h = 0;
  int32_t layout_x = 0, layout_y = 0, layout_w = 0, layout_h = 0;
  int32_t integer_scale = 0;  // whole-number enlargement of the view, 0 when not whole
  int32_t view_w = 0, view_h = 0;
  uint32_t margins[4] = {0, 0, 0, 0};  // left, right, top, bottom
  float px_per_mm = 0;
  int32_t insets[4] = {0, 0, 0, 0};  // left, top, right, bottom
};

struct TouchScriptStep {
  uint32_t frame = 0;  // frames after the script clock's anchor
  uint8_t phase = kTouchDown;
  int32_t pointer = 0;
  float x = 0, y = 0;
  bool drawable = false;  // x, y are drawable pixels; otherwise game-view units
};

}  // namespace velmora
