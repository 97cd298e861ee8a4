// Function-entry hooks: a small table of callbacks keyed by guest entry address that both
// interpretation paths and emitted code consult before a function or instruction. Nothing
// in the product registers one, so the master switch stays off and every call returns 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/cpu_state.h"

namespace armv4t {

using FunctionEntryHook = int (*)(uint32_t pc, bool thumb, velmora::GuestCpuState* cpu);

inline constexpr uint32_t kFunctionEntryHookCapacity = 32;

struct FunctionEntryHookSlot {
  uint32_t pc;  // bit 0 clear
  bool thumb;
  bool enabled;
  FunctionEntryHook callback;
};

struct FunctionEntryHookTable {
  FunctionEntryHookSlot slots[kFunctionEntryHookCapacity];
  uint32_t count;
  bool master_enabled;
  std::atomic<uint64_t> handled;
};

extern FunctionEntryHookTable g_function_entry_hooks;

// Master switch read by the hot paths before paying for a call.
inline bool function_entry_hooks_active() { return g_function_entry_hooks.master_enabled; }

// 1 when a hook handled the entry (the caller returns at once), else 0. A hook that
// declines leaves no trace: the whole CPU record is restored after it.
extern "C" int gba_mod_function_entry(uint32_t pc, int thumb, velmora::GuestCpuState* cpu);

// Registration (tools and tests): false when the table is full or the callback is null.
bool function_entry_hook_add(uint32_t pc, bool thumb, FunctionEntryHook callback);
void function_entry_hooks_set_enabled(bool on);
uint64_t function_entry_hooks_handled();
void function_entry_hooks_clear();

}  // namespace armv4t
