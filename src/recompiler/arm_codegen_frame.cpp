// The emitter frame: the analysis pass over one function (loop heads, idle back-edges,
// subroutine returns), what is printed once per function (resume switch, entry hooks, labels,
// the extent-end dispatch) and the statements around every instruction unit.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "recompiler/arm_codegen.h"
#include "armv4t/disassembler.h"

namespace armv4t {

namespace {

// In the ARM condition field 14 runs unconditionally and 15 never runs.
constexpr uint8_t kCondAlways = 14;
constexpr uint8_t kCondNever = 15;

// The instruction at guest address `address` of `function`, when its bytes lie in the image.
bool read_instruction(const FoundFunction& function, const uint8_t* image, uint64_t image_size,
                      uint32_t image_base, uint32_t address, DecodedInsn& out) {
  const uint32_t size = function.thumb ? 2u : 4u;
  // Code that runs at a different address from where it is stored is mapped back by its distance
  // from the start: start 0x03000000, load address 0x08001000 and address 0x03000010 give
  // 0x08001010. An address just below the start works too, since the unsigned 64-bit arithmetic
  // wraps back into place.
  const uint64_t at = function.load_address != 0
                          ? uint64_t(address) - function.start + function.load_address
                          : uint64_t(address);
  if (at < image_base) return false;
  const uint64_t offset = at - image_base;
  // The second test catches a sum that wrapped around.
  if (offset + size > image_size || offset + size < offset) return false;
  const uint8_t* p = image + offset;
  if (function.thumb) {
    out = armv4t_decode_thumb(static_cast<uint16_t>(p[0] | (p[1] << 8)), address);
  } else {
    out = armv4t_decode_arm(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24,
                            address);
  }
  return true;
}

// True for types whose result goes to Rd. The comparisons lie between RSC and ORR in the
// enumeration and are left out because they write no register. Long multiplies write two registers
// and are tested separately.
bool writes_rd_data(uint16_t t) {
  return (t >= kInsnAnd && t <= kInsnRsc) || (t >= kInsnOrr && t <= kInsnMvn) || t == kInsnLdr ||
         t == kInsnLdrb || t == kInsnLdrh || t == kInsnLdrsb || t == kInsnLdrsh || t == kInsnSwp ||
         t == kInsnSwpb || t == kInsnMul || t == kInsnMla || t == kInsnMrs;
}

bool is_long_multiply(uint16_t t) { return t >= kInsnUmull && t <= kInsnSmlal; }

// Types that end a run of "idle" code: branches and calls, stores, block transfers, swaps,
// SWI, MSR, undefined instructions, and every write of r15.
bool is_barrier(const DecodedInsn& d) {
  const uint16_t t = d.type;
  if (t == kInsnUndefined || (t >= kInsnB && t <= kInsnThumbBlLow) || t == kInsnStr || t == kInsnStrb ||
      t == kInsnStrh || (t >= kInsnLdm && t <= kInsnSwpb) || t == kInsnSwi || t == kInsnMsr)
    return true;
  // Loads do not count as barriers unless they write r15, so a loop that only polls memory can
  // still be idle.
  if (writes_rd_data(t) && t != kInsnSwp && t != kInsnSwpb) return d.rd == 15;
  if (is_long_multiply(t)) return d.rd == 15 || d.rn == 15;
  return false;
}

// The results of the first pass, used when the text is printed. Loop heads are branch targets that
// need a label; the other two sets hold the addresses of the branching instructions themselves.
struct Analysis {
  std::set<uint32_t> loop_heads;
  std::unordered_set<uint32_t> idle_backedges;
  std::unordered_set<uint32_t> return_sites;
};

// One pass in address order, which does not follow branches. It tracks the latest barrier and
// which registers still hold the return address that r14 had on entry.
Analysis analyse(const FoundFunction& f, const uint8_t* image, uint64_t image_size, uint32_t image_base) {
  Analysis a;
  const uint32_t size = f.thumb ? 2u : 4u;
  // The instruction before the start is read as well, so a BX that opens this function can still
  // be matched with a pop just ahead of it.
  DecodedInsn previous{};
  bool have_previous = f.start >= size && read_instruction(f, image, image_size, image_base, f.start - size, previous);
  // Address of the latest barrier. The signed 64-bit type leaves -1 free for "none yet", even when
  // code starts at address 0.
  int64_t barrier = -1;
  bool holds_return[16] = {};
  holds_return[14] = true;

  for (uint64_t at = f.start; at < f.end; at += size) {
    DecodedInsn d;
    if (!read_instruction(f, image, image_size, image_base, uint32_t(at), d)) break;
    const uint32_t address = uint32_t(at);
    const uint16_t t = d.type;

    // The same test as for the goto in arm_codegen_emit_branch; the two must agree, or a goto
    // would name a label that is never printed.
    if (t == kInsnB && d.target >= f.start && d.target < f.end && d.target <= address) {
      a.loop_heads.insert(d.target);
      // Idle means no barrier from the target up to this branch. For a loop from 0x100 to 0x108, a
      // store at 0x104 rules it out, while one at 0xFC does not. An inner loop rules it out too,
      // since its branch is a barrier.
      if (barrier < int64_t(d.target)) a.idle_backedges.insert(address);
    }

    if (t == kInsnBx && d.rm < 16) {
      // Matches the pop-then-BX return, such as POP {r0} followed by BX r0, where the return
      // address comes from the stack.
      const bool after_pop = have_previous && previous.type == kInsnLdm && previous.block.load &&
                             previous.block.writeback && previous.block.rn == 13 &&
                             (previous.block.list >> d.rm) & 1u;
      // Marking a site only adds a runtime check before the dispatch; the call-return stack still
      // decides whether it was a return.
      if (after_pop || holds_return[d.rm]) a.return_sites.insert(address);
    }

    // Evaluated before the clearing below, so that a move of r14 onto itself keeps its mark. A
    // conditional MOV does not count, because it may not have run, yet it still clears its
    // destination.
    const bool copies_return = t == kInsnMov && d.cond == kCondAlways && d.op2.is_register &&
                               d.op2.shift.kind == kShiftLsl && d.op2.shift.amount == 0 &&
                               !d.op2.shift.by_register && holds_return[d.op2.shift.rm & 15];
    if (writes_rd_data(t) && t != kInsnMul && t != kInsnMla) holds_return[d.rd & 15] = false;
    if (t == kInsnMul || t == kInsnMla) holds_return[d.rd & 15] = false;
    // A call puts a new return address in r14, which is no longer the one this function was
    // entered with.
    if (t == kInsnBl || t == kInsnThumbBlHigh || t == kInsnThumbBlLow) holds_return[14] = false;
    if (t == kInsnLdm && d.block.load) {
      for (int r = 0; r < 16; ++r)
        if ((d.block.list >> r) & 1u) holds_return[r] = false;
    }
    if (is_long_multiply(t)) {
      holds_return[d.rd & 15] = false;
      holds_return[d.rn & 15] = false;
    }
    if (copies_return) holds_return[d.rd & 15] = true;

    // Set after the back-edge test, because the closing branch is itself a barrier and would
    // otherwise disqualify its own loop.
    if (is_barrier(d)) barrier = address;
    previous = d;
    have_previous = true;
  }
  return a;
}

// A disassembly line must not close the comment it is printed in.
std::string comment_text(const DecodedInsn& d) {
  std::string text = armv4t_disassemble(d);
  for (size_t at; (at = text.find("*/")) != std::string::npos;) text.replace(at, 2, "* /");
  return text;
}

bool writes_pc_as_result(const DecodedInsn& d) {
  const uint16_t t = d.type;
  if ((t >= kInsnAnd && t <= kInsnRsc) || (t >= kInsnOrr && t <= kInsnMvn)) return d.rd == 15;
  if (t == kInsnLdr || t == kInsnLdrb || t == kInsnLdrh || t == kInsnLdrsb || t == kInsnLdrsh) return d.rd == 15;
  // An empty register list is treated as loading r15.
  if (t == kInsnLdm) return d.block.list == 0 || (d.block.list & 0x8000u);
  return false;
}

// Cycles known at generation time: the type's base, plus 1 for a shift by register and 2 for a
// result written to r15. A data operation with both is charged 3 above its base.
uint32_t base_charge(const DecodedInsn& d) {
  uint32_t c = armv4t_base_cycles(d.type);
  if (d.op2.is_register && d.op2.shift.by_register) c += 1;
  if (writes_pc_as_result(d)) c += 2;
  return c;
}

// Picks the lowering by type. The range tests depend on the order of the kInsn enumerators, so a
// new one placed inside a range is routed there too.
bool lower(std::string& out, const DecodedInsn& d, const EmitEnvironment& env, const char* ind) {
  const uint16_t t = d.type;
  if (t >= kInsnAnd && t <= kInsnMvn) return arm_codegen_emit_data_processing(out, d, env, ind);
  if (t == kInsnB || t == kInsnBl || t == kInsnBx || t == kInsnThumbBlHigh || t == kInsnThumbBlLow)
    return arm_codegen_emit_call_exchange(out, d, env, ind);
  if (t >= kInsnLdr && t <= kInsnLdrsh) return arm_codegen_emit_transfer(out, d, ind);
  if (t == kInsnLdm || t == kInsnStm) return arm_codegen_emit_block_transfer(out, d, ind);
  if (t == kInsnSwp || t == kInsnSwpb) return arm_codegen_emit_swap(out, d, ind);
  if (t >= kInsnMul && t <= kInsnSmlal) return arm_codegen_emit_multiply(out, d, ind);
  if (t == kInsnSwi) return arm_codegen_emit_swi(out, d, ind);
  if (t == kInsnMrs || t == kInsnMsr) return arm_codegen_emit_psr(out, d, ind);
  return false;  // undefined (0), BLX and anything above MSR
}

}  // namespace

std::string arm_codegen_emit_instruction(const DecodedInsn& d, const EmitEnvironment& env) {
  std::string out;
  const std::string p = arm_codegen_hex_literal(d.pc);
  const std::string next = arm_codegen_hex_literal(d.pc + (d.thumb ? 2u : 4u));
  // Tested before the condition, so an undefined instruction stops the function whatever its
  // condition field says.
  if (d.undefined) {
    arm_codegen_appendf(out, "    /* undefined instruction at 0x%x */\n", d.pc);
    arm_codegen_appendf(out, "    runtime_unimplemented_op(\"undefined\", %s);\n", p.c_str());
    out += "    return;\n";
    return out;
  }
  if (d.cond == kCondNever) {
    out += "    /* cond NV: never executes */\n";
    arm_codegen_appendf(out, "    g_cpu.R[15] = %s;\n", p.c_str());
    out += "    if (g_runtime_insn_trace) runtime_insn_fp();\n";
    arm_codegen_appendf(out, "    g_cpu.R[15] = %s;\n", next.c_str());
    out += "    runtime_tick(1u);\n";
    return out;
  }
  const std::string cyc = arm_codegen_cycle_local(d.pc);
  const bool conditional = d.cond != kCondAlways;
  const char* ind = conditional ? "        " : "    ";
  arm_codegen_appendf(out, "    g_cpu.R[15] = %s;\n", p.c_str());
  // The yield comes after R[15] names this instruction and before it has any effect, so execution
  // can resume here without doing anything twice.
  out += "    if (runtime_should_yield()) return;\n";
  out += "    if (g_runtime_insn_trace) runtime_insn_fp();\n";
  // A failed condition costs 1 cycle. The local is declared outside the conditional block because
  // the closing tick reads it.
  arm_codegen_appendf(out, "    uint32_t %s = 1u;\n", cyc.c_str());
  if (conditional) arm_codegen_appendf(out, "    if (arm_cond_passes(0x%xu)) {\n", d.cond);
  // SWI keeps the initial 1, since its lowering leaves through a tail macro and never ticks this
  // local.
  if (d.type != kInsnSwi) arm_codegen_appendf(out, "%s%s = %uu;\n", ind, cyc.c_str(), base_charge(d));
  if (!lower(out, d, env, ind)) {
    arm_codegen_appendf(out, "%sruntime_unimplemented_op(\"%s\", %s);\n", ind, armv4t_mnemonic(d.type), p.c_str());
    arm_codegen_appendf(out, "%sreturn;\n", ind);
  }
  if (conditional) out += "    }\n";
  // Reached when the condition failed, when the instruction does not transfer control, or when a
  // call came back. A call that already ticked sets the local to 0, so its cycles are not charged
  // twice.
  arm_codegen_appendf(out, "    g_cpu.R[15] = %s;\n", next.c_str());
  arm_codegen_appendf(out, "    runtime_tick(%s);\n", cyc.c_str());
  return out;
}

std::string arm_codegen_emit_function(const FoundFunction& f, const uint8_t* image, uint64_t image_size,
                                      uint32_t image_base, const KnownFunctions& known_functions,
                                      const std::unordered_set<uint64_t>* mod_entry_keys) {
  const Analysis analysis = analyse(f, image, image_size, image_base);
  std::string out;
  // With resume labels each instruction gets its own braces, so the forward gotos of the switch do
  // not jump past initialised locals in the same scope. Without labels the gotos only go backwards
  // and need none.
  const bool wrap = !f.labels.empty();
  if (wrap) {
    out += "    if (g_runtime_resume_pc) {\n";
    // Cleared before the jump, so that the next function called does not try to resume as well. An
    // unknown address falls out of the switch and starts from the top.
    out += "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n";
    out += "        switch (_resume) {\n";
    for (uint32_t label : f.labels) arm_codegen_appendf(out, "        case 0x%08Xu: goto L_%08X;\n", label, label);
    out += "        default: break;\n";
    out += "        }\n    }\n";
  }
  // Both entry hooks come after the switch, so a resumed function skips them. A true result from
  // the mod hook replaces the whole body.
  if (mod_entry_keys && mod_entry_keys->count(finder_key(f.start, f.thumb)))
    arm_codegen_appendf(out, "    if (gba_mod_function_entry(0x%08Xu, %du, &g_cpu)) return;\n", f.start,
                        f.thumb ? 1 : 0);
  arm_codegen_appendf(out, "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x%08Xu);\n", f.start);

  EmitEnvironment env;
  env.known_functions = &known_functions;
  env.function_start = f.start;
  env.function_end = f.end;
  env.function_thumb = f.thumb != 0;
  env.idle_backedges = &analysis.idle_backedges;
  const uint32_t size = f.thumb ? 2u : 4u;
  // The 64-bit counter cannot wrap at the top of the address space, which would make the loop
  // endless.
  for (uint64_t at = f.start; at < f.end; at += size) {
    DecodedInsn d;
    if (!read_instruction(f, image, image_size, image_base, uint32_t(at), d)) break;
    const uint32_t address = uint32_t(at);
    // The binary search needs `labels` sorted. Each label must also be distinct and lie on an
    // instruction address, or the switch would repeat a case or jump to a missing label.
    if (analysis.loop_heads.count(address) || std::binary_search(f.labels.begin(), f.labels.end(), address))
      arm_codegen_appendf(out, "L_%08X:\n", address);
    arm_codegen_appendf(out, "    /* %08X  %s */\n", address, comment_text(d).c_str());
    env.return_site = analysis.return_sites.count(address) != 0;
    if (wrap) out += "    {\n";
    out += arm_codegen_emit_instruction(d, env);
    if (wrap) out += "    }\n";
  }
  arm_codegen_appendf(out, "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n    runtime_dispatch(0x%08Xu);\n    return;\n",
                      f.end, f.end, f.end);
  return out;
}

}  // namespace armv4t
