// Golden text of the data-processing lowering: the second operand (immediates, shifts by an
// immediate, shifts by a register), results, flag setters, writes of r15 and the Thumb ALU.
#include <gtest/gtest.h>

#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

// Compares the C text printed for data-processing instructions with expected strings, mostly whole
// and in places by searching for a single line. Each instruction passes through lower(), which
// builds its environment with env_of, requires the emitter to accept it and returns the text. The
// printed code follows a fixed path: read the operands into locals, work out the second operand
// and its carry where a register is shifted, compute the result, set the flags if asked, then
// write the destination. Local names end in the instruction's address, so rows at 0x08000100 and
// 0x08000102 differ in their suffix.
std::string lower(const armv4t::DecodedInsn& d) {
  std::string out;
  EXPECT_TRUE(armv4t::arm_codegen_emit_data_processing(out, d, env_of(d), "    "));
  return out;
}

// One row: a label shown when the row fails, the decoded instruction, and the complete text
// expected for it, including indentation and line order.
struct Case {
  const char* what;
  armv4t::DecodedInsn insn;
  std::string text;
};

TEST(CodegenDataProcessing, ShifterOperandsResultsAndFlags) {
  // A shift amount of 0 in the encoding means LSL #0 for LSL, which leaves operand and carry
  // alone, but 32 for LSR and ASR, and RRX for ROR. For LSL #4 the carry is the last bit shifted
  // out, bit 32 - 4 = 28: 0x10000001 gives 0x00000010 with carry 1. Immediates need no shifter
  // locals, since their value is known when the text is printed: 0xFF rotated right by 8 is
  // 0xFF000000 with bit 31 set, so the carry is the literal 1u, while an unrotated 0xFF passes
  // cpsr_c() through.
  const Case kCases[] = {
      {"MOV r0, r1 (LSL #0) keeps C", arm(0xE1A00001),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = _rm_08000100;", "    _co_08000100 = cpsr_c();", "    uint32_t _r_08000100;",
              "    _r_08000100 = _op2_08000100;", "    g_cpu.R[0] = _r_08000100;"})},
      {"MOVS r0, r1 passes the shifter's carry", arm(0xE1B00001),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = _rm_08000100;", "    _co_08000100 = cpsr_c();", "    uint32_t _r_08000100;",
              "    _r_08000100 = _op2_08000100;", "    arm_set_nzc_logic(_r_08000100, _co_08000100);",
              "    g_cpu.R[0] = _r_08000100;"})},
      {"MOVS r0, r1, LSL #4", arm(0xE1B00201),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = _rm_08000100 << 4;", "    _co_08000100 = (_rm_08000100 >> 28) & 1u;",
              "    uint32_t _r_08000100;", "    _r_08000100 = _op2_08000100;",
              "    arm_set_nzc_logic(_r_08000100, _co_08000100);", "    g_cpu.R[0] = _r_08000100;"})},
      {"MOVS r0, r1, LSR #32 (encoded LSR #0)", arm(0xE1B00021),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = 0u;", "    _co_08000100 = (_rm_08000100 >> 31) & 1u;", "    uint32_t _r_08000100;",
              "    _r_08000100 = _op2_08000100;", "    arm_set_nzc_logic(_r_08000100, _co_08000100);",
              "    g_cpu.R[0] = _r_08000100;"})},
      {"MOVS r0, r1, ASR #32", arm(0xE1B00041),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = (_rm_08000100 & 0x80000000u) ? 0xFFFFFFFFu : 0u;",
              "    _co_08000100 = (_rm_08000100 >> 31) & 1u;", "    uint32_t _r_08000100;",
              "    _r_08000100 = _op2_08000100;", "    arm_set_nzc_logic(_r_08000100, _co_08000100);",
              "    g_cpu.R[0] = _r_08000100;"})},
      {"MOVS r0, r1, ROR #0 is RRX", arm(0xE1B00061),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = (_rm_08000100 >> 1) | (cpsr_c() << 31);", "    _co_08000100 = _rm_08000100 & 1u;",
              "    uint32_t _r_08000100;", "    _r_08000100 = _op2_08000100;",
              "    arm_set_nzc_logic(_r_08000100, _co_08000100);", "    g_cpu.R[0] = _r_08000100;"})},
      {"MOV r0, r1, ROR #8", arm(0xE1A00461),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = (_rm_08000100 >> 8) | (_rm_08000100 << 24);",
              "    _co_08000100 = (_op2_08000100 >> 31) & 1u;", "    uint32_t _r_08000100;",
              "    _r_08000100 = _op2_08000100;", "    g_cpu.R[0] = _r_08000100;"})},
      {"ANDS r0, r1, #0xFF000000: a rotated immediate sets C from bit 31", arm(0xE21104FF),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[1];", "    uint32_t _r_08000100;",
              "    _r_08000100 = _rn_08000100 & 0xFF000000u;", "    arm_set_nzc_logic(_r_08000100, 1u);",
              "    g_cpu.R[0] = _r_08000100;"})},
      {"ANDS r0, r1, #0xFF keeps C", arm(0xE21100FF),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[1];", "    uint32_t _r_08000100;",
              "    _r_08000100 = _rn_08000100 & 0x000000FFu;", "    arm_set_nzc_logic(_r_08000100, cpsr_c());",
              "    g_cpu.R[0] = _r_08000100;"})},
      {"ADD r0, pc, #4 reads P + 8", arm(0xE28F0004),
       lines({"    uint32_t _rn_08000100 = 0x08000108u;", "    uint32_t _r_08000100;",
              "    _r_08000100 = _rn_08000100 + 0x00000004u;", "    g_cpu.R[0] = _r_08000100;"})},
      {"RSBS r0, r1, #0 subtracts from the constant", arm(0xE2710000),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[1];", "    uint32_t _r_08000100;",
              "    _r_08000100 = 0x00000000u - _rn_08000100;",
              "    arm_set_nzcv_sub(0x00000000u, _rn_08000100, _r_08000100);", "    g_cpu.R[0] = _r_08000100;"})},
      {"CMP r0, #5 writes no register", arm(0xE3500005),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[0];", "    uint32_t _r_08000100;",
              "    _r_08000100 = _rn_08000100 - 0x00000005u;",
              "    arm_set_nzcv_sub(_rn_08000100, 0x00000005u, _r_08000100);"})},
      {"ADCS r0, r1, #1", arm(0xE2B10001),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[1];", "    uint32_t _r_08000100;",
              "    _r_08000100 = _rn_08000100 + 0x00000001u + cpsr_c();",
              "    arm_set_nzcv_adc(_rn_08000100, 0x00000001u, cpsr_c(), _r_08000100);",
              "    g_cpu.R[0] = _r_08000100;"})},
      {"SBCS r0, r1, #1", arm(0xE2D10001),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[1];", "    uint32_t _r_08000100;",
              "    _r_08000100 = _rn_08000100 - 0x00000001u - (1u - cpsr_c());",
              "    arm_set_nzcv_sbc(_rn_08000100, 0x00000001u, cpsr_c(), _r_08000100);",
              "    g_cpu.R[0] = _r_08000100;"})},
      {"RSCS r0, r1, #1", arm(0xE2F10001),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[1];", "    uint32_t _r_08000100;",
              "    _r_08000100 = 0x00000001u - _rn_08000100 - (1u - cpsr_c());",
              "    arm_set_nzcv_sbc(0x00000001u, _rn_08000100, cpsr_c(), _r_08000100);",
              "    g_cpu.R[0] = _r_08000100;"})},
      {"BIC and MVN", arm(0xE3C00003),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[0];", "    uint32_t _r_08000100;",
              "    _r_08000100 = _rn_08000100 & ~(0x00000003u);", "    g_cpu.R[0] = _r_08000100;"})},
  };
  // In the ADCS, SBCS and RSCS rows the result line must stay ahead of the flag setter, because
  // both read cpsr_c() and the setter replaces C. Operands are kept in locals, so writing the
  // destination last is correct even when it is also a source. The reverse subtractions swap the
  // setter's first two arguments along with the operands, as in 0 - r1 for RSBS.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lower(c.insn), c.text);
  }
}

