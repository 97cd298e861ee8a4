// The display page's row table, without a window: every row has its entry, each plain row
// is the button or checkbox it should be with its id scope, widths and tooltip, and its
// operations read and change the setting the row names.
#include "launcher/pages/display_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "launcher/display_settings.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

using R = DisplayRow;
using K = DisplayRowKind;

class DisplayRows : public LauncherFixture {
 protected:
  std::unique_ptr<LauncherModel> m;
  void SetUp() override {
    LauncherFixture::SetUp();
    std::memset(&descriptor, 0, sizeof descriptor);
    launcher_fill_system_defaults("psx", &descriptor);
    // Every row offered, so each operation acts.
    descriptor.widescreen_option = descriptor.adaptive_view_option = 1;
    descriptor.integer_scaling_option = descriptor.frame_blend_option = 1;
    descriptor.affine_smoothing_option = descriptor.perspective_option = 1;
    descriptor.skip_fmv_option = descriptor.scaling_filter_option = 1;
    descriptor.texture_filter_option = descriptor.screen_model_option = 1;
    m = make_model();
  }
};

TEST_F(DisplayRows, EveryRowHasItsEntry) {
  struct Row {
    DisplayRow row;
    DisplayRowKind kind;
    bool tip, tip_waits;
  };
  const Row rows[] = {
      {R::kWindowSize, K::kButton, false, false},
      {R::kWindowScale, K::kOwn, false, false},
      {R::kIntegerScaling, K::kCheckbox, false, false},
      {R::kRenderer, K::kOwn, false, false},
      {R::kSupersampling, K::kButton, true, true},
      {R::kFullscreen, K::kOwn, false, false},
      {R::kScreenLayout, K::kButton, false, false},
      {R::kAspect, K::kOwn, false, false},
      {R::kWidescreen, K::kCheckbox, true, true},
      {R::kAdaptiveView, K::kCheckbox, true, true},
      {R::kScalingFilter, K::kButton, false, false},
      {R::kTextureFilter, K::kButton, false, false},
      {R::kLinearFilter, K::kCheckbox, false, false},
      {R::kFrameBlend, K::kCheckbox, true, true},
      {R::kAntialiasing, K::kButton, false, false},
      {R::kFmvFilter, K::kOwn, false, false},
      {R::kAffineSmoothing, K::kCheckbox, false, false},
      {R::kShader, K::kOwn, false, false},
      {R::kPerspective, K::kCheckbox, true, false},
      {R::kScreenModel, K::kButton, false, false},
      {R::kScanlines, K::kOwn, false, false},
      {R::kFrameInterpolation, K::kOwn, false, false},
      {R::kVsync, K::kOwn, false, false},
      {R::kSkipFmv, K::kCheckbox, false, false},
      {R::kRewind, K::kOwn, false, false},
      {R::kRunAhead, K::kOwn, false, false},
      {R::kHdTextures, K::kOwn, false, false},
  };
  ASSERT_EQ(std::size(rows), size_t(R::kHdTextures) + 1);
  for (const Row& row : rows) {
    const DisplayRowEntry& entry = display_row_entry(row.row);
    SCOPED_TRACE(display_row_label(m.get(), row.row));
    EXPECT_EQ(entry.row, row.row);
    EXPECT_EQ(entry.kind, row.kind);
    EXPECT_EQ(entry.tip != nullptr, row.tip);
    EXPECT_EQ(entry.tip_waits, row.tip_waits);
    // A plain row can be drawn: a value or a state, and a change.
    EXPECT_EQ(entry.value != nullptr, row.kind == K::kButton);
    EXPECT_EQ(entry.checked != nullptr, row.kind == K::kCheckbox);
    EXPECT_EQ(entry.change != nullptr, row.kind != K::kOwn);
    // What each kind draws with: a button its widths, a checkbox its hidden label; a row that
    // draws itself takes neither from the table.
    EXPECT_EQ(entry.width > 0 && entry.short_width > 0, row.kind == K::kButton);
    EXPECT_EQ(entry.id != nullptr && std::string_view(entry.id).rfind("##", 0) == 0,
              row.kind == K::kCheckbox);
    if (row.kind != K::kButton) {
      EXPECT_EQ(entry.width, 0.0f);
      EXPECT_EQ(entry.short_width, 0.0f);
      EXPECT_EQ(entry.scope, nullptr);
    }
    if (row.kind != K::kCheckbox) {
      EXPECT_EQ(entry.id, nullptr);
    }
  }
}

// Each checkbox's change flips the state it shows, and back.
TEST_F(DisplayRows, CheckboxesToggleTheirSetting) {
  for (int32_t i = 0; i <= int32_t(R::kHdTextures); ++i) {
    const DisplayRowEntry& entry = display_row_entry(DisplayRow(i));
    if (entry.kind != K::kCheckbox) continue;
    SCOPED_TRACE(display_row_label(m.get(), entry.row));
    const bool before = entry.checked(m.get());
    entry.change(m.get());
    EXPECT_NE(entry.checked(m.get()), before);
    entry.change(m.get());
    EXPECT_EQ(entry.checked(m.get()), before);
  }
}

// Each button shows the label operation's text for its setting, and a press steps it.
TEST_F(DisplayRows, ButtonsShowAndStepTheirSetting) {
  struct Row {
    DisplayRow row;
    std::string (*label)(const LauncherModel*);
  };
  const Row rows[] = {
      {R::kWindowSize, display_value<model_window_size_label>},
      {R::kSupersampling, display_value<model_supersampling_label>},
      {R::kScalingFilter, display_value<model_scaling_filter_label>},
      {R::kTextureFilter, display_value<model_texture_filter_label>},
      {R::kAntialiasing, display_value<model_antialiasing_label>},
      {R::kScreenModel, display_value<model_screen_model_label>},
  };
  for (const Row& row : rows) {
    const DisplayRowEntry& entry = display_row_entry(row.row);
    SCOPED_TRACE(display_row_label(m.get(), row.row));
    ASSERT_EQ(entry.kind, K::kButton);
    const std::string before = entry.value(m.get());
    EXPECT_EQ(before, row.label(m.get()));
    entry.change(m.get());
    EXPECT_NE(std::string(entry.value(m.get())), before) << "a press steps the value";
  }
}

}  // namespace
}  // namespace launcher_test
