// Scripted key input: the demo patterns by mode and frame, the boss script and the replay
// cursor.
#include "diagnostics/scripted_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gba/bus.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "support/scoped_env.h"

namespace {

using velmora::DemoInput;

DemoInput demo(const char* mode, const char* strategy = velmora::kDefaultBossStrategy) {
  DemoInput d;
  d.on = true;
  d.mode = mode;
  d.strategy = strategy;
  return d;
}

// Every value the patterns are defined by, as (mode, strategy, frame) -> active-low mask.
TEST(DemoInput, ModeAndFrameGiveTheMask) {
  struct Case {
    const char* mode;
    const char* strategy;
    uint64_t frame;
    uint16_t mask;
  };
  const Case cases[] = {
      // Opening: 6 frames held, 6 released, 12 steps.
      {"", "golem_attempt", 0, 0x3F7},      // Start
      {"", "golem_attempt", 6, 0x3FF},      // released
      {"", "golem_attempt", 12, 0x3FE},     // A
      {"", "golem_attempt", 36, 0x37F},     // Down
      {"", "golem_attempt", 143, 0x3FF},
      {"", "golem_attempt", 144, 0x3F7},    // the sequence again
      {"unknown", "golem_attempt", 20000, velmora::demo_input_opening(20000)},  // opening forever
      // Walk.
      {"walk", "golem_attempt", 0, 0x3EE},      // Right and A
      {"walk", "golem_attempt", 2, 0x3EF},      // Right
      {"walk", "golem_attempt", 180, 0x37E},    // Down and A
      {"walk", "golem_attempt", 720, 0x3EE},    // Right and A again
      {"walk", "golem_attempt", 9000, velmora::demo_input_walk(9000)},
      {"campaign", "golem_attempt", 8999, velmora::demo_input_opening(8999)},
      {"campaign", "golem_attempt", 9000, 0x3EE},  // walk(0)
      // Combat, traverse and safe from frame 9000.
      {"campaign-combat", "golem_attempt", 9000, 0x1ED},  // Right, L, B
      {"campaign-combat", "golem_attempt", 9035, 0x1EE},  // Right, L, A
      {"campaign-combat", "golem_attempt", 9060, 0x3ED},  // Right, B
      {"campaign-traverse", "golem_attempt", 9000, 0x1ED},  // Right, L, B
      {"campaign-traverse", "golem_attempt", 9024, 0x1EE},  // Right, L, A
      {"campaign-traverse", "golem_attempt", 9085, 0x3EF},  // Right
      {"campaign-safe", "golem_attempt", 9000, 0x3ED},      // Right, B
      {"campaign-safe", "golem_attempt", 9024, 0x3EE},      // Right, A
      // Campaign-clear: safe until 14499, then the boss script.
      {"campaign-clear", "golem_attempt", 14499, 0x3EF},
      {"campaign-clear", "golem_attempt", 14500, 0x3FF},           // golem h = 0
      {"campaign-clear", "golem_attempt", 14500 + 5500, 0x3EF},    // Right
      {"campaign-clear", "golem_attempt", 14500 + 5554, 0x3FE},    // A
      {"campaign-clear", "golem_attempt", 14500 + 5558, 0x3FF},
      {"campaign-clear", "golem_attempt", 14500 + 6200 + 30, 0x2FE},  // saber jump: A and R
      {"campaign-clear", "golem_attempt", 14500 + 9700, 0x3FE},    // A
      {"campaign-clear", "golem_attempt", 14500 + 9820, 0x3EF},    // Right
      {"campaign-clear", "golem_attempt", 14500 + 9870, 0x3ED},    // Right and B
      {"campaign-clear", "golem_attempt", 14500 + 9890, 0x3FF},
      {"campaign-clear", "golem_attempt", 14500 + 9892, 0x3FD},    // B
      {"campaign-clear", "golem_attempt", 14500 + 9838, 0x3EE},    // Right and A
      // The other strategies at h = 30 (b = 30) and h = 200.
      {"campaign-clear", "stand_fire", 14500 + 30, 0x3FD},
      {"campaign-clear", "stand_fire", 14500 + 35, 0x3FF},
      {"campaign-clear", "jump_fire", 14500 + 30, 0x3FC},
      {"campaign-clear", "retreat_jump_fire", 14500 + 30, 0x3DC},
      {"campaign-clear", "retreat_jump_fire", 14500 + 200, 0x3FD},  // B only once h >= 180
      {"campaign-clear", "jump_slash", 14500 + 30, 0x3FC},
      {"campaign-clear", "jump_slash", 14500 + 36, 0x3FE},
      {"campaign-clear", "charge_jump", 14500 + 30, 0x3FC},
      {"campaign-clear", "charge_jump", 14500 + 70, 0x3FD},
      {"campaign-clear", "saber_jump", 14500 + 30, 0x2FE},
      {"campaign-clear", "saber_charge_jump", 14500 + 30, 0x2FE},
      {"campaign-clear", "saber_charge_jump", 14500 + 70, 0x2FF},
      {"campaign-clear", "no_such_plan", 14500 + 20, velmora::demo_input_safe(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + "/" + c.strategy + " frame " + std::to_string(c.frame));
    EXPECT_EQ(velmora::demo_input_keys(demo(c.mode, c.strategy), c.frame), c.mask);
  }
}

TEST(DemoInput, OnlyHeadlessRunsReadTheSwitch) {
  test_support::ScopedEnvs env;
  env.set("VELMORA_DEMO_INPUT", "");  // empty: on, with the opening pattern
  env.unset("VELMORA_BOSS_STRATEGY");
  DemoInput d = velmora::demo_input_from_env(false);
  EXPECT_TRUE(d.on);
  EXPECT_EQ(d.mode, "");
  EXPECT_EQ(d.strategy, "golem_attempt");
  EXPECT_FALSE(velmora::demo_input_from_env(true).on) << "a windowed run ignores it";
  env.unset("VELMORA_DEMO_INPUT");
  EXPECT_FALSE(velmora::demo_input_from_env(false).on);
}

TEST(DemoInput, WritesOncePerNewFrame) {
  auto bus = std::make_unique<gba::GbaBus>();
  auto ppu = std::make_unique<gba::GbaPpu>();
  DemoInput d = demo("walk");
  ppu->frame_count = 0;
  EXPECT_TRUE(velmora::demo_input_apply(d, *ppu, *bus));
  EXPECT_EQ(gba::io_read16(bus->io, 0x130), 0x3EE);
  gba::io_set_keys(bus->io, 0x3FF);
  EXPECT_FALSE(velmora::demo_input_apply(d, *ppu, *bus)) << "same frame: nothing written";
  EXPECT_EQ(gba::io_read16(bus->io, 0x130), 0x3FF);
  ppu->frame_count = 2;
  EXPECT_TRUE(velmora::demo_input_apply(d, *ppu, *bus));
  EXPECT_EQ(gba::io_read16(bus->io, 0x130), 0x3EF);
}

TEST(InputReplay, CursorFollowsTheFrames) {
  velmora::InputReplay r;
  r.events = {{100, 0x3FE}, {100, 0x3FD}, {105, 0x3FB}};
  uint16_t keys = 0;
  for (uint64_t f : {0u, 50u, 99u}) EXPECT_FALSE(velmora::input_replay_keys_at(r, f, &keys)) << f;
  ASSERT_TRUE(velmora::input_replay_keys_at(r, 100, &keys));
  EXPECT_EQ(keys, 0x3FD) << "of two events at one frame the second wins";
  ASSERT_TRUE(velmora::input_replay_keys_at(r, 104, &keys));
  EXPECT_EQ(keys, 0x3FD) << "re-applied every call";
  ASSERT_TRUE(velmora::input_replay_keys_at(r, 200, &keys));
  EXPECT_EQ(keys, 0x3FB);
  // A loaded state takes the frame back: no writes until the frame catches up again.
  EXPECT_FALSE(velmora::input_replay_keys_at(r, 101, &keys));
  ASSERT_TRUE(velmora::input_replay_keys_at(r, 105, &keys));
  EXPECT_EQ(keys, 0x3FB);
}

TEST(InputReplay, ApplyWritesTheKeySource) {
  auto bus = std::make_unique<gba::GbaBus>();
  auto ppu = std::make_unique<gba::GbaPpu>();
  velmora::InputReplay r;
  r.events = {{5, 0x3F0}};
  gba::io_set_keys(bus->io, 0x3FF);
  ppu->frame_count = 4;
  velmora::input_replay_apply(r, *ppu, *bus);
  EXPECT_EQ(gba::io_read16(bus->io, 0x130), 0x3FF);
  ppu->frame_count = 5;
  velmora::input_replay_apply(r, *ppu, *bus);
  EXPECT_EQ(gba::io_read16(bus->io, 0x130), 0x3F0);
}

}  // namespace
