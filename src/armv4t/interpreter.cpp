/*
 * Executes one decoded instruction on an InterpCpu and reports how it ended. armv4t_interp_execute
 * tests the condition, takes the base cycle count from a table and passes the record to the helper
 * for its class, which adds extra cycles, updates registers and flags and sets R15 to the next
 * instruction or the branch target. Helpers work out PC-relative values from the record's own pc,
 * not from R[15]. SWI, undefined and unimplemented instructions return a code with the registers
 * untouched, so the caller must act on them. Mode changes go through the bank-switching functions
 * near the end, which keep the live R8-R14 matched to cpu.mode.
 */
#include "armv4t/interpreter.h"

#include "armv4t/condition.h"

namespace armv4t {
namespace {

// Zero is handled apart because shifting a 32-bit value left by 32 is undefined in C++.
inline uint32_t ror32(uint32_t v, uint32_t n) {
  n &= 31;
  return n == 0 ? v : (v >> n) | (v << (32 - n));
}

// The barrel shifter; see armv4t_interp_shift.
inline ShiftResult shift(uint32_t value, uint8_t kind, uint32_t amount, bool immediate_form, bool carry_in) {
  // A register-supplied amount can be as large as 255, so amounts of 32 and above have their own
  // cases; C++ does not define shifting a 32-bit value that far. The carry is the last bit shifted
  // out: LSL by 4 yields bit 28, LSR by 4 yields bit 3.
  switch (kind) {
    case kShiftLsl:
      if (amount == 0) return {value, carry_in};
      if (amount < 32) return {value << amount, ((value >> (32 - amount)) & 1) != 0};
      if (amount == 32) return {0, (value & 1) != 0};
      return {0, false};
    case kShiftLsr:
      // An encoded LSR #0 means LSR #32: the result is 0 and the carry is bit 31. A zero taken
      // from a register shifts nothing and keeps the old carry. ASR makes the same distinction.
      if (amount == 0) return immediate_form ? ShiftResult{0, (value >> 31) != 0} : ShiftResult{value, carry_in};
      if (amount < 32) return {value >> amount, ((value >> (amount - 1)) & 1) != 0};
      if (amount == 32) return {0, (value >> 31) != 0};
      return {0, false};
    case kShiftAsr: {
      const uint32_t fill = (value >> 31) ? 0xFFFFFFFFu : 0;
      if (amount == 0) return immediate_form ? ShiftResult{fill, (value >> 31) != 0} : ShiftResult{value, carry_in};
      if (amount < 32) {
        return {static_cast<uint32_t>(static_cast<int32_t>(value) >> amount), ((value >> (amount - 1)) & 1) != 0};
      }
      // From 32 upwards the result and the carry both consist of copies of the sign bit.
      return {fill, (value >> 31) != 0};
    }
    case kShiftRor: {
      if (amount == 0) return {value, carry_in};
      const uint32_t n = amount & 31;
      // A rotation by a nonzero multiple of 32 leaves the value as it was but still sets the carry
      // from bit 31, unlike an amount of 0.
      if (n == 0) return {value, (value >> 31) != 0};
      const uint32_t r = ror32(value, n);
      return {r, (r >> 31) != 0};
    }
    case kShiftRrx:
      // Rotates through the carry by one place: the old carry enters at bit 31 and bit 0 becomes
      // the new carry.
      return {(carry_in ? 0x80000000u : 0) | (value >> 1), (value & 1) != 0};
    default:
      return {value, carry_in};
  }
}

inline bool flag(const InterpCpu& cpu, uint8_t f) { return (cpu.flags & f) != 0; }
inline void set_flag(InterpCpu& cpu, uint8_t f, bool on) {
  cpu.flags = static_cast<uint8_t>(on ? (cpu.flags | f) : (cpu.flags & ~f));
}

// These two modes have no SPSR, so callers use this test to tell whether an exception return is
// possible.
inline bool user_or_system(uint8_t mode) { return mode == kModeUser || mode == kModeSystem; }

inline void set_nz(InterpCpu& cpu, uint32_t result) {
  set_flag(cpu, kFlagN, (result >> 31) != 0);
  set_flag(cpu, kFlagZ, result == 0);
}

// Where the instruction set leaves the PC after a data write to r15.
inline uint32_t align_pc(uint32_t value, bool thumb) { return value & (thumb ? ~1u : ~3u); }

// Halfword and word accesses drop the low address lines, except on the cartridge save bus
// (0x0E000000-0x0FFFFFFF): it is 8 bits wide and sees every address line, so the byte lane
// of a wider access follows the unaligned address there.
inline uint32_t data_address(uint32_t address, uint32_t mask) {
  return (address >> 25) == 7 ? address : (address & mask);
}

// The address of each word of a block transfer: the word's own on the save bus, as for
// single transfers (data_address), else the word the address lies in.
inline uint32_t block_address(uint32_t address) { return data_address(address, ~3u); }

// A word of a block transfer after the first is sequential only while the burst stays in one
// memory region: the access that enters another one starts afresh.
inline bool block_sequential(uint32_t address, bool first) {
  return !first && ((address - 4) >> 24) == (address >> 24);
}

inline uint32_t step_size(const DecodedInsn& insn) { return insn.thumb ? 2u : 4u; }

// A register read as an ALU or shifter operand; r15 reads ahead of the instruction.
inline uint32_t read_operand_reg(const InterpCpu& cpu, const DecodedInsn& insn, uint8_t r) {
  // The PC reads as two instructions ahead: pc + 8 in ARM state, pc + 4 in Thumb state. An ARM
  // shift by a register takes one more cycle before the operands are read, hence pc + 12.
  if (r != 15) return cpu.R[r];
  if (insn.thumb) return insn.pc + 4;
  return insn.pc + ((insn.op2.is_register && insn.op2.shift.by_register) ? 12 : 8);
}

// r15 as the stored value of STR/STM.
inline uint32_t stored_pc(const DecodedInsn& insn) { return insn.thumb ? insn.pc + 6 : insn.pc + 12; }

// r15 as the base of a load or store.
inline uint32_t base_pc(const DecodedInsn& insn) { return insn.thumb ? ((insn.pc + 4) & ~3u) : insn.pc + 8; }

inline uint32_t read_base(const InterpCpu& cpu, const DecodedInsn& insn, uint8_t r) {
  return r == 15 ? base_pc(insn) : cpu.R[r];
}

inline ShiftResult operand2(const InterpCpu& cpu, const DecodedInsn& insn) {
  const bool carry = flag(cpu, kFlagC);
  const ShifterOperand& op = insn.op2;
  // An immediate arrives already rotated, and its carry was fixed at decode time unless the
  // encoding leaves C as it is.
  if (!op.is_register) return {op.imm, op.imm_carry == kCarryUnchanged ? carry : op.imm_carry != 0};
  const uint32_t value = read_operand_reg(cpu, insn, op.shift.rm);
  if (op.shift.by_register) {
    uint32_t amount_reg;
    if (op.shift.amount == 15) {
      amount_reg = insn.thumb ? insn.pc + 8 : insn.pc + 12;
    } else {
      amount_reg = cpu.R[op.shift.amount];
    }
    // Just the bottom byte of the register counts, so 0x100 shifts by 0. Passing false for the
    // immediate form makes that zero keep both value and carry.
    return shift(value, op.shift.kind, amount_reg & 0xFF, false, carry);
  }
  // The shifter looks at the immediate-form flag just when the amount is 0, so this argument has
  // the same effect as true.
  return shift(value, op.shift.kind, op.shift.amount, op.shift.amount == 0, carry);
}

// armv4t_base_cycles for the implemented types, as a table for the hot path.
constexpr auto kBaseCycles = [] {
  struct Table {
    uint8_t v[kInsnTypeLast + 1];
    constexpr uint8_t operator[](uint16_t t) const { return v[t]; }
  } table{};
  // Filled at compile time. Branches and SWI start at 3 cycles, loads and swaps at 2, the rest at
  // 1; the helpers add memory access and other extra cycles on top. The table ends at
  // kInsnTypeLast, so a type must be range-checked before it is used as an index.
  for (uint16_t t = 0; t <= kInsnTypeLast; ++t) {
    const bool three = t == kInsnB || t == kInsnBl || t == kInsnBx || t == kInsnBlx || t == kInsnThumbBlLow ||
                       t == kInsnSwi;
    const bool two = t == kInsnLdr || t == kInsnLdrb || t == kInsnLdrh || t == kInsnLdrsb || t == kInsnLdrsh ||
                     t == kInsnLdm || t == kInsnSwp || t == kInsnSwpb;
    table.v[t] = three ? 3 : two ? 2 : 1;
  }
  return table;
}();

// Steps from the record's pc, so the result does not depend on what R[15] held before.
uint32_t finish_next(InterpCpu& cpu, const DecodedInsn& insn) {
  cpu.R[15] = insn.pc + step_size(insn);
  return kInterpNext;
}

// Both operands and the incoming carry are read before any flag or register is written, so the
// destination may also be a source. ALU work on the PC ends as a branch or an exception return.
uint8_t exec_data_processing(InterpCpu& cpu, const DecodedInsn& insn, uint32_t& cycles) {
  const uint16_t type = insn.type;
  uint32_t op1 = 0;
  if (type != kInsnMov && type != kInsnMvn) {
    // Thumb's PC-relative address form uses the PC rounded down to a word: at pc 0x102 the base is
    // 0x106 & ~3 = 0x104.
    if (insn.rn == 15 && insn.thumb && !insn.op2.is_register) {
      op1 = (insn.pc + 4) & ~3u;
    } else {
      op1 = read_operand_reg(cpu, insn, insn.rn);
    }
  }
  const ShiftResult op2 = operand2(cpu, insn);
  if (insn.op2.is_register && insn.op2.shift.by_register) cycles += 1;

  uint32_t result = 0;
  bool logical = false;
  uint64_t wide = 0;
  bool overflow = false;
  const uint64_t carry_in = flag(cpu, kFlagC) ? 1 : 0;
  // Subtractions pass the inverted operand; V compares the signs of the two addends.
  auto add = [&](uint32_t a, uint32_t b, uint64_t c) {
    // The 64-bit sum keeps the carry in bit 32. For 5 - 3 it is 5 + 0xFFFFFFFC + 1 = 0x100000002,
    // giving 2 with C set. For 3 - 5 bit 32 stays clear, so C clear means a borrow.
    wide = static_cast<uint64_t>(a) + b + c;
    result = static_cast<uint32_t>(wide);
    // Overflow occurs when both addends have the same sign and the result has the other one.
    overflow = (((a ^ result) & (b ^ result)) >> 31) != 0;
  };
  switch (type) {
    case kInsnAnd: case kInsnTst: result = op1 & op2.value; logical = true; break;
    case kInsnEor: case kInsnTeq: result = op1 ^ op2.value; logical = true; break;
    case kInsnOrr: result = op1 | op2.value; logical = true; break;
    case kInsnMov: result = op2.value; logical = true; break;
    case kInsnBic: result = op1 & ~op2.value; logical = true; break;
    case kInsnMvn: result = ~op2.value; logical = true; break;
    case kInsnSub: case kInsnCmp: add(op1, ~op2.value, 1); break;
    case kInsnRsb: add(op2.value, ~op1, 1); break;
    case kInsnAdd: case kInsnCmn: add(op1, op2.value, 0); break;
    case kInsnAdc: add(op1, op2.value, carry_in); break;
    // With C clear this subtracts one more, since the inverted operand then lacks the + 1 of a
    // full negation.
    case kInsnSbc: add(op1, ~op2.value, carry_in); break;
    case kInsnRsc: add(op2.value, ~op1, carry_in); break;
    default: break;
  }
  auto update_flags = [&] {
    set_nz(cpu, result);
    if (logical) {
      // Logical operations take C from the shifter and leave V alone.
      set_flag(cpu, kFlagC, op2.carry);
    } else {
      set_flag(cpu, kFlagC, (wide >> 32) != 0);
      set_flag(cpu, kFlagV, overflow);
    }
  };
  const bool test_only = type >= kInsnTst && type <= kInsnCmn;
  if (test_only) {
    if (insn.set_flags) {
      update_flags();
      // With rd 15 in a mode that has an SPSR, the whole CPSR is reloaded, which replaces the
      // flags just computed. Execution still goes on with the next instruction.
      if (insn.rd == 15 && !user_or_system(cpu.mode)) armv4t_interp_restore_cpsr(cpu);
    }
    return static_cast<uint8_t>(finish_next(cpu, insn));
  }
  if (insn.rd == 15) {
    cycles += 2;
    // A flag-setting write to the PC in a privileged mode with an SPSR is the exception return
    // form, such as SUBS pc, lr, #4. The flags come from the SPSR, so the ALU flags are not
    // stored.
    if (insn.set_flags && !user_or_system(cpu.mode)) {
      armv4t_interp_exception_return(cpu, result);
      return kInterpExceptionReturn;
    }
    if (insn.set_flags) update_flags();
    // The write does not change between ARM and Thumb state; the low bits are just dropped.
    cpu.R[15] = align_pc(result, insn.thumb);
    return kInterpPcWritten;
  }
  if (insn.set_flags) update_flags();
  cpu.R[insn.rd] = result;
  return static_cast<uint8_t>(finish_next(cpu, insn));
}

// Computes the address, charges the access, performs it and then writes back the base. The order
// decides what happens when the data register is also the base.
uint8_t exec_single_transfer(InterpCpu& cpu, Bus& bus, const DecodedInsn& insn, uint32_t& cycles) {
  const MemOperand& m = insn.mem;
  const uint32_t base = read_base(cpu, insn, m.rn);
  uint32_t offset = m.offset;
  if (m.reg_offset) {
    const uint32_t rm = m.shift.rm == 15 ? base_pc(insn) : cpu.R[m.shift.rm];
    // The carry matters here for RRX alone, and the shifter's carry-out is discarded because
    // transfers leave the flags alone.
    offset = shift(rm, m.shift.kind, m.shift.amount, m.shift.amount == 0,
                                 flag(cpu, kFlagC))
                 .value;
  }
  const uint32_t offset_address = m.up ? base + offset : base - offset;
  // A post-indexed transfer accesses the unmodified base; the offset then goes into the write-back
  // alone. Address sums wrap modulo 2^32.
  const uint32_t address = m.pre_index ? offset_address : base;
  const uint16_t type = insn.type;
  const bool load = type == kInsnLdr || type == kInsnLdrb || type == kInsnLdrh || type == kInsnLdrsb ||
                    type == kInsnLdrsh;
  const uint8_t width = (type == kInsnLdr || type == kInsnStr) ? 4
                        : (type == kInsnLdrb || type == kInsnStrb || type == kInsnLdrsb) ? 1
                                                                                         : 2;
  cycles += bus.access_cycles(address, width, false);

  if (!load) {
    const uint32_t value = insn.rd == 15 ? stored_pc(insn) : cpu.R[insn.rd];
    switch (type) {
      case kInsnStr: bus.write32(data_address(address, ~3u), value); break;
      case kInsnStrb: bus.write8(address, static_cast<uint8_t>(value)); break;
      default: bus.write16(data_address(address, ~1u), static_cast<uint16_t>(value)); break;
    }
    // Write-back follows the store, so an instruction that stores its own base register stores the
    // old value.
    if (m.writeback && m.rn != 15) cpu.R[m.rn] = m.pre_index ? address : offset_address;
    return static_cast<uint8_t>(finish_next(cpu, insn));
  }

  uint32_t value;
  switch (type) {
    // A misaligned word load reads the aligned word and rotates the addressed byte to the bottom:
    // if the word is 0x44332211 and the address ends in 1, the result is 0x11443322.
    case kInsnLdr: value = ror32(bus.read32(data_address(address, ~3u)), 8 * (address & 3)); break;
    case kInsnLdrb: value = bus.read8(address); break;
    case kInsnLdrh:
      // An odd address rotates the halfword within 32 bits, so 0x2211 becomes 0x11000022.
      value = (address & 1) ? ror32(bus.read16(data_address(address, ~1u)), 8) : bus.read16(address);
      break;
    case kInsnLdrsb: value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bus.read8(address)))); break;
    default:  // LDRSH; an odd address loads the sign-extended byte
      value = (address & 1)
                  ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bus.read8(address))))
                  : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(bus.read16(address))));
      break;
  }
  // When the loaded register is also the base, the loaded value wins and the write-back is
  // dropped.
  if (m.writeback && m.rn != 15 && insn.rd != m.rn) cpu.R[m.rn] = m.pre_index ? address : offset_address;
  if (insn.rd == 15) {
    cycles += 2;
    // Loading the PC keeps the current state: bit 0 of the value is masked off and does not select
    // Thumb.
    cpu.R[15] = align_pc(value, insn.thumb);
    return kInterpPcWritten;
  }
  cpu.R[insn.rd] = value;
  return static_cast<uint8_t>(finish_next(cpu, insn));
}

