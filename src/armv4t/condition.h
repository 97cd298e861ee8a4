// The condition field of an instruction against the N Z C V bits of the interpreter's flag
// byte (InterpCpu::flags bits 0-3), by table: shared by the interpreter and the block runs.
#pragma once

#include <cstdint>

namespace armv4t {

// Bit f of entry cond: condition cond holds for the N Z C V nibble f (N bit 0 ... V bit 3).
constexpr uint16_t condition_mask(uint8_t cond) {
  uint16_t mask = 0;
  for (unsigned f = 0; f < 16; ++f) {
    const bool n = f & 1, z = f & 2, c = f & 4, v = f & 8;
    bool pass = false;
    switch (cond) {
      case 0: pass = z; break;
      case 1: pass = !z; break;
      case 2: pass = c; break;
      case 3: pass = !c; break;
      case 4: pass = n; break;
      case 5: pass = !n; break;
      case 6: pass = v; break;
      case 7: pass = !v; break;
      case 8: pass = c && !z; break;
      case 9: pass = !c || z; break;
      case 10: pass = n == v; break;
      case 11: pass = n != v; break;
      case 12: pass = !z && n == v; break;
      case 13: pass = z || n != v; break;
      case 14: pass = true; break;
      default: pass = false; break;
    }
    if (pass) mask = static_cast<uint16_t>(mask | (1u << f));
  }
  return mask;
}

inline constexpr uint16_t kConditionPasses[16] = {
    condition_mask(0),  condition_mask(1),  condition_mask(2),  condition_mask(3),
    condition_mask(4),  condition_mask(5),  condition_mask(6),  condition_mask(7),
    condition_mask(8),  condition_mask(9),  condition_mask(10), condition_mask(11),
    condition_mask(12), condition_mask(13), condition_mask(14), condition_mask(15)};

inline bool condition_passes(uint8_t cond, uint8_t flags) {
  return (kConditionPasses[cond & 15] >> (flags & 15)) & 1;
}

// kConditionPasses[cond] twice over, so that the low five bits of a flag byte index it (bit 4,
// the I flag, only picks the copy): a test with one shift and no masking of the N Z C V nibble.
constexpr uint32_t condition_word(uint8_t cond) {
  const uint32_t mask = kConditionPasses[cond & 15];
  return mask | mask << 16;
}

inline bool condition_word_passes(uint32_t word, uint8_t flags) { return (word >> (flags & 31)) & 1; }

}  // namespace armv4t
