// The game's touch-to-keypad mapper: the TouchSnapshot it receives, key source 2 and the
// composed KEYINPUT, the key-synthesis sample, the synthetic surface without a window, input
// replay suspending the mapper, and a tap queued through the touch debug commands reaching
// the mapper in a headless run (unit cases and in-process runs of a guest program).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gba/bus.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "runtime/scheduler.h"
#include "session/run_game.h"
#include "session/session_touch.h"
#include "session_process.h"
#include "common/file_io.h"
#include "common/json_reader.h"
#include "touch/touch_debug_commands.h"
#include "touch/touch_model.h"
#include "touch/touch_reports.h"
#include "session_test_util.h"
#include "test_support.h"

using namespace velmora;

namespace {

// The newest key-synthesis sample of the touch service.
KeySynthSample last_sample() {
  TouchModel& m = touch_model();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.key_samples ? m.key_ring[(m.key_samples - 1) % kTouchKeyRing] : KeySynthSample{};
}

uint32_t model_claims() {
  TouchModel& m = touch_model();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.claims;
}

struct Console {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
  RunOptions options;
  bool replay = false;
  std::vector<TouchSnapshot> seen;
  uint16_t answer = 0x3FF;

  Console() {
    options.touch_mapper_hook = [this](const TouchSnapshot* t) {
      seen.push_back(*t);
      return answer;
    };
  }
  SessionTouchContext context(bool window = false) {
    SessionTouchContext ctx;
    ctx.ppu = ppu.get();
    ctx.bus = bus.get();
    ctx.replay_active = &replay;
    ctx.window = window;
    ctx.options = &options;
    return ctx;
  }
  uint16_t keyinput() const { return uint16_t(bus->io.regs[0x130] | (bus->io.regs[0x131] << 8)); }
};

TEST(TouchMapper, SnapshotFromSyntheticSurfaceAndKeysComposed) {
  Console con;
  gba::ppu_set_margins(*con.ppu, 40, 40, 0, 0);
  con.ppu->frame_count = 12;
  const SessionTouchContext ctx = con.context();
  session_update_touch_geometry(ctx);

  gba::io_set_keys(con.bus->io, 0x3FE);  // A held on the host
  con.answer = 0xFC00 | 0x3F7;           // Start from touch; bits above the keypad are dropped
  session_map_touch_to_keys(ctx);
  session_map_touch_to_keys(ctx);

  ASSERT_EQ(con.seen.size(), 2u);
  const TouchSnapshot& t = con.seen[0];
  EXPECT_EQ(t.frame, 12u);
  EXPECT_EQ(t.sequence + 1, con.seen[1].sequence);
  EXPECT_EQ(t.keys, 0x3FE);
  EXPECT_EQ(t.logical_width, 320u);
  EXPECT_EQ(t.logical_height, 160u);
  EXPECT_EQ(t.left, 40u);
  EXPECT_EQ(t.right, 40u);
  EXPECT_EQ(t.top, 0u);
  EXPECT_EQ(t.bottom, 0u);
  EXPECT_EQ(t.drawable_width, 1280u);
  EXPECT_EQ(t.drawable_height, 640u);
  EXPECT_EQ(t.viewport_x, 0u);
  EXPECT_EQ(t.viewport_y, 0u);
  EXPECT_EQ(t.viewport_width, 1280u);
  EXPECT_EQ(t.viewport_height, 640u);
  EXPECT_EQ(t.scale, 4u);
  EXPECT_FLOAT_EQ(t.pixels_per_mm, 16.0f);
  EXPECT_FLOAT_EQ(t.view_pixels_per_mm, 4.0f);  // 320 x 16 / 1280
  for (uint32_t inset : t.safe_insets) EXPECT_EQ(inset, 0u);
  EXPECT_EQ(t.pad_visible, 0);
  EXPECT_EQ(t.event_count + t.gesture_count + t.pointer_count, 0u);
  EXPECT_EQ(t.events, nullptr);
  EXPECT_EQ(t.gestures, nullptr);
  EXPECT_EQ(t.pointers, nullptr);

  EXPECT_EQ(con.bus->io.keys_override, 0x3F7);
  EXPECT_EQ(con.keyinput(), 0x3F6) << "the guest sees both sources ANDed";
  const KeySynthSample sample = last_sample();
  EXPECT_EQ(sample.frame, 12u);
  EXPECT_EQ(sample.host, 0x3FE);
  EXPECT_EQ(sample.synth, 0x3F7);
  EXPECT_EQ(sample.composed, 0x3F6);
}

TEST(TouchMapper, InputReplaySuspendsTheMapperAndReleasesTouchKeys) {
  Console con;
  const SessionTouchContext ctx = con.context();
  con.answer = 0x3F0;
  session_map_touch_to_keys(ctx);
  ASSERT_EQ(con.bus->io.keys_override, 0x3F0);

  con.replay = true;  // read at each call: replay may start after the hook is installed
  gba::io_set_keys(con.bus->io, 0x3BF);
  session_map_touch_to_keys(ctx);
  EXPECT_EQ(con.seen.size(), 1u) << "the mapper is not called while keys are replayed";
  EXPECT_EQ(con.bus->io.keys_override, 0x3FF);
  EXPECT_EQ(con.keyinput(), 0x3BF);
  const KeySynthSample sample = last_sample();
  EXPECT_EQ(sample.synth, 0x3FF);
  EXPECT_EQ(sample.composed, 0x3BF);
}

TEST(TouchMapper, WindowGeometryComesFromTheWindowNotTheSyntheticSurface) {
  Console con;
  bool pad = true;
  SessionTouchContext ctx = con.context(/*window=*/true);
  ctx.pad_visible = [&pad] { return pad; };
  const TouchSurfaceGeometry before = touch_surface_geometry(touch_model());
  session_update_touch_geometry(ctx);  // a window exists: nothing synthetic
  EXPECT_EQ(touch_surface_geometry(touch_model()).drawable_w, before.drawable_w);

  TouchSurfaceGeometry g;
  g.drawable_w = 1000;
  g.view_w = 240;
  g.px_per_mm = 8.0f;
  g.insets[1] = 24;
  touch_set_surface_geometry(touch_model(), g);  // no viewport yet
  session_map_touch_to_keys(ctx);
  ASSERT_EQ(con.seen.size(), 1u);
  EXPECT_EQ(con.seen[0].drawable_width, 1000u);
  EXPECT_FLOAT_EQ(con.seen[0].view_pixels_per_mm, 2.0f);  // 8 x 0.25 without a viewport
  EXPECT_EQ(con.seen[0].safe_insets[1], 24u);
  EXPECT_EQ(con.seen[0].pad_visible, 1);
}

// One in-process session of the VBlank guest program on the test BIOS, in a scratch folder.
int run_in_process(const test_support::ScratchDir& dir, const RunOptions& options, int frames) {
  const std::string rom = session_test::guest_image("vblank_wait.gba");
  const std::string bios = session_test::guest_image("test_bios.bin");
  std::vector<std::string> args = session_test::headless_args(rom, bios, frames);
  args.push_back("--quiet");
  return session_test::run_game_in(dir.path.string(), args, options);
}

TEST(TouchMapperRun, CalledAtEveryVBlankWithTheClaimsHandedToTheModel) {
  test_support::ScratchDir dir("touch_hook");
  std::vector<uint64_t> frames;
  std::vector<uint16_t> keyinput;
  RunOptions options;
  options.title = "touch_hook";
  options.touch_claims = 0x5;
  options.touch_mapper_hook = [&](const TouchSnapshot* t) -> uint16_t {
    frames.push_back(t->frame);
    return 0x3FE;
  };
  ASSERT_EQ(run_in_process(dir, options, 4), 0);
  EXPECT_EQ(model_claims(), 0x5u);
  // One call per VBlank: frames 0 to 3, and frame 4 whose VBlank ends the run.
  ASSERT_EQ(frames.size(), 5u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], i);
  const KeySynthSample sample = last_sample();
  EXPECT_EQ(sample.synth, 0x3FE);
  EXPECT_EQ(sample.composed, 0x3FE);
  EXPECT_FALSE(g_runtime_vblank_hook) << "the VBlank hook is removed when the session ends";
}

