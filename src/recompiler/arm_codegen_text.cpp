// Text helpers shared by the emitter frame and the class lowerings.
#include <cstdarg>
#include <cstdio>

#include "recompiler/arm_codegen.h"
#include "common/text.h"

namespace armv4t {

void arm_codegen_appendf(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  common::vappendf(out, format, args);
  va_end(args);
}

std::string arm_codegen_hex_literal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08Xu", value);
  return text;
}

// Gives the generated locals of one instruction their own names, so several instructions can share
// one C function: pc 0x08000100 yields "_08000100".
std::string arm_codegen_insn_suffix(uint32_t pc) {
  char text[16];
  std::snprintf(text, sizeof text, "_%08X", pc);
  return text;
}

std::string arm_codegen_cycle_local(uint32_t pc) { return "_cyc" + arm_codegen_insn_suffix(pc); }

// A read of R15 becomes a constant two instructions ahead: at 0x08000100 it is 0x08000108 in ARM
// state, 0x08000104 in Thumb.
std::string arm_codegen_reg_value(uint32_t reg, const DecodedInsn& insn) {
  if (reg == 15) return arm_codegen_hex_literal(insn.pc + (insn.thumb ? 4u : 8u));
  char text[16];
  std::snprintf(text, sizeof text, "g_cpu.R[%u]", reg & 15u);
  return text;
}

// An amount of 0 is a special encoding except for LSL: LSR and ASR then mean a shift by 32, which
// C leaves undefined for a 32-bit operand, so the result is spelled out, and ROR becomes RRX. The
// expression has no outer parentheses; use it as a whole right-hand side.
std::string arm_codegen_immediate_shift_value(uint8_t kind, uint32_t n, const std::string& rm) {
  const char* r = rm.c_str();
  std::string v;
  switch (kind) {
    case kShiftLsl:
      n == 0 ? arm_codegen_appendf(v, "%s", r) : arm_codegen_appendf(v, "%s << %u", r, n);
      break;
    case kShiftLsr:
      n == 0 ? arm_codegen_appendf(v, "0u") : arm_codegen_appendf(v, "%s >> %u", r, n);
      break;
    case kShiftAsr:
      n == 0 ? arm_codegen_appendf(v, "(%s & 0x80000000u) ? 0xFFFFFFFFu : 0u", r)
             : arm_codegen_appendf(v, "(uint32_t)((int32_t)%s >> %u)", r, n);
      break;
    case kShiftRor:
      if (n != 0) {
        arm_codegen_appendf(v, "(%s >> %u) | (%s << %u)", r, n, r, 32 - n);
        break;
      }
      [[fallthrough]];
    default:  // RRX
      arm_codegen_appendf(v, "(%s >> 1) | (cpsr_c() << 31)", r);
      break;
  }
  return v;
}

}  // namespace armv4t
