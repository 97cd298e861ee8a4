#include "runtime/dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "gba/code_watch.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"

namespace velmora {

DispatchCacheSlot g_runtime_dispatch_cache[kDispatchCacheSlots];
uint32_t g_runtime_resume_pc = 0;
RuntimeInterpHook g_runtime_interp_hook = nullptr;
RuntimeRamCodeHook g_runtime_ram_code_hook = nullptr;
LockstepContext* g_runtime_lockstep = nullptr;
bool g_runtime_force_interp = false;
bool g_runtime_interp_step_active = false;
bool g_runtime_in_force_interp = false;
bool g_runtime_nothrow_yield = false;
bool g_runtime_redirect_pending = false;
uint32_t g_runtime_redirect_pc = 0;
RuntimeSliceEndHook g_runtime_slice_end_hook{};

namespace {

RuntimeToolkit g_toolkit{};

DispatchTableSet linked_tables() {
  return {kGameDispatchTable, kGameDispatchTableCount, kBiosDispatchTable, kBiosDispatchTableCount};
}

DispatchTableSet g_tables = linked_tables();

}  // namespace

RuntimeHealedRow* g_runtime_healed_rows = nullptr;
RuntimeHealedRow* g_runtime_healed_rows_first = nullptr;
uint64_t g_runtime_healed_mask = 0;
bool g_runtime_static_tables_empty = g_tables.game_count == 0 && g_tables.bios_count == 0;

namespace {

void clear_dispatch_cache() {
  for (auto& slot : g_runtime_dispatch_cache) slot = DispatchCacheSlot{};
}

// A direct index over one installed table (the BIOS's or the game's): for each 16-byte
// bucket of the guest addresses its rows span, the first row at or above the bucket's start.
// A look-up the row cache misses reads its bucket and scans the rows up to the next bucket's
// first (at most eight Thumb entries, in both states), with no search.
struct RegionIndex {
  const DispatchEntry* table = nullptr;
  uint32_t count = 0;
  uint32_t base = 0;
  std::vector<uint32_t> first;  // one per bucket, and one past the last
};
constexpr uint32_t kIndexShift = 4;
// 64 MiB of guest addresses (16 MiB of index): a wider span is left to the search.
constexpr uint64_t kIndexMaxBuckets = uint64_t(1) << 22;

// What the dispatcher builds from the installed tables and the healed code, in one place
// beside the globals generated code reads (g_runtime_dispatch_cache, g_runtime_healed_*).
struct DispatchCaches {
  RegionIndex index[2];  // the BIOS table's, the game table's
  bool index_built = false;
  // The healed rows: open addressing over a power-of-two array, never more than half full
  // (g_runtime_healed_rows publishes them).
  std::vector<RuntimeHealedRow> healed_rows;
  uint32_t healed_count = 0;
};
DispatchCaches g_caches;

// Whoever changes the rows or the static tables calls this.
void publish_healed_rows() {
  g_runtime_healed_rows = g_caches.healed_rows.empty() ? nullptr : g_caches.healed_rows.data();
  g_runtime_healed_mask = g_caches.healed_rows.empty() ? 0 : g_caches.healed_rows.size() - 1;
  g_runtime_healed_rows_first = g_runtime_static_tables_empty ? g_runtime_healed_rows : nullptr;
}

void build_index(RegionIndex& ix, const DispatchEntry* table, uint32_t count) {
  ix = RegionIndex{};
  if (table == nullptr || count == 0) return;
  const uint32_t base = table[0].guest_pc & ~((1u << kIndexShift) - 1);
  const uint64_t buckets = ((uint64_t(table[count - 1].guest_pc) - base) >> kIndexShift) + 1;
  if (buckets > kIndexMaxBuckets) return;
  ix.table = table;
  ix.count = count;
  ix.base = base;
  ix.first.resize(size_t(buckets) + 1);
  uint32_t row = 0;
  for (uint64_t b = 0; b <= buckets; ++b) {
    const uint64_t start = base + (b << kIndexShift);
    while (row < count && table[row].guest_pc < start) ++row;
    ix.first[size_t(b)] = row;
  }
}

void index_tables(const DispatchTableSet& set) {
  build_index(g_caches.index[0], set.bios, set.bios_count);
  build_index(g_caches.index[1], set.game, set.game_count);
  g_caches.index_built = true;
}

const RegionIndex* index_of(const DispatchEntry* table, uint32_t count) {
  if (!g_caches.index_built) index_tables(g_tables);  // the tables linked in, before any install
  for (const RegionIndex& ix : g_caches.index)
    if (ix.table == table && ix.count == count && table != nullptr) return &ix;
  return nullptr;
}

inline uint32_t cache_slot(uint32_t pc, uint32_t thumb) {
  return (((pc >> 12) ^ (pc >> 1)) & (kDispatchCacheSlots - 1)) ^ thumb;
}

inline uint32_t row_thumb(const DispatchEntry& row) { return (row.flags & 0xFFu) ? 1u : 0u; }
inline bool row_resume(const DispatchEntry& row) { return (row.flags & 0xFF00u) != 0; }

// The row the cache holds for (table, pc, thumb), or null.
inline const DispatchEntry* cached_row(const DispatchCacheSlot& slot, const DispatchEntry* table, uint32_t pc,
                                       uint32_t thumb) {
  const DispatchEntry* row = slot.row;
  return slot.table == table && row && row->guest_pc == pc && row_thumb(*row) == thumb ? row : nullptr;
}

[[noreturn, gnu::noinline]] void fail_lockstep_interpretation() {
  throw std::logic_error("multiplayer requires native dispatch coverage");
}

[[noreturn, gnu::noinline]] void fatal_no_miss_handler(uint32_t target) {
  std::fprintf(stderr,
               "runtime_arm: dispatch miss at 0x%08X (%s) and no miss handler is installed\n",
               target & ~1u, (g_cpu.cpsr & kCpsrThumb) ? "Thumb" : "ARM");
  runtime_trace_dump(96);
  std::fflush(stderr);
  std::abort();
}

// The cold paths stay out of runtime_dispatch's own frame: with no stack data of its own
// (the sanitizers give such data guard zones) its last call, into the function it found,
// stays a sibling call and the host stack stays flat across dispatched branches.
[[gnu::noinline]] void dispatch_miss(uint32_t target, uint32_t pc, bool thumb) {
  if (g_toolkit.call_healed && g_toolkit.call_healed(pc, thumb)) return;
  if (g_runtime_lockstep) {
    char text[96];
    std::snprintf(text, sizeof text, "multiplayer native dispatch entry is missing: %08x (%s)", pc,
                  thumb ? "Thumb" : "ARM");
    throw std::logic_error(text);
  }
  if (!g_toolkit.dispatch_miss) fatal_no_miss_handler(target);
  g_toolkit.dispatch_miss(target);
}

}  // namespace

void runtime_install_toolkit(const RuntimeToolkit& toolkit) { g_toolkit = toolkit; }

void runtime_install_dispatch_tables(const DispatchTableSet& set) {
  g_tables = set;
  g_runtime_static_tables_empty = set.game_count == 0 && set.bios_count == 0;
  publish_healed_rows();
  clear_dispatch_cache();
  index_tables(set);
  // The interpreter's decoded blocks end where generated code begins: under other tables
  // they would end elsewhere.
  gba::code_watch_invalidate_all();
}

void runtime_use_linked_dispatch_tables() { runtime_install_dispatch_tables(linked_tables()); }

const DispatchTableSet& runtime_dispatch_tables() { return g_tables; }

const GeneratedSet* runtime_generated_set_for(const GeneratedSet* const* list, const char* image_sha1, bool bios) {
  for (; list && *list; ++list)
    if ((*list)->bios == bios && std::strcmp((*list)->image_sha1, image_sha1) == 0) return *list;
  return nullptr;
}

bool runtime_dispatch_tables_empty() { return g_runtime_static_tables_empty; }

const RuntimeToolkit& runtime_toolkit() { return g_toolkit; }

const DispatchEntry* runtime_dispatch_lookup(const DispatchEntry* table, uint32_t count, uint32_t pc,
                                             uint32_t thumb) {
  DispatchCacheSlot& slot = g_runtime_dispatch_cache[cache_slot(pc, thumb)];
  if (const DispatchEntry* cached = cached_row(slot, table, pc, thumb)) return cached;
  if (!table) return nullptr;
  if (const RegionIndex* ix = index_of(table, count)) {
    const uint32_t bucket = (pc - ix->base) >> kIndexShift;  // below the base: wraps past the end
    if (size_t(bucket) + 1 >= ix->first.size()) return nullptr;
    for (uint32_t i = ix->first[bucket], end = ix->first[bucket + 1]; i < end; ++i) {
      if (table[i].guest_pc == pc && row_thumb(table[i]) == thumb) {
        slot.table = table;
        slot.row = &table[i];
        return &table[i];
      }
    }
    return nullptr;
  }
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (table[mid].guest_pc < pc)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (uint32_t i = lo; i < count && table[i].guest_pc == pc; ++i) {
    if (row_thumb(table[i]) == thumb) {
      slot.table = table;
      slot.row = &table[i];
      return &table[i];
    }
  }
  return nullptr;
}

namespace {

// Everything runtime_dispatch does: the redirect, the trace, the hooks, the search behind the
// row cache, healed code and the miss path.
[[gnu::noinline]] void dispatch_full(uint32_t target) {
  if (g_runtime_redirect_pending) {
    g_cpu.R[15] = g_runtime_redirect_pc;
    return;
  }
  const uint32_t pc = target & ~1u;
  if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_DISPATCH, pc, target, 0, 0);
  const uint32_t thumb = (g_cpu.cpsr >> 5) & 1u;

