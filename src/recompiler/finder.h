// Function discovery over one code image: from seeds, scan ARM and Thumb code linearly with
// the decoder, follow direct and resolved computed targets (jump tables included), and end
// with a sorted list of functions (extent, instruction set, targets, labels) for the C
// emitter. Everything lives in one EmitContext owned by one build on one thread; the finder
// keeps no state between builds and never reads outside the image it was given.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace armv4t {

// (address with bit 0 clear) * 2 + Thumb bit: the key of a code address in every map and set.
inline uint64_t finder_key(uint32_t pc, uint8_t thumb) {
  return (static_cast<uint64_t>(pc & ~1u) << 1) | (thumb ? 1u : 0u);
}

// A seed, and every pending target that becomes a work item.
struct FinderSeed {
  uint32_t pc = 0;
  uint8_t thumb = 0;
  std::string name;           // empty: named after its address
  uint32_t load_address = 0;  // image address of pc; 0: translate pc through the copies
  bool strict = false;        // the scan is discarded when it touches an excluded range
  bool keep = false;          // never clipped; inside another function it becomes a label
};

struct FinderWorkItem {
  FinderSeed seed;
  bool priority = false;  // inside the closure of the initial seeds
};

struct FoundFunction {
  uint32_t start = 0;
  uint32_t load_address = 0;  // image address of start
  uint8_t thumb = 0;
  std::string name;
  uint32_t end = 0;                // exclusive; end == start for an empty function
  std::vector<uint32_t> targets;   // same-set branch and call targets, in the order noted
  std::vector<uint32_t> labels;    // sorted; from keep merges and label-every-instruction
  bool merged = false;             // became a label of another function
};

struct ExcludedRange {
  uint32_t start = 0;
  uint32_t end = 0;  // exclusive
  std::string note;
};

// Code the guest copies out of the image: it runs at run_address, its bytes lie at
// load_address in the image.
struct CodeCopyMapping {
  uint32_t run_address = 0;
  uint32_t load_address = 0;
  uint32_t size = 0;
};

// r = reg << shift, with reg <= bound when bound_valid.
struct ScaledIndex {
  bool valid = false;
  uint8_t shift = 0;
  uint8_t reg = 0;
  bool bound_valid = false;
  uint32_t bound = 0;
};

// r = base + index * stride, base an address in the image, index <= bound when bound_valid.
struct TablePointer {
  bool valid = false;
  uint32_t base = 0;
  uint32_t stride = 0;
  bool bound_valid = false;
  uint32_t bound = 0;
};

// What the value tracking knows of one register during one scan.
struct RegisterFacts {
  bool const_valid = false;
  uint32_t const_value = 0;
  bool alias_valid = false;  // equals alias_base's value when the alias was made + offset
  uint8_t alias_base = 0;
  int32_t alias_offset = 0;
  bool bound_valid = false;  // value <= bound (unsigned) on the path scanned
  uint32_t bound = 0;
  ScaledIndex index;
  TablePointer table;
};

// A word a store left at base register + offset.
struct StackSlot {
  bool valid = false;
  uint8_t base = 0;
  int32_t offset = 0;
  uint32_t value = 0;
};

// A loaded table entry waiting in register reg for the transfer that uses it.
struct JumpTableWatch {
  bool armed = false;
  uint8_t reg = 0;
  uint32_t base = 0;
  uint32_t stride = 0;
  bool bounded = false;
  uint32_t count = 0;
};

// CMP Rn, #imm; lives for exactly one instruction.
struct CompareRecord {
  bool valid = false;
  uint8_t reg = 0;
  uint32_t imm = 0;
  uint32_t address = 0;
};

inline constexpr int kFinderStackSlots = 8;

struct ValueState {
  RegisterFacts regs[16];
  StackSlot slots[kFinderStackSlots];
  JumpTableWatch watch;
  CompareRecord compare;
};

// The bound that holds on arrival at a branch target.
struct BranchBound {
  uint8_t reg = 0;
  uint32_t bound = 0;
};

// Where the finder's two messages go (the worklist brake and the "[jt]" lines): standard
// error unless a caller hands its own sink. Receives whole lines with their newline.
using FinderLog = std::function<void(const std::string& line)>;

struct EmitContext {
  const uint8_t* image = nullptr;  // not owned
  uint64_t image_size = 0;
  uint32_t image_base = 0;
  std::vector<FinderSeed> seeds;
  std::vector<FoundFunction> functions;  // the result
  std::unordered_map<uint64_t, size_t> function_index;
  std::unordered_set<uint64_t> keep_set;
  // Jump-table state kept for the whole build.
  std::unordered_set<uint32_t> table_bases;
  std::unordered_map<uint32_t, BranchBound> branch_bounds;
  std::vector<ExcludedRange> excluded;
  std::vector<CodeCopyMapping> copies;
  std::unordered_set<uint32_t> drop_set;
  // Filled by the scan under way, turned into work items by finder_run.
  std::vector<FinderSeed> pending_targets;
  std::vector<FinderSeed> pending_literal_pointers;
  std::vector<FinderSeed> pending_pointer_entries;
  std::unordered_set<uint32_t> pointer_tables_seen;
  std::unordered_set<uint64_t> pointer_entry_keys;
  bool literal_pointer_seeds = true;
  bool label_every_instruction = false;
  uint32_t pointer_code_low = 0;   // pointer tables are examined only when low < high
  uint32_t pointer_code_high = 0;
  bool strict_scan = false;
  bool abort_scan = false;
  // The environment switches VELMORA_NO_JT and VELMORA_JT_REPORT as emit_context_init read
  // them; a caller may override them before finder_run.
  bool no_jump_tables = false;
  bool jump_table_report = false;
  // Work items at which discovery is taken to be running away and halts with a message.
  size_t worklist_brake = 2'000'000;
  FinderLog log;  // empty: standard error
  // The function being scanned and what the value tracking knows inside it.
  FoundFunction scan;
  int64_t scan_displacement = 0;  // image address - guest address of the scan
  ValueState values;
};

EmitContext emit_context_init(const uint8_t* image, uint64_t image_size, uint32_t image_base);

// Appends the seed; a keep seed's key also enters keep_set.
void finder_add_seed(EmitContext& ctx, const FinderSeed& seed);

// Discovers from the seeds and finishes `functions`: drop, sort (by start, ARM before Thumb
// at one address), clip, keep merge, labels. max_functions limits only work outside the
// closure of the initial seeds.
void finder_run(EmitContext& ctx, uint64_t max_functions);

// Scans one function and appends at most one record to `functions`.
void finder_scan(EmitContext& ctx, uint32_t pc, uint8_t thumb, const std::string& name,
                 uint32_t load_address, bool strict);

// Notes a target of the function being scanned: same set into its targets, the other set
// into pending_targets.
void finder_note_target(EmitContext& ctx, uint32_t address, uint8_t thumb);

// The record that starts at (pc, thumb) after finder_run, or null.
const FoundFunction* finder_function_at(const EmitContext& ctx, uint32_t pc, uint8_t thumb);

// True when some function of the result (after finder_run) holds the instruction at
// (pc, thumb): same set, start <= pc < end.
bool finder_covers(const EmitContext& ctx, uint32_t pc, uint8_t thumb);

// Writes one line through the context's log (standard error when it has none).
void finder_log(const EmitContext& ctx, const std::string& line);

}  // namespace armv4t
