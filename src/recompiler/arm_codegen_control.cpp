// C lowering of the instructions that change the flow of control or the status registers:
// B, BL, BX, the Thumb BL pair, MRS, MSR and SWI. A backward branch inside the function (one to
// itself included) is a goto; every other transfer leaves the C function through a tail macro
// or a return; a call calls from C with the call-return stack deciding afterwards whether it
// came back.
#include "recompiler/arm_codegen.h"

namespace armv4t {

namespace {

const std::string* known_name(const EmitEnvironment& env, uint32_t target) {
  if (!env.known_functions) return nullptr;
  const auto it = env.known_functions->find(finder_key(target, env.function_thumb ? 1 : 0));
  return it == env.known_functions->end() ? nullptr : &it->second;
}

}  // namespace

std::string arm_codegen_emit_branch(uint32_t t, uint32_t p, bool link, uint32_t r, bool thumb,
                                    const EmitEnvironment& env, const char* ind) {
  std::string out;
  const std::string cyc = arm_codegen_cycle_local(p);
  const std::string target = arm_codegen_hex_literal(t);
  if (link) arm_codegen_appendf(out, "%sg_cpu.R[14] = %s;\n", ind, arm_codegen_hex_literal(thumb ? (r | 1u) : r).c_str());
  arm_codegen_appendf(out, "%sg_cpu.R[15] = %s;\n", ind, target.c_str());
  // A branch back to an instruction of this function, itself and the entry included, is a
  // loop: it stays in the function (a `b .` idle loop that left through the dispatcher on
  // every pass ran tens of times slower and never reached idle elision).
  if (!link && env.function_start <= t && t < env.function_end && t <= p) {
    arm_codegen_appendf(out,
                        "%sif (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, %s, %s, 0u, 0u);\n",
                        ind, arm_codegen_hex_literal(p).c_str(), target.c_str());
    arm_codegen_appendf(out, "%sruntime_tick(%s);\n", ind, cyc.c_str());
    if (env.idle_backedges && env.idle_backedges->count(p))
      arm_codegen_appendf(out, "%sruntime_idle_backedge(%s);\n", ind, target.c_str());
    arm_codegen_appendf(out, "%sgoto L_%08X;\n", ind, t);
    return out;
  }
  if (link && t == r) return out;
  const std::string ret = arm_codegen_hex_literal(r & ~1u);
  if (link) arm_codegen_appendf(out, "%sruntime_call_push_return(%s);\n", ind, ret.c_str());
  arm_codegen_appendf(out, "%sruntime_tick(%s);\n", ind, cyc.c_str());
  if (link) arm_codegen_appendf(out, "%s%s = 0u;\n", ind, cyc.c_str());
  const std::string* callee = known_name(env, t);
  if (link) {
    if (callee)
      arm_codegen_appendf(out, "%s%s();\n", ind, callee->c_str());
    else
      arm_codegen_appendf(out, "%sruntime_dispatch(%s);\n", ind, target.c_str());
    arm_codegen_appendf(out, "%sif (g_cpu.R[15] != %s) { runtime_call_cancel_return(%s); return; }\n", ind,
                        ret.c_str(), ret.c_str());
    return out;
  }
  if (callee)
    arm_codegen_appendf(out, "%sVELMORA_TAIL_CALL(%s);\n", ind, callee->c_str());
  else
    arm_codegen_appendf(out, "%sVELMORA_TAIL_DISPATCH(%s);\n", ind, target.c_str());
  return out;
}

bool arm_codegen_emit_call_exchange(std::string& out, const DecodedInsn& d, const EmitEnvironment& env,
                                    const char* ind) {
  const std::string suffix = arm_codegen_insn_suffix(d.pc);
  const std::string cyc = arm_codegen_cycle_local(d.pc);
  switch (d.type) {
    case kInsnB:
      out += arm_codegen_emit_branch(d.target, d.pc, false, 0, d.thumb, env, ind);
      return true;
    case kInsnBl:
      out += arm_codegen_emit_branch(d.target, d.pc, true, d.pc + (d.thumb ? 2u : 4u), d.thumb, env, ind);
      return true;
    case kInsnBx: {
      const std::string bxt = "_bxt" + suffix;
      arm_codegen_appendf(out, "%suint32_t %s = %s;\n", ind, bxt.c_str(), arm_codegen_reg_value(d.rm, d).c_str());
      // An ARM target drops both low bits, as the fetch does.
      arm_codegen_appendf(out, "%sif (!(%s & 1u)) %s &= ~3u;\n", ind, bxt.c_str(), bxt.c_str());
      arm_codegen_appendf(out, "%sg_cpu.R[15] = %s & ~1u;\n", ind, bxt.c_str());
      arm_codegen_appendf(out, "%sif (%s & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;\n", ind,
                          bxt.c_str());
      arm_codegen_appendf(out, "%sruntime_tick(%s);\n", ind, cyc.c_str());
      if (d.rm == 14 || env.return_site)
        arm_codegen_appendf(out, "%sif (runtime_call_should_return(g_cpu.R[15])) return;\n", ind);
      arm_codegen_appendf(out, "%sVELMORA_TAIL_DISPATCH_WITH_EXCHANGE(%s);\n", ind, bxt.c_str());
      return true;
    }
    case kInsnThumbBlHigh:
      arm_codegen_appendf(out, "%sg_cpu.R[14] = %s;\n", ind, arm_codegen_hex_literal(d.target).c_str());
      return true;
    case kInsnThumbBlLow: {
      const uint32_t r = d.pc + 2;
      const std::string blt = "_blt" + suffix;
      const std::string ret = arm_codegen_hex_literal(r & ~1u);
      arm_codegen_appendf(out, "%suint32_t %s = (g_cpu.R[14] + %s) & ~1u;\n", ind, blt.c_str(),
                          arm_codegen_hex_literal(d.imm).c_str());
      arm_codegen_appendf(out, "%sg_cpu.R[14] = %s;\n", ind, arm_codegen_hex_literal(r | 1u).c_str());
      arm_codegen_appendf(out, "%sg_cpu.R[15] = %s;\n", ind, blt.c_str());
      arm_codegen_appendf(out, "%sruntime_call_push_return(%s);\n", ind, ret.c_str());
      arm_codegen_appendf(out, "%sruntime_tick(%s);\n", ind, cyc.c_str());
      arm_codegen_appendf(out, "%s%s = 0u;\n", ind, cyc.c_str());
      arm_codegen_appendf(out, "%sruntime_dispatch(%s);\n", ind, blt.c_str());
      arm_codegen_appendf(out, "%sif (g_cpu.R[15] != %s) { runtime_call_cancel_return(%s); return; }\n", ind,
                          ret.c_str(), ret.c_str());
      return true;
    }
    default:
      return false;
  }
}

bool arm_codegen_emit_psr(std::string& out, const DecodedInsn& d, const char* ind) {
  if (d.type == kInsnMrs) {
    arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s();\n", ind, d.rd, d.use_spsr ? "runtime_mrs_spsr" : "runtime_mrs_cpsr");
    return true;
  }
  if (d.type != kInsnMsr) return false;
  const std::string msrv = "_msrv" + arm_codegen_insn_suffix(d.pc);
  arm_codegen_appendf(out, "%suint32_t %s;\n", ind, msrv.c_str());
  if (d.op2.is_register)
    arm_codegen_appendf(out, "%s%s = %s;\n", ind, msrv.c_str(), arm_codegen_reg_value(d.op2.shift.rm, d).c_str());
  else
    arm_codegen_appendf(out, "%s%s = %s;\n", ind, msrv.c_str(), arm_codegen_hex_literal(d.op2.imm).c_str());
  arm_codegen_appendf(out, "%s%s(%s, %uu);\n", ind, d.use_spsr ? "runtime_msr_spsr" : "runtime_msr_cpsr", msrv.c_str(),
                      d.psr_fields);
  return true;
}

bool arm_codegen_emit_swi(std::string& out, const DecodedInsn& d, const char* ind) {
  if (d.type != kInsnSwi) return false;
  arm_codegen_appendf(out, "%sg_cpu.R[15] = %s;\n", ind, arm_codegen_hex_literal(d.pc + (d.thumb ? 2u : 4u)).c_str());
  arm_codegen_appendf(out, "%sVELMORA_TAIL_SWI(%s);\n", ind, arm_codegen_hex_literal(d.imm).c_str());
  return true;
}

}  // namespace armv4t
