// The picker service over injected desktop answers: a chosen path and a cancel reach the
// completion, an unavailable desktop falls back to the built-in browser, the desktop's type
// check, the pending request's start folder and replacement, and the self-test switch.
#include "launcher/pickers.h"

#include <optional>

#include "launcher/bios_selection.h"
#include "launcher/media_selection.h"
#include "fake_desktop.h"
#include "launcher_fixture.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

using launcher_test::FakeDesktop;
using launcher_test::LauncherFixture;
using test_support::ScopedEnv;

// Puts scripted answers in place of the desktop's file dialogs and checks where each request ends
// up. With a desktop, the answer comes back to the completion during the request itself. Without
// one, or when its dialog fails to start, the request is kept in the global g_picker_pending until
// picker_finish delivers a path or null. The tests read that shared state directly to see title,
// patterns, start folder and name field.
class LauncherPicker : public LauncherFixture {
 protected:
  FakeDesktop desktop;
  // Both variables can steer the start folder, so the fixture controls them for the length of a
  // test.
  ScopedEnv hint{"VANTREL_DISC_HINT", nullptr};
  ScopedEnv appimage{"VANTREL_APPIMAGE_PATH", nullptr};
};

// Records what a completion received.
struct Answer {
  // The count tells a cancel from a completion that has not run, since both leave the path empty.
  int calls = 0;
  std::optional<std::string> path;
  PickerCompletion completion() {
    // The callback keeps a pointer to this Answer, which therefore has to outlive the pending
    // request.
    return [this](const char* p) {
      ++calls;
      // The text is copied, so the check does not depend on how long the caller's pointer stays
      // valid.
      path = p ? std::optional<std::string>(p) : std::nullopt;
    };
  }
};

TEST_F(LauncherPicker, DesktopAnswersReachTheCompletion) {
  auto m = make_model();
  Answer a;
  desktop.answer = {platform::DialogStatus::kChosen, "/games/rom.gba"};
  picker_request_open_file(m.get(), "Pick", {"*.gba"}, "ROM", a.completion());
  // No frame is drawn in between: a desktop answer is delivered before the request returns.
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.path, "/games/rom.gba");
  ASSERT_EQ(desktop.asked.size(), 1u);
  EXPECT_EQ(desktop.asked[0].title, "Pick");
  ASSERT_EQ(desktop.asked[0].filters.size(), 1u);
  EXPECT_EQ(desktop.asked[0].filters[0].patterns, std::vector<std::string>{"*.gba"});
  EXPECT_EQ(desktop.asked[0].default_path, "") << "the desktop chooses where to open";

  desktop.answer = {platform::DialogStatus::kCancelled, ""};
  // A null title gives the default "Save file", and an empty pattern list adds no filter.
  picker_request_save_file(m.get(), nullptr, {}, nullptr, a.completion());
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(a.path, std::nullopt) << "a cancel delivers null";
  EXPECT_EQ(desktop.asked.back().title, "Save file");
  EXPECT_TRUE(desktop.asked.back().filters.empty());
  EXPECT_FALSE(g_picker_pending.active);
  EXPECT_FALSE(picker_native_failed);
}

TEST_F(LauncherPicker, UnavailableDesktopFallsBackToTheBuiltInBrowser) {
  auto m = make_model();
  Answer a;
  desktop.answer = {platform::DialogStatus::kUnavailable, ""};  // the tool failed to start
  picker_request_folder(m.get(), "Choose folder", a.completion());
  EXPECT_EQ(a.calls, 0) << "the browser answers later";
  // The flag records a dialog that was tried and failed; a desktop without a picker does not set
  // it, as the BIOS browser test shows.
  EXPECT_TRUE(picker_native_failed);
  EXPECT_TRUE(g_picker_pending.active);
  EXPECT_EQ(g_picker_pending.kind, kPickerFolder);
  EXPECT_STREQ(g_picker_pending.title, "Choose folder");
  // Stands for the user's choice in the built-in browser: it runs the kept completion and frees
  // the pending slot.
  picker_finish("/x");
  EXPECT_EQ(a.path, "/x");
  EXPECT_FALSE(g_picker_pending.active);

  // No desktop at all: the same fallback, and no dialog is tried.
  desktop.available = false;
  // The earlier folder request was recorded here, so the list is emptied to show that the next one
  // does not reach the desktop.
  desktop.asked.clear();
  picker_request_bios(m.get(), nullptr, false);
  EXPECT_TRUE(desktop.asked.empty());
  EXPECT_STREQ(g_picker_pending.title, "Select BIOS file");
  EXPECT_EQ(g_picker_pending.patterns, (std::vector<std::string>{"*.bin", "*.rom"}));
  EXPECT_EQ(g_picker_pending.description, "BIOS image (.bin .rom)");
}

