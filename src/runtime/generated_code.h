// What a generated guest function sees: the CPU record, the runtime calls of the
// generated-code contract and the small vocabulary the emitted statements use. Generated
// sources include this header and define their functions inside namespace velmora.
#pragma once

#include <cstdint>

#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/flags.h"
#include "runtime/interrupts.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/yield.h"

namespace velmora {

// Called by every generated function on a normal entry with its guest entry address.
using RuntimeFnEntryHook = void (*)(uint32_t entry_pc);
extern RuntimeFnEntryHook g_runtime_fn_entry_hook;

// Left open by the form: an immediate operand supplied at run time. Returns the immediate.
uint32_t runtime_thumb_alu_immediate(uint32_t insn_pc, uint32_t imm);

// The stop of emitted code for an encoding the form cannot express: prints which and where,
// the last runtime trace events, and aborts.
[[noreturn]] void runtime_unimplemented_op(const char* name, uint32_t pc);

// Mod function-entry hooks (kept by the ARMv4T toolkit): 1 when a hook handled the entry and
// the calling function must return at once, else 0.
extern "C" int gba_mod_function_entry(uint32_t pc, int thumb, GuestCpuState* cpu);

}  // namespace velmora

// Statement macros: each leaves the current function; with sibling-call optimisation the
// call becomes a jump, so the host stack stays flat across guest tail branches.
#define VELMORA_TAIL_CALL(fn) \
  do {                        \
    fn();                     \
    return;                   \
  } while (0)
#define VELMORA_TAIL_DISPATCH(target)         \
  do {                                        \
    ::velmora::runtime_dispatch(target);      \
    return;                                   \
  } while (0)
#define VELMORA_TAIL_DISPATCH_WITH_EXCHANGE(target)   \
  do {                                                \
    ::velmora::runtime_dispatch_exchange(target);     \
    return;                                           \
  } while (0)
#define VELMORA_TAIL_SWI(comment)          \
  do {                                     \
    ::velmora::runtime_swi(comment);       \
    return;                                \
  } while (0)
