// ARM condition codes and CPSR flag updates for generated code. Each touches only the
// flags it names (N31 Z30 C29 V28); everything else in the CPSR is left alone. They are
// inline so generated functions fold them; their addresses serve the overlay callbacks.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

namespace velmora {

inline constexpr uint32_t CPSR_N_BIT = 0x80000000u;
inline constexpr uint32_t CPSR_Z_BIT = 0x40000000u;
inline constexpr uint32_t CPSR_C_BIT = 0x20000000u;
inline constexpr uint32_t CPSR_V_BIT = 0x10000000u;
inline constexpr uint32_t CPSR_T_BIT = 0x20u;

// Yields 0 or 1, the form in which the adc and sbc helpers add carry_in.
inline uint32_t cpsr_c() { return (g_cpu.cpsr >> 29) & 1u; }

// Each odd condition is the negation of the even one before it, down to 14 (passes) and 15
// (fails). After comparing 1 with 2, N is set and C and V are clear, so 11 (signed less) and 3
// (unsigned lower) both pass.
inline bool arm_cond_passes(uint32_t cond) {
  const uint32_t f = g_cpu.cpsr;
  const bool n = f & CPSR_N_BIT, z = f & CPSR_Z_BIT, c = f & CPSR_C_BIT, v = f & CPSR_V_BIT;
  switch (cond & 0xFu) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    case 13: return z || n != v;
    case 14: return true;
    default: return false;
  }
}

inline uint32_t runtime_nz_bits(uint32_t result) {
  // Bit 31 of the result is already in N's position, so it needs no shift.
  return (result & CPSR_N_BIT) | (result == 0 ? CPSR_Z_BIT : 0u);
}

inline void arm_set_nz(uint32_t result) {
  g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT)) | runtime_nz_bits(result);
}

inline void arm_set_nzc_logic(uint32_t result, int carry) {
  g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT)) | runtime_nz_bits(result) |
               (carry ? CPSR_C_BIT : 0u);
}

inline void runtime_set_nzcv(uint32_t result, bool c, bool v) {
  // The mask clears the four flags together and keeps the low 28 bits, which include the T bit.
  g_cpu.cpsr = (g_cpu.cpsr & 0x0FFFFFFFu) | runtime_nz_bits(result) | (c ? CPSR_C_BIT : 0u) |
               (v ? CPSR_V_BIT : 0u);
}

inline void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result) {
  // A 32-bit sum that wrapped is smaller than either operand, hence the carry test. V needs
  // operands of equal sign and a result of the other: 0x7FFFFFFF + 1 gives V set, C clear.
  runtime_set_nzcv(result, result < a, ((a ^ result) & ~(a ^ b)) >> 31);
}

inline void arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
  // The wrap test of the plain add fails with a carry in: 5 + 0xFFFFFFFF + 1 gives 5 again, not
  // less than a, yet it carried. The 64-bit sum shows it.
  const uint64_t wide = uint64_t(a) + uint64_t(b) + uint64_t(carry_in);
  runtime_set_nzcv(result, wide > 0xFFFFFFFFull, ((a ^ result) & ~(a ^ b)) >> 31);
}

inline void arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result) {
  // On ARM, C after a subtraction means no borrow, so 5 - 5 sets it.
  runtime_set_nzcv(result, a >= b, ((a ^ b) & (a ^ result)) >> 31);
}

inline void arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
  // Subtract with carry is a + ~b + carry. The complement is taken in 32 bits before widening,
  // otherwise the upper half would be all ones. With 5, 5 and carry 0 the sum is 0xFFFFFFFF: a
  // borrow, C clear.
  const uint64_t wide = uint64_t(a) + uint64_t(~b) + uint64_t(carry_in);
  runtime_set_nzcv(result, wide > 0xFFFFFFFFull, ((a ^ b) & (a ^ result)) >> 31);
}

inline void runtime_set_carry(bool c) {
  g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_C_BIT) | (c ? CPSR_C_BIT : 0u);
}

// Register-specified shifts; amount is the low byte of the shift register as given.
inline uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int set_carry) {
  // A zero amount leaves the carry as it was, and also keeps the shift by 32 - amount below within
  // its defined range.
  if (amount == 0) return value;
  uint32_t out;
  bool c;
  if (amount < 32) {
    out = value << amount;
    c = (value >> (32 - amount)) & 1u;
  } else {
    out = 0;
    // At exactly 32 the last bit shifted out is bit 0; beyond that only zeros leave.
    c = amount == 32 ? (value & 1u) : false;
  }
  if (set_carry) runtime_set_carry(c);
  return out;
}

inline uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int set_carry) {
  if (amount == 0) return value;
  uint32_t out;
  bool c;
  if (amount < 32) {
    out = value >> amount;
    c = (value >> (amount - 1)) & 1u;
  } else {
    out = 0;
    // The mirror of the left shift: at 32 the last bit out is bit 31.
    c = amount == 32 ? (value >> 31) != 0 : false;
  }
  if (set_carry) runtime_set_carry(c);
  return out;
}

inline uint32_t arm_shift_asr(uint32_t value, uint32_t amount, int set_carry) {
  if (amount == 0) return value;
  uint32_t out;
  bool c;
  if (amount < 32) {
    // The signed cast makes the shift copy the sign bit downwards.
    out = uint32_t(int32_t(value) >> amount);
    c = (value >> (amount - 1)) & 1u;
  } else {
    // From 32 on, result and carry are both copies of the sign, however large the amount.
    out = (value & 0x80000000u) ? 0xFFFFFFFFu : 0u;
    c = (value >> 31) != 0;
  }
  if (set_carry) runtime_set_carry(c);
  return out;
}

inline uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int set_carry) {
  if (amount == 0) return value;
  const uint32_t n = amount & 31u;
  // A multiple of 32 keeps the value and avoids a shift by 32, but still updates carry from bit
  // 31. An amount of 33 turns 1 into 0x80000000 with carry set.
  const uint32_t out = n ? (value >> n) | (value << (32 - n)) : value;
  if (set_carry) runtime_set_carry((out >> 31) != 0);
  return out;
}

}  // namespace velmora
