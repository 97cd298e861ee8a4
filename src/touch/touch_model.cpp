/*
 * Holds the touch state behind one mutex. Each event is numbered, kept in a ring for the reports,
 * added to a pending list and fed to the recognizer, whose gestures take the same route.
 * touch_frame_snapshot plays due script steps, checks long presses, then stamps the pending
 * records with the frame and hands them over. Time comes from the host, or from a synthetic clock
 * while a script plays. The file-local helpers and the _locked functions leave locking to their
 * callers and must not call the public ones that lock, as the mutex is not recursive.
 */
#include "touch/touch_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora {

namespace {

void refresh_recognizer(TouchModel& m) {
  // The floor keeps the millimetre thresholds from shrinking to nothing: a slop of 2.5 mm is then
  // still 1.25 pixels. This must run again after each geometry change.
  m.recognizer.px_per_mm = std::max(m.geometry.px_per_mm, 0.5f);
  m.recognizer.view_scale =
      m.geometry.layout_w > 0 ? float(m.geometry.view_w) / float(m.geometry.layout_w) : 0.25f;
}

// Numbers a record, stores it in its ring slot and appends it to the pending list.
template <typename Record>
void enter_record(Record record, uint64_t& next_seq, std::vector<Record>& ring, uint64_t& total,
                  std::deque<Record>& pending) {
  record.seq = next_seq++;
  // Frame 0 stands until a snapshot delivers the record and stamps it.
  record.frame = 0;
  // Number 1 goes to slot 0, and in a ring of N slots number N + 1 overwrites it.
  ring[(record.seq - 1) % ring.size()] = record;
  ++total;
  pending.push_back(record);
}

void enter_gestures(TouchModel& m, const std::vector<TouchGesture>& gestures) {
  for (const TouchGesture& g : gestures)
    enter_record(g, m.next_gesture_seq, m.gesture_ring, m.total_gestures, m.pending_gestures);
  while (m.pending_gestures.size() > kTouchGestureRing) m.pending_gestures.pop_front();
}

void run_long_press_check(TouchModel& m, uint32_t t) {
  // The scratch list is shared by the functions that collect gestures, so each has to empty or
  // overwrite it first.
  m.scratch.clear();
  gesture_long_press_check(m.recognizer, t, m.scratch);
  enter_gestures(m, m.scratch);
}

TouchEvent script_event(const TouchModel& m, const TouchScriptStep& step, uint32_t t) {
  TouchEvent e{};
  e.t_ms = t;
  e.pointer = step.pointer;
  e.phase = step.phase;
  e.source = kTouchSourceTcp;
  // Mapping happens when the step is released, so a script follows the geometry in force at that
  // moment.
  touch_map_point(m.geometry, step.drawable, step.x, step.y, e);
  return e;
}

// Where the script clock stands at this frame; releases the steps that are due.
uint32_t advance_script(TouchModel& m, uint64_t frame, uint32_t host_t) {
  // While steps wait, time is derived from the frame number. With the queue empty, the synthetic
  // clock runs on until no finger is down, and only then does host time return.
  if (!m.script.empty()) {
    // A frame counter that went back (a state was loaded) re-anchors the clock rather than
    // releasing every waiting step at once.
    if (!m.script_anchored || frame < m.anchor_frame) {
      // A clock still running is continued from its last time, so fingers already down see no jump
      // to host time.
      m.anchor_t = m.script_clock ? m.synth_t : host_t;
      m.script_anchored = true;
      m.anchor_frame = frame;
      m.script_clock = true;
    }
    // Time is worked out from the whole distance to the anchor rather than added up frame by
    // frame, so rounding errors do not build up.
    const uint64_t elapsed = frame - m.anchor_frame;
    // Rounded half away from zero; the records keep the low 32 bits of the time.
    const double ms = std::fmod(std::round(double(elapsed) * kTouchFrameMs), 4294967296.0);
    m.synth_t = m.anchor_t + uint32_t(ms);
    // Steps with offset 0 go out on the anchor frame itself. Those released together share one
    // timestamp and keep their queue order.
    while (!m.script.empty() && m.script.front().frame <= elapsed) {
      touch_push_event_locked(m, script_event(m, m.script.front(), m.synth_t));
      m.script.pop_front();
    }
    return m.synth_t;
  }
  if (m.script_clock) {
    // Lets a finger that a script left down still reach its long press. The frame that switches
    // the clock off still returns synthetic time.
    m.synth_t += 17;
    if (gesture_active_tracks(m.recognizer) == 0) m.script_clock = false;
    return m.synth_t;
  }
  return host_t;
}

}  // namespace

