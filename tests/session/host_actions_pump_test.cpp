// The per-frame host pump and the per-VBlank host step on a console built in memory, driven
// by HostActions records and a table of recorded window controls.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "gba/apu.h"
#include "gba/io.h"
#include "session/session_host_actions.h"
#include "session/session_seams.h"
#include "session_test_util.h"
#include "states_fixture.h"

namespace {

using namespace velmora;
using states_test::slurp_text;
namespace fs = std::filesystem;

// Runs single host pumps, and further down the per-VBlank step around them, against an in-memory
// session and checks what a HostActions record leaves behind: printed lines, session state, files
// and calls into the window controls. One session lives through a test, so the pump count, the
// pause, the rewind ring and the frame counter carry over from pump to pump, and many checks rest
// on that order. The step tests reuse this setup but swap presenting, sound and pacing for
// counters.
class PumpTest : public states_test::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // The light override is held outside the session, so a level chosen by an earlier test could
    // still apply here. Setting it up with an empty provider drops that level and leaves the
    // sensor dark.
    solar_override_setup({});
  }
  std::string pump(const HostActions& a) {
    testing::internal::CaptureStdout();
    session_host_actions(*s, a);
    return testing::internal::GetCapturedStdout();
  }
  static HostActions keys(uint16_t k) {
    HostActions a;
    a.keyinput = k;
    return a;
  }
};

TEST_F(PumpTest, WithoutAWindowThePumpDoesNothing) {
  s->cfg.window = false;
  // With these settings a pump that does run leaves an entry in the ring, so an empty ring below
  // shows that the capture was skipped too.
  rewind_setup(s->states.rewind, 1, 10, 0);
  HostActions a = keys(0x3FE);
  a.save_slot = 1;
  a.quit = true;
  EXPECT_EQ(pump(a), "");
  EXPECT_EQ(s->bus->io.keys_host, 0x3FF);
  EXPECT_EQ(s->states.pump_count, 0u);
  EXPECT_TRUE(s->states.rewind.entries.empty());
  EXPECT_FALSE(fs::exists(dir.file("game.state1")));
  EXPECT_FALSE(s->quit);
}

TEST_F(PumpTest, KeysReachTheConsoleUnlessAReplayDrivesThem) {
  pump(keys(0x3FE));
  EXPECT_EQ(s->bus->io.keys_host, 0x3FE);
  EXPECT_EQ(gba::io_read16(s->bus->io, 0x130), 0x3FE);
  // From here the host's 0x3F0 is dropped and 0x3FE stays, yet the pump still runs and counts
  // itself, which the count of 2 shows.
  s->replay_active = true;
  pump(keys(0x3F0));
  EXPECT_EQ(s->bus->io.keys_host, 0x3FE);
  EXPECT_EQ(s->states.pump_count, 2u);
}

TEST_F(PumpTest, ScriptEventsPlayAtTheirPumpInOrderAndReplaceTheHostRequests) {
  ASSERT_TRUE(assist_script_parse("3:save2;3:fast_on;5:load2;6:fast_off", s->states.script, nullptr));
  mark(10, 1);
  EXPECT_EQ(pump({}), "");
  EXPECT_EQ(pump({}), "");
  HostActions host;
  host.save_slot = 5;  // replaced by the script's slot
  // Both event lines come before the save line because the pump first merges the due events into
  // its requests and carries them out afterwards. The script's save2 takes the place of slot 5, so
  // slot 5 gets no file.
  const std::string third = pump(host);
  EXPECT_EQ(third, "assist_script_event pump=3 action=save2\nassist_script_event pump=3 action=fast_on\n"
                   "savestate_saved slot=2 path=\"" + dir.file("game.state2") + "\"\n");
  EXPECT_FALSE(fs::exists(dir.file("game.state5")));
  EXPECT_TRUE(s->states.fast_forward);

  // Changes the marked memory after the save. Without this, the load at pump 5 would find the
  // value 1 already there and the check on marked() would prove nothing.
  mark(20, 2);
  EXPECT_EQ(pump({}), "");
  EXPECT_TRUE(s->states.fast_forward);  // the latch holds
  const std::string fifth = pump({});
  EXPECT_EQ(fifth.rfind("assist_script_event pump=5 action=load2\nsavestate_loaded slot=2 ", 0), 0u) << fifth;
  EXPECT_EQ(marked(), 1);
  pump({});
  EXPECT_FALSE(s->states.fast_forward);
}

