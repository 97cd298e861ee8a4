// Play readiness, defaults and the launcher-wide choices.
#include "launcher/play_readiness.h"

#include "launcher/bios_selection.h"
#include "launcher/media_selection.h"
#include "launcher/rom_patch.h"
#include "launcher_fixture.h"

namespace {

using launcher_test::LauncherFixture;

// Checks when the launcher model lets the game start, what restoring defaults keeps, and how the
// view and skip-launcher choices behave. ready_model writes a ROM and a BIOS, puts the BIOS path
// into the fixture's settings and builds a model that can play at once. The tests then spoil one
// thing, or change the descriptor and build a new model, and ask model_can_play again. Descriptor
// and settings fields are set before make_model, so that the model starts from them.
class LauncherPlay : public LauncherFixture {
 protected:
  // A model with the verified ROM and an accepted BIOS selected.
  std::unique_ptr<LauncherModel> ready_model() {
    const std::string rom_path = write_rom();
    const std::string bios = write_bios();
    // No BIOS check is called here: the verdict comes from building the model, so the path has to
    // be in place first.
    std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", bios.c_str());
    return make_model(rom_path.c_str());
  }
};

TEST_F(LauncherPlay, PlayableExactlyWhenTheSelectionIs) {
  auto model = ready_model();
  EXPECT_TRUE(model_can_play(model.get()));
  EXPECT_STREQ(model->media_size_text, "8.00 MB (64 Mbit)");

  struct Row {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so the fixture and the
    // model come in as arguments.
    void (*change)(LauncherFixture&, LauncherModel&);
  };
  const Row rows[] = {
      {"wrong digest",
       [](LauncherFixture& f, LauncherModel& m) {
         // Seed 2 gives other bytes at the same 8 MiB size, so the size cannot be what refuses
         // this ROM.
         std::vector<uint8_t> wrong = launcher_test::synthetic_rom(8u << 20, 2);
         const std::string path = (std::filesystem::current_path() / "wrong.gba").string();
         launcher_test::write_bytes(path, wrong);
         (void)f;
         model_set_media_path(&m, path.c_str());
       }},
      {"no BIOS", [](LauncherFixture&, LauncherModel& m) { m.settings.bios_path[0] = '\0';
                                                            // The path is written straight into the settings, so
                                                            // the check is run by hand to renew the stored
                                                            // verdict.
                                                            model_check_bios(&m); }},
      {"short BIOS",
       [](LauncherFixture&, LauncherModel& m) {
         const std::string path = (std::filesystem::current_path() / "short.bin").string();
         // One byte less than 16 KiB (16384).
         launcher_test::write_bytes(path, std::vector<uint8_t>(16383, 1));
         std::snprintf(m.settings.bios_path, sizeof m.settings.bios_path, "%s", path.c_str());
         model_check_bios(&m);
       }},
      {"patching without a patch",
       [](LauncherFixture&, LauncherModel& m) { m.settings.rom_patch_enabled = 1; }},
      {"job running", [](LauncherFixture&, LauncherModel& m) { m.job_running = 1; }},
      {"no media", [](LauncherFixture&, LauncherModel& m) { model_set_media_path(&m, nullptr); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new model for each row keeps one row's change from causing the next row's refusal.
    auto m = ready_model();
    ASSERT_TRUE(model_can_play(m.get()));
    row.change(*this, *m);
    EXPECT_FALSE(model_can_play(m.get()));
  }
}

TEST_F(LauncherPlay, NoBiosTextAndNoExpectedDigests) {
  const std::string rom_path = write_rom();
  auto model = make_model(rom_path.c_str());
  EXPECT_FALSE(model_can_play(model.get()));
  EXPECT_STREQ(model->bios_message, "Retail Game Boy Advance BIOS required (16 KB).");

  // Without expected digests a ROM that merely exists can be played.
  descriptor.expected_sha1 = nullptr;
  descriptor.expected_sha1_count = 0;
  // No BIOS is set in this test, so the requirement alone would block Play.
  descriptor.bios_required = 0;
  launcher_test::write_text(path_in_work("any.gba"), "anything");
  model = make_model(path_in_work("any.gba").c_str());
  EXPECT_TRUE(model_can_play(model.get()));
  // With an expected CRC-32 that does not match it cannot.
  descriptor.has_expected_crc32 = 1;
  // The digest list is still empty, so the refusal comes from the CRC-32.
  descriptor.expected_crc32 = 0x12345678;
  model = make_model(path_in_work("any.gba").c_str());
  EXPECT_FALSE(model_can_play(model.get()));
}

TEST_F(LauncherPlay, RestoreDefaultsKeepsTheSelectionAndChecksTheBiosAgain) {
  // The descriptor holds only this block's address, so it must outlive the model; declared first,
  // it is destroyed after it.
  LauncherSettings defaults{};
  defaults.window_scale = 2;
  defaults.volume = 100;
  defaults.rewind_depth = 100;
  // Out of range, like run_ahead below: 30 comes back as 15 and 9 as 4.
  defaults.rewind_interval = 30;
  defaults.run_ahead = 9;
  std::snprintf(defaults.bios_path, sizeof defaults.bios_path, "/defaults/bios.bin");
  descriptor.defaults = &defaults;
  const std::string patch = path_in_work("fix.ips");
  // An IPS header followed directly by the end marker: a patch without records.
  launcher_test::write_text(patch, "PATCHEOF");
  auto model = ready_model();
  model_set_rom_patch_path(model.get(), patch.c_str());
  std::snprintf(model->settings.memcard_path[0], 512, "/cards/one.mcd");
  // Copied, because the restore rewrites the settings block this text lives in.
  const std::string bios = model->settings.bios_path;
  ASSERT_TRUE(model_has_defaults(model.get()));
  model_open_restore_defaults(model.get());
  EXPECT_EQ(model->restore_defaults_dialog_open, 1);
  model->bios_ok = 0;  // shows that the verdict is worked out again
  model_restore_defaults(model.get());
  const LauncherSettings& s = model->settings;
  EXPECT_EQ(model->restore_defaults_dialog_open, 0);
  EXPECT_EQ(s.window_scale, 2);
  EXPECT_EQ(s.volume, 100);
  EXPECT_EQ(s.rewind_depth, 100);
  EXPECT_EQ(s.rewind_interval, 15);
  EXPECT_EQ(s.run_ahead, 4);
  EXPECT_EQ(std::string(s.bios_path), bios);
  EXPECT_EQ(std::string(s.rom_patch_path), patch);
  EXPECT_EQ(s.rom_patch_enabled, 1);
  EXPECT_STREQ(s.memcard_path[0], "/cards/one.mcd");
  EXPECT_EQ(model->bios_ok, 1);
  EXPECT_TRUE(model_can_play(model.get()));
}

TEST_F(LauncherPlay, LauncherChoices) {
  auto model = ready_model();
  model_set_view(model.get(), kViewLobbyBrowser);
  model->lobby_server_contacted = 1;
  // A number that is not accepted as a view leaves the current one in place.
  model_set_view(model.get(), 10);
  EXPECT_EQ(model->view, kViewLobbyBrowser);
  model_set_view(model.get(), kViewSettings);
  EXPECT_EQ(model->view, kViewSettings);
  EXPECT_EQ(model->lobby_server_contacted, 0);

  // Switching the skip on only opens the dialog, and the setting waits for the confirmation;
  // switching it off needs none.
  model_toggle_skip_launcher(model.get());
  EXPECT_EQ(model->skip_launcher_dialog_open, 1);
  EXPECT_EQ(model->settings.skip_launcher, 0);
  model_confirm_skip_launcher(model.get());
  EXPECT_EQ(model->settings.skip_launcher, 1);
  EXPECT_EQ(model->skip_launcher_dialog_open, 0);
  model_toggle_skip_launcher(model.get());
  EXPECT_EQ(model->settings.skip_launcher, 0);
  EXPECT_EQ(model->skip_launcher_dialog_open, 0);
}

}  // namespace
