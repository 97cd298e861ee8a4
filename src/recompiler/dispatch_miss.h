// The dispatch-miss path and the registry of every guest PC that had no generated function
// this session, with the two reports made from it: a one-line JSON coverage report and a
// TOML proposal fragment for the offline translation's configuration (reviewed and merged
// by a person, never automatically). Emulation thread only; no lock of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace armv4t {

struct MissRecord {
  bool thumb;             // instruction set of the last miss at this PC
  uint64_t count;         // times this PC missed
  bool top_level_noted;   // the bridge printed its top-level notice for this PC
};

struct MissEntry {
  uint32_t pc;
  bool thumb;
  uint64_t count;
};

// [first, end) over a vector of MissEntry; candidate = a likely computed-jump switch.
struct MissRange {
  uint64_t first;
  uint64_t end;
  bool candidate;
};

// Both reports group with these: three or more same-mode misses, each within 128 bytes of
// the previous one, form a jump-table candidate.
inline constexpr uint32_t kMissRangeMaxGap = 128;
inline constexpr uint64_t kMissRangeMinCount = 3;

// What the miss path and the reports need of the self-heal manager. Until one is installed
// self-heal is off: nothing is healed and the statistics are zero.
struct SelfHealServices {
  bool (*on_miss)(uint32_t pc, bool thumb);
  int (*call_healed)(uint32_t pc, bool thumb);
  void (*stats)(uint64_t* healed, uint64_t* native_calls, uint64_t* inflight, uint64_t* failed);
  bool (*native_call_count)(uint32_t pc, bool thumb, uint64_t* calls);
  bool (*enabled)();
};
void dispatch_miss_set_self_heal(const SelfHealServices& services);
// The installed self-heal's healed call, or 0 (nothing ran) without one.
int dispatch_miss_call_healed(uint32_t pc, bool thumb);
// Whether self-heal is running and holds a healed function for (pc, thumb).
bool dispatch_miss_has_healed(uint32_t pc, bool thumb);

// The miss path of runtime_dispatch: target bit 0 ignored, instruction set from CPSR.T.
void runtime_dispatch_miss(uint32_t target);
// Whether self-heal is running (the bridge asks the healed questions only then).
bool dispatch_miss_healing();
// Whether a top-level bridged run may stand in for this miss path in place (nothing heals
// and the dispatcher's miss path and bridge are these), and the records of a re-entry: the
// returning run's `bridged` count, what runtime_dispatch_miss does before it bridges, and the
// new run's top-level notice (true the first time for that PC). `again`: the run went on in
// place before and ran only code since that reached nothing outside work RAM (so no switch
// of the miss path can have changed).
bool dispatch_miss_may_reenter();
bool dispatch_miss_reentered(uint32_t pc, bool thumb, uint64_t bridged, bool again);

void dispatch_miss_record(uint32_t pc, bool thumb);
// The once-per-process notice of the first miss; "healing in the background" only when a
// self-heal recompiler is enabled, else what does happen.
const char* dispatch_miss_summary_line(bool healing);
void dispatch_miss_clear();
void dispatch_miss_set_identity(const char* program, const char* code, const char* sha1);

// Looks up or creates the record of pc (bit 0 ignored); the bridge's top-level notice flag
// lives there. Returns true the first time it is asked for that PC.
bool dispatch_miss_note_top_level(uint32_t pc, bool thumb);
void dispatch_miss_add_bridged(uint64_t instructions);
uint64_t dispatch_miss_bridged_total();

// Copy of the registry in ascending PC order.
std::vector<MissEntry> dispatch_miss_entries();

std::vector<MissRange> dispatch_miss_group_ranges(const std::vector<MissEntry>& entries, uint32_t max_gap,
                                                  uint64_t min_count);

std::string dispatch_miss_coverage_json();
// Writes the report and a newline. False for a null path or a file that cannot be written
// (with one line on standard error). "NUL" and the null device write nothing.
bool dispatch_miss_write_coverage(const char* path);
// Prints the summary to standard output and writes the fragment when there are misses.
void dispatch_miss_write_proposal(const char* path);

}  // namespace armv4t
