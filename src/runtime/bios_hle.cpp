/*
 * Chooses who serves software interrupts and can put the CPU in its post-boot state. The mode
 * lives in one global and is mirrored in the runtime's hook, so change it through the setter to
 * keep the two in step. A served call works directly on the live guest registers, then charges its
 * cycles.
 */
#include "runtime/bios_hle.h"

#include "runtime/accessor_bus.h"
#include "runtime/bios_hle_routines.h"
#include "runtime/cpu_state.h"
#include "runtime/interrupts.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"

namespace velmora {

int g_bios_backend_mode = kBiosBackendLle;

void bios_set_backend_mode(int mode) {
  g_bios_backend_mode = mode;
  g_runtime_swi_hook = mode == kBiosBackendHle ? &bios_hle_swi : nullptr;
}

int bios_backend_mode() { return g_bios_backend_mode; }

const char* bios_backend_name(int mode) {
  switch (mode) {
    case kBiosBackendLle: return "LLE (recompiled BIOS)";
    case kBiosBackendHle: return "HLE (with LLE fallback)";
    default: return "unknown";
  }
}

int bios_hle_swi(uint8_t number) {
  RuntimeAccessorBus bus;
  uint32_t cycles = 0;
  // An unserved number leaves before any cycles are charged.
  if (!bios_routine_execute(number, g_cpu.R, bus, &cycles)) return 0;
  runtime_tick(cycles);
  return 1;
}

void bios_hle_boot_reset(uint32_t entry) {
  // Leave the banked registers of the current mode in their slots first, so the switch to
  // System mode below starts from a consistent bank.
  runtime_switch_bank(g_cpu.cpsr, kModeSystem);
  for (int i = 0; i < 13; ++i) g_cpu.R[i] = 0;
  g_cpu.R[13] = 0x03007F00;
  g_cpu.R[14] = 0;
  g_cpu.R[15] = entry;
  g_cpu.r13_bank[0] = 0x03007F00;
  g_cpu.r13_bank[2] = 0x03007FA0;
  g_cpu.r13_bank[3] = 0x03007FE0;
  g_cpu.r14_bank[2] = 0;
  g_cpu.r14_bank[3] = 0;
  // Set after the bank switch above, which needs the old mode.
  g_cpu.cpsr = kModeSystem;
  bus_write_u32(0x03007FFC, 0);
}

}  // namespace velmora