// An instruction that writes r15 ends in a jump, so its text must store r15, charge the cycles and
// only then return or dispatch. TEQP names r15 as its destination but writes only the status
// register, so nothing is dispatched.
TEST(CodegenDataProcessing, WritesOfR15) {
  // ARM targets are cleared with ~3u and Thumb targets with ~1u, and neither changes the processor
  // state. The mode test compares the low five CPSR bits with 0x10 (User) and 0x1F (System), the
  // two modes without an SPSR. In other modes MOVS pc passes the unmasked result to
  // runtime_exception_return, since the alignment depends on the state the SPSR restores. TEQP
  // sets the flags before restoring the SPSR; the other order would overwrite the restored flags.
  const Case kCases[] = {
      {"MOV pc, lr checks for a pending return first", arm(0xE1A0F00E),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[14];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = _rm_08000100;", "    _co_08000100 = cpsr_c();", "    uint32_t _r_08000100;",
              "    _r_08000100 = _op2_08000100;", "    uint32_t _pc_08000100 = _r_08000100 & ~3u;",
              "    g_cpu.R[15] = _pc_08000100;", "    runtime_tick(_cyc_08000100);",
              "    if (runtime_call_should_return(_pc_08000100)) return;",
              "    VELMORA_TAIL_DISPATCH(_pc_08000100);"})},
      {"MOV pc, r1 does not, and keeps the ARM state", arm(0xE1A0F001),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = _rm_08000100;", "    _co_08000100 = cpsr_c();", "    uint32_t _r_08000100;",
              "    _r_08000100 = _op2_08000100;", "    uint32_t _pc_08000100 = _r_08000100 & ~3u;",
              "    g_cpu.R[15] = _pc_08000100;", "    runtime_tick(_cyc_08000100);",
              "    VELMORA_TAIL_DISPATCH(_pc_08000100);"})},
      {"MOVS pc, lr returns from an exception outside User and System mode", arm(0xE1B0F00E),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[14];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = _rm_08000100;", "    _co_08000100 = cpsr_c();", "    uint32_t _r_08000100;",
              "    _r_08000100 = _op2_08000100;",
              "    if (((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)) {",
              "        runtime_tick(_cyc_08000100);", "        runtime_exception_return(_r_08000100);",
              "        return;", "    }", "    arm_set_nzc_logic(_r_08000100, _co_08000100);",
              "    uint32_t _pc_08000100 = _r_08000100 & ~3u;", "    g_cpu.R[15] = _pc_08000100;",
              "    runtime_tick(_cyc_08000100);", "    if (runtime_call_should_return(_pc_08000100)) return;",
              "    VELMORA_TAIL_DISPATCH(_pc_08000100);"})},
      {"TEQP: the flags, then the whole SPSR outside User and System mode", arm(0xE130F001),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = _rm_08000100;", "    _co_08000100 = cpsr_c();",
              "    uint32_t _rn_08000100 = g_cpu.R[0];", "    uint32_t _r_08000100;",
              "    _r_08000100 = _rn_08000100 ^ _op2_08000100;", "    arm_set_nzc_logic(_r_08000100, _co_08000100);",
              "    if (((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)) {",
              "        runtime_restore_cpsr_from_spsr();", "    }"})},
      {"Thumb MOV pc, r1 keeps the Thumb state", thumb(0x468F),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[1];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    _op2_08000100 = _rm_08000100;", "    _co_08000100 = cpsr_c();", "    uint32_t _r_08000100;",
              "    _r_08000100 = _op2_08000100;", "    uint32_t _pc_08000100 = _r_08000100 & ~1u;",
              "    g_cpu.R[15] = _pc_08000100;", "    runtime_tick(_cyc_08000100);",
              "    VELMORA_TAIL_DISPATCH(_pc_08000100);"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lower(c.insn), c.text);
  }
  // 0x46F7 has r14 as its source. As in ARM state, the source register decides: r14 brings the
  // return check, while r1 in the last row above goes straight to the dispatch.
  EXPECT_NE(lower(thumb(0x46F7)).find("if (runtime_call_should_return(_pc_08000100)) return;"), std::string::npos)
      << "Thumb MOV pc, lr";
}

