// Windowed presentation under a private X server (or SDL's offscreen driver): read-backs of
// the renderer for every layout and filter, the sharp pre-scale, LCD modes, overlay drawing,
// scale steps, fullscreen modes, the frame rate in the title and the cadence CSV.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "host/host_window.h"
#include "host_display.h"
#include "renderer_read_back.h"
#include "test_support.h"

using namespace velmora;

namespace {

using Shot = host_test::Picture;

// Reads the whole composed picture just before it is presented.
void capture_into(HostWindow& w, Shot* shot) {
  // The read must come before the present, because SDL leaves the back buffer undefined
  // afterwards. The hook keeps the bare pointer, so the Shot has to outlive every present made to
  // this window. Each present overwrites it, and a Shot that is still empty means nothing was
  // presented.
  w.before_present = [shot](HostWindow& hw) { *shot = host_test::renderer_read_back(hw.renderer); };
}

// Solid 8x8 blocks of distinct colours, so filtered pixels inside a block are exact.
std::vector<uint8_t> block_frame(int w, int h) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The products wrap to a byte. Block (0, 0) has b = 17 and the colour (133, 221, 181); its
      // right neighbour has b = 148 and (164, 140, 140).
      const uint32_t b = static_cast<uint32_t>((x / 8) * 131 + (y / 8) * 977 + 17);
      uint8_t* p = &f[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(b * 53);
      p[1] = static_cast<uint8_t>(b * 101 + 40);
      p[2] = static_cast<uint8_t>(b * 29 + 200);
    }
  return f;
}

// Owns one window handle per test. A test opens a window with the options it needs, hooks a Shot
// onto it, presents a frame and compares the picture with that frame.
class PresentationTest : public host_test::OnAnyDisplay<> {
 protected:
  static void SetUpTestSuite() {
    // SDL reads this when its audio starts, so it is set before the base class's set-up runs. The
    // dummy driver needs no sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    OnAnyDisplay::SetUpTestSuite();
  }

  // Keeps settings from the shell that runs the tests out of the windows opened here; tests that
  // want one of these variables set it themselves.
  test_support::ScopedUnset clean_{"VELMORA_SCREEN", "VELMORA_PRESENT_CADENCE",
                                   "VELMORA_PRESENT_CADENCE_DUMP"};
  // Runs after a failed assertion or a skip too. The cadence test has closed its window by then,
  // so destroying an already closed handle must do nothing.
  void TearDown() override { host_window_destroy(handle_); }

  // Replaces the window of any earlier call, so a reference from that call is no longer valid.
  // What creation writes to stderr is kept in log_ for tests of its messages. Without a window
  // there is nothing to refer to, so failure throws, which ends the test.
  HostWindow& open(int scale, int vw, int vh, bool linear, bool sharp, bool resize_driven,
                   const char* screen = nullptr) {
    host_window_destroy(handle_);
    testing::internal::CaptureStderr();
    const bool ok = host_window_create(handle_, scale, vw, vh, "Lumetide", screen, linear, sharp,
                                       resize_driven, false);
    log_ = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok) << log_;
    if (!ok) throw std::runtime_error("window");
    return *handle_.window;
  }
  void present(const std::vector<uint8_t>& frame, int w, int h) {
    host_window_present(handle_, frame.data(), w, h, w * 3);
  }

  HostWindowHandle handle_;
  std::string log_;
};

}  // namespace

