// C lowering of data processing (AND to MVN, ARM and Thumb) and of its second operand:
// immediates, registers shifted by an immediate, and registers shifted by a register (the
// ARM shifter's results for counts 0, 32 and above 32).
#include "recompiler/arm_codegen.h"

namespace armv4t {

namespace {

// A C expression, pasted into the generated code, that is true in the modes that have an SPSR.
// User (0x10) and System (0x1F) have none, so there the S-bit forms that write r15 only set flags
// in the ordinary way.
constexpr const char* kPrivileged = "((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)";

bool shifted_by_register(const DecodedInsn& d) { return d.op2.is_register && d.op2.shift.by_register; }

// A source register of an ARM instruction whose operand is shifted by a register reads r15
// one instruction further ahead.
std::string reg_value_reg_shift(uint32_t reg, const DecodedInsn& d) {
  // For an instruction at 0x08000100 this gives 0x0800010C. The value is known at generation time,
  // so it becomes a literal. Thumb takes the ordinary path even for r15.
  if (reg == 15 && !d.thumb) return arm_codegen_hex_literal(d.pc + 12);
  return arm_codegen_reg_value(reg, d);
}

// Appends the assignments of the shifted value and the carry-out to locals the caller has already
// declared. An encoded amount of 0 is a special case for each kind except LSL: it means 32 for LSR
// and ASR, and RRX for ROR.
void immediate_shift_lines(std::string& out, const DecodedInsn& d, const std::string& rm, const std::string& op2,
                           const std::string& co, const char* ind) {
  const uint32_t n = d.op2.shift.amount;
  const uint8_t kind = d.op2.shift.kind;
  arm_codegen_appendf(out, "%s%s = %s;\n", ind, op2.c_str(), arm_codegen_immediate_shift_value(kind, n, rm).c_str());
  const char* r = rm.c_str();
  const char* c = co.c_str();
  switch (kind) {
    case kShiftLsl:
      // LSL #0 is a plain register operand, so the carry-out is the C flag as it stands and a
      // logical S instruction leaves C unchanged.
      if (n == 0)
        arm_codegen_appendf(out, "%s%s = cpsr_c();\n", ind, c);
      else
        arm_codegen_appendf(out, "%s%s = (%s >> %u) & 1u;\n", ind, c, r, 32 - n);
      break;
    case kShiftLsr:
    case kShiftAsr:
      // The last bit shifted out: LSR #4 takes bit 3. Amount 0 stands for 32, whose last bit out
      // is bit 31.
      arm_codegen_appendf(out, "%s%s = (%s >> %u) & 1u;\n", ind, c, r, n == 0 ? 31 : n - 1);
      break;
    case kShiftRor:
      if (n != 0) {
        // After a rotate the last bit moved out is also the top bit of the result, so this reads
        // the value assigned above and must follow it.
        arm_codegen_appendf(out, "%s%s = (%s >> 31) & 1u;\n", ind, c, op2.c_str());
        break;
      }
      // ROR #0 encodes RRX, which moves bit 0 of the source out into the carry.
      [[fallthrough]];
    default:  // RRX
      arm_codegen_appendf(out, "%s%s = %s & 1u;\n", ind, c, r);
      break;
  }
}

// The count is only known at run time, so this emits an if/else chain on it. Count 0 comes first
// for the four real kinds, because it leaves both value and carry alone, and because C leaves a
// shift by 32 or more undefined the later arms must keep such counts away from the C operators.
void register_shift_lines(std::string& out, const DecodedInsn& d, const std::string& rm, const std::string& op2,
                          const std::string& co, const std::string& cnt, const char* ind) {
  const char* r = rm.c_str();
  const char* o = op2.c_str();
  const char* c = co.c_str();
  const char* n = cnt.c_str();
  // RRX has no form with a register count, so the generated code reports it at run time. Both
  // locals still get a value, because the lines that follow read them.
  if (d.op2.shift.kind == kShiftRrx) {
    arm_codegen_appendf(out, "%sruntime_unimplemented_op(\"reg-shift RRX\", 0x%xu);\n", ind, d.pc);
    arm_codegen_appendf(out, "%s%s = 0u; %s = 0u;\n", ind, o, c);
    return;
  }
  arm_codegen_appendf(out, "%sif (%s == 0)      { %s = %s; %s = cpsr_c(); }\n", ind, n, o, r, c);
  switch (d.op2.shift.kind) {
    case kShiftLsl:
      // With count 4 the carry is bit 28 of the source, the last one pushed out. At exactly 32
      // that is bit 0 and the value is 0; beyond 32 both are 0.
      arm_codegen_appendf(out, "%selse if (%s < 32) { %s = %s << %s; %s = (%s >> (32u - %s)) & 1u; }\n", ind, n, o, r, n,
                          c, r, n);
      arm_codegen_appendf(out, "%selse if (%s == 32){ %s = 0u; %s = %s & 1u; }\n", ind, n, o, c, r);
      arm_codegen_appendf(out, "%selse                                { %s = 0u; %s = 0u; }\n", ind, o, c);
      break;
    case kShiftLsr:
      arm_codegen_appendf(out, "%selse if (%s < 32) { %s = %s >> %s; %s = (%s >> (%s - 1u)) & 1u; }\n", ind, n, o, r, n,
                          c, r, n);
      arm_codegen_appendf(out, "%selse if (%s == 32){ %s = 0u; %s = (%s >> 31) & 1u; }\n", ind, n, o, c, r);
      arm_codegen_appendf(out, "%selse                                { %s = 0u; %s = 0u; }\n", ind, o, c);
      break;
    case kShiftAsr:
      arm_codegen_appendf(out,
                          "%selse if (%s < 32) { %s = (uint32_t)((int32_t)%s >> %s); %s = (%s >> (%s - 1u)) & 1u; }\n",
                          ind, n, o, r, n, c, r, n);
      // From 32 upwards the sign bit fills the whole word and the carry, so 32 needs no arm of its
      // own, unlike LSL and LSR.
      arm_codegen_appendf(out,
                          "%selse                                { %s = (%s & 0x80000000u) ? 0xFFFFFFFFu : 0u; %s = (%s "
                          ">> 31) & 1u; }\n",
                          ind, o, r, c, r);
      break;
    default:  // ROR
      // Only the low five bits of a nonzero count rotate: 40 acts as 8. A multiple of 32 leaves
      // the value as it is but still sets the carry from bit 31, and it is split off because `<<
      // (32 - 0)` would be undefined.
      arm_codegen_appendf(out,
                          "%selse { uint32_t _n = %s & 31u; if (_n == 0) { %s = %s; %s = (%s >> 31) & 1u; } else { %s "
                          "= (%s >> _n) | (%s << (32u - _n)); %s = (%s >> 31) & 1u; } }\n",
                          ind, n, o, r, c, r, o, r, r, c, o);
      break;
  }
}

bool is_test(uint16_t t) { return t >= kInsnTst && t <= kInsnCmn; }

}  // namespace

// Returns the operand as two C expressions, value and carry, plus the statements that must be
// emitted before either is used. For an immediate the prelude stays empty and both are literals or
// cpsr_c(). For a register they name locals whose suffix comes from the instruction address.
OperandLowering arm_codegen_emit_shifter_operand(const DecodedInsn& d, const char* ind) {
  OperandLowering op;
  if (!d.op2.is_register) {
    op.value = arm_codegen_hex_literal(d.op2.imm);
    // An immediate that was not rotated leaves C alone, which the decoder marks with
    // kCarryUnchanged. Otherwise the carry is already known here and becomes a constant.
    op.carry = d.op2.imm_carry == kCarryUnchanged ? "cpsr_c()" : (d.op2.imm_carry & 1u) ? "1u" : "0u";
    return op;
  }
  const std::string suffix = arm_codegen_insn_suffix(d.pc);
  const std::string rm = "_rm" + suffix;
  op.value = "_op2" + suffix;
  op.carry = "_co" + suffix;
  const bool by_register = d.op2.shift.by_register;
  const std::string rm_value =
      by_register ? reg_value_reg_shift(d.op2.shift.rm, d) : arm_codegen_reg_value(d.op2.shift.rm, d);
  arm_codegen_appendf(op.prelude, "%suint32_t %s = %s;\n", ind, rm.c_str(), rm_value.c_str());
  arm_codegen_appendf(op.prelude, "%suint32_t %s;\n", ind, op.value.c_str());
  arm_codegen_appendf(op.prelude, "%suint32_t %s;\n", ind, op.carry.c_str());
  if (by_register) {
    const std::string cnt = "_cnt" + suffix;
    // With a register shift, `amount` holds the number of the count register, not a count. Only
    // its low byte counts: 0x120 shifts by 32, and 0x100 acts as 0.
    arm_codegen_appendf(op.prelude, "%suint32_t %s = (%s) & 0xFFu;\n", ind, cnt.c_str(),
                        reg_value_reg_shift(d.op2.shift.amount, d).c_str());
    register_shift_lines(op.prelude, d, rm, op.value, op.carry, cnt, ind);
  } else {
    immediate_shift_lines(op.prelude, d, rm, op.value, op.carry, ind);
  }
  return op;
}

// Emits, in this order, the operand reads, the result, the flags and the register write. The
// result waits in a local so that the flag setters still see the old operands when Rd is also a
// source. Writing r15 ends in a return or a tail dispatch.
bool arm_codegen_emit_data_processing(std::string& out, const DecodedInsn& d, const EmitEnvironment&,
                                      const char* ind) {
  const uint16_t t = d.type;
  const OperandLowering op = arm_codegen_emit_shifter_operand(d, ind);
  out += op.prelude;
  const std::string suffix = arm_codegen_insn_suffix(d.pc);
  const std::string rn = "_rn" + suffix;
  const std::string res = "_r" + suffix;
  const std::string cyc = arm_codegen_cycle_local(d.pc);
  if (t != kInsnMov && t != kInsnMvn) {
    // Thumb's address form with r15 and an immediate uses the word-aligned PC: at 0x08000102 the
    // base is 0x08000106 & ~3, which is 0x08000104.
    if (d.rn == 15 && d.thumb && !d.op2.is_register) {
      arm_codegen_appendf(out, "%suint32_t %s = %s & ~3u;\n", ind, rn.c_str(),
                          arm_codegen_hex_literal(d.pc + 4).c_str());
    } else {
      const std::string v = shifted_by_register(d) ? reg_value_reg_shift(d.rn, d) : arm_codegen_reg_value(d.rn, d);
      arm_codegen_appendf(out, "%suint32_t %s = %s;\n", ind, rn.c_str(), v.c_str());
    }
  }
  arm_codegen_appendf(out, "%suint32_t %s;\n", ind, res.c_str());
  if (t < kInsnAnd || t > kInsnMvn) return false;

  const char* r = res.c_str();
  const char* a = rn.c_str();
  const char* v = op.value.c_str();
  const char* c = op.carry.c_str();
  // The flag line is kept apart from the result line because an exception return has to be placed
  // between them. The arithmetic cases fill it in; it stays empty for the logical ones.
  std::string setter;
  switch (t) {
    case kInsnAnd: case kInsnTst:
      arm_codegen_appendf(out, "%s%s = %s & %s;\n", ind, r, a, v);
      break;
    case kInsnEor: case kInsnTeq:
      arm_codegen_appendf(out, "%s%s = %s ^ %s;\n", ind, r, a, v);
      break;
    case kInsnSub: case kInsnCmp:
      arm_codegen_appendf(out, "%s%s = %s - %s;\n", ind, r, a, v);
      arm_codegen_appendf(setter, "arm_set_nzcv_sub(%s, %s, %s);\n", a, v, r);
      break;
    case kInsnRsb:
      arm_codegen_appendf(out, "%s%s = %s - %s;\n", ind, r, v, a);
      arm_codegen_appendf(setter, "arm_set_nzcv_sub(%s, %s, %s);\n", v, a, r);
      break;
    case kInsnAdd: case kInsnCmn:
      arm_codegen_appendf(out, "%s%s = %s + %s;\n", ind, r, a, v);
      arm_codegen_appendf(setter, "arm_set_nzcv_add(%s, %s, %s);\n", a, v, r);
      break;
    case kInsnAdc:
      // The setter reads cpsr_c() again, so nothing emitted between these two lines may change C.
      arm_codegen_appendf(out, "%s%s = %s + %s + cpsr_c();\n", ind, r, a, v);
      arm_codegen_appendf(setter, "arm_set_nzcv_adc(%s, %s, cpsr_c(), %s);\n", a, v, r);
      break;
    case kInsnSbc:
      // C is the inverse of a borrow: with C clear, 5 - 3 gives 1; with C set, it gives 2.
      arm_codegen_appendf(out, "%s%s = %s - %s - (1u - cpsr_c());\n", ind, r, a, v);
      arm_codegen_appendf(setter, "arm_set_nzcv_sbc(%s, %s, cpsr_c(), %s);\n", a, v, r);
      break;
    case kInsnRsc:
      arm_codegen_appendf(out, "%s%s = %s - %s - (1u - cpsr_c());\n", ind, r, v, a);
      arm_codegen_appendf(setter, "arm_set_nzcv_sbc(%s, %s, cpsr_c(), %s);\n", v, a, r);
      break;
    case kInsnOrr:
      arm_codegen_appendf(out, "%s%s = %s | %s;\n", ind, r, a, v);
      break;
    case kInsnMov:
      arm_codegen_appendf(out, "%s%s = %s;\n", ind, r, v);
      break;
    case kInsnBic:
      arm_codegen_appendf(out, "%s%s = %s & ~(%s);\n", ind, r, a, v);
      break;
    default:  // MVN
      arm_codegen_appendf(out, "%s%s = ~(%s);\n", ind, r, v);
      break;
  }
  // Logical operations and moves take N and Z from the result and C from the shifter. The
  // arithmetic ones ignore the shifter's carry.
  if (setter.empty()) arm_codegen_appendf(setter, "arm_set_nzc_logic(%s, %s);\n", r, c);

  const bool test = is_test(t);
  if (d.set_flags) {
    // The S form with r15 as destination returns from an exception when the mode has an SPSR. It
    // passes the result unmasked and leaves before the ordinary flag line. In User or System mode
    // execution goes on below as a flag-setting branch.
    if (d.rd == 15 && !test) {
      arm_codegen_appendf(out, "%sif (%s) {\n", ind, kPrivileged);
      arm_codegen_appendf(out, "%s    runtime_tick(%s);\n", ind, cyc.c_str());
      arm_codegen_appendf(out, "%s    runtime_exception_return(%s);\n", ind, r);
      arm_codegen_appendf(out, "%s    return;\n", ind);
      arm_codegen_appendf(out, "%s}\n", ind);
    }
    out += ind;
    out += setter;
    // A comparison with r15 in its Rd field sets its flags first; the restore comes after, so the
    // SPSR has the last word.
    if (d.rd == 15 && test) {
      arm_codegen_appendf(out, "%sif (%s) {\n", ind, kPrivileged);
      arm_codegen_appendf(out, "%s    runtime_restore_cpsr_from_spsr();\n", ind);
      arm_codegen_appendf(out, "%s}\n", ind);
    }
  }
  if (test) return true;
  if (d.rd != 15) {
    arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s;\n", ind, d.rd, r);
    return true;
  }
  const std::string pc = "_pc" + suffix;
  // The write keeps the current state, so the mask follows the instruction's own set: ~1 for
  // Thumb, ~3 for ARM.
  arm_codegen_appendf(out, "%suint32_t %s = %s & %s;\n", ind, pc.c_str(), r, d.thumb ? "~1u" : "~3u");
  arm_codegen_appendf(out, "%sg_cpu.R[15] = %s;\n", ind, pc.c_str());
  arm_codegen_appendf(out, "%sruntime_tick(%s);\n", ind, cyc.c_str());
  // A MOV from r14 with amount 0 is the classic subroutine return. R[15] is already set at this
  // point, because the calling C code compares it with its return address once this function
  // returns.
  const bool from_lr = t == kInsnMov && d.op2.is_register && d.op2.shift.rm == 14 && !d.op2.shift.by_register &&
                       d.op2.shift.amount == 0;
  if (from_lr) arm_codegen_appendf(out, "%sif (runtime_call_should_return(%s)) return;\n", ind, pc.c_str());
  arm_codegen_appendf(out, "%sVELMORA_TAIL_DISPATCH(%s);\n", ind, pc.c_str());
  return true;
}

}  // namespace armv4t
