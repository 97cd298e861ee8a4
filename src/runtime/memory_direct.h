// The direct paths of the runtime's memory accessors (runtime/memory.h): work RAM and plain
// cartridge ROM, read and written in place. The accessors, inline in generated code, and the
// interpreter's block runs share them, so an access has the same effects whichever makes it.
// Everything else (I/O, video memory, the save bus, a read hook, a write observer, code pages
// of work RAM) takes the accessors' general path, out of line.
#pragma once

#include <cstdint>

#include "gba/bus.h"
#include "gba/code_watch.h"
#include "gba/dma.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"

namespace velmora {

// Read override: non-zero result means *out replaces the value read.
using RuntimeMemReadHook = int (*)(uint32_t pc, uint32_t addr, uint32_t width, uint32_t value,
                                   uint32_t* out);
extern RuntimeMemReadHook g_runtime_mem_read_hook;

// An immediate DMA that an earlier instruction enabled and that falls due before this
// instruction's access runs before it (the clock runs ahead to its start): true when one ran.
// Out of line, in memory.cpp.
bool runtime_start_due_dma();

// Every data access asks first. A start that near is the next hardware event, so the
// countdown the scheduler keeps to it lets every other access by with one comparison.
inline bool runtime_dma_due() { return g_runtime_until_event < int64_t(gba::kDmaStartDelay); }
inline void runtime_dma_before_access() {
  if (runtime_dma_due()) [[unlikely]]
    runtime_start_due_dma();
}

// The bytes of a W-byte work-RAM access at addr inside the bus's arrays; null outside work
// RAM or where the access would run past the end of it (the general path wraps). ALIGNED: the
// caller knows addr is a multiple of W, so the access ends inside its region and, for the
// stores below, inside one code page.
template <uint32_t W, bool ALIGNED = false>
inline uint8_t* runtime_work_ram(gba::GbaBus* bus, uint32_t addr) {
  const uint32_t top = addr >> 24;
  if (top == 0x03) {
    const uint32_t offset = addr & (gba::kIwramSize - 1);
    return ALIGNED || offset + W <= gba::kIwramSize ? bus->iwram + offset : nullptr;
  }
  if (top == 0x02) {
    const uint32_t offset = addr & (gba::kEwramSize - 1);
    return ALIGNED || offset + W <= gba::kEwramSize ? bus->ewram + offset : nullptr;
  }
  return nullptr;
}

// Little-endian loads and stores of W bytes, spelled byte by byte: the compiler makes each one
// move, and no local has its address taken, so a generated function that inlines an access
// can still leave by a jump (an instrumented build gives such locals a frame).
template <uint32_t W>
inline uint32_t runtime_load_le(const uint8_t* p) {
  if constexpr (W == 1) return p[0];
  if constexpr (W == 2) return uint32_t(p[0]) | uint32_t(p[1]) << 8;
  if constexpr (W == 4) return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
template <uint32_t W>
inline void runtime_store_le(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  if constexpr (W >= 2) p[1] = uint8_t(value >> 8);
  if constexpr (W == 4) {
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
  }
}

// A read made at guest PC `pc` in state `thumb`: the bytes when it was work RAM or plain
// cartridge ROM (gba::bus_rom_direct), with the bus's PC bookkeeping done; else null. Neither
// has anything to catch up, counts as activity or is traced.
// Cost 27.5 host insns per work-RAM access on cpu_bench, stores too (tools/callgrind_native.sh, a -g build, by line).
template <uint32_t W, bool ALIGNED = false>
inline const uint8_t* runtime_direct_read(uint32_t addr, uint32_t pc, bool thumb) {
  runtime_dma_before_access();
  gba::GbaBus* const bus = g_runtime_bus;
  if (!bus || g_runtime_mem_read_hook) return nullptr;
  const uint8_t* p = runtime_work_ram<W, ALIGNED>(bus, addr);
  if (!p) p = gba::bus_rom_direct<W>(*bus, addr);
  if (!p) return nullptr;
  bus->bios_readable = pc < 0x4000u ? 1 : 0;
  bus->last_pc = pc;
  bus->last_thumb = thumb ? 1 : 0;
  return p;
}

// A store with no write observer attached: true when it was work RAM and is done (the bytes
// and the activity count). A store to a page holding decoded code is left to the general
// path, which also drops that code (GbaBus::write), so this one makes no call.
template <uint32_t W, bool ALIGNED = false>
inline bool runtime_work_ram_write(uint32_t addr, uint32_t value) {
  runtime_dma_before_access();
  gba::GbaBus* const bus = g_runtime_bus;
  if (!bus || bus->observer) return false;
  uint8_t* p = runtime_work_ram<W, ALIGNED>(bus, addr);
  if (!p) return false;
  const uint8_t* watched;
  uint32_t offset;
  if ((addr >> 24) == 0x02) {
    watched = gba::g_code_watch.ewram_watched;
    offset = uint32_t(p - bus->ewram);
  } else {
    watched = gba::g_code_watch.iwram_watched;
    offset = uint32_t(p - bus->iwram);
  }
  const uint32_t last = ALIGNED ? offset : offset + W - 1;
  if (watched[offset >> gba::kCodePageShift] | watched[last >> gba::kCodePageShift]) return false;
  runtime_store_le<W>(p, value);
  ++g_runtime_activity;
  return true;
}

}  // namespace velmora
