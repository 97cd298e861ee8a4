/*
 * Handles a dispatch to a guest PC that has no generated function: it records the miss, tries a
 * healed function through the installed callbacks, and otherwise bridges to the interpreter.
 * dispatch_miss_reentered does the same bookkeeping for a bridged run that carries on in place, so
 * the two paths must stay in step. Miss records, the bridged instruction total and the identity
 * texts share one Registry, while the callbacks and once-only flags are globals beside it. For the
 * reports the records are copied, sorted by PC and grouped into ranges; the JSON and the TOML
 * fragment both depend on that order.
 */
#include "recompiler/dispatch_miss.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

#include "armv4t/bridge.h"
#include "common/env.h"
#include "common/file_io.h"
#include "gba/bus.h"
#include "platform/platform.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/trace.h"

namespace armv4t {

namespace {

// Identity texts come from the cartridge header and the session; bounded so a report line
// stays bounded whatever they hold.
constexpr size_t kIdentityMax = 128;

// PC -> record, by open addressing in one flat array (looked up on every dispatch miss and
// every top-level bridge run); the reports sort a copy.
class MissTable {
 public:
  // The record of pc, created (value-initialised) on first use. The latest one is kept at
  // hand: a top-level run that re-enters at its return site asks for the same PC twice.
  [[gnu::always_inline]] MissRecord& at(uint32_t pc, bool* created = nullptr) {
    // last_ points into slots_, so whatever moves or drops the slots must reset it. For the same
    // reason a returned reference holds only until a later insert grows the table or clear() runs.
    if (last_ && last_->pc == pc) [[likely]] {
      if (created) *created = false;
      return last_->record;
    }
    return insert(pc, created);
  }
  // The latest record when it is pc's, else null.
  MissRecord* latest(uint32_t pc) { return last_ && last_->pc == pc ? &last_->record : nullptr; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() {
    slots_.clear();
    count_ = 0;
    last_ = nullptr;
  }
  // Visits the slots in hash order, not PC order; a caller that needs order must sort.
  template <typename F>
  void for_each(F&& f) const {
    for (const Slot& s : slots_)
      if (s.used) f(s.pc, s.record);
  }

 private:
  // A separate used flag marks occupancy, so PC 0 is an ordinary key.
  struct Slot {
    uint32_t pc;
    bool used;
    MissRecord record;
  };
  [[gnu::noinline]] MissRecord& insert(uint32_t pc, bool* created) {
    // Keeps the table at most three quarters full. An empty table grows here to 64 slots, and with
    // 48 records the next insert doubles it, since 49 * 4 exceeds 64 * 3. This must come before
    // find(), which needs a non-empty table and at least one unused slot to stop at.
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    Slot& s = find(pc);
    if (created) *created = !s.used;
    if (!s.used) {
      s = Slot{pc, true, MissRecord{}};
      ++count_;
    }
    last_ = &s;
    return s.record;
  }
  // Linear probing from a multiplicative hash. The mask works because the size is a power of two
  // (64, then doubled). In a table of 64, PC 0x08000102 starts at slot 34 and steps forward,
  // wrapping at the end, until it meets its own PC or an unused slot.
  Slot& find(uint32_t pc) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = (pc * 0x9E3779B1u) & mask;; i = (i + 1) & mask)
      if (!slots_[i].used || slots_[i].pc == pc) return slots_[i];
  }
  void grow() {
    last_ = nullptr;  // the slots move
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    // The PCs in the old table are distinct, so each find() lands on an unused slot. count_ stays
    // as it is.
    for (const Slot& s : old)
      if (s.used) find(s.pc) = s;
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
  Slot* last_ = nullptr;
};

struct Registry {
  MissTable records;
  // Guest instructions run by the interpreter, as opposed to the number of misses, which the
  // records hold.
  uint64_t bridged = 0;
  std::string program, code, sha1;
};

Registry& registry() {
  static Registry* r = new Registry();  // lives for the process; never destroyed mid-exit
  return *r;
}

// Not reset by dispatch_miss_clear, so the short notice stays once per process.
bool g_summary_printed = false;
// Each capture flag turns true only after its file was written and closed without error.
bool g_ewram_taken = false;
bool g_iwram_taken = false;
// All pointers start null, and each is tested before it is called.
SelfHealServices g_self_heal{};

const common::EnvSwitch kVerbose{"VELMORA_SELFHEAL_VERBOSE"};
const common::EnvSwitch kStrictStatic{"VELMORA_STRICT_STATIC"};

const char* mode_name(bool thumb) { return thumb ? "thumb" : "arm"; }

struct HealStats {
  uint64_t healed = 0, native_calls = 0, inflight = 0, failed = 0;
};

HealStats heal_stats() {
  HealStats s;
  if (g_self_heal.stats) g_self_heal.stats(&s.healed, &s.native_calls, &s.inflight, &s.failed);
  return s;
}

bool heal_enabled() { return g_self_heal.enabled && g_self_heal.enabled(); }

// *calls is zeroed first because the reports print it even when the answer is false.
bool heal_native_calls(uint32_t pc, bool thumb, uint64_t* calls) {
  *calls = 0;
  return g_self_heal.native_call_count && g_self_heal.native_call_count(pc, thumb, calls);
}

// Text as a JSON string body: quotes, backslashes and control characters escaped, so a
// cartridge title can never break the report's structure.
std::string json_text(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

// Text for one comment line of the fragment: control characters (line breaks above all)
// become '?', so the text cannot start a line of its own.
std::string comment_text(const std::string& s) {
  if (s.empty()) return "(unknown)";
  std::string out = s;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

std::string bounded(const char* s) {
  if (!s) return {};
  // strnlen stops at kIdentityMax, so a longer text is cut there and no byte past that limit is
  // read.
  return std::string(s, strnlen(s, kIdentityMax));
}

// Dumps one RAM region to the file named by an environment variable. With the variable unset or
// empty, or after a failed write, taken stays false and a later miss in that region tries again.
void capture_ram(const char* env_name, const char* region, const uint8_t* data, size_t size, uint32_t pc,
                 bool& taken) {
  const auto path = common::env_get(env_name);
  if (!path || path->empty()) return;
  // A discard target still goes through the whole write, to the null device, and so settles the
  // capture.
  const std::string target = platform::is_discard_target(*path) ? platform::null_device() : *path;
  std::FILE* f = std::fopen(target.c_str(), "wb");
  if (!f) return;  // stays pending for the next miss
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose is evaluated first, so the file is closed even after a short write. A close error
  // counts as failure too, since buffered data may not have reached the file.
  if (std::fclose(f) != 0 || !ok) return;
  taken = true;
  std::fprintf(stderr, "runtime_arm: captured live %s at RAM dispatch miss pc=0x%08X path=\"%s\"\n", region, pc,
               path->c_str());
}

// Marks every entry that lies in a candidate range.
std::vector<bool> candidate_marks(const std::vector<MissEntry>& entries, const std::vector<MissRange>& ranges,
                                  size_t* candidate_ranges) {
  // marks runs parallel to entries, and the ranges must have been built from that same vector,
  // since they hold indices into it. The count returned is of ranges, not of marked entries.
  std::vector<bool> marks(entries.size(), false);
  size_t n = 0;
  for (const MissRange& r : ranges) {
    if (!r.candidate) continue;
    ++n;
    for (uint64_t i = r.first; i < r.end; ++i) marks[i] = true;
  }
  *candidate_ranges = n;
  return marks;
}

bool write_report_file(const char* path, const std::string& text, std::string* error) {
  if (platform::is_discard_target(path)) return true;  // discard: write nothing, delete nothing
  return common::safe_write_file(path, text, error);
}

}  // namespace

const char* dispatch_miss_summary_line(bool healing) {
  if (healing)
    return "self_heal: missing static coverage detected; healing in the background and recording a TOML "
           "proposal. Set VELMORA_SELFHEAL_VERBOSE=1 for per-PC diagnostics.";
  return "self_heal: missing static coverage detected; running the missed code on the interpreter (no self-heal "
         "recompiler is running) and recording a TOML proposal. Set VELMORA_SELFHEAL_VERBOSE=1 for per-PC "
         "diagnostics.";
}

// Copies the callback table, so the caller's struct need not outlive the call. A value-initialised
// SelfHealServices turns self-heal off again.
void dispatch_miss_set_self_heal(const SelfHealServices& services) { g_self_heal = services; }

int dispatch_miss_call_healed(uint32_t pc, bool thumb) {
  return g_self_heal.call_healed ? g_self_heal.call_healed(pc, thumb) : 0;
}

bool dispatch_miss_has_healed(uint32_t pc, bool thumb) {
  // Passes null for the call count, so an installed native_call_count must accept a null pointer.
  return g_self_heal.native_call_count && g_self_heal.call_healed && heal_enabled() &&
         g_self_heal.native_call_count(pc & ~1u, thumb, nullptr);
}

namespace {

void first_miss_lines(uint32_t pc, bool thumb);

// The registry's record of a miss at pc (bit 0 clear), counted, with the lines of the first.
MissRecord& count_miss(Registry& r, uint32_t pc, bool thumb) {
  MissRecord& rec = r.records.at(pc);
  // The mode follows the latest miss, so a PC reached in both instruction sets keeps one record
  // with the last mode seen.
  rec.thumb = thumb;
  // Tests the count rather than whether the record is new: dispatch_miss_note_top_level may have
  // created it with count 0, and the first real miss must still print its lines. first_miss_lines
  // must not add records, because a growing table would leave rec dangling.
  if (rec.count++ == 0) [[unlikely]]
    first_miss_lines(pc, thumb);
  return rec;
}

// Whether a miss at pc may still owe the EWRAM or the IWRAM capture.
inline bool ewram_capture_pending(uint32_t target, uint32_t pc) {
  // Covers 0x02000000 to 0x0203FFFF. The lower bound is tested on target, which may carry the
  // Thumb bit, and the upper on pc; both bounds are even, so bit 0 does not alter the result.
  return !g_ewram_taken && target >= 0x02000000u && pc < 0x02040000u;
}
inline bool iwram_capture_pending(uint32_t pc) {
  // Covers 0x03000000 to 0x03007FFF. The first comparison keeps the subtraction from wrapping.
  return !g_iwram_taken && pc >= 0x03000000u && pc - 0x03000000u <= 0x7FFFu;
}
inline bool capture_may_be_pending(uint32_t target, uint32_t pc) {
  return ewram_capture_pending(target, pc) || iwram_capture_pending(pc);
}

// The RAM captures a miss may still owe.
void capture_pending_ram(uint32_t target, uint32_t pc) {
  using namespace velmora;
  // Without an active bus nothing is captured and the flag stays false, leaving the capture to a
  // later miss.
  if (ewram_capture_pending(target, pc))
    if (gba::GbaBus* const bus = runtime_active_bus())
      capture_ram("VELMORA_MISS_EWRAM_DUMP", "EWRAM", bus->ewram, gba::kEwramSize, pc, g_ewram_taken);
  if (iwram_capture_pending(pc))
    if (gba::GbaBus* const bus = runtime_active_bus())
      capture_ram("VELMORA_MISS_IWRAM_DUMP", "IWRAM", bus->iwram, gba::kIwramSize, pc, g_iwram_taken);
}

// The miss path's records of a miss, before anything runs it: the RAM captures, the strict
// refusal and the registry's record, which it returns.
MissRecord& miss_records(Registry& r, uint32_t target, uint32_t pc, bool thumb) {
  // Captures come first, so the dump shows RAM before the missed code runs, and a strict run that
  // stops below still gets its dump.
  capture_pending_ram(target, pc);
  // Strict mode is checked before count_miss, so the refusal is printed before this miss is added
  // to the registry.
  if (common::env_switch_on(kStrictStatic)) {
    std::fprintf(stderr,
                 "runtime_arm: STRICT_STATIC dispatch miss for pc=0x%08X (%s) — interpreter and overlay fallback "
                 "are disabled. Add reviewed static discovery/code-copy metadata and regenerate.\n",
                 pc, mode_name(thumb));
    bridge_fatal();
  }
  return count_miss(r, pc, thumb);
}

}  // namespace

// The miss is recorded before any attempt to run it, so misses served by a healed function are
// counted as well. The interpreter takes over when no on_miss is installed, when it returns false,
// or when the healed call returns 0.
void runtime_dispatch_miss(uint32_t target) {
  using namespace velmora;
  const uint32_t pc = target & ~1u;
  // The instruction set comes from CPSR, not from bit 0 of target, which is merely masked off.
  const bool thumb = (g_cpu.cpsr & kCpsrThumb) != 0;
  miss_records(registry(), target, pc, thumb);
  if (g_self_heal.on_miss && g_self_heal.on_miss(pc, thumb) && dispatch_miss_call_healed(pc, thumb)) return;
  runtime_interpreter_bridge(pc, thumb, 0, 0);
}

bool dispatch_miss_healing() { return heal_enabled(); }

// With nothing healing, the miss path of a dispatch is its records and the bridge: a run may
// stand in for it in place when this is the miss path the dispatcher calls.
bool dispatch_miss_may_reenter() {
  // Comparing the toolkit's function pointers matters because a replaced miss path or bridge would
  // otherwise be bypassed by a run that continues in place.
  return !heal_enabled() && velmora::runtime_toolkit().dispatch_miss == &runtime_dispatch_miss &&
         velmora::runtime_toolkit().interpreter_bridge == &runtime_interpreter_bridge;
}

// Cost 2.7 host/guest insns on cpu_bench (bench_native 60 bridge under callgrind), most re-entries being one more at the same PC.
bool dispatch_miss_reentered(uint32_t pc, bool thumb, uint64_t bridged, bool again) {
  Registry& r = registry();
  // Added ahead of the early returns below, so the finished run's instructions are counted on each
  // path.
  r.bridged += bridged;
  // Rebuilds the address with the Thumb bit set, the form of target that miss_records and the
  // capture tests accept.
  const uint32_t target = pc | (thumb ? 1u : 0u);
  // Once more after a re-entry with nothing between that could set the strict switch (it
  // was off then: the miss would have been fatal). At the same PC as that re-entry its
  // record is the latest, counted and noted.
  if (again) {
    MissRecord* const same = r.records.latest(pc);
    // The short way for a loop back to the same PC: the count goes up by one and nothing else is
    // owed. A changed mode, a record not yet noted, or a capture still pending takes the longer
    // way, which updates or creates whatever is missing.
    if (same && same->thumb == thumb && same->top_level_noted && !capture_may_be_pending(target, pc)) [[likely]] {
      ++same->count;
      return false;
    }
    // This and count_miss below amount to miss_records without the strict check, so a step added
    // to miss_records may be needed here as well.
    capture_pending_ram(target, pc);
  }
  MissRecord& rec = again ? count_miss(r, pc, thumb) : miss_records(r, target, pc, thumb);
  if (rec.top_level_noted) return false;  // as dispatch_miss_note_top_level on the record made
  rec.top_level_noted = true;
  return true;
}

namespace {

// The lines of a PC's first miss.
[[gnu::noinline]] void first_miss_lines(uint32_t pc, bool thumb) {
  // snprintf cuts a long symbol name to fit the 96 bytes. With no symbol found the suffix stays
  // empty and the message still reads properly.
  char suffix[96] = "";
  uint32_t offset = 0;
  if (const char* name = velmora::runtime_code_symbol(pc, &offset))
    std::snprintf(suffix, sizeof suffix, " <near %s+0x%X>", name, offset);
  // Verbose mode prints a message for each PC's first miss and leaves g_summary_printed alone;
  // otherwise one short notice serves the whole process.
  if (common::env_switch_on(kVerbose)) {
    std::fprintf(stderr,
                 "runtime_arm: SELF-HEAL dispatch miss for pc=0x%08X%s (%s) - no generated function; bridging "
                 "through the interpreter and recording for a TOML proposal (Stage-1 self-healing; NOT fully "
                 "static). %s\n",
                 pc, suffix, mode_name(thumb),
                 pc < 0x4000u ? "Re-run `velmora_recompile --bios bios/gba_bios.bin --config bios/gba_bios.toml` "
                                "after merging the proposal."
                              : "Merge the proposal into game.toml and regenerate.");
  } else if (!g_summary_printed) {
    g_summary_printed = true;
    std::fprintf(stderr, "%s\n", dispatch_miss_summary_line(heal_enabled()));
  }

  const auto trace = common::env_get("VELMORA_TRACE_ON_DISPATCH_MISS");
  if (trace && !trace->empty()) {
    const auto wanted = common::parse_u64_base0(*trace);
    // A value of "1" dumps the trace at the first miss of any PC. Another value is parsed as a
    // number and must equal the recorded PC, whose bit 0 is clear: "0x08000100" dumps for that
    // address alone.
    if (*trace == "1" || (wanted && *wanted == pc)) {
      const auto depth = common::env_u64_base0("VELMORA_TRACE_DUMP_DEPTH");
      uint32_t n = 512;
      // An unset or zero depth keeps 512 entries, and a larger request is limited to the ring size
      // before it is narrowed to 32 bits.
      if (depth && *depth != 0) n = *depth > velmora::kTraceRingSize ? velmora::kTraceRingSize : uint32_t(*depth);
      std::fprintf(stderr, "runtime_trace: dispatch-miss trace for pc=0x%08X\n", pc);
      velmora::runtime_trace_dump(n);
    }
  }
}

}  // namespace

// Counts a miss and prints its first-miss lines, but makes no RAM capture, skips the strict check
// and runs nothing.
void dispatch_miss_record(uint32_t pc, bool thumb) { count_miss(registry(), pc & ~1u, thumb); }

// Resets the records and the bridged total. The identity texts, the capture flags and the
// printed-notice flag keep their values.
void dispatch_miss_clear() {
  Registry& r = registry();
  r.records.clear();
  r.bridged = 0;
}

void dispatch_miss_set_identity(const char* program, const char* code, const char* sha1) {
  Registry& r = registry();
  r.program = bounded(program);
  r.code = bounded(code);
  r.sha1 = bounded(sha1);
}

bool dispatch_miss_note_top_level(uint32_t pc, bool thumb) {
  bool created = false;
  MissRecord& rec = registry().records.at(pc & ~1u, &created);
  // The mode is filled in for a new record only, so an existing one keeps the mode of its last
  // miss. A record created here has count 0 until a miss is counted, yet it already appears in the
  // reports.
  if (created) rec.thumb = thumb;
  if (rec.top_level_noted) return false;
  rec.top_level_noted = true;
  return true;
}

void dispatch_miss_add_bridged(uint64_t instructions) { registry().bridged += instructions; }
uint64_t dispatch_miss_bridged_total() { return registry().bridged; }

std::vector<MissEntry> dispatch_miss_entries() {
  std::vector<MissEntry> out;
  out.reserve(registry().records.size());
  registry().records.for_each(
      [&](uint32_t pc, const MissRecord& rec) { out.push_back(MissEntry{pc, rec.thumb, rec.count}); });
  // Ascending PCs give the reports a stable order, and dispatch_miss_group_ranges relies on it.
  std::sort(out.begin(), out.end(), [](const MissEntry& a, const MissEntry& b) { return a.pc < b.pc; });
  return out;
}

// Splits sorted entries into consecutive ranges that together hold each entry once. The gap is
// measured between neighbours, not across the range. With max_gap 128 and min_count 3, same-mode
// PCs 0x08000100, 0x08000120, 0x080001A0 and 0x08000400 have gaps of 32, 128 and 608, giving [0,
// 3) as a candidate and [3, 4) as none. A change of mode also starts a new range.
std::vector<MissRange> dispatch_miss_group_ranges(const std::vector<MissEntry>& entries, uint32_t max_gap,
                                                  uint64_t min_count) {
  std::vector<MissRange> out;
  size_t i = 0;
  while (i < entries.size()) {
    size_t j = i + 1;
    while (j < entries.size() && entries[j].thumb == entries[i].thumb &&
           uint64_t(entries[j].pc) - entries[j - 1].pc <= max_gap)
      ++j;
    out.push_back(MissRange{i, j, (j - i) >= min_count});
    i = j;
  }
  return out;
}

std::string dispatch_miss_coverage_json() {
  const Registry& reg = registry();
  const HealStats hs = heal_stats();
  const std::vector<MissEntry> entries = dispatch_miss_entries();
  const std::vector<MissRange> ranges = dispatch_miss_group_ranges(entries, kMissRangeMaxGap, kMissRangeMinCount);
  size_t candidates = 0;
  const std::vector<bool> marks = candidate_marks(entries, ranges, &candidates);
  // A healed function counts against full static coverage even when the registry is empty, for
  // instance after a clear.
  const bool not_static = !reg.records.empty() || hs.healed != 0;

  // The identity texts are appended straight to the string, not through buf: 128 control
  // characters escape to 768 bytes, more than the 640 that buf holds.
  std::string out = "{\"ok\":true,\"program\":\"" + json_text(reg.program) + "\",\"code\":\"" + json_text(reg.code) +
                    "\",\"sha1\":\"" + json_text(reg.sha1) + "\"";
  char buf[640];
  std::snprintf(buf, sizeof buf,
                ",\"coverage\":\"%s\",\"enabled\":%s,\"distinct_misses\":%zu,\"interpreted_insns\":%" PRIu64
                ",\"healed_native\":%" PRIu64 ",\"native_calls\":%" PRIu64 ",\"inflight\":%" PRIu64
                ",\"failed\":%" PRIu64 ",\"jump_table_candidate_regions\":%zu,\"misses\":[",
                not_static ? "NOT_STATIC" : "FULLY_STATIC", heal_enabled() ? "true" : "false", reg.records.size(),
                reg.bridged, hs.healed, hs.native_calls, hs.inflight, hs.failed, candidates);
  out += buf;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MissEntry& e = entries[i];
    uint64_t calls = 0;
    const bool healed = heal_native_calls(e.pc, e.thumb, &calls);
    // The "bridged" field here is the PC's miss count, whereas "interpreted_insns" above is a
    // number of instructions. marks[i] matches entries[i] because both follow the same sorted
    // vector.
    std::snprintf(buf, sizeof buf,
                  "%s{\"pc\":\"0x%08X\",\"mode\":\"%s\",\"bridged\":%" PRIu64 ",\"healed\":%s,\"native_calls\":%" PRIu64
                  ",\"jump_table_candidate\":%s}",
                  i ? "," : "", e.pc, mode_name(e.thumb), e.count, healed ? "true" : "false", calls,
                  marks[i] ? "true" : "false");
    out += buf;
  }
  out += "]}";
  return out;
}

bool dispatch_miss_write_coverage(const char* path) {
  if (!path) return false;
  std::string error;
  if (!write_report_file(path, dispatch_miss_coverage_json() + "\n", &error)) {
    std::fprintf(stderr, "self_heal: could not open %s for the coverage summary\n", path);
    return false;
  }
  return true;
}

void dispatch_miss_write_proposal(const char* path) {
  const Registry& reg = registry();
  const HealStats hs = heal_stats();
  // With nothing to report, the function returns before the file step, so a fragment already at
  // path is left as it was.
  if (reg.records.empty() && hs.healed == 0) {
    std::printf("self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=0\n");
    std::fflush(stdout);
    return;
  }
  std::printf("self_heal_coverage=NOT_STATIC dispatch_misses=%zu interpreted_insns=%" PRIu64 " healed_native=%" PRIu64
              " native_calls=%" PRIu64 " inflight=%" PRIu64 " failed=%" PRIu64 "\n",
              reg.records.size(), reg.bridged, hs.healed, hs.native_calls, hs.inflight, hs.failed);
  const std::vector<MissEntry> entries = dispatch_miss_entries();
  const std::vector<MissRange> ranges = dispatch_miss_group_ranges(entries, kMissRangeMaxGap, kMissRangeMinCount);
  size_t candidates = 0;
  // Called for the count alone; the marks are dropped, since the fragment below reads the
  // candidate flag from each range.
  candidate_marks(entries, ranges, &candidates);
  if (!entries.empty())
    std::printf("  (the interpreter bridged %zu distinct PC(s) this session; see %s for [[extra_func]] / "
                "[[jump_table]] proposals — human-review + merge, never auto-merged)\n",
                entries.size(),
                !path ? "(none)" : platform::is_discard_target(path) ? "(none: the proposal is discarded)" : path);
  if (candidates != 0)
    std::printf("  %zu jump-table candidate region(s) flagged — prefer a sized [[jump_table]] over the per-PC "
                "[[extra_func]] runs.\n",
                candidates);
  for (const MissEntry& e : entries) {
    uint64_t calls = 0;
    const bool healed = heal_native_calls(e.pc, e.thumb, &calls);
    uint32_t offset = 0;
    const char* name = velmora::runtime_code_symbol(e.pc, &offset);
    std::printf("    bridged 0x%08X (%s) x%" PRIu64 "%s%s%s\n", e.pc, mode_name(e.thumb), e.count,
                healed ? " [HEALED->native]" : "", name ? " near " : "", name ? name : "");
  }
  std::fflush(stdout);
  // entries can be empty here when only the healed count was nonzero; the summary has then been
  // printed but there is nothing to propose.
  if (entries.empty() || !path) return;

  std::string frag =
      "# vantrel_master_misses.toml.frag — AUTO-GENERATED proposal.\n"
      "# These guest PCs were reached by runtime_dispatch with no generated\n"
      "# function and were bridged through the interpreter this session.\n"
      "# A HUMAN reviews these and merges the genuine ones into the binary's\n"
      "# config; this file is NEVER auto-merged (PRINCIPLES.md \"Never\n"
      "# auto-write game.toml\").\n"
      "#\n"
      "# Proposal shapes:\n"
      "#   [[extra_func]]  — a standalone missed function entry.\n"
      "#   [[jump_table]]  — flagged in a comment when a tight run of\n"
      "#       consecutive same-mode misses looks like a computed-jump\n"
      "#       switch's case targets. Sizing the table covers the whole\n"
      "#       switch in ONE entry; prefer it over the per-case [[extra_func]].\n"
      "# BIOS PCs (< 0x4000) belong in bios/gba_bios.toml; cart PCs in the\n"
      "# game's game.toml.\n";
  // The identity texts sit on comment lines, so they go through comment_text: a line break in a
  // title would otherwise end the comment and let the rest be read as TOML.
  frag += "#\n# game:  " + comment_text(reg.program) + "\n# code:  " + comment_text(reg.code) +
          "\n# sha1:  " + comment_text(reg.sha1) + "\n\n";
  char buf[1024];
  // The ranges cover the entries in order without overlap, so each PC gets exactly one
  // [[extra_func]] block, in ascending order.
  for (const MissRange& r : ranges) {
    const size_t size = size_t(r.end - r.first);
    // A candidate range gets an explanatory comment in front, yet its entries are still written
    // one by one below, with a hint in the note, so either form can be merged.
    if (r.candidate) {
      std::snprintf(buf, sizeof buf,
                    "# ── JUMP-TABLE CANDIDATE: %zu consecutive %s misses in [0x%08X, 0x%08X] ──\n"
                    "# Likely the case targets of a computed-jump switch the finder\n"
                    "# could not size. PREFER one sized [[jump_table]] over the %zu\n"
                    "# [[extra_func]] below: find the abs32 table base (the\n"
                    "# `ldr rT,[pc,#..]; add rT,index<<2; ldr/mov pc` dispatcher) and\n"
                    "# add `[[jump_table]] addr=<base> stride=4 count=<CMP bound> format=\"abs32\" "
                    "entries_mode=\"auto\"`.\n",
                    size, mode_name(entries[r.first].thumb), entries[r.first].pc, entries[r.end - 1].pc, size);
      frag += buf;
    }
    for (uint64_t i = r.first; i < r.end; ++i) {
      const MissEntry& e = entries[i];
      // The quoted note is built from fixed text and a number, so it needs no TOML escaping.
      std::snprintf(buf, sizeof buf,
                    "[[extra_func]]\naddr = 0x%08X\nmode = \"%s\"\nnote = \"proposed from self-heal miss-log; "
                    "bridged x%" PRIu64 "%s\"\n\n",
                    e.pc, mode_name(e.thumb), e.count,
                    r.candidate ? "; part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])" : "");
      frag += buf;
    }
  }
  std::string error;
  if (!write_report_file(path, frag, &error))
    std::fprintf(stderr, "self_heal: could not open %s for the miss proposal\n", path);
}

}  // namespace armv4t
