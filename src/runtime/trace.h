// Developer diagnostics of the runtime, all off unless the environment asks: a ring of the
// last 4,096 runtime events with abort triggers, a per-instruction fingerprint ring that
// can be saved as a "GFP1" file or CSV, symbol lookups, the cycle probe, the sampling
// profiler, and the idle-elision and scanline-timing exit reports.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

inline constexpr uint32_t RUNTIME_TRACE_DISPATCH = 1;
inline constexpr uint32_t RUNTIME_TRACE_EXCHANGE = 2;
inline constexpr uint32_t RUNTIME_TRACE_SWI = 3;
inline constexpr uint32_t RUNTIME_TRACE_MEM_WRITE = 4;
inline constexpr uint32_t RUNTIME_TRACE_BRANCH = 5;
inline constexpr uint32_t RUNTIME_TRACE_IRQ = 6;
inline constexpr uint32_t RUNTIME_TRACE_CALL = 7;
inline constexpr uint32_t RUNTIME_TRACE_MEM_READ = 8;

struct RuntimeTraceEntry {
  uint64_t seq;
  uint64_t cycles;
  uint32_t kind;
  uint32_t pc;
  uint32_t cpsr;
  uint32_t addr;
  uint32_t value;
  uint32_t aux;
  uint32_t r0, r1, r2, r3, r4, r5;
  uint32_t r12;
  uint32_t sp;
  uint32_t lr;
};

inline constexpr uint32_t kTraceRingSize = 4096;

extern uint32_t g_runtime_trace_enabled;
extern uint32_t g_runtime_insn_trace;

inline bool runtime_trace_enabled() { return g_runtime_trace_enabled != 0; }

const char* runtime_trace_kind_name(uint32_t kind);
void runtime_trace_event(uint32_t kind, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux);
bool runtime_trace_env_enabled();
// Session start: empties the ring and the fingerprint ring, zeroes the clock, re-reads the
// trace switches.
void runtime_trace_reset();
uint32_t runtime_trace_window(RuntimeTraceEntry* out, uint32_t n);
void runtime_trace_dump(uint32_t n);

// Symbols: sorted by address. Empty in the product; tools and tests may install tables.
struct RuntimeCodeSymbol {
  uint32_t address;
  const char* name;
};
struct RuntimeDataSymbol {
  uint32_t address;
  uint32_t size;  // 0 means 32
  const char* name;
};
void runtime_set_symbol_tables(const RuntimeCodeSymbol* bios, uint32_t bios_count,
                               const RuntimeCodeSymbol* code, uint32_t code_count,
                               const RuntimeDataSymbol* data, uint32_t data_count);
const char* runtime_code_symbol(uint32_t pc, uint32_t* out_offset);
const char* runtime_data_symbol(uint32_t addr, uint32_t* out_offset);

// Per-instruction fingerprints.
struct InsnFingerprint {
  uint64_t cycles;
  uint32_t pc;
  uint32_t cpsr;
  uint32_t r[16];
};
static_assert(sizeof(InsnFingerprint) == 80, "GFP1 record size");
inline constexpr uint32_t kInsnFpRingSize = 8388608;

void runtime_insn_fp();
uint32_t runtime_insn_fp_count();
void runtime_insn_fp_clear();
uint32_t runtime_insn_fp_cycles_at(uint32_t pc, uint32_t n, uint64_t* out);
uint32_t runtime_insn_fp_save(const char* path);
uint32_t runtime_insn_fp_write_csv(const char* path, uint32_t max);

// Sampling profiler of the guest PC.
void runtime_sampler_start_from_env();
void runtime_sample_report(const char* tag);
void runtime_sampler_stop();

// Cycle probe: prints clock accounting for events inside VELMORA_CYC_LO..VELMORA_CYC_HI.
extern const char* g_runtime_cycle_tag;
inline const char*& g_runtime_tick_label = g_runtime_cycle_tag;
void runtime_cycle_probe(const char* name, uint32_t cycles);
// -1 until the window was read, then 0 (off) or 1: keeps the per-tick test one load.
extern int g_runtime_cycle_probe_state;
inline void runtime_cycle_probe_note(const char* name, uint32_t cycles) {
  if (g_runtime_cycle_probe_state) runtime_cycle_probe(name, cycles);
}

// Scanline-render timing totals (switched by gba::g_phase_prof_enabled).
extern uint64_t g_phase_render_ns;
extern uint64_t g_phase_render_calls;

void runtime_idle_report();
void runtime_phase_report();

}  // namespace velmora