TEST_F(PresentationTest, ReadBackMatchesTheFrameForEveryLayoutAndFilter) {
  struct Layout {
    const char* name;
    int vw, vh;
    bool resize_driven;
  } layouts[] = {{"plain", 240, 160, false}, {"extended", 256, 160, false}, {"resize-driven", 240, 160, true}};
  struct Filter {
    const char* name;
    bool linear, sharp;
  } filters[] = {{"nearest", false, false}, {"linear", true, false}, {"sharp", false, true}};
  for (const Layout& l : layouts) {
    for (const Filter& f : filters) {
      // Scale 1 shows each source pixel once; scale 3 makes the filters enlarge the picture.
      for (int scale : {1, 3}) {
        SCOPED_TRACE(std::string(l.name) + " " + f.name + " x" + std::to_string(scale));
        HostWindow& w = open(scale, l.vw, l.vh, f.linear, f.sharp, l.resize_driven);
        Shot shot;
        capture_into(w, &shot);
        const auto frame = block_frame(l.vw, l.vh);
        present(frame, l.vw, l.vh);
        // These two must stop the test on failure, since the loops below index the shot by its own
        // size and the frame by the same coordinates divided by the scale.
        ASSERT_EQ(shot.w, l.vw * scale);
        ASSERT_EQ(shot.h, l.vh * scale);
        EXPECT_EQ(w.layout.x, 0);
        EXPECT_EQ(w.layout.y, 0);
        EXPECT_EQ(w.layout.w, l.vw * scale);
        EXPECT_EQ(w.layout.h, l.vh * scale);
        // A plain view reports 0 even at an exact multiple, as in the layout table; the other two
        // report the scale they were opened at.
        EXPECT_EQ(w.layout.integer_scale, (l.vw == 240 && !l.resize_driven) ? 0 : scale);
        int checked = 0, wrong = 0;
        for (int y = 0; y < shot.h; ++y) {
          for (int x = 0; x < shot.w; ++x) {
            // With linear sampling only pixels whose whole footprint lies in one block are exact.
            if (f.linear && scale > 1) {
              // Maps the centre of a screen pixel back to source coordinates. At scale 3, x = 13
              // gives 4.0, and source columns 3 to 6 all lie in block 0, so it is checked. x = 22
              // gives 7.0, and columns 6 to 9 cross into block 1, so it is left out.
              const double sx = (x + 0.5) / scale - 0.5, sy = (y + 0.5) / scale - 0.5;
              // floor is needed because the first pixels map below zero: x = 0 at scale 3 gives
              // -0.33, which must become -1 and not 0.
              const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
              // A source pixel of margin either way covers renderers' differing sample offsets.
              if (x0 < 1 || y0 < 1 || (x0 - 1) / 8 != (x0 + 2) / 8 || (y0 - 1) / 8 != (y0 + 2) / 8) continue;
            }
            // Whole division finds the source pixel under a screen pixel: at scale 3, columns 3 to
            // 5 all show source column 1.
            const uint8_t* want = &frame[((static_cast<size_t>(y / scale)) * l.vw + x / scale) * 3];
            const uint8_t* got = shot.at(x, y);
            ++checked;
            // Renderers blend in fixed point: allow a few steps of rounding when filtering.
            const int tol = (f.linear && scale > 1) ? 3 : 1;
            if (std::abs(got[0] - want[0]) > tol || std::abs(got[1] - want[1]) > tol || std::abs(got[2] - want[2]) > tol) {
              // Only the first three bad pixels are printed, but all of them are counted for the
              // check after the loops.
              if (++wrong < 4)
                ADD_FAILURE() << "pixel " << x << "," << y << " got " << int(got[0]) << "," << int(got[1])
                              << "," << int(got[2]) << " want " << int(want[0]) << "," << int(want[1]) << ","
                              << int(want[2]);
            }
          }
        }
        // Guards against a skip rule that leaves next to nothing to compare. With linear filtering
        // at scale 3, about 5 of 8 positions pass on each axis, roughly 39 % of the pixels, so a
        // quarter is a bound it can meet.
        EXPECT_GT(checked, shot.w * shot.h / 4);
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// 1000 / 256 is 3.906, so the frame is first enlarged by the whole factor 3 to 768x480 and that
// picture is then stretched to 1000x625.
TEST_F(PresentationTest, SharpFilterPreScalesWhenThePictureIsNotAWholeMultiple) {
  HostWindow& w = open(1, 256, 160, false, true, false);
  SDL_SetWindowSize(w.sdl_window, 1000, 700);
  // The X server confirms the new size asynchronously; the renderer follows the event.
  for (int i = 0; i < 200; ++i) {
    SDL_Event ev;
    bool resized = false;
    while (SDL_PollEvent(&ev))
      resized |= ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
    // The wait ends after 200 rounds of 10 ms, about two seconds. If the event never comes, the
    // size check further down skips the test instead of failing it.
    if (resized) break;
    SDL_Delay(10);
  }
  Shot shot;
  const auto frame = block_frame(256, 160);
  present(frame, 256, 160);  // GL back buffers follow a resize at the next swap
  // Hooked up after the first present, so the shot holds the second frame, drawn at the new size.
  capture_into(w, &shot);
  present(frame, 256, 160);
  if (shot.w != 1000 || shot.h != 700) GTEST_SKIP() << "the display did not resize the window";
  EXPECT_EQ(w.layout.x, 0);
  EXPECT_EQ(w.layout.y, 37);
  EXPECT_EQ(w.layout.w, 1000);
  EXPECT_EQ(w.layout.h, 625);
  EXPECT_EQ(w.layout.integer_scale, 0);
  EXPECT_EQ(w.sharp_target_w, 768) << "pre-scaled by 3";
  EXPECT_EQ(w.sharp_target_h, 480);
  // Outside the picture: the dark background. Inside: block interiors match the frame.
  const uint8_t* bg = shot.at(500, 10);
  // Row 10 lies in the band above the picture, which starts at row 37.
  EXPECT_EQ(bg[0], 7);
  EXPECT_EQ(bg[1], 11);
  EXPECT_EQ(bg[2], 20);
  const double s = 1000.0 / 256.0;
  int wrong = 0;
  for (int by = 0; by < 20; ++by)
    for (int bx = 0; bx < 32; ++bx) {
      // Takes the centre of each of the 32 by 20 blocks, well away from edges where colours blend.
      // For bx = 1 the source column is 12, and 12 * 3.906 gives screen column 46.
      const int x = static_cast<int>((bx * 8 + 4) * s), y = 37 + static_cast<int>((by * 8 + 4) * s);
      const uint8_t* want = &frame[((static_cast<size_t>(by * 8 + 4)) * 256 + bx * 8 + 4) * 3];
      const uint8_t* got = shot.at(x, y);
      // Counts channels, so one wrong pixel can add up to three.
      for (int c = 0; c < 3; ++c) wrong += std::abs(got[c] - want[c]) > 1;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PresentationTest, LcdModeFromTheSessionAndTheEnvironment) {
  // A white frame tells the modes apart: 255 is raw, 248 backlit and 245 frontlit. The environment
  // wins over the session when it names a mode, as in unlit with backlit, which shows 248. An
  // unknown name there falls back to the session's mode, and an unknown session name alone falls
  // back to raw.
  struct Case {
    const char* screen;
    const char* env;
    uint8_t white;  // what a white frame shows as
  } cases[] = {{nullptr, nullptr, 255},      {"backlit", nullptr, 248}, {"unlit", "backlit", 248},
               {"backlit", "Unlit", 248},    {"backlit", "nonsense", 248}, {"Backlit", nullptr, 255},
               {nullptr, "frontlit", 245}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen ? c.screen : "(none)") + " / " + (c.env ? c.env : "(unset)"));
    // Has to be in place before open, because the mode is settled while the window is created;
    // that is also why the messages are looked for in log_.
    test_support::ScopedEnv screen("VELMORA_SCREEN", c.env);
    HostWindow& w = open(1, 240, 160, false, false, false, c.screen);
    Shot shot;
    capture_into(w, &shot);
    std::vector<uint8_t> white(240 * 160 * 3, 255);
    present(white, 240, 160);
    ASSERT_FALSE(shot.rgb.empty());
    EXPECT_EQ(shot.at(120, 80)[0], c.white);
    EXPECT_EQ(shot.at(0, 0)[2], c.white);
    EXPECT_TRUE(std::all_of(white.begin(), white.end(), [](uint8_t v) { return v == 255; }))
        << "the incoming frame is never written";
    // A name that is no mode is said once, with where it came from.
    const bool env_unknown = c.env && std::string(c.env) == "nonsense";
    const bool screen_unknown = c.screen && std::string(c.screen) == "Backlit";
    EXPECT_EQ(log_.find("unknown screen mode \"nonsense\" from VELMORA_SCREEN") != std::string::npos,
              env_unknown) << log_;
    EXPECT_EQ(log_.find("unknown screen mode \"Backlit\" from the game's settings") != std::string::npos,
              screen_unknown) << log_;
  }
}

TEST_F(PresentationTest, FramesOfTheWrongSizeAreRefusedAndStridesAreHonoured) {
  HostWindow& w = open(1, 240, 160, false, false, false);
  Shot shot;
  capture_into(w, &shot);
  // A short buffer claiming to be smaller than the view is not read at all.
  std::vector<uint8_t> small(120 * 80 * 3, 200);
  testing::internal::CaptureStderr();
  host_window_present(handle_, small.data(), 120, 80, 120 * 3);
  host_window_present(handle_, small.data(), 240, 160, 100);  // stride too short for the row
  const std::string log = testing::internal::GetCapturedStderr();
  // The hook fills the shot at each present, so an empty one proves that both calls were refused.
  EXPECT_TRUE(shot.rgb.empty()) << "nothing presented";
  EXPECT_NE(log.find("does not match the view"), std::string::npos);
  // Rows with padding: the padding never shows.
  const int stride = 240 * 3 + 16;
  std::vector<uint8_t> padded(static_cast<size_t>(stride) * 160, 0xEE);
  for (int y = 0; y < 160; ++y) std::memset(&padded[static_cast<size_t>(y) * stride], 0x30, 240 * 3);
  host_window_present(handle_, padded.data(), 240, 160, stride);
  ASSERT_FALSE(shot.rgb.empty());
  EXPECT_EQ(shot.at(239, 159)[0], 0x30);
  EXPECT_EQ(shot.at(0, 80)[1], 0x30);
}

TEST_F(PresentationTest, OverlayDrawsInViewAndScreenSpace) {
  HostWindow& w = open(3, 240, 160, false, false, false);
  Shot shot;
  capture_into(w, &shot);
  float mx = 0, my = 0;
  int calls = 0;
  // The hook refers to this test's locals, so the window must not present again once they are
  // gone.
  host_window_set_overlay_hook(handle_, [&](HostOverlay& o) {
    ++calls;
    // With false the point is in view coordinates and is scaled to the drawable: (120, 80) at
    // scale 3 becomes (360, 240). With true, as in the later drawing calls, the numbers are
    // already drawable pixels.
    o.map_point(120, 80, false, &mx, &my);
    EXPECT_EQ(o.drawable_width(), 720);
    EXPECT_EQ(o.logical_width(), 240);
    EXPECT_FALSE(o.supports_text());
    EXPECT_EQ(o.measure_text(12, "x").width, 0.0f);
    // Colours carry alpha in the top byte and red in the lowest, so 0xFF0000FF is opaque red and
    // 0xFFFF0000 opaque blue.
    o.fill_circle(120, 80, 10, 0xFF0000FFu, false);             // red disc, 30 px radius on screen
    o.fill_rect(5, 5, 20, 10, 4, 0xFF00FF00u, true);             // green, drawable pixels
    o.draw_line(100, 300, 100, 300, 5, 0xFFFFFFFFu, true);       // zero length: nothing
    o.draw_arc(600, 400, 40, 4, 0.25f, 0.5f, 0xFFFF0000u, true);  // three to six o'clock, blue
  });
  const auto frame = block_frame(240, 160);
  present(frame, 240, 160);
  ASSERT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(mx, 360);
  EXPECT_FLOAT_EQ(my, 240);
  ASSERT_FALSE(shot.rgb.empty());
  auto rgb = [&](int x, int y) {
    const uint8_t* p = shot.at(x, y);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  EXPECT_EQ(rgb(360, 240), "255,0,0");
  // The radius of 10 view pixels is 30 on screen, so 20 from the centre is inside and 40 outside.
  EXPECT_EQ(rgb(360 + 20, 240), "255,0,0");
  EXPECT_NE(rgb(360 + 40, 240), "255,0,0");
  EXPECT_EQ(rgb(10, 8), "0,255,0");
  // The rectangle spans x from 5 to 25, so column 30 is past its right edge.
  EXPECT_NE(rgb(30, 8), "0,255,0");
  const uint8_t* line = shot.at(100, 300);
  // Drawable pixel (100, 300) shows source pixel (33, 100) at scale 3; its colour must survive the
  // zero-length line.
  const uint8_t* under = &frame[((300 / 3) * 240 + 100 / 3) * 3];
  EXPECT_EQ(line[0], under[0]);
  // 39 pixels from the centre lies within the stroke of the arc, which has radius 40 and width 4.
  EXPECT_EQ(rgb(639, 400), "0,0,255") << "arc at three o'clock";
  EXPECT_EQ(rgb(600, 439), "0,0,255") << "arc at six o'clock";
  EXPECT_NE(rgb(561, 400), "0,0,255") << "nothing at nine o'clock";
}

TEST_F(PresentationTest, ScaleStepsAndFullscreenModes) {
  HostWindow& w = open(3, 240, 160, false, false, false);
  int ww = 0, wh = 0;
  host_window_step_scale(handle_, +1);
  SDL_GetWindowSize(w.sdl_window, &ww, &wh);
  EXPECT_EQ(w.scale, 4);
  EXPECT_EQ(ww, 960);
  EXPECT_EQ(wh, 640);
  // Steps are cut to the range 1 to 8, so a large step lands on the limit and a further one
  // changes nothing.
  host_window_step_scale(handle_, +100);
  EXPECT_EQ(w.scale, 8);
  host_window_step_scale(handle_, +1);
  EXPECT_EQ(w.scale, 8);
  host_window_step_scale(handle_, -100);
  EXPECT_EQ(w.scale, 1);
  host_window_step_scale(handle_, -1);
  EXPECT_EQ(w.scale, 1);

  testing::internal::CaptureStderr();
  // Modes outside 0 to 2 are cut to the nearest end: 7 becomes 2, exclusive, and -3 further down
  // becomes 0, windowed.
  host_window_set_fullscreen_mode(handle_, 7);
  std::string log = testing::internal::GetCapturedStderr();
  if (host_window_fullscreen_mode(handle_) == 0) GTEST_SKIP() << "this display refuses fullscreen";
  EXPECT_EQ(host_window_fullscreen_mode(handle_), 2);
  EXPECT_NE(log.find("host_window: fullscreen-exclusive display="), std::string::npos) << log;
  host_window_step_scale(handle_, +1);
  EXPECT_EQ(w.scale, 1) << "scale steps are ignored in fullscreen";
  testing::internal::CaptureStderr();
  host_window_set_fullscreen_mode(handle_, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the current mode again does nothing";
  testing::internal::CaptureStderr();
  // Both changes fall into one capture, so the log must name the borderless step as well as the
  // return to a window.
  host_window_set_fullscreen_mode(handle_, 1);
  host_window_set_fullscreen_mode(handle_, -3);
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("fullscreen-borderless"), std::string::npos) << log;
  EXPECT_NE(log.find("host_window: windowed display="), std::string::npos) << log;
  EXPECT_EQ(host_window_fullscreen_mode(handle_), 0);
}

TEST_F(PresentationTest, FrameRateInTheTitle) {
  HostWindow& w = open(1, 240, 160, false, false, false);
  uint32_t now = 10000;
  // Replaces the real clock, so the rate depends on the steps below and not on the machine's
  // speed. The lambda refers to now, which must live as long as the window presents.
  w.clock_ms = [&] { return now; };
  const auto frame = block_frame(240, 160);
  host_window_set_fps_in_title(handle_, true);
  // With 20 ms between presents, the 26th comes 500 ms after the first, and 26 / 0.5 s is 52.0.
  // The last four end at 10,580 ms, too soon for another refresh, so that title stays.
  for (int i = 0; i < 30; ++i) {
    present(frame, 240, 160);
    now += 20;
  }
  // 30 presents started at 10,000 ms: the 26th (at 10,500 ms) refreshes with 26 frames.
  EXPECT_STREQ(SDL_GetWindowTitle(w.sdl_window), "Lumetide \xE2\x80\x94 52.0 fps");
  host_window_set_fps_in_title(handle_, false);
  EXPECT_STREQ(SDL_GetWindowTitle(w.sdl_window), "Lumetide");
  // A present after switching off must not bring the rate back.
  present(frame, 240, 160);
  EXPECT_STREQ(SDL_GetWindowTitle(w.sdl_window), "Lumetide");
}

TEST_F(PresentationTest, CadenceCsvIsWrittenAtTeardown) {
  test_support::ScratchDir dir("host_cadence");
  const std::string csv = dir.file("cadence.csv");
  // Both variables must be set before open, which decides on recording while it creates the
  // window.
  test_support::ScopedEnv cadence("VELMORA_PRESENT_CADENCE", "1");
  test_support::ScopedEnv dump("VELMORA_PRESENT_CADENCE_DUMP", csv);
  HostWindow& w = open(1, 240, 160, false, false, false);
  EXPECT_TRUE(w.cadence.enabled);
  EXPECT_EQ(w.cadence.dwm_timing, nullptr) << "compositor timing is unavailable here";
  const auto frame = block_frame(240, 160);
  for (int i = 0; i < 5; ++i) present(frame, 240, 160);
  testing::internal::CaptureStderr();
  // Destroying the window writes the CSV, so the test closes it itself and can then read the file.
  host_window_destroy(handle_);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[present-cadence] dumped 5 presents -> " + csv), std::string::npos) << log;
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen");
  int rows = 0;
  while (std::getline(in, line)) {
    unsigned long long idx = 0, dwm = 0;
    double t_ms = 0;
    // fs starts at 9 so that a value which was never parsed cannot pass for the expected 0.
    unsigned gap = 0, block = 0, fs = 9;
    long long rdelta = 0;
    // All seven columns must convert; the values checked below would otherwise be the starting
    // ones.
    ASSERT_EQ(std::sscanf(line.c_str(), "%llu,%lf,%u,%u,%llu,%lld,%u", &idx, &t_ms, &gap, &block, &dwm, &rdelta, &fs), 7) << line;
    EXPECT_EQ(idx, static_cast<unsigned long long>(rows));
    if (rows == 0) {
      // The first present has none before it to measure from, and times count from the first row.
      EXPECT_EQ(gap, 0u);
      EXPECT_EQ(t_ms, 0.0);
    }
    EXPECT_EQ(dwm, 0u);
    // -1 marks a refresh difference that is not known, since there is no compositor timing here.
    EXPECT_EQ(rdelta, -1);
    EXPECT_EQ(fs, 0u);
    ++rows;
  }
  EXPECT_EQ(rows, 5);
}

TEST_F(PresentationTest, DrawableSizeAndResizeFrame) {
  HostWindow& w = open(2, 240, 160, false, false, true);
  int32_t dw = 0, dh = 0;
  ASSERT_TRUE(host_window_drawable_size(handle_, &dw, &dh));
  EXPECT_EQ(dw, 480);
  EXPECT_EQ(dh, 320);
  EXPECT_FALSE(host_window_drawable_size(handle_, nullptr, &dh));
  EXPECT_TRUE(host_window_resize_frame(handle_, 240, 160));
  // A width of 0 or 100000 is refused, while the view's current size, asked for just before, is
  // accepted.
  EXPECT_FALSE(host_window_resize_frame(handle_, 0, 160));
  EXPECT_FALSE(host_window_resize_frame(handle_, 100000, 160));
  // The view grows but the window stays 480x320. A 2:1 picture then fills the width at 480x240,
  // leaving (320 - 240) / 2 = 40 rows above it.
  ASSERT_TRUE(host_window_resize_frame(handle_, 320, 160));
  EXPECT_EQ(w.view_w, 320);
  EXPECT_TRUE(w.extended_view);
  Shot shot;
  capture_into(w, &shot);
  const auto frame = block_frame(320, 160);
  present(frame, 320, 160);
  EXPECT_EQ(w.layout.w, 480);
  EXPECT_EQ(w.layout.h, 240);
  EXPECT_EQ(w.layout.y, 40);
}