TEST_F(PumpTest, SaveAndLoadOfOneSlotInOnePumpSaveFirst) {
  mark(30, 4);
  HostActions a;
  a.save_slot = 4;
  a.load_slot = 4;
  const uint64_t loads = g_state_load_count;
  const std::string out = pump(a);
  const size_t saved = out.find("savestate_saved slot=4");
  const size_t loaded = out.find("savestate_loaded slot=4");
  // These two must stop the test on failure: npos is the largest size_t, so the order check after
  // them could pass with the load line missing.
  ASSERT_NE(saved, std::string::npos) << out;
  ASSERT_NE(loaded, std::string::npos) << out;
  EXPECT_LT(saved, loaded);
  EXPECT_EQ(g_state_load_count, loads + 1);
  EXPECT_EQ(marked(), 4);
  // The session was saved at frame 30, and loading sets the last presented frame to one less.
  // Frame 30 then still counts as new for the VBlank step, which does nothing for a frame equal to
  // the last one presented.
  EXPECT_EQ(s->last_presented_frame, 29u);
}

TEST_F(PumpTest, ClosedAssistGateStopsSlotsFastForwardAndRewindOnly) {
  options.assist_tools_user_toggle = true;
  s->states.window.assist_tools_enabled = [] { return false; };
  int scale_steps = 0;
  s->states.window.step_scale = [&](int32_t d) { scale_steps += d; };
  s->bus->solar_sensor.configure(true);
  rewind_setup(s->states.rewind, 1, 10, 0);

  HostActions a = keys(0x3FB);
  a.save_slot = 1;
  a.load_slot = 2;
  a.fast_forward = true;
  a.rewind_step = true;
  a.window_bigger = true;
  a.toggle_pause = true;
  a.solar_brighter = true;
  testing::internal::CaptureStderr();
  const std::string out = pump(a);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(dir.file("game.state1")));
  EXPECT_FALSE(s->states.fast_forward);
  EXPECT_TRUE(s->states.rewind.entries.empty());
  EXPECT_EQ(out, "solar_level=1/9 brightness=0 (override; SolarLive releases)\n");
  EXPECT_EQ(scale_steps, 1);
  EXPECT_TRUE(s->states.paused);
  EXPECT_EQ(s->bus->io.keys_host, 0x3FB);

  // Gate open again: the same record saves, fast-forwards and captures.
  s->states.window.assist_tools_enabled = [] { return true; };
  // Slot 0 means no request. The load and the rewind step are taken out because either could
  // disturb the ring, and the single entry counted below must come from the capture alone.
  a.load_slot = 0;
  a.rewind_step = false;
  pump(a);
  EXPECT_TRUE(fs::exists(dir.file("game.state1")));
  EXPECT_TRUE(s->states.fast_forward);
  EXPECT_EQ(s->states.rewind.entries.size(), 1u);
}

TEST_F(PumpTest, LightOverrideStepsAndRelease) {
  s->bus->solar_sensor.configure(true);
  gba::GbaSolarSensor& sensor = s->bus->solar_sensor;
  HostActions brighter, dimmer, both, live;
  brighter.solar_brighter = true;
  dimmer.solar_dimmer = true;
  both.solar_brighter = both.solar_dimmer = true;
  live.solar_live = true;

  // With no override active, dimmer enters the scale at its top step, 9/9, while brighter enters
  // at 1/9. The printed level is the index plus one, so 9/9 is index 8.
  EXPECT_EQ(pump(dimmer), "solar_level=9/9 brightness=159 (override; SolarLive releases)\n");
  EXPECT_EQ(solar_override_read(sensor), 159);
  EXPECT_EQ(pump(both), "");
  EXPECT_EQ(solar_override_index(), 8);
  EXPECT_EQ(pump(live), "solar_override=off (no provider, sensor dark)\n");
  EXPECT_EQ(solar_override_read(sensor), 0);
  // The release left the override off, so the first press gives index 0 and the ninth gives index
  // 8. The tenth press below stays at 9/9 and does not wrap round to the dark end.
  for (int i = 0; i < 9; ++i) pump(brighter);
  EXPECT_EQ(solar_override_index(), 8);
  EXPECT_EQ(pump(brighter), "solar_level=9/9 brightness=159 (override; SolarLive releases)\n");

  solar_override_setup([](gba::GbaSolarSensor&) { return uint8_t(77); });
  EXPECT_EQ(solar_override_read(sensor), 77);
  EXPECT_EQ(pump(brighter), "solar_level=1/9 brightness=0 (override; SolarLive releases)\n");
  EXPECT_EQ(solar_override_read(sensor), 0);
  EXPECT_EQ(pump(live), "solar_override=off (game provider resumes)\n");
  EXPECT_EQ(solar_override_read(sensor), 77);

  // Without the sensor the light keys do nothing.
  s->bus->solar_sensor.configure(false);
  EXPECT_EQ(pump(brighter), "");
}

