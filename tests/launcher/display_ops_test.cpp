// Display settings operations: cyclers from known and unknown values, labels, toggles and
// their side effects, the aspect rules, renderer choices and the option gates.
#include "launcher/display_settings.h"

#include "launcher_fixture.h"

namespace {

using launcher_test::LauncherFixture;

// Runs the model's display operations and reads back the settings and labels they leave behind.
// Each operation looks at the model's offer, which says what the console provides, and then
// changes the settings. offering_all() opens the gates so that the stepping rules can be seen,
// while a plain make_model() keeps the shell's own offer for the gate tests. Many cases start from
// values outside the tables, as a stored setting may hold such a number.
class LauncherDisplayOps : public LauncherFixture {
 protected:
  // Every option offered, so the gates do not hide what a test looks at.
  std::unique_ptr<LauncherModel> offering_all() {
    // The gates are opened on the finished model, so the fixture's descriptor stays as it was.
    auto m = make_model();
    m->offer.window_size_option = m->offer.renderer_option = m->offer.supersampling_option = 1;
    m->offer.antialiasing_option = m->offer.fmv_filter_option = m->offer.scanlines_option =
        m->offer.vsync_option = 1;
    m->offer.scaling_filter_option = m->offer.affine_smoothing_option =
        m->offer.integer_scaling_option = 1;
    m->offer.hd_textures_option = m->offer.frame_blend_option = m->offer.shader_option = 1;
    m->offer.widescreen_option = m->offer.adaptive_view_option = 1;
    return m;
  }
};

TEST_F(LauncherDisplayOps, CyclersStepThroughTheirTables) {
  auto m = offering_all();
  LauncherSettings& s = m->settings;
  // A row holds a name, the field, the cycler, the starting value and the value expected after one
  // step. Unknown values do not share one rule: antialiasing 3 drops to 0, while supersampling
  // acts as if held to 1..4, so -3 steps to 2 like 1 does, and 9 wraps to 1 like 4 does.
  launcher_test::expect_cycles(m.get(), {
      {"window 1000 (unknown)", &s.window_width, model_cycle_window_size, 1000, 1280},
      {"window 1920 wraps", &s.window_width, model_cycle_window_size, 1920, 960},
      {"present 60 (unknown)", &s.present_target, model_cycle_present_target, 60, 90},
      {"present 240 wraps", &s.present_target, model_cycle_present_target, 240, 0},
      {"antialiasing 3 (unknown)", &s.antialiasing, model_cycle_antialiasing, 3, 0},
      {"antialiasing 4", &s.antialiasing, model_cycle_antialiasing, 4, 8},
      {"supersampling 0", &s.supersampling, model_cycle_supersampling, 0, 2},
      {"supersampling -3", &s.supersampling, model_cycle_supersampling, -3, 2},
      {"supersampling 9", &s.supersampling, model_cycle_supersampling, 9, 1},
      {"supersampling 3", &s.supersampling, model_cycle_supersampling, 3, 4},
      {"fmv 4 wraps", &s.fmv_filter, model_cycle_fmv_filter, 4, 1},
      {"fmv 7 (unknown)", &s.fmv_filter, model_cycle_fmv_filter, 7, 1},
      {"screen model 4 wraps (five GBA names)", &s.screen_model, model_cycle_screen_model, 4, 0},
      {"screen model -2", &s.screen_model, model_cycle_screen_model, -2, 1},
  });
}

TEST_F(LauncherDisplayOps, Labels) {
  auto m = offering_all();
  LauncherSettings& s = m->settings;
  // The height follows from width and shape, rounded down: 1280 * 9 / 21 = 548.57 gives 548. The
  // two escaped bytes are the UTF-8 multiplication sign.
  s.window_width = 1280;
  s.aspect_index = 2;
  EXPECT_STREQ(model_window_size_label(m.get()).text, "1280 \xC3\x97 548");
  // A width of 0 is shown as 960, and at 16:9 that gives 960 * 9 / 16 = 540.
  s.window_width = 0;
  s.aspect_index = 1;
  EXPECT_STREQ(model_window_size_label(m.get()).text, "960 \xC3\x97 540");
  // Labels accept values the cyclers would not produce: 3 still reads "On", and supersampling 9
  // reads as the top step.
  s.antialiasing = 3;
  EXPECT_STREQ(model_antialiasing_label(m.get()), "On");
  s.supersampling = 9;
  EXPECT_STREQ(model_supersampling_label(m.get()).text, "4x");
  s.present_target = 0;
  EXPECT_STREQ(model_present_target_label(m.get()).text, "Display refresh");
  s.present_target = 144;
  EXPECT_STREQ(model_present_target_label(m.get()).text, "144 fps");
  s.screen_model = 2;
  EXPECT_STREQ(model_screen_model_label(m.get()), "Frontlit") << "the GBA profile's own names";
  // Without a profile the same index 2 must pick from the built-in names, so the label needs no
  // console to be set.
  m->profile = nullptr;
  EXPECT_STREQ(model_screen_model_label(m.get()), "Composite") << "the four built-in names";
  // Label functions take a null model and answer with a default instead of reading through it.
  EXPECT_STREQ(model_fmv_filter_label(nullptr), "Bicubic");
  EXPECT_STREQ(model_vsync_label(nullptr), "On");
  EXPECT_EQ(model_scanline_strength(nullptr), 50);
}

TEST_F(LauncherDisplayOps, WindowScaleKeepsTheShellsRange) {
  auto m = make_model();
  // Values are held to 1..8 at both ends, not refused: -4 becomes 1 and 9 becomes 8.
  for (const auto& [given, stored] : {std::pair{0, 1}, {-4, 1}, {6, 6}, {7, 7}, {8, 8}, {9, 8}}) {
    SCOPED_TRACE(given);
    model_set_window_scale(m.get(), given);
    EXPECT_EQ(m->settings.window_scale, stored);
  }
}

TEST_F(LauncherDisplayOps, TogglesAndTheirSideEffects) {
  auto m = offering_all();
  LauncherSettings& s = m->settings;
  // Turning scanlines on at strength 0 would show nothing, so the toggle sets 50. A strength
  // already chosen, here 30, survives being switched off and on.
  s.scanlines = 0;
  s.scanline_strength = 0;
  model_toggle_scanlines(m.get());
  EXPECT_EQ(s.scanline_strength, 50);
  model_toggle_scanlines(m.get());
  s.scanline_strength = 30;
  model_toggle_scanlines(m.get());
  EXPECT_EQ(s.scanline_strength, 30);

  s.vsync = 1;
  model_set_vsync_mode(m.get(), 4);
  EXPECT_EQ(s.vsync, 1) << "an unknown mode is ignored";
  // Mode 3 goes to 2 and 2 goes to 1, so toggling twice does not bring 3 back.
  s.vsync = 3;
  model_toggle_vsync(m.get());
  EXPECT_EQ(s.vsync, 2);
  model_toggle_vsync(m.get());
  EXPECT_EQ(s.vsync, 1);

  // Nearest -> Linear -> Sharp fractional -> Nearest; sharp always clears both.
  s.linear_filter = s.sharp_filter = 0;
  // The filter is kept in two flags but shown as one three-way choice, and the label is derived
  // from both.
  model_cycle_scaling_filter(m.get());
  EXPECT_STREQ(model_scaling_filter_label(m.get()), "Linear");
  model_cycle_scaling_filter(m.get());
  EXPECT_STREQ(model_scaling_filter_label(m.get()), "Sharp fractional");
  // Sets both flags, a state the cycler does not reach by itself. Sharp decides, so the next step
  // is Nearest with both cleared.
  s.linear_filter = 1;
  model_cycle_scaling_filter(m.get());
  EXPECT_EQ(s.linear_filter + s.sharp_filter, 0);
  s.sharp_filter = 1;
  model_toggle_linear_filter(m.get());
  EXPECT_EQ(s.sharp_filter, 0) << "linear on clears sharp";

  // Unlike the two filters, these toggles are independent: the sum of 2 means both are on.
  s.widescreen = s.adaptive_view = 0;
  model_toggle_widescreen(m.get());
  model_toggle_adaptive_view(m.get());
  EXPECT_EQ(s.widescreen + s.adaptive_view, 2);
}

TEST_F(LauncherDisplayOps, GatesKeepUnofferedSettings) {
  auto m = make_model();  // the game shell's descriptor offers none of these
  LauncherSettings& s = m->settings;
  // The byte comparison at the end covers the whole struct, so a change made by any call between
  // is caught, though not which call made it.
  const LauncherSettings before = s;
  model_toggle_scanlines(m.get());
  model_set_scanline_strength(m.get(), 10);
  model_set_vsync_mode(m.get(), 2);
  model_toggle_vsync(m.get());
  model_cycle_fmv_filter(m.get());
  model_cycle_scaling_filter(m.get());
  model_toggle_affine_filter(m.get());
  model_toggle_integer_scaling(m.get());
  model_toggle_hd_textures(m.get());
  model_toggle_frame_blend(m.get());
  model_toggle_widescreen(m.get());
  model_toggle_adaptive_view(m.get());
  model_set_shader_preset(m.get(), "crt.glslp");
  model_select_renderer(m.get(), 1);
  model_cycle_screen_layout(m.get());
  model_cycle_aspect(m.get());  // no list and no mask
  EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
}

TEST_F(LauncherDisplayOps, AspectRules) {
  auto m = offering_all();
  LauncherSettings& s = m->settings;
  // Each bit of the mask stands for one aspect index: 4 is 1 << 2. Index 0 needs no bit, so the
  // cycle goes 0, 2, 0 and skips 1.
  m->offer.aspect_mask = 4;  // only 21:9 besides 4:3
  s.aspect_index = 0;
  model_cycle_aspect(m.get());
  EXPECT_EQ(s.aspect_index, 2);
  EXPECT_STREQ(model_aspect_label(m.get()), "21:9 (Ultrawide)");
  model_cycle_aspect(m.get());
  EXPECT_EQ(s.aspect_index, 0);

  // Both flags are needed for the lock; with full screen cleared again the cycler is free for the
  // cases below.
  s.adaptive_view = 1;
  s.fullscreen = 1;
  model_cycle_aspect(m.get());
  EXPECT_EQ(s.aspect_index, 0) << "adaptive view in full screen decides the shape";
  s.fullscreen = 0;

  const char* names[3] = {"Native", "Wide", "Cinema"};
  // A list of names takes the place of the mask. The offer only points at this local array, so the
  // names are good for this test alone.
  m->offer.aspect_names = names;
  m->offer.aspect_count = 3;
  s.aspect_index = 2;
  model_cycle_aspect(m.get());
  EXPECT_EQ(s.aspect_index, 0);
  // A negative index counts as 0 and steps to 1, while the label holds 9 to the last of the three
  // names.
  s.aspect_index = -5;
  model_cycle_aspect(m.get());
  EXPECT_EQ(s.aspect_index, 1);
  s.aspect_index = 9;
  EXPECT_STREQ(model_aspect_label(m.get()), "Cinema") << "clamped";
}

TEST_F(LauncherDisplayOps, RendererChoicesAndShaders) {
  auto m = offering_all();
  LauncherSettings& s = m->settings;
  // With no list of ids, 7 is held to 1 and the id stays empty.
  model_select_renderer(m.get(), 7);
  EXPECT_EQ(s.renderer_index, 1);
  EXPECT_STREQ(s.renderer_id, "");
  EXPECT_STREQ(model_renderer_label(m.get()), "OpenGL");

  // The two arrays run in parallel, and a renderer's position in them is its index in the
  // settings.
  const char* ids[2] = {"vk", "gl"};
  const char* names[2] = {"Vulkan", ""};
  m->offer.renderer_ids = ids;
  m->offer.renderer_names = names;
  m->offer.renderer_count = 2;
  // Index and id are stored together, so the setting names the renderer itself and not only its
  // place in the list.
  model_select_renderer(m.get(), 0);
  EXPECT_STREQ(s.renderer_id, "vk");
  EXPECT_STREQ(model_renderer_name(m.get(), 1), "gl") << "an empty display name shows the id";
  EXPECT_STREQ(model_renderer_name(m.get(), 2), "");
  // The arrays are still set, so the count and not the pointer decides whether there is a choice.
  m->offer.renderer_count = 0;
  EXPECT_FALSE(model_has_renderer_choice(m.get())) << "an empty id list offers no choice";
  m->offer.renderer_count = 2;

  s.output_method = 0;
  model_set_shader_preset(m.get(), "");
  EXPECT_EQ(s.output_method, 0) << "an empty preset changes no output";
  // A preset that is set brings its needs along: the output method becomes 2 and the renderer
  // moves from "vk" to "gl", index and id alike.
  model_set_shader_preset(m.get(), "assets/shaders/crt.glslp");
  EXPECT_EQ(s.output_method, 2);
  EXPECT_EQ(s.renderer_index, 1);
  EXPECT_STREQ(s.renderer_id, "gl");
  model_clear_shader_preset(m.get());
  EXPECT_STREQ(s.shader_preset, "");
}

TEST_F(LauncherDisplayOps, TheGamesDescriptorUsesTheFullLayout) {
  auto m = make_model();
  EXPECT_TRUE(model_has_display_options(m.get())) << "the screen model is offered";
  // The screen model is the one display option this descriptor offers, so closing its gate leaves
  // none.
  m->offer.screen_model_option = 0;
  EXPECT_FALSE(model_has_display_options(m.get()));
}

}  // namespace
