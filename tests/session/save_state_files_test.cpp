/*
 * Pins the names of the files kept beside a ROM and the life cycle of the suspend marker. Each
 * name comes from swapping the ROM path's extension for a suffix, and the marker test finds its
 * file through the same path function before clearing it or putting a folder in its place.
 */
#include "session/save_state_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_io.h"
#include "test_support.h"

namespace {

using namespace velmora;

TEST(SaveStateFiles, FileNames) {
  struct Case {
    const char* rom;
    std::string slot3, suspend, marker;
  };
  // A dot starts an extension only inside the last path component and not at its start:
  // "a/b.tar.gba" loses just ".gba", while "dir.v2/game" and ".hidden" lose nothing and gain the
  // suffix.
  const Case cases[] = {
      {"roms/game.gba", "roms/game.state3", "roms/game.suspend.state", "roms/game.suspend.pending"},
      {"game", "game.state3", "game.suspend.state", "game.suspend.pending"},
      {".hidden", ".hidden.state3", ".hidden.suspend.state", ".hidden.suspend.pending"},
      {"dir.v2/game", "dir.v2/game.state3", "dir.v2/game.suspend.state", "dir.v2/game.suspend.pending"},
      {"a/b.tar.gba", "a/b.tar.state3", "a/b.tar.suspend.state", "a/b.tar.suspend.pending"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(state_slot_path(c.rom, 3), c.slot3);
    EXPECT_EQ(suspend_state_path(c.rom), c.suspend);
    EXPECT_EQ(suspend_marker_path(c.rom), c.marker);
  }
  EXPECT_EQ(state_slot_path("game.gba", -2), "game.state-2");
  // A name made only of dots has no extension, so ".x" is appended.
  EXPECT_EQ(replace_extension("..", ".x"), "...x");
}

TEST(SaveStateFiles, SuspendMarkerLifecycle) {
  test_support::ScratchDir dir("slots");
  const std::string rom = dir.file("game.gba");
  std::string err;
  ASSERT_TRUE(write_suspend_marker(rom, 1234, &err)) << err;
  std::string text;
  ASSERT_TRUE(common::read_text_file(suspend_marker_path(rom), text, 64, &err));
  EXPECT_EQ(text, "1234\n");
  clear_suspend_marker(rom);
  EXPECT_FALSE(std::filesystem::exists(suspend_marker_path(rom)));
  clear_suspend_marker(rom);  // a missing marker is fine
  // Never removes a folder standing where the marker would be.
  std::filesystem::create_directories(suspend_marker_path(rom));
  clear_suspend_marker(rom);
  EXPECT_TRUE(std::filesystem::is_directory(suspend_marker_path(rom)));
}

}  // namespace