TEST_F(PumpTest, RunSetupPutsTheOverrideBetweenSensorAndGame) {
  options.solar_level_hook = [](gba::GbaSolarSensor&) { return uint8_t(42); };
  s->bus->solar_sensor.configure(true);
  test_support::ScopedEnv record("VELMORA_INPUT_RECORD", std::nullopt);
  test_support::ScopedEnv script("VELMORA_ASSIST_SCRIPT", "1:fast_on");
  ASSERT_EQ(session_states_run_setup(*s, options), kSessionContinue);
  gba::GbaSolarSensor& sensor = s->bus->solar_sensor;
  ASSERT_TRUE(sensor.level_provider);
  EXPECT_EQ(sensor.level_provider(sensor), 42);
  HostActions dimmer;
  dimmer.solar_dimmer = true;
  pump(dimmer);
  EXPECT_EQ(sensor.level_provider(sensor), 159);
  EXPECT_TRUE(s->states.fast_forward);  // the script from the environment played at pump 1
}

TEST_F(PumpTest, RotationFromMouseOrGyroIsScaledTruncatedAndClamped) {
  s->bus->gyro.enabled_flag = 1;
  s->cfg.gyro_sensitivity = 1.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    bool captured;
    int32_t dx;
    float rate;
    float sensitivity;
    float calibration;
    int32_t want;
  };
  // At sensitivity 1 a unit of mouse travel is worth 25 and a unit of gyro rate -128, with the
  // result held within -1536 to 1536. A rate of 2.0 at sensitivity 0.25 gives 2.0 * 0.25 * -128 =
  // -64, and a calibration of 2 doubles -128 to -256. A rate that is not a number ends as 0.
  const Case cases[] = {
      {true, 100, 0, 1.0f, 1.0f, 1536},   // 2,500 clamped
      {true, 10, 5.0f, 1.0f, 1.0f, 250},  // the captured mouse wins over the gyro
      {true, -100, 0, 1.0f, 1.0f, -1536},
      {false, 0, 2.0f, 0.25f, 1.0f, -64},
      {false, 0, -0.1f, 1.0f, 1.0f, 12},  // 12.8 truncated toward zero
      {false, 0, 0.1f, 1.0f, 1.0f, -12},
      {false, 0, 1.0f, 1.0f, -3.0f, -128},  // an unusable calibration counts as 1
      {false, 0, 1.0f, 1.0f, 2.0f, -256},
      {false, 0, nan, 1.0f, 1.0f, 0},
      {true, std::numeric_limits<int32_t>::max(), 0, 4.0f, 1.0f, 1536},
  };
  for (const Case& c : cases) {
    HostActions a;
    a.mouse_captured = c.captured;
    a.mouse_dx = c.dx;
    a.gyro_z = c.rate;
    s->cfg.gyro_sensitivity = c.sensitivity;
    options.gyro_calibration = c.calibration;
    pump(a);
    EXPECT_EQ(s->bus->gyro.rotation, c.want) << c.dx << " " << c.rate;
  }
  s->bus->gyro.enabled_flag = 0;
  s->bus->gyro.rotation = 5;
  HostActions a;
  a.mouse_captured = true;
  a.mouse_dx = 3;
  pump(a);
  EXPECT_EQ(s->bus->gyro.rotation, 5);
}

TEST_F(PumpTest, RecordingWritesALineOnlyWhenTheKeysChange) {
  s->states.record_file = std::fopen(dir.file("trace.txt").c_str(), "ab");
  ASSERT_NE(s->states.record_file, nullptr);
  // Frame 1 is written although no key is held, since it is the first one seen; frames 2, 3 and 5
  // repeat the keys before them and add nothing. That leaves the lines for frames 1, 4 and 6.
  const struct {
    uint64_t frame;
    uint16_t keys;
  } frames[] = {{1, 0x3FF}, {2, 0x3FF}, {3, 0x3FF}, {4, 0x3FE}, {5, 0x3FE}, {6, 0x3FF}};
  for (const auto& f : frames) {
    s->ppu->frame_count = f.frame;
    pump(keys(f.keys));
  }
  std::fflush(s->states.record_file);
  EXPECT_EQ(slurp_text(dir.file("trace.txt")), "1,0x03FF\n4,0x03FE\n6,0x03FF\n");
}

