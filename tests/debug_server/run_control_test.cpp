// Headless run control with a fake slice function on a real core thread: the initial park,
// one-frame steps, continue and pause, saves that park a running core, frames that never end,
// and the observe mode's mailbox.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "debug_server/debug_observe.h"
#include "debug_server/debug_run_control.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"
#include "support/wait_until.h"

namespace {

using namespace velmora;
using namespace std::chrono_literals;

// A guest whose every third slice starts a VBlank (unless told to never do so), counted. The
// test reads its own counters while the core runs; the runtime's counter only while parked.
// While the test holds it, a slice that starts says so and waits for the release.
struct FakeGuest {
  std::atomic<uint64_t> slices{0};
  std::atomic<uint64_t> frames{0};
  std::atomic<bool> vblanks{true};
  std::atomic<int> slice_sleep_us{0};
  std::mutex gate_mutex;
  std::condition_variable gate;
  std::atomic<bool> held{false};
  bool inside = false;  // guarded by gate_mutex
  void slice() {
    const uint64_t n = slices.fetch_add(1) + 1;
    if (const int us = slice_sleep_us.load()) std::this_thread::sleep_for(std::chrono::microseconds(us));
    if (held.load()) {
      std::unique_lock<std::mutex> lock(gate_mutex);
      inside = true;
      gate.notify_all();
      gate.wait(lock, [this] { return !held.load(); });
      inside = false;
    }
    if (vblanks.load() && n % 3 == 0) {
      ++g_runtime_vblank_starts;
      runtime_attention_refresh();
      ++frames;
    }
  }
  void hold() { held = true; }
  // Whether a slice reached the held gate (false only when none came for a long time).
  bool wait_inside() {
    std::unique_lock<std::mutex> lock(gate_mutex);
    return gate.wait_for(lock, std::chrono::seconds(30), [this] { return inside; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(gate_mutex);
    held = false;
    gate.notify_all();
  }
};

class RunControl : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_reset_for_tests();
    hooks.slice = [this] { guest.slice(); };
    hooks.frame_end = [this] { ++frames_ended; };
    core = std::thread([this] { debug_core_thread(rc, hooks); });
  }
  void TearDown() override {
    guest.release();
    debug_core_quit(rc);
    core.join();
    runtime_reset_for_tests();
  }
  std::string status() { return debug_core_status_json(rc); }
  int state() {
    std::lock_guard<std::mutex> lock(rc.mutex);
    return rc.state;
  }

  DebugRunControl rc;
  DebugCoreHooks hooks;
  FakeGuest guest;
  std::atomic<int> frames_ended{0};
  std::thread core;
};

TEST_F(RunControl, StartsParkedAndStepsOneFrameAtATime) {
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(guest.slices.load(), 0u) << "the guest must not move before a client asks";
  EXPECT_EQ(status().rfind("{\"ok\":true,\"run\":\"paused\",\"parked\":true,", 0), 0u) << status();

  ASSERT_TRUE(debug_core_step(rc));
  EXPECT_EQ(guest.slices.load(), 3u);
  EXPECT_EQ(g_runtime_vblank_starts, 1u);
  EXPECT_EQ(frames_ended.load(), 1);
  EXPECT_EQ(state(), kDebugRunPaused);
  ASSERT_TRUE(debug_core_park(rc, kDebugParkTimeoutMs));
  EXPECT_NE(status().find("\"vblank_starts\":1}"), std::string::npos) << status();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(debug_core_step(rc));
  EXPECT_EQ(g_runtime_vblank_starts, 6u);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(guest.slices.load(), 18u) << "nothing runs between steps";
}

TEST_F(RunControl, ContinueThenPauseParksAndAStateOpParksARunningCore) {
  guest.slice_sleep_us = 50;
  debug_core_resume(rc);
  test_support::wait_until([this] { return guest.frames >= 5; });
  EXPECT_EQ(status().rfind("{\"ok\":true,\"run\":\"running\",\"parked\":false,", 0), 0u) << status();

  const auto t0 = std::chrono::steady_clock::now();
  debug_core_pause(rc);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_EQ(status().rfind("{\"ok\":true,\"run\":\"paused\",\"parked\":true,", 0), 0u) << status();
  const uint64_t parked_at = guest.slices.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(guest.slices.load(), parked_at);
  EXPECT_EQ(guest.slices.load() % 3, 0u) << "a core parks between frames";

  // A save while running parks first and leaves the core paused.
  debug_core_resume(rc);
  std::this_thread::sleep_for(10ms);
  uint64_t slices_during_op = 0;
  std::string error;
  ASSERT_TRUE(debug_core_parked_state_op(
      rc,
      [&](std::string&) {
        const uint64_t before = guest.slices.load();
        std::this_thread::sleep_for(10ms);
        slices_during_op = guest.slices.load() - before;
        return true;
      },
      error));
  EXPECT_EQ(slices_during_op, 0u);
  EXPECT_EQ(state(), kDebugRunPaused);

  // The gate resumes what it paused.
  debug_core_resume(rc);
  bool ran = false;
  ASSERT_TRUE(debug_core_guest_access(rc, DebugGuestAccess::kExclusive, [&] { ran = true; }, error));
  EXPECT_TRUE(ran);
  EXPECT_EQ(state(), kDebugRunRunning);
}

TEST_F(RunControl, AFrameWithoutVBlankEndsPaused) {
  guest.vblanks = false;
  EXPECT_FALSE(debug_core_step(rc));
  EXPECT_EQ(guest.slices.load(), uint64_t(kDebugFrameSliceLimit));
  EXPECT_EQ(state(), kDebugRunPaused);

  debug_core_resume(rc);
  test_support::wait_until([this] { return state() == kDebugRunPaused; });
  EXPECT_EQ(state(), kDebugRunPaused) << "a running core pauses itself";
  EXPECT_TRUE(debug_core_park(rc, kDebugParkTimeoutMs));
  EXPECT_EQ(guest.slices.load(), 2u * kDebugFrameSliceLimit);
}

TEST_F(RunControl, AStepThatOutlivesItsTimeLimitFailsAndTheNextStepIsItsOwn) {
  rc.step_timeout_ms = 50;
  guest.slice_sleep_us = 40000;  // 120 ms a frame
  testing::internal::CaptureStderr();
  EXPECT_FALSE(debug_core_step(rc));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("step did not reach a VBlank within 50 ms"), std::string::npos);
  EXPECT_EQ(guest.frames.load(), 0u) << "the late frame is still running";

