/*
 * Turns pointer events into gestures appended to the caller's list. gesture_feed sends each event
 * to the handler for its phase, which updates that pointer's track; the recognizer itself holds
 * the state of the sequence, lasting from the first finger down until no track is active. Once a
 * second finger joins, single-finger gestures stop for the rest of the sequence, and a
 * multi-finger tap is decided at the last release. Long presses need the caller to run
 * gesture_long_press_check on the same clock as the events, since a resting finger may send no
 * event.
 */
#include "touch/gesture_recognizer.h"

#include <cmath>
#include <cstdlib>

namespace velmora {

namespace {

// The result points into the fixed track array. Null means the pointer was never given a track or
// has been released, and the handlers then drop its event.
GestureTrack* find_track(GestureRecognizer& r, int32_t pointer) {
  for (GestureTrack& t : r.tracks)
    if (t.active && t.pointer == pointer) return &t;
  return nullptr;
}

// A gesture filled from the track; steps that differ set their own fields afterwards.
TouchGesture gesture_from(const GestureTrack& t, uint8_t kind, uint32_t time) {
  TouchGesture g{};
  g.kind = kind;
  g.pointer = t.pointer;
  g.t_ms = time;
  g.x = t.view_x;
  g.y = t.view_y;
  g.start_x = t.view_start_x;
  g.start_y = t.view_start_y;
  g.drawable_x = t.drawable_x;
  g.drawable_y = t.drawable_y;
  g.drawable_start_x = t.drawable_start_x;
  g.drawable_start_y = t.drawable_start_y;
  g.duration_ms = time - t.down_t;
  g.swipe = kSwipeNone;
  g.fingers = 1;
  g.start_in_view = t.start_in_view;
  g.source = t.source;
  return g;
}

void end_sequence(GestureRecognizer& r) {
  r.seq_active = false;
  r.multi = false;
}

void on_down(GestureRecognizer& r, const TouchEvent& e, std::vector<TouchGesture>& out) {
  GestureTrack* t = find_track(r, e.pointer);
  if (!t) {
    for (GestureTrack& free_track : r.tracks) {
      if (!free_track.active) {
        free_track = GestureTrack{};
        free_track.active = true;
        free_track.pointer = e.pointer;
        t = &free_track;
        break;
      }
    }
  }
  if (!t) return;  // ten pointers already tracked: recorded, never tracked
  t->source = e.source;
  t->start_in_view = e.in_view;
  t->drawable_start_x = t->drawable_x = e.dx;
  t->drawable_start_y = t->drawable_y = e.dy;
  t->view_start_x = t->view_x = e.vx;
  t->view_start_y = t->view_y = e.vy;
  t->down_t = t->last_t = e.t_ms;
  // The down is the first history sample, so release_velocity has a reference even if the up comes
  // next.
  t->history_x[0] = e.dx;
  t->history_y[0] = e.dy;
  t->history_t[0] = e.t_ms;
  t->history_count = 1;
  t->history_newest = 0;

  // The count already includes this finger, because its track was made active above.
  const int n = gesture_active_tracks(r);
  if (!r.seq_active) {
    r.seq_active = true;
    r.seq_start_t = e.t_ms;
    r.seq_max_fingers = 1;
    r.seq_spoiled = false;
    r.multi = false;
  } else if (n >= 2) {
    if (!r.multi) {
      // A second finger ends any single-finger gesture already under way.
      for (GestureTrack& other : r.tracks) {
        if (!other.active || &other == t) continue;
        if (other.dragging || other.long_pressed) out.push_back(gesture_from(other, kGestureCancel, e.t_ms));
        // With multi set no drag end will follow, so the cancel just sent is the only end of that
        // drag.
        other.dragging = false;
      }
    }
    r.multi = true;
    // A finger that joins late rules out the multi-finger tap. With 200 ms and a start at 1000, a
    // down at 1200 still counts and one at 1201 spoils it.
    if (e.t_ms - r.seq_start_t > r.multi_join_ms) r.seq_spoiled = true;
  }
  // The highest count is kept because fingers lift one by one and none is left when the tap is
  // judged.
  if (n > r.seq_max_fingers) r.seq_max_fingers = n;
}

// The release velocity in drawable pixels per second, from the oldest history sample no
// more than 100 ms older than the release.
void release_velocity(const GestureTrack& t, uint32_t now, float* vx, float* vy) {
  int ref = t.history_newest;
  for (int k = 1; k < t.history_count; ++k) {
    // Adding kGestureHistory keeps the index from going negative: newest 1 and k 3 give (1 - 3 +
    // 6) % 6 = 4.
    const int i = (t.history_newest - k + kGestureHistory) % kGestureHistory;
    if (now - t.history_t[i] > 100) break;
    ref = i;
  }
  // With samples at 40, 90 and 150 ms and a release at 150, the one at 40 is 110 ms old and ends
  // the walk, so the reference is 90 and dt is 60. A movement of 30 pixels then gives 500 pixels
  // per second.
  const uint32_t dt = now - t.history_t[ref];
  // The release is itself the newest sample. A finger that rested over 100 ms before lifting
  // leaves no other in range, which gives zero speed and avoids the division.
  if (dt == 0) {
    *vx = *vy = 0;
    return;
  }
  *vx = (t.drawable_x - t.history_x[ref]) * 1000.0f / float(dt);
  *vy = (t.drawable_y - t.history_y[ref]) * 1000.0f / float(dt);
}

// Moves and ups share this path because the position of an up must also count towards slop, drag
// and velocity before the release is judged.
void on_move_or_up(GestureRecognizer& r, const TouchEvent& e, std::vector<TouchGesture>& out) {
  GestureTrack* t = find_track(r, e.pointer);
  if (!t) return;
  const float P = r.px_per_mm;
  t->drawable_x = e.dx;
  t->drawable_y = e.dy;
  t->view_x = e.vx;
  t->view_y = e.vy;
  t->last_t = e.t_ms;
  t->history_newest = (t->history_newest + 1) % kGestureHistory;
  t->history_x[t->history_newest] = e.dx;
  t->history_y[t->history_newest] = e.dy;
  t->history_t[t->history_newest] = e.t_ms;
  if (t->history_count < kGestureHistory) ++t->history_count;

  const float ex = t->drawable_x - t->drawable_start_x;
  const float ey = t->drawable_y - t->drawable_start_y;
  const float slop = r.drag_slop_mm * P;
  // Comparing squares saves a root. At 2.5 mm and 6 pixels per mm the slop is 15 pixels, and
  // exactly 15 is not yet a move. The flag stays set even if the finger returns.
  if (!t->moved && ex * ex + ey * ey > slop * slop) {
    t->moved = true;
    r.seq_spoiled = true;
  }
  // Movement after a long press starts no drag. An up that first crosses the slop yields a drag
  // begin and, below, its drag end.
  if (!r.multi && t->moved && !t->long_pressed) {
    if (!t->dragging) {
      t->dragging = true;
      out.push_back(gesture_from(*t, kGestureDragBegin, e.t_ms));
    } else if (e.phase == kTouchMove) {
      out.push_back(gesture_from(*t, kGestureDragMove, e.t_ms));
    }
  }
  if (e.phase == kTouchMove) return;

  if (!r.multi) {
    if (!t->dragging) {
      if (!t->moved && !t->long_pressed) out.push_back(gesture_from(*t, kGestureTap, e.t_ms));
    } else {
      float vx = 0, vy = 0;
      release_velocity(*t, e.t_ms, &vx, &vy);
      TouchGesture end = gesture_from(*t, kGestureDragEnd, e.t_ms);
      // Gestures report velocity in view units, while the swipe tests below stay in drawable
      // pixels to match the millimetre thresholds.
      end.velocity_x = vx * r.view_scale;
      end.velocity_y = vy * r.view_scale;
      out.push_back(end);
      const float distance = std::sqrt(ex * ex + ey * ey);
      const float speed = std::sqrt(vx * vx + vy * vy);
      // One axis must be at least twice the other: a movement of 80 by 30 passes, 80 by 50 does
      // not.
      const bool straight = std::fabs(ex) >= 2 * std::fabs(ey) || std::fabs(ey) >= 2 * std::fabs(ex);
      if (distance >= r.swipe_min_mm * P && speed >= r.swipe_min_mm_per_s * P && straight) {
        TouchGesture swipe = end;
        swipe.kind = kGestureSwipe;
        if (std::fabs(ex) <= std::fabs(ey)) {
          swipe.swipe = ey < 0 ? kSwipeUp : kSwipeDown;
        } else {
          swipe.swipe = ex < 0 ? kSwipeLeft : kSwipeRight;
        }
        out.push_back(swipe);
      }
    }
  }

  // Only the flag is cleared; the track's data stays readable for the tap built below.
  t->active = false;
  if (gesture_active_tracks(r) > 0) return;
  if (r.multi && !r.seq_spoiled && e.t_ms - r.seq_start_t <= r.multi_tap_ms) {
    TouchGesture tap = gesture_from(*t, r.seq_max_fingers >= 3 ? kGestureThreeFingerTap : kGestureTwoFingerTap,
                                    e.t_ms);
    tap.fingers = uint8_t(r.seq_max_fingers > 255 ? 255 : r.seq_max_fingers);
    tap.duration_ms = e.t_ms - r.seq_start_t;
    out.push_back(tap);
  }
  end_sequence(r);
}

void on_cancel(GestureRecognizer& r, const TouchEvent& e, std::vector<TouchGesture>& out) {
  GestureTrack* t = find_track(r, e.pointer);
  if (!t) return;
  if (!r.multi && (t->dragging || t->long_pressed)) out.push_back(gesture_from(*t, kGestureCancel, e.t_ms));
  t->active = false;
  if (gesture_active_tracks(r) == 0) end_sequence(r);
}

}  // namespace

int gesture_active_tracks(const GestureRecognizer& r) {
  int n = 0;
  for (const GestureTrack& t : r.tracks) n += t.active ? 1 : 0;
  return n;
}

void gesture_feed(GestureRecognizer& r, const TouchEvent& event, std::vector<TouchGesture>& out) {
  switch (event.phase) {
    case kTouchDown:
      on_down(r, event, out);
      break;
    case kTouchMove:
    case kTouchUp:
      on_move_or_up(r, event, out);
      break;
    case kTouchCancel:
      on_cancel(r, event, out);
      break;
    default:
      break;
  }
}

void gesture_long_press_check(GestureRecognizer& r, uint32_t t, std::vector<TouchGesture>& out) {
  if (r.multi) return;
  for (GestureTrack& track : r.tracks) {
    if (!track.active || track.moved || track.long_pressed) continue;
    // Unsigned subtraction survives a wrap of the clock. A tick 5 ms before the down gives
    // 4294967291, which passes the first test below and is stopped by the signed one.
    const uint32_t held = t - track.down_t;
    // A tick that comes before the down (clocks of two sources) is not a long hold.
    if (held >= r.long_press_ms && int32_t(held) >= 0) {
      track.long_pressed = true;
      out.push_back(gesture_from(track, kGestureLongPress, t));
    }
  }
}

void gesture_cancel_all(GestureRecognizer& r, uint32_t t, std::vector<TouchGesture>& out) {
  for (GestureTrack& track : r.tracks) {
    if (!track.active) continue;
    if (!r.multi && (track.dragging || track.long_pressed)) out.push_back(gesture_from(track, kGestureCancel, t));
    track.active = false;
  }
  end_sequence(r);
}

}  // namespace velmora
