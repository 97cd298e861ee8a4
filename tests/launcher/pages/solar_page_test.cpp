// The light-sensor page in headless frames: the source buttons switch the rows at once,
// the postal code is edited and saved through the trimming setter, and the shown values
// of an empty store (country "us", full sun 900) stay display only.
#include "launcher/pages/solar_page.h"

#include <gtest/gtest.h>

#include "item_locator.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/main_frame.h"

namespace launcher_test {
namespace {

// Drives the settings view through whole frames drawn without a window. Setup builds a new model,
// finds widgets by label with a lookup that draws the same frame as the clicks, and the tests then
// compare the model's settings with what is on screen. A position found before a click may be
// stale once the rows change, so the tests look up again after a switch.
class LauncherSolar : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  std::unique_ptr<LauncherModel> m;
  void SetUp() override {
    LauncherFixture::SetUp();
    descriptor.solar_option = 1;
    m = make_model();
    m->view = kViewSettings;
  }
  std::function<void()> draw() {
    // The lambda reads m when it runs, so it must not outlive the fixture.
    return [this] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  }
  std::optional<ImVec2> find(const char* label) { return locate_item(ui, draw(), "solar", label); }
};

TEST_F(LauncherSolar, SourceSwitchesTheRows) {
  EXPECT_EQ(m->settings.solar_source, 0);
  ASSERT_TRUE(find("Edit").has_value()) << "live: the location rows";
  const std::optional<ImVec2> fixed = find("Fixed");
  ASSERT_TRUE(fixed.has_value());
  ui.click(draw(), *fixed);
  EXPECT_EQ(m->settings.solar_source, 1);
  ui.frame(draw());
  EXPECT_FALSE(find("Edit").has_value()) << "fixed: the location rows are gone at once";
  ASSERT_TRUE(find("Live").has_value());
  // "Live" is looked up anew because the switch to the fixed source has changed the rows.
  ui.click(draw(), *find("Live"));
  EXPECT_EQ(m->settings.solar_source, 0);
}

TEST_F(LauncherSolar, PostalCodeIsEditedAndTrimmed) {
  const std::optional<ImVec2> edit = find("Edit");
  ASSERT_TRUE(edit.has_value());
  ui.click(draw(), *edit);
  const std::optional<ImVec2> field = find("##solarzip");
  ASSERT_TRUE(field.has_value());
  ui.click(draw(), *field);
  // Blanks on both sides show that the setter trims the two ends, leaving "12345".
  ui.type(draw(), "  12345  ");
  const std::optional<ImVec2> save = find("Save");
  ASSERT_TRUE(save.has_value());
  ui.click(draw(), *save);
  EXPECT_STREQ(m->settings.solar_zip, "12345");
  EXPECT_STREQ(m->settings.solar_country, "") << "shown as \"us\", stored empty";
  EXPECT_EQ(m->settings.solar_full_sun, 0) << "shown as 900, stored as it was";
  // Zero stands for "not set" and is shown as 900, while a stored 450 is shown unchanged.
  EXPECT_EQ(solar_full_sun_shown(0), 900);
  EXPECT_EQ(solar_full_sun_shown(450), 450);
}

TEST_F(LauncherSolar, TooltipsSayWhatThisBuildDoes) {
  EXPECT_NE(std::string(solar_live_tooltip()).find("makes no network request"), std::string::npos);
  EXPECT_EQ(std::string(solar_live_tooltip()).find("current sunlight"), std::string::npos);
  EXPECT_STREQ(solar_fixed_tooltip(), "Hold a chosen level. Makes no network request.");
}

}  // namespace
}  // namespace launcher_test
