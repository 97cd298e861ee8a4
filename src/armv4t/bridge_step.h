// One guest instruction at g_cpu.R[15] on the reference interpreter: the shared body of the
// interpreter bridge and forced interpretation. g_cpu is the state of record: it is copied
// into the interpreter's register file for the instruction and back before anything else
// (SWI entry, the clock, an interrupt) can look at it.
#pragma once

#include <cstdint>

#include "armv4t/bridge.h"
#include "armv4t/decode_cache.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/interrupts.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"

namespace armv4t {

// Decoded instructions shared by both interpretation paths (allocated on first use).
DecodeCache& bridge_decode_cache();

// Times a bridged run gave control back at a yield point; lets an outer run notice that a
// run nested under a SWI yielded.
extern uint64_t g_bridge_yields;

[[noreturn]] void bridge_report_unexecutable(uint8_t result, uint32_t pc, uint32_t word, bool forced,
                                             uint32_t miss_pc);

// Fetches through the console bus itself (no accessor side effects), executes with memory
// reached through `mem`, then enters the SWI or charges the cycles. Returns the
// interpreter's result (0-3); an instruction it cannot execute is fatal.
inline uint8_t bridge_step(gba::GbaBus& bus, Bus& mem, DecodeCache& cache, const char* tick_label, bool forced,
                           uint32_t miss_pc) {
  using namespace velmora;
  const bool thumb = (g_cpu.cpsr & kCpsrThumb) != 0;
  const uint32_t pc = g_cpu.R[15] & (thumb ? ~1u : ~3u);
  g_cpu.R[15] = pc;
  bus.bios_readable = pc < 0x4000u ? 1 : 0;
  if (g_runtime_insn_trace) runtime_insn_fp();
  const uint32_t word = thumb ? bus.read16(pc) : bus.read32(pc);
  const DecodedInsn& insn = decode_cache_lookup(cache, word, pc, thumb);

  InterpCpu cpu;
  bridge_cpu_to_interpreter(g_cpu, cpu);
  const uint8_t old_mode = cpu.mode;
  uint32_t cycles = 0;
  const uint8_t r = armv4t_interp_execute(cpu, mem, insn, &cycles);
  if (r >= kInterpUndefined) [[unlikely]] {
    bridge_report_unexecutable(r, pc, word, forced, miss_pc);
  }
  bridge_cpu_from_interpreter(cpu, g_cpu);
  if (r == kInterpSwi) {
    g_cpu.R[15] = pc + (thumb ? 2u : 4u);
    runtime_swi(insn.imm);
    return r;
  }
  if (r == kInterpExceptionReturn) runtime_note_irq_return(old_mode);
  g_runtime_tick_label = tick_label;
  runtime_tick(cycles);
  g_runtime_tick_label = "gen";
  return r;
}

}  // namespace armv4t
