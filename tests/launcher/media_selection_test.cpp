// Media selection: the ROM read whole and checked against the expected digests, the size
// text, and the disc-set helpers.
#include "launcher/media_selection.h"

#include <cctype>
#include <clocale>

#include "launcher_fixture.h"

namespace {

using launcher_test::LauncherFixture;
using launcher_test::write_bytes;

// Selects files through model_set_media_path, or through make_model and model_init as the initial
// media, and reads back what the model stored: file name, size text, SHA-1 and verdict. The
// cartridge tests use the synthetic ROM, whose SHA-1 the fixture's descriptor already expects,
// while the disc tests fill a "psx" descriptor of their own and pass no settings block. The files
// are real ones in the fixture's work folder, because sizes, digests and missing discs are judged
// from disk. Descriptor changes come before the model is built, and one model may take several
// selections in turn.
class LauncherMedia : public LauncherFixture {};

// The 8 MiB ROM holds 8,388,608 bytes, which is 8.00 MB and, times eight, 64 Mbit. The same ROM
// behind 512 extra bytes must give the same size text and still match the expected digest.
TEST_F(LauncherMedia, ExpectedRomVerifiesAlsoBehindACopierHeader) {
  auto model = make_model();
  const std::string path = write_rom();
  model_set_media_path(model.get(), path.c_str());
  EXPECT_EQ(model->has_media, 1);
  EXPECT_STREQ(model->media_file_name, "game.gba");
  EXPECT_STREQ(model->media_size_text, "8.00 MB (64 Mbit)");
  EXPECT_EQ(std::string(model->media_sha1), rom_sha1);
  EXPECT_TRUE(model_media_digest_ok(model.get()));

  // With the header the file has 8,389,120 bytes, which would also round to 8.00 MB, so the digest
  // check is what proves that the first 512 bytes are left out of the hash.
  std::vector<uint8_t> headed(512, 0xEE);
  headed.insert(headed.end(), rom.begin(), rom.end());
  const std::string headed_path = path_in_work("headed.gba");
  write_bytes(headed_path, headed);
  model_set_media_path(model.get(), headed_path.c_str());
  EXPECT_STREQ(model->media_size_text, "8.00 MB (64 Mbit)");
  EXPECT_TRUE(model_media_digest_ok(model.get()));
}

// A host may write the expected SHA-1 in capitals: the digest compares without case.
TEST_F(LauncherMedia, ExpectedSha1ComparesWithoutCase) {
  // The capital copy must outlive the model's use of it, since sha1_list holds only a pointer to
  // its characters.
  std::string upper = rom_sha1;
  // std::toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // A digest without a single letter would look the same in capitals and the test would prove
  // nothing, so it stops here in that case.
  ASSERT_NE(upper, rom_sha1);
  sha1_list[0] = upper.c_str();
  auto model = make_model(write_rom().c_str());
  EXPECT_EQ(model->media_sha1_ok, 1);
  EXPECT_TRUE(model_media_digest_ok(model.get()));
}

TEST_F(LauncherMedia, SizeTextIgnoresTheProcessLocale) {
  const std::string path = write_rom();
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the string returned by an earlier one, so the name is
  // copied before the loop changes the locale.
  const std::string restore = previous ? previous : "C";
  bool comma_locale = false;
  // Installed locale names differ between systems. setlocale returns null and leaves the locale
  // alone for a name it does not know, so the loop goes on until one is accepted.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma_locale = true;
      break;
    }
  auto model = make_model();
  model_set_media_path(model.get(), path.c_str());
  // The size text was formatted under the comma locale by now. The old locale returns before the
  // check, so it does not leak into later tests.
  std::setlocale(LC_NUMERIC, restore.c_str());
  // Where no decimal-comma locale is installed this runs in the C locale only.
  EXPECT_STREQ(model->media_size_text, "8.00 MB (64 Mbit)") << "comma locale: " << comma_locale;
}

// A path that cannot match still counts as a selection: has_media is 1 even for the empty and the
// missing file. Only the empty path at the end clears it.
TEST_F(LauncherMedia, BadFilesGiveNoMatch) {
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    bool create;
    const char* size_text;
    const char* file_name;
  };
  std::vector<uint8_t> wrong = rom;
  // Flipping one bit keeps the size at 8.00 MB but changes the SHA-1.
  wrong[1000] ^= 1;
  // 4096 bytes are about 0.004 MB and 0.03 Mbit, so both numbers round to zero; "--" is kept for
  // files that give no bytes at all.
  std::vector<uint8_t> truncated(rom.begin(), rom.begin() + 4096);
  const Row rows[] = {
      {"wrong.gba", wrong, true, "8.00 MB (64 Mbit)", "wrong.gba"},
      {"short.gba", truncated, true, "0.00 MB (0 Mbit)", "short.gba"},
      {"empty.gba", {}, true, "--", "empty.gba"},
      {"missing.gba", {}, false, "--", "missing.gba"},
  };
  // The rows share one model, so each also shows that the result of the row before was replaced.
  auto model = make_model();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = path_in_work(row.name);
    if (row.create) write_bytes(path, row.bytes);
    model_set_media_path(model.get(), path.c_str());
    EXPECT_EQ(model->has_media, 1);
    EXPECT_STREQ(model->media_size_text, row.size_text);
    EXPECT_STREQ(model->media_file_name, row.file_name);
    EXPECT_FALSE(model_media_digest_ok(model.get()));
  }
  model_set_media_path(model.get(), "");
  EXPECT_EQ(model->has_media, 0);
  EXPECT_STREQ(model->media_file_name, "(none)");
  EXPECT_STREQ(model->media_size_text, "--");
}