TEST_F(LauncherPicker, ASecondBuiltInRequestDropsTheFirstUncalled) {
  auto m = make_model();
  desktop.available = false;
  Answer first, second;
  picker_request_open_file(m.get(), "First", {}, nullptr, first.completion());
  picker_request_open_file(m.get(), "Second", {}, nullptr, second.completion());
  EXPECT_STREQ(g_picker_pending.title, "Second");
  // There is one pending slot. The second request took it over, so this cancel reaches the second
  // completion and the first is not told.
  picker_finish(nullptr);
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(second.path, std::nullopt);

  // A completion may submit a new request: the state is idle during the call.
  picker_request_open_file(m.get(), "Outer", {}, nullptr, [&](const char*) {
    // This runs inside picker_finish for "Outer". If the slot were cleared after the call instead
    // of before it, "Inner" would be lost.
    picker_request_open_file(m.get(), "Inner", {}, nullptr, second.completion());
  });
  picker_finish("/a");
  EXPECT_TRUE(g_picker_pending.active);
  EXPECT_STREQ(g_picker_pending.title, "Inner");
}

TEST_F(LauncherPicker, DesktopTypeCheck) {
  const char* cue[1] = {"*.cue"};
  const char* any[1] = {"*"};
  struct Case {
    const char* const* patterns;
    int32_t count;
    const char* path;
    bool accepted;
  };
  // Case does not matter, and just the file name counts: ".cue" in a folder name or a bare "cue"
  // without the dot does not match "*.cue". No patterns at all accepts any name, while an empty
  // path fails against "*.cue".
  const Case cases[] = {
      {cue, 1, "/discs/GAME.CUE", true},  {cue, 1, "/discs/game.bin", false},
      {cue, 1, "/discs/cue", false},      {cue, 1, "C:\\discs\\a.cue", true},
      {any, 1, "/x/anything", true},      {nullptr, 0, "/x/anything", true},
      {cue, 1, "", false},                {cue, 1, "/discs.cue/game", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(picker_native_accepts(c.patterns, c.count, c.path), c.accepted);
  }

  // Through the desktop dialog: a refused file warns once and counts as a cancel.
  auto m = make_model();
  Answer a;
  desktop.answer = {platform::DialogStatus::kChosen, "/discs/game.bin"};
  picker_request_open_file(m.get(), "Disc", {"*.cue"}, nullptr, a.completion());
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.path, std::nullopt);
  ASSERT_EQ(desktop.warnings.size(), 1u);
  EXPECT_EQ(desktop.warnings[0].icon, platform::MessageIcon::kWarning);
  // rfind with position 0 tests for a prefix, so the rest of the message is free to change.
  EXPECT_EQ(desktop.warnings[0].text.rfind("That file type is not allowed for this picker.", 0), 0u);
  desktop.answer = {platform::DialogStatus::kChosen, "/discs/GAME.CUE"};
  picker_request_open_file(m.get(), "Disc", {"*.cue"}, nullptr, a.completion());
  EXPECT_EQ(a.path, "/discs/GAME.CUE");
  // The count is still one, so the accepted file raised no further warning.
  EXPECT_EQ(desktop.warnings.size(), 1u);
}

TEST_F(LauncherPicker, ChoicesReachTheModel) {
  const std::string rom = write_rom();
  const std::string bios = write_bios();
  auto m = make_model();
  desktop.answer = {platform::DialogStatus::kChosen, rom};
  // The null title falls back to "Select game file"; the patterns come from the model's own
  // profile.
  picker_request_game(m.get(), nullptr, m->profile->file_patterns, m->profile->file_pattern_count,
                      m->profile->file_description, false);
  // The choice went through the model's ROM check, not just into its path field.
  EXPECT_TRUE(model_media_digest_ok(m.get()));
  EXPECT_EQ(desktop.asked.back().title, "Select game file");
  desktop.answer = {platform::DialogStatus::kChosen, bios};
  picker_request_bios(m.get(), "Select Game Boy Advance BIOS (gba_bios.bin)", false);
  EXPECT_EQ(std::string(m->settings.bios_path), bios);
  EXPECT_TRUE(m->bios_ok);
  desktop.answer = {platform::DialogStatus::kCancelled, ""};
  picker_request_bios(m.get(), nullptr, false);
  EXPECT_EQ(std::string(m->settings.bios_path), bios) << "a cancel changes nothing";
}

