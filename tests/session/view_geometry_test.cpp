/*
 * Checks how the view around the 240x160 picture is sized, first from a start-up request and the
 * environment, then from the size of the host's drawable. Start-up cases go through run_choice,
 * which returns the log so that a choice and its message are checked together. Layout cases call
 * resize_view_layout directly. Where margins are checked, they make up exactly what the view has
 * beyond 240x160.
 */
#include "session/view_geometry.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace velmora;

// Captures what a start-up choice prints.
std::string run_choice(const ExtendedViewRequest& r, ExtendedViewChoice* out) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* log = open_memstream(&buf, &len);
  *out = session_choose_extended_view(r, log);
  // The memory stream sets the buffer and length reliably only once it is flushed or closed, so
  // closing must come before the text is copied. The buffer then belongs to the caller, who frees
  // it.
  std::fclose(log);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

class ViewGeometryTest : public ::testing::Test {
 protected:
  // As a fixture member this is built before the test body and destroyed after it, so overrides
  // set inside a test end first.
  test_support::ScopedUnset clean_{"VELMORA_VIEW_WIDTH", "VELMORA_WIDESCREEN"};
};

TEST_F(ViewGeometryTest, ExtendedViewTable) {
  struct Case {
    int32_t request, game_max;
    bool wide;
    uint32_t width, left, right;
    const char* message;  // substring expected in the log, or "" for none
  };
  // Extra width is split in half, with an odd column going right: 301 - 240 = 61 gives 30 and 31.
  // Requests below 240 are raised to 240. The wide flag lets 576 through despite a game maximum of
  // 240, and 576 is the limit even when the game allows 999.
  const Case cases[] = {
      {400, 240, false, 240, 0, 0, "has not opted in; rendering faithful 240x160"},
      {400, 320, false, 320, 40, 40, "requested view 400x160 exceeds this game's validated maximum; clamping to 320x160"},
      {301, 576, false, 301, 30, 31, ""},
      {100, 320, false, 240, 0, 0, ""},
      {100, 240, false, 240, 0, 0, "has not opted in"},
      {576, 240, true, 576, 168, 168, ""},
      {1000, 999, false, 576, 168, 168, "clamping to 576x160"},
  };
  for (const Case& c : cases) {
    ExtendedViewRequest r;
    r.view_width = c.request;
    r.game_max_width = c.game_max;
    r.wide = c.wide;
    ExtendedViewChoice choice;
    const std::string log = run_choice(r, &choice);
    EXPECT_EQ(choice.geometry.width, c.width) << c.request << "/" << c.game_max;
    EXPECT_EQ(choice.geometry.left, c.left) << c.request;
    EXPECT_EQ(choice.geometry.right, c.right) << c.request;
    EXPECT_EQ(choice.geometry.height, 160u);
    if (*c.message) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    } else {
      // A case without a message demands a completely empty log, so an unexpected notice fails
      // too.
      EXPECT_TRUE(log.empty()) << log;
    }
  }
}

TEST_F(ViewGeometryTest, QuietPrintsNothing) {
  ExtendedViewRequest r;
  r.view_width = 400;
  r.quiet = true;
  ExtendedViewChoice choice;
  EXPECT_TRUE(run_choice(r, &choice).empty());
}

TEST_F(ViewGeometryTest, EnvironmentOverrides) {
  ExtendedViewRequest r;
  r.game_max_width = 576;
  ExtendedViewChoice choice;

  // Had the margin been applied as well, the width would be 240 + 2 x 100 = 440.
  test_support::ScopedEnv width("VELMORA_VIEW_WIDTH", "0x140");  // base 0: 320
  test_support::ScopedEnv margin("VELMORA_WIDESCREEN", "100");   // skipped: the width variable won
  run_choice(r, &choice);
  EXPECT_EQ(choice.geometry.width, 320u);

  // One value is below 240, one is not a number and one has text after its digits. Each is refused
  // whole, and the margin of 20 then gives 240 + 2 x 20 = 280.
  for (const char* bad : {"239", "wide", "300px"}) {
    width.set(bad);
    margin.set("20");
    const std::string log = run_choice(r, &choice);
    EXPECT_NE(log.find(std::string("ignoring invalid VELMORA_VIEW_WIDTH='") + bad), std::string::npos);
    EXPECT_EQ(choice.geometry.width, 280u) << "the widescreen margin still applies after " << bad;
  }
}

