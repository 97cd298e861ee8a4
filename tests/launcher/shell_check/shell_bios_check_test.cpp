// The launcher model over the game shell's real BIOS check, with a digest injected for the
// test's own 16 KiB file: the check's texts reach the model and decide Play.
#include "launcher/bios_selection.h"
#include "launcher/media_selection.h"
#include "launcher/play_readiness.h"
#include "launcher_fixture.h"
#include "shell/launcher_pass.h"

namespace {

using launcher_test::LauncherFixture;

// Runs the launcher model over the shell's BIOS check and follows one model from no BIOS through
// three refused files to an accepted one. SetUp installs shell_check in the descriptor before any
// model is built. The descriptor takes a plain function pointer, which can carry no state, so the
// expected digest travels through this global.
std::string g_expected_bios_sha1;

int32_t shell_check(const char* path, BiosStatus* status) {
  return velmora::verify_bios_for_launcher_with(path, status, g_expected_bios_sha1);
}

class LauncherBiosShellCheck : public LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    descriptor.bios_verify = &shell_check;
    // This has to match the bytes write_bios produces by default, or the good file at the end of
    // the test would be refused.
    g_expected_bios_sha1 = launcher_test::sha1_hex(std::vector<uint8_t>(16384, 0x5A));
  }
};

TEST_F(LauncherBiosShellCheck, ShellTextsDecidePlay) {
  const std::string rom_path = write_rom();
  auto model = make_model(rom_path.c_str());
  ASSERT_TRUE(model_media_digest_ok(model.get()));
  EXPECT_FALSE(model_can_play(model.get()));
  EXPECT_STREQ(model->bios_message, "Retail Game Boy Advance BIOS required (16 KB).");

  const std::string missing = path_in_work("missing.bin");
  model_set_bios_path(model.get(), missing.c_str());
  EXPECT_EQ(std::string(model->bios_message), "open failed: " + missing + " (No such file or directory)");
  // A refused file is not stored, so the path stays empty while the message gives the reason.
  EXPECT_STREQ(model->settings.bios_path, "");

  model_set_bios_path(model.get(), write_bios("short.bin", 16383).c_str());
  EXPECT_STREQ(model->bios_message, "BIOS size mismatch: expected 16384 bytes, got 16383");
  EXPECT_FALSE(model_can_play(model.get()));

  const std::string other = path_in_work("other.bin");
  launcher_test::write_bytes(other, std::vector<uint8_t>(16384, 0x11));
  model_set_bios_path(model.get(), other.c_str());
  // Only the start is compared, because the text goes on with the digest of the file; rfind from
  // position 0 tests for a prefix.
  EXPECT_EQ(std::string(model->bios_message).rfind("BIOS SHA-1 mismatch: got ", 0), 0u)
      << model->bios_message;
  EXPECT_FALSE(model_can_play(model.get()));

  const std::string good = write_bios("gba_bios.bin");
  model_set_bios_path(model.get(), good.c_str());
  EXPECT_STREQ(model->bios_message, "Retail Game Boy Advance BIOS verified (16 KB).");
  EXPECT_EQ(std::string(model->settings.bios_path), good);
  EXPECT_TRUE(model_can_play(model.get()));
}

}  // namespace
