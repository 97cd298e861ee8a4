// The audio page in headless frames: the Game Boy Advance rows (sample rate, volume with its
// limits), and the rows that appear only when the host supplies their data.
#include "launcher/pages/audio_page.h"

#include <gtest/gtest.h>

#include "item_locator.h"
#include "launcher/audio_sensor_settings.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/main_frame.h"

namespace launcher_test {
namespace {

// Drives the whole main frame without a real window: find locates an item by its label and ID
// scope in the "audio" window, and ui.click presses at that position. The model must exist before
// a frame is drawn, so tests call open first.
class LauncherAudioPage : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  std::unique_ptr<LauncherModel> m;
  // The model is built here, so a test that changes the descriptor does so before calling this.
  void open() {
    m = make_model();
    m->view = kViewSettings;
  }
  std::function<void()> draw() {
    return [this] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  }
  std::optional<ImVec2> find(const char* label, const char* scope = nullptr) {
    return locate_item(ui, draw(), "audio", label, scope);
  }
};

TEST_F(LauncherAudioPage, SampleRateAndVolume) {
  open();
  const std::string before = model_sample_rate_label(m.get()).text;
  const std::optional<ImVec2> rate = find(before.c_str(), "Sample rate");
  ASSERT_TRUE(rate.has_value()) << "the sample-rate button shows " << before;
  ui.click(draw(), *rate);
  EXPECT_NE(std::string(model_sample_rate_label(m.get()).text), before)
      << "a press cycles the rate";

  // Five away from the limit: the first press reaches 100 and the second must leave it there.
  m->settings.volume = 95;
  const std::optional<ImVec2> minus = find("-", "vol");
  ASSERT_TRUE(minus.has_value());
  // "+" sits 32 + 6 + 74 + 6 pixels after "-": the pointer there hovers it.
  const std::optional<ImVec2> plus = ImVec2(minus->x + 118.0f, minus->y);
  ui.frame(draw(), *plus);
  ImGuiWindow* card = find_window("audio");
  ASSERT_NE(card, nullptr);
  // Proves the computed position really is over "+" before it is pressed. The ID is hashed through
  // the window and the "vol" scope, so a changed row layout fails here rather than as a puzzling
  // volume.
  EXPECT_EQ(GImGui->HoveredId, ImHashStr("+", 0, ImHashStr("vol", 0, card->ID)));
  ui.click(draw(), *plus);
  EXPECT_EQ(m->settings.volume, 100);
  ui.click(draw(), *plus);
  EXPECT_EQ(m->settings.volume, 100) << "held at 100";
  m->settings.volume = 5;
  ui.click(draw(), *minus);
  ui.click(draw(), *minus);
  EXPECT_EQ(m->settings.volume, 0) << "held at 0";
  EXPECT_FALSE(find("English").has_value()) << "no language row without languages";
}

TEST_F(LauncherAudioPage, LanguageRowWhenTheHostListsLanguages) {
  // Static because the descriptor is given a pointer to this array, not a copy of it.
  static const char* languages[2] = {"English", "Deutsch"};
  descriptor.language_names = languages;
  descriptor.language_count = 2;
  open();
  const std::string first = model_language_label(m.get());
  const std::optional<ImVec2> language = find(first.c_str());
  ASSERT_TRUE(language.has_value()) << first;
  ui.click(draw(), *language);
  EXPECT_NE(std::string(model_language_label(m.get())), first);
  EXPECT_TRUE(audio_has_optional_rows(m.get()));
}

}  // namespace
}  // namespace launcher_test