  if (g_runtime_lockstep && g_runtime_lockstep->pre_dispatch &&
      g_runtime_lockstep->pre_dispatch(pc, thumb != 0))
    return;
  if (g_runtime_interp_hook && g_runtime_interp_hook(pc, thumb != 0)) {
    if (g_runtime_lockstep) fail_lockstep_interpretation();
    if (!g_toolkit.interpreter_bridge) fatal_no_miss_handler(target);
    g_toolkit.interpreter_bridge(pc, thumb != 0, 0, 0);
    return;
  }
  if (g_runtime_ram_code_hook && target >= 0x02000000u && target <= 0x03FFFFFFu) {
    bool use_hook = true;
    if (g_runtime_lockstep) {
      if (g_runtime_lockstep->ram_target_check && !g_runtime_lockstep->ram_target_check(pc, thumb != 0))
        use_hook = false;
      else if (g_runtime_lockstep->ram_target_notice)
        g_runtime_lockstep->ram_target_notice(pc);
    }
    if (use_hook) {
      const bool saved = g_runtime_nothrow_yield;
      g_runtime_nothrow_yield = false;
      const int handled = g_runtime_ram_code_hook(pc, thumb != 0);
      g_runtime_nothrow_yield = saved;
      if (handled) return;
    }
  }

