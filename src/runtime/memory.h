// The six guest memory accessors of generated code and the access and multiply costs.
// Around each access they keep the hardware up to date for I/O registers, count activity
// for the idle-loop elision and remember the last I/O read.
#pragma once

#include <cstdint>

#include "gba/bus.h"

namespace velmora {

// The ARM7TDMI multiplier's early termination, the one statement of the rule (the CPU
// toolkit's armv4t_mul_cycles uses it too): 1 to 4 internal cycles, by how many of the
// operand's top bytes are all zeros or, under the signed rule, all ones.
inline uint32_t mul_internal_cycles(uint32_t operand, bool signed_rule) {
  const uint32_t hi24 = operand >> 8, hi16 = operand >> 16, hi8 = operand >> 24;
  if (hi24 == 0 || (signed_rule && hi24 == 0xFFFFFFu)) return 1;
  if (hi16 == 0 || (signed_rule && hi16 == 0xFFFFu)) return 2;
  if (hi8 == 0 || (signed_rule && hi8 == 0xFFu)) return 3;
  return 4;
}

extern uint32_t g_runtime_last_io_addr;
extern uint32_t g_runtime_last_io_width;
extern uint32_t g_runtime_last_io_pc;

// Read override: non-zero result means *out replaces the value read.
using RuntimeMemReadHook = int (*)(uint32_t pc, uint32_t addr, uint32_t width, uint32_t value,
                                   uint32_t* out);
extern RuntimeMemReadHook g_runtime_mem_read_hook;

// Halfword and word accesses may pass any address: outside the save bus the low address bits
// are dropped, as the console's memories do.
uint8_t bus_read_u8(uint32_t addr);
uint16_t bus_read_u16(uint32_t addr);
uint32_t bus_read_u32(uint32_t addr);
void bus_write_u8(uint32_t addr, uint8_t value);
void bus_write_u16(uint32_t addr, uint16_t value);
void bus_write_u32(uint32_t addr, uint32_t value);
// The same reads for a caller that knows addr lies outside work RAM (EWRAM and IWRAM).
uint8_t bus_read_outside_work_ram_u8(uint32_t addr);
uint16_t bus_read_outside_work_ram_u16(uint32_t addr);
uint32_t bus_read_outside_work_ram_u32(uint32_t addr);

// The cycles of one access as the console bus prices it (gba::bus_access_cycles: a fixed table
// by region and width, WAITCNT never consulted); 1 with no bus attached. Inline: generated
// code adds it once per memory access.
extern gba::GbaBus* g_runtime_bus;  // the scheduler's (runtime/scheduler.h)
inline uint32_t runtime_mem_cycles(uint32_t addr, uint32_t size, int sequential) {
  if (g_runtime_bus == nullptr) return 1;
  return gba::bus_access_cycles(addr, uint8_t(size), sequential != 0);
}
// `base` plus the multiplier's internal cycles for operand rs (mul_internal_cycles).
uint32_t runtime_mul_cycles(uint32_t rs, int signed_rule, uint32_t base);
void runtime_io_resync();

}  // namespace velmora
