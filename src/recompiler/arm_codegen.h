// The C emitter: one function found by the finder becomes the body of one C function in the
// form of generated guest code (the frame of each instruction unit, and one class lowering
// per instruction class). The emitter only produces text: it reads the code image and the
// decoded instructions, never guest memory or CPU state, and keeps no state between calls,
// so any thread may call it (the self-heal worker builds overlay sources with it).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "armv4t/decoder.h"
#include "recompiler/finder.h"

namespace armv4t {

// Function key (finder_key) -> C name of a function that may be called or tail-called.
using KnownFunctions = std::unordered_map<uint64_t, std::string>;

// What the frame hands the lowerings for the whole function.
struct EmitEnvironment {
  const KnownFunctions* known_functions = nullptr;  // null: none known
  uint32_t function_start = 0;
  uint32_t function_end = 0;
  bool function_thumb = false;
  bool return_site = false;  // set per instruction: a BX recognised as a subroutine return
  const std::unordered_set<uint32_t>* idle_backedges = nullptr;
};

// The second operand of a data-processing instruction as text.
struct OperandLowering {
  std::string prelude;  // whole lines computing the operand, each starting with the indent
  std::string value;    // C expression of the 32-bit operand
  std::string carry;    // C expression of the shifter carry-out (0 or 1)
};

// ---- text helpers ----
// printf-style append of any length.
void arm_codegen_appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string arm_codegen_hex_literal(uint32_t value);  // "0x%08Xu"
std::string arm_codegen_insn_suffix(uint32_t pc);     // "_%08X"
std::string arm_codegen_cycle_local(uint32_t pc);     // "_cyc_%08X"
// C value of a source register: "g_cpu.R[n]", or the pipeline constant for r15.
std::string arm_codegen_reg_value(uint32_t reg, const DecodedInsn& insn);
// C value of the local `rm` shifted by an immediate (LSR and ASR by 0 shift by 32, ROR by 0
// is RRX): shared by second operands and register offsets.
std::string arm_codegen_immediate_shift_value(uint8_t kind, uint32_t amount, const std::string& rm);

// ---- the frame ----
// The body of the C function for `function` (every line ends in "\n"). Instructions are read
// from the image at address - start + load_address (load_address 0: the address itself),
// relative to image_base. mod_entry_keys, when given and holding the function's key, adds the
// mod function-entry test.
std::string arm_codegen_emit_function(const FoundFunction& function, const uint8_t* image, uint64_t image_size,
                                      uint32_t image_base, const KnownFunctions& known_functions,
                                      const std::unordered_set<uint64_t>* mod_entry_keys);
// The statements of one instruction unit (without its label and comment line).
std::string arm_codegen_emit_instruction(const DecodedInsn& insn, const EmitEnvironment& env);

// ---- class lowerings: each prints its lines (starting with `ind`) and returns true, or
// returns false for a type it does not handle ----
OperandLowering arm_codegen_emit_shifter_operand(const DecodedInsn& insn, const char* ind);
bool arm_codegen_emit_data_processing(std::string& out, const DecodedInsn& insn, const EmitEnvironment& env,
                                      const char* ind);
bool arm_codegen_emit_call_exchange(std::string& out, const DecodedInsn& insn, const EmitEnvironment& env,
                                    const char* ind);
std::string arm_codegen_emit_branch(uint32_t target, uint32_t pc, bool link, uint32_t return_address, bool thumb,
                                    const EmitEnvironment& env, const char* ind);
bool arm_codegen_emit_transfer(std::string& out, const DecodedInsn& insn, const char* ind);
void arm_codegen_emit_transfer_offset(std::string& out, const MemOperand& mem, const DecodedInsn& insn,
                                      const std::string& offset_local, const char* ind);
bool arm_codegen_emit_swap(std::string& out, const DecodedInsn& insn, const char* ind);
bool arm_codegen_emit_block_transfer(std::string& out, const DecodedInsn& insn, const char* ind);
bool arm_codegen_emit_multiply(std::string& out, const DecodedInsn& insn, const char* ind);
bool arm_codegen_emit_psr(std::string& out, const DecodedInsn& insn, const char* ind);
bool arm_codegen_emit_swi(std::string& out, const DecodedInsn& insn, const char* ind);

}  // namespace armv4t