// Covers LDM and STM, including the empty list, base-in-list and user-bank cases. The
// lowest-numbered register uses the lowest address in each addressing mode, so descending
// transfers first compute the bottom of the block and then count up.
uint8_t exec_block_transfer(InterpCpu& cpu, Bus& bus, const DecodedInsn& insn, uint32_t& cycles) {
  const BlockOperand& b = insn.block;
  const uint32_t base = cpu.R[b.rn];
  const bool privileged = !user_or_system(cpu.mode);
  const bool fiq = cpu.mode == kModeFiq;
  // R13 and R14 of the User bank live apart only in a mode with a bank of its own; an invalid
  // mode value uses the User bank, so its live registers are the User ones.
  const bool own_bank = armv4t_bank_index(cpu.mode) != 0;

  // An empty list transfers r15 alone but moves the base by 0x40, as if all 16 registers were
  // listed. With base 0x1000, decrement-before accesses 0xFC0 and decrement-after 0xFC4, and both
  // leave 0xFC0 as the new base.
  if (b.list == 0) {
    uint32_t address;
    uint32_t final_base;
    if (b.up) {
      address = b.pre_index ? base + 4 : base;
      final_base = base + 0x40;
    } else {
      address = b.pre_index ? base - 0x40 : base - 0x3C;
      final_base = base - 0x40;
    }
    cycles += bus.access_cycles(address & ~3u, 4, false);
    if (b.load) {
      if (b.writeback) cpu.R[b.rn] = final_base;
      const uint32_t value = bus.read32(block_address(address));
      cycles += 2;
      if (b.user_bank && privileged) {
        armv4t_interp_exception_return(cpu, value);
        return kInterpExceptionReturn;
      }
      cpu.R[15] = align_pc(value, insn.thumb);
      return kInterpPcWritten;
    }
    bus.write32(block_address(address), stored_pc(insn));
    if (b.writeback) cpu.R[b.rn] = final_base;
    return static_cast<uint8_t>(finish_next(cpu, insn));
  }

  const uint32_t n = static_cast<uint32_t>(__builtin_popcount(b.list));
  uint32_t address;
  uint32_t final_base;
  if (b.up) {
    address = b.pre_index ? base + 4 : base;
    // With three registers and base 0x1000, an ascending block ends with base 0x100C. Descending,
    // the base becomes 0xFF4, and the first address is 0xFF4 for decrement-before or 0xFF8 for
    // decrement-after.
    final_base = base + 4 * n;
  } else {
    address = b.pre_index ? base - 4 * n : base - 4 * n + 4;
    final_base = base - 4 * n;
  }
  // The user-bank bit has two meanings: it selects User registers, except in an LDM that loads
  // r15, where it asks for the CPSR to be restored and the loads go to the current bank.
  const bool user_transfer = b.user_bank && !(b.load && (b.list & 0x8000));

  if (!b.load) {
    const uint32_t lowest = static_cast<uint32_t>(__builtin_ctz(b.list));
    bool first = true;
    for (uint32_t i = 0; i < 16; ++i) {
      if (!(b.list & (1u << i))) continue;
      uint32_t value;
      if (i == 15) {
        value = stored_pc(insn);
      } else if (i == b.rn && b.writeback && i != lowest) {
        value = final_base;
      } else if (user_transfer && fiq && i >= 8 && i <= 12) {
        value = cpu.r8_r12_usr[i - 8];
      } else if (user_transfer && own_bank && (i == 13 || i == 14)) {
        value = i == 13 ? cpu.r13_bank[0] : cpu.r14_bank[0];
      } else {
        value = cpu.R[i];
      }
      // Each word is priced separately because a burst can cross regions: the step from 0x02FFFFFC
      // to 0x03000000 is charged as non-sequential.
      cycles += bus.access_cycles(address & ~3u, 4, block_sequential(address, first));
      bus.write32(block_address(address), value);
      first = false;
      address += 4;
    }
    if (b.writeback) cpu.R[b.rn] = final_base;
    return static_cast<uint8_t>(finish_next(cpu, insn));
  }

  bool first = true;
  bool pc_loaded = false;
  uint32_t pc_value = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    if (!(b.list & (1u << i))) continue;
    cycles += bus.access_cycles(address & ~3u, 4, block_sequential(address, first));
    const uint32_t value = bus.read32(block_address(address));
    first = false;
    address += 4;
    if (i == 15) {
      // The PC is held back until after the write-back, because an exception return switches
      // banks: a later write-back to r13 would hit the register of the mode returned to.
      pc_loaded = true;
      pc_value = value;
    } else if (user_transfer && fiq && i >= 8 && i <= 12) {
      cpu.r8_r12_usr[i - 8] = value;
    } else if (user_transfer && own_bank && (i == 13 || i == 14)) {
      (i == 13 ? cpu.r13_bank[0] : cpu.r14_bank[0]) = value;
    } else {
      cpu.R[i] = value;
    }
  }
  // A base that is also in the list keeps the value it was loaded with.
  if (b.writeback && !(b.list & (1u << b.rn))) cpu.R[b.rn] = final_base;
  if (!pc_loaded) return static_cast<uint8_t>(finish_next(cpu, insn));
  cycles += 2;
  if (b.user_bank && privileged) {
    armv4t_interp_exception_return(cpu, pc_value);
    return kInterpExceptionReturn;
  }
  cpu.R[15] = align_pc(pc_value, insn.thumb);
  return kInterpPcWritten;
}

