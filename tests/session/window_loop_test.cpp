// The windowed main loop over stand-in host seams (no display needed): the window opens at
// the view size with the session's settings, frames are presented and paced, fast-forward
// renders only every N-th frame and drops the sound, pause shows the last frame again, and
// the window closes at the end, and an observe server runs beside it (in-process runs of a
// guest program).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "debug_server/debug_client.h"
#include "debug_server/session_debug.h"
#include "gba/ppu.h"
#include "session/run_game.h"
#include "session/session_host_actions.h"
#include "session/session_seams.h"
#include "session/session_state.h"
#include "session/session_view.h"
#include "session_process.h"
#include "session_test_util.h"
#include "test_support.h"

using namespace velmora;

namespace {

// Stand-in host: records what the session asks of it; `pump` makes each frame's host actions.
struct FakeHost {
  SessionWindowRequest request;
  SessionState* session = nullptr;
  int open_w = 0, open_h = 0;
  std::vector<uint64_t> presented;  // picture unit frame at each present
  int audio_blocks = 0;
  int waits = 0;
  int pumps = 0;
  bool closed = false;
  std::function<HostActions(int pump)> pump = [](int) { return HostActions{}; };

  SessionSeams seams;  // what a run with this host is handed (host and window)

  FakeHost() {
    SessionHostSeams& h = seams.host;
    h.open = [this](int w, int hgt) {
      open_w = w;
      open_h = hgt;
      return true;
    };
    h.present = [this](const uint8_t*, int w, int hgt) {
      EXPECT_EQ(w, int(gba::ppu_frame_width(*session->ppu)));
      EXPECT_EQ(hgt, int(gba::ppu_frame_height(*session->ppu)));
      presented.push_back(session->ppu->frame_count);
    };
    h.queue_audio = [this](const int16_t*, size_t count) {
      EXPECT_GT(count, 0u);
      ++audio_blocks;
    };
    h.host_actions = [this] {
      session_host_actions(*session, pump(pumps++));
      return session->quit;
    };
    h.wait_frame = [this] { ++waits; };
    h.close = [this] { closed = true; };
    SessionWindowSeams& w = seams.window;
    w.configure = [this](const SessionWindowRequest& r) {
      request = r;
      session = r.session;
    };
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;
};

// A run of the guest program with the host's seams (the debug seams as the options have them).
int run_windowed(const FakeHost& host, const std::string& tag, const std::vector<std::string>& extra,
                 RunOptions options) {
  options.seams.host = host.seams.host;
  options.seams.window = host.seams.window;
  test_support::ScratchDir dir(tag);
  const std::vector<std::string> args = session_test::windowed_args(
      session_test::guest_image("vblank_wait.gba"), session_test::guest_image("test_bios.bin"), extra);
  return session_test::run_game_in(dir.path.string(), args, options);
}

TEST(WindowLoop, OpensWithTheSessionSettingsPresentsPacesAndCloses) {
  FakeHost host;
  RunOptions options;
  options.title = "window_loop";
  options.extended_view_max_width = 300;
  options.show_fps_in_title = true;
  ASSERT_EQ(run_windowed(host, "window_loop_plain",
                         {"--frames", "5", "--scale", "4", "--view-width", "300", "--linear-filter", "1", "--volume", "40",
                          "--screen", "classic"},
                         options),
            0);
  EXPECT_EQ(host.open_w, 300);
  EXPECT_EQ(host.open_h, 160);
  EXPECT_EQ(host.request.scale, 4);
  EXPECT_EQ(host.request.title, "window_loop");
  EXPECT_EQ(host.request.screen, "classic");
  EXPECT_TRUE(host.request.linear_filter);
  EXPECT_EQ(host.request.volume, 40);
  EXPECT_TRUE(host.request.show_fps_in_title);
  EXPECT_EQ(host.request.margins[0], 30u);
  EXPECT_EQ(host.request.margins[1], 30u);

  ASSERT_EQ(host.presented.size(), 5u);
  for (size_t i = 0; i < host.presented.size(); ++i) EXPECT_EQ(host.presented[i], i + 1);
  EXPECT_EQ(host.waits, 5);
  EXPECT_GE(host.audio_blocks, 4);
  EXPECT_TRUE(host.closed);
}

TEST(WindowLoop, FastForwardRendersEveryNthFrameAndDropsTheSound) {
  FakeHost host;
  host.pump = [](int) {
    HostActions a;
    a.fast_forward = true;
    return a;
  };
  RunOptions options;
  options.title = "window_loop";
  ASSERT_EQ(run_windowed(host, "window_loop_fast", {"--frames", "3"}, options), 0);
  // The multiplier defaults to 4: frames 4, 8 and 12 are the three presented.
  EXPECT_EQ(host.presented, (std::vector<uint64_t>{4, 8, 12}));
  EXPECT_EQ(host.waits, 3) << "only rendered frames are paced";
  EXPECT_EQ(host.audio_blocks, 0) << "the sound of the stretch is dropped";
}

TEST(WindowLoop, PauseShowsTheLastFrameAgainWithoutRunningTheGuest) {
  FakeHost host;
  uint64_t frame_when_paused = 0;
  std::vector<uint64_t> frames_during_pause;
  host.pump = [&](int pump) {
    HostActions a;
    // Pump 0 runs before the first slice; pump 2 follows the second frame.
    if (pump == 2) {
      a.toggle_pause = true;
      frame_when_paused = host.session->ppu->frame_count;
    }
    if (pump > 2 && pump < 8) frames_during_pause.push_back(host.session->ppu->frame_count);
    if (pump == 7) a.toggle_pause = true;
    return a;
  };
  RunOptions options;
  options.title = "window_loop";
  ASSERT_EQ(run_windowed(host, "window_loop_pause", {"--frames", "4"}, options), 0);
  ASSERT_EQ(frames_during_pause.size(), 5u);
  for (uint64_t f : frames_during_pause) EXPECT_EQ(f, frame_when_paused) << "no slice runs while paused";
  // Two frames, four repeats of frame 2 while paused (the pass that ends the pause goes
  // straight on), then frames 3 and 4.
  EXPECT_EQ(host.presented, (std::vector<uint64_t>{1, 2, 2, 2, 2, 2, 3, 4}));
  EXPECT_EQ(host.waits, 4) << "repeats are not paced frames";
}

// With a host that can wait for events, a paused window is drawn when the pause begins and
// then only when an event came (or, with a time-driven overlay, at each short wait): no
// present every 10 ms.
TEST(WindowLoop, PauseRedrawsOnlyWhenTheWindowNeedsIt) {
  struct Case {
    const char* name;
    bool overlay;
    std::vector<uint64_t> presented;
    std::vector<int> timeouts;
  } cases[] = {
      // Pause after frame 2; waits 1 and 2 see nothing, wait 3 an event, then the pause ends.
      {"no overlay", false, {1, 2, 2, 2, 3, 4}, {500, 500, 500, 500}},
      {"time-driven overlay", true, {1, 2, 2, 2, 2, 2, 3, 4}, {100, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    std::vector<int> timeouts;
    SessionHostSeams& seams = host.seams.host;
    seams.wait_event = [&](int timeout_ms) {
      timeouts.push_back(timeout_ms);
      return timeouts.size() == 3;
    };
    seams.overlay_drawn = [&] { return c.overlay; };
    host.pump = [&](int pump) {
      HostActions a;
      if (pump == 2 || pump == 7) a.toggle_pause = true;
      return a;
    };
    RunOptions options;
    options.title = "window_loop";
    ASSERT_EQ(run_windowed(host, "window_loop_pause_wait", {"--frames", "4"}, options), 0);
    EXPECT_EQ(host.presented, c.presented);
    EXPECT_EQ(timeouts, c.timeouts);
  }
}

TEST(WindowLoop, AWindowThatCannotOpenEndsTheStartWithExitCodeOne) {
  FakeHost host;
  host.seams.host.open = [](int, int) { return false; };
  RunOptions options;
  options.title = "window_loop";
  EXPECT_EQ(run_windowed(host, "window_loop_no_window", {"--frames", "3"}, options), 1);
  EXPECT_TRUE(host.presented.empty());
  EXPECT_FALSE(host.closed) << "nothing was opened, so nothing is closed";
}

// A run that needs a layer the program did not hand it (no host seams for a window, no debug
// seams for a debug server) refuses in one line before it opens or serves anything.
TEST(SessionSeams, ARunRefusesALayerItWasNotHanded) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    bool host;  // the stand-in host's seams handed in
    const char* line;
  } const cases[] = {
      {"a window without a host", {"--window"}, false,
       "[velmora:runtime] no host window in this build; run with --no-window"},
      {"--tcp without a server", {"--no-window", "--tcp", "1"}, false,
       "[velmora:runtime] no debug server in this build; run without --tcp"},
      {"--tcp-observe without a server", {"--window", "--tcp-observe", "1"}, true,
       "[velmora:runtime] no debug server in this build; run without --tcp-observe"},
  };
  const std::string rom = session_test::guest_image("vblank_wait.gba");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    RunOptions options;
    if (c.host) {
      options.seams.host = host.seams.host;
      options.seams.window = host.seams.window;
    }
    test_support::ScratchDir dir("session_seams_refused");
    std::vector<std::string> args = {"--rom", rom, "--rom-sha1", session_test::sha1_of_file(rom), "--bios",
                                     session_test::guest_image("test_bios.bin"), "--frames", "2"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    testing::internal::CaptureStderr();
    const int rc = session_test::run_game_in(dir.path.string(), args, options);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(session_test::count_lines_with(err, c.line), 1u) << err;
    EXPECT_EQ(host.open_w, 0) << "no window was opened";
    EXPECT_TRUE(host.presented.empty());
  }
}

// The observe server beside the windowed loop: it starts with its line, a client's save request
// is served between frames by the host actions, and the server is gone when the run ends.
TEST(WindowLoop, ObserveServerQueuesStatesBetweenFramesAndStopsWithTheRun) {
  FakeHost host;
  const uint16_t port = debug_test::free_port();
  test_support::ScopedEnv observe("VELMORA_TCP_OBSERVE", std::to_string(port));
  std::atomic<bool> done{false};
  std::string status, saved;
  bool file_written = false;
  std::thread client([&] {
    debug_test::DebugClient c;
    if (c.connect_retry(port, 20)) {
      status = c.request("{\"cmd\":\"run_status\"}");
      saved = c.request("{\"cmd\":\"savestate_save\",\"path\":\"observed.state\"}");
      file_written = std::filesystem::exists("observed.state");  // the run's working folder
    }
    done = true;
  });
  host.pump = [&](int) {
    HostActions a;
    a.quit = done.load();
    return a;
  };
  RunOptions options;
  options.title = "window_loop";
  options.seams.debug = session_debug_server_seams();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int rc = run_windowed(host, "window_loop_observe", {}, options);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  client.join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(session_test::count_lines_with(err, "[velmora:runtime] windowed observe TCP on 127.0.0.1:" +
                                                    std::to_string(port) +
                                                    " (reads, touch_*, game commands, queued savestates; no step)"),
            1u)
      << err;
  EXPECT_EQ(status.rfind("{\"ok\":true,\"run\":\"windowed\",\"parked\":false,", 0), 0u) << status;
  EXPECT_EQ(saved, "{\"ok\":true,\"saved\":\"observed.state\"}");
  EXPECT_TRUE(file_written);
  EXPECT_NE(out.find("observer_savestate_saved path=\"observed.state\" ok=1\n"), std::string::npos) << out;
  debug_test::DebugClient late;
  EXPECT_FALSE(late.connect(port)) << "the server outlived the run";
}

}  // namespace