// The prelude of a shift by a register, one kind per row, from ADD r0, r1, r2, <kind> r3.
TEST(CodegenDataProcessing, ShiftsByARegister) {
  // Shared opening of all four rows. Only the low byte of r3 counts, so 0x120 shifts by 0x20 = 32
  // and 0x100 by 0. A count of 0 leaves both the operand and C as they are, unlike an encoded
  // immediate of 0 for LSR, ASR or ROR.
  const std::string head = lines({"    uint32_t _rm_08000100 = g_cpu.R[2];", "    uint32_t _op2_08000100;",
                                  "    uint32_t _co_08000100;", "    uint32_t _cnt_08000100 = (g_cpu.R[3]) & 0xFFu;",
                                  "    if (_cnt_08000100 == 0)      { _op2_08000100 = _rm_08000100; _co_08000100 = cpsr_c(); }"});
  // The closing lines are the same for each kind, since the shift has already been reduced to
  // _op2. ADD without S sets no flags, so _co is computed but not used here.
  const std::string tail = lines({"    uint32_t _rn_08000100 = g_cpu.R[1];", "    uint32_t _r_08000100;",
                                  "    _r_08000100 = _rn_08000100 + _op2_08000100;", "    g_cpu.R[0] = _r_08000100;"});
  // C leaves a 32-bit shift by 32 or more undefined, so those counts get branches of their own.
  // LSL by 32 gives 0 with bit 0 as carry, and LSR by 32 gives 0 with bit 31; beyond 32 both
  // carries are 0. ASR needs one branch from 32 up, because the sign fills result and carry alike.
  // ROR reduces the count modulo 32: 40 rotates by 8, while 32 or 64 keeps the operand and takes
  // bit 31 as carry. Its zero test also avoids a left shift by 32.
  const Case kCases[] = {
      {"LSL", arm(0xE0810312),
       head +
           lines({"    else if (_cnt_08000100 < 32) { _op2_08000100 = _rm_08000100 << _cnt_08000100; _co_08000100 = "
                  "(_rm_08000100 >> (32u - _cnt_08000100)) & 1u; }",
                  "    else if (_cnt_08000100 == 32){ _op2_08000100 = 0u; _co_08000100 = _rm_08000100 & 1u; }",
                  "    else                                { _op2_08000100 = 0u; _co_08000100 = 0u; }"}) +
           tail},
      {"LSR", arm(0xE0810332),
       head +
           lines({"    else if (_cnt_08000100 < 32) { _op2_08000100 = _rm_08000100 >> _cnt_08000100; _co_08000100 = "
                  "(_rm_08000100 >> (_cnt_08000100 - 1u)) & 1u; }",
                  "    else if (_cnt_08000100 == 32){ _op2_08000100 = 0u; _co_08000100 = (_rm_08000100 >> 31) & 1u; }",
                  "    else                                { _op2_08000100 = 0u; _co_08000100 = 0u; }"}) +
           tail},
      {"ASR", arm(0xE0810352),
       head +
           lines({"    else if (_cnt_08000100 < 32) { _op2_08000100 = (uint32_t)((int32_t)_rm_08000100 >> "
                  "_cnt_08000100); _co_08000100 = (_rm_08000100 >> (_cnt_08000100 - 1u)) & 1u; }",
                  "    else                                { _op2_08000100 = (_rm_08000100 & 0x80000000u) ? "
                  "0xFFFFFFFFu : 0u; _co_08000100 = (_rm_08000100 >> 31) & 1u; }"}) +
           tail},
      {"ROR", arm(0xE0810372),
       head +
           lines({"    else { uint32_t _n = _cnt_08000100 & 31u; if (_n == 0) { _op2_08000100 = _rm_08000100; "
                  "_co_08000100 = (_rm_08000100 >> 31) & 1u; } else { _op2_08000100 = (_rm_08000100 >> _n) | "
                  "(_rm_08000100 << (32u - _n)); _co_08000100 = (_op2_08000100 >> 31) & 1u; } }"}) +
           tail},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Equality covers the joined text, so a line between the shift and the addition would fail the
    // row as well.
    EXPECT_EQ(lower(c.insn), c.text);
  }
  // r15 as Rn of an ARM instruction shifted by a register reads P + 12.
  EXPECT_NE(lower(arm(0xE08F0211)).find("    uint32_t _rn_08000100 = 0x0800010Cu;\n"), std::string::npos);
  // A register-specified RRX is no ARMv4T form: refused in the printed code, locals defined.
  armv4t::DecodedInsn rrx = arm(0xE0810372);
  // The kind is set by hand on a decoded ROR, because an instruction word cannot ask for RRX with
  // a register count.
  rrx.op2.shift.kind = armv4t::kShiftRrx;
  // Both locals must still get a value, since the addition printed after this reads _op2.
  EXPECT_NE(lower(rrx).find("    runtime_unimplemented_op(\"reg-shift RRX\", 0x8000100u);\n"
                            "    _op2_08000100 = 0u; _co_08000100 = 0u;\n"),
            std::string::npos);
}

