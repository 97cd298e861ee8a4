// The six guest memory accessors of generated code and the access and multiply costs.
// Around each access they keep the hardware up to date for I/O registers, count activity
// for the idle-loop elision and remember the last I/O read.
#pragma once

#include <cstdint>

#include "gba/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/memory_direct.h"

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

// The general paths of the accessors below, out of line: every access the direct paths
// (runtime/memory_direct.h) leave. A caller that knows addr lies outside work RAM may read
// through them at once; addr is already aligned as cpu_address gives it.
uint8_t bus_read_outside_work_ram_u8(uint32_t addr);
uint16_t bus_read_outside_work_ram_u16(uint32_t addr);
uint32_t bus_read_outside_work_ram_u32(uint32_t addr);
void bus_write_general_u8(uint32_t addr, uint8_t value);
void bus_write_general_u16(uint32_t addr, uint16_t value);
void bus_write_general_u32(uint32_t addr, uint32_t value);

// The CPU drives every address line: 16- and 32-bit memories ignore the low ones, while the
// 8-bit cartridge save bus (0x0E000000-0x0FFFFFFF) sees them all and picks the byte lane.
template <uint32_t W>
inline uint32_t cpu_address(uint32_t addr) {
  return (addr >> 25) == 7 ? addr : addr & ~(W - 1);
}

// The six guest accessors. Halfword and word accesses may pass any address: outside the save
// bus the low address bits are dropped, as the console's memories do. Inline, for generated
// code: work RAM and plain ROM are read and written in place.
// Cost 12.0 host insns per work-RAM access on cpu_bench above memory_direct.h's (tools/callgrind_native.sh, a -g build, by line).
template <uint32_t W>
inline uint32_t bus_read_direct_or_general(uint32_t addr) {
  const uint32_t pc = g_cpu.R[15];
  const bool thumb = (g_cpu.cpsr & kCpsrThumb) != 0;
  if (const uint8_t* p = runtime_direct_read<W>(addr, pc, thumb)) return runtime_load_le<W>(p);
  if constexpr (W == 1) return bus_read_outside_work_ram_u8(addr);
  if constexpr (W == 2) return bus_read_outside_work_ram_u16(addr);
  if constexpr (W == 4) return bus_read_outside_work_ram_u32(addr);
}
inline uint8_t bus_read_u8(uint32_t addr) { return uint8_t(bus_read_direct_or_general<1>(addr)); }
inline uint16_t bus_read_u16(uint32_t addr) { return uint16_t(bus_read_direct_or_general<2>(cpu_address<2>(addr))); }
inline uint32_t bus_read_u32(uint32_t addr) { return bus_read_direct_or_general<4>(cpu_address<4>(addr)); }
inline void bus_write_u8(uint32_t addr, uint8_t value) {
  if (!runtime_work_ram_write<1>(addr, value)) bus_write_general_u8(addr, value);
}
inline void bus_write_u16(uint32_t addr, uint16_t value) {
  addr = cpu_address<2>(addr);
  if (!runtime_work_ram_write<2>(addr, value)) bus_write_general_u16(addr, value);
}
inline void bus_write_u32(uint32_t addr, uint32_t value) {
  addr = cpu_address<4>(addr);
  if (!runtime_work_ram_write<4>(addr, value)) bus_write_general_u32(addr, value);
}

// The cycles of one access as the console bus prices it (gba::bus_access_cycles: a fixed table
// by region and width, WAITCNT never consulted); 1 with no bus attached. Inline: generated
// code adds it once per memory access.
inline uint32_t runtime_mem_cycles(uint32_t addr, uint32_t size, int sequential) {
  if (g_runtime_bus == nullptr) return 1;
  return gba::bus_access_cycles(addr, uint8_t(size), sequential != 0);
}
// `base` plus the multiplier's internal cycles for operand rs (mul_internal_cycles).
uint32_t runtime_mul_cycles(uint32_t rs, int signed_rule, uint32_t base);
void runtime_io_resync();

}  // namespace velmora
