#include "session/save_state_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_io.h"
#include "test_support.h"

namespace {

using namespace velmora;

TEST(StateSlots, FileNames) {
  struct Case {
    const char* rom;
    std::string slot3, suspend, marker;
  };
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
  EXPECT_EQ(replace_extension("..", ".x"), "...x");
}

TEST(StateSlots, SuspendMarkerLifecycle) {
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

TEST(Rewind, Capacity) {
  RewindRing ring;
  rewind_setup(ring, 15, 10, 0);
  EXPECT_EQ(ring.capacity, 41u);
  rewind_setup(ring, 0, 1, 0);
  EXPECT_EQ(ring.interval, 1u);
  EXPECT_EQ(ring.capacity, 61u);
  rewind_setup(ring, 15, 0, 0);
  EXPECT_EQ(ring.capacity, 0u);
  EXPECT_FALSE(rewind_pick(ring, 500).has_value());
}

// Captures every `interval` frames from `from` to `to` with bytes naming the frame.
void fill(RewindRing& ring, uint64_t from, uint64_t to) {
  for (uint64_t f = from; f <= to; ++f) {
    rewind_capture(ring, f, [f](std::vector<uint8_t>& out, std::string*) {
      out.assign(1, uint8_t(f));
      return true;
    }, nullptr);
  }
}

TEST(Rewind, StepsGoBackAtLeastSixtyFrames) {
  RewindRing ring;
  rewind_setup(ring, 15, 100, 90);
  fill(ring, 90, 200);
  ASSERT_EQ(ring.entries.front().frame, 90u);
  ASSERT_EQ(ring.entries.back().frame, 195u);
  auto pick = rewind_pick(ring, 200);  // target 140
  ASSERT_TRUE(pick.has_value());
  EXPECT_EQ(ring.entries[*pick].frame, 135u);
  rewind_after_restore(ring, *pick, 135);
  EXPECT_EQ(ring.entries.back().frame, 135u);
  EXPECT_EQ(ring.next_capture, 150u);
  EXPECT_FALSE(rewind_pick(ring, 135).has_value()) << "target 75: nothing that old";

  RewindRing early;
  rewind_setup(early, 30, 10, 0);
  fill(early, 0, 50);
  pick = rewind_pick(early, 50);  // target 0
  ASSERT_TRUE(pick.has_value());
  EXPECT_EQ(early.entries[*pick].frame, 0u);
  rewind_after_restore(early, *pick, 0);
  EXPECT_EQ(early.entries.size(), 1u);
}

TEST(Rewind, RingKeepsItsCapacityAndSurvivesAFailedCapture) {
  RewindRing ring;
  rewind_setup(ring, 1, 1, 0);  // 61 entries
  fill(ring, 0, 200);
  EXPECT_EQ(ring.entries.size(), 61u);
  EXPECT_EQ(ring.entries.front().frame, 140u);
  std::string err;
  EXPECT_FALSE(rewind_capture(ring, 201, [](std::vector<uint8_t>&, std::string* e) {
    *e = "boom";
    return false;
  }, &err));
  EXPECT_EQ(err, "boom");
  EXPECT_EQ(ring.entries.size(), 61u);
  EXPECT_EQ(ring.next_capture, 202u) << "a failed capture only skips that capture";
  rewind_clear(ring, 300);
  EXPECT_TRUE(ring.entries.empty());
  EXPECT_EQ(ring.next_capture, 300u);
}

}  // namespace
