// One guest instruction at g_cpu.R[15] on the reference interpreter: the shared body of the
// interpreter bridge (where no block can run) and forced interpretation, and what both share
// with the bridge's block runs. g_cpu is the state of record: it is copied into the
// interpreter's register file for the instruction and back before anything else (SWI entry,
// the clock, an interrupt) can look at it.
#pragma once

#include <cstdint>
#include <cstring>

#include "armv4t/block_cache.h"
#include "armv4t/bridge.h"
#include "armv4t/bridge_tick.h"
#include "armv4t/decode_cache.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interrupts.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/yield.h"

namespace armv4t {

// Decoded instructions shared by both interpretation paths (allocated on first use).
DecodeCache& bridge_decode_cache();
// Decoded blocks of the bridge (allocated on first use).
BlockCache& bridge_block_cache();

// What the loop needs to know of the instruction that ran, copied before the clock charge
// (an interrupt taken there may decode other code over the record it came from).
struct RanInsn {
  uint32_t pc;
  uint32_t target;  // branches
  uint16_t type;
  uint8_t flags;    // BlockInsnFlags
};

inline RanInsn ran_insn(const DecodedInsn& insn, uint8_t flags) { return {insn.pc, insn.target, insn.type, flags}; }

// The last back-edge seen by the elision's filter and the registers then: the runtime's
// elision only acts on a loop whose registers stay the same and whose pass has at most one
// activity (the poll of a register), so a loop that changes its registers, or reaches I/O
// more than once a pass twice running (most loops), is not offered at all, which spares the
// runtime's own bookkeeping on every pass. Once a loop was offered with its registers the
// same, its next pass is offered whatever a hardware event or an interrupt did to it, as
// generated code offers every pass: the runtime starts over from that pass, and the loop is
// elided as soon after the event as in generated code. The runtime checks every condition
// again itself.
struct BackedgeFilter {
  uint32_t target = 0;
  uint32_t regs[15] = {};
  uint32_t cpsr = 0;
  uint64_t activity = 0;
  bool was_quiet = false;     // the previous pass had at most one activity
  bool offered_same = false;  // the previous pass was offered with the registers unchanged
};
extern BackedgeFilter g_bridge_backedge;

inline bool bridge_backedge_candidate(const RanInsn& insn) {
  return insn.type == kInsnB && insn.target <= insn.pc && insn.pc - insn.target <= kIdleLoopMaxBytes;
}

// Records the registers at a back-edge to `target`; true when the pass is offered to the
// runtime: its registers equal those of the previous back-edge, which was to the same
// target, and that pass or this one had at most one activity; or the previous pass was
// offered so.
inline bool bridge_backedge_repeats(uint32_t target, const uint32_t* regs, uint32_t cpsr) {
  BackedgeFilter& f = g_bridge_backedge;
  const uint64_t activity = velmora::g_runtime_activity;
  const bool quiet = activity - f.activity <= 1;
  const bool was_quiet = f.was_quiet;
  const bool grace = f.offered_same && f.target == target;
  f.activity = activity;
  f.was_quiet = quiet;
  bool same = f.target == target && f.cpsr == cpsr;
  for (int i = 0; i < 15 && same; ++i) same = f.regs[i] == regs[i];
  if (!same) {
    f.target = target;
    f.cpsr = cpsr;
    std::memcpy(f.regs, regs, sizeof f.regs);
  }
  const bool offer = grace || (same && (quiet || was_quiet));
  f.offered_same = offer && same;
  return offer;
}

// After a taken branch: a short backward one is a loop's back-edge (g_cpu written back).
inline void bridge_note_backedge(const RanInsn& insn) {
  using namespace velmora;
  if (g_idle_elision_enabled && bridge_backedge_candidate(insn) &&
      bridge_backedge_repeats(insn.target, g_cpu.R, g_cpu.cpsr))
    runtime_idle_backedge(insn.target);
}

// Times a bridged run gave control back at a yield point; lets an outer run notice that a
// run nested under a SWI yielded.
extern uint64_t g_bridge_yields;

[[noreturn]] void bridge_report_unexecutable(uint8_t result, uint32_t pc, uint32_t word, bool forced,
                                             uint32_t miss_pc);

// CPSR word <-> the interpreter's flag byte and mode (N31 Z30 C29 V28 I7 F6 T5 mode); by
// table, as they run once or twice per interpreted instruction.
static_assert(kFlagN == 1 && kFlagZ == 2 && kFlagC == 4 && kFlagV == 8 && kFlagI == 16 && kFlagF == 32 &&
              kFlagT == 64);

// CPSR bits of each flag byte (bit 7 of the byte is never set).
inline constexpr auto kBridgeFlagsToCpsr = [] {
  struct Table {
    uint32_t v[128];
  } t{};
  for (uint32_t f = 0; f < 128; ++f) {
    t.v[f] = ((f & kFlagN) << 31) | ((f & kFlagZ) << 29) | ((f & kFlagC) << 27) | ((f & kFlagV) << 25) |
             ((f & kFlagI) << 3) | ((f & kFlagF) << 1) | ((f & kFlagT) >> 1);
  }
  return t;
}();

// Flag bits of CPSR bits 28-31 (N Z C V) and of CPSR bits 5-7 (T F I).
inline constexpr uint8_t kBridgeNzcvFlags[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
inline constexpr uint8_t kBridgeTfiFlags[8] = {0, 64, 32, 96, 16, 80, 48, 112};

inline uint32_t bridge_cpsr_compose(const InterpCpu& cpu) {
  return kBridgeFlagsToCpsr.v[cpu.flags & 127u] | (cpu.mode & 0x1Fu);
}

inline void bridge_cpsr_split(InterpCpu& cpu, uint32_t cpsr) {
  cpu.flags = static_cast<uint8_t>(kBridgeNzcvFlags[cpsr >> 28] | kBridgeTfiFlags[(cpsr >> 5) & 7u]);
  cpu.thumb = (cpsr & 0x20u) != 0;
  cpu.mode = static_cast<uint8_t>(cpsr & 0x1Fu);
}

// The interpreter's view of g_cpu kept across instructions. g_cpu stays the state of
// record: registers and CPSR are written back after every instruction that runs alone and
// at the end of every chain of blocks (before anything outside the interpreter can look at
// them), the banked registers when an instruction can have changed them. The view is refilled in full
// whenever something outside the interpreter may have written g_cpu: an interrupt entry
// (counted by the runtime), a SWI, a new frame (the present hook runs then), or a caller
// that marks it stale.
struct BridgeView {
  InterpCpu cpu;
  uint64_t irq_entries;
  uint64_t vblanks;
  bool fresh;
};

inline void bridge_view_invalidate(BridgeView& v) { v.fresh = false; }

inline void bridge_view_sync(BridgeView& v) {
  using namespace velmora;
  if (v.fresh && v.irq_entries == g_runtime_irq_entries && v.vblanks == g_runtime_vblank_starts) {
    // Only R15 and the T bit can have been moved by the caller since the last write-back.
    v.cpu.R[15] = g_cpu.R[15];
    const bool t = (g_cpu.cpsr & kCpsrThumb) != 0;
    v.cpu.thumb = t;
    v.cpu.flags = static_cast<uint8_t>(t ? (v.cpu.flags | kFlagT) : (v.cpu.flags & ~kFlagT));
    return;
  }
  bridge_cpu_to_interpreter(g_cpu, v.cpu);
  v.irq_entries = g_runtime_irq_entries;
  v.vblanks = g_runtime_vblank_starts;
  v.fresh = true;
}

// Skips runtime_should_yield when none of its inputs can make it do anything: it runs only
// when the guest is in the BIOS (latch), the attention word has a bit set (a switch, the
// break address, the frame limit, a request from another thread), the CPU is halted, or a
// new VBlank may be waiting for a User/System-mode boundary outside any interrupt (the count
// or that eligibility changed since the last call). Otherwise its answer is known to be "no".
struct YieldFilter {
  uint64_t vblanks;
  bool eligible;
  bool primed;
};

// The hang watchdog switch: -1 until read from the environment, then 0 or 1.
extern int g_bridge_watchdog_state;
bool bridge_watchdog_load();
inline bool bridge_watchdog_on() {
  return g_bridge_watchdog_state < 0 ? bridge_watchdog_load() : g_bridge_watchdog_state != 0;
}

inline bool bridge_should_yield(YieldFilter& f, const gba::GbaBus& bus) {
  using namespace velmora;
  const uint32_t pc = g_cpu.R[15];
  const bool eligible = g_runtime_irq_depth == 0 && runtime_mode_is_user_or_system(g_cpu.cpsr);
  if (f.primed && g_runtime_attention.load(std::memory_order_relaxed) == 0 && pc >= 0x4000u &&
      !bus.io.halt_requested && f.vblanks == g_runtime_vblank_starts && f.eligible == eligible)
    return false;
  f.primed = true;
  f.vblanks = g_runtime_vblank_starts;
  f.eligible = eligible;
  return runtime_should_yield();
}

// Instruction words come straight from work RAM, ROM or the BIOS in place; everything else
// through the console bus itself (ROM mapper, GPIO window, BIOS protection), never through
// the accessors, so a fetch has no accessor side effects.
inline uint32_t bridge_fetch(gba::GbaBus& bus, uint32_t pc, bool thumb) {
  const uint32_t top = pc >> 24;
  const uint8_t* ram = nullptr;
  uint32_t offset = 0;
  if (top == 0x03) {
    ram = bus.iwram;
    offset = pc & (gba::kIwramSize - 1);
  } else if (top == 0x02) {
    ram = bus.ewram;
    offset = pc & (gba::kEwramSize - 1);
  }
  if (ram) {
    if (thumb) return uint32_t(ram[offset]) | uint32_t(ram[offset + 1]) << 8;
    uint32_t w;
    std::memcpy(&w, ram + offset, 4);
    return w;
  }
  return gba::bus_fetch(bus, pc, thumb);
}

// Executes the instruction at g_cpu.R[15] with memory reached through `mem`, then enters
// the SWI or charges the cycles. Returns the interpreter's result (0-3); an instruction it
// cannot execute is fatal.
// `ran` (optional) receives the facts of the instruction that ran (its flags only when it
// wrote the PC and `ran_flags` asks for them).
[[gnu::always_inline]] inline uint8_t bridge_step(BridgeView& view, gba::GbaBus& bus, Bus& mem, DecodeCache& cache,
                           const char* tick_label, bool forced, uint32_t miss_pc,
                           RanInsn* ran = nullptr, bool ran_flags = false) {
  using namespace velmora;
  bridge_view_sync(view);
  InterpCpu& cpu = view.cpu;
  const bool thumb = cpu.thumb;
  const uint32_t pc = cpu.R[15] & (thumb ? ~1u : ~3u);
  cpu.R[15] = pc;
  g_cpu.R[15] = pc;
  bus.bios_readable = pc < 0x4000u ? 1 : 0;
  if (g_runtime_insn_trace) runtime_insn_fp();
  const uint32_t word = bridge_fetch(bus, pc, thumb);
  const DecodedInsn& insn = decode_cache_lookup(cache, word, pc, thumb);

  const uint8_t old_mode = cpu.mode;
  uint32_t cycles = 0;
  const uint8_t r = armv4t_interp_execute(cpu, mem, insn, &cycles);
  if (r >= kInterpUndefined) [[unlikely]] {
    bridge_report_unexecutable(r, pc, word, forced, miss_pc);
  }
  // Only a write of the PC needs the flags (is it a return?).
  if (ran) *ran = ran_insn(insn, ran_flags && r == kInterpPcWritten ? block_insn_flags(insn) : 0);
  std::memcpy(g_cpu.R, cpu.R, sizeof g_cpu.R);
  g_cpu.cpsr = bridge_cpsr_compose(cpu);
  // Banked registers and SPSRs move only on a mode change, a PSR write, an exception return
  // or a user-bank block load.
  if (cpu.mode != old_mode || r == kInterpExceptionReturn || insn.type == kInsnMsr || insn.type == kInsnLdm)
    bridge_cpu_from_interpreter(cpu, g_cpu);
  if (r == kInterpSwi) {
    g_cpu.R[15] = pc + (thumb ? 2u : 4u);
    view.fresh = false;  // the SWI entry and its handler rewrite g_cpu
    runtime_swi(insn.imm);
    return r;
  }
  if (r == kInterpExceptionReturn) runtime_note_irq_return(old_mode);
  bridge_tick(cycles, tick_label);
  return r;
}

}  // namespace armv4t