TouchModel::TouchModel()
    : event_ring(kTouchEventRing), gesture_ring(kTouchGestureRing), key_ring(kTouchKeyRing) {
  // These defaults let points be mapped before a surface is set: 240 by 160 view units at scale 4
  // fill 960 by 640 pixels.
  geometry.drawable_w = 960;
  geometry.drawable_h = 640;
  geometry.layout_w = 960;
  geometry.layout_h = 640;
  geometry.integer_scale = 4;
  geometry.view_w = 240;
  geometry.view_h = 160;
  geometry.px_per_mm = 6.0f;
  refresh_recognizer(*this);
  scratch.reserve(kGestureTracks + 2);
}

TouchModel& touch_model() {
  // Deliberately leaked: the debug server's thread may still use it while the process ends.
  static TouchModel* const model = new TouchModel();
  return *model;
}

uint64_t touch_now_ms() {
  using clock = std::chrono::steady_clock;
  // Set by the first call, so times count from then. The steady clock does not go back when the
  // system time is changed.
  static const clock::time_point origin = clock::now();
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - origin).count());
}

void touch_map_point(const TouchSurfaceGeometry& g, bool drawable, float x, float y, TouchEvent& e) {
  // Guards the divisions below. The side that cannot be computed is then set to 0.
  const bool degenerate = g.layout_w < 1 || g.layout_h < 1 || g.view_w < 1 || g.view_h < 1;
  if (drawable) {
    e.dx = x;
    e.dy = y;
    if (degenerate) {
      e.vx = e.vy = 0;
      e.in_view = false;
      return;
    }
    // With a layout 960 wide starting at 100 and a view of 240, drawable x 580 becomes 120. A
    // point left of the layout comes out negative and so not in view.
    e.vx = (x - float(g.layout_x)) * float(g.view_w) / float(g.layout_w);
    e.vy = (y - float(g.layout_y)) * float(g.view_h) / float(g.layout_h);
    e.in_view = e.vx >= 0 && e.vy >= 0 && e.vx < float(g.view_w) && e.vy < float(g.view_h);
    return;
  }
  e.vx = x;
  e.vy = y;
  if (degenerate) {
    e.dx = e.dy = 0;
  } else {
    e.dx = float(g.layout_w) * x / float(g.view_w) + float(g.layout_x);
    e.dy = float(g.layout_h) * y / float(g.view_h) + float(g.layout_y);
  }
  e.in_view = x >= 0 && y >= 0 && x < float(g.view_w) && y < float(g.view_h);
}

void touch_push_event_locked(TouchModel& m, const TouchEvent& event) {
  enter_record(event, m.next_event_seq, m.event_ring, m.total_events, m.pending_events);
  while (m.pending_events.size() > kTouchEventRing) m.pending_events.pop_front();
  m.scratch.clear();
  // The recognizer gets the stored copy, after numbering. Trimming removes from the front only, so
  // the newest entry is still this event.
  gesture_feed(m.recognizer, m.pending_events.back(), m.scratch);
  enter_gestures(m, m.scratch);
}

void touch_push_gesture_locked(TouchModel& m, const TouchGesture& gesture) {
  m.scratch.assign(1, gesture);
  enter_gestures(m, m.scratch);
}

void touch_push_event(TouchModel& m, const TouchEvent& event) {
  std::lock_guard<std::mutex> lock(m.mutex);
  touch_push_event_locked(m, event);
}

void touch_push_gesture(TouchModel& m, const TouchGesture& gesture) {
  std::lock_guard<std::mutex> lock(m.mutex);
  touch_push_gesture_locked(m, gesture);
}

void touch_tick(TouchModel& m, uint64_t now_ms) {
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.script_clock) return;  // long presses follow the synthetic clock while it runs
  // Cut to 32 bits to match the event times; the recognizer compares them by unsigned difference.
  run_long_press_check(m, uint32_t(now_ms));
}

