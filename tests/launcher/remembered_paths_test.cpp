// Remembered paths: rom.cfg, disc.cfg and bios.cfg in the working folder and the
// executable's folder, and the file helpers under them.
#include "launcher/remembered_paths.h"

#include "launcher/bios_selection.h"
#include "launcher/file_helpers.h"
#include "launcher/media_selection.h"
#include "launcher/play_readiness.h"
#include "launcher_fixture.h"

namespace {

using launcher_test::LauncherFixture;
using launcher_test::read_text;
using launcher_test::write_text;
namespace fs = std::filesystem;

// Checks that the chosen ROM and BIOS are remembered as one-line files in both the working folder
// and the executable's folder, and found again on the next start. Storing the settings writes or
// removes the media files, while an accepted BIOS choice writes its own at once. Going the other
// way, remembered_paths_load picks the first remembered path that still names a file, and building
// a model selects it. The last tests cover the helpers that write, copy and read files. Relative
// names work here because the fixture's work folder is the current one.
class LauncherPaths : public LauncherFixture {
 protected:
  std::string exe_file(const std::string& name) const { return (exe / name).string(); }
  std::string work_file(const std::string& name) const { return (work / name).string(); }
};

TEST_F(LauncherPaths, VerifiedRomAtStoreGivesAbsoluteRomCfgInBothFolders) {
  write_rom("game.gba");
  auto model = make_model();
  model_set_media_path(model.get(), "game.gba");  // relative to the working folder
  ASSERT_TRUE(model_media_digest_ok(model.get()));
  LauncherSettings back{};
  model_store_settings(model.get(), &back);
  // The stored path is absolute although a relative one was selected, so it still holds when the
  // launcher starts in another folder.
  const std::string expected = work_file("game.gba") + "\n";
  EXPECT_EQ(read_text(work_file("rom.cfg")), expected);
  EXPECT_EQ(read_text(exe_file("rom.cfg")), expected);

  // An unverified ROM is not remembered; a null block still writes the remembered path.
  fs::remove(work_file("rom.cfg"));
  // Both copies are removed, so a file found after the next store can only have been written by
  // it.
  fs::remove(exe_file("rom.cfg"));
  model_store_settings(model.get(), nullptr);
  EXPECT_TRUE(fs::exists(work_file("rom.cfg")));
  write_text(work_file("other.gba"), "not the game");
  // This file's digest does not match, so the store below must not bring rom.cfg back.
  model_set_media_path(model.get(), "other.gba");
  fs::remove(work_file("rom.cfg"));
  model_store_settings(model.get(), nullptr);
  EXPECT_FALSE(fs::exists(work_file("rom.cfg")));
}

TEST_F(LauncherPaths, AcceptedBiosChoiceGivesAbsoluteBiosCfgInBothFolders) {
  write_bios("gba_bios.bin");
  auto model = make_model();
  // No settings are stored in this test: applying the path writes bios.cfg by itself.
  model_apply_bios_path(model.get(), "gba_bios.bin");
  const std::string absolute = work_file("gba_bios.bin");
  EXPECT_EQ(std::string(model->settings.bios_path), absolute);
  EXPECT_EQ(read_text(work_file("bios.cfg")), absolute + "\n");
  EXPECT_EQ(read_text(exe_file("bios.cfg")), absolute + "\n");
  // No media selected: rom.cfg and disc.cfg are removed (or never written) in both places.
  EXPECT_FALSE(fs::exists(work_file("rom.cfg")));
  EXPECT_FALSE(fs::exists(exe_file("disc.cfg")));
}

TEST_F(LauncherPaths, SavingWithoutMediaDeletesRomAndDiscCfg) {
  for (const std::string& folder : {work.string(), exe.string()}) {
    // Stale files are planted in both folders, so a removal that reached only one of them would
    // show.
    write_text(folder + "/rom.cfg", "/old/game.gba\n");
    write_text(folder + "/disc.cfg", "/old/game.gba\n");
  }
  auto model = make_model();
  remembered_paths_save(model.get());
  for (const std::string& folder : {work.string(), exe.string()}) {
    EXPECT_FALSE(fs::exists(folder + "/rom.cfg")) << folder;
    EXPECT_FALSE(fs::exists(folder + "/disc.cfg")) << folder;
  }
}

TEST_F(LauncherPaths, ReadersTakeTheFirstLineOfAnExistingFile) {
  const std::string rom_path = write_rom("game.gba");
  char out[1024];
  // CR LF stripped; the working folder first.
  write_text(work_file("rom.cfg"), rom_path + "\r\nsecond line\n");
  // The result is 1 when a line was read; the CR LF and the second line are not part of it.
  EXPECT_EQ(remembered_path_read("rom.cfg", out, sizeof out), 1);
  EXPECT_EQ(std::string(out), rom_path);
  // A rom.cfg naming a deleted file is skipped and disc.cfg tried next.
  write_text(work_file("rom.cfg"), work_file("deleted.gba") + "\n");
  // disc.cfg exists only in the executable's folder, so the search has to move on in both name and
  // folder.
  write_text(exe_file("disc.cfg"), rom_path + "\n");
  EXPECT_EQ(remembered_paths_load(&descriptor, nullptr, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), rom_path);
  // The host's own path wins when it names a file.
  EXPECT_EQ(remembered_paths_load(&descriptor, rom_path.c_str(), out, sizeof out), 0);
  // model_init selects the remembered ROM.
  auto model = make_model();
  EXPECT_EQ(std::string(model->media_path), rom_path);
  EXPECT_TRUE(model_media_digest_ok(model.get()));
}

TEST_F(LauncherPaths, DescriptorNamingDiscCfgReadsItOnce) {
  const std::string rom_path = write_rom("game.gba");
  write_text(exe_file("rom.cfg"), rom_path + "\n");
  // The descriptor now names disc.cfg itself, yet rom.cfg is still consulted.
  descriptor.remembered_media_name = "disc.cfg";
  char out[1024];
  EXPECT_EQ(remembered_paths_load(&descriptor, nullptr, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), rom_path);
  fs::remove(exe_file("rom.cfg"));
  // With rom.cfg gone and no disc.cfg written, no name is left to try.
  EXPECT_EQ(remembered_paths_load(&descriptor, nullptr, out, sizeof out), 0);
}

TEST_F(LauncherPaths, FileWriteLine) {
  const std::string folder = work.string() + "/";
  EXPECT_TRUE(file_write_line(folder.c_str(), "rom.cfg", "C:\\games\\game.gba"));
  EXPECT_EQ(read_text(work_file("rom.cfg")), "C:\\games\\game.gba\n");
  // An empty text deletes the file and counts as success. The folder is given without its closing
  // slash here and with it above; both work.
  EXPECT_TRUE(file_write_line(work.string().c_str(), "rom.cfg", ""));
  EXPECT_FALSE(fs::exists(work_file("rom.cfg")));
  EXPECT_FALSE(file_write_line(nullptr, "", "x"));
  // A folder name of 1100 characters is refused.
  EXPECT_FALSE(file_write_line(std::string(1100, 'a').c_str(), "rom.cfg", "x"));
  // A folder standing where the file would go is never removed.
  fs::create_directories(work_file("bios.cfg"));
  // A null text asks for deletion, as an empty one does; it fails here because the name belongs to
  // a folder.
  EXPECT_FALSE(file_write_line(nullptr, "bios.cfg", nullptr));
  EXPECT_TRUE(fs::is_directory(work_file("bios.cfg")));
  // Nothing is left half-written beside the target.
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(work)) (void)entry, ++entries;
  // The one entry is the bios.cfg folder itself, as rom.cfg was deleted above; a leftover
  // temporary file would make it two.
  EXPECT_EQ(entries, 1u);
}

TEST_F(LauncherPaths, ExecutableFolderAndCopy) {
  char folder[1024];
  ASSERT_EQ(exe_folder(folder, sizeof folder), 1);
  EXPECT_EQ(std::string(folder), exe.string());
  // Four bytes cannot hold the path, and the call reports 0 instead of a shortened folder.
  EXPECT_EQ(exe_folder(folder, 4), 0);
  EXPECT_EQ(exe_folder(nullptr, 10), 0);
  write_text(work_file("a.bin"), "contents");
  EXPECT_TRUE(file_copy(work_file("a.bin").c_str(), work_file("b.bin").c_str()));
  EXPECT_EQ(read_text(work_file("b.bin")), "contents");
  EXPECT_FALSE(file_copy(work_file("nope.bin").c_str(), work_file("b.bin").c_str()));
  // A copy whose source is missing must leave the earlier target intact.
  EXPECT_EQ(read_text(work_file("b.bin")), "contents");
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(file_read_all(work_file("a.bin").c_str(), bytes));
  EXPECT_EQ(bytes.size(), 8u);
  // A folder is not readable as a file, even though the path exists.
  EXPECT_FALSE(file_read_all(work.string().c_str(), bytes));
}

}  // namespace
