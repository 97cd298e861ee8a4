#include "runtime/memory.h"

#include <cstring>

#include "gba/bus.h"
#include "gba/dma.h"
#include "gba/io_devices.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/yield.h"

namespace velmora {

uint32_t g_runtime_last_io_addr = 0;
uint32_t g_runtime_last_io_width = 0;
uint32_t g_runtime_last_io_pc = 0;
RuntimeMemReadHook g_runtime_mem_read_hook = nullptr;

namespace {

inline bool is_io(uint32_t addr) { return (addr >> 24) == 0x04; }

// Reads that cannot observe the hardware (work RAM, BIOS, plain cartridge ROM) are not
// activity; everything else can change without the guest writing it.
inline bool read_is_activity(uint32_t addr) {
  const uint32_t top = addr >> 24;
  if (top == 0x02 || top == 0x03 || addr < 0x4000u) return false;
  if (top >= 0x08 && top <= 0x0D) {
    const uint32_t offset = addr & 0x1FFFFFFu;
    return offset >= 0xC0 && offset <= 0xCB;  // GPIO registers
  }
  return true;
}

inline bool can_catch_up() {
  return !g_runtime_frozen && !g_runtime_divert_cycles && g_runtime_bus && g_runtime_ppu;
}

}  // namespace

// The write that enables an immediate channel is made before its instruction is charged, so
// a start still kDmaStartDelay or more ahead of the charged time was armed by the
// instruction making this access: it waits for that instruction's charge. An earlier one's
// start falls due within this instruction, before its access (every instruction that
// accesses memory takes more cycles than are left of the delay).
bool runtime_start_due_dma() {
  gba::GbaBus* const bus = g_runtime_bus;
  if (!bus || !can_catch_up() || g_runtime_in_catch_up || !gba::dma_start_pending(bus->io)) return false;
  const uint64_t due = gba::dma_next_start(bus->io);  // from the hardware's time
  if (due >= g_runtime_pending_cycles + gba::kDmaStartDelay) return false;
  // The transfer starts during this instruction: the bus holds what the CPU prefetched for it.
  const uint32_t pc = g_cpu.R[15];
  bus->bios_readable = pc < 0x4000u ? 1 : 0;
  bus->last_pc = pc;
  bus->last_thumb = (g_cpu.cpsr & kCpsrThumb) ? 1 : 0;
  runtime_run_ahead(due > g_runtime_pending_cycles ? uint32_t(due - g_runtime_pending_cycles) : 0u);
  return true;
}

namespace {

// DISPSTAT and VCOUNT change only at the picture unit's events. While the next event is still
// ahead of the charged time (g_runtime_until_event > 0) the owed cycles cross none, so these
// two read the same before and after the catch-up, which the next other access pays in one.
template <uint32_t W>
inline bool ppu_position_read(uint32_t addr) {
  return addr >= 0x04000004u && addr + W <= 0x04000008u && g_runtime_until_event > 0;
}

inline void before_access(uint32_t addr) {
  if (is_io(addr) && g_runtime_pending_cycles != 0 && can_catch_up()) {
    const uint64_t n = g_runtime_pending_cycles;
    g_runtime_pending_cycles = 0;
    // The access itself is the activity: a register poll stays one event per iteration,
    // which is what lets the idle-loop elision recognise a VCOUNT spin.
    const uint64_t activity = g_runtime_activity;
    runtime_catch_up_short_of_event(g_runtime_bus, g_runtime_ppu, n);
    g_runtime_activity = activity;
  }
}

// A halfword read of VCOUNT, the register line-wait loops poll, while nothing watches reads
// (no read hook, no bus observer) and no event is owed: what the general path below does for
// it, without its layers. VCOUNT reads in full from the picture unit (no open-bus bits, no
// link device), needs no catch-up (see ppu_position_read) and is never traced.
inline bool read_vcount(uint32_t* out) {
  gba::GbaBus* const bus = g_runtime_bus;
  if (!bus || bus->observer || g_runtime_mem_read_hook || g_runtime_until_event <= 0) return false;
  ++g_runtime_activity;
  const uint32_t pc = g_cpu.R[15];
  g_runtime_last_io_addr = 0x04000006u;
  g_runtime_last_io_width = 2;
  g_runtime_last_io_pc = pc;
  bus->bios_readable = pc < 0x4000u ? 1 : 0;
  bus->last_pc = pc;
  bus->last_thumb = (g_cpu.cpsr & kCpsrThumb) ? 1 : 0;
  *out = bus->io.ppu ? gba::io_ppu_vcount(bus->io) : 0;
  return true;
}

// Everything but the work-RAM case; kept out of line so the work-RAM path stays small.
template <uint32_t W>
[[gnu::noinline]] uint32_t read_general(uint32_t addr) {
  runtime_dma_before_access();
  if constexpr (W == 2) {
    uint32_t vcount;
    if (addr == 0x04000006u && read_vcount(&vcount)) return vcount;
  }
  if (!ppu_position_read<W>(addr)) before_access(addr);
  if (read_is_activity(addr)) ++g_runtime_activity;
  const uint32_t pc = g_cpu.R[15];
  if (is_io(addr)) {
    g_runtime_last_io_addr = addr;
    g_runtime_last_io_width = W;
    g_runtime_last_io_pc = pc;
  }
  uint32_t value = 0;
  if (gba::GbaBus* bus = g_runtime_bus) {
    bus->bios_readable = pc < 0x4000u ? 1 : 0;
    bus->last_pc = pc;
    bus->last_thumb = (g_cpu.cpsr & kCpsrThumb) ? 1 : 0;
    if constexpr (W == 1) value = bus->read8(addr);
    if constexpr (W == 2) value = bus->read16(addr);
    if constexpr (W == 4) value = bus->read32(addr);
  }
  if (g_runtime_mem_read_hook) {
    uint32_t replaced = value;
    if (g_runtime_mem_read_hook(pc, addr, W, value, &replaced)) {
      if constexpr (W == 1) value = replaced & 0xFFu;
      if constexpr (W == 2) value = replaced & 0xFFFFu;
      if constexpr (W == 4) value = replaced;
    }
  }
  if (g_runtime_trace_enabled && addr >= 0x0E000000u)
    runtime_trace_event(RUNTIME_TRACE_MEM_READ, pc, addr, value, W);
  return value;
}

}  // namespace

uint8_t bus_read_outside_work_ram_u8(uint32_t addr) { return uint8_t(read_general<1>(addr)); }
uint16_t bus_read_outside_work_ram_u16(uint32_t addr) { return uint16_t(read_general<2>(cpu_address<2>(addr))); }
uint32_t bus_read_outside_work_ram_u32(uint32_t addr) { return read_general<4>(cpu_address<4>(addr)); }

namespace {

// Everything but the work-RAM case, out of line like read_general.
template <uint32_t W>
[[gnu::noinline]] void write_general(uint32_t addr, uint32_t value) {
  runtime_dma_before_access();
  before_access(addr);
  if (gba::GbaBus* bus = g_runtime_bus) {
    if constexpr (W == 1) bus->write8(addr, uint8_t(value));
    if constexpr (W == 2) bus->write16(addr, uint16_t(value));
    if constexpr (W == 4) bus->write32(addr, value);
  }
  ++g_runtime_activity;
  if (is_io(addr)) {
    // HALTCNT: the next yield check must see the halt.
    if (g_runtime_bus && g_runtime_bus->io.halt_requested)
      g_runtime_attention.fetch_or(kRuntimeAttentionHalt, std::memory_order_relaxed);
    runtime_io_resync();
  }
}

}  // namespace

void bus_write_general_u8(uint32_t addr, uint8_t value) { write_general<1>(addr, value); }
void bus_write_general_u16(uint32_t addr, uint16_t value) { write_general<2>(addr, value); }
void bus_write_general_u32(uint32_t addr, uint32_t value) { write_general<4>(addr, value); }

uint32_t runtime_mul_cycles(uint32_t rs, int signed_rule, uint32_t base) {
  return base + mul_internal_cycles(rs, signed_rule != 0);
}

void runtime_io_resync() {
  if (!can_catch_up()) return;
  runtime_cycle_probe_note("resync", 0);
  runtime_dma_steal(g_runtime_bus, g_runtime_ppu);
  runtime_reschedule(g_runtime_bus, g_runtime_ppu);
}

void runtime_memory_reset_for_tests() {
  g_runtime_last_io_addr = 0;
  g_runtime_last_io_width = 0;
  g_runtime_last_io_pc = 0;
  g_runtime_mem_read_hook = nullptr;
}

}  // namespace velmora
