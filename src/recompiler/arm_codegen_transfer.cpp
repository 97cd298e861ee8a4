// C lowering of single loads and stores (LDR, STR, LDRB, STRB, LDRH, STRH, LDRSB, LDRSH) and
// of the swaps, with the ARM7TDMI's treatment of misaligned addresses.
#include "recompiler/arm_codegen.h"

namespace armv4t {

namespace {

bool is_load(uint16_t t) {
  return t == kInsnLdr || t == kInsnLdrb || t == kInsnLdrh || t == kInsnLdrsb || t == kInsnLdrsh;
}

// What is left after the word and byte types is a halfword. LDRSH counts as 2 even at an odd
// address, where the emitted code reads a single byte.
uint32_t access_width(uint16_t t) {
  if (t == kInsnLdr || t == kInsnStr) return 4;
  if (t == kInsnLdrb || t == kInsnStrb || t == kInsnLdrsb) return 1;
  return 2;
}

}  // namespace

// Declares the offset local and assigns it in a second statement. A register offset is first
// copied into a _morm local, since the shift expression may name its operand twice (ROR), and
// since the copy is taken before the transfer changes any register.
void arm_codegen_emit_transfer_offset(std::string& out, const MemOperand& m, const DecodedInsn& d,
                                      const std::string& off, const char* ind) {
  const char* o = off.c_str();
  arm_codegen_appendf(out, "%suint32_t %s;\n", ind, o);
  if (!m.reg_offset) {
    arm_codegen_appendf(out, "%s%s = %s;\n", ind, o, arm_codegen_hex_literal(m.offset).c_str());
    return;
  }
  const std::string morm = "_morm" + arm_codegen_insn_suffix(d.pc);
  arm_codegen_appendf(out, "%suint32_t %s = %s;\n", ind, morm.c_str(), arm_codegen_reg_value(m.shift.rm, d).c_str());
  arm_codegen_appendf(out, "%s%s = %s;\n", ind, o,
                      arm_codegen_immediate_shift_value(m.shift.kind, m.shift.amount, morm).c_str());
}

// Appends the C statements for one load or store, or returns false with out untouched for another
// type. The range test relies on the enum keeping LDR to LDRSH contiguous. The order emitted is
// base, offset, address, cycles, access, then register updates, so the address is computed from
// the registers as they were before the instruction. The cycle local is added to but not declared
// here; the surrounding code must declare it.
bool arm_codegen_emit_transfer(std::string& out, const DecodedInsn& d, const char* ind) {
  const uint16_t t = d.type;
  if (t < kInsnLdr || t > kInsnLdrsh) return false;
  const MemOperand& m = d.mem;
  const std::string suffix = arm_codegen_insn_suffix(d.pc);
  const std::string base = "_base" + suffix, off = "_off" + suffix, ea = "_ea" + suffix, post = "_post" + suffix,
                    val = "_v" + suffix, cyc = arm_codegen_cycle_local(d.pc), p = arm_codegen_hex_literal(d.pc);
  const char* b = base.c_str();
  const char* e = ea.c_str();
  const char* v = val.c_str();

  // A Thumb PC-relative load uses the word-aligned PC: at 0x08000102 the PC reads as 0x08000106
  // and the base becomes 0x08000104.
  if (d.thumb && m.rn == 15)
    arm_codegen_appendf(out, "%suint32_t %s = %s & ~3u;\n", ind, b, arm_codegen_reg_value(15, d).c_str());
  else
    arm_codegen_appendf(out, "%suint32_t %s = %s;\n", ind, b, arm_codegen_reg_value(m.rn, d).c_str());
  arm_codegen_emit_transfer_offset(out, m, d, off, ind);
  const char sign = m.up ? '+' : '-';
  // Pre-indexing accesses base plus or minus offset, post-indexing the bare base. With base
  // 0x03000010 and offset 4 going up, the access is at 0x03000014 or 0x03000010, while _post is
  // 0x03000014 in both cases.
  if (m.pre_index)
    arm_codegen_appendf(out, "%suint32_t %s = %s %c %s;\n", ind, e, b, sign, off.c_str());
  else
    arm_codegen_appendf(out, "%suint32_t %s = %s;\n", ind, e, b);
  arm_codegen_appendf(out, "%suint32_t %s = %s %c %s;\n", ind, post.c_str(), b, sign, off.c_str());
  arm_codegen_appendf(out, "%s%s += runtime_mem_cycles(%s, %uu, 0u);\n", ind, cyc.c_str(), e, access_width(t));

  // Post-indexing implies write-back whatever the flag says, and takes its value from _post
  // because _ea is still the old base.
  const bool writeback = m.writeback || !m.pre_index;
  const std::string back = m.pre_index ? ea : post;
  if (is_load(t)) {
    arm_codegen_appendf(out, "%suint32_t %s;\n", ind, v);
    switch (t) {
      case kInsnLdr:
        // A misaligned word load rotates the word right by 8 bits per byte of misalignment:
        // 0x44332211 read with address bits 01 gives 0x11443322. Rotation 0 has its own branch
        // because the left shift would then be by 32, which is undefined in C.
        arm_codegen_appendf(out,
                            "%s{ uint32_t _w = bus_read_u32(%s); uint32_t _rot = (%s & 3u) * 8u; %s = (_rot == "
                            "0u) ? _w : ((_w >> _rot) | (_w << (32u - _rot))); }\n",
                            ind, e, e, v);
        break;
      case kInsnLdrb:
        arm_codegen_appendf(out, "%s%s = bus_read_u8(%s);\n", ind, v, e);
        break;
      case kInsnLdrh:
        // An odd address rotates the halfword right by 8 within 32 bits, so 0x2211 loads as
        // 0x11000022.
        arm_codegen_appendf(out,
                            "%s{ uint32_t _h = bus_read_u16(%s); if (%s & 1u) %s = ((_h >> 8) | (_h << 24)); "
                            "else %s = _h; }\n",
                            ind, e, e, v, v);
        break;
      case kInsnLdrsb:
        arm_codegen_appendf(out, "%s%s = (uint32_t)(int32_t)(int8_t)bus_read_u8(%s);\n", ind, v, e);
        break;
      default:  // LDRSH
        // At an odd address LDRSH acts as LDRSB on that address: a byte of 0x80 loads as
        // 0xFFFFFF80. The signed casts do the extension.
        arm_codegen_appendf(out, "%sif (%s & 1u) %s = (uint32_t)(int32_t)(int8_t)bus_read_u8(%s);\n", ind, e, v, e);
        arm_codegen_appendf(out, "%selse %s = (uint32_t)(int32_t)(int16_t)bus_read_u16(%s);\n", ind, v, e);
        break;
    }
    // When base and destination are the same register the loaded value wins, so the write-back is
    // skipped. The comparison is between two constants written into the generated code.
    if (writeback)
      arm_codegen_appendf(out, "%sif (%uu != %uu) g_cpu.R[%u] = %s;\n", ind, m.rn, d.rd, m.rn, back.c_str());
    if (d.rd != 15) {
      arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s;\n", ind, d.rd, v);
    } else {
      // The loaded PC keeps the instruction set; the fetch drops the low bits of that set.
      const char* mask = d.thumb ? "~1u" : "~3u";
      // The PC is stored and the accumulated cycles are handed to runtime_tick before the
      // dispatch, which has to stay the last statement emitted.
      arm_codegen_appendf(out, "%sg_cpu.R[15] = %s & %s;\n", ind, v, mask);
      arm_codegen_appendf(out, "%sruntime_tick(%s);\n", ind, cyc.c_str());
      arm_codegen_appendf(out, "%sVELMORA_TAIL_DISPATCH(%s & %s);\n", ind, v, mask);
    }
    return true;
  }

  // A stored R15 is the instruction address plus 12, not the plus 8 of an operand read: at
  // 0x08000100 the value written is 0x0800010C.
  const std::string s = d.rd == 15 ? arm_codegen_hex_literal(d.pc + 12) : "g_cpu.R[" + std::to_string(d.rd) + "]";
  const char* sv = s.c_str();
  switch (t) {
    case kInsnStr:
      // The trace event goes out ahead of the bus write and reports the word-aligned address,
      // while the bus call receives the address unmasked.
      arm_codegen_appendf(out,
                          "%sif (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, %s, %s & ~3u, "
                          "%s, 4u);\n",
                          ind, p.c_str(), e, sv);
      arm_codegen_appendf(out, "%sbus_write_u32(%s, %s);\n", ind, e, sv);
      break;
    case kInsnStrb:
      arm_codegen_appendf(out,
                          "%sif (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, %s, %s, "
                          "(uint32_t)(%s & 0xFFu), 1u);\n",
                          ind, p.c_str(), e, sv);
      arm_codegen_appendf(out, "%sbus_write_u8(%s, (uint8_t)(%s & 0xFFu));\n", ind, e, sv);
      break;
    default:  // STRH
      arm_codegen_appendf(out,
                          "%sif (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, %s, %s & ~1u, "
                          "(uint32_t)(%s & 0xFFFFu), 2u);\n",
                          ind, p.c_str(), e, sv);
      arm_codegen_appendf(out, "%sbus_write_u16(%s, (uint16_t)(%s & 0xFFFFu));\n", ind, e, sv);
      break;
  }
  // Write-back follows the store, so a store whose source is also its base writes the old register
  // value.
  if (writeback) arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s;\n", ind, m.rn, back.c_str());
  return true;
}

// Reads the old value, writes Rm, and updates Rd last, so Rd may be the same register as Rm or Rn.
// Appends nothing and returns false for other types.
bool arm_codegen_emit_swap(std::string& out, const DecodedInsn& d, const char* ind) {
  if (d.type != kInsnSwp && d.type != kInsnSwpb) return false;
  const std::string suffix = arm_codegen_insn_suffix(d.pc);
  const std::string addr = "_a" + suffix, old = "_o" + suffix, p = arm_codegen_hex_literal(d.pc);
  const char* a = addr.c_str();
  const char* o = old.c_str();
  arm_codegen_appendf(out, "%suint32_t %s = g_cpu.R[%u];\n", ind, a, d.rn);
  // The read and the write are each paid as a non-sequential access.
  arm_codegen_appendf(out, "%s%s += 2u * runtime_mem_cycles(%s%s, %uu, 0u);\n", ind,
                      arm_codegen_cycle_local(d.pc).c_str(), a, d.type == kInsnSwp ? " & ~3u" : "",
                      d.type == kInsnSwp ? 4u : 1u);
  if (d.type == kInsnSwp) {
    arm_codegen_appendf(out, "%suint32_t %s = bus_read_u32(%s & ~3u);\n", ind, o, a);
    // The old word is read from the aligned address and then rotated as for LDR: address bits 10
    // turn 0x44332211 into 0x22114433. The word written back is not rotated.
    arm_codegen_appendf(out, "%s{ uint32_t _rot = (%s & 3u) * 8u; if (_rot) %s = (%s >> _rot) | (%s << (32u - _rot)); }\n",
                        ind, a, o, o, o);
    arm_codegen_appendf(out,
                        "%sif (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, %s, %s & ~3u, "
                        "g_cpu.R[%u], 4u);\n",
                        ind, p.c_str(), a, d.rm);
    arm_codegen_appendf(out, "%sbus_write_u32(%s & ~3u, g_cpu.R[%u]);\n", ind, a, d.rm);
  } else {
    // The byte form keeps the old value in a uint8_t, so the assignment to Rd at the end clears
    // the upper 24 bits.
    arm_codegen_appendf(out, "%suint8_t %s = bus_read_u8(%s);\n", ind, o, a);
    arm_codegen_appendf(out,
                        "%sif (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, %s, %s, "
                        "(uint32_t)(g_cpu.R[%u] & 0xFFu), 1u);\n",
                        ind, p.c_str(), a, d.rm);
    arm_codegen_appendf(out, "%sbus_write_u8(%s, (uint8_t)(g_cpu.R[%u] & 0xFFu));\n", ind, a, d.rm);
  }
  arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s;\n", ind, d.rd, o);
  return true;
}

}  // namespace armv4t
