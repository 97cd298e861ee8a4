/*
 * Turns frame numbers into the console's active-low key mask and hands it to io_set_keys, either
 * from a recorded event list or from arithmetic patterns. For a demo run, demo_input_from_env
 * fills a DemoInput, and demo_input_apply then asks demo_input_keys for a mask when the frame
 * number has changed. The patterns hold no state, so the same frame gives the same keys in each
 * run; the replay instead advances its own cursor.
 */
#include "diagnostics/scripted_input.h"

#include "common/env.h"
#include "gba/bus.h"
#include "gba/io.h"
#include "gba/ppu.h"

namespace velmora {

namespace {

// Here a set bit means pressed. Patterns are combined with | in this form and pass through mask_of
// once, at the end; inverting earlier would make | release keys instead of adding them.
enum Key : uint16_t {
  kA = 1u << 0,
  kB = 1u << 1,
  kSelect = 1u << 2,
  kStart = 1u << 3,
  kRight = 1u << 4,
  kLeft = 1u << 5,
  kUp = 1u << 6,
  kDown = 1u << 7,
  kR = 1u << 8,
  kL = 1u << 9,
};

// Pressed keys (set bits) to the active-low mask.
constexpr uint16_t mask_of(uint16_t pressed) { return uint16_t(kNoKeys & ~pressed); }

constexpr uint16_t kOpeningSteps[12] = {kStart, kA, kA, kDown, kA, kRight, kB, kA, kLeft, kA, kUp, kB};
constexpr uint16_t kWalkDirections[4] = {kRight, kDown, kLeft, kUp};

uint16_t if_(bool condition, uint16_t keys) { return condition ? keys : uint16_t(0); }

// b is the frame within a 120-frame cycle and h the running count: A is held for 32 frames (18 to
// 49), B for 3 frames of every 10.
uint16_t jump_fire(uint64_t b, uint64_t h) { return uint16_t(if_(18 <= b && b < 50, kA) | if_(h % 10 < 3, kB)); }
uint16_t saber_jump(uint64_t b) { return uint16_t(if_(18 <= b && b < 50, kA) | if_(30 <= b && b < 38, kR)); }

// A timeline in frames since the script began, each range restarting its own phase. At h = 9870, k
// is 50: Right is held (50 < 70), B is down (50 % 12 = 2) and A is up, since its window ends
// before 50.
uint16_t golem_attempt(uint64_t h) {
  if (h < 5500) return saber_jump(h % 120);
  if (h < 5554) return kRight;
  if (h < 6200) return if_((h - 5554) % 12 < 4, kA);
  if (h < 9700) return saber_jump((h - 6200) % 120);
  if (h < 9820) return if_((h - 9700) % 12 < 4, kA);
  const uint64_t k = h - 9820;
  return uint16_t(if_(k < 70, kRight) | if_(k >= 50 && k % 12 < 4, kB) | if_(18 <= k % 120 && k % 120 < 50, kA));
}

}  // namespace

bool input_replay_keys_at(InputReplay& replay, uint64_t frame, uint16_t* keys) {
  const std::vector<InputReplayEvent>& ev = replay.events;
  // Guards the indexing below. With events at frames 10, 20 and 20, asking for frame 25 moves the
  // cursor to the third, so the last of equal frames wins.
  if (ev.empty()) return false;
  while (replay.cursor + 1 < ev.size() && ev[replay.cursor + 1].frame <= frame) ++replay.cursor;
  if (ev[replay.cursor].frame > frame) return false;
  *keys = ev[replay.cursor].keys;
  return true;
}

void input_replay_apply(InputReplay& replay, const gba::GbaPpu& ppu, gba::GbaBus& bus) {
  uint16_t keys = kNoKeys;
  if (input_replay_keys_at(replay, ppu.frame_count, &keys)) gba::io_set_keys(bus.io, keys);
}

uint16_t demo_input_opening(uint64_t f) {
  // Frame 30 is in the sixth 6-frame slot (30 / 6 = 5, odd), so nothing is held; frame 24 presses
  // step 24 / 12 = 2, which is A. The walk repeats after 144 frames.
  if ((f / 6) % 2 == 1) return kNoKeys;
  return mask_of(kOpeningSteps[(f / 12) % 12]);
}

uint16_t demo_input_walk(uint64_t g) {
  return mask_of(uint16_t(kWalkDirections[(g / 180) % 4] | if_(g % 60 < 2, kA)));
}

uint16_t demo_input_combat(uint64_t g) {
  const uint64_t m = g % 180;
  return mask_of(uint16_t(kRight | if_(m < 50, kL) | if_(30 <= m && m < 40, kA) | if_(g % 12 < 3, kB)));
}

uint16_t demo_input_traverse(uint64_t g) {
  const uint64_t m = g % 120;
  return mask_of(uint16_t(kRight | if_(m < 75, kL) | if_(18 <= m && m < 50, kA) | if_(g % 10 < 3, kB)));
}

uint16_t demo_input_safe(uint64_t g) {
  const uint64_t m = g % 120;
  return mask_of(uint16_t(kRight | if_(18 <= m && m < 50, kA) | if_(g % 10 < 3, kB)));
}

uint16_t demo_input_boss(std::string_view strategy, uint64_t h) {
  const uint64_t b = h % 120;
  if (strategy == "stand_fire") return mask_of(if_(h % 10 < 3, kB));
  if (strategy == "jump_fire") return mask_of(jump_fire(b, h));
  if (strategy == "retreat_jump_fire") return mask_of(uint16_t(if_(h < 180, kLeft) | jump_fire(b, h)));
  if (strategy == "jump_slash") return mask_of(uint16_t(if_(18 <= b && b < 50, kA) | if_(30 <= b && b < 36, kB)));
  if (strategy == "charge_jump") return mask_of(uint16_t(if_(b < 72, kB) | if_(30 <= b && b < 66, kA)));
  if (strategy == "saber_jump") return mask_of(saber_jump(b));
  if (strategy == "saber_charge_jump") return mask_of(uint16_t(if_(b < 72, kR) | if_(30 <= b && b < 66, kA)));
  if (strategy == "golem_attempt") return mask_of(golem_attempt(h));
  return demo_input_safe(h);
}

uint16_t demo_input_keys(const DemoInput& demo, uint64_t f) {
  const std::string& mode = demo.mode;
  if (mode == "walk") return demo_input_walk(f);
  // Modes other than "walk" spend their first 9000 frames in the opening, and their own pattern
  // then starts from g = 0.
  if (f < 9000) return demo_input_opening(f);
  const uint64_t g = f - 9000;
  if (mode == "campaign") return demo_input_walk(g);
  if (mode == "campaign-combat") return demo_input_combat(g);
  if (mode == "campaign-traverse") return demo_input_traverse(g);
  if (mode == "campaign-safe") return demo_input_safe(g);
  // The boss script counts from its own zero: frame 14499 still plays the safe pattern with g =
  // 5499, frame 14500 plays the boss script with h = 0.
  if (mode == "campaign-clear") return f < 14500 ? demo_input_safe(g) : demo_input_boss(demo.strategy, f - 14500);
  return demo_input_opening(f);
}

DemoInput demo_input_from_env(bool window) {
  DemoInput demo;
  if (window) return demo;
  if (!common::env_on("VELMORA_DEMO_INPUT")) return demo;
  demo.on = true;
  demo.mode = common::env_get("VELMORA_DEMO_INPUT").value_or(std::string());
  if (const auto strategy = common::env_get("VELMORA_BOSS_STRATEGY")) demo.strategy = *strategy;
  return demo;
}

bool demo_input_apply(DemoInput& demo, const gba::GbaPpu& ppu, gba::GbaBus& bus) {
  // last_frame starts with all bits set, so frame 0 still counts as new.
  if (!demo.on || ppu.frame_count == demo.last_frame) return false;
  demo.last_frame = ppu.frame_count;
  gba::io_set_keys(bus.io, demo_input_keys(demo, demo.last_frame));
  return true;
}

}  // namespace velmora
