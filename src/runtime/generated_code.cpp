#include "runtime/generated_code.h"

namespace velmora {

RuntimeFnEntryHook g_runtime_fn_entry_hook = nullptr;

uint32_t runtime_thumb_alu_immediate(uint32_t /*insn_pc*/, uint32_t imm) { return imm; }

}  // namespace velmora