TEST_F(ViewGeometryTest, ResizeRequestMessages) {
  ExtendedViewRequest r;
  r.resize_view = true;
  r.resize_view_capable = true;
  r.resize_view_max_width = 400;
  r.window = false;
  ExtendedViewChoice choice;
  std::string log = run_choice(r, &choice);
  EXPECT_FALSE(choice.resize_enabled);
  EXPECT_NE(log.find("capability=yes window=no max=400 enabled=no"), std::string::npos) << log;
  EXPECT_NE(log.find("requires a host window"), std::string::npos) << log;

  // The window is still missing here, yet the log must now name the game's missing opt-in.
  r.resize_view_capable = false;
  log = run_choice(r, &choice);
  EXPECT_NE(log.find("has not opted in; rendering faithful/fixed view"), std::string::npos) << log;

  r.resize_view_capable = true;
  r.window = true;
  r.fullscreen = 1;
  // A fixed view would take these 400 columns, as the game allows 576. With resizing enabled the
  // request is set aside.
  r.view_width = 400;
  r.game_max_width = 576;
  log = run_choice(r, &choice);
  EXPECT_TRUE(choice.resize_enabled);
  EXPECT_EQ(choice.requested_width, 240) << "fullscreen with the resize-driven view starts at 240";
}

TEST_F(ViewGeometryTest, AspectLayouts) {
  struct Case {
    int32_t w, h;
    uint32_t max_w, max_h;
    uint32_t width, height, left, right, top, bottom;
  };
  // The drawable's shape sets the longer side: 160 x 1920 / 1080 = 284 rounded down, leaving 22 on
  // each side. Upright, 240 x 1920 / 1080 = 426 is cut to the maximum of 400. The last row shows
  // that 576 holds even when the input allows 9999.
  const Case cases[] = {
      {1920, 1080, 400, 160, 284, 160, 22, 22, 0, 0},
      {1080, 1920, 240, 400, 240, 400, 0, 0, 120, 120},
      {480, 320, 576, 864, 240, 160, 0, 0, 0, 0},  // exactly 3:2
      {0, 0, 576, 864, 240, 160, 0, 0, 0, 0},      // size unknown
      {10000, 100, 9999, 9999, 576, 160, 168, 168, 0, 0},
  };
  for (const Case& c : cases) {
    ResizeLayoutInput in;
    in.drawable_w = c.w;
    in.drawable_h = c.h;
    in.max_width = c.max_w;
    in.max_height = c.max_h;
    const ViewGeometry g = resize_view_layout(in);
    EXPECT_EQ(g.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(g.height, c.height) << c.w << "x" << c.h;
    EXPECT_EQ(g.left, c.left);
    EXPECT_EQ(g.right, c.right);
    EXPECT_EQ(g.top, c.top);
    EXPECT_EQ(g.bottom, c.bottom);
  }
  // The same drawable gave a wider view above; the faithful flag alone keeps it at 240.
  ResizeLayoutInput faithful;
  faithful.keep_faithful = true;
  faithful.drawable_w = 1920;
  faithful.drawable_h = 1080;
  faithful.max_width = 576;
  EXPECT_EQ(resize_view_layout(faithful).width, 240u);
}

TEST_F(ViewGeometryTest, DensityLayoutFollowsThePixelPitch) {
  ResizeLayoutInput in;
  in.density = true;
  in.drawable_w = 1920;
  in.drawable_h = 1080;
  in.max_width = 576;
  in.max_height = 864;
  in.pixel_pitch_mm = 0.5;
  in.px_per_mm = 8.0;  // 4 drawable pixels per view pixel wanted
  in.zoom = 1.0;
  // a = max(4, 1920/576, 1080/864) = 4; f = min(8, 6.75) = 6.75; m = 4.
  const ViewGeometry g = resize_view_layout(in);
  // At 4 drawable pixels per view pixel, 1920 / 4 = 480 and 1080 / 4 = 270. The 110 rows beyond
  // 160 split into 55 and 55. The bound of 6.75 is the largest scale at which 160 rows still fit.
  EXPECT_EQ(g.width, 480u);
  EXPECT_EQ(g.height, 270u);
  EXPECT_EQ(g.top, 55u);
  EXPECT_EQ(g.bottom, 55u);
}

}  // namespace
