// The touch service: one process-wide model that collects every pointer event of the
// session (fingers and mouse touches the on-screen pad passes through, touches injected by
// the debug commands, scripted touches played on the frame clock), keeps the newest events,
// gestures and key-synthesis samples in fixed rings, runs the gesture recogniser and hands
// the session one snapshot per emulated frame.
//
// One mutex guards the whole model. Every operation holds it for its whole duration and
// none calls out of the service while holding it. The singleton is never destroyed, so a
// thread still running at process exit can never reach a dead model.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "touch/gesture_recognizer.h"
#include "touch/touch_records.h"

namespace velmora {

inline constexpr uint64_t kTouchEventRing = 8192;
inline constexpr uint64_t kTouchGestureRing = 4096;
inline constexpr uint64_t kTouchKeyRing = 16384;
// Steps waiting in the script queue at most: a client cannot grow it without bound.
inline constexpr size_t kTouchScriptMaxSteps = 65536;
// One emulated frame in milliseconds, the step of the script clock.
inline constexpr double kTouchFrameMs = 16.7427;

struct TouchModel {
  std::mutex mutex;
  GestureRecognizer recognizer;
  TouchSurfaceGeometry geometry;
  uint32_t claims = 0;
  uint64_t next_event_seq = 1;
  uint64_t next_gesture_seq = 1;
  uint64_t total_events = 0;
  uint64_t total_gestures = 0;
  uint64_t key_samples = 0;
  std::vector<TouchEvent> event_ring;         // seq s at (s - 1) % 8192
  std::vector<TouchGesture> gesture_ring;     // seq s at (s - 1) % 4096
  std::vector<KeySynthSample> key_ring;       // sample n at n % 16384
  std::deque<TouchEvent> pending_events;      // the newest 8192 since the last snapshot
  std::deque<TouchGesture> pending_gestures;  // the newest 4096 since the last snapshot
  std::deque<TouchScriptStep> script;
  bool script_anchored = false;
  uint64_t anchor_frame = 0;
  uint32_t anchor_t = 0;
  bool script_clock = false;
  uint32_t synth_t = 0;
  uint64_t snapshots = 0;
  std::vector<TouchGesture> scratch;  // the recogniser's output of one step

  TouchModel();
  TouchModel(const TouchModel&) = delete;
  TouchModel& operator=(const TouchModel&) = delete;
};

// What one frame snapshot hands the session.
struct TouchFrame {
  uint32_t sequence = 0;  // snapshots taken so far, this one included
  uint32_t t_ms = 0;      // the snapshot time (synthetic while the script clock runs)
  std::vector<TouchEvent> events;
  std::vector<TouchGesture> gestures;
  std::vector<TouchPointer> pointers;
};

// The process-wide model, built on first use.
TouchModel& touch_model();

// Milliseconds of the monotonic clock since the first call anywhere in the process.
uint64_t touch_now_ms();

void touch_push_event(TouchModel& m, const TouchEvent& event);
void touch_push_gesture(TouchModel& m, const TouchGesture& gesture);
void touch_tick(TouchModel& m, uint64_t now_ms);
void touch_cancel_all(TouchModel& m, uint64_t now_ms);
// Queues steps (stably sorted by frame) and re-anchors the script clock at the next
// snapshot. False, queuing nothing, when the queue would pass kTouchScriptMaxSteps.
bool touch_queue_script(TouchModel& m, std::vector<TouchScriptStep> steps);
void touch_set_surface_geometry(TouchModel& m, const TouchSurfaceGeometry& geometry);
TouchSurfaceGeometry touch_surface_geometry(TouchModel& m);
void touch_set_claims(TouchModel& m, uint32_t claims);
void touch_set_long_press_ms(TouchModel& m, uint32_t ms);
TouchFrame touch_frame_snapshot(TouchModel& m, uint64_t frame, uint64_t host_t_ms);
void touch_record_key_sample(TouchModel& m, const KeySynthSample& sample);

// The same operations for a caller that already holds m.mutex (the debug commands).
void touch_push_event_locked(TouchModel& m, const TouchEvent& event);
void touch_push_gesture_locked(TouchModel& m, const TouchGesture& gesture);

// Maps a point to both spaces through the geometry: from drawable pixels when `drawable`,
// else from game-view units. A degenerate geometry (a size below 1) gives (0, 0) in the
// other space and in_view false for drawable input.
void touch_map_point(const TouchSurfaceGeometry& g, bool drawable, float x, float y, TouchEvent& e);

}  // namespace velmora
