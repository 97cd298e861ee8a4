// Runs a cartridge program on the reference interpreter alone, from 0x08000000 in the state
// the BIOS intro leaves behind, until the guest reaches its idle loop.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "armv4t/decode_cache.h"
#include "armv4t/interp_step.h"
#include "armv4t/interpreter.h"
#include "test_bus.h"

namespace armv4t_test {

enum class SwiHandling {
  kReturnToCaller,  // high-level: Div is served, every other call returns at once
  kEnterVector,     // the exception: Supervisor mode, vector 0x08 of the loaded BIOS
};

struct HarnessResult {
  bool reached_idle = false;
  uint64_t instructions = 0;
  uint64_t cycles = 0;
  std::string error;  // empty unless the run stopped on an instruction it could not execute
};

// System mode, stacks of the BIOS intro, ARM state at the cartridge entry.
inline armv4t::InterpCpu harness_boot_cpu(uint32_t entry = 0x08000000) {
  armv4t::InterpCpu cpu{};
  cpu.mode = armv4t::kModeSystem;
  cpu.R[13] = 0x03007F00;
  cpu.r13_bank[0] = 0x03007F00;
  cpu.r13_bank[2] = 0x03007FA0;  // IRQ
  cpu.r13_bank[3] = 0x03007FE0;  // Supervisor
  cpu.R[15] = entry;
  return cpu;
}

// The BIOS's Div: r0 / r1 -> r0 quotient, r1 remainder, r3 |quotient|.
inline void harness_bios_div(armv4t::InterpCpu& cpu) {
  const int32_t num = static_cast<int32_t>(cpu.R[0]);
  const int32_t den = static_cast<int32_t>(cpu.R[1]);
  if (den == 0 || (num == INT32_MIN && den == -1)) return;  // the console hangs; keep going
  const int32_t q = num / den;
  cpu.R[0] = static_cast<uint32_t>(q);
  cpu.R[1] = static_cast<uint32_t>(num % den);
  cpu.R[3] = static_cast<uint32_t>(q < 0 ? -q : q);
}

inline void harness_enter_swi(armv4t::InterpCpu& cpu, uint32_t next_pc) {
  const uint32_t cpsr = armv4t::armv4t_interp_cpsr(cpu);
  armv4t::armv4t_interp_switch_mode(cpu, armv4t::kModeSupervisor);
  cpu.spsr_bank[3] = cpsr;
  cpu.R[14] = next_pc;
  cpu.flags = static_cast<uint8_t>((cpu.flags & ~armv4t::kFlagT) | armv4t::kFlagI);
  cpu.thumb = false;
  cpu.R[15] = 0x08;
}

// Called with the address and state of each instruction before it runs.
using HarnessStepObserver = std::function<void(uint32_t pc, bool thumb)>;

// Steps until the instruction at idle_pc has run once (the guest's `b .`), an instruction
// cannot be executed, or max_instructions have run.
inline HarnessResult harness_run(TestBus& bus, armv4t::InterpCpu& cpu, uint32_t idle_pc,
                                 uint64_t max_instructions,
                                 SwiHandling swi = SwiHandling::kReturnToCaller,
                                 const HarnessStepObserver& observe = nullptr) {
  HarnessResult out;
  auto cache = armv4t::decode_cache_create();
  while (out.instructions < max_instructions) {
    const uint32_t pc = cpu.R[15];
    if (observe) observe(pc, cpu.thumb);
    uint32_t cycles = 0;
    const armv4t::DecodedInsn* insn = nullptr;
    const uint8_t r = armv4t::armv4t_interp_step(cpu, bus, cache.get(), &cycles, &insn);
    ++out.instructions;
    out.cycles += cycles;
    bus.tick(cycles);
    if (r == armv4t::kInterpSwi) {
      const uint32_t next = pc + (insn->thumb ? 2 : 4);
      if (swi == SwiHandling::kEnterVector) {
        harness_enter_swi(cpu, next);
      } else {
        const uint32_t number = insn->thumb ? insn->imm : insn->imm >> 16;
        if (number == 0x06) harness_bios_div(cpu);
        cpu.R[15] = next;
      }
    } else if (r == armv4t::kInterpUndefined || r == armv4t::kInterpNotImplemented) {
      char text[96];
      std::snprintf(text, sizeof text, "%s instruction 0x%08X at 0x%08X",
                    r == armv4t::kInterpUndefined ? "undefined" : "unimplemented", insn->raw, pc);
      out.error = text;
      return out;
    }
    // Every write to r15 must leave an address the current instruction set can fetch.
    if (cpu.R[15] & (cpu.thumb ? 1u : 3u)) {
      char text[96];
      std::snprintf(text, sizeof text, "misaligned pc 0x%08X after the instruction at 0x%08X",
                    cpu.R[15], pc);
      out.error = text;
      return out;
    }
    if (pc == idle_pc && cpu.R[15] == idle_pc) {
      out.reached_idle = true;
      return out;
    }
  }
  return out;
}

}  // namespace armv4t_test