uint8_t exec_multiply(InterpCpu& cpu, const DecodedInsn& insn, uint32_t& cycles) {
  const uint32_t rm = cpu.R[insn.rm];
  const uint32_t rs = cpu.R[insn.rs];
  // Early termination depends on one operand: rm for a Thumb multiply, rs for an ARM one.
  const uint32_t operand = insn.thumb ? rm : rs;
  switch (insn.type) {
    case kInsnMul:
    case kInsnMla: {
      const bool acc = insn.type == kInsnMla;
      // The low 32 bits of a product are the same for signed and unsigned operands, so one
      // unsigned multiplication serves both. Overflow wraps, and C and V keep their values.
      const uint32_t result = rm * rs + (acc ? cpu.R[insn.rn] : 0);
      cycles += armv4t_mul_cycles(operand, true, acc ? 1 : 0);
      cpu.R[insn.rd] = result;
      if (insn.set_flags) set_nz(cpu, result);
      break;
    }
    default: {
      const bool is_signed = insn.type == kInsnSmull || insn.type == kInsnSmlal;
      const bool acc = insn.type == kInsnUmlal || insn.type == kInsnSmlal;
      // Signed operands must be widened through int32_t first: 0xFFFFFFFF times itself is 1 when
      // signed but 0xFFFFFFFE00000001 when unsigned.
      uint64_t result = is_signed ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(rm)) *
                                                          static_cast<int64_t>(static_cast<int32_t>(rs)))
                                  : static_cast<uint64_t>(rm) * rs;
      // The accumulator is the register pair with rd as the high word and rn as the low word. Both
      // are read here before the result overwrites them.
      if (acc) result += (static_cast<uint64_t>(cpu.R[insn.rd]) << 32) | cpu.R[insn.rn];
      cycles += armv4t_mul_cycles(rs, is_signed, acc ? 2 : 1);
      cpu.R[insn.rn] = static_cast<uint32_t>(result);
      cpu.R[insn.rd] = static_cast<uint32_t>(result >> 32);
      if (insn.set_flags) {
        set_flag(cpu, kFlagN, (result >> 63) != 0);
        set_flag(cpu, kFlagZ, result == 0);
      }
      break;
    }
  }
  return static_cast<uint8_t>(finish_next(cpu, insn));
}

