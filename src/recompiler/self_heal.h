// The self-heal manager: decides whether a missed guest function can run natively, has its
// overlay built (on the emulation thread when asked or for code in RAM, else by one
// background worker), keeps every healed function in the healed map and calls it from the
// dispatcher, and at start-up loads the overlays cached by earlier sessions. One per process;
// the healed map and the sets are touched on the emulation thread only.
#pragma once

#include <cstdint>
#include <string>

namespace gba {
struct BiosImage;
}

namespace armv4t {

// Reads the environment, prepares the cache folder, loads cached overlays, starts the build
// workers and prints the status line. Stays off (one line says why) in strict static mode, when
// VELMORA_SELFHEAL_RECOMPILE is "0", "false" or "off", when the cache folder is not safe to
// load from, or when no compiler for the backend can be found.
void self_heal_init(const char* default_cache_root, const std::string& rom_sha1, const gba::BiosImage* bios);

// The heal decision of the miss path: true when a native entry is ready now.
bool self_heal_on_miss(uint32_t pc, bool thumb);
// Calls the healed function of (pc, thumb): 1, or 0 when there is none (or it is off).
int self_heal_call_healed(uint32_t pc, bool thumb);
// Runs a healed function the dispatcher found in its healed rows (the toolkit's enter_healed).
void self_heal_enter(void (*function)());
// Takes the workers' finished builds into the healed map; start of every dispatch slice.
void self_heal_drain_completions();
// Builds everything still queued, takes it in, and switches off. Safe to call again.
void self_heal_shutdown();

void self_heal_stats(uint64_t* healed, uint64_t* native_calls, uint64_t* inflight, uint64_t* failed);
bool self_heal_native_call_count(uint32_t pc, bool thumb, uint64_t* calls);
// True from a successful init to the end of the process.
bool self_heal_enabled();

// Nanoseconds the emulation thread has spent building heals (synchronous builds only: the
// worker's builds never hold up a frame).
uint64_t self_heal_sync_build_ns();
// Seconds from the first miss to the first native call, or -1 before either (benchmarks).
double self_heal_first_native_seconds();

// Loads the cached overlays of both backends' folders (gcc first) into the healed map.
int self_heal_warm_load();

// Tests only: forget every heal and set, as before init.
void self_heal_reset_for_tests();

}  // namespace armv4t
