// From guest address to generated host function: the dispatch tables, their cache, the
// dispatcher with its hooks and miss path, and the two ways of unwinding generated code.
#pragma once

#include <cstdint>

namespace gba {
class GbaBus;
}

namespace velmora {

inline constexpr uint32_t DISPATCH_FLAG_THUMB = 0x1;
inline constexpr uint32_t DISPATCH_FLAG_RESUME = 0x100;

using GuestHostFn = void (*)();

struct DispatchEntry {
  uint32_t guest_pc;
  uint32_t flags;
  GuestHostFn host_fn;
};

// Link-time symbols supplied by a table library (generated/ for the product, small
// hand-written sets in tests). Rows sorted by guest_pc, then flags, then host function.
extern const DispatchEntry kGameDispatchTable[];
extern const uint32_t kGameDispatchTableCount;
extern const DispatchEntry kBiosDispatchTable[];
extern const uint32_t kBiosDispatchTableCount;

// The tables the dispatcher searches: the linked ones above until a caller installs another
// set (a test runner or benchmark that links several generated sets and picks the one for
// the image it runs). Installing a set, or going back to the linked tables, empties the
// dispatch cache so no row of the previous set is taken again.
struct DispatchTableSet {
  const DispatchEntry* game;
  uint32_t game_count;
  const DispatchEntry* bios;
  uint32_t bios_count;
};
void runtime_install_dispatch_tables(const DispatchTableSet& set);
void runtime_use_linked_dispatch_tables();
const DispatchTableSet& runtime_dispatch_tables();
// True when neither table of the set in use has a row (every dispatch misses).
bool runtime_dispatch_tables_empty();

// What a generated set built for one image says about itself, so a program that links
// several can choose by the image's digest. `bios` sets hold BIOS-region rows.
struct GeneratedSet {
  const char* name;
  const char* image_sha1;  // lower-case hexadecimal SHA-1 of the image translated
  bool bios;
  const DispatchEntry* rows;
  uint32_t row_count;
};
// In a program that links several sets, the null-terminated list CMake writes for it.
extern const GeneratedSet* const kLinkedGeneratedSets[];
// The set of a null-terminated list translated from the image with this digest (and of this
// region), or null.
const GeneratedSet* runtime_generated_set_for(const GeneratedSet* const* list, const char* image_sha1, bool bios);

struct DispatchCacheSlot {
  const DispatchEntry* table;
  const DispatchEntry* row;
};
inline constexpr uint32_t kDispatchCacheSlots = 4096;
extern DispatchCacheSlot g_runtime_dispatch_cache[kDispatchCacheSlots];

extern uint32_t g_runtime_resume_pc;

// Hooks: empty in the product, part of the contract.
using RuntimeInterpHook = bool (*)(uint32_t pc, bool thumb);
using RuntimeRamCodeHook = int (*)(uint32_t pc, bool thumb);
extern RuntimeInterpHook g_runtime_interp_hook;
extern RuntimeRamCodeHook g_runtime_ram_code_hook;

// Multiplayer lock-step context; nothing in the product creates one.
struct LockstepIrqContinuation {
  uint32_t r0, r1, r2, r3, r12;
  uint32_t call_floor;
  uint32_t call_depth;
  uint32_t irq_returned_depth;
};
struct LockstepContext {
  int (*pre_dispatch)(uint32_t pc, bool thumb);
  int (*ram_target_check)(uint32_t pc, bool thumb);
  void (*ram_target_notice)(uint32_t pc);
  LockstepIrqContinuation continuations[64];
  uint32_t continuation_count;
};
extern LockstepContext* g_runtime_lockstep;

extern bool g_runtime_force_interp;
// Held set while the forced interpreter runs one instruction.
extern bool g_runtime_interp_step_active;
// While set, runtime_should_yield skips its interpretation predicate.
extern bool g_runtime_in_force_interp;

extern bool g_runtime_nothrow_yield;
extern bool g_runtime_redirect_pending;
extern uint32_t g_runtime_redirect_pc;

struct RuntimeDispatchYield {};

// Asked by a top-level bridged run that returned where the slice's next dispatch would only
// miss and bridge again at the same address (the run has checked that no halt, forced
// interpretation, interpretation predicate, hook, redirect, trace or generated code would
// take the next slice otherwise): true when the driver of the slices would do nothing
// between the two, having counted the slice as ended; the run then goes on in place.
// `again`: the run went on in place before and only ran code since that moved the clock
// short of the next hardware event and touched nothing outside work RAM, so of the
// driver's inputs only its own count (and a quit asked from outside) can have changed.
// Unset (the default, and for every driver but the session's loop): never. A plain function
// and its context: a run asks at every such return.
struct RuntimeSliceEndHook {
  bool (*ended)(void* context, bool again);
  void* context;
};
extern RuntimeSliceEndHook g_runtime_slice_end_hook;

// Services of the ARMv4T toolkit, installed by it (or by tests). The runtime calls only
// these; a missing dispatch-miss handler is fatal because the guest could not go on.
struct RuntimeToolkit {
  int (*interpreter_bridge)(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget);
  int (*call_healed)(uint32_t pc, bool thumb);
  void (*dispatch_miss)(uint32_t target);
  int (*force_interpret)();
  // Runs a function of the healed rows below (the overlay's own entry bookkeeping).
  void (*enter_healed)(GuestHostFn fn);
};

// Functions compiled at run time for ROM and BIOS code (self-heal), found by the dispatcher
// right after the static tables, in one flat look-up: a healed function costs a dispatch what
// a static row costs, with no miss-path work. RAM heals stay on the miss path, which checks
// their bytes first. `calls` counts the entries made through the row. Emulation thread only.
// A healed function is C built without exceptions: it never throws, so a call to it can be a
// jump from a function that may not let exceptions through.
using HealedFn = void (*)() noexcept;
void runtime_healed_insert(uint32_t pc, bool thumb, HealedFn fn, uint64_t* calls);
void runtime_healed_clear();

// The rows: open addressing on (pc << 1) | thumb, a power-of-two count at most half full.
struct RuntimeHealedRow {
  uint64_t key = ~uint64_t(0);  // all ones: free
  HealedFn fn = nullptr;
  uint64_t* calls = nullptr;
};
extern RuntimeHealedRow* g_runtime_healed_rows;  // null while there are none
extern uint64_t g_runtime_healed_mask;           // row count - 1
inline uint64_t runtime_healed_key(uint32_t pc, uint32_t thumb) { return (uint64_t(pc & ~1u) << 1) | thumb; }
inline RuntimeHealedRow* runtime_healed_slot(RuntimeHealedRow* rows, uint64_t mask, uint64_t key) {
  for (uint64_t i = ((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;; i = (i + 1) & mask)
    if (rows[i].key == key || rows[i].key == ~uint64_t(0)) return &rows[i];
}
// The row for (pc, thumb), or null. Inline: healed code asks on every branch it dispatches.
inline const RuntimeHealedRow* runtime_healed_row(uint32_t pc, uint32_t thumb) {
  RuntimeHealedRow* const rows = g_runtime_healed_rows;
  if (rows == nullptr) return nullptr;
  const RuntimeHealedRow* row = runtime_healed_slot(rows, g_runtime_healed_mask, runtime_healed_key(pc, thumb));
  return row->fn ? row : nullptr;
}
// The rows again while no static table has a row, else null: with nothing ahead of the rows
// in the dispatcher but the hooks, a branch out of healed code may take a row straight from
// here after testing the hooks alone. The rows never hold a work-RAM PC (RAM heals keep the
// miss path, which checks their bytes first).
extern RuntimeHealedRow* g_runtime_healed_rows_first;
// The row's function for (pc, thumb), or null; `calls`, when given, gets the row's counter.
GuestHostFn runtime_healed_find(uint32_t pc, bool thumb, uint64_t** calls = nullptr);
// The static tables have no rows (a build without generated code, or tests that removed them).
extern bool g_runtime_static_tables_empty;
void runtime_install_toolkit(const RuntimeToolkit& toolkit);
const RuntimeToolkit& runtime_toolkit();

void runtime_dispatch(uint32_t target);
void runtime_dispatch_exchange(uint32_t target);
const DispatchEntry* runtime_dispatch_lookup(const DispatchEntry* table, uint32_t count, uint32_t pc,
                                             uint32_t thumb);
bool runtime_has_native_entry(uint32_t pc, bool thumb);
bool runtime_yield_to_dispatcher();
bool runtime_take_redirect();
gba::GbaBus* runtime_active_bus();

// One instruction on the forced interpreter (the toolkit's service); 0 when none installed.
int runtime_run_force_interpret();

}  // namespace velmora