TEST(TouchMapperRun, NotCalledWithInputReplay) {
  test_support::ScratchDir dir("touch_hook_replay");
  {
    std::ofstream trace(dir.file("keys.txt"));
    trace << "# velmora-keyinput-v1\n# frame,keyinput_active_low\n0,0x3fd\n";
  }
  test_support::ScopedEnv replay("VELMORA_INPUT_REPLAY", dir.file("keys.txt"));
  int calls = 0;
  RunOptions options;
  options.title = "touch_hook";
  options.touch_mapper_hook = [&](const TouchSnapshot*) -> uint16_t {
    ++calls;
    return 0x3F0;
  };
  ASSERT_EQ(run_in_process(dir, options, 3), 0);
  EXPECT_EQ(calls, 0);
  const KeySynthSample sample = last_sample();
  EXPECT_EQ(sample.synth, 0x3FF);
  EXPECT_EQ(sample.host, 0x3FD) << "replayed keys are key source 1";
  EXPECT_GE(sample.frame, 1u) << "the hook still ran at the VBlanks";
}

// What the debug server's touch_tap does in a headless session: the queued steps play on
// the frame clock, the mapper sees the scripted down and up (and the tap gesture) in view
// units mapped onto the synthetic surface, and its keys show in the key-synthesis report.
TEST(TouchMapperRun, DebugTapReachesTheMapperAndTheKeySynthReport) {
  test_support::ScratchDir dir("touch_hook_debug_tap");
  test_support::ScopedEnv diagnostics("VELMORA_SESSION_DIAGNOSTICS", std::string("1"));
  std::string reply;
  ASSERT_TRUE(touch_handle_debug_command(R"({"cmd":"touch_tap","x":120,"y":80})", reply));
  EXPECT_EQ(reply, R"({"ok":true,"queued_steps":2})");

  std::vector<TouchEvent> events;
  std::vector<TouchGesture> gestures;
  std::vector<uint64_t> event_frames;
  RunOptions options;
  options.title = "touch_hook";
  options.touch_mapper_hook = [&](const TouchSnapshot* t) -> uint16_t {
    for (uint32_t i = 0; i < t->event_count; ++i) {
      events.push_back(t->events[i]);
      event_frames.push_back(t->frame);
    }
    gestures.insert(gestures.end(), t->gestures, t->gestures + t->gesture_count);
    return t->pointer_count > 0 ? 0x3FE : 0x3FF;  // A held while a finger is down
  };
  ASSERT_EQ(run_in_process(dir, options, 10), 0);

  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].phase, kTouchDown);
  EXPECT_EQ(events[1].phase, kTouchUp);
  EXPECT_EQ(event_frames[1] - event_frames[0], 4u) << "hold_frames 4";
  for (const TouchEvent& e : events) {
    EXPECT_EQ(e.source, kTouchSourceTcp);
    EXPECT_EQ(e.pointer, 0);
    EXPECT_FLOAT_EQ(e.vx, 120.0f);
    EXPECT_FLOAT_EQ(e.vy, 80.0f);
    EXPECT_FLOAT_EQ(e.dx, 480.0f) << "four times the view without a window";
    EXPECT_FLOAT_EQ(e.dy, 320.0f);
    EXPECT_TRUE(e.in_view);
  }
  EXPECT_EQ(events[1].t_ms - events[0].t_ms, 67u) << "the script clock: 4 x 16.7427 ms";
  ASSERT_EQ(gestures.size(), 1u);
  EXPECT_EQ(gestures[0].kind, kGestureTap);

  // The key-synthesis report holds the frames the mapper pressed A in.
  const std::string report = touch_key_synth_json(touch_model(), event_frames[0], 0);
  std::string joined;
  for (uint64_t f = event_frames[0]; f < event_frames[1]; ++f) {
    if (!joined.empty()) joined += ",";
    joined += "{\"frame\":" + std::to_string(f) + ",\"host\":1023,\"synth\":1022,\"composed\":1022}";
  }
  EXPECT_NE(report.find("\"samples\":[" + joined + ",{\"frame\":" + std::to_string(event_frames[1]) +
                        ",\"host\":1023,\"synth\":1023,\"composed\":1023}"),
            std::string::npos)
      << report;

  // The session diagnostics written at exit carry the service's state as their "touch" object.
  std::string diagnostics_text;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("diagnostics"))) {
    std::string error;
    ASSERT_TRUE(common::read_text_file(entry.path().string(), diagnostics_text, 1 << 24, &error)) << error;
  }
  common::JsonValue diag;
  std::string error;
  ASSERT_TRUE(common::json_parse_text(diagnostics_text, diag, &error)) << error;
  const common::JsonValue* touch = common::json_member(diag, "touch");
  ASSERT_NE(touch, nullptr);
  const common::JsonValue* status = common::json_member(*touch, "status");
  ASSERT_NE(status, nullptr);
  EXPECT_GE(common::json_member_int(*status, "events", 0), 2);
  const common::JsonValue* gesture_report = common::json_member(*touch, "gestures");
  ASSERT_NE(gesture_report, nullptr);
  EXPECT_EQ(common::json_member(*gesture_report, "gestures")->items.back().members.size(), 16u);
  EXPECT_NE(common::json_member(*touch, "key_synth"), nullptr);
}

}  // namespace