uint8_t exec_psr(InterpCpu& cpu, const DecodedInsn& insn) {
  const uint32_t bank = armv4t_bank_index(cpu.mode);
  if (insn.type == kInsnMrs) {
    cpu.R[insn.rd] = insn.use_spsr ? cpu.spsr_bank[bank] : armv4t_interp_cpsr(cpu);
    return static_cast<uint8_t>(finish_next(cpu, insn));
  }
  const uint32_t value = insn.op2.is_register ? read_operand_reg(cpu, insn, insn.op2.shift.rm) : insn.op2.imm;
  // Each field bit opens one byte of the status register, so psr_fields 9 gives the mask
  // 0xFF0000FF. Bits outside the mask keep their old value.
  uint32_t mask = 0;
  if (insn.psr_fields & 1) mask |= 0x000000FFu;
  if (insn.psr_fields & 2) mask |= 0x0000FF00u;
  if (insn.psr_fields & 4) mask |= 0x00FF0000u;
  if (insn.psr_fields & 8) mask |= 0xFF000000u;
  if (insn.use_spsr) {
    // User and System mode have no SPSR: the write goes nowhere.
    if (bank != 0) cpu.spsr_bank[bank] = (cpu.spsr_bank[bank] & ~mask) | (value & mask);
  } else {
    // User mode can change the flag byte alone; the mode, interrupt and state bits are protected.
    if (cpu.mode == kModeUser) mask &= 0xFF000000u;
    const uint32_t cpsr = (armv4t_interp_cpsr(cpu) & ~mask) | (value & mask);
    // The bank switch must come first: it compares the new mode with cpu.mode, which the next call
    // overwrites. The other way round, no registers would be exchanged.
    armv4t_interp_switch_mode(cpu, static_cast<uint8_t>(cpsr & 0x1F));
    armv4t_interp_set_cpsr_fields(cpu, cpsr);
  }
  return static_cast<uint8_t>(finish_next(cpu, insn));
}

}  // namespace

