// The gesture recogniser: turns the stream of pointer events into taps, long presses,
// drags, swipes, two- and three-finger taps and cancels. Pure state machine: times come from
// the events (or the caller's tick), thresholds are in millimetres through px_per_mm, and
// nothing here locks or allocates beyond the output list.
#pragma once

#include <cstdint>
#include <vector>

#include "touch/touch_records.h"

namespace velmora {

inline constexpr int kGestureTracks = 10;
inline constexpr int kGestureHistory = 6;

struct GestureTrack {
  bool active = false;
  int32_t pointer = 0;
  uint8_t source = 0;
  float drawable_start_x = 0, drawable_start_y = 0;
  float view_start_x = 0, view_start_y = 0;
  float drawable_x = 0, drawable_y = 0;
  float view_x = 0, view_y = 0;
  bool start_in_view = false;
  uint32_t down_t = 0;
  uint32_t last_t = 0;
  bool moved = false;
  bool dragging = false;
  bool long_pressed = false;
  float history_x[kGestureHistory] = {};  // drawable pixels
  float history_y[kGestureHistory] = {};
  uint32_t history_t[kGestureHistory] = {};
  int32_t history_count = 0;   // 1..6 while active
  int32_t history_newest = 0;  // 0..5
};

struct GestureRecognizer {
  float px_per_mm = 6.0f;
  float view_scale = 0.25f;  // game-view units per drawable pixel
  float drag_slop_mm = 2.5f;
  uint32_t long_press_ms = 450;
  float swipe_min_mm = 8.0f;
  float swipe_min_mm_per_s = 120.0f;
  uint32_t multi_join_ms = 200;
  uint32_t multi_tap_ms = 450;
  GestureTrack tracks[kGestureTracks];
  bool seq_active = false;
  uint32_t seq_start_t = 0;
  int32_t seq_max_fingers = 0;
  bool seq_spoiled = false;
  bool multi = false;
};

// Feeds one event (any phase); appends the gestures it yields to `out`, in order.
void gesture_feed(GestureRecognizer& r, const TouchEvent& event, std::vector<TouchGesture>& out);

// The long-press check at time t (nothing while several fingers are down).
void gesture_long_press_check(GestureRecognizer& r, uint32_t t, std::vector<TouchGesture>& out);

// Releases every pointer (the application went to the background), cancelling drags and
// long presses.
void gesture_cancel_all(GestureRecognizer& r, uint32_t t, std::vector<TouchGesture>& out);

int gesture_active_tracks(const GestureRecognizer& r);

}  // namespace velmora
