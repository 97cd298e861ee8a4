// ARMv4T instruction decoding: one ARM word or Thumb halfword plus the address it was
// fetched from becomes one flat record. Decoding reads no CPU state and no memory.
#pragma once

#include <cstdint>

namespace armv4t {

enum InsnType : uint16_t {
  kInsnUndefined = 0,
  kInsnAnd = 1,
  kInsnEor = 2,
  kInsnSub = 3,
  kInsnRsb = 4,
  kInsnAdd = 5,
  kInsnAdc = 6,
  kInsnSbc = 7,
  kInsnRsc = 8,
  kInsnTst = 9,
  kInsnTeq = 10,
  kInsnCmp = 11,
  kInsnCmn = 12,
  kInsnOrr = 13,
  kInsnMov = 14,
  kInsnBic = 15,
  kInsnMvn = 16,
  kInsnB = 17,
  kInsnBl = 18,
  kInsnBx = 19,
  kInsnBlx = 20,
  kInsnThumbBlHigh = 21,
  kInsnThumbBlLow = 22,
  kInsnLdr = 23,
  kInsnStr = 24,
  kInsnLdrb = 25,
  kInsnStrb = 26,
  kInsnLdrh = 27,
  kInsnStrh = 28,
  kInsnLdrsb = 29,
  kInsnLdrsh = 30,
  kInsnLdm = 31,
  kInsnStm = 32,
  kInsnSwp = 33,
  kInsnSwpb = 34,
  kInsnMul = 35,
  kInsnMla = 36,
  kInsnUmull = 37,
  kInsnUmlal = 38,
  kInsnSmull = 39,
  kInsnSmlal = 40,
  kInsnSwi = 41,
  kInsnMrs = 42,
  kInsnMsr = 43,
};

inline constexpr uint16_t kInsnTypeLast = kInsnMsr;

enum ShiftKind : uint8_t { kShiftLsl = 0, kShiftLsr = 1, kShiftAsr = 2, kShiftRor = 3, kShiftRrx = 4 };

// Immediate operands whose shifter carry-out is "C keeps its value".
inline constexpr uint32_t kCarryUnchanged = 2;

// A register operand shifted by an immediate amount or by the bottom byte of a register.
struct RegisterShift {
  uint8_t rm;
  uint8_t kind;         // ShiftKind; LSR/ASR by an immediate 0 mean a shift by 32
  bool by_register;     // amount names the register whose bottom byte is the amount
  uint8_t amount;
};

struct ShifterOperand {
  bool is_register;
  uint32_t imm;         // already rotated
  uint32_t imm_carry;   // 0, 1, or kCarryUnchanged
  RegisterShift shift;
};

struct MemOperand {
  uint8_t rn;
  bool pre_index;
  bool up;
  bool writeback;       // also set for every post-indexed ARM transfer
  bool byte;
  bool reg_offset;
  uint32_t offset;
  RegisterShift shift;
};

struct BlockOperand {
  uint8_t rn;
  bool pre_index;
  bool up;
  bool user_bank;
  bool writeback;
  bool load;
  uint16_t list;
};

struct DecodedInsn {
  uint32_t pc;
  bool thumb;
  uint32_t raw;
  uint8_t cond;
  uint16_t type;
  bool set_flags;
  uint8_t rd;
  uint8_t rn;
  uint8_t rs;
  uint8_t rm;
  ShifterOperand op2;
  MemOperand mem;
  BlockOperand block;
  uint32_t target;
  bool link;
  bool exchange;
  uint32_t imm;
  uint8_t psr_fields;
  bool use_spsr;
  bool is_branch;
  bool is_call;
  bool is_return;
  bool writes_pc;
  bool is_indirect;
  bool undefined;
};

DecodedInsn armv4t_decode_arm(uint32_t word, uint32_t pc);
DecodedInsn armv4t_decode_thumb(uint16_t halfword, uint32_t pc);

// Sub-decoders of armv4t_decode_arm.
DecodedInsn armv4t_decode_arm_alu(uint32_t word, uint32_t pc);
DecodedInsn armv4t_decode_arm_transfer(uint32_t word, uint32_t pc);
DecodedInsn armv4t_decode_arm_multiply(uint32_t word, uint32_t pc);

// Base cycle class of an instruction type (any value, codes above 43 included).
uint32_t armv4t_base_cycles(uint16_t type);

// ARM7 multiplier early termination: internal cycles from the multiplier operand, plus extra.
uint32_t armv4t_mul_cycles(uint32_t operand, bool is_signed, uint32_t extra);

}  // namespace armv4t