  // The late frame's end does not answer the next step: that one runs a frame of its own.
  rc.step_timeout_ms = 5000;
  ASSERT_TRUE(debug_core_step(rc));
  EXPECT_EQ(g_runtime_vblank_starts, 2u);
  EXPECT_EQ(state(), kDebugRunPaused);
  guest.slice_sleep_us = 0;
}

// The frame is held in its first slice until the access has given up parking.
TEST_F(RunControl, ParkFailsWhileAFrameRunsTooLong) {
  guest.hold();
  debug_core_resume(rc);
  ASSERT_TRUE(guest.wait_inside()) << "the core never started its frame";
  std::string error;
  bool ran = false;
  EXPECT_FALSE(debug_core_guest_access(rc, DebugGuestAccess::kExclusive, [&] { ran = true; }, error));
  EXPECT_FALSE(ran);
  EXPECT_EQ(error, kDebugNotParked);
  EXPECT_EQ(state(), kDebugRunRunning) << "what was running runs on";
  EXPECT_EQ(guest.slices.load(), 1u) << "the access did not wait for the frame to end";
  guest.release();
}

// Waits until a poster's request sits in the slot.
bool wait_pending(DebugMailbox& mailbox) {
  return test_support::wait_until([&] {
    std::lock_guard<std::mutex> lock(mailbox.mutex);
    return mailbox.pending;
  });
}

TEST(Mailbox, OneRequestAtATimeServedByTheSessionAndReleasedAtShutdown) {
  DebugMailbox mailbox;
  std::string error;
  bool ok = true;
  std::thread poster([&] { ok = debug_mailbox_post(mailbox, kDebugMailboxSave, "a.state", error); });
  ASSERT_TRUE(wait_pending(mailbox));
  std::string busy;
  EXPECT_FALSE(debug_mailbox_post_task(mailbox, [] {}, busy)) << "a second request while one waits";
  EXPECT_EQ(busy, kDebugMailboxBusy);

  std::string served_path;
  debug_mailbox_serve(mailbox, [&](DebugMailboxRequest& r) {
    served_path = r.path;
    EXPECT_EQ(r.kind, kDebugMailboxSave);
    r.ok = false;
    r.error = "disk full";
  });
  poster.join();
  EXPECT_EQ(served_path, "a.state");
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "disk full");
  debug_mailbox_serve(mailbox, [](DebugMailboxRequest&) { ADD_FAILURE() << "served twice"; });

  // Shutting down releases a waiting poster and refuses later posts.
  ok = true;
  std::thread waiter([&] { ok = debug_mailbox_post(mailbox, kDebugMailboxLoad, "b.state", error); });
  ASSERT_TRUE(wait_pending(mailbox));
  {
    std::lock_guard<std::mutex> lock(mailbox.mutex);
    mailbox.shutting_down = true;
    mailbox.cond.notify_all();
  }
  waiter.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, kDebugMailboxShuttingDown);
  EXPECT_FALSE(debug_mailbox_post(mailbox, kDebugMailboxSave, "c.state", error));
  EXPECT_EQ(error, kDebugMailboxShuttingDown);
  debug_mailbox_serve(mailbox, [](DebugMailboxRequest&) { ADD_FAILURE() << "a released request was served"; });
}

TEST(Mailbox, ObserveGateReadsAtOnceAndRunsTheRestOnTheSessionThread) {
  DebugMailbox mailbox;
  std::string error;
  bool read = false;
  EXPECT_TRUE(debug_observe_guest_access(mailbox, DebugGuestAccess::kRead, [&] { read = true; }, error));
  EXPECT_TRUE(read);

  std::atomic<bool> stop{false};
  std::thread::id ran_on;
  std::thread session([&] {
    while (!stop) {
      debug_mailbox_serve(mailbox, [&](DebugMailboxRequest& r) {
        ASSERT_EQ(r.kind, kDebugMailboxTask);
        r.task();
        r.ok = true;
      });
      std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_TRUE(debug_observe_guest_access(mailbox, DebugGuestAccess::kExclusive,
                                         [&] { ran_on = std::this_thread::get_id(); }, error));
  EXPECT_EQ(ran_on, session.get_id());
  stop = true;
  session.join();
}

}  // namespace
