// C lowering of block transfers (LDM, STM and the Thumb PUSH, POP, LDMIA, STMIA forms): one
// running address over the list from r0 up, the stored-base and empty-list rules, the
// user-bank forms and the exception return of an S-bit load of r15. Each word goes to the
// accessors at the running address itself: they drop its low lines, except on the 8-bit
// save bus, which sees them all.
#include <bit>

#include "recompiler/arm_codegen.h"

namespace armv4t {

namespace {

constexpr const char* kPrivileged = "((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)";

// A loaded PC keeps the instruction set; the fetch drops the low bits of that set.
const char* pc_mask(const DecodedInsn& d) { return d.thumb ? "~1u" : "~3u"; }

// The value an STM stores for r15: the PC one instruction past the pipeline's, P + 12 in ARM
// state and P + 6 in Thumb state (reached only by a Thumb STM with an empty list).
std::string stored_pc(const DecodedInsn& d) { return arm_codegen_hex_literal(d.pc + (d.thumb ? 6u : 12u)); }

// After a load of r15 from the stack: a return to the generated caller that is waiting for
// this address goes back to it, as a return must; anything else dispatches.
void loaded_pc_exit(std::string& out, const BlockOperand& k, const std::string& cyc, const char* ind) {
  arm_codegen_appendf(out, "%sruntime_tick(%s);\n", ind, cyc.c_str());
  if (k.rn == 13) arm_codegen_appendf(out, "%sif (runtime_call_should_return(g_cpu.R[15])) return;\n", ind);
  arm_codegen_appendf(out, "%sVELMORA_TAIL_DISPATCH(g_cpu.R[15]);\n", ind);
}

// The empty list acts as r15 alone, with the base moved by 0x40 (sixteen words).
void empty_list(std::string& out, const DecodedInsn& d, const char* ind) {
  const BlockOperand& k = d.block;
  const std::string suffix = arm_codegen_insn_suffix(d.pc);
  const std::string b = "_b" + suffix, a = "_a" + suffix, fb = "_fb" + suffix, pcv = "_pc" + suffix,
                    cyc = arm_codegen_cycle_local(d.pc);
  arm_codegen_appendf(out, "%suint32_t %s = g_cpu.R[%u];\n", ind, b.c_str(), k.rn);
  if (k.up) {
    arm_codegen_appendf(out, "%suint32_t %s = %s%s;\n", ind, a.c_str(), b.c_str(), k.pre_index ? " + 4u" : "");
    arm_codegen_appendf(out, "%suint32_t %s = %s + 0x40u;\n", ind, fb.c_str(), b.c_str());
  } else {
    arm_codegen_appendf(out, "%suint32_t %s = %s%s;\n", ind, a.c_str(), b.c_str(),
                        k.pre_index ? " - 0x40u" : " - 0x3Cu");
    arm_codegen_appendf(out, "%suint32_t %s = %s - 0x40u;\n", ind, fb.c_str(), b.c_str());
  }
  arm_codegen_appendf(out, "%s%s += runtime_mem_cycles(%s & ~3u, 4u, 0u);\n", ind, cyc.c_str(), a.c_str());
  if (k.load) {
    arm_codegen_appendf(out, "%suint32_t %s = bus_read_u32(%s);\n", ind, pcv.c_str(), a.c_str());
    if (k.writeback) arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s;\n", ind, k.rn, fb.c_str());
    if (k.user_bank)
      arm_codegen_appendf(out, "%sif (%s) { runtime_tick(%s); runtime_exception_return(%s & ~1u); return; }\n", ind,
                          kPrivileged, cyc.c_str(), pcv.c_str());
    arm_codegen_appendf(out, "%sg_cpu.R[15] = %s & %s;\n", ind, pcv.c_str(), pc_mask(d));
    loaded_pc_exit(out, k, cyc, ind);
    return;
  }
  const std::string v = stored_pc(d);
  arm_codegen_appendf(out,
                      "%sif (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, %s, %s & ~3u, %s, "
                      "4u);\n",
                      ind, arm_codegen_hex_literal(d.pc).c_str(), a.c_str(), v.c_str());
  arm_codegen_appendf(out, "%sbus_write_u32(%s, %s);\n", ind, a.c_str(), v.c_str());
  if (k.writeback) arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s;\n", ind, k.rn, fb.c_str());
}

}  // namespace

bool arm_codegen_emit_block_transfer(std::string& out, const DecodedInsn& d, const char* ind) {
  if (d.type != kInsnLdm && d.type != kInsnStm) return false;
  const BlockOperand& k = d.block;
  if (k.list == 0) {
    empty_list(out, d, ind);
    return true;
  }
  const std::string suffix = arm_codegen_insn_suffix(d.pc);
  const std::string b = "_b" + suffix, a = "_a" + suffix, fb = "_fb" + suffix, pcv = "_pc" + suffix,
                    cyc = arm_codegen_cycle_local(d.pc), p = arm_codegen_hex_literal(d.pc);
  const uint32_t count = static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(k.list)));
  const bool has_pc = (k.list & 0x8000u) != 0;
  const bool base_listed = (k.list >> k.rn) & 1u;
  const bool user_registers = k.user_bank && !(k.load && has_pc);
  const bool writeback = k.writeback && (!k.load || !base_listed);
  bool writeback_done = false;

  arm_codegen_appendf(out, "%suint32_t %s = g_cpu.R[%u];\n", ind, b.c_str(), k.rn);
  if (k.up)
    arm_codegen_appendf(out, "%suint32_t %s = %s%s;\n", ind, a.c_str(), b.c_str(), k.pre_index ? " + 4u" : "");
  else
    arm_codegen_appendf(out, "%suint32_t %s = %s - %uu;\n", ind, a.c_str(), b.c_str(),
                        k.pre_index ? 4 * count : 4 * count - 4);
  arm_codegen_appendf(out, "%suint32_t %s = %s %c %uu;\n", ind, fb.c_str(), b.c_str(), k.up ? '+' : '-', 4 * count);

  bool first = true;
  for (uint32_t i = 0; i < 16; ++i) {
    if (!((k.list >> i) & 1u)) continue;
    // A later word is sequential while the burst stays in the region of the one before.
    const std::string sequential = first ? "0u" : "(((" + a + " - 4u) >> 24) == (" + a + " >> 24))";
    arm_codegen_appendf(out, "%s%s += runtime_mem_cycles(%s & ~3u, 4u, %s);\n", ind, cyc.c_str(), a.c_str(),
                        sequential.c_str());
    if (k.load) {
      if (i != 15) {
        if (user_registers)
          arm_codegen_appendf(out, "%sruntime_write_user_reg(%uu, bus_read_u32(%s));\n", ind, i, a.c_str());
        else
          arm_codegen_appendf(out, "%sg_cpu.R[%u] = bus_read_u32(%s);\n", ind, i, a.c_str());
      } else {
        arm_codegen_appendf(out, "%suint32_t %s = bus_read_u32(%s);\n", ind, pcv.c_str(), a.c_str());
        if (k.user_bank) {
          if (writeback) {
            arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s;\n", ind, k.rn, fb.c_str());
            writeback_done = true;
          }
          arm_codegen_appendf(out, "%sif (%s) { runtime_tick(%s); runtime_exception_return(%s & ~1u); return; }\n",
                              ind, kPrivileged, cyc.c_str(), pcv.c_str());
        }
        arm_codegen_appendf(out, "%sg_cpu.R[15] = %s & %s;\n", ind, pcv.c_str(), pc_mask(d));
      }
    } else {
      std::string v;
      const bool lower_listed = (k.list & ((1u << i) - 1u)) != 0;
      if (i == 15)
        v = stored_pc(d);
      else if (k.writeback && i == k.rn && lower_listed)
        v = fb;
      else if (k.user_bank)
        v = "runtime_read_user_reg(" + std::to_string(i) + "u)";
      else
        v = "g_cpu.R[" + std::to_string(i) + "]";
      arm_codegen_appendf(out,
                          "%sif (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, %s, %s & ~3u, "
                          "%s, 4u);\n",
                          ind, p.c_str(), a.c_str(), v.c_str());
      arm_codegen_appendf(out, "%sbus_write_u32(%s, %s);\n", ind, a.c_str(), v.c_str());
    }
    arm_codegen_appendf(out, "%s%s += 4u;\n", ind, a.c_str());
    first = false;
  }
  if (writeback && !writeback_done) arm_codegen_appendf(out, "%sg_cpu.R[%u] = %s;\n", ind, k.rn, fb.c_str());
  if (k.load && has_pc) loaded_pc_exit(out, k, cyc, ind);
  return true;
}

}  // namespace armv4t