TEST_F(LauncherPicker, BuiltInStartFolder) {
  const std::string rom = write_rom();
  auto m = make_model();
  model_set_media_path(m.get(), rom.c_str());
  PickerRequest r = picker_build_game_request(m.get(), nullptr, nullptr, 0, nullptr, false);
  EXPECT_EQ(r.start_path, rom);
  picker_open_builtin(m.get(), std::move(r));
  EXPECT_EQ(std::string(g_picker_pending.folder), work.string());
  // The name field holds the full path, while the folder is set apart from it.
  EXPECT_EQ(std::string(g_picker_pending.name), rom) << "the current file is in the name field";
  EXPECT_TRUE(g_picker_pending.focus_name);

  // Without media: the disc hint, then the AppImage's folder, then HOME.
  model_set_media_path(m.get(), "");
  // With no media selected, the hint comes next and is used as the start path unchanged.
  hint.set(rom);
  EXPECT_EQ(picker_build_game_request(m.get(), nullptr, nullptr, 0, nullptr, false).start_path, rom);
  hint.set(std::nullopt);
  fs::create_directories(scratch.path / "apps");
  appimage.set((scratch.path / "apps" / "Game.AppImage").string());
  EXPECT_EQ(picker_resolve_path(m.get(), ""), (scratch.path / "apps").string());
  // The AppImage's folder does not exist now, so the search moves on to HOME.
  appimage.set((scratch.path / "missing" / "Game.AppImage").string());
  ScopedEnv home("HOME", exe.string().c_str());
  EXPECT_EQ(picker_resolve_path(m.get(), ""), exe.string());

  // A start folder that does not exist falls back to the working folder.
  home.set((scratch.path / "gone").string());
  // This request has no start path, and both the AppImage folder and HOME are missing by now,
  // which leaves the working folder.
  PickerRequest folder;
  folder.kind = kPickerFolder;
  picker_open_builtin(m.get(), std::move(folder));
  EXPECT_EQ(std::string(g_picker_pending.folder), work.string());
  EXPECT_STREQ(g_picker_pending.title, "Select folder");
  EXPECT_STREQ(g_picker_pending.name, "");
}

// The BIOS browser opens where the ROM lies but never offers the ROM as the BIOS; a chosen
// BIOS is in its name field.
TEST_F(LauncherPicker, TheBiosBrowserNamesOnlyABios) {
  desktop.available = false;
  const std::string rom = write_rom();
  // Cleared before the model is made, so that the name field has no BIOS path to show.
  settings.bios_path[0] = '\0';
  auto m = make_model(rom.c_str());
  ASSERT_STREQ(m->media_path, rom.c_str());
  picker_request_bios(m.get(), nullptr, false);
  ASSERT_TRUE(g_picker_pending.active);
  EXPECT_EQ(std::string(g_picker_pending.folder), work.string()) << "the ROM's folder";
  EXPECT_STREQ(g_picker_pending.name, "") << "the ROM is no BIOS";
  EXPECT_FALSE(picker_native_failed) << "no desktop picker was there to fail";
  // Empties the slot by hand, so the next request starts from an idle state.
  picker_drop_pending();

  const std::string bios = write_bios("chosen.bin");
  model_apply_bios_path(m.get(), bios.c_str());
  picker_request_bios(m.get(), nullptr, false);
  EXPECT_EQ(std::string(g_picker_pending.name), bios);
}

TEST_F(LauncherPicker, SelfTestSwitch) {
  ScopedEnv selftest("VANTREL_UI_PICKER_SELFTEST", nullptr);
  EXPECT_FALSE(picker_selftest_requested());
  // Unset, empty, "0" and "false" count as off, and the self-test then returns false without
  // running.
  for (const char* off : {"", "0", "false"}) {
    selftest.set(std::string(off));
    EXPECT_FALSE(picker_selftest_requested()) << '"' << off << '"';
    EXPECT_FALSE(picker_selftest());
  }
  // The comparison is case-sensitive, so "FALSE" counts as on.
  for (const char* on : {"1", "yes", "FALSE"}) {
    selftest.set(std::string(on));
    EXPECT_TRUE(picker_selftest_requested()) << on;
  }
  desktop.available = false;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(picker_selftest());
  // The whole output is compared, so a change to the wording or the order of these lines must be
  // made here too.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[picker-selftest] native_available=0\n[picker-selftest] result=0 path=[]\n"
            "[picker-selftest] builtin_fallback=yes\n");
  desktop.available = true;
  // With a desktop present the self-test opens a real request, and the scripted answer shows up in
  // its printed path.
  desktop.answer = {platform::DialogStatus::kChosen, "/games/rom.gba"};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(picker_selftest());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[picker-selftest] native_available=1\n[picker-selftest] result=1 "
            "path=[/games/rom.gba]\n[picker-selftest] builtin_fallback=no\n");
  EXPECT_EQ(desktop.asked.back().title, "Select game file");
}

}  // namespace
