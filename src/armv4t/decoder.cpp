/*
 * Turns one ARM word or Thumb halfword and its address into a DecodedInsn, reading no registers
 * and no memory. The ARM decoder tests narrow encodings before wide ones and passes what is left
 * to the multiply, transfer and ALU decoders, so the order of its tests matters. Thumb forms are
 * rewritten as their ARM equivalents, which lets both states share one set of types and operand
 * fields. Each path starts from a fresh record and sets only the fields its form uses. A word with
 * no meaning comes back as kInsnUndefined instead of failing.
 */
#include "armv4t/decoder.h"

#include "runtime/memory.h"

namespace armv4t {
namespace {

constexpr uint16_t kThumbImmOpType[4] = {kInsnMov, kInsnCmp, kInsnAdd, kInsnSub};
// Indexed by bits 6-9 of the halfword. Slots 2, 3, 4 and 7 are the register shifts, expressed as a
// MOV with a shifted operand, and slot 9 is NEG, expressed as a reverse subtract from 0.
constexpr uint16_t kThumbAluType[16] = {kInsnAnd, kInsnEor, kInsnMov, kInsnMov, kInsnMov, kInsnAdc,
                                        kInsnSbc, kInsnMov, kInsnTst, kInsnRsb, kInsnCmp, kInsnCmn,
                                        kInsnOrr, kInsnMul, kInsnBic, kInsnMvn};

// `count` must stay below 32, as shifting 1u by 32 is undefined.
inline uint32_t bits(uint32_t v, int lo, int count) { return (v >> lo) & ((1u << count) - 1u); }
inline bool bit(uint32_t v, int n) { return ((v >> n) & 1u) != 0; }

inline uint32_t ror32(uint32_t v, uint32_t n) {
  // The zero case is split off because v << 32 would be undefined.
  n &= 31;
  return n == 0 ? v : (v >> n) | (v << (32 - n));
}

inline int32_t sign_extend(uint32_t v, int width) {
  // `v` must have no bits above `width`. Flipping the sign bit and subtracting it borrows through
  // the upper bits: 0xFFFFFE at width 24 gives 0x7FFFFE - 0x800000 = -2.
  const uint32_t m = 1u << (width - 1);
  return static_cast<int32_t>((v ^ m) - m);
}

DecodedInsn arm_base(uint32_t word, uint32_t pc) {
  DecodedInsn d{};
  d.pc = pc;
  d.raw = word;
  // Copied without a check: a word with condition 15 is decoded like the others, and
  // kConditionPasses has no flag state that lets it pass.
  d.cond = static_cast<uint8_t>(word >> 28);
  return d;
}

DecodedInsn thumb_base(uint16_t half, uint32_t pc) {
  DecodedInsn d{};
  d.pc = pc;
  d.thumb = true;
  d.raw = half;
  // Thumb has no condition field outside its conditional branch, so 14 (always) lets these records
  // go through the same condition test as ARM ones.
  d.cond = 14;
  return d;
}

// Wipes whatever a decoder has already filled in, so no half-decoded operand survives, but keeps
// address, state, raw word and condition for reporting.
void mark_undefined(DecodedInsn& d) {
  const DecodedInsn keep = d;
  d = DecodedInsn{};
  d.pc = keep.pc;
  d.thumb = keep.thumb;
  d.raw = keep.raw;
  d.cond = keep.cond;
  d.type = kInsnUndefined;
  d.undefined = true;
}

// Leaves is_return to the caller: a block load of r15 sets it, a MOV or LDR to r15 does not.
void mark_indirect_pc_write(DecodedInsn& d) {
  d.is_branch = true;
  d.writes_pc = true;
  d.is_indirect = true;
}

// Rotated 8-bit immediate of data processing and MSR.
void arm_rotated_immediate(uint32_t word, ShifterOperand& op) {
  // The 4-bit field counts steps of two. Field 4 with byte 0xFF rotates by 8 to 0xFF000000 and
  // gives carry 1, the top bit of the result; field 0 leaves the carry flag as it was.
  const uint32_t rotate = bits(word, 8, 4) * 2;
  op.is_register = false;
  op.imm = ror32(bits(word, 0, 8), rotate);
  op.imm_carry = rotate == 0 ? kCarryUnchanged : (op.imm >> 31);
}

// Immediate-amount register shift; ROR by 0 is RRX.
RegisterShift arm_immediate_shift(uint32_t word) {
  RegisterShift s{};
  s.rm = static_cast<uint8_t>(bits(word, 0, 4));
  s.kind = static_cast<uint8_t>(bits(word, 5, 2));
  s.amount = static_cast<uint8_t>(bits(word, 7, 5));
  // LSR and ASR by 0 keep the amount 0 here although ARM defines them as shifts by 32, so that
  // reading belongs to whoever applies the shift.
  if (s.kind == kShiftRor && s.amount == 0) s.kind = kShiftRrx;
  return s;
}

DecodedInsn arm_psr_transfer(uint32_t word, uint32_t pc) {
  DecodedInsn d = arm_base(word, pc);
  d.use_spsr = bit(word, 22);
  // Bit 21 gives the direction: clear reads a PSR into rd, set writes the PSR fields picked by the
  // mask in bits 16-19.
  if (!bit(word, 21)) {
    d.type = kInsnMrs;
    d.rd = static_cast<uint8_t>(bits(word, 12, 4));
    return d;
  }
  d.type = kInsnMsr;
  d.psr_fields = static_cast<uint8_t>(bits(word, 16, 4));
  if (bit(word, 25)) {
    arm_rotated_immediate(word, d.op2);
  } else {
    d.op2.is_register = true;
    d.op2.shift.rm = static_cast<uint8_t>(bits(word, 0, 4));
  }
  return d;
}

}  // namespace

DecodedInsn armv4t_decode_arm_alu(uint32_t word, uint32_t pc) {
  const uint32_t opcode = bits(word, 21, 4);
  // Opcodes 8-11 are the compares, which would have no effect without the S bit; ARM uses those
  // encodings for MRS and MSR instead.
  if (!bit(word, 20) && opcode >= 8 && opcode <= 11) return arm_psr_transfer(word, pc);
  DecodedInsn d = arm_base(word, pc);
  // Relies on the first sixteen instruction types following the opcode order from 1: AND is opcode
  // 0 and type 1, MVN is opcode 15 and type 16.
  d.type = static_cast<uint16_t>(opcode + 1);
  d.set_flags = bit(word, 20);
  d.rd = static_cast<uint8_t>(bits(word, 12, 4));
  d.rn = static_cast<uint8_t>(bits(word, 16, 4));
  if (bit(word, 25)) {
    arm_rotated_immediate(word, d.op2);
  } else {
    d.op2.is_register = true;
    if (bit(word, 4)) {
      d.op2.shift.rm = static_cast<uint8_t>(bits(word, 0, 4));
      d.op2.shift.kind = static_cast<uint8_t>(bits(word, 5, 2));
      d.op2.shift.by_register = true;
      // With by_register set, this is the number of the register holding the amount, not the
      // amount itself.
      d.op2.shift.amount = static_cast<uint8_t>(bits(word, 8, 4));
    } else {
      d.op2.shift = arm_immediate_shift(word);
    }
  }
  // TST, TEQ, CMP and CMN write no destination, so an rd field of 15 does not make them branches.
  if (d.rd == 15 && (d.type < kInsnTst || d.type > kInsnCmn)) mark_indirect_pc_write(d);
  return d;
}

DecodedInsn armv4t_decode_arm_transfer(uint32_t word, uint32_t pc) {
  DecodedInsn d = arm_base(word, pc);
  const bool load = bit(word, 20);
  // Value 0 arrives when bits 4-7 are 1001 but the word is no multiply or swap; it ends as
  // undefined, as do stores with 2 or 3.
  const uint32_t sh = bits(word, 5, 2);
  if (load) {
    d.type = sh == 1 ? kInsnLdrh : sh == 2 ? kInsnLdrsb : sh == 3 ? kInsnLdrsh : kInsnUndefined;
  } else {
    d.type = sh == 1 ? kInsnStrh : kInsnUndefined;
  }
  if (d.type == kInsnUndefined) {
    mark_undefined(d);
    return d;
  }
  d.rd = static_cast<uint8_t>(bits(word, 12, 4));
  d.mem.rn = static_cast<uint8_t>(bits(word, 16, 4));
  d.mem.pre_index = bit(word, 24);
  d.mem.up = bit(word, 23);
  // Post-indexing updates the base whatever bit 21 says, since the offset would otherwise have no
  // use.
  d.mem.writeback = bit(word, 21) || !d.mem.pre_index;
  d.mem.reg_offset = !bit(word, 22);
  if (d.mem.reg_offset) {
    d.mem.shift.rm = static_cast<uint8_t>(bits(word, 0, 4));
  } else {
    // The 8-bit offset is split around the opcode bits: high nibble 1 and low nibble 2 make 0x12.
    d.mem.offset = (bits(word, 8, 4) << 4) | bits(word, 0, 4);
  }
  return d;
}

DecodedInsn armv4t_decode_arm_multiply(uint32_t word, uint32_t pc) {
  DecodedInsn d = arm_base(word, pc);
  const uint32_t group = bits(word, 23, 5);
  if (group == 0) {
    d.type = bit(word, 21) ? kInsnMla : kInsnMul;
  } else if (group == 1) {
    static constexpr uint16_t kLong[4] = {kInsnUmull, kInsnUmlal, kInsnSmull, kInsnSmlal};
    // Bit 21 selects accumulation and bit 22 signedness, so index 3 is SMLAL.
    d.type = kLong[bits(word, 21, 2)];
  } else if (group == 2 && !bit(word, 20) && !bit(word, 21)) {
    d.type = bit(word, 22) ? kInsnSwpb : kInsnSwp;
    d.rn = static_cast<uint8_t>(bits(word, 16, 4));
    d.rd = static_cast<uint8_t>(bits(word, 12, 4));
    d.rm = static_cast<uint8_t>(bits(word, 0, 4));
    // Swaps leave early because their rd and rn sit in the usual places and they set no flags.
    return d;
  } else {
    mark_undefined(d);
    return d;
  }
  d.set_flags = bit(word, 20);
  // Multiplies hold rd and rn the other way round from the ALU layout. For the long forms rd is
  // the high half of the result and rn the low half; for MLA rn is the addend.
  d.rd = static_cast<uint8_t>(bits(word, 16, 4));
  d.rn = static_cast<uint8_t>(bits(word, 12, 4));
  d.rs = static_cast<uint8_t>(bits(word, 8, 4));
  d.rm = static_cast<uint8_t>(bits(word, 0, 4));
  return d;
}

namespace {
// Words with bits 26-27 = 00, bit 25 clear and bits 4-7 = 1001 that are multiplies or swaps.
bool arm_is_multiply_or_swap(uint32_t word) {
  // Must accept the same groups as armv4t_decode_arm_multiply. Words refused here go on to the
  // transfer decoder, which marks them undefined.
  const uint32_t group = bits(word, 23, 5);
  return group == 0 || group == 1 || (group == 2 && !bit(word, 20) && !bit(word, 21));
}
}  // namespace

DecodedInsn armv4t_decode_arm(uint32_t word, uint32_t pc) {
  // Has to come first: BX lies in the PSR transfer space, and 0xE12FFF1E (BX lr) would otherwise
  // decode as an MSR.
  if ((word & 0x0FFFFFF0u) == 0x012FFF10u) {
    DecodedInsn d = arm_base(word, pc);
    d.type = kInsnBx;
    d.rm = static_cast<uint8_t>(bits(word, 0, 4));
    d.exchange = true;
    d.is_branch = true;
    d.writes_pc = true;
    d.is_return = d.rm == 14;
    return d;
  }
  const uint32_t b25_27 = bits(word, 25, 3);
  if (b25_27 == 5) {
    DecodedInsn d = arm_base(word, pc);
    d.link = bit(word, 24);
    d.type = d.link ? kInsnBl : kInsnB;
    d.is_call = d.link;
    d.is_branch = true;
    // The PC reads 8 ahead of the instruction, so an offset field of 0xFFFFFE (-2 words) targets
    // the branch itself.
    d.target = pc + 8 + static_cast<uint32_t>(sign_extend(bits(word, 0, 24), 24)) * 4u;
    return d;
  }
  if (bits(word, 24, 4) == 0xF) {
    DecodedInsn d = arm_base(word, pc);
    d.type = kInsnSwi;
    d.imm = bits(word, 0, 24);
    return d;
  }
  if (b25_27 == 4) {
    DecodedInsn d = arm_base(word, pc);
    d.block.load = bit(word, 20);
    d.type = d.block.load ? kInsnLdm : kInsnStm;
    d.block.rn = static_cast<uint8_t>(bits(word, 16, 4));
    d.block.pre_index = bit(word, 24);
    d.block.up = bit(word, 23);
    d.block.user_bank = bit(word, 22);
    d.block.writeback = bit(word, 21);
    d.block.list = static_cast<uint16_t>(bits(word, 0, 16));
    // An empty list loads r15 alone on this architecture, so it leaves the block just like a list
    // with bit 15. Stores are excluded, as they only read r15.
    if (d.block.load && (d.block.list == 0 || bit(d.block.list, 15))) {
      d.is_return = true;
      mark_indirect_pc_write(d);
    }
    return d;
  }
  const uint32_t b26_27 = bits(word, 26, 2);
  if (b26_27 == 1) {
    DecodedInsn d = arm_base(word, pc);
    if (bit(word, 25) && bit(word, 4)) {
      mark_undefined(d);
      return d;
    }
    const bool load = bit(word, 20);
    const bool byte = bit(word, 22);
    d.type = load ? (byte ? kInsnLdrb : kInsnLdr) : (byte ? kInsnStrb : kInsnStr);
    d.rd = static_cast<uint8_t>(bits(word, 12, 4));
    d.mem.rn = static_cast<uint8_t>(bits(word, 16, 4));
    d.mem.pre_index = bit(word, 24);
    d.mem.up = bit(word, 23);
    d.mem.writeback = bit(word, 21) || !d.mem.pre_index;
    d.mem.byte = byte;
    // Bit 25 set means a register here, the opposite of data processing, where it marks an
    // immediate.
    d.mem.reg_offset = bit(word, 25);
    if (d.mem.reg_offset) {
      d.mem.shift = arm_immediate_shift(word);
    } else {
      d.mem.offset = bits(word, 0, 12);
    }
    if (load && d.rd == 15) mark_indirect_pc_write(d);
    return d;
  }
  if (b26_27 == 0) {
    // Multiplies, swaps and halfword transfers occupy a gap in the ALU space: with bit 25 clear,
    // bits 4 and 7 are both set, while a register-shifted ALU operand has bit 7 clear. Both tests
    // must therefore precede the ALU decoder.
    if (!bit(word, 25) && bits(word, 4, 4) == 0x9 && arm_is_multiply_or_swap(word)) {
      return armv4t_decode_arm_multiply(word, pc);
    }
    if (!bit(word, 25) && bit(word, 4) && bit(word, 7)) return armv4t_decode_arm_transfer(word, pc);
    return armv4t_decode_arm_alu(word, pc);
  }
  // Only words with bits 26-27 both set get here, the coprocessor space without SWI.
  DecodedInsn d = arm_base(word, pc);
  mark_undefined(d);
  return d;
}

DecodedInsn armv4t_decode_thumb(uint16_t half, uint32_t pc) {
  const uint32_t h = half;
  DecodedInsn d = thumb_base(half, pc);
  switch (bits(h, 13, 3)) {
    case 0:
      d.set_flags = true;
      d.rd = static_cast<uint8_t>(bits(h, 0, 3));
      if (bits(h, 11, 2) == 3) {
        d.type = bit(h, 9) ? kInsnSub : kInsnAdd;
        d.rn = static_cast<uint8_t>(bits(h, 3, 3));
        if (bit(h, 10)) {
          d.op2.imm = bits(h, 6, 3);
          d.op2.imm_carry = kCarryUnchanged;
        } else {
          d.op2.is_register = true;
          d.op2.shift.rm = static_cast<uint8_t>(bits(h, 6, 3));
        }
      } else {
        // Immediate shifts become a flag-setting MOV of the shifted register; the two opcode bits
        // serve directly as the shift kind.
        d.type = kInsnMov;
        d.op2.is_register = true;
        d.op2.shift.rm = static_cast<uint8_t>(bits(h, 3, 3));
        d.op2.shift.kind = static_cast<uint8_t>(bits(h, 11, 2));
        d.op2.shift.amount = static_cast<uint8_t>(bits(h, 6, 5));
      }
      return d;
    case 1:
      d.type = kThumbImmOpType[bits(h, 11, 2)];
      d.set_flags = true;
      d.rd = d.rn = static_cast<uint8_t>(bits(h, 8, 3));
      d.op2.imm = bits(h, 0, 8);
      d.op2.imm_carry = kCarryUnchanged;
      return d;
    case 2:
      if (bits(h, 10, 3) == 0) {
        const uint32_t op = bits(h, 6, 4);
        d.type = kThumbAluType[op];
        d.set_flags = true;
        d.rd = d.rn = static_cast<uint8_t>(bits(h, 0, 3));
        const uint8_t rs = static_cast<uint8_t>(bits(h, 3, 3));
        if (d.type == kInsnMul) {
          d.rm = d.rd;
          d.rs = rs;
        } else if (op == 9) {  // NEG: RSB Rd, Rs, #0
          d.rn = rs;
          d.op2.imm = 0;
          d.op2.imm_carry = kCarryUnchanged;
        } else if (op == 2 || op == 3 || op == 4 || op == 7) {
          static constexpr uint8_t kKind[8] = {0, 0, kShiftLsl, kShiftLsr, kShiftAsr, 0, 0, kShiftRor};
          d.op2.is_register = true;
          // The destination is also the value being shifted, and rs supplies only the amount.
          d.op2.shift.rm = d.rd;
          d.op2.shift.kind = kKind[op];
          d.op2.shift.by_register = true;
          d.op2.shift.amount = rs;
        } else {
          d.op2.is_register = true;
          d.op2.shift.rm = rs;
        }
        return d;
      }
      if (bits(h, 10, 3) == 1) {
        // Bits 7 and 6 extend the register numbers to r8-r15. In 0x4770 the rs field is 6 and bit
        // 6 is set, giving 14: BX lr, a return.
        const uint8_t rd = static_cast<uint8_t>(bits(h, 0, 3) + (bit(h, 7) ? 8 : 0));
        const uint8_t rs = static_cast<uint8_t>(bits(h, 3, 3) + (bit(h, 6) ? 8 : 0));
        const uint32_t op = bits(h, 8, 2);
        if (op == 3) {
          d.type = kInsnBx;
          d.rm = rs;
          d.exchange = true;
          d.is_branch = true;
          d.writes_pc = true;
          d.is_return = rs == 14;
          return d;
        }
        d.type = op == 0 ? kInsnAdd : op == 1 ? kInsnCmp : kInsnMov;
        // Unlike the low-register forms, ADD and MOV here leave the flags alone.
        d.set_flags = op == 1;
        d.rd = d.rn = rd;
        d.op2.is_register = true;
        d.op2.shift.rm = rs;
        if (rd == 15 && op != 1) mark_indirect_pc_write(d);
        return d;
      }
      if (bits(h, 11, 2) == 1) {
        d.type = kInsnLdr;
        d.rd = static_cast<uint8_t>(bits(h, 8, 3));
        // The base is recorded as r15, not as a resolved address. Thumb rounds the PC down to a
        // word for this form, and that is left to execution, as for the PC-relative ADD below.
        d.mem.rn = 15;
        d.mem.pre_index = true;
        d.mem.up = true;
        d.mem.offset = bits(h, 0, 8) * 4;
        return d;
      }
      // Register-offset transfers (bit 12 set).
      d.rd = static_cast<uint8_t>(bits(h, 0, 3));
      d.mem.rn = static_cast<uint8_t>(bits(h, 3, 3));
      d.mem.pre_index = true;
      d.mem.up = true;
      d.mem.reg_offset = true;
      d.mem.shift.rm = static_cast<uint8_t>(bits(h, 6, 3));
      if (bit(h, 9)) {
        static constexpr uint16_t kSigned[4] = {kInsnStrh, kInsnLdrsb, kInsnLdrh, kInsnLdrsh};
        // index = bit 10 (sign) + 2 * bit 11: 00 STRH, 01 (bit 11) LDRH, 10 LDRSB, 11 LDRSH
        const uint32_t sign = bit(h, 10) ? 1 : 0;
        const uint32_t hbit = bit(h, 11) ? 1 : 0;
        // LDRH has bit 10 clear and bit 11 set, so its index is 0 | 1 << 1 = 2.
        d.type = kSigned[sign | (hbit << 1)];
      } else {
        d.mem.byte = bit(h, 10);
        const bool load = bit(h, 11);
        d.type = load ? (d.mem.byte ? kInsnLdrb : kInsnLdr) : (d.mem.byte ? kInsnStrb : kInsnStr);
      }
      return d;
    case 3: {
      const bool byte = bit(h, 12);
      const bool load = bit(h, 11);
      d.type = load ? (byte ? kInsnLdrb : kInsnLdr) : (byte ? kInsnStrb : kInsnStr);
      d.rd = static_cast<uint8_t>(bits(h, 0, 3));
      d.mem.rn = static_cast<uint8_t>(bits(h, 3, 3));
      d.mem.pre_index = true;
      d.mem.up = true;
      // Word offsets are stored in words and byte offsets in bytes, so the largest field, 31,
      // reaches 124 or 31.
      d.mem.offset = bits(h, 6, 5) * (byte ? 1 : 4);
      return d;
    }
    case 4:
      d.mem.pre_index = true;
      d.mem.up = true;
      if (!bit(h, 12)) {
        d.type = bit(h, 11) ? kInsnLdrh : kInsnStrh;
        d.rd = static_cast<uint8_t>(bits(h, 0, 3));
        d.mem.rn = static_cast<uint8_t>(bits(h, 3, 3));
        d.mem.offset = bits(h, 6, 5) * 2;
      } else {
        d.type = bit(h, 11) ? kInsnLdr : kInsnStr;
        d.rd = static_cast<uint8_t>(bits(h, 8, 3));
        d.mem.rn = 13;
        d.mem.offset = bits(h, 0, 8) * 4;
      }
      return d;
    case 5:
      if (!bit(h, 12)) {
        d.type = kInsnAdd;
        d.rd = static_cast<uint8_t>(bits(h, 8, 3));
        d.rn = bit(h, 11) ? 13 : 15;
        d.op2.imm = bits(h, 0, 8) * 4;
        d.op2.imm_carry = kCarryUnchanged;
        return d;
      }
      // PUSH becomes STMDB sp! and POP becomes LDMIA sp!, hence pre-index and up being opposites.
      if (bits(h, 9, 4) == 0xA || bits(h, 9, 4) == 0xE) {
        const bool load = bit(h, 11);
        d.type = load ? kInsnLdm : kInsnStm;
        d.block.rn = 13;
        d.block.load = load;
        d.block.pre_index = !load;
        d.block.up = load;
        d.block.writeback = true;
        d.block.list = static_cast<uint16_t>(bits(h, 0, 8));
        // Bit 8 adds lr to a push and pc to a pop: 0xB510 gives list 0x4010, 0xBD10 gives 0x8010.
        if (bit(h, 8)) d.block.list |= load ? 0x8000 : 0x4000;
        // POP {pc}, and POP {}: an empty list loads r15 alone.
        if (load && (d.block.list == 0 || bit(h, 8))) {
          d.is_return = true;
          mark_indirect_pc_write(d);
        }
        return d;
      }
      if (bits(h, 8, 5) == 0x10) {
        d.type = bit(h, 7) ? kInsnSub : kInsnAdd;
        d.rd = d.rn = 13;
        // The immediate counts words and bit 7 carries the sign: 0xB082 subtracts 8 from sp.
        d.op2.imm = bits(h, 0, 7) * 4;
        d.op2.imm_carry = kCarryUnchanged;
        return d;
      }
      mark_undefined(d);
      return d;
    case 6:
      if (!bit(h, 12)) {
        d.block.load = bit(h, 11);
        d.type = d.block.load ? kInsnLdm : kInsnStm;
        d.block.rn = static_cast<uint8_t>(bits(h, 8, 3));
        d.block.up = true;
        d.block.writeback = true;
        d.block.list = static_cast<uint16_t>(bits(h, 0, 8));
        if (d.block.load && d.block.list == 0) {  // LDMIA rb!, {}: r15 alone
          d.is_return = true;
          mark_indirect_pc_write(d);
        }
        return d;
      }
      // Condition 15 of the conditional branch space is SWI, so it must be taken out before the
      // branch.
      if (bits(h, 8, 4) == 0xF) {
        d.type = kInsnSwi;
        d.imm = bits(h, 0, 8);
        return d;
      }
      d.type = kInsnB;
      d.cond = static_cast<uint8_t>(bits(h, 8, 4));
      // The Thumb PC reads 4 ahead and offsets count halfwords: 0xFE is -2, so the branch targets
      // itself.
      d.target = pc + 4 + static_cast<uint32_t>(sign_extend(bits(h, 0, 8), 8)) * 2u;
      d.is_branch = true;
      return d;
    default:  // 7
      switch (bits(h, 11, 2)) {
        case 0:
          d.type = kInsnB;
          d.target = pc + 4 + static_cast<uint32_t>(sign_extend(bits(h, 0, 11), 11)) * 2u;
          d.is_branch = true;
          return d;
        case 1:
          mark_undefined(d);
          return d;
        case 2:
          d.type = kInsnThumbBlHigh;
          // First half of a BL pair: `target` is the partial sum meant for lr, not a destination.
          // 0xF001 at 0x08000000 gives 0x08001004, and a following 0xF802 has imm 4, making the
          // call go to 0x08001008.
          d.target = pc + 4 + (static_cast<uint32_t>(sign_extend(bits(h, 0, 11), 11)) << 12);
          break;
        default:
          d.type = kInsnThumbBlLow;
          d.imm = bits(h, 0, 11) * 2;
          break;
      }
      d.link = true;
      d.is_call = true;
      d.is_branch = true;
      return d;
  }
}

// Sees only the type, so a MOV to r15 counts 1 like other ALU work. The first half of a Thumb BL
// also falls to 1, making the pair 4.
uint32_t armv4t_base_cycles(uint16_t type) {
  switch (type) {
    case kInsnB: case kInsnBl: case kInsnBx: case kInsnBlx: case kInsnThumbBlLow: case kInsnSwi:
      return 3;
    // A swap also pays its read and its write, as the loads pay their access.
    case kInsnLdr: case kInsnLdrb: case kInsnLdrh: case kInsnLdrsb: case kInsnLdrsh: case kInsnLdm:
    case kInsnSwp: case kInsnSwpb:
      return 2;
    default:
      return 1;
  }
}

uint32_t armv4t_mul_cycles(uint32_t operand, bool is_signed, uint32_t extra) {
  // Only the first term depends on the operand; `extra` is the caller's fixed addition.
  return velmora::mul_internal_cycles(operand, is_signed) + extra;
}

}  // namespace armv4t
