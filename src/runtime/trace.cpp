/*
 * Diagnostics for the running guest, most of them switched on by environment variables and printed
 * to stderr. Events go into a ring of register snapshots, and memory and branch events are then
 * tested against abort triggers that dump the ring before the process ends. A second ring holds
 * one fingerprint per recorded instruction for lookup by pc and for binary or CSV export, while a
 * sampling thread counts the guest pc in a histogram. Dumps and sampler reports resolve addresses
 * through symbol tables that the host must install first. Records, samples and probe lines share
 * the guest clock and g_cpu, and the final reports run from atexit handlers.
 */
#include "runtime/trace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/env.h"
#include "common/file_io.h"
#include "common/ring.h"
#include "gba/io.h"
#include "gba/runtime_link.h"
#include "platform/platform.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"

namespace velmora {

uint32_t g_runtime_trace_enabled = runtime_trace_env_enabled() ? 1u : 0u;
uint32_t g_runtime_insn_trace = 0;
const char* g_runtime_cycle_tag = "gen";
// Negative means the probe window has not been read from the environment yet; runtime_cycle_probe
// then sets 0 for off or 1 for armed.
int g_runtime_cycle_probe_state = -1;
uint64_t g_phase_render_ns = 0;
uint64_t g_phase_render_calls = 0;

namespace {

common::Ring<RuntimeTraceEntry, kTraceRingSize> g_ring;
// Counts records stored since the last reset and goes on counting when the ring wraps, so a dump
// shows how far into the run an event lies.
uint32_t g_ring_seq = 0;

// Abort triggers, read from the environment at the first event that needs them.
struct TraceTriggers {
  bool loaded = false;
  bool abort_bios_write = false;
  std::optional<uint64_t> write_addr;
  std::optional<uint64_t> write_value;
  // Compared with g_runtime_vblank_starts, so writes before that many vblanks pass without an
  // abort. The default of 0 accepts the first one.
  uint64_t write_min_frame = 0;
  bool abort_read_high = false;
  // Kept apart from the count because a budget of 0 is a valid setting: it aborts at the first
  // branch.
  bool branch_budget_on = false;
  uint64_t branch_budget = 0;
  std::optional<uint64_t> branch_pc;
  // Used by the write-address trigger; the other triggers pass fixed depths to trace_abort.
  uint32_t dump_depth = 160;
};
TraceTriggers g_triggers;

// A numeric setting that is set but does not parse is reported once and ignored.
std::optional<uint64_t> env_number(const char* name, bool base0) {
  if (!common::env_is_set(name)) return std::nullopt;
  std::optional<uint64_t> v;
  if (base0) {
    v = common::env_u64_base0(name);
  } else {
    auto d = common::env_i64_decimal(name);
    // A negative number leaves v empty, so it is reported below like text that does not parse.
    if (d && *d >= 0) v = uint64_t(*d);
  }
  if (!v) std::fprintf(stderr, "runtime_trace: ignoring %s: not a valid number\n", name);
  return v;
}

void load_triggers() {
  TraceTriggers& t = g_triggers;
  // Starting from a fresh value drops limits left from an earlier load. The loaded flag is set
  // again at once so that the environment is read for one event and not for each.
  t = TraceTriggers{};
  t.loaded = true;
  t.abort_bios_write = common::env_is_set("VELMORA_ABORT_ON_BIOS_WRITE");
  t.write_addr = env_number("VELMORA_ABORT_ON_MEM_WRITE_ADDR", true);
  t.write_value = env_number("VELMORA_ABORT_ON_MEM_WRITE_VALUE", true);
  t.write_min_frame = env_number("VELMORA_ABORT_ON_MEM_WRITE_MIN_FRAME", true).value_or(0);
  t.abort_read_high = common::env_is_set("VELMORA_ABORT_ON_MEM_READ_HIGH");
  if (auto n = env_number("VELMORA_ABORT_AFTER_BRANCHES", false)) {
    t.branch_budget_on = true;
    t.branch_budget = *n;
  }
  t.branch_pc = env_number("VELMORA_ABORT_ON_BRANCH_PC", true);
  const uint64_t depth = env_number("VELMORA_TRACE_DUMP_DEPTH", true).value_or(0);
  // Unset, unreadable and 0 all give 160. The clamp to the ring size comes before the narrowing,
  // as a 64-bit depth such as 0x100000001 would otherwise be cut to 1.
  t.dump_depth = depth == 0 ? 160u : uint32_t(std::min<uint64_t>(depth, kTraceRingSize));
}

// The dump has to come first and be flushed, because std::abort runs no atexit handlers and need
// not flush open streams.
[[noreturn]] void trace_abort(uint32_t depth) {
  runtime_trace_dump(depth);
  std::fflush(stderr);
  std::abort();
}

// Builds the optional suffix for an address, with its own leading space. Without a name the result
// is an empty string, so callers can print it with %s in either case. Long names are cut to the
// buffer size.
void format_symbol(char* out, size_t size, const char* name, uint32_t offset) {
  if (name)
    std::snprintf(out, size, " <%s+0x%X>", name, offset);
  else
    out[0] = '\0';
}

const RuntimeCodeSymbol* g_bios_symbols = nullptr;
uint32_t g_bios_symbol_count = 0;
const RuntimeCodeSymbol* g_code_symbols = nullptr;
uint32_t g_code_symbol_count = 0;
const RuntimeDataSymbol* g_data_symbols = nullptr;
uint32_t g_data_symbol_count = 0;

// Finds the last entry whose address is at or below addr by binary search, so the table must be
// sorted by ascending address. With entries at 0x100 and 0x200, 0x1FF gives the first, 0x200 the
// second and 0x80 gives null.
template <typename T>
const T* greatest_not_above(const T* table, uint32_t count, uint32_t addr) {
  if (!table || count == 0) return nullptr;
  const T* end = table + count;
  const T* it = std::upper_bound(table, end, addr,
                                 [](uint32_t a, const T& e) { return a < e.address; });
  return it == table ? nullptr : it - 1;
}

// Fingerprint ring: allocated zeroed on the first record, kept until exit.
common::Ring<InsnFingerprint, kInsnFpRingSize> g_insn_fp_ring;

// Stores the lowest byte first whatever the host's byte order, which keeps saved files comparable
// between machines: 0x11223344 becomes 44 33 22 11.
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_u64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Sampling profiler.
std::atomic<bool> g_sampler_run{false};
std::thread* g_sampler_thread = nullptr;
// Filled by the sampler thread alone. It stays allocated after the thread is joined, as the exit
// report still reads it.
std::unordered_map<uint32_t, uint64_t>* g_samples = nullptr;

// Cycle probe window.
uint64_t g_probe_lo = 0;
// Upper end of the window, inclusive. Zero means that no window was asked for.
uint64_t g_probe_hi = 0;

}  // namespace

const char* runtime_trace_kind_name(uint32_t kind) {
  switch (kind) {
    case RUNTIME_TRACE_DISPATCH: return "dispatch";
    case RUNTIME_TRACE_EXCHANGE: return "exchange";
    case RUNTIME_TRACE_SWI: return "swi";
    case RUNTIME_TRACE_MEM_WRITE: return "mem_w";
    case RUNTIME_TRACE_BRANCH: return "branch";
    case RUNTIME_TRACE_IRQ: return "irq";
    case RUNTIME_TRACE_CALL: return "call";
    case RUNTIME_TRACE_MEM_READ: return "mem_r";
    default: return "unknown";
  }
}

bool runtime_trace_env_enabled() {
  if (common::env_on("VELMORA_RUNTIME_TRACE")) return true;
  // Setting one of these is enough to turn recording on, since a trigger is tested only when
  // events are recorded. The write value and minimum frame are not listed because they merely
  // narrow the write-address trigger.
  static const char* const kTriggers[] = {
      "VELMORA_TRACE_ON_DISPATCH_MISS", "VELMORA_ABORT_ON_BIOS_WRITE",
      "VELMORA_ABORT_ON_MEM_WRITE_ADDR", "VELMORA_ABORT_ON_MEM_READ_HIGH",
      "VELMORA_ABORT_AFTER_BRANCHES",   "VELMORA_ABORT_ON_BRANCH_PC"};
  for (const char* name : kTriggers)
    if (common::env_is_set(name)) return true;
  return false;
}

// Stores the event first and tests the triggers afterwards, so the event that causes an abort is
// itself in the dump. A record dropped for lack of storage does not keep the triggers from being
// tested.
void runtime_trace_event(uint32_t kind, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux) {
  if (!g_runtime_trace_enabled) return;
  if (RuntimeTraceEntry* slot = g_ring.push()) {  // no storage: the record is dropped
    RuntimeTraceEntry& e = *slot;
    e.seq = uint64_t(++g_ring_seq);
    e.cycles = g_runtime_cycles;
    e.kind = kind;
    e.pc = pc;
    e.cpsr = g_cpu.cpsr;
    e.addr = addr;
    e.value = value;
    e.aux = aux;
    e.r0 = g_cpu.R[0];
    e.r1 = g_cpu.R[1];
    e.r2 = g_cpu.R[2];
    e.r3 = g_cpu.R[3];
    e.r4 = g_cpu.R[4];
    e.r5 = g_cpu.R[5];
    e.r12 = g_cpu.R[12];
    e.sp = g_cpu.R[13];
    e.lr = g_cpu.R[14];
  }

  // The other kinds have no trigger, so they leave before the environment is read.
  if (kind != RUNTIME_TRACE_MEM_WRITE && kind != RUNTIME_TRACE_MEM_READ &&
      kind != RUNTIME_TRACE_BRANCH)
    return;
  if (!g_triggers.loaded) load_triggers();
  const TraceTriggers& t = g_triggers;
  if (kind == RUNTIME_TRACE_MEM_WRITE) {
    if (t.abort_bios_write && addr <= 0x3FFF) {
      std::fprintf(stderr,
                   "runtime_trace: generated BIOS-region write pc=0x%08X addr=0x%08X value=0x%08X "
                   "width=%u\n",
                   pc, addr, value, aux);
      trace_abort(96);
    }
    // The address must match exactly: a wider write that starts below the watched address and
    // covers it does not count. The value is compared only if one was given.
    if (t.write_addr && addr == uint32_t(*t.write_addr) &&
        g_runtime_vblank_starts >= t.write_min_frame &&
        (!t.write_value || value == uint32_t(*t.write_value))) {
      uint32_t pc_off = 0, addr_off = 0;
      char pc_sym[160], addr_sym[160];
      const char* pc_name = runtime_code_symbol(pc, &pc_off);
      const char* addr_name = runtime_data_symbol(addr, &addr_off);
      format_symbol(pc_sym, sizeof pc_sym, pc_name, pc_off);
      format_symbol(addr_sym, sizeof addr_sym, addr_name, addr_off);
      std::fprintf(stderr,
                   "runtime_trace: mem-write-addr abort pc=0x%08X%s addr=0x%08X%s value=0x%08X "
                   "width=%u (vblanks=%llu)\n",
                   pc, pc_sym, addr, addr_sym, value, aux,
                   static_cast<unsigned long long>(g_runtime_vblank_starts));
      trace_abort(t.dump_depth);
    }
  } else if (kind == RUNTIME_TRACE_MEM_READ) {
    if (t.abort_read_high && addr >= 0x0E000000u) {
      std::fprintf(stderr,
                   "runtime_trace: high mem-read abort pc=0x%08X addr=0x%08X value=0x%08X width=%u\n",
                   pc, addr, value, aux);
      trace_abort(160);
    }
  } else {
    if (t.branch_budget_on) {
      // The budget is the number of branches let through: with 2, the first two count it down to 0
      // and the third aborts. It is changed through g_triggers because t is a const view of the
      // same object.
      if (g_triggers.branch_budget > 0) {
        --g_triggers.branch_budget;
      } else {
        std::fprintf(stderr, "runtime_trace: branch abort at pc=0x%08X target=0x%08X\n", pc, addr);
        trace_abort(96);
      }
    }
    if (t.branch_pc && pc == uint32_t(*t.branch_pc)) {
      std::fprintf(stderr, "runtime_trace: branch-pc abort at pc=0x%08X target=0x%08X\n", pc, addr);
      trace_abort(160);
    }
  }
}

// Also sets the guest clock back to 0, so new records count cycles from the reset. Triggers
// already loaded are kept, including what is left of the branch budget.
void runtime_trace_reset() {
  g_ring.clear();
  g_ring_seq = 0;
  g_runtime_cycles = 0;
  g_runtime_trace_enabled = runtime_trace_env_enabled() ? 1u : 0u;
  g_runtime_insn_trace =
      common::env_on("VELMORA_INSN_TRACE") ? 1u : 0u;
  runtime_insn_fp_clear();
}

// The caller's array needs room for n entries. Returns 0 when tracing is off, even if older
// records are still in the ring.
uint32_t runtime_trace_window(RuntimeTraceEntry* out, uint32_t n) {
  if (!out || !g_runtime_trace_enabled) return 0;
  return g_ring.walk_newest(n, [&out](const RuntimeTraceEntry& e) { *out++ = e; });
}

void runtime_trace_dump(uint32_t n) {
  // Clamped before the heading is printed, so the heading gives the number of events that really
  // follow.
  n = std::min(n, g_ring.size());
  std::fprintf(stderr, "runtime_trace: last %u event(s)\n", n);
  g_ring.walk_newest(n, [](const RuntimeTraceEntry& e) {
    uint32_t pc_off = 0, addr_off = 0;
    char pc_sym[160], addr_sym[160];
    format_symbol(pc_sym, sizeof pc_sym, runtime_code_symbol(e.pc, &pc_off), pc_off);
    format_symbol(addr_sym, sizeof addr_sym, runtime_data_symbol(e.addr, &addr_off), addr_off);
    std::fprintf(stderr,
                 "  #%u %-8s pc=0x%08X%s cpsr=0x%08X addr=0x%08X%s value=0x%08X aux=0x%X r0=0x%08X "
                 "r1=0x%08X r2=0x%08X r3=0x%08X r4=0x%08X r5=0x%08X r12=0x%08X sp=0x%08X "
                 "lr=0x%08X\n",
                 uint32_t(e.seq), runtime_trace_kind_name(e.kind), e.pc, pc_sym, e.cpsr, e.addr,
                 addr_sym, e.value, e.aux, e.r0, e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
  });
}

// Keeps the pointers without copying, so the tables must outlive every later lookup and be sorted
// by address. A null table gets a count of 0 whatever the caller passed.
void runtime_set_symbol_tables(const RuntimeCodeSymbol* bios, uint32_t bios_count,
                               const RuntimeCodeSymbol* code, uint32_t code_count,
                               const RuntimeDataSymbol* data, uint32_t data_count) {
  g_bios_symbols = bios;
  g_bios_symbol_count = bios ? bios_count : 0;
  g_code_symbols = code;
  g_code_symbol_count = code ? code_count : 0;
  g_data_symbols = data;
  g_data_symbol_count = data ? data_count : 0;
}

// Resolves to the nearest symbol at or below pc, with no limit on the distance: a pc far past the
// last symbol still gets its name and a large offset. With a symbol at 0x08000100, 0x08000124
// gives offset 0x24. The offset is 0 when nothing is found.
const char* runtime_code_symbol(uint32_t pc, uint32_t* out_offset) {
  if (out_offset) *out_offset = 0;
  const RuntimeCodeSymbol* e = nullptr;
  // Without BIOS symbols a low pc falls through to the code table, which may still cover it.
  if (pc < 0x4000 && g_bios_symbol_count)
    e = greatest_not_above(g_bios_symbols, g_bios_symbol_count, pc);
  else
    e = greatest_not_above(g_code_symbols, g_code_symbol_count, pc);
  if (!e || !e->name) return nullptr;
  if (out_offset) *out_offset = pc - e->address;
  return e->name;
}

const char* runtime_data_symbol(uint32_t addr, uint32_t* out_offset) {
  if (out_offset) *out_offset = 0;
  const RuntimeDataSymbol* e = greatest_not_above(g_data_symbols, g_data_symbol_count, addr);
  if (!e || !e->name) return nullptr;
  // An entry of unknown size is taken to cover 32 bytes. For one at 0x02000000, 0x0200001F gives
  // offset 0x1F and 0x02000020 finds nothing.
  const uint32_t size = e->size ? e->size : 32;
  // The lookup returned an address not above addr, so the subtraction cannot wrap, whereas adding
  // the size to an address near the top of the range could.
  if (addr - e->address >= size) return nullptr;
  if (out_offset) *out_offset = addr - e->address;
  return e->name;
}

void runtime_insn_fp() {
  InsnFingerprint* f = g_insn_fp_ring.push();
  if (!f) {
    // Without storage the trace switches itself off, and this instruction leaves no record.
    g_runtime_insn_trace = 0;
    return;
  }
  f->cycles = g_runtime_cycles;
  f->pc = g_cpu.R[15];
  f->cpsr = g_cpu.cpsr;
  std::memcpy(f->r, g_cpu.R, sizeof f->r);
}

uint32_t runtime_insn_fp_count() { return g_insn_fp_ring.size(); }

void runtime_insn_fp_clear() { g_insn_fp_ring.clear(); }

// Collects the clock values of the first n records at pc, in the order the ring is walked, and
// returns how many were found.
uint32_t runtime_insn_fp_cycles_at(uint32_t pc, uint32_t n, uint64_t* out) {
  if (!out || n == 0) return 0;
  uint32_t found = 0;
  g_insn_fp_ring.walk([&](const InsnFingerprint& r) {
    if (r.pc == pc) out[found++] = r.cycles;
    // The limit is tested after storing, which is why n == 0 is turned away above; returning false
    // ends the walk once out is full.
    return found < n;
  });
  return found;
}

// Writes a 16-byte header and then fixed-size records, and returns the number of records, or 0
// when there is nothing to save or the write fails. A discard target returns the full count, so
// callers see success.
uint32_t runtime_insn_fp_save(const char* path) {
  const uint32_t count = g_insn_fp_ring.size();
  if (!path || count == 0) return 0;
  if (platform::is_discard_target(path)) return count;  // "NUL": nothing to keep
  // Written through a temporary file: a half-written fingerprint file would mislead a
  // comparison, and the ring can be hundreds of megabytes, so it goes out in chunks.
  const auto fill = [count](const common::SafeWriteSink& sink) {
    std::vector<uint8_t> buffer;
    buffer.reserve(65536);
    uint8_t header[16];
    std::memcpy(header, "GFP1", 4);
    // The record size and count let a reader check the layout and length before it trusts the
    // data.
    put_u32(header + 4, sizeof(InsnFingerprint));
    put_u64(header + 8, count);
    buffer.insert(buffer.end(), header, header + sizeof header);
    bool sunk = true;
    g_insn_fp_ring.walk([&](const InsnFingerprint& r) {
      // Fields are laid out one by one in a fixed byte order: 8 bytes of cycles, 4 of pc, 4 of
      // cpsr and 16 registers of 4, 80 bytes together. A new field in the struct needs a line here
      // too.
      uint8_t rec[sizeof(InsnFingerprint)];
      put_u64(rec, r.cycles);
      put_u32(rec + 8, r.pc);
      put_u32(rec + 12, r.cpsr);
      for (int k = 0; k < 16; ++k) put_u32(rec + 16 + 4 * k, r.r[k]);
      buffer.insert(buffer.end(), rec, rec + sizeof rec);
      // Sends the chunk when another record would not fit, so the buffer never has to grow. At a
      // capacity of 65536 and 80 bytes a record, the first chunk is the header plus 819 records.
      if (buffer.size() + sizeof rec > buffer.capacity()) {
        sunk = sink(buffer.data(), buffer.size());
        buffer.clear();
      }
      return sunk;
    });
    // Sends what is left after the last full chunk. After a failed chunk it is skipped and the
    // false result makes the whole save fail.
    return sunk && sink(buffer.data(), buffer.size());
  };
  std::string error;
  if (!common::safe_write_file_with(path, fill, &error)) {
    std::fprintf(stderr, "runtime_trace: could not write fingerprint file %s (%s)\n", path, error.c_str());
    return 0;
  }
  return count;
}

uint32_t runtime_insn_fp_write_csv(const char* path, uint32_t max) {
  const uint32_t count = g_insn_fp_ring.size();
  if (!path || count == 0) return 0;
  std::FILE* f = std::fopen(path, "w");
  if (!f) return 0;
  // A max of 0 asks for all records; a smaller max keeps the newest ones.
  const uint32_t take = (max == 0 || max > count) ? count : max;
  std::fputs("idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15\n", f);
  uint32_t i = 0;
  g_insn_fp_ring.walk_newest(take, [&](const InsnFingerprint& r) {
    std::fprintf(f, "%u,%llu,0x%08X,0x%08X", i++, static_cast<unsigned long long>(r.cycles), r.pc,
                 r.cpsr);
    for (int k = 0; k < 16; ++k) std::fprintf(f, ",0x%08X", r.r[k]);
    std::fputc('\n', f);
  });
  // The error flag must be read before fclose, after which the stream may no longer be used.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok ? take : 0;
}

void runtime_sampler_start_from_env() {
  if (!common::env_is_set("VELMORA_SAMPLE")) return;
  bool expected = false;
  // Only the call that flips the flag from false to true starts a thread; a second call while
  // sampling runs changes nothing.
  if (!g_sampler_run.compare_exchange_strong(expected, true)) return;
  // Must exist before the thread starts, because the loop writes to it straight away.
  g_samples = new std::unordered_map<uint32_t, uint64_t>();
  int64_t live = common::env_i64_decimal("VELMORA_SAMPLE_LIVE_SECONDS").value_or(0);
  g_sampler_thread = new std::thread([live] {
    using clock = std::chrono::steady_clock;
    auto next_report = clock::now() + std::chrono::seconds(live > 0 ? live : 0);
    while (g_sampler_run.load(std::memory_order_relaxed)) {
      const auto start = clock::now();
      // Read without a lock: a torn value only misplaces one sample.
      const uint32_t pc = reinterpret_cast<volatile uint32_t&>(g_cpu.R[15]);
      ++(*g_samples)[pc];
      if (live > 0 && start >= next_report) {
        // Runs on the sampler thread itself, so the map does not change while the report copies
        // it.
        runtime_sample_report("live");
        next_report = clock::now() + std::chrono::seconds(live);
      }
      // The wait is measured from the start of the pass, so the work done in it does not lengthen
      // the 250 microsecond period. That is at most about 4000 samples a second.
      std::this_thread::sleep_until(start + std::chrono::microseconds(250));
    }
  });
  std::atexit(runtime_sampler_stop);
}

void runtime_sample_report(const char* tag) {
  if (!g_samples) return;
  // Copied into a vector because a hash map cannot be sorted by count.
  std::vector<std::pair<uint32_t, uint64_t>> pairs(g_samples->begin(), g_samples->end());
  uint64_t total = 0;
  for (const auto& p : pairs) total += p.second;
  // Leaves before the percentages below would divide by zero.
  if (total == 0) return;
  std::sort(pairs.begin(), pairs.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  std::fprintf(stderr, "[sample] %s samples=%llu current_pc=0x%08X cpsr=0x%08X cycles=%llu",
               tag ? tag : "dump", static_cast<unsigned long long>(total), g_cpu.R[15], g_cpu.cpsr,
               static_cast<unsigned long long>(g_runtime_cycles));
  runtime_print_ppu_position(stderr);
  std::fputc('\n', stderr);
  const size_t shown = std::min<size_t>(pairs.size(), 30);
  for (size_t i = 0; i < shown; ++i) {
    uint32_t off = 0;
    char sym[160];
    format_symbol(sym, sizeof sym, runtime_code_symbol(pairs[i].first, &off), off);
    // Shares are taken of all samples and not just the 30 shown: 50 of 200 prints 25.00%.
    std::fprintf(stderr, "  0x%08X%s  %5.2f%%  (%llu)\n", pairs[i].first, sym,
                 100.0 * double(pairs[i].second) / double(total),
                 static_cast<unsigned long long>(pairs[i].second));
  }
  std::fflush(stderr);
}

// The order matters: the flag ends the loop, the join waits for the pass in progress, and only
// then is the map read for the last report. A further call finds no thread and just reports again.
void runtime_sampler_stop() {
  g_sampler_run.store(false);
  if (g_sampler_thread) {
    if (g_sampler_thread->joinable()) g_sampler_thread->join();
    delete g_sampler_thread;
    g_sampler_thread = nullptr;
  }
  runtime_sample_report("exit");
}

// Prints one line for a charge that starts inside the window. It has to be called before the
// cycles are added, since it shows the clock as it stands and adds the charge itself. With a
// window of 1000 to 2000, a charge at 2000 is printed and one at 2001 is not.
void runtime_cycle_probe(const char* name, uint32_t cycles) {
  if (g_runtime_cycle_probe_state < 0) {
    // Negative settings become 0 before the conversion to unsigned, which would turn -1 into a
    // huge bound.
    g_probe_lo = uint64_t(std::max<int64_t>(0, common::env_i64_decimal("VELMORA_CYC_LO").value_or(0)));
    g_probe_hi = uint64_t(std::max<int64_t>(0, common::env_i64_decimal("VELMORA_CYC_HI").value_or(0)));
    g_runtime_cycle_probe_state = g_probe_hi != 0 ? 1 : 0;
    gba::g_io_cpu_attention = 1;  // the inline charge leaves the probe to the full one
  }
  if (g_probe_hi == 0) return;
  if (g_runtime_cycles < g_probe_lo || g_runtime_cycles > g_probe_hi) return;
  std::fprintf(stderr, "[cycprobe] %-12s [%s] +%u  clk=%llu->%llu  pc=%08x cpsr=%08x\n", name,
               g_runtime_cycle_tag, cycles, static_cast<unsigned long long>(g_runtime_cycles),
               static_cast<unsigned long long>(g_runtime_cycles + cycles), g_cpu.R[15], g_cpu.cpsr);
}

void runtime_idle_report() {
  const IdleStats s = runtime_idle_stats();
  if (s.cycles == 0) return;
  std::fprintf(stderr,
               "[idle] elided %llu loop iterations (%llu cycles) over %llu skip ops across %zu "
               "site(s)\n",
               static_cast<unsigned long long>(s.iterations), static_cast<unsigned long long>(s.cycles),
               static_cast<unsigned long long>(s.skip_ops), static_cast<size_t>(s.sites));
}

void runtime_phase_report() {
  // With no calls counted the average is printed as 0 instead of dividing by zero.
  const double avg = g_phase_render_calls ? double(g_phase_render_ns) / double(g_phase_render_calls) : 0.0;
  std::fprintf(stderr, "[phase] render_scanline: %llu ns over %llu calls (avg %.1f ns/call)\n",
               static_cast<unsigned long long>(g_phase_render_ns),
               static_cast<unsigned long long>(g_phase_render_calls), avg);
}

namespace {
// Exit reports registered at static initialisation, as their switches ask.
struct ExitReports {
  // The idle report is registered unless the variable is exactly "0"; unset or empty leaves it on.
  // Handlers run in reverse order of registration, so the idle report comes before the phase
  // report.
  ExitReports() {
    if (gba::phase_prof_read_env()) std::atexit(runtime_phase_report);
    if (!common::env_is_set("VELMORA_IDLE_ELISION") ||
        common::env_get("VELMORA_IDLE_ELISION").value_or("") != "0")
      std::atexit(runtime_idle_report);
  }
};
// Exists for its constructor, which registers the reports during static initialisation.
ExitReports g_exit_reports;
}  // namespace

// Goes further than runtime_trace_reset: triggers and the probe window are forgotten and will be
// read from the environment again at their next use. Tracing stays off whatever the environment
// says, and the guest clock is left alone.
void runtime_trace_reset_for_tests() {
  g_triggers = TraceTriggers{};
  g_runtime_cycle_probe_state = -1;
  // Sends the next charge through runtime_tick_full instead of the inline path.
  gba::g_io_cpu_attention = 1;
  g_ring.release();
  g_ring_seq = 0;
  g_runtime_trace_enabled = 0;
  g_runtime_insn_trace = 0;
  runtime_insn_fp_clear();
  g_runtime_cycle_tag = "gen";
  g_phase_render_ns = g_phase_render_calls = 0;
  runtime_set_symbol_tables(nullptr, 0, nullptr, 0, nullptr, 0);
}

}  // namespace velmora