TEST_F(PumpTest, HotkeysDriveTheWindowAndPause) {
  int32_t mode = 0, volume = 95;
  bool fps = false;
  std::vector<int32_t> modes_set;
  SessionWindowControls& w = s->states.window;
  w.fullscreen_mode = [&] { return mode; };
  w.set_fullscreen_mode = [&](int32_t m) { modes_set.push_back(m); mode = m; };
  w.volume = [&] { return volume; };
  w.set_volume = [&](int32_t v) { volume = v < 0 ? 0 : v > 100 ? 100 : v; };
  w.fps_in_title = [&] { return fps; };
  w.set_fps_in_title = [&](bool on) { fps = on; };

  HostActions a;
  a.toggle_fullscreen = true;
  pump(a);                // windowed -> the configured mode, 1 when none
  pump(a);                // fullscreen -> windowed
  s->cfg.fullscreen = 2;
  pump(a);
  EXPECT_EQ(modes_set, (std::vector<int32_t>{1, 0, 2}));

  HostActions v;
  v.volume_up = true;
  v.toggle_fps = true;
  pump(v);
  EXPECT_EQ(volume, 100);
  EXPECT_TRUE(fps);
  v = {};
  v.volume_down = true;
  pump(v);
  EXPECT_EQ(volume, 90);

  HostActions p;
  p.toggle_pause = true;
  pump(p);
  EXPECT_TRUE(s->states.paused);
  EXPECT_TRUE(calls.empty());
  pump(p);
  EXPECT_FALSE(s->states.paused);
  EXPECT_EQ(calls, std::vector<std::string>{"pacer_reset"});  // the pacer starts afresh after a pause

  HostActions q;
  q.quit = true;
  pump(q);
  EXPECT_TRUE(s->quit);
}

TEST_F(PumpTest, FastForwardMultiplierIsClampedAndReadEveryPump) {
  int32_t wanted = 12;
  s->states.window.fast_forward_multiplier = [&] { return wanted; };
  HostActions a;
  a.fast_forward = true;
  pump(a);
  EXPECT_EQ(s->states.fast_forward_multiplier, 10);
  EXPECT_TRUE(s->states.fast_forward);
  wanted = 1;
  // The multiplier is read even though this record asks for no fast forward. Its range is 2 to 10:
  // 12 became 10 above and 1 becomes 2 here. Fast forward itself ends because the request is not
  // held, unlike the script's latch.
  pump({});
  EXPECT_EQ(s->states.fast_forward_multiplier, 2);
  EXPECT_FALSE(s->states.fast_forward);
}

// Capture first, the suspend before the slots, the slots before the rewind step.
TEST_F(PumpTest, OnePumpRunsCaptureSuspendSlotsAndRewindInThatOrder) {
  rewind_setup(s->states.rewind, 15, 10, 0);
  // Puts an entry for frame 0 in the ring before the pump, so the rewind step would have somewhere
  // to go back to if the slot load did not empty the ring first.
  mark(0, 1);
  session_rewind_capture(*s);
  mark(100, 2);
  s->states.window.wait_while_background = [this] {
    calls.push_back("background");
    return true;
  };
  HostActions a;
  a.entering_background = true;
  a.save_slot = 6;
  a.load_slot = 6;
  a.rewind_step = true;
  testing::internal::CaptureStderr();
  const std::string out = pump(a);
  testing::internal::GetCapturedStderr();

  // The suspend (with its return to the foreground) comes before the slots; the slot load
  // empties the ring that the pump's capture had just grown, so the rewind step finds nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"background", "pacer_reset", "mixer_reset", "pacer_reset"}));
  EXPECT_LT(out.find("savestate_saved slot=6"), out.find("savestate_loaded slot=6"));
  EXPECT_EQ(out.find("rewind_loaded"), std::string::npos);
  EXPECT_TRUE(s->states.rewind.entries.empty());
  EXPECT_TRUE(fs::exists(suspend_state_path(rom_path())));
}

