// Key input without a player: replay of a recorded key trace, and demo input that computes
// the keys from the frame number alone (fixed walk, combat and traverse patterns and a
// boss-fight script chosen by name), for unattended headless runs. Both produce the
// console's 10-bit active-low key mask (a pressed key reads 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gba {
class GbaBus;
struct GbaPpu;
}  // namespace gba

namespace velmora {

inline constexpr uint16_t kNoKeys = 0x3FF;

struct InputReplayEvent {
  uint64_t frame = 0;
  uint16_t keys = kNoKeys;
};

struct InputReplay {
  std::vector<InputReplayEvent> events;  // in frame order (equal frames allowed)
  size_t cursor = 0;                     // the latest event come due; never moves backwards
};

// The keys of the replay at `frame`, after moving the cursor over every event that has come
// due: the latest such event's keys, or nothing (false) before the cursor's event is due.
bool input_replay_keys_at(InputReplay& replay, uint64_t frame, uint16_t* keys);
// Writes those keys with io_set_keys at the picture unit's frame; frames that go backwards
// write nothing until the frame catches up with the cursor's event again.
void input_replay_apply(InputReplay& replay, const gba::GbaPpu& ppu, gba::GbaBus& bus);

// The patterns. opening: a 12-step menu walk, 6 frames held, 6 released; walk: Right, Down,
// Left, Up, 180 frames each, with A tapped; combat, traverse and safe: running right with
// jumps and fire.
uint16_t demo_input_opening(uint64_t f);
uint16_t demo_input_walk(uint64_t g);
uint16_t demo_input_combat(uint64_t g);
uint16_t demo_input_traverse(uint64_t g);
uint16_t demo_input_safe(uint64_t g);
// The boss script by strategy name; an unknown name plays the safe pattern.
uint16_t demo_input_boss(std::string_view strategy, uint64_t h);

inline constexpr char kDefaultBossStrategy[] = "golem_attempt";

struct DemoInput {
  bool on = false;
  std::string mode;  // the whole text of VELMORA_DEMO_INPUT
  std::string strategy = kDefaultBossStrategy;
  uint64_t last_frame = ~uint64_t(0);  // the last frame whose keys were written
};

// The mode's pattern for frame f: "walk", "campaign", "campaign-combat", "campaign-traverse",
// "campaign-safe" and "campaign-clear" (compared whole); any other text plays the opening.
uint16_t demo_input_keys(const DemoInput& demo, uint64_t f);

// Reads VELMORA_DEMO_INPUT (any value, even empty, turns it on) and VELMORA_BOSS_STRATEGY.
// Only a run without a window plays demo input.
DemoInput demo_input_from_env(bool window);

// Writes the keys for the picture unit's frame once per new frame; false when nothing was
// written.
bool demo_input_apply(DemoInput& demo, const gba::GbaPpu& ppu, gba::GbaBus& bus);

}  // namespace velmora
