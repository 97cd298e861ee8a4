// The game card: its texts and sizes as pure helpers, and in headless frames the two
// browse buttons: the desktop picker's choice verifies the ROM, and without a desktop
// picker the built-in button opens the browser where the current ROM lies.
#include "launcher/pages/game_card.h"

#include <gtest/gtest.h>

#include "host_replica.h"
#include "launcher/fake_desktop.h"
#include "launcher/launcher_fixture.h"
#include "launcher/media_selection.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pickers.h"

namespace launcher_test {
namespace {

class LauncherGameCard : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  std::function<void()> draw(LauncherModel* m) { return main_frame_draw(ui, m); }
};

int32_t no_sbi(const char*, const char*, char*, int32_t, char*, int32_t) { return 0; }

TEST_F(LauncherGameCard, Texts) {
  auto m = make_model();
  EXPECT_EQ(game_card_status_text(m.get()), "No ROM loaded");
  model_set_media_path(m.get(), write_rom().c_str());
  EXPECT_EQ(game_card_status_text(m.get()), "ROM verified");
  write_bytes(path_in_work("other.gba"), std::vector<uint8_t>(4096, 1));
  model_set_media_path(m.get(), path_in_work("other.gba").c_str());
  EXPECT_EQ(game_card_status_text(m.get()), "ROM not recognized");
  EXPECT_TRUE(m->has_media) << "an unknown file stays selected";
  EXPECT_EQ(game_card_browse_label(m.get()), "Browse For ROM");
  EXPECT_EQ(game_card_picker_title(m.get()), "Select ROM");
  m->offer.sbi_resolve = &no_sbi;
  m->offer.media_label = "Disc";
  EXPECT_EQ(game_card_browse_label(m.get()), "Browse For Disc / SBI");
  EXPECT_EQ(game_card_picker_title(m.get()), "Select Disc / SBI");
  m->offer.media_label = "";
  EXPECT_STREQ(game_card_media_label(m.get()), "ROM");

  struct Note {
    bool failed, available;
    const char* text;
  };
  for (const Note& n : {Note{false, true, nullptr},
                        Note{false, false, "No desktop file picker (zenity/kdialog) found."},
                        Note{true, true, "The desktop file picker could not run."},
                        Note{true, false, "The desktop file picker could not run."}}) {
    const char* got = game_card_builtin_note(n.failed, n.available);
    EXPECT_STREQ(got ? got : "(none)", n.text ? n.text : "(none)") << n.failed << n.available;
  }
}

TEST_F(LauncherGameCard, BoxArtRoom) {
  auto m = make_model();
  EXPECT_EQ(game_card_boxart_reserve(m.get(), false), 198.0f + 96.0f) << "with the save row";
  EXPECT_EQ(game_card_boxart_reserve(m.get(), true), 198.0f + 96.0f + 62.0f);
  m->offer.save_path = nullptr;
  m->msu1_patch_offer = 1;
  EXPECT_EQ(game_card_boxart_reserve(m.get(), false), 198.0f + 198.0f);
  EXPECT_EQ(game_card_boxart_height(800.0f, 198.0f), 368.0f);
  EXPECT_EQ(game_card_boxart_height(500.0f, 198.0f), 302.0f);
  EXPECT_EQ(game_card_boxart_height(300.0f, 198.0f), 248.0f) << "never below 248";
  // A card that fills its column gives the room to the rows under the art.
  EXPECT_EQ(game_card_boxart_height(545.0f, 356.0f, true), 189.0f);
  EXPECT_EQ(game_card_boxart_height(300.0f, 356.0f, true), kBoxArtFillFloor);
  EXPECT_EQ(game_card_boxart_height(800.0f, 198.0f, true), 368.0f);
}

// With a battery save and no desktop picker (the fullest card of the Game Boy Advance
// profile), the card that fills its column shows everything at 1100 x 880 and 1280 x 800;
// at the smallest window (820 x 600) the card scrolls, but the Browse button is in sight.
TEST_F(LauncherGameCard, FillsItsColumnWithoutHidingRowsAtCommonSizes) {
  FakeDesktop desktop(false);
  auto m = make_model(write_rom().c_str());
  ASSERT_NE(m->offer.save_path, nullptr);
  const struct {
    ImVec2 size;
    bool whole;
  } rows[] = {{ImVec2(1100, 880), true}, {ImVec2(1280, 800), true}, {ImVec2(820, 600), false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size.x);
    ImGui::GetIO().DisplaySize = row.size;
    auto draw = [&] { page_main_frame(m.get(), &ui.theme, row.size.x, row.size.y); };
    for (int i = 0; i < 4; ++i) ui.frame(draw);
    ImGuiWindow* card = find_window("game");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->ScrollMax.y == 0.0f, row.whole) << "content " << card->ContentSize.y;
    const std::optional<ImVec2> browse = locate_item(ui, draw, "game", "Browse For ROM");
    ASSERT_TRUE(browse.has_value()) << "the Browse button can be pressed without scrolling";
  }
}