// The observer's queued requests are served inside the pump, after the capture and before the
// pump counts itself.
TEST_F(PumpTest, ObserverRequestsAreServedInsideThePump) {
  auto request = [](bool is_load, std::string path) {
    ObserverStateRequest r;
    r.load = is_load;
    r.path = std::move(path);
    return r;
  };
  ObserverStateRequest save = request(false, dir.file("observer.state"));
  ObserverStateRequest load = request(true, dir.file("observer.state"));
  ObserverStateRequest missing = request(true, dir.file("none.state"));
  // The queue holds pointers so that the result and error text are written into the locals above,
  // where the test reads them afterwards.
  std::vector<ObserverStateRequest*> queue = {&save, &load, &missing};
  std::vector<uint64_t> served_at_pump;
  s->observer_pump = [&](SessionState& session) {
    // Noted before serving, so each number is the count while the pump is still under way: the
    // first pump sees 0 because it counts itself later.
    served_at_pump.push_back(session.states.pump_count);
    if (queue.empty()) return;
    session_serve_observer_request(session, *queue.front());
    queue.erase(queue.begin());
  };

  mark(60, 6);
  EXPECT_EQ(pump({}), "observer_savestate_saved path=\"" + save.path + "\" ok=1\n");
  mark(90, 9);
  const uint64_t loads = g_state_load_count;
  EXPECT_EQ(pump({}), "observer_savestate_loaded path=\"" + load.path + "\" ok=1\n");
  EXPECT_EQ(marked(), 6);
  EXPECT_EQ(s->last_presented_frame, 59u);
  EXPECT_EQ(g_state_load_count, loads + 1);
  EXPECT_EQ(pump({}), "observer_savestate_loaded path=\"" + missing.path + "\" ok=0\n");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "snapshot: cannot open for read: " + missing.path);
  EXPECT_EQ(marked(), 6);
  EXPECT_EQ(g_state_load_count, loads + 1);
  EXPECT_EQ(served_at_pump, (std::vector<uint64_t>{0, 1, 2}));
  session_observe_stop(*s);
  EXPECT_FALSE(s->observer_pump) << "stopping the observer drops its pump";
}

class VBlankStepTest : public PumpTest {
 protected:
  void SetUp() override {
    PumpTest::SetUp();
    SessionHostSeams& seams = s->seams.host;
    seams.present = [this](const uint8_t*, int, int) { presented.push_back(s->ppu->frame_count); };
    seams.queue_audio = [this](const int16_t*, size_t n) { queued += n; };
    seams.wait_frame = [this] { ++waits; };
    s->states.window.fast_forward_multiplier = [] { return 4; };
    s->last_presented_frame = 7;
  }
  // Frames 8..11 finish one after another, each with some sound.
  void run_frames(bool fast) {
    for (uint64_t f = 8; f <= 11; ++f) {
      s->ppu->frame_count = f;
      // Makes sound for the frame, so that zero queued samples in the fast-forward test means it
      // was dropped and not that there was none.
      gba::apu_produce_batch(s->bus->apu);
      HostActions a;
      a.fast_forward = fast;
      EXPECT_FALSE(session_vblank_step(*s, [a] { return a; }));
      EXPECT_EQ(s->last_presented_frame, f);
      // The empty record would end fast forward if the step pumped again, so the later frames of
      // the fast run depend on this call doing nothing.
      EXPECT_FALSE(session_vblank_step(*s, [] { return HostActions{}; }));  // same frame: nothing
    }
  }
  std::vector<uint64_t> presented;
  size_t queued = 0;
  int waits = 0;
};

TEST_F(VBlankStepTest, EveryFramePresentedPacedAndHeard) {
  run_frames(false);
  EXPECT_EQ(presented, (std::vector<uint64_t>{8, 9, 10, 11}));
  EXPECT_EQ(waits, 4);
  EXPECT_GT(queued, 0u);
  EXPECT_EQ(s->frames_presented, 4);
}

TEST_F(VBlankStepTest, FastForwardRendersEveryNthFrameAndDropsTheSound) {
  // Set ahead of the first step so that frame 8 is already handled as fast forward. With a
  // multiplier of 4, frames 8 to 11 give one presented frame, and the pacer waits once.
  s->states.fast_forward = true;
  run_frames(true);
  EXPECT_EQ(presented, (std::vector<uint64_t>{8}));
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(s->frames_presented, 1);
}

TEST_F(VBlankStepTest, FrameLimitEndsTheRun) {
  s->cfg.frames = 2;
  s->ppu->frame_count = 8;
  // The limit counts frames of this run and not the PPU's own counter, which already stands at 8
  // against a limit of 2.
  EXPECT_FALSE(session_vblank_step(*s, {}));
  s->ppu->frame_count = 9;
  EXPECT_TRUE(session_vblank_step(*s, {}));
}

}  // namespace
