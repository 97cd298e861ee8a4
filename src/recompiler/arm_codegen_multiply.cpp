// C lowering of the multiplies: MUL and MLA (ARM, and the Thumb ALU MUL) and the four long
// multiplies. Every operand is read before any register is written; the low word goes to
// RdLo before the high word to RdHi; only N and Z change.
#include "recompiler/arm_codegen.h"

namespace armv4t {

namespace {

// Timing only, not arithmetic: how runtime_mul_cycles judges the multiplier, and the fixed cycles
// on top.
struct MultiplyRule {
  bool signed_rule;
  uint32_t extra;
};

// Accumulating adds one extra cycle and a long result another, so UMLAL and SMLAL get 2.
MultiplyRule rule_of(uint16_t t) {
  switch (t) {
    case kInsnMul: return {true, 0};
    case kInsnMla: return {true, 1};
    case kInsnUmull: return {false, 1};
    case kInsnUmlal: return {false, 2};
    case kInsnSmull: return {true, 1};
    default: return {true, 2};  // SMLAL
  }
}

}  // namespace

bool arm_codegen_emit_multiply(std::string& out, const DecodedInsn& d, const char* ind) {
  const uint16_t t = d.type;
  if (t < kInsnMul || t > kInsnSmlal) return false;
  const std::string suffix = arm_codegen_insn_suffix(d.pc);
  const std::string res = "_r" + suffix, prod = "_p" + suffix, acc = "_acc" + suffix, sum = "_sum" + suffix,
                    cyc = arm_codegen_cycle_local(d.pc);
  const MultiplyRule rule = rule_of(t);
  const uint32_t multiplier = (t == kInsnMul && d.thumb) ? d.rm : d.rs;
  // Emitted before the product is written, because the destination may be the multiplier register
  // and the count depends on its old value. The cycles add to the base charge already in the
  // local.
  arm_codegen_appendf(out, "%s%s += runtime_mul_cycles(g_cpu.R[%u], %uu, %uu);\n", ind, cyc.c_str(), multiplier,
                      rule.signed_rule ? 1u : 0u, rule.extra);
  const unsigned A = d.rm, B = d.rs, D = d.rd, N = d.rn;
  const char* p = prod.c_str();
  const char* s = sum.c_str();
  // N is bit 63 and Z needs all 64 bits to be zero: 0x0000000100000000 has a zero low word but
  // leaves Z clear. The other status bits are copied through. The cast makes the shift of a signed
  // product a logical one.
  auto long_flags = [&](const char* value, bool cast) {
    arm_codegen_appendf(out,
                        "%s{ uint32_t _c = g_cpu.cpsr & ~(CPSR_N_BIT|CPSR_Z_BIT); if (%s%s >> 63) _c |= CPSR_N_BIT; if "
                        "(%s == 0) _c |= CPSR_Z_BIT; g_cpu.cpsr = _c; }\n",
                        ind, cast ? "(uint64_t)" : "", value, value);
  };
  switch (t) {
    case kInsnMul:
    case kInsnMla:
      if (t == kInsnMul)
        arm_codegen_appendf(out, "%suint32_t %s = g_cpu.R[%u] * g_cpu.R[%u];\n", ind, res.c_str(), A, B);
      else
        arm_codegen_appendf(out, "%suint32_t %s = g_cpu.R[%u] * g_cpu.R[%u] + g_cpu.R[%u];\n", ind, res.c_str(), A, B,
                            N);
      arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s;\n", ind, D, res.c_str());
      if (d.set_flags) arm_codegen_appendf(out, "%sarm_set_nz(%s);\n", ind, res.c_str());
      break;
    case kInsnUmull:
      arm_codegen_appendf(out, "%suint64_t %s = (uint64_t)g_cpu.R[%u] * (uint64_t)g_cpu.R[%u];\n", ind, p, A, B);
      // Both halves come from the local, so a destination that is also an operand does no harm.
      arm_codegen_appendf(out, "%sg_cpu.R[%u] = (uint32_t)(%s & 0xFFFFFFFFu);\n", ind, N, p);
      arm_codegen_appendf(out, "%sg_cpu.R[%u] = (uint32_t)(%s >> 32);\n", ind, D, p);
      if (d.set_flags) long_flags(p, false);
      break;
    case kInsnSmull:
      // Each operand is sign-extended first: 0xFFFFFFFF times 2 is -2, with high word 0xFFFFFFFF,
      // where UMULL would give a high word of 1.
      arm_codegen_appendf(out, "%sint64_t %s = (int64_t)(int32_t)g_cpu.R[%u] * (int64_t)(int32_t)g_cpu.R[%u];\n", ind,
                          p, A, B);
      arm_codegen_appendf(out, "%sg_cpu.R[%u] = (uint32_t)((uint64_t)%s & 0xFFFFFFFFu);\n", ind, N, p);
      arm_codegen_appendf(out, "%sg_cpu.R[%u] = (uint32_t)((uint64_t)%s >> 32);\n", ind, D, p);
      if (d.set_flags) long_flags(p, true);
      break;
    default:  // UMLAL, SMLAL
      if (t == kInsnUmlal)
        arm_codegen_appendf(out, "%suint64_t %s = (uint64_t)g_cpu.R[%u] * (uint64_t)g_cpu.R[%u];\n", ind, p, A, B);
      else
        arm_codegen_appendf(out, "%sint64_t %s = (int64_t)(int32_t)g_cpu.R[%u] * (int64_t)(int32_t)g_cpu.R[%u];\n",
                            ind, p, A, B);
      // The old RdHi:RdLo pair is joined before either half is overwritten.
      arm_codegen_appendf(out, "%suint64_t %s = ((uint64_t)g_cpu.R[%u] << 32) | g_cpu.R[%u];\n", ind, acc.c_str(), D,
                          N);
      // Adding as unsigned makes an overflow wrap modulo 2^64, where a signed sum would be
      // undefined in C. The bits are the same for SMLAL.
      arm_codegen_appendf(out, "%suint64_t %s = %s + %s%s;\n", ind, s, acc.c_str(),
                          t == kInsnUmlal ? "" : "(uint64_t)", p);
      arm_codegen_appendf(out, "%sg_cpu.R[%u] = (uint32_t)(%s & 0xFFFFFFFFu);\n", ind, N, s);
      arm_codegen_appendf(out, "%sg_cpu.R[%u] = (uint32_t)(%s >> 32);\n", ind, D, s);
      if (d.set_flags) long_flags(s, false);
      break;
  }
  return true;
}

}  // namespace armv4t
