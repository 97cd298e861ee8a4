// The battery-save flush: when it writes, what it writes, and what a failure leaves.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include "gba/cartridge_save.h"
#include "session/session_flush.h"
#include "support/file_size_limit.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using velmora::SaveFlushContext;
using velmora::session_flush_save;

struct FlushFixture : ::testing::Test {
  test_support::ScratchDir dir{"flush"};
  std::unique_ptr<gba::CartridgeSave> chips = std::make_unique<gba::CartridgeSave>();
  SaveFlushContext ctx;
  void SetUp() override {
    ctx.chips = chips.get();
    ctx.save_path = dir.file("game.sav");
    ctx.quiet = true;
  }
};

TEST_F(FlushFixture, WritesNothingWithoutChipPathOrChanges) {
  EXPECT_TRUE(session_flush_save(ctx)) << "no chip";
  gba::save_configure_sram(*chips, 32768);
  EXPECT_TRUE(session_flush_save(ctx)) << "clean chip";
  chips->dirty = 1;
  ctx.save_path.clear();
  EXPECT_TRUE(session_flush_save(ctx)) << "no save path";
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST_F(FlushFixture, WritesTheChipImageOnceAndClearsDirty) {
  gba::save_configure_sram(*chips, 32768);
  gba::save_sram_write(*chips, 5, 0x42);
  ASSERT_TRUE(chips->dirty);
  ctx.save_path = dir.file("new/folder/game.sav");
  ASSERT_TRUE(session_flush_save(ctx));
  auto bytes = test_support::read_binary(ctx.save_path);
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(bytes[5], 0x42);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_FALSE(chips->dirty);
  EXPECT_FALSE(fs::exists(ctx.save_path + ".tmp"));

  // No guest write in between: the second flush leaves the file as it is.
  fs::last_write_time(ctx.save_path, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const auto stamp = fs::last_write_time(ctx.save_path);
  ASSERT_TRUE(session_flush_save(ctx));
  EXPECT_EQ(fs::last_write_time(ctx.save_path), stamp);
}

TEST_F(FlushFixture, SramWinsOverFlashAndFlashOverEeprom) {
  gba::save_configure_flash(*chips, 65536);
  gba::save_configure_eeprom(*chips, 512);
  chips->dirty = 1;
  ASSERT_TRUE(session_flush_save(ctx));
  EXPECT_EQ(test_support::read_binary(ctx.save_path).size(), 65536u);
  gba::save_configure_sram(*chips, 32768);
  chips->dirty = 1;
  ASSERT_TRUE(session_flush_save(ctx));
  EXPECT_EQ(test_support::read_binary(ctx.save_path).size(), 32768u);
}

TEST_F(FlushFixture, FailuresKeepTheOldSaveAndTheDirtyFlag) {
  gba::save_configure_sram(*chips, 32768);
  { std::ofstream(ctx.save_path, std::ios::binary) << "old"; }

  // A file that did not fit the chip is never overwritten.
  const std::vector<uint8_t> too_big(40000, 1);
  EXPECT_FALSE(gba::save_sram_import(*chips, too_big.data(), too_big.size()));
  chips->dirty = 1;
  EXPECT_FALSE(session_flush_save(ctx));
  EXPECT_EQ(test_support::read_binary(ctx.save_path).size(), 3u);
  EXPECT_TRUE(chips->dirty);
  gba::save_release_writeback(*chips);

  // A folder that cannot be created.
  SaveFlushContext blocked = ctx;
  blocked.save_path = ctx.save_path + "/inside/game.sav";  // under a regular file
  EXPECT_FALSE(session_flush_save(blocked));
  EXPECT_TRUE(chips->dirty);

  // A target that is a folder: nothing but a regular file is ever removed to make room.
  fs::create_directory(dir.file("taken.sav"));
  { std::ofstream(dir.file("taken.sav/keep")) << "x"; }
  blocked.save_path = dir.file("taken.sav");
  EXPECT_FALSE(session_flush_save(blocked));
  EXPECT_TRUE(fs::exists(dir.file("taken.sav/keep")));
  EXPECT_FALSE(fs::exists(dir.file("taken.sav.tmp")));
  EXPECT_TRUE(chips->dirty);

  // The next flush to a good path writes the data after all.
  ASSERT_TRUE(session_flush_save(ctx));
  EXPECT_EQ(test_support::read_binary(ctx.save_path).size(), 32768u);
}

// The temporary file is created exclusively under a name of its own: a link planted where a
// fixed temporary name would be is never written through, and nothing is left beside the save.
TEST_F(FlushFixture, TheTemporaryFileNeverFollowsALinkAndIsNotLeftBehind) {
  gba::save_configure_sram(*chips, 32768);
  gba::save_sram_write(*chips, 0, 0x11);
  { std::ofstream(dir.file("victim"), std::ios::binary) << "keep me"; }
  fs::create_symlink(dir.file("victim"), ctx.save_path + ".tmp");
  ASSERT_TRUE(session_flush_save(ctx));
  EXPECT_EQ(test_support::read_binary(dir.file("victim")).size(), 7u);
  EXPECT_EQ(test_support::read_binary(ctx.save_path).size(), 32768u);
  EXPECT_EQ(test_support::read_binary(ctx.save_path)[0], 0x11);
  EXPECT_TRUE(fs::is_symlink(ctx.save_path + ".tmp")) << "a file the run did not make stays";
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 3u) << "game.sav, the victim and the planted link only";
}

// A save the player made read-only stays as it is, with its mode, and the run says so once.
TEST_F(FlushFixture, AReadOnlySaveIsKeptAndSaidOnce) {
  gba::save_configure_sram(*chips, 32768);
  { std::ofstream(ctx.save_path, std::ios::binary) << "locked"; }
  fs::permissions(ctx.save_path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  gba::save_sram_write(*chips, 0, 0x11);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(session_flush_save(ctx));
  gba::save_sram_write(*chips, 1, 0x22);
  EXPECT_FALSE(session_flush_save(ctx));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "[velmora:runtime] battery save " + ctx.save_path +
                      " is read-only: this session's progress is not being saved\n");
  EXPECT_EQ(test_support::read_binary(ctx.save_path).size(), 6u);
  EXPECT_EQ(fs::status(ctx.save_path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(chips->dirty);

  // Writable again: the progress kept in the chip is written at the next flush.
  fs::permissions(ctx.save_path, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_TRUE(session_flush_save(ctx));
  const auto bytes = test_support::read_binary(ctx.save_path);
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[1], 0x22);
}

// A save that did not fit the chip is refused at every periodic flush; the line comes at the
// first refusal and then only at power-of-two counts, which it names.
TEST_F(FlushFixture, ARefusedWritebackIsSaidAtPowerOfTwoCounts) {
  gba::save_configure_sram(*chips, 32768);
  const std::vector<uint8_t> too_big(40000, 1);
  ASSERT_FALSE(gba::save_sram_import(*chips, too_big.data(), too_big.size()));
  chips->dirty = 1;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(session_flush_save(ctx));
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string head = "[velmora:runtime] battery save not written back to " + ctx.save_path + ": " +
                           chips->writeback_reason;
  EXPECT_EQ(said, head + "\n" + head + " (refused 2 times)\n" + head + " (refused 4 times)\n" + head +
                      " (refused 8 times)\n");
  EXPECT_FALSE(fs::exists(ctx.save_path));
}

// Each failed step of the safe write keeps its own words, with the system's cause.
TEST(SaveWriteFailure, EachStepHasItsText) {
  using common::WriteFailure;
  const struct {
    WriteFailure failure;
    const char* text;
  } cases[] = {
      {WriteFailure::kCreate, "could not open save file for write g.sav: Permission denied"},
      {WriteFailure::kWrite, "could not write save file g.sav: Permission denied"},
      {WriteFailure::kPublish, "save rename failed: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(velmora::save_write_failure_text("g.sav", c.failure, "Permission denied"), c.text);
  }
}

// A flush that runs out of room (a file size limit stands in for a full disk) says so with the
// system's cause, keeps the old save and the dirty flag, and leaves no temporary file.
TEST_F(FlushFixture, AWriteThatRunsOutOfRoomGivesTheCause) {
  gba::save_configure_sram(*chips, 32768);
  { std::ofstream(ctx.save_path, std::ios::binary) << "old"; }
  gba::save_sram_write(*chips, 0, 0x11);
  test_support::FileSizeLimit limit(4096);
  ASSERT_TRUE(limit.ok());
  testing::internal::CaptureStderr();
  const bool flushed = session_flush_save(ctx);
  const std::string said = testing::internal::GetCapturedStderr();
  limit.lift();
  EXPECT_FALSE(flushed);
  EXPECT_EQ(said, "[velmora:runtime] could not write save file " + ctx.save_path + ": " + std::strerror(EFBIG) + "\n");
  EXPECT_EQ(test_support::read_binary(ctx.save_path).size(), 3u);
  EXPECT_TRUE(chips->dirty);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 1u);
}

// The start-up check of a save path: what it refuses and what it lets the first flush create.
TEST(SavePathCheck, RefusesOnlyPathsNoFlushCouldWrite) {
  test_support::ScratchDir dir("save_path_check");
  { std::ofstream(dir.file("file")) << "x"; }
  fs::create_directory(dir.file("folder"));
  std::string why;
  EXPECT_TRUE(velmora::save_path_usable(dir.file("new.sav"), &why)) << why;
  EXPECT_TRUE(velmora::save_path_usable(dir.file("file"), &why)) << "an existing save";
  EXPECT_TRUE(velmora::save_path_usable(dir.file("a/b/c.sav"), &why)) << "folders made at flush";
  EXPECT_FALSE(velmora::save_path_usable(dir.file("folder"), &why));
  EXPECT_EQ(why, "cannot keep the battery save at " + dir.file("folder") + ": not a regular file");
  EXPECT_FALSE(velmora::save_path_usable(dir.file("file/x/y.sav"), &why));
  EXPECT_EQ(why, "cannot keep the battery save at " + dir.file("file/x/y.sav") + ": " +
                     dir.file("file") + " is not a folder");
  EXPECT_FALSE(fs::exists(dir.file("a"))) << "the check creates nothing";
}

}  // namespace
