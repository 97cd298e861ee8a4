// Golden text of the control lowerings (branches, calls, exchanges, PSR transfers, SWI) and of
// the multiplies.
#include <gtest/gtest.h>

#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

// Compares the C text printed for branches, calls, exchanges, PSR transfers, SWI and multiplies
// with complete expected strings, so a changed line, order or indent fails a row. Each row pairs a
// decoded instruction with its text; control() picks the emitter for the first groups, while the
// multiply test calls its emitter directly. The branch rows share one EmitEnvironment, whose
// function range, known functions and idle back-edges decide between a goto, a direct call and a
// dispatch. In the branch rows that tick, r15 is written before the tick and control leaves after
// it.
struct Case {
  const char* what;
  armv4t::DecodedInsn insn;
  std::string text;
};

// Chooses the emitter from the decoded type: MRS and MSR go to the PSR emitter, SWI to its own,
// and whatever is left to the call and exchange emitter. Only that last one receives env. A
// refusal is reported here as a failed expectation, and the text printed so far is still returned
// for comparison.
std::string control(const armv4t::DecodedInsn& d, const armv4t::EmitEnvironment& env) {
  std::string out;
  const bool psr = d.type == armv4t::kInsnMrs || d.type == armv4t::kInsnMsr;
  const bool swi = d.type == armv4t::kInsnSwi;
  EXPECT_TRUE(psr   ? armv4t::arm_codegen_emit_psr(out, d, "    ")
              : swi ? armv4t::arm_codegen_emit_swi(out, d, "    ")
                    : armv4t::arm_codegen_emit_call_exchange(out, d, env, "    "));
  return out;
}

// Encodes an ARM B or BL. The offset counts words from the instruction's address plus 8, and the
// mask keeps 24 bits, which also drops the zeros the unsigned shift brings in at the top of a
// negative offset. From 0x08000100 to 0x08000040 the difference is -0xC8, or -0x32 words, so the
// field is 0xFFFFCE and the word 0xEAFFFFCE.
uint32_t arm_b(uint32_t from, uint32_t to, bool link = false) {
  return (link ? 0xEB000000u : 0xEA000000u) | (((to - from - 8) >> 2) & 0xFFFFFFu);
}

