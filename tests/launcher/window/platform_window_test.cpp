// The launcher's window under a private X server (1920 x 1080 at 96 DPI): fitting the
// requested size to the usable bounds, the UI scale and pointer ratio, the forced scale.
#include "launcher/window/platform_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/host_display.h"
#include "support/scoped_env.h"

namespace {

TEST(LauncherWindow, UsableBoundsRule) {
  test_support::ScopedEnvs env;
  struct Case {
    int32_t bound_w, bound_h, in_w, in_h, out_w, out_h;
  };
  const Case cases[] = {
      {1920, 1040, 1100, 880, 1100, 880},  // fits
      {1000, 700, 1100, 880, 820, 636},    // 795 raised to 820
      {64, 64, 1100, 880, 1100, 880},      // bounds too small to use
      {700, 600, 1100, 880, 636, 508},     // too small to raise either side
      {1366, 700, 1100, 880, 820, 636},    // shrunk by the height, width raised
      {1920, 1040, 900, 1200, 820, 976},   // a tall request: shrunk, width raised
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bound_w << "x" << c.bound_h);
    int32_t w = c.in_w, h = c.in_h;
    platform_fit_to_bounds(c.bound_w, c.bound_h, &w, &h);
    EXPECT_EQ(w, c.out_w);
    EXPECT_EQ(h, c.out_h);
  }
  env.set("ZPH_FORCE_USABLE_BOUNDS", "1000x700");
  int32_t w = 1100, h = 880;
  platform_usable_bounds(&w, &h);
  EXPECT_EQ(w, 820);
  EXPECT_EQ(h, 636);
  env.set("ZPH_FORCE_USABLE_BOUNDS", "1920x1040");
  w = 1100, h = 880;
  platform_usable_bounds(&w, &h);
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(h, 880);
  env.unset("ZPH_FORCE_USABLE_BOUNDS");
  for (const char* scale : {"5", "1", "0.5", "abc"}) {
    env.set("ZPH_FORCE_SCALE", scale);
    EXPECT_EQ(platform_forced_scale(), 0.0f) << scale;
  }
  env.set("ZPH_FORCE_SCALE", "4");
  EXPECT_EQ(platform_forced_scale(), 4.0f);
  env.unset("ZPH_FORCE_SCALE");
}

class LauncherWindowDisplay : public host_test::OnPrivateDisplay<::testing::Test> {
 protected:
  void SetUp() override {
    ASSERT_ON_PRIVATE_DISPLAY();
    env_.set("ZPH_FORCE_USABLE_BOUNDS", "1920x1040");
    env_.unset("ZPH_FORCE_SCALE");
  }
  // Every variable a test sets comes back as it was (unset, under ctest).
  test_support::ScopedEnvs env_;
  test_support::ScopedUnset clean_{"ZPH_SCRIPT", "ZPH_TEST_HIDDEN"};
};

TEST_F(LauncherWindowDisplay, OpensAtTheRequestedSizeAtScaleOne) {
  env_.set("ZPH_SCRIPT", "quit");
  env_.set("ZPH_TEST_HIDDEN", "1");
  LauncherPlatform p;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(platform_open(&p, "Launcher \xE2\x80\x94 test", 1100, 880));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[launcher] SDL runtime 2."), std::string::npos);
  EXPECT_EQ(p.logical_width, 1100);
  EXPECT_EQ(p.logical_height, 880);
  EXPECT_EQ(p.drawable_width, 1100);
  EXPECT_EQ(p.drawable_height, 880);
  EXPECT_FLOAT_EQ(p.ui_scale, 1.0f) << "96 DPI";
  EXPECT_FLOAT_EQ(p.pointer_ratio, 1.0f);
  EXPECT_TRUE(SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN);
  EXPECT_STREQ(SDL_GetWindowTitle(p.window), "Launcher \xE2\x80\x94 test");
  platform_set_window_icon(&p, "/nonexistent.png");  // nothing happens
  platform_swap(&p);
  platform_close(&p);
  EXPECT_EQ(p.window, nullptr);
  EXPECT_EQ(p.gl_context, nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "closing shuts SDL down";
}

TEST_F(LauncherWindowDisplay, ForcedScaleEnlargesTheWindowAndDividesThePointer) {
  env_.set("ZPH_FORCE_SCALE", "1.5");
  env_.set("ZPH_FORCE_USABLE_BOUNDS", "4000x3000");
  LauncherPlatform p;
  ASSERT_TRUE(platform_open(&p, "scaled", 1100, 880));
  int w = 0, h = 0;
  SDL_GetWindowSize(p.window, &w, &h);
  EXPECT_EQ(w, 1650);
  EXPECT_EQ(h, 1320);
  EXPECT_FLOAT_EQ(p.ui_scale, 1.5f);
  EXPECT_EQ(p.logical_width, 1100);
  EXPECT_EQ(p.logical_height, 880);
  EXPECT_FLOAT_EQ(p.pointer_ratio, 1.5f);
  platform_close(&p);
}

TEST_F(LauncherWindowDisplay, SmallBoundsShrinkTheWindow) {
  env_.set("ZPH_FORCE_USABLE_BOUNDS", "1000x700");
  LauncherPlatform p;
  ASSERT_TRUE(platform_open(&p, "small", 1100, 880));
  int w = 0, h = 0;
  SDL_GetWindowSize(p.window, &w, &h);
  EXPECT_LE(w, 1000 - 32);
  EXPECT_LE(h, 700 - 32);
  EXPECT_GE(w, 820);
  EXPECT_EQ(p.logical_width, w);
  platform_close(&p);
}

// The window keeps the fitting rule's smallest size (820 x 600) as its floor: asked for
// 400 x 300, it stays at 820 x 600, where the pages still fit.
TEST_F(LauncherWindowDisplay, TheWindowIsNeverSmallerThanTheFitRulesSmallestSize) {
  env_.set("ZPH_FORCE_USABLE_BOUNDS", "1920x1080");
  LauncherPlatform p;
  ASSERT_TRUE(platform_open(&p, "minimum", 1100, 880));
  int min_w = 0, min_h = 0;
  SDL_GetWindowMinimumSize(p.window, &min_w, &min_h);
  EXPECT_EQ(min_w, 820);
  EXPECT_EQ(min_h, 600);
  SDL_SetWindowSize(p.window, 400, 300);
  int w = 0, h = 0;
  SDL_GetWindowSize(p.window, &w, &h);
  EXPECT_EQ(w, 820);
  EXPECT_EQ(h, 600);
  platform_close(&p);
}

// A display smaller than that: the size the window opened at is the floor.
TEST_F(LauncherWindowDisplay, OnASmallerDisplayTheOpeningSizeIsTheFloor) {
  env_.set("ZPH_FORCE_USABLE_BOUNDS", "700x500");
  LauncherPlatform p;
  ASSERT_TRUE(platform_open(&p, "small display", 1100, 880));
  int w = 0, h = 0, min_w = 0, min_h = 0;
  SDL_GetWindowSize(p.window, &w, &h);
  SDL_GetWindowMinimumSize(p.window, &min_w, &min_h);
  EXPECT_LE(min_w, w);
  EXPECT_LE(min_h, h);
  EXPECT_LT(w, 820);
  platform_close(&p);
}

}  // namespace