TEST_F(LauncherMedia, OversizeCartridgeIsNotReadWhole) {
  const std::string path = path_in_work("huge.gba");
  { std::ofstream(path, std::ios::binary).put('x'); }
  // This is 134,217,729 bytes, one more than 128 MB. The file has to exist before resize_file can
  // extend it, which is why one byte is written first.
  std::filesystem::resize_file(path, (128u << 20) + 1);  // sparse: costs no disk
  auto model = make_model();
  model_set_media_path(model.get(), path.c_str());
  EXPECT_STREQ(model->status_text, "This ROM is larger than 128 MB and was not checked.");
  EXPECT_STREQ(model->media_size_text, "128.00 MB (1024 Mbit)");
  EXPECT_FALSE(model_media_digest_ok(model.get()));
  // An empty digest shows that no hash was stored, so there is nothing that could match.
  EXPECT_STREQ(model->media_sha1, "");
}

TEST_F(LauncherMedia, SbiWithoutASelectionChangesNothingElse) {
  auto model = make_model();
  // The extension is recognised in capitals, and the file need not exist to get this message.
  model_set_media_path(model.get(), "x.SBI");
  EXPECT_STREQ(model->status_text,
               "Select a supported disc first, then select its matching SBI file.");
  EXPECT_EQ(model->has_media, 0);
  EXPECT_STREQ(model->media_path, "");
}

TEST_F(LauncherMedia, DiscNamesAndSiblings) {
  // Folder, extension and letter case are ignored, but the disc number counts.
  EXPECT_TRUE(paths_same_game("C:/a/Game (Disc 1).cue", "D:/b/game (disc 1).BIN"));
  EXPECT_FALSE(paths_same_game("C:/a/Game (Disc 1).cue", "Game (Disc 2).cue"));
  EXPECT_FALSE(paths_same_game("", "a.cue"));
  EXPECT_FALSE(paths_same_game("/x/.cue", "/y/.bin"));  // a leading dot is not an extension

  char out[128];
  // In these calls the third argument is 1 where a space separates the word from the number and 0
  // where it does not.
  EXPECT_EQ(disc_sibling_name("Game (Disc 1).cue", "disc", 1, 1, 2, out, sizeof out), 1);
  EXPECT_STREQ(out, "Game (Disc 2).cue");
  EXPECT_EQ(disc_sibling_name("Game (DISC1).cue", "disc", 0, 1, 2, out, sizeof out), 1);
  EXPECT_STREQ(out, "Game (DISC2).cue");
  // "Disc 10" begins with "Disc 1", yet the number must match whole, or the result would be "Game
  // (Disc 20).cue".
  EXPECT_EQ(disc_sibling_name("Game (Disc 10).cue", "disc", 1, 1, 2, out, sizeof out), 0);
  // "Game (Disc 2).cue" needs 18 bytes with its terminator, so a capacity of 5 fails.
  EXPECT_EQ(disc_sibling_name("Game (Disc 1).cue", "disc", 1, 1, 2, out, 5), 0);

  // A two-disc set whose first disc exists finds the second by its name.
  const std::string first = path_in_work("Title (CD1).cue");
  const std::string second = path_in_work("Title (CD2).cue");
  launcher_test::write_text(first, "FILE");
  launcher_test::write_text(second, "FILE");
  LauncherDescriptor psx{};
  launcher_fill_system_defaults("psx", &psx);
  // The second entry has the right file name but a folder that was never created, so only one disc
  // is found until the sibling search replaces this path with the file beside the first disc.
  const std::string missing = path_in_work("elsewhere/Title (CD2).cue");
  const DiscSetEntry discs[2] = {{0, nullptr, first.c_str()}, {0, nullptr, missing.c_str()}};
  psx.disc_set = discs;
  psx.disc_set_count = 2;
  auto model = std::make_unique<LauncherModel>();
  model_init(model.get(), nullptr, &psx, nullptr);
  EXPECT_STREQ(model_disc_label(model.get(), 1), "Disc 2");
  EXPECT_EQ(model_discs_found_count(model.get()), 1);
  EXPECT_EQ(model_find_sibling_discs(model.get()), 1);
  EXPECT_EQ(std::string(model_disc_path(model.get(), 1)), second);
  EXPECT_EQ(model_discs_found_count(model.get()), 2);
  // The disc index counts from 0 but selected_disc from 1, so index 1 is stored as 2.
  model_select_disc(model.get(), 1);
  EXPECT_EQ(std::string(model->media_path), second);
  EXPECT_EQ(model->settings.selected_disc, 2);
}

// Nothing here sets an identify callback. The disc is still taken as media, but its identity keeps
// verdict 0 and an empty serial, even though the descriptor names a region.
TEST_F(LauncherMedia, DiscWithoutIdentifyCallbackStaysUnknown) {
  LauncherDescriptor psx{};
  launcher_fill_system_defaults("psx", &psx);
  psx.region = "NTSC-U";
  const std::string disc = path_in_work("game.cue");
  launcher_test::write_text(disc, "FILE");
  auto model = std::make_unique<LauncherModel>();
  model_init(model.get(), nullptr, &psx, disc.c_str());
  ASSERT_EQ(model->has_media, 1);
  EXPECT_EQ(model->disc_identity.verdict, 0);
  EXPECT_STREQ(model->disc_identity.serial, "");
  EXPECT_EQ(model->disc_identity.header_ok, 0);
}

}  // namespace
