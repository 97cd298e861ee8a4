// The picture rectangle rules (plain, extended and resize-driven views, portrait anchor)
// and the present-cadence statistics, without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "host/host_window.h"
#include "test_support.h"

using namespace velmora;

// The view is fitted into the W by H drawable at its own aspect ratio and centred, with halves
// rounded down. For 256x160 in 1000x700 the width limits: 1000 / 1.6 = 625 high, and (700 - 625) /
// 2 = 37.5 gives y = 37. In these rows integer_scale is set just for extended and resize-driven
// pictures that are an exact multiple, so the plain 720x480 row keeps 0. A drawable without width,
// or too narrow for the extended view, gives an all-zero layout.
TEST(HostLayoutRules, TableOfDrawables) {
  struct Case {
    const char* what;
    int vw, vh;
    bool resize_driven;
    int W, H;
    HostLayout want;
  } cases[] = {
      {"plain letterbox", 240, 160, false, 1280, 720, {100, 0, 1080, 720, 0}},
      {"plain exact", 240, 160, false, 720, 480, {0, 0, 720, 480, 0}},
      {"plain tall", 240, 160, false, 480, 800, {0, 240, 480, 320, 0}},
      {"plain empty", 240, 160, false, 0, 480, {0, 0, 0, 0, 0}},
      {"extended 1080p", 256, 160, false, 1920, 1080, {96, 0, 1728, 1080, 0}},
      {"extended whole multiple", 256, 160, false, 1280, 800, {0, 0, 1280, 800, 5}},
      {"extended 1000x700", 256, 160, false, 1000, 700, {0, 37, 1000, 625, 0}},
      {"extended too small", 256, 160, false, 7, 700, {0, 0, 0, 0, 0}},
      {"resize-driven wide", 240, 160, true, 1000, 500, {125, 0, 750, 500, 0}},
      {"resize-driven exact", 240, 160, true, 720, 480, {0, 0, 720, 480, 3}},
      {"resize-driven tall", 240, 160, true, 500, 1000, {0, 333, 500, 333, 0}},
      {"resize-driven tiny", 240, 160, true, 1, 1, {0, 0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    auto w = std::make_unique<HostWindow>();
    w->view_w = c.vw;
    w->view_h = c.vh;
    // Any size but 240x160 counts as extended here, so the resize-driven rows, all 240x160, leave
    // this flag false.
    w->extended_view = !(c.vw == 240 && c.vh == 160);
    w->resize_driven = c.resize_driven;
    const HostLayout got = host_layout_for(*w, c.W, c.H);
    EXPECT_EQ(got.x, c.want.x) << c.what;
    EXPECT_EQ(got.y, c.want.y) << c.what;
    EXPECT_EQ(got.w, c.want.w) << c.what;
    EXPECT_EQ(got.h, c.want.h) << c.what;
    EXPECT_EQ(got.integer_scale, c.want.integer_scale) << c.what;
  }
}

// A 500x1000 drawable gets a 500x333 picture, which centring would put at y = 333; the anchor
// moves it up to the inset. An inset of 5000 is cut to 1000 - 333 = 667, where the picture's lower
// edge meets the drawable's.
TEST(HostLayoutRules, PortraitAnchorPinsThePictureBelowTheTopInset) {
  auto w = std::make_unique<HostWindow>();
  w->resize_driven = true;
  w->portrait_top_anchor = true;
  w->safe_insets.top = 30;
  EXPECT_EQ(host_layout_for(*w, 500, 1000).y, 30);
  w->safe_insets.top = 5000;
  EXPECT_EQ(host_layout_for(*w, 500, 1000).y, 1000 - 333) << "never below the bottom";
  EXPECT_EQ(host_layout_for(*w, 1000, 500).y, 0) << "landscape is not anchored";
}

namespace {

// A file that cannot be opened reads as an empty string, so the caller's expectations fail instead
// of the read.
std::string read_all(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(PresentCadenceStats, GapsBlocksAndTheReportEvery360Presents) {
  PresentCadence c;
  present_cadence_enable(c, 1000000, "unused.csv");  // a microsecond counter
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  uint64_t t = 1000;
  for (int i = 0; i < 359; ++i) {
    // Block times cycle through 100 to 109 us. The fullscreen flag is set from i = 300, which
    // makes 59 presents here and 60 with the last one below.
    present_cadence_record(c, t, t + 100 + (i % 10), i >= 300, out);
    t += 16667;
  }
  EXPECT_EQ(std::ftell(out), 0) << "no report before the 360th present";
  EXPECT_EQ(c.ring[0].gap_us, 0u);
  EXPECT_EQ(c.ring[1].gap_us, 16667u);
  EXPECT_EQ(c.ring[5].block_us, 105u);
  present_cadence_record(c, t, t + 5000, true, out);
  // The C library requires a repositioning call between writing a stream and reading it back.
  std::rewind(out);
  char line[512] = {0};
  ASSERT_NE(std::fgets(line, sizeof(line), out), nullptr);
  std::fclose(out);
  // Sorted, the block times are 36 each of 100 to 108, 35 of 109 and one of 5000. Places 145 to
  // 180 hold 104, hence p50, and the 95 % place falls among the 109s. The rate is 1000000 / 16667,
  // shown as 60.00.
  EXPECT_STREQ(line,
               "[present-cadence] n=360 fps=60.00 block_us p50=104 p95=109 max=5000 gap_us p50=16667 "
               "rdel{0:0 1:0 2:0 3:0 4:0 5+:0 na:360} dwm_hz=0.00 fs=60/360\n");
}

TEST(PresentCadenceStats, DumpHoldsTheNewest16384Presents) {
  test_support::ScratchDir dir("host_cadence_dump");
  PresentCadence c;
  present_cadence_enable(c, 1000, dir.file("c.csv"));  // a millisecond counter
  FILE* sink = std::tmpfile();
  // At 1000 ticks a second, 16 ticks between presents are a gap of 16000 us and the one-tick block
  // is 1000 us. The sink takes the periodic reports.
  for (uint64_t i = 0; i < 20000; ++i) present_cadence_record(c, 5 + i * 16, 5 + i * 16 + 1, false, sink);
  std::fclose(sink);
  testing::internal::CaptureStderr();
  present_cadence_dump_csv(c);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("dumped 16384 presents"), std::string::npos);
  const std::string text = read_all(dir.file("c.csv"));
  size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  EXPECT_EQ(lines, 16385u);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen\n");
  // 20000 - 16384 = 3616 is the oldest present still held. Times count from that row, so it shows
  // 0.000 ms, yet its gap is still the 16000 us measured from the present before it.
  EXPECT_NE(text.find("\n3616,0.000,16000,1000,0,-1,0\n"), std::string::npos);
  EXPECT_NE(text.find("\n3617,16.000,16000,1000,0,-1,0\n"), std::string::npos);
  EXPECT_NE(text.find("\n19999,"), std::string::npos);

  // An unwritable path is reported once and nothing else happens.
  c.csv_path = dir.file("missing/folder/c.csv");
  testing::internal::CaptureStderr();
  present_cadence_dump_csv(c);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[present-cadence] cannot write"), std::string::npos);
}

TEST(HostWindowDefaults, EmptyHandleAccessorsAndNoOps) {
  HostWindowHandle h;
  EXPECT_EQ(host_window_volume(h), 100);
  EXPECT_EQ(host_window_fullscreen_mode(h), 0);
  EXPECT_EQ(host_window_fast_forward_multiplier(h), 4);
  EXPECT_TRUE(host_window_assist_tools_enabled(h));
  EXPECT_FALSE(host_window_fps_in_title(h));
  // 96 dots per inch over 25.4 mm per inch.
  EXPECT_FLOAT_EQ(host_window_px_per_mm(h), 3.7795277f);
  int32_t w = 0, hh = 0;
  EXPECT_FALSE(host_window_drawable_size(h, &w, &hh));
  EXPECT_FALSE(host_window_resize_frame(h, 320, 160));
  const uint8_t px[3] = {0, 0, 0};
  host_window_present(h, px, 1, 1, 3);
  const int16_t s[2] = {1, 2};
  host_window_queue_audio(h, s, 2);
  host_window_step_scale(h, 1);
  host_window_set_volume(h, 5);
  host_window_destroy(h);
  EXPECT_FALSE(h.created);
}

TEST(HostWindowDefaults, VolumeIsClamped) {
  HostWindowHandle h;
  auto w = std::make_unique<HostWindow>();
  h.window = w.get();
  host_window_set_volume(h, -5);
  EXPECT_EQ(host_window_volume(h), 0);
  host_window_set_volume(h, 250);
  EXPECT_EQ(host_window_volume(h), 100);
  host_window_set_volume(h, 40);
  EXPECT_EQ(host_window_volume(h), 40);
  // Locals are destroyed in reverse order, so w goes before h; clearing the pointer keeps the
  // handle from naming a freed window.
  h.window = nullptr;
}
