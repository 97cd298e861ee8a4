// BIOS selection: the host's check decides; a refused file never replaces the chosen one.
#include "launcher/bios_selection.h"

#include "launcher/play_readiness.h"
#include "launcher_fixture.h"

namespace {

using launcher_test::g_bios_checks;
using launcher_test::LauncherFixture;

// Follows a BIOS path from the settings or the user's choice through the host's check to the
// model's verdict, message and switch dialog. The tests shape the descriptor and settings first,
// because make_model already judges the stored path. model_set_bios_path is the user's choice and
// keeps the old path when the check refuses the new one; model_apply_bios_path takes the verdict
// of the path it is given.
class LauncherBios : public LauncherFixture {};

TEST_F(LauncherBios, VerdictsOfTheShellCheck) {
  // With no path chosen the fixture's check refuses, so a new model starts with bios_ok at 0 and
  // the "required" text.
  auto model = make_model();
  EXPECT_EQ(model->bios_ok, 0);
  EXPECT_STREQ(model->bios_message, "Retail Game Boy Advance BIOS required (16 KB).");

  const std::string good = write_bios("good.bin");
  model_set_bios_path(model.get(), good.c_str());
  EXPECT_EQ(model->bios_ok, 1);
  EXPECT_EQ(std::string(model->settings.bios_path), good);
  EXPECT_STREQ(model->bios_message, "Retail Game Boy Advance BIOS verified (16 KB).");

  // A file of the wrong size keeps the chosen BIOS and shows the check's text.
  const std::string short_bios = write_bios("short.bin", 16383);
  model_set_bios_path(model.get(), short_bios.c_str());
  EXPECT_EQ(std::string(model->settings.bios_path), good);
  EXPECT_STREQ(model->bios_message, "BIOS size mismatch: expected 16384 bytes, got 16383");
  // Verdict and message now speak of different files: bios_ok still belongs to good.bin, the text
  // to the refused short.bin, which is one byte under 16384.
  EXPECT_EQ(model->bios_ok, 1);

  // Choosing the open BIOS when the check refuses it keeps the current BIOS too.
  model_set_bios_path(model.get(), "");
  EXPECT_EQ(std::string(model->settings.bios_path), good);
  EXPECT_STREQ(model->bios_message, "Retail Game Boy Advance BIOS required (16 KB).");
}

TEST_F(LauncherBios, SamePathIsNotCheckedAgainButACaseVariantIs) {
  // The names differ only in case. Paths are compared exactly, because on a case-sensitive file
  // system these are two files.
  const std::string lower = write_bios("bios.bin");
  const std::string upper = write_bios("BIOS.bin");
  auto model = make_model();
  model_set_bios_path(model.get(), lower.c_str());
  ASSERT_EQ(model->bios_ok, 1);
  // The counter has already been raised by the calls above, so the test compares it with this
  // reading and not with a fixed number.
  const int checks = g_bios_checks;
  model_set_bios_path(model.get(), lower.c_str());
  EXPECT_EQ(g_bios_checks, checks);
  model_set_bios_path(model.get(), upper.c_str());
  // Any rise will do: how many times one choice runs the check is left open.
  EXPECT_GT(g_bios_checks, checks);
  EXPECT_EQ(std::string(model->settings.bios_path), upper);
}

TEST_F(LauncherBios, WithoutACallback) {
  // The callback is removed before make_model, which takes its first verdict while building the
  // model. Without it an empty path counts as OpenBIOS and a path to a missing file fails.
  descriptor.bios_verify = nullptr;
  auto model = make_model();
  EXPECT_EQ(model->bios_ok, 1);
  EXPECT_STREQ(model->bios_message, "Using OpenBIOS.");
  model_apply_bios_path(model.get(), path_in_work("missing.bin").c_str());
  EXPECT_EQ(model->bios_ok, 0);
  EXPECT_STREQ(model->bios_message, "BIOS file not found.");
  model_apply_bios_path(model.get(), write_bios().c_str());
  EXPECT_EQ(model->bios_ok, 1);
}

TEST_F(LauncherBios, MissingFileWithTheCallbackShowsItsText) {
  // Stands for a path saved in an earlier session whose file has since gone, so it must be in the
  // settings before the model is built.
  std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s",
                path_in_work("gone.bin").c_str());
  auto model = make_model();
  EXPECT_EQ(model->bios_ok, 0);
  EXPECT_EQ(std::string(model->bios_message), "open failed: " + path_in_work("gone.bin"));
}

TEST_F(LauncherBios, CallbackWithoutAnAnswer) {
  // Returning 0 means the check gave no verdict at all, unlike a verdict with ok at 0, so the
  // model shows its own general text instead of one from the status.
  descriptor.bios_verify = [](const char*, BiosStatus*) -> int32_t { return 0; };
  auto model = make_model();
  EXPECT_EQ(model->bios_ok, 0);
  EXPECT_STREQ(model->bios_message, "BIOS verification failed.");
  // A chosen file then never replaces the current one outside a build.
  model_set_bios_path(model.get(), write_bios().c_str());
  EXPECT_STREQ(model->settings.bios_path, "");
  EXPECT_EQ(model->bios_switch_dialog_open, 1);
}

TEST_F(LauncherBios, ConsoleWithoutRetailBiosIsAlwaysOk) {
  // With no BIOS required, even a path to nothing passes and play asks for none.
  descriptor.bios_required = 0;
  std::snprintf(settings.bios_path, sizeof settings.bios_path, "/no/such/file");
  auto model = make_model();
  EXPECT_EQ(model->bios_ok, 1);
  EXPECT_FALSE(model_play_needs_bios_prompt(model.get()));
}

TEST_F(LauncherBios, RebuildSwitchKeepsThePreviousBiosUntilTheBuildEnds) {
  descriptor.build_block = 1;
  descriptor.bios_verify = [](const char* path, BiosStatus* status) -> int32_t {
    std::memset(status, 0, sizeof *status);
    status->ok = 1;
    status->needs_rebuild = path && std::strstr(path, "retail") ? 1 : 0;
    return 1;
  };
  auto model = make_model();
  const std::string open = write_bios("open.bin");
  // Puts open.bin in place as the current BIOS, which the switch below must not disturb.
  model_apply_bios_path(model.get(), open.c_str());
  model->first_run_setup = 0;
  const std::string retail = write_bios("retail.bin");
  // The check says ok, yet the path waits in the dialog because needs_rebuild is set.
  model_set_bios_path(model.get(), retail.c_str());
  EXPECT_EQ(model->bios_switch_dialog_open, 1);
  EXPECT_EQ(std::string(model->settings.bios_path), open);
  EXPECT_STREQ(model->bios_message,
               "This retail BIOS is not compiled into the current build. Generate & rebuild to "
               "add it (or Use OpenBIOS).");
  // Cancelling empties the waiting path and has nothing to restore, since the current BIOS was not
  // replaced.
  model_cancel_bios_switch(model.get());
  EXPECT_EQ(model->bios_switch_dialog_open, 0);
  EXPECT_STREQ(model->bios_switch_path, "");
  EXPECT_EQ(std::string(model->settings.bios_path), open);
}

}  // namespace