// User and System share bank 0, and so does any invalid mode value.
uint32_t armv4t_bank_index(uint8_t mode) {
  switch (mode) {
    case kModeFiq: return 1;
    case kModeIrq: return 2;
    case kModeSupervisor: return 3;
    case kModeAbort: return 4;
    case kModeUndefined: return 5;
    default: return 0;
  }
}

bool armv4t_condition_passes(uint8_t cond, uint8_t flags) { return condition_passes(cond, flags); }

uint32_t armv4t_interp_cpsr(const InterpCpu& cpu) {
  const uint8_t f = cpu.flags;
  return ((f & kFlagN) ? 1u << 31 : 0) | ((f & kFlagZ) ? 1u << 30 : 0) | ((f & kFlagC) ? 1u << 29 : 0) |
         ((f & kFlagV) ? 1u << 28 : 0) | ((f & kFlagI) ? 1u << 7 : 0) | ((f & kFlagF) ? 1u << 6 : 0) |
         ((f & kFlagT) ? 1u << 5 : 0) | (cpu.mode & 0x1Fu);
}

// Unpacks the bits into flags, thumb and mode without moving any banked register, so a caller that
// changes the mode must also exchange the banks. Bits 8 to 27 have no storage and are dropped. The
// T flag and cpu.thumb are set together and must agree.
void armv4t_interp_set_cpsr_fields(InterpCpu& cpu, uint32_t cpsr) {
  uint8_t f = 0;
  if (cpsr & (1u << 31)) f |= kFlagN;
  if (cpsr & (1u << 30)) f |= kFlagZ;
  if (cpsr & (1u << 29)) f |= kFlagC;
  if (cpsr & (1u << 28)) f |= kFlagV;
  if (cpsr & (1u << 7)) f |= kFlagI;
  if (cpsr & (1u << 6)) f |= kFlagF;
  if (cpsr & (1u << 5)) f |= kFlagT;
  cpu.flags = f;
  cpu.thumb = (cpsr & (1u << 5)) != 0;
  cpu.mode = static_cast<uint8_t>(cpsr & 0x1F);
}