void touch_cancel_all(TouchModel& m, uint64_t now_ms) {
  std::lock_guard<std::mutex> lock(m.mutex);
  m.scratch.clear();
  gesture_cancel_all(m.recognizer, uint32_t(now_ms), m.scratch);
  enter_gestures(m, m.scratch);
}

bool touch_queue_script(TouchModel& m, std::vector<TouchScriptStep> steps) {
  // The stable sort keeps steps of the same frame in the order given, so a down listed before its
  // up stays first. It needs no lock, as the list is still private.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const TouchScriptStep& a, const TouchScriptStep& b) { return a.frame < b.frame; });
  std::lock_guard<std::mutex> lock(m.mutex);
  // Accepts all steps or none. The inner minimum keeps the subtraction from wrapping.
  if (steps.size() > kTouchScriptMaxSteps - std::min(m.script.size(), kTouchScriptMaxSteps)) return false;
  m.script.insert(m.script.end(), steps.begin(), steps.end());
  // Makes the next snapshot the new anchor, so offsets count from that frame and not from this
  // call.
  m.script_anchored = false;
  return true;
}

void touch_set_surface_geometry(TouchModel& m, const TouchSurfaceGeometry& geometry) {
  std::lock_guard<std::mutex> lock(m.mutex);
  m.geometry = geometry;
  refresh_recognizer(m);
}

TouchSurfaceGeometry touch_surface_geometry(TouchModel& m) {
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.geometry;
}

void touch_set_claims(TouchModel& m, uint32_t claims) {
  std::lock_guard<std::mutex> lock(m.mutex);
  m.claims = claims;
}

void touch_set_long_press_ms(TouchModel& m, uint32_t ms) {
  std::lock_guard<std::mutex> lock(m.mutex);
  m.recognizer.long_press_ms = ms;
  refresh_recognizer(m);
}

TouchFrame touch_frame_snapshot(TouchModel& m, uint64_t frame, uint64_t host_t_ms) {
  TouchFrame out;
  std::lock_guard<std::mutex> lock(m.mutex);
  // The script runs first and the long-press check second, so gestures caused by this frame's
  // steps leave in this same snapshot.
  const uint32_t t = advance_script(m, frame, uint32_t(host_t_ms));
  run_long_press_check(m, t);

  out.events.reserve(m.pending_events.size());
  for (TouchEvent& e : m.pending_events) {
    e.frame = frame;
    TouchEvent& slot = m.event_ring[(e.seq - 1) % kTouchEventRing];
    // The slot is stamped only while it still holds this record and not a later one that reused
    // it.
    if (slot.seq == e.seq) slot.frame = frame;
    out.events.push_back(e);
  }
  out.gestures.reserve(m.pending_gestures.size());
  for (TouchGesture& g : m.pending_gestures) {
    g.frame = frame;
    TouchGesture& slot = m.gesture_ring[(g.seq - 1) % kTouchGestureRing];
    if (slot.seq == g.seq) slot.frame = frame;
    out.gestures.push_back(g);
  }
  // Clearing here means a record is delivered in one snapshot only.
  m.pending_events.clear();
  m.pending_gestures.clear();
  // Lists the fingers still down after all events. One that went down and up since the last
  // snapshot shows only in the events.
  for (const GestureTrack& track : m.recognizer.tracks) {
    if (!track.active) continue;
    TouchPointer p{};
    p.pointer = track.pointer;
    p.x = track.view_x;
    p.y = track.view_y;
    p.drawable_x = track.drawable_x;
    p.drawable_y = track.drawable_y;
    p.start_x = track.view_start_x;
    p.start_y = track.view_start_y;
    p.down_t_ms = track.down_t;
    p.moved = track.moved;
    p.long_pressed = track.long_pressed;
    out.pointers.push_back(p);
  }
  out.sequence = uint32_t(++m.snapshots);
  out.t_ms = t;
  return out;
}

void touch_record_key_sample(TouchModel& m, const KeySynthSample& sample) {
  std::lock_guard<std::mutex> lock(m.mutex);
  // The running total picks the slot, so a full ring loses its oldest sample first.
  m.key_ring[m.key_samples % kTouchKeyRing] = sample;
  ++m.key_samples;
}

}  // namespace velmora