// Thumb instructions go through the same emitter as ARM ones, so the rows show the ARM form each
// is lowered to. NEG r0, r1 prints the same text as RSBS r0, r1, #0.
TEST(CodegenDataProcessing, ThumbArithmeticAndLogic) {
  // The shift row takes its count from r1 and shifts r0, which is also the destination. For ADD
  // r0, pc, #8 at 0x08000102, P + 4 is 0x08000106, aligned down to 0x08000104, and the result is
  // 0x0800010C; without the mask it would be 2 too high. The immediates of the pc and sp forms
  // count words, so 0xA002 adds 8 and 0xB004 adds 16. Neither form sets flags, whereas MOV with an
  // immediate sets N and Z and keeps C.
  const Case kCases[] = {
      {"LSL r0, r1: MOV with S of r0 shifted by r1", thumb(0x4088),
       lines({"    uint32_t _rm_08000100 = g_cpu.R[0];", "    uint32_t _op2_08000100;", "    uint32_t _co_08000100;",
              "    uint32_t _cnt_08000100 = (g_cpu.R[1]) & 0xFFu;",
              "    if (_cnt_08000100 == 0)      { _op2_08000100 = _rm_08000100; _co_08000100 = cpsr_c(); }",
              "    else if (_cnt_08000100 < 32) { _op2_08000100 = _rm_08000100 << _cnt_08000100; _co_08000100 = "
              "(_rm_08000100 >> (32u - _cnt_08000100)) & 1u; }",
              "    else if (_cnt_08000100 == 32){ _op2_08000100 = 0u; _co_08000100 = _rm_08000100 & 1u; }",
              "    else                                { _op2_08000100 = 0u; _co_08000100 = 0u; }",
              "    uint32_t _r_08000100;", "    _r_08000100 = _op2_08000100;",
              "    arm_set_nzc_logic(_r_08000100, _co_08000100);", "    g_cpu.R[0] = _r_08000100;"})},
      {"NEG r0, r1", thumb(0x4248),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[1];", "    uint32_t _r_08000100;",
              "    _r_08000100 = 0x00000000u - _rn_08000100;",
              "    arm_set_nzcv_sub(0x00000000u, _rn_08000100, _r_08000100);", "    g_cpu.R[0] = _r_08000100;"})},
      {"MOV r2, #7 keeps C", thumb(0x2207),
       lines({"    uint32_t _r_08000100;", "    _r_08000100 = 0x00000007u;", "    arm_set_nzc_logic(_r_08000100, cpsr_c());",
              "    g_cpu.R[2] = _r_08000100;"})},
      {"ADD r0, pc, #8 word-aligns P + 4", thumb(0xA002, 0x08000102),
       lines({"    uint32_t _rn_08000102 = 0x08000106u & ~3u;", "    uint32_t _r_08000102;",
              "    _r_08000102 = _rn_08000102 + 0x00000008u;", "    g_cpu.R[0] = _r_08000102;"})},
      {"ADD sp, #16", thumb(0xB004),
       lines({"    uint32_t _rn_08000100 = g_cpu.R[13];", "    uint32_t _r_08000100;",
              "    _r_08000100 = _rn_08000100 + 0x00000010u;", "    g_cpu.R[13] = _r_08000100;"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lower(c.insn), c.text);
  }
}

}  // namespace
