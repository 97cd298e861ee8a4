// The settings view: the column rule on both sides of its threshold, the display rows a
// descriptor's flags give (the game's exactly four), the window-scale row's write-back
// over the shell's whole range, and whole frames of the view in one and two columns.
#include "launcher/pages/settings_page.h"

#include <gtest/gtest.h>

#include "headless_imgui.h"
#include "imgui_internal.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/display_page.h"
#include "launcher/pages/main_frame.h"

namespace launcher_test {
namespace {

// Checks the settings view first through plain functions and then through whole frames. The
// helpers take numbers or a model and return an answer to compare. The frame tests switch the
// model's view to kViewSettings, draw through page_main_frame and read back what drawing left in
// the model: the corrected window scale and the two-column flag. Each test builds its own model,
// so a flag changed in one does not reach another.
class LauncherSettings : public LauncherFixture {
 protected:
  HeadlessImGui ui;
};

// Keeps the page's order, so one vector comparison checks both which rows appear and where they
// stand.
std::vector<std::string> row_labels(const LauncherModel* m) {
  std::vector<std::string> labels;
  for (DisplayRow row : display_page_rows(m)) labels.push_back(display_row_label(m, row));
  return labels;
}

TEST_F(LauncherSettings, ColumnRule) {
  // Each column must hold the label, a 150-pixel control and three 16-pixel gaps.
  const float label = 200.0f;
  const float threshold = 2.0f * (label + 150.0f + 48.0f) + 16.0f;  // 812
  // The threshold itself counts as wide enough: 2 * (200 + 150 + 48) + 16 = 812 gives two columns,
  // 811 gives one.
  EXPECT_TRUE(settings_two_columns(threshold, label, 16.0f));
  EXPECT_FALSE(settings_two_columns(threshold - 1.0f, label, 16.0f));
  EXPECT_TRUE(settings_two_columns(1352.0f, label, 16.0f));
  EXPECT_FALSE(settings_two_columns(752.0f, label, 16.0f));
}

TEST_F(LauncherSettings, DisplayRowsPerFlagSet) {
  auto m = make_model();
  EXPECT_EQ(row_labels(m.get()),
            (std::vector<std::string>{"Window scale", "Fullscreen", "Linear filtering", "Screen model"}))
      << "the game's descriptor";

  struct Case {
    const char* what;
    std::function<void(LauncherModel&)> offer;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"no optional row: the short layout",
       [](LauncherModel& d) { d.offer.screen_model_option = 0; },
       {"Window scale", "Fullscreen", "Linear filtering"}},
      {"wide and adaptive view",
       [](LauncherModel& d) { d.offer.widescreen_option = d.offer.adaptive_view_option = 1; },
       {"Window scale", "Fullscreen", "Widescreen", "Adaptive view", "Linear filtering",
        "Screen model"}},
      {"sharp and affine filters, as the shell offers them",
       [](LauncherModel& d) {
         // With the scaling filter offered, its row stands where Linear filtering was.
         d.offer.scaling_filter_option = d.offer.affine_smoothing_option = 1;
       },
       {"Window scale", "Fullscreen", "Scaling filter", "Affine background smoothing",
        "Screen model"}},
      {"short layout with an aspect list and vsync",
       [](LauncherModel& d) {
         // Static because the offer keeps a pointer to this array, which is read after the lambda
         // has returned.
         static const char* names[2] = {"4:3", "16:9"};
         d.offer.screen_model_option = 0;
         d.offer.aspect_names = names;
         d.offer.aspect_count = 2;
         d.offer.vsync_option = 1;
       },
       {"Window scale", "Fullscreen", "Aspect ratio", "Linear filtering", "VSync"}},
      {"window sizes, a renderer and texture filtering",
       [](LauncherModel& d) {
         // Window sizes replace the Window scale row, and texture filtering replaces Linear
         // filtering.
         d.offer.window_size_option = d.offer.renderer_option = d.offer.texture_filter_option = 1;
         d.offer.screen_model_option = 0;
       },
       {"Window size", "Renderer", "Fullscreen", "Texture filtering"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model per case, so the flags of the case before are gone.
    auto d = make_model();
    c.offer(*d);
    EXPECT_EQ(row_labels(d.get()), c.rows);
  }
}

TEST_F(LauncherSettings, WindowScaleRowWritesBackTheShellsRange) {
  auto m = make_model();
  m->view = kViewSettings;
  struct Case {
    int32_t stored;
    const char* preview;
    int32_t written;
  };
  // A stored 0 previews as 1x and is written back as 1; a stored 9 has an empty preview and comes
  // back as 8. 3, 7 and 8 stay as they are.
  for (const Case& c : {Case{0, "1x", 1}, Case{3, "3x", 3}, Case{7, "7x", 7}, Case{8, "8x", 8},
                        Case{9, "", 8}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(window_scale_preview(c.stored), c.preview);
    m->settings.window_scale = c.stored;
    // Drawing the row is enough for the write-back; no click is involved.
    ui.frame([&] { page_main_frame(m.get(), &ui.theme, 1100, 880); });
    EXPECT_EQ(m->settings.window_scale, c.written);
  }
}

TEST_F(LauncherSettings, ColumnsFollowTheWindow) {
  auto m = make_model();
  m->view = kViewSettings;
  ui.frame([&] { page_main_frame(m.get(), &ui.theme, 1100, 880); });
  EXPECT_TRUE(m->pages.settings_two_columns);
  // ImGui keeps its own display size, so it has to shrink together with the size passed to the
  // page below.
  ImGui::GetIO().DisplaySize = ImVec2(700.0f, 700.0f);
  ui.frame([&] { page_main_frame(m.get(), &ui.theme, 700, 700); });
  EXPECT_FALSE(m->pages.settings_two_columns);
}

}  // namespace
}  // namespace launcher_test
