// Concurrency smoke test of the touch service as the program uses it: the main thread's
// input poll and presentation (finger events, ticks, geometry), the session's per-frame
// snapshot and key samples, and the debug server's thread (touch commands and reports) all
// on the one process-wide model at once. Meant to be run under ThreadSanitizer as well; here
// it checks that nothing is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "touch/touch_debug_commands.h"
#include "touch/touch_model.h"
#include "touch/touch_reports.h"

using namespace velmora;

namespace {

TEST(TouchModelConcurrency, HostSessionAndDebugThreadsShareTheModel) {
  TouchModel& m = touch_model();
  uint64_t events_before = 0;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    events_before = m.total_events;
  }
  constexpr int kFingerTouches = 1500;
  constexpr int kDebugRounds = 300;
  std::atomic<bool> session_running{true};

  std::thread host([&] {
    for (int i = 0; i < kFingerTouches; ++i) {
      const uint32_t t = uint32_t(i * 10);
      TouchEvent e{};
      e.pointer = 1 + i % 3;
      e.t_ms = t;
      e.phase = kTouchDown;
      touch_push_event(m, e);
      e.phase = kTouchMove;
      e.dx = float(i % 50);
      touch_push_event(m, e);
      e.phase = kTouchUp;
      touch_push_event(m, e);
      touch_tick(m, t + 5);
      if (i % 16 == 0) {
        TouchSurfaceGeometry g = touch_surface_geometry(m);
        g.px_per_mm = 4.0f + float(i % 8);
        touch_set_surface_geometry(m, g);
      }
    }
  });
  std::thread session([&] {
    uint64_t frame = 1;
    while (session_running.load()) {
      const TouchFrame f = touch_frame_snapshot(m, frame, touch_now_ms());
      touch_record_key_sample(m, {frame, 0x3FF, uint16_t(f.pointers.empty() ? 0x3FF : 0x3FE), 0x3FF});
      ++frame;
    }
  });
  std::thread debug([&] {
    std::string reply;
    for (int i = 0; i < kDebugRounds; ++i) {
      EXPECT_TRUE(touch_handle_debug_command(R"({"cmd":"touch_tap","x":10,"y":10,"pointer":50})", reply));
      EXPECT_TRUE(touch_handle_debug_command(R"({"cmd":"touch_down","x":5,"y":5,"pointer":60})", reply));
      EXPECT_TRUE(touch_handle_debug_command(R"({"cmd":"touch_up","x":5,"y":5,"pointer":60})", reply));
      EXPECT_TRUE(touch_handle_debug_command(R"({"cmd":"touch_events","limit":16})", reply));
      EXPECT_TRUE(touch_handle_debug_command(R"({"cmd":"key_synth","limit":16})", reply));
      if (i % 50 == 0) {
        EXPECT_FALSE(touch_state_json(m).empty());
      }
    }
  });
  host.join();
  debug.join();
  // Let the session's frames play every queued step, then stop it.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m.mutex);
      if (m.script.empty()) break;
    }
    std::this_thread::yield();
  }
  session_running.store(false);
  session.join();

  std::lock_guard<std::mutex> lock(m.mutex);
  EXPECT_EQ(m.total_events - events_before, uint64_t(3 * kFingerTouches + 2 * kDebugRounds + 2 * kDebugRounds));
  EXPECT_EQ(m.next_event_seq - 1, m.total_events);
  EXPECT_EQ(m.next_gesture_seq - 1, m.total_gestures);
  EXPECT_GT(m.key_samples, 0u);
}

}  // namespace