  // The row cache answers almost every dispatch: its test stays in this frame, the search
  // behind it does not.
  const bool bios = target < 0x4000u;
  const DispatchEntry* const table = bios ? g_tables.bios : g_tables.game;
  const DispatchEntry* row = cached_row(g_runtime_dispatch_cache[cache_slot(pc, thumb)], table, pc, thumb);
  if (!row) row = runtime_dispatch_lookup(table, bios ? g_tables.bios_count : g_tables.game_count, pc, thumb);
  if (row) {
    g_runtime_resume_pc = row_resume(*row) ? pc : 0u;
    row->host_fn();
    return;
  }
  // Multiplayer lock-step leaves generated code by throwing, which must never cross an
  // overlay frame: there the miss path sends healed code to the interpreter.
  const RuntimeHealedRow* const healed = runtime_healed_row(pc, thumb);
  if (healed && g_toolkit.enter_healed && !g_runtime_lockstep) {
    ++*healed->calls;
    g_runtime_resume_pc = 0;
    g_toolkit.enter_healed(healed->fn);
    return;
  }
  dispatch_miss(target, pc, thumb != 0);
}

}  // namespace

// Almost every dispatch finds nothing pending or traced, no hook (the product installs none)
// and a row the cache holds: that case is one test of all five, the cache probe and the jump
// into the row's function.
// Cost 44 host insns per dispatch on cpu_bench, 4.9 host/guest insns (tools/callgrind_native.sh, a -g build, by line).
void runtime_dispatch(uint32_t target) {
  const uintptr_t hooks = reinterpret_cast<uintptr_t>(g_runtime_lockstep) |
                          reinterpret_cast<uintptr_t>(g_runtime_interp_hook) |
                          reinterpret_cast<uintptr_t>(g_runtime_ram_code_hook);
  if ((hooks | uintptr_t(g_runtime_redirect_pending) | g_runtime_trace_enabled) == 0) {
    const uint32_t pc = target & ~1u;
    const uint32_t thumb = (g_cpu.cpsr >> 5) & 1u;
    const DispatchEntry* const table = target < 0x4000u ? g_tables.bios : g_tables.game;
    if (const DispatchEntry* row = cached_row(g_runtime_dispatch_cache[cache_slot(pc, thumb)], table, pc, thumb)) {
      g_runtime_resume_pc = row_resume(*row) ? pc : 0u;
      row->host_fn();
      return;
    }
  }
  dispatch_full(target);
}

