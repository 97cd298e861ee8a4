// The reference interpreter: executes one decoded instruction on its own register file and
// reaches memory only through armv4t::Bus. It never charges time, takes interrupts or enters
// the BIOS: it reports the cycles and hands SWI back to the caller.
#pragma once

#include <cstdint>

#include "armv4t/decoder.h"
#include "gba/cpu_bus.h"

namespace armv4t {

// Bits of InterpCpu::flags.
inline constexpr uint8_t kFlagN = 1u << 0;
inline constexpr uint8_t kFlagZ = 1u << 1;
inline constexpr uint8_t kFlagC = 1u << 2;
inline constexpr uint8_t kFlagV = 1u << 3;
inline constexpr uint8_t kFlagI = 1u << 4;
inline constexpr uint8_t kFlagF = 1u << 5;
inline constexpr uint8_t kFlagT = 1u << 6;

inline constexpr uint8_t kModeUser = 0x10;
inline constexpr uint8_t kModeFiq = 0x11;
inline constexpr uint8_t kModeIrq = 0x12;
inline constexpr uint8_t kModeSupervisor = 0x13;
inline constexpr uint8_t kModeAbort = 0x17;
inline constexpr uint8_t kModeUndefined = 0x1B;
inline constexpr uint8_t kModeSystem = 0x1F;

struct InterpCpu {
  uint32_t R[16];          // R[15] is the address of the instruction being executed
  uint8_t flags;           // kFlagN .. kFlagT
  uint8_t mode;            // CPSR mode field
  uint32_t r13_bank[6];    // User/System, FIQ, IRQ, Supervisor, Abort, Undefined
  uint32_t r14_bank[6];
  uint32_t spsr_bank[6];   // slot 0 belongs to no real SPSR
  uint32_t r8_r12_usr[5];  // valid while FIQ mode is active
  uint32_t r8_r12_fiq[5];  // valid while another mode is active
  bool thumb;              // copy of T
};

// Results of armv4t_interp_execute.
enum InterpResult : uint8_t {
  kInterpNext = 0,             // executed or condition failed; R15 advanced
  kInterpPcWritten = 1,        // R15 holds the new PC
  kInterpExceptionReturn = 2,  // CPSR restored from the SPSR; R15 holds the new PC
  kInterpSwi = 3,              // R15 still addresses the SWI
  kInterpUndefined = 4,        // record untouched
  kInterpNotImplemented = 5,   // record untouched
};

struct ShiftResult {
  uint32_t value;
  bool carry;
};

uint32_t armv4t_bank_index(uint8_t mode);
bool armv4t_condition_passes(uint8_t cond, uint8_t flags);

// CPSR as a word (N31 Z30 C29 V28 I7 F6 T5 mode) and back.
uint32_t armv4t_interp_cpsr(const InterpCpu& cpu);
void armv4t_interp_set_cpsr_fields(InterpCpu& cpu, uint32_t cpsr);

uint8_t armv4t_interp_execute(InterpCpu& cpu, Bus& bus, const DecodedInsn& insn, uint32_t* cycles);

ShiftResult armv4t_interp_shift(uint32_t value, uint8_t kind, uint32_t amount, bool immediate_form,
                                bool carry_in);
ShiftResult armv4t_interp_operand2(const InterpCpu& cpu, const DecodedInsn& insn);

void armv4t_interp_exception_return(InterpCpu& cpu, uint32_t new_pc);
void armv4t_interp_restore_cpsr(InterpCpu& cpu);
void armv4t_interp_swap_fiq_bank(InterpCpu& cpu, uint8_t old_mode, uint8_t new_mode);

// Switches the visible R13/R14 (and R8-R12 for FIQ) to new_mode's bank and sets the mode.
void armv4t_interp_switch_mode(InterpCpu& cpu, uint8_t new_mode);

}  // namespace armv4t