ShiftResult armv4t_interp_shift(uint32_t value, uint8_t kind, uint32_t amount, bool immediate_form,
                                bool carry_in) {
  return shift(value, kind, amount, immediate_form, carry_in);
}


ShiftResult armv4t_interp_operand2(const InterpCpu& cpu, const DecodedInsn& insn) {
  return operand2(cpu, insn);
}


// Saves the live R8-R12 to the area of the old mode, then loads those of the new one. Between two
// modes other than FIQ both areas are the same, and the registers end up unchanged.
void armv4t_interp_swap_fiq_bank(InterpCpu& cpu, uint8_t old_mode, uint8_t new_mode) {
  uint32_t* save = old_mode == kModeFiq ? cpu.r8_r12_fiq : cpu.r8_r12_usr;
  for (int i = 0; i < 5; ++i) save[i] = cpu.R[8 + i];
  const uint32_t* load = new_mode == kModeFiq ? cpu.r8_r12_fiq : cpu.r8_r12_usr;
  for (int i = 0; i < 5; ++i) cpu.R[8 + i] = load[i];
}

void armv4t_interp_switch_mode(InterpCpu& cpu, uint8_t new_mode) {
  const uint8_t old_mode = cpu.mode;
  const uint32_t old_bank = armv4t_bank_index(old_mode);
  const uint32_t new_bank = armv4t_bank_index(new_mode);
  // Modes in the same bank, such as User and System, share all registers, so just the mode value
  // changes.
  if (old_bank != new_bank) {
    cpu.r13_bank[old_bank] = cpu.R[13];
    cpu.r14_bank[old_bank] = cpu.R[14];
    cpu.R[13] = cpu.r13_bank[new_bank];
    cpu.R[14] = cpu.r14_bank[new_bank];
    armv4t_interp_swap_fiq_bank(cpu, old_mode, new_mode);
  }
  cpu.mode = new_mode;
}

