/*
 * Defines the entry hook, null until one is set, the immediate pass-through, and the fatal stop
 * for operations without a lowering.
 */
#include "runtime/generated_code.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {

RuntimeFnEntryHook g_runtime_fn_entry_hook = nullptr;

uint32_t runtime_thumb_alu_immediate(uint32_t /*insn_pc*/, uint32_t imm) { return imm; }

void runtime_unimplemented_op(const char* name, uint32_t pc) {
  std::fprintf(stderr,
               "runtime_arm: unimplemented op %s at pc=0x%08X (a CODEGEN gap, not a dispatch miss \xE2\x80\x94 NOT "
               "self-healed). Add the lowering in src/armv4t (arm_codegen_*.cpp).\n",
               name ? name : "(null)", pc);
  runtime_trace_dump(96);
  // abort need not flush streams, so the report is pushed out first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace velmora