void runtime_healed_insert(uint32_t pc, bool thumb, HealedFn fn, uint64_t* calls) {
  if (!fn || !calls || pc - 0x02000000u < 0x02000000u) return;
  if ((g_caches.healed_count + 1) * 2 > g_caches.healed_rows.size()) {
    std::vector<RuntimeHealedRow> old = std::move(g_caches.healed_rows);
    g_caches.healed_rows.assign(old.empty() ? 256 : old.size() * 2, RuntimeHealedRow{});
    for (const RuntimeHealedRow& r : old)
      if (r.fn) *runtime_healed_slot(g_caches.healed_rows.data(), g_caches.healed_rows.size() - 1, r.key) = r;
  }
  const uint64_t key = runtime_healed_key(pc, thumb ? 1u : 0u);
  RuntimeHealedRow* slot = runtime_healed_slot(g_caches.healed_rows.data(), g_caches.healed_rows.size() - 1, key);
  if (!slot->fn) ++g_caches.healed_count;
  *slot = RuntimeHealedRow{key, fn, calls};
  publish_healed_rows();
}

void runtime_healed_clear() {
  g_caches.healed_rows.clear();
  g_caches.healed_count = 0;
  publish_healed_rows();
}

GuestHostFn runtime_healed_find(uint32_t pc, bool thumb, uint64_t** calls) {
  const RuntimeHealedRow* row = runtime_healed_row(pc, thumb ? 1u : 0u);
  if (row && calls) *calls = row->calls;
  return row ? row->fn : nullptr;
}

void runtime_dispatch_exchange(uint32_t target) {
  if (target & 1u)
    g_cpu.cpsr |= kCpsrThumb;
  else
    g_cpu.cpsr &= ~kCpsrThumb;
  if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_EXCHANGE, target & ~1u, target, 0, 0);
  runtime_dispatch(target);
}

bool runtime_has_native_entry(uint32_t pc, bool thumb) {
  pc &= ~1u;
  const uint32_t t = thumb ? 1u : 0u;
  const DispatchEntry* row = pc <= 0x3FFFu ? runtime_dispatch_lookup(g_tables.bios, g_tables.bios_count, pc, t)
                                            : runtime_dispatch_lookup(g_tables.game, g_tables.game_count, pc, t);
  return row != nullptr;
}

bool runtime_yield_to_dispatcher() {
  if (!g_runtime_nothrow_yield) throw RuntimeDispatchYield{};
  g_runtime_redirect_pc = g_cpu.R[15];
  g_runtime_redirect_pending = true;
  return true;
}

bool runtime_take_redirect() {
  if (!g_runtime_redirect_pending) return false;
  g_cpu.R[15] = g_runtime_redirect_pc;
  return true;
}

gba::GbaBus* runtime_active_bus() { return g_runtime_bus; }

int runtime_run_force_interpret() {
  return g_toolkit.force_interpret ? g_toolkit.force_interpret() : 0;
}

void runtime_dispatch_reset_for_tests() {
  g_tables = linked_tables();
  g_runtime_static_tables_empty = g_tables.game_count == 0 && g_tables.bios_count == 0;
  g_caches.index_built = false;
  clear_dispatch_cache();
  g_runtime_resume_pc = 0;
  g_runtime_interp_hook = nullptr;
  g_runtime_ram_code_hook = nullptr;
  g_runtime_lockstep = nullptr;
  g_runtime_force_interp = false;
  g_runtime_interp_step_active = false;
  g_runtime_in_force_interp = false;
  g_runtime_nothrow_yield = false;
  g_runtime_redirect_pending = false;
  g_runtime_redirect_pc = 0;
  g_runtime_slice_end_hook = {};
  g_toolkit = RuntimeToolkit{};
  runtime_healed_clear();
}

}  // namespace velmora