void armv4t_interp_restore_cpsr(InterpCpu& cpu) {
  if (user_or_system(cpu.mode)) return;
  const uint8_t old_mode = cpu.mode;
  const uint32_t old_bank = armv4t_bank_index(old_mode);
  // The SPSR must be fetched and the live r13 and r14 saved while the old mode is in force, since
  // unpacking the SPSR replaces cpu.mode. The registers of the new bank are loaded afterwards.
  const uint32_t spsr = cpu.spsr_bank[old_bank];
  cpu.r13_bank[old_bank] = cpu.R[13];
  cpu.r14_bank[old_bank] = cpu.R[14];
  armv4t_interp_set_cpsr_fields(cpu, spsr);
  const uint32_t new_bank = armv4t_bank_index(cpu.mode);
  cpu.R[13] = cpu.r13_bank[new_bank];
  cpu.R[14] = cpu.r14_bank[new_bank];
  armv4t_interp_swap_fiq_bank(cpu, old_mode, cpu.mode);
}

void armv4t_interp_exception_return(InterpCpu& cpu, uint32_t new_pc) {
  // The restore comes first because the alignment below depends on the state being returned to:
  // 0x102 stays 0x102 in Thumb but becomes 0x100 in ARM state.
  armv4t_interp_restore_cpsr(cpu);
  // The fetch ignores the low PC bits of the state returned to.
  cpu.R[15] = align_pc(new_pc, cpu.thumb);
}

