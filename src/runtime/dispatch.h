// From guest address to generated host function: the dispatch tables, their cache, the
// dispatcher with its hooks and miss path, and the two ways of unwinding generated code.
#pragma once

#include <cstdint>

namespace gba {
class GbaBus;
}

namespace velmora {

inline constexpr uint32_t DISPATCH_FLAG_THUMB = 0x1;
inline constexpr uint32_t DISPATCH_FLAG_RESUME = 0x100;

using GuestHostFn = void (*)();

struct DispatchEntry {
  uint32_t guest_pc;
  uint32_t flags;
  GuestHostFn host_fn;
};

// Link-time symbols supplied by a table library (generated/ for the product, small
// hand-written sets in tests). Rows sorted by guest_pc, then flags, then host function.
extern const DispatchEntry kGameDispatchTable[];
extern const uint32_t kGameDispatchTableCount;
extern const DispatchEntry kBiosDispatchTable[];
extern const uint32_t kBiosDispatchTableCount;

struct DispatchCacheSlot {
  const DispatchEntry* table;
  const DispatchEntry* row;
};
inline constexpr uint32_t kDispatchCacheSlots = 4096;
extern DispatchCacheSlot g_runtime_dispatch_cache[kDispatchCacheSlots];

extern uint32_t g_runtime_resume_pc;

// Hooks: empty in the product, part of the contract.
using RuntimeInterpHook = bool (*)(uint32_t pc, bool thumb);
using RuntimeRamCodeHook = int (*)(uint32_t pc, bool thumb);
extern RuntimeInterpHook g_runtime_interp_hook;
extern RuntimeRamCodeHook g_runtime_ram_code_hook;

// Multiplayer lock-step context; nothing in the product creates one.
struct LockstepIrqContinuation {
  uint32_t r0, r1, r2, r3, r12;
  uint32_t call_floor;
  uint32_t call_depth;
  uint32_t irq_returned_depth;
};
struct LockstepContext {
  int (*pre_dispatch)(uint32_t pc, bool thumb);
  int (*ram_target_check)(uint32_t pc, bool thumb);
  void (*ram_target_notice)(uint32_t pc);
  LockstepIrqContinuation continuations[64];
  uint32_t continuation_count;
};
extern LockstepContext* g_runtime_lockstep;

extern bool g_runtime_force_interp;
// Held set while the forced interpreter runs one instruction.
extern bool g_runtime_interp_step_active;
// While set, runtime_should_yield skips its interpretation predicate.
extern bool g_runtime_in_force_interp;

extern bool g_runtime_nothrow_yield;
extern bool g_runtime_redirect_pending;
extern uint32_t g_runtime_redirect_pc;

struct RuntimeDispatchYield {};

// Services of the ARMv4T toolkit, installed by it (or by tests). The runtime calls only
// these; a missing dispatch-miss handler is fatal because the guest could not go on.
struct RuntimeToolkit {
  int (*interpreter_bridge)(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget);
  int (*call_healed)(uint32_t pc, bool thumb);
  void (*dispatch_miss)(uint32_t target);
  int (*force_interpret)();
};
void runtime_install_toolkit(const RuntimeToolkit& toolkit);
const RuntimeToolkit& runtime_toolkit();

void runtime_dispatch(uint32_t target);
void runtime_dispatch_exchange(uint32_t target);
const DispatchEntry* runtime_dispatch_lookup(const DispatchEntry* table, uint32_t count, uint32_t pc,
                                             uint32_t thumb);
bool runtime_has_native_entry(uint32_t pc, bool thumb);
bool runtime_yield_to_dispatcher();
bool runtime_take_redirect();
gba::GbaBus* runtime_active_bus();

// One instruction on the forced interpreter (the toolkit's service); 0 when none installed.
int runtime_run_force_interpret();

}  // namespace velmora
