// The memory-card, ROM-patch and save cards: name shortening and block counts as pure
// helpers; in headless frames the battery-save row's Import (through the built-in browser)
// and its Clear, which changes nothing until confirmed, and the ROM patch card in view 4.
#include "launcher/pages/storage_cards.h"

#include <gtest/gtest.h>

#include "host_replica.h"
#include "launcher/fake_desktop.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pickers.h"
#include "launcher/window/builtin_browser.h"
#include "support/scoped_env.h"

namespace launcher_test {
namespace {

// Checks the storage cards in two ways: pure helpers are called directly, and the buttons are
// driven through headless Dear ImGui frames. A frame test finds an item's position by window and
// label, clicks there, then looks at the files on disk or the model's settings. draw() supplies
// the callback that draws the main frame for a given model, and is passed to each step because
// every step renders frames. Locating comes before clicking, and dialogs can be located only after
// the click that opens them.
class LauncherSaveCards : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  std::function<void()> draw(LauncherModel* m) { return main_frame_draw(ui, m); }
};

// Ten pixels a byte: easy to reason about.
float ten_per_byte(const char* text) { return 10.0f * float(std::strlen(text)); }

TEST_F(LauncherSaveCards, NameShortening) {
  struct Case {
    const char* text;
    float width;
    const char* shown;
  };
  // The ellipsis is three bytes: 30 pixels here.
  const Case cases[] = {
      {"lumetide.sav", 120.0f, "lumetide.sav"},
      {"lumetide.sav", 119.0f, "lumetide\xE2\x80\xA6"},
      {"lumetide.sav", 40.0f, "l\xE2\x80\xA6"},
      {"lumetide.sav", 35.0f, "\xE2\x80\xA6"},
      {"lumetide.sav", 5.0f, "\xE2\x80\xA6"},
      {"\xC3\xA9\xC3\xA9.sav", 55.0f, "\xC3\xA9\xE2\x80\xA6"},  // never inside a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // "lumetide.sav" is 12 bytes, so 120 pixels fit it exactly. At 119 the ellipsis takes 30 and
    // the remaining 89 hold eight letters. At 35 no letter fits, and at 5 the ellipsis is returned
    // although it is wider than the space.
    EXPECT_EQ(fit_text_end(c.text, c.width, ten_per_byte), c.shown);
  }
}

TEST_F(LauncherSaveCards, MemoryCardHelpers) {
  // Bits 0, 2 and 5 give the three blocks.
  EXPECT_EQ(memcard_used_blocks(uint16_t((1 << 0) | (1 << 2) | (1 << 5) | (1 << 15))), 3)
      << "bit 15 is no block";
  // A path that ends in a separator, or is empty, has no file name, so the name comes from the
  // zero-based slot index plus one.
  EXPECT_EQ(memcard_display_name("/cards/", 0), "Memory Card 1");
  EXPECT_EQ(memcard_display_name("", 1), "Memory Card 2");
  // A backslash counts as a separator on whichever platform the test runs.
  EXPECT_EQ(memcard_display_name("C:\\cards\\slot.mcd", 0), "slot.mcd");
  // -1 marks a file that cannot be measured, which keeps it apart from an empty file of size 0.
  EXPECT_EQ(save_file_size(""), -1);
  EXPECT_EQ(save_file_size(path_in_work("none.sav").c_str()), -1);
  write_text(path_in_work("five.sav"), "12345");
  EXPECT_EQ(save_file_size(path_in_work("five.sav").c_str()), 5);
}

TEST_F(LauncherSaveCards, ClearChangesNothingUntilConfirmed) {
  write_text(save_path, "progress");
  auto m = make_model();
  const std::optional<ImVec2> clear = locate_item(ui, draw(m.get()), "game", "Clear");
  ASSERT_TRUE(clear.has_value());
  ui.click(draw(m.get()), *clear);
  // One more frame lets the click take full effect before the file is read, so a late deletion
  // would be noticed.
  ui.frame(draw(m.get()));
  EXPECT_EQ(read_text(save_path), "progress");
  const std::optional<ImVec2> cancel = locate_item(ui, draw(m.get()), kClearSaveDialog, "Cancel");
  ASSERT_TRUE(cancel.has_value());
  ui.click(draw(m.get()), *cancel);
  EXPECT_EQ(read_text(save_path), "progress");
  EXPECT_FALSE(fs::exists(save_path + ".bak"));

  // The button's position from before the dialog is used again, which works because cancelling
  // leaves the page layout as it was.
  ui.click(draw(m.get()), *clear);
  const std::optional<ImVec2> confirm = locate_item(ui, draw(m.get()), kClearSaveDialog, "Clear Save");
  ASSERT_TRUE(confirm.has_value());
  ui.click(draw(m.get()), *confirm);
  EXPECT_FALSE(fs::exists(save_path));
  // The old bytes must survive under the added ".bak" ending, so a confirmed clear can still be
  // undone by hand.
  EXPECT_EQ(read_text(save_path + ".bak"), "progress");
}

TEST_F(LauncherSaveCards, ImportThroughTheBuiltInBrowser) {
  FakeDesktop desktop(false);
  write_text(save_path, "old");
  write_text(path_in_work("friend.srm"), "new");
  // Set before the click, since the browser's starting folder is expected to be the work folder
  // when the request is made.
  test_support::ScopedEnv home("HOME", work.c_str());  // where the browser starts
  auto m = make_model();
  const std::optional<ImVec2> import = locate_item(ui, draw(m.get()), "game", "Import");
  ASSERT_TRUE(import.has_value());
  ui.click(draw(m.get()), *import);
  // The click only records a request; the browser itself appears in the frames that follow.
  ASSERT_TRUE(g_picker_pending.active);
  EXPECT_STREQ(g_picker_pending.title, "Import SRAM save");
  EXPECT_EQ(g_picker_pending.description, "Battery save (.srm .sav)");
  EXPECT_EQ(std::string(g_picker_pending.folder), work.string());
  // These frames let the modal open and take keyboard input before any text is typed.
  for (int i = 0; i < 2; ++i) ui.frame(draw(m.get()));
  ui.type(draw(m.get()), "friend.srm");  // a name relative to the folder shown
  const std::optional<ImVec2> use =
      locate_item(ui, draw(m.get()), kBuiltinPickerModal, "Use selected file");
  ASSERT_TRUE(use.has_value());
  ui.click(draw(m.get()), *use);
  EXPECT_EQ(read_text(save_path), "new");
  // Import keeps the replaced save as a backup, just as Clear does.
  EXPECT_EQ(read_text(save_path + ".bak"), "old");
}

TEST_F(LauncherSaveCards, RomPatchCardInViewFour) {
  FakeDesktop desktop(true);
  const std::string patch = path_in_work("fix.ips");
  write_text(patch, "PATCHEOF");
  // The fake dialog returns this answer when asked, so Browse finishes without the built-in
  // browser.
  desktop.answer = {platform::DialogStatus::kChosen, patch};
  auto m = make_model();
  m->view = kViewMods;
  const std::optional<ImVec2> browse = locate_item(ui, draw(m.get()), "##rom_patch", "Browse...");
  ASSERT_TRUE(browse.has_value());
  ASSERT_TRUE(locate_item(ui, draw(m.get()), "##rom_patch", "Clear").has_value());
  // This reads Dear ImGui's hover state from the last frame, so it has to follow directly after
  // Clear was located; another frame or mouse move could change it.
  EXPECT_TRUE(GImGui->HoveredIdDisabled) << "disabled without a patch";
  ui.click(draw(m.get()), *browse);
  EXPECT_EQ(std::string(m->settings.rom_patch_path), patch);
  // Choosing a patch also switches it on, and Clear undoes both: the path and the switch.
  EXPECT_EQ(m->settings.rom_patch_enabled, 1);
  EXPECT_EQ(desktop.asked.back().title, "Select ROM patch");
  const std::optional<ImVec2> clear = locate_item(ui, draw(m.get()), "##rom_patch", "Clear");
  ASSERT_TRUE(clear.has_value());
  ui.click(draw(m.get()), *clear);
  EXPECT_STREQ(m->settings.rom_patch_path, "");
  EXPECT_EQ(m->settings.rom_patch_enabled, 0);
}

}  // namespace
}  // namespace launcher_test