uint8_t armv4t_interp_execute(InterpCpu& cpu, Bus& bus, const DecodedInsn& insn, uint32_t* cycles_out) {
  uint32_t cycles = 1;
  uint8_t result;
  // The condition is tested before anything else, so even an undefined instruction is skipped at a
  // cost of 1 cycle when its condition fails.
  if (!condition_passes(insn.cond, cpu.flags)) {
    cpu.R[15] = insn.pc + step_size(insn);
    result = kInterpNext;
  } else if (insn.undefined) {
    result = kInterpUndefined;
  } else {
    const uint16_t type = insn.type;
    // The range check also protects the cycle table lookup below. BLX has a type code but no
    // implementation here.
    if (type == kInsnUndefined || type == kInsnBlx || type > kInsnTypeLast) {
      result = kInterpNotImplemented;
    } else {
      cycles = kBaseCycles[type];
      if (type <= kInsnMvn) {
        result = exec_data_processing(cpu, insn, cycles);
      } else if (type >= kInsnLdr && type <= kInsnLdrsh) {
        result = exec_single_transfer(cpu, bus, insn, cycles);
      } else {
        switch (type) {
          case kInsnB:
            cpu.R[15] = insn.target;
            result = kInterpPcWritten;
            break;
          case kInsnBl:
            // The return address is the next ARM instruction; Thumb calls use the two-part form
            // below.
            cpu.R[14] = insn.pc + 4;
            cpu.R[15] = insn.target;
            result = kInterpPcWritten;
            break;
          case kInsnBx: {
            const uint32_t v = insn.rm == 15 ? insn.pc + (insn.thumb ? 4 : 8) : cpu.R[insn.rm];
            // Bit 0 of the target selects Thumb. The thumb field and the T flag are both updated
            // here because later fetches and CPSR reads use one or the other.
            const bool to_thumb = (v & 1) != 0;
            cpu.thumb = to_thumb;
            set_flag(cpu, kFlagT, to_thumb);
            cpu.R[15] = align_pc(v, to_thumb);
            result = kInterpPcWritten;
            break;
          }
          case kInsnThumbBlHigh:
            // The first half of a Thumb call leaves its partial target in R14, where the second
            // half picks it up. The two are separate steps, so R14 must survive between them.
            cpu.R[14] = insn.target;
            result = static_cast<uint8_t>(finish_next(cpu, insn));
            break;
          case kInsnThumbBlLow: {
            // The target has to be computed before R14 is replaced by the return address. Bit 0 is
            // set there so that a later BX returns to Thumb: a second half at 0x08000102 leaves
            // 0x08000105.
            const uint32_t target = (cpu.R[14] + insn.imm) & ~1u;
            cpu.R[14] = (insn.pc + 2) | 1;
            cpu.R[15] = target;
            result = kInterpPcWritten;
            break;
          }
          case kInsnLdm:
          case kInsnStm:
            result = exec_block_transfer(cpu, bus, insn, cycles);
            break;
          case kInsnSwp: {
            const uint32_t address = cpu.R[insn.rn];
            // The new value is read before rd is written, so rd and rm may be the same register. A
            // misaligned word swap rotates the loaded value as LDR does but stores the new one
            // unrotated.
            const uint32_t value = cpu.R[insn.rm];
            cycles += 2 * bus.access_cycles(address & ~3u, 4, false);  // the read and the write
            const uint32_t old = ror32(bus.read32(address & ~3u), 8 * (address & 3));
            bus.write32(address & ~3u, value);
            cpu.R[insn.rd] = old;
            result = static_cast<uint8_t>(finish_next(cpu, insn));
            break;
          }
          case kInsnSwpb: {
            const uint32_t address = cpu.R[insn.rn];
            const uint8_t value = static_cast<uint8_t>(cpu.R[insn.rm]);
            cycles += 2 * bus.access_cycles(address, 1, false);
            const uint32_t old = bus.read8(address);
            bus.write8(address, value);
            cpu.R[insn.rd] = old;
            result = static_cast<uint8_t>(finish_next(cpu, insn));
            break;
          }
          case kInsnMul: case kInsnMla: case kInsnUmull: case kInsnUmlal: case kInsnSmull: case kInsnSmlal:
            result = exec_multiply(cpu, insn, cycles);
            break;
          case kInsnSwi:
            // R15 still points at the SWI itself; entering the handler and setting the return
            // address is left to the caller.
            result = kInterpSwi;
            break;
          default:  // MRS, MSR
            result = exec_psr(cpu, insn);
            break;
        }
      }
    }
  }
  if (cycles_out) *cycles_out = cycles;
  return result;
}

}  // namespace armv4t
