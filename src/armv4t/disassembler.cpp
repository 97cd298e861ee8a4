/*
 * Builds one text line from a decoded record: address, A or T for the instruction set state,
 * mnemonic with condition and flag suffix, then the operands. armv4t_disassemble picks the operand
 * layout by instruction type and hands one growing string to the helpers, which append to it in
 * print order. No state is kept between calls and no guest register or memory is read, so a branch
 * shows the target stored in the record.
 */
#include "armv4t/disassembler.h"

#include <cstdarg>
#include <cstdio>

namespace armv4t {
namespace {

// Indexed by InsnType, so the strings must stay in enum order. A type added to the enum without a
// string here would leave a null pointer in the last slot.
constexpr const char* kMnemonics[kInsnTypeLast + 1] = {
    "UND", "and", "eor",   "sub",   "rsb",   "add",   "adc",   "sbc",   "rsc",   "tst",   "teq",
    "cmp", "cmn", "orr",   "mov",   "bic",   "mvn",   "b",     "bl",    "bx",    "blx",   "bl.hi",
    "bl.lo", "ldr", "str", "ldrb",  "strb",  "ldrh",  "strh",  "ldrsb", "ldrsh", "ldm",   "stm",
    "swp", "swpb", "mul",  "mla",   "umull", "umlal", "smull", "smlal", "swi",   "mrs",   "msr"};

// Entry 14, the "always" condition, is empty so that unconditional instructions print no suffix.
constexpr const char* kConditions[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                         "hi", "ls", "ge", "lt", "gt", "le", "",   "nv"};

constexpr const char* kShiftNames[5] = {"lsl", "lsr", "asr", "ror", "rrx"};

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  char buffer[96];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text needed, which can exceed the buffer: longer text is
  // cut to 95 characters. A negative result, an output error, appends nothing.
  if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// The place of the closing bracket shows the indexing: with offset 4, a pre-indexed access prints
// r0,[r1,#0x4] and a post-indexed one r0,[r1],#0x4. An immediate offset of zero is left out.
void append_transfer(std::string& out, const DecodedInsn& insn) {
  const MemOperand& m = insn.mem;
  appendf(out, "r%u,[r%u", insn.rd, m.rn);
  if (!m.pre_index) out += "]";
  if (m.reg_offset) {
    appendf(out, ",%sr%u", m.up ? "+" : "-", m.shift.rm);
  } else if (m.offset != 0) {
    appendf(out, ",#%s0x%x", m.up ? "" : "-", m.offset);
  }
  if (m.pre_index) {
    out += "]";
    if (m.writeback) out += "!";
  }
}

}  // namespace

const char* armv4t_mnemonic(uint16_t type) { return type <= kInsnTypeLast ? kMnemonics[type] : "?"; }

void armv4t_disasm_operand2(std::string& out, const ShifterOperand& op) {
  if (!op.is_register) {
    appendf(out, "#0x%x", op.imm);
    return;
  }
  appendf(out, "r%u", op.shift.rm);
  const RegisterShift& s = op.shift;
  // LSL by an immediate 0 is the encoding of an unshifted register, so the register name alone is
  // enough.
  if (s.kind == kShiftLsl && !s.by_register && s.amount == 0) return;
  out += ",";
  out += s.kind <= kShiftRrx ? kShiftNames[s.kind] : "?";
  if (s.kind == kShiftRrx) return;
  if (s.by_register) {
    appendf(out, " r%u", s.amount);
  } else {
    // The amount is printed as encoded, so the 0 that stands for 32 in LSR and ASR appears as #0.
    appendf(out, " #%u", s.amount);
  }
}

// Registers come out in ascending order: 0x4003 gives {r0,r1,r14}, and an empty list gives {}.
void armv4t_disasm_register_list(std::string& out, uint16_t list) {
  out += "{";
  bool first = true;
  for (unsigned i = 0; i < 16; ++i) {
    if (!(list & (1u << i))) continue;
    if (!first) out += ",";
    appendf(out, "r%u", i);
    first = false;
  }
  out += "}";
}

std::string armv4t_disassemble(const DecodedInsn& insn) {
  std::string out;
  out.reserve(48);
  appendf(out, "%08x %s %s%s%s ", insn.pc, insn.thumb ? "T" : "A", armv4t_mnemonic(insn.type),
          kConditions[insn.cond & 15], insn.set_flags ? "s" : "");
  const uint16_t t = insn.type;
  // Leaving here keeps unknown types out of the default case below, which would print them as ALU
  // instructions. The raw word is shown instead.
  if (insn.undefined || t == kInsnUndefined || t > kInsnTypeLast) {
    appendf(out, "raw=0x%08x", insn.raw);
    return out;
  }
  switch (t) {
    case kInsnTst: case kInsnTeq: case kInsnCmp: case kInsnCmn:
      appendf(out, "r%u,", insn.rn);
      armv4t_disasm_operand2(out, insn.op2);
      break;
    case kInsnMov: case kInsnMvn:
      appendf(out, "r%u,", insn.rd);
      armv4t_disasm_operand2(out, insn.op2);
      break;
    case kInsnB: case kInsnBl: case kInsnThumbBlHigh: case kInsnThumbBlLow:
      appendf(out, "0x%08x", insn.target);
      break;
    case kInsnBx: case kInsnBlx:
      appendf(out, "r%u", insn.rm);
      break;
    case kInsnLdm: case kInsnStm:
      appendf(out, "r%u%s%s,", insn.block.rn, insn.block.writeback ? "!" : "", insn.block.user_bank ? "^" : "");
      armv4t_disasm_register_list(out, insn.block.list);
      break;
    case kInsnSwp: case kInsnSwpb: case kInsnUmull: case kInsnUmlal: case kInsnSmull: case kInsnSmlal:
      appendf(out, "raw=0x%08x", insn.raw);
      break;
    case kInsnMul:
      appendf(out, "r%u,r%u,r%u", insn.rd, insn.rm, insn.rs);
      break;
    case kInsnMla:
      appendf(out, "r%u,r%u,r%u,r%u", insn.rd, insn.rm, insn.rs, insn.rn);
      break;
    case kInsnSwi:
      appendf(out, "#0x%x", insn.imm);
      break;
    case kInsnMrs:
      appendf(out, "r%u,%s", insn.rd, insn.use_spsr ? "spsr" : "cpsr");
      break;
    case kInsnMsr:
      // The field letters follow the bits from low to high, so psr_fields 9 on the CPSR prints
      // cpsr_cf.
      out += insn.use_spsr ? "spsr_" : "cpsr_";
      if (insn.psr_fields & 1) out += "c";
      if (insn.psr_fields & 2) out += "x";
      if (insn.psr_fields & 4) out += "s";
      if (insn.psr_fields & 8) out += "f";
      out += ",";
      if (insn.op2.is_register) {
        appendf(out, "r%u", insn.op2.shift.rm);
      } else {
        appendf(out, "#0x%x", insn.op2.imm);
      }
      break;
    default:
      if (t >= kInsnLdr && t <= kInsnLdrsh) {
        append_transfer(out, insn);
      } else {  // AND .. RSC, ORR, BIC
        appendf(out, "r%u,r%u,", insn.rd, insn.rn);
        armv4t_disasm_operand2(out, insn.op2);
      }
      break;
  }
  return out;
}

}  // namespace armv4t
