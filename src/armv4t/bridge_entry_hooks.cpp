/*
 * Lets registered callbacks take over guest functions at their entry address, trying slots in the
 * order added until one accepts, and only while the master switch is on.
 */
#include "armv4t/bridge_entry_hooks.h"

namespace armv4t {

FunctionEntryHookTable g_function_entry_hooks{};

extern "C" int gba_mod_function_entry(uint32_t pc, int thumb, velmora::GuestCpuState* cpu) {
  FunctionEntryHookTable& t = g_function_entry_hooks;
  if (!t.master_enabled || !cpu) return 0;
  // Bit 0 is cleared here and on registration, so 0x08000101 finds a slot stored as 0x08000100;
  // the instruction set is matched separately.
  const uint32_t entry = pc & ~1u;
  const bool want_thumb = thumb != 0;
  const uint32_t n = t.count < kFunctionEntryHookCapacity ? t.count : kFunctionEntryHookCapacity;
  for (uint32_t i = 0; i < n; ++i) {
    const FunctionEntryHookSlot& s = t.slots[i];
    if (!s.enabled || !s.callback || s.pc != entry || s.thumb != want_thumb) continue;
    // The callback gets the live state, so this copy lets the next matching slot start from the
    // registers as they were at entry.
    const velmora::GuestCpuState saved = *cpu;
    if (s.callback(entry, want_thumb, cpu)) {
      t.handled.fetch_add(1, std::memory_order_relaxed);
      return 1;
    }
    *cpu = saved;  // a declining hook leaves no trace
  }
  return 0;
}

// Neither rejects duplicates nor turns on the master switch; false means a null callback or a full
// table.
bool function_entry_hook_add(uint32_t pc, bool thumb, FunctionEntryHook callback) {
  FunctionEntryHookTable& t = g_function_entry_hooks;
  if (!callback || t.count >= kFunctionEntryHookCapacity) return false;
  t.slots[t.count++] = FunctionEntryHookSlot{pc & ~1u, thumb, true, callback};
  return true;
}

void function_entry_hooks_set_enabled(bool on) { g_function_entry_hooks.master_enabled = on; }

uint64_t function_entry_hooks_handled() { return g_function_entry_hooks.handled.load(std::memory_order_relaxed); }

// Hooks added after this stay silent until the master switch is turned on again.
void function_entry_hooks_clear() {
  FunctionEntryHookTable& t = g_function_entry_hooks;
  for (auto& s : t.slots) s = FunctionEntryHookSlot{};
  t.count = 0;
  t.master_enabled = false;
  t.handled.store(0, std::memory_order_relaxed);
}

}  // namespace armv4t