TEST(CodegenControl, BranchesAndCalls) {
  // A function from 0x08000000 to 0x08000200; the instruction at kP (0x08000100).
  armv4t::EmitEnvironment env;
  env.function_start = 0x08000000;
  env.function_end = 0x08000200;
  // The set names the branch instruction, not its target. Only the backward branch to 0x08000040
  // prints runtime_idle_backedge, although the other rows sit at the same address.
  const std::unordered_set<uint32_t> idle = {kP};
  env.idle_backedges = &idle;
  // Both env pointers refer to locals of this test, which must stay alive while env is used. The
  // mapped name is printed as it stands, as in afunc_08000400().
  armv4t::KnownFunctions known = {{armv4t::finder_key(0x08000400, 0), "afunc_08000400"}};
  env.known_functions = &known;
  // The call rows clear the cycle local after the tick, so cycles already charged are not charged
  // again when the callee comes back. If r15 then differs from the return address, the pushed
  // return is cancelled and the function leaves. The Thumb BL pair splits its target: 0xF001 puts
  // 0x08000104 + 0x1000 = 0x08001104 in r14, and 0xF802 adds 2 * 2 = 4 to it. The second half
  // leaves r14 as 0x08000103, with bit 0 marking Thumb state, while the return check uses
  // 0x08000102.
  const Case kCases[] = {
      {"B back into the function: a local jump, at an idle back-edge", arm(arm_b(kP, 0x08000040)),
       lines({"    g_cpu.R[15] = 0x08000040u;",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000100u, 0x08000040u, 0u, "
              "0u);",
              "    runtime_tick(_cyc_08000100);", "    runtime_idle_backedge(0x08000040u);", "    goto L_08000040;"})},
      {"B forward inside the function: a tail dispatch", arm(arm_b(kP, 0x08000180)),
       lines({"    g_cpu.R[15] = 0x08000180u;", "    runtime_tick(_cyc_08000100);",
              "    VELMORA_TAIL_DISPATCH(0x08000180u);"})},
      {"B to a known function: a tail call", arm(arm_b(kP, 0x08000400)),
       lines({"    g_cpu.R[15] = 0x08000400u;", "    runtime_tick(_cyc_08000100);",
              "    VELMORA_TAIL_CALL(afunc_08000400);"})},
      {"ARM BL to an unknown function", arm(arm_b(kP, 0x08000800, true)),
       lines({"    g_cpu.R[14] = 0x08000104u;", "    g_cpu.R[15] = 0x08000800u;", "    runtime_call_push_return(0x08000104u);",
              "    runtime_tick(_cyc_08000100);", "    _cyc_08000100 = 0u;", "    runtime_dispatch(0x08000800u);",
              "    if (g_cpu.R[15] != 0x08000104u) { runtime_call_cancel_return(0x08000104u); return; }"})},
      {"ARM BL to a known function calls it directly", arm(arm_b(kP, 0x08000400, true)),
       lines({"    g_cpu.R[14] = 0x08000104u;", "    g_cpu.R[15] = 0x08000400u;", "    runtime_call_push_return(0x08000104u);",
              "    runtime_tick(_cyc_08000100);", "    _cyc_08000100 = 0u;", "    afunc_08000400();",
              "    if (g_cpu.R[15] != 0x08000104u) { runtime_call_cancel_return(0x08000104u); return; }"})},
      {"ARM BL to the next instruction only sets r14 and r15", arm(arm_b(kP, kP + 4, true)),
       lines({"    g_cpu.R[14] = 0x08000104u;", "    g_cpu.R[15] = 0x08000104u;"})},
      {"Thumb BL, first half", thumb(0xF001),
       lines({"    g_cpu.R[14] = 0x08001104u;"})},
      {"Thumb BL, second half: the target from r14", thumb(0xF802),
       lines({"    uint32_t _blt_08000100 = (g_cpu.R[14] + 0x00000004u) & ~1u;", "    g_cpu.R[14] = 0x08000103u;",
              "    g_cpu.R[15] = _blt_08000100;", "    runtime_call_push_return(0x08000102u);",
              "    runtime_tick(_cyc_08000100);", "    _cyc_08000100 = 0u;", "    runtime_dispatch(_blt_08000100);",
              "    if (g_cpu.R[15] != 0x08000102u) { runtime_call_cancel_return(0x08000102u); return; }"})},
      {"BX lr: the return check, then the exchange", arm(0xE12FFF1E),
       lines({"    uint32_t _bxt_08000100 = g_cpu.R[14];", "    if (!(_bxt_08000100 & 1u)) _bxt_08000100 &= ~3u;",
              "    g_cpu.R[15] = _bxt_08000100 & ~1u;",
              "    if (_bxt_08000100 & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;",
              "    runtime_tick(_cyc_08000100);", "    if (runtime_call_should_return(g_cpu.R[15])) return;",
              "    VELMORA_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_08000100);"})},
      {"BX pc branches to P + 8 in ARM state", arm(0xE12FFF1F),
       lines({"    uint32_t _bxt_08000100 = 0x08000108u;", "    if (!(_bxt_08000100 & 1u)) _bxt_08000100 &= ~3u;",
              "    g_cpu.R[15] = _bxt_08000100 & ~1u;",
              "    if (_bxt_08000100 & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;",
              "    runtime_tick(_cyc_08000100);", "    VELMORA_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_08000100);"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(control(c.insn, env), c.text);
  }
  // A branch to itself is a loop that stays in the function, at the entry as further in:
  // the local jump, never a return through the dispatcher.
  for (const uint32_t at : {0x08000000u, 0x08000080u}) {
    // The first address equals function_start, so the lower bound of the range must count as
    // inside. Neither address is in the idle set, hence no runtime_idle_backedge line below.
    SCOPED_TRACE(at);
    const std::string a = armv4t::arm_codegen_hex_literal(at);
    char label[16];
    std::snprintf(label, sizeof label, "L_%08X", at);
    const std::string cyc = armv4t::arm_codegen_cycle_local(at);
    // The word 0xEAFFFFFE holds an offset of -2 words, and at + 8 - 8 is at again.
    EXPECT_EQ(control(arm(0xEAFFFFFE, at), env),
              "    g_cpu.R[15] = " + a + ";\n" +
                  "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, " + a + ", " + a +
                  ", 0u, 0u);\n" + "    runtime_tick(" + cyc + ");\n" + "    goto " + label + ";\n");
  }
  // BX r0 checks for a return only where the frame marked it as one.
  env.return_site = true;
  // Only the presence of the check matters here, so a search replaces the full comparison. The BX
  // lr row above gets the check without return_site being set by this test; r0 gets it through the
  // flag alone.
  EXPECT_NE(control(arm(0xE12FFF10), env).find("runtime_call_should_return"), std::string::npos);
  env.return_site = false;
  EXPECT_EQ(control(arm(0xE12FFF10), env).find("runtime_call_should_return"), std::string::npos);
}

TEST(CodegenControl, PsrTransfersAndSwi) {
  // A default environment is enough, because control() does not hand env to the PSR and SWI
  // emitters.
  const armv4t::EmitEnvironment env;
  // The last argument of the MSR calls is the field mask from the instruction: 8 selects the flags
  // field, 9 the flags and control fields. The immediate is rotated first: 0x0F turned right by 4
  // gives 0xF0000000. Before a SWI, r15 already holds the next instruction, 4 bytes on in ARM
  // state and 2 in Thumb.
  const Case kCases[] = {
      {"MRS r2, CPSR", arm(0xE10F2000), lines({"    g_cpu.R[2] = runtime_mrs_cpsr();"})},
      {"MRS r2, SPSR", arm(0xE14F2000), lines({"    g_cpu.R[2] = runtime_mrs_spsr();"})},
      {"MSR CPSR_f, #0xF0000000", arm(0xE328F20F),
       lines({"    uint32_t _msrv_08000100;", "    _msrv_08000100 = 0xF0000000u;",
              "    runtime_msr_cpsr(_msrv_08000100, 8u);"})},
      {"MSR SPSR_fc, r0", arm(0xE169F000),
       lines({"    uint32_t _msrv_08000100;", "    _msrv_08000100 = g_cpu.R[0];", "    runtime_msr_spsr(_msrv_08000100, 9u);"})},
      {"ARM SWI 0x060000", arm(0xEF060000),
       lines({"    g_cpu.R[15] = 0x08000104u;", "    VELMORA_TAIL_SWI(0x00060000u);"})},
      {"Thumb SWI 6", thumb(0xDF06), lines({"    g_cpu.R[15] = 0x08000102u;", "    VELMORA_TAIL_SWI(0x00000006u);"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(control(c.insn, env), c.text);
  }
}

TEST(CodegenMultiply, EveryFormReadsItsOperandsBeforeWriting) {
  // The cycle line comes first because its count depends on the multiplier register, which the
  // result may overwrite, as r3 in the Thumb row. The accumulating long forms gather RdHi and RdLo
  // in _acc before either is written. The long S forms take N from bit 63 and Z from all 64 bits:
  // a product of 0x100000000 has a zero low word but must not set Z.
  const Case kCases[] = {
      {"MULS r0, r1, r2", arm(0xE0100291),
       lines({"    _cyc_08000100 += runtime_mul_cycles(g_cpu.R[2], 1u, 0u);",
              "    uint32_t _r_08000100 = g_cpu.R[1] * g_cpu.R[2];", "    g_cpu.R[0] = _r_08000100;",
              "    arm_set_nz(_r_08000100);"})},
      {"MUL without S prints no flag line", arm(0xE0000291),
       lines({"    _cyc_08000100 += runtime_mul_cycles(g_cpu.R[2], 1u, 0u);",
              "    uint32_t _r_08000100 = g_cpu.R[1] * g_cpu.R[2];", "    g_cpu.R[0] = _r_08000100;"})},
      {"MLA r0, r1, r2, r3", arm(0xE0203291),
       lines({"    _cyc_08000100 += runtime_mul_cycles(g_cpu.R[2], 1u, 1u);",
              "    uint32_t _r_08000100 = g_cpu.R[1] * g_cpu.R[2] + g_cpu.R[3];", "    g_cpu.R[0] = _r_08000100;"})},
      {"Thumb MUL r3, r5 charges r3's old value", thumb(0x436B),
       lines({"    _cyc_08000100 += runtime_mul_cycles(g_cpu.R[3], 1u, 0u);",
              "    uint32_t _r_08000100 = g_cpu.R[3] * g_cpu.R[5];", "    g_cpu.R[3] = _r_08000100;",
              "    arm_set_nz(_r_08000100);"})},
      {"UMULL r0, r1, r2, r3", arm(0xE0810392),
       lines({"    _cyc_08000100 += runtime_mul_cycles(g_cpu.R[3], 0u, 1u);",
              "    uint64_t _p_08000100 = (uint64_t)g_cpu.R[2] * (uint64_t)g_cpu.R[3];",
              "    g_cpu.R[0] = (uint32_t)(_p_08000100 & 0xFFFFFFFFu);", "    g_cpu.R[1] = (uint32_t)(_p_08000100 >> 32);"})},
      {"UMLAL r0, r1, r2, r3 writes RdLo first", arm(0xE0A10392),
       lines({"    _cyc_08000100 += runtime_mul_cycles(g_cpu.R[3], 0u, 2u);",
              "    uint64_t _p_08000100 = (uint64_t)g_cpu.R[2] * (uint64_t)g_cpu.R[3];",
              "    uint64_t _acc_08000100 = ((uint64_t)g_cpu.R[1] << 32) | g_cpu.R[0];",
              "    uint64_t _sum_08000100 = _acc_08000100 + _p_08000100;",
              "    g_cpu.R[0] = (uint32_t)(_sum_08000100 & 0xFFFFFFFFu);", "    g_cpu.R[1] = (uint32_t)(_sum_08000100 >> 32);"})},
      {"SMULLS r0, r1, r2, r3", arm(0xE0D10392),
       lines({"    _cyc_08000100 += runtime_mul_cycles(g_cpu.R[3], 1u, 1u);",
              "    int64_t _p_08000100 = (int64_t)(int32_t)g_cpu.R[2] * (int64_t)(int32_t)g_cpu.R[3];",
              "    g_cpu.R[0] = (uint32_t)((uint64_t)_p_08000100 & 0xFFFFFFFFu);",
              "    g_cpu.R[1] = (uint32_t)((uint64_t)_p_08000100 >> 32);",
              "    { uint32_t _c = g_cpu.cpsr & ~(CPSR_N_BIT|CPSR_Z_BIT); if ((uint64_t)_p_08000100 >> 63) _c |= "
              "CPSR_N_BIT; if (_p_08000100 == 0) _c |= CPSR_Z_BIT; g_cpu.cpsr = _c; }"})},
      {"SMLALS r0, r1, r2, r3", arm(0xE0F10392),
       lines({"    _cyc_08000100 += runtime_mul_cycles(g_cpu.R[3], 1u, 2u);",
              "    int64_t _p_08000100 = (int64_t)(int32_t)g_cpu.R[2] * (int64_t)(int32_t)g_cpu.R[3];",
              "    uint64_t _acc_08000100 = ((uint64_t)g_cpu.R[1] << 32) | g_cpu.R[0];",
              "    uint64_t _sum_08000100 = _acc_08000100 + (uint64_t)_p_08000100;",
              "    g_cpu.R[0] = (uint32_t)(_sum_08000100 & 0xFFFFFFFFu);", "    g_cpu.R[1] = (uint32_t)(_sum_08000100 >> 32);",
              "    { uint32_t _c = g_cpu.cpsr & ~(CPSR_N_BIT|CPSR_Z_BIT); if (_sum_08000100 >> 63) _c |= CPSR_N_BIT; if "
              "(_sum_08000100 == 0) _c |= CPSR_Z_BIT; g_cpu.cpsr = _c; }"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that each row starts from an empty string.
    std::string out;
    EXPECT_TRUE(armv4t::arm_codegen_emit_multiply(out, c.insn, "    "));
    EXPECT_EQ(out, c.text);
  }
  std::string out;
  // 0xE3A00001 is MOV r0, #1. The multiply emitter must answer false and print nothing, so a
  // refused instruction leaves no partial text behind.
  EXPECT_FALSE(armv4t::arm_codegen_emit_multiply(out, arm(0xE3A00001), "    "));
  EXPECT_TRUE(out.empty());
}

}  // namespace