TEST_F(LauncherGameCard, DesktopPickerChoiceVerifiesTheRom) {
  FakeDesktop desktop(true);
  desktop.answer = {platform::DialogStatus::kChosen, write_rom()};
  auto m = make_model();
  const std::optional<ImVec2> browse = locate_item(ui, draw(m.get()), "game", "Browse For ROM");
  ASSERT_TRUE(browse.has_value());
  ui.click(draw(m.get()), *browse);
  ASSERT_EQ(desktop.asked.size(), 1u);
  EXPECT_EQ(desktop.asked[0].title, "Select ROM");
  ASSERT_EQ(desktop.asked[0].filters.size(), 1u);
  EXPECT_EQ(desktop.asked[0].filters[0].description, "Game Boy Advance ROM (.gba)");
  EXPECT_EQ(game_card_status_text(m.get()), "ROM verified");
  EXPECT_FALSE(g_picker_pending.active);
}

TEST_F(LauncherGameCard, WithoutADesktopPickerTheBuiltInButtonOpensTheBrowser) {
  FakeDesktop desktop(false);
  const std::string rom = write_rom();
  auto m = make_model(rom.c_str());
  const std::optional<ImVec2> builtin =
      locate_item(ui, draw(m.get()), "game", "Browse For ROM (built-in)");
  ASSERT_TRUE(builtin.has_value());
  ui.click(draw(m.get()), *builtin);
  ASSERT_TRUE(g_picker_pending.active);
  EXPECT_FALSE(g_picker_pending.embedded);
  EXPECT_STREQ(g_picker_pending.title, "Select ROM");
  EXPECT_EQ(g_picker_pending.patterns, (std::vector<std::string>{"*.gba", "*.agb", "*.bin"}));
  EXPECT_EQ(std::string(g_picker_pending.folder), work.string()) << "where the current ROM lies";
  EXPECT_EQ(std::string(g_picker_pending.name), rom);
  EXPECT_FALSE(picker_native_failed) << "nothing failed: there is no desktop picker";
  EXPECT_TRUE(desktop.asked.empty());

  model_set_media_path(m.get(), "");
  picker_finish(rom.c_str());
  EXPECT_EQ(std::string(m->media_path), rom) << "the browser's choice selects the ROM";
}

// The note under the buttons tells what happened to the desktop picker: without one, Browse
// For ROM opens the built-in browser and the note says none was found; one that was started
// and could not run is said so.
TEST_F(LauncherGameCard, TheBuiltInNoteSaysWhetherADesktopPickerExistedOrFailed) {
  struct Row {
    const char* what;
    bool desktop_has_picker;
    const char* note;
  };
  const Row rows[] = {
      {"no desktop picker", false, "No desktop file picker (zenity/kdialog) found."},
      {"a desktop picker that cannot start", true, "The desktop file picker could not run."},
  };
  auto m = make_model(write_rom().c_str());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    reset_pickers();
    FakeDesktop desktop(row.desktop_has_picker);
    desktop.answer = {platform::DialogStatus::kUnavailable, ""};
    const std::optional<ImVec2> browse = locate_item(ui, draw(m.get()), "game", "Browse For ROM");
    ASSERT_TRUE(browse.has_value());
    ui.click(draw(m.get()), *browse);
    EXPECT_TRUE(g_picker_pending.active) << "the built-in browser answers instead";
    EXPECT_EQ(desktop.asked.size(), row.desktop_has_picker ? 1u : 0u);
    const char* note = game_card_builtin_note(picker_native_failed, picker_native_available());
    EXPECT_STREQ(note ? note : "(none)", row.note);
  }
}

}  // namespace
}  // namespace launcher_test
