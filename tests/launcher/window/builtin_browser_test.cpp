// The built-in browser drawn by the main frame, driven through the pointer in headless
// frames: entries listed and clicked, a save over an existing file that needs a second
// press, Cancel delivering null and closing the modal.
#include "launcher/window/builtin_browser.h"

#include <gtest/gtest.h>

#include <optional>

#include "launcher/fake_desktop.h"
#include "item_locator.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pickers.h"

namespace launcher_test {
namespace {

class LauncherBrowserFrames : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  FakeDesktop desktop{false};
  std::unique_ptr<LauncherModel> model;
  int calls = 0;
  std::optional<std::string> delivered;

  void SetUp() override {
    LauncherFixture::SetUp();
    model = make_model();
    write_text(path_in_work("lmt.sav"), "old");
    fs::create_directories(work / "Saves");
  }
  std::function<void()> draw() {
    return [this] { page_main_frame(model.get(), &ui.theme, 1100, 880); };
  }
  PickerCompletion record() {
    return [this](const char* path) {
      ++calls;
      delivered = path ? std::optional<std::string>(path) : std::nullopt;
    };
  }
  // A request as a page makes it; the name field takes the keyboard when the modal opens.
  void open(PickerKind kind, const char* typed = "") {
    PickerRequest r;
    r.kind = kind;
    r.title = "Export save";
    r.start_path = work.string();
    r.patterns = {"*.sav"};
    r.completion = record();
    picker_open_builtin(model.get(), std::move(r));
    for (int i = 0; i < 3; ++i) ui.frame(draw());  // the modal opens and settles
    if (*typed) ui.type(draw(), typed);
  }
  static bool modal_shown() {
    ImGuiWindow* window = ImGui::FindWindowByName(kBuiltinPickerModal);
    return window && window->Active;
  }
};

TEST_F(LauncherBrowserFrames, SavingOverAFileNeedsTwoPresses) {
  open(kPickerSave, "lmt.sav");
  ASSERT_TRUE(modal_shown());
  EXPECT_STREQ(g_picker_pending.name, "lmt.sav") << "typed into the focused name field";
  const std::optional<ImVec2> save = locate_item(ui, draw(), kBuiltinPickerModal, "Save here");
  ASSERT_TRUE(save.has_value());
  ui.click(draw(), *save);
  EXPECT_EQ(calls, 0) << "the first press only arms the overwrite";
  EXPECT_TRUE(g_picker_pending.overwrite_armed);
  EXPECT_STREQ(g_picker_pending.message, "That file already exists. Press Overwrite to replace it.");
  // The message line above the buttons moves them down.
  const std::optional<ImVec2> overwrite = locate_item(ui, draw(), kBuiltinPickerModal, "Overwrite");
  ASSERT_TRUE(overwrite.has_value());
  ui.click(draw(), *overwrite);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(delivered, path_in_work("lmt.sav"));
  EXPECT_FALSE(g_picker_pending.active);
  ui.frame(draw());
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(read_text(path_in_work("lmt.sav")), "old") << "the browser itself writes nothing";
}

TEST_F(LauncherBrowserFrames, EntriesAndCancel) {
  open(kPickerOpen);
  // A click on a file row fills the name field; one on a folder row enters it.
  const std::string sav_row = "lmt.sav##" + path_in_work("lmt.sav");
  const std::optional<ImVec2> file = locate_item(ui, draw(), "##builtin_picker_entries", sav_row.c_str());
  ASSERT_TRUE(file.has_value());
  ui.click(draw(), *file);
  EXPECT_EQ(std::string(g_picker_pending.name), path_in_work("lmt.sav"));
  const std::string folder_row = "[Folder] Saves##" + path_in_work("Saves");
  const std::optional<ImVec2> saves = locate_item(ui, draw(), "##builtin_picker_entries", folder_row.c_str());
  ASSERT_TRUE(saves.has_value());
  ui.click(draw(), *saves);
  EXPECT_EQ(std::string(g_picker_pending.folder), path_in_work("Saves"));
  EXPECT_STREQ(g_picker_pending.name, "");

  const std::optional<ImVec2> cancel = locate_item(ui, draw(), kBuiltinPickerModal, "Cancel");
  ASSERT_TRUE(cancel.has_value());
  ui.click(draw(), *cancel);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(delivered, std::nullopt);
  EXPECT_FALSE(modal_shown()) << "no browser on the next frame";
}

TEST_F(LauncherBrowserFrames, AVanishedFolderSaysSo) {
  open(kPickerOpen);
  std::snprintf(g_picker_pending.folder, sizeof g_picker_pending.folder, "%s",
                path_in_work("gone").c_str());
  ui.frame(draw());
  EXPECT_STREQ(g_picker_pending.message, "Unable to open this folder.");
  EXPECT_TRUE(modal_shown());
}

}  // namespace
}  // namespace launcher_test
