// The on-screen touch pad in a windowed session under a private X server: the pad and its
// toggle are drawn over the picture (read back from the renderer), a finger pushed onto A
// reaches KEYINPUT, a finger on the picture reaches the game's touch mapper, a tap on the
// toggle hides the pad and saves that in config.ini, and the toggle exists only when the game
// owns touch input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "host/session_host_glue.h"
#include "host/touch_pad.h"
#include "host_display.h"
#include "renderer_read_back.h"
#include "session/run_game.h"
#include "session/view_geometry.h"
#include "session/session_process.h"
#include "session/session_test_util.h"
#include "test_support.h"
#include "touch/touch_records.h"

using namespace velmora;

namespace {

class TouchPadWindow : public host_test::OnAnyDisplay<> {
 protected:
  test_support::ScopedEnv controls_{"VELMORA_TOUCH_CONTROLS", std::string("1")};
  test_support::ScopedEnv dpi_{"VELMORA_TOUCH_DPI", std::string("96")};
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// One pixel of the renderer's output just before it is shown.
Rgb pixel(HostWindow& w, float x, float y) {
  const SDL_Rect one{int(x), int(y), 1, 1};
  const host_test::Picture px = host_test::renderer_read_back(w.renderer, &one);
  return Rgb{px.rgb[0], px.rgb[1], px.rgb[2]};
}

// A colour R | G << 8 | B << 16 | A << 24 blended over black.
Rgb over_black(uint32_t c) {
  const int a = int(c >> 24);
  return Rgb{int(c & 0xFF) * a / 255, int(c >> 8 & 0xFF) * a / 255, int(c >> 16 & 0xFF) * a / 255};
}

void expect_colour(const Rgb& got, const Rgb& want, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.r, want.r, 3);
  EXPECT_NEAR(got.g, want.g, 3);
  EXPECT_NEAR(got.b, want.b, 3);
}

void push_finger(HostWindow& w, uint32_t type, int64_t id, float x, float y) {
  SDL_Event ev{};
  ev.type = type;
  ev.tfinger.touchId = 1;
  ev.tfinger.fingerId = id;
  ev.tfinger.x = x / float(w.drawable_w);
  ev.tfinger.y = y / float(w.drawable_h);
  SDL_PushEvent(&ev);
}

// A run with the SDL host layer.
int run_windowed(const test_support::ScratchDir& dir, const std::vector<std::string>& extra, RunOptions options) {
  session_host_glue_install(options.seams);
  std::vector<std::string> args = session_test::windowed_args(
      session_test::guest_image("vblank_wait.gba"), session_test::guest_image("test_bios.bin"), {"--scale", "3"});
  args.insert(args.end(), extra.begin(), extra.end());
  return session_test::run_game_in(dir.path.string(), args, options);
}

// What the test saw at the presents it looked at.
struct Seen {
  Rgb dpad, toggle, picture, a_pressed, dpad_hidden, toggle_hidden;
  int presents = 0;
};

TEST_F(TouchPadWindow, PadDrawnFingersReachKeyinputAndTheMapperToggleHidesThePad) {
  test_support::ScratchDir dir("touch_pad_window");
  Seen seen;
  session_host_glue_on_open([&](HostWindow& w) {
    w.before_present = [&](HostWindow& hw) {
      const TouchPadLayout L = host_window_pad_layout(hw);
      const float bar_x = L.dpad_x, bar_y = L.dpad_y - 0.7f * L.dpad_r;  // the vertical bar only
      const float toggle_x = L.toggle.x + 0.5f * L.toggle.w, toggle_y = L.toggle.y + 0.2f * L.toggle.h;
      switch (++seen.presents) {
        case 2:
          seen.dpad = pixel(hw, bar_x, bar_y);
          seen.toggle = pixel(hw, toggle_x, toggle_y);
          seen.picture = pixel(hw, hw.drawable_w / 2.0f, hw.drawable_h / 4.0f);
          push_finger(hw, SDL_FINGERDOWN, 1, L.a_x, L.a_y);
          push_finger(hw, SDL_FINGERDOWN, 2, hw.drawable_w / 2.0f, hw.drawable_h / 2.0f);
          break;
        case 5:
          seen.a_pressed = pixel(hw, L.a_x, L.a_y);
          push_finger(hw, SDL_FINGERUP, 1, L.a_x, L.a_y);
          push_finger(hw, SDL_FINGERUP, 2, hw.drawable_w / 2.0f, hw.drawable_h / 2.0f);
          break;
        case 7:
          push_finger(hw, SDL_FINGERDOWN, 3, L.toggle.x + L.toggle.w / 2, L.toggle.y + L.toggle.h / 2);
          push_finger(hw, SDL_FINGERUP, 3, L.toggle.x + L.toggle.w / 2, L.toggle.y + L.toggle.h / 2);
          break;
        case 10:
          seen.dpad_hidden = pixel(hw, bar_x, bar_y);
          seen.toggle_hidden = pixel(hw, toggle_x, toggle_y);
          break;
        default:
          break;
      }
    };
  });
  std::vector<uint16_t> keyinput;
  std::vector<TouchEvent> events;
  RunOptions options;
  options.title = "touch_pad_window";
  options.touch_claims = 0x2;
  options.touch_pad_default = 1;
  options.touch_mapper_hook = [&](const TouchSnapshot* t) -> uint16_t {
    events.insert(events.end(), t->events, t->events + t->event_count);
    return 0x3FF;
  };
  options.view_hook = [&](const ViewDescriptor& d) { keyinput.push_back(uint16_t(d.io[0x130] | d.io[0x131] << 8)); };
  testing::internal::CaptureStderr();
  const int rc = run_windowed(dir, {"--frames", "12", "--touch-emulation"}, options);
  const std::string log = testing::internal::GetCapturedStderr();
  session_host_glue_on_open({});
  ASSERT_EQ(rc, 0) << log;
  ASSERT_GE(seen.presents, 10);
  EXPECT_NE(log.find("host_window: touch policy=game claims=0x2 pad=visible(default) emulation=on px_per_mm=3.78"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("host_window: pad insets=0,0,0,0 dpad="), std::string::npos) << log;

  expect_colour(seen.picture, Rgb{}, "the picture is black where nothing is drawn");
  expect_colour(seen.dpad, over_black(0x961C100Cu), "d-pad body");
  expect_colour(seen.toggle, over_black(0x784AD6FFu), "toggle while the pad is shown");
  expect_colour(seen.a_pressed, over_black(0xE64AD6FFu), "A pressed by the finger");
  expect_colour(seen.dpad_hidden, Rgb{}, "the hidden pad is not drawn");
  expect_colour(seen.toggle_hidden, over_black(0x6E261A14u), "toggle while the pad is hidden");

  // The finger on A held the key on the console while it was down.
  bool held = false;
  for (uint16_t k : keyinput) held = held || k == 0x3FE;
  EXPECT_TRUE(held);
  ASSERT_FALSE(keyinput.empty());
  EXPECT_EQ(keyinput.back(), 0x3FF);
  // Only the finger on the picture reached the game's mapper.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].pointer, 2);
  EXPECT_EQ(events[0].phase, kTouchDown);
  EXPECT_EQ(events[0].source, kTouchSourceFinger);
  EXPECT_TRUE(events[0].in_view);
  EXPECT_NEAR(events[0].vx, 120.0f, 0.5f);
  EXPECT_NEAR(events[0].vy, 80.0f, 0.5f);
  EXPECT_EQ(events[1].phase, kTouchUp);
  // The toggle's tap was saved beside the program.
  std::string config, error;
  ASSERT_TRUE(common::read_text_file(dir.file("config.ini"), config, 1 << 20, &error)) << error;
  EXPECT_EQ(config, "[Touch]\npad_visible = 0\n");
}

TEST_F(TouchPadWindow, WithoutTheGamePolicyThereIsNoToggle) {
  test_support::ScratchDir dir("touch_pad_window_plain");
  {
    std::ofstream(dir.file("config.ini")) << "[Touch]\npad_visible = 1\n";
  }
  Seen seen;
  session_host_glue_on_open([&](HostWindow& w) {
    w.before_present = [&](HostWindow& hw) {
      if (++seen.presents != 2) return;
      const TouchPadLayout L = host_window_pad_layout(hw);
      seen.dpad = pixel(hw, L.dpad_x, L.dpad_y - 0.7f * L.dpad_r);
      seen.toggle = pixel(hw, L.toggle.x + 0.5f * L.toggle.w, L.toggle.y + 0.2f * L.toggle.h);
    };
  });
  RunOptions options;
  options.title = "touch_pad_window_plain";
  testing::internal::CaptureStderr();
  const int rc = run_windowed(dir, {"--frames", "3"}, options);
  const std::string log = testing::internal::GetCapturedStderr();
  session_host_glue_on_open({});
  ASSERT_EQ(rc, 0) << log;
  EXPECT_NE(log.find("host_window: touch policy=none claims=0x0 pad=hidden(default) emulation=off"),
            std::string::npos)
      << log;
  expect_colour(seen.dpad, over_black(0x961C100Cu), "the pad shown from config.ini");
  expect_colour(seen.toggle, Rgb{}, "no toggle");
}

}  // namespace
