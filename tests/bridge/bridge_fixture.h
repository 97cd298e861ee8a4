// A console attached to the runtime with the toolkit installed, a small BIOS (SWI returns at
// once, IRQ through the game's handler like the real one) and helpers that place guest code
// and run frames the way the session's dispatch slice does.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "armv4t/bridge_entry_hooks.h"
#include "armv4t/force_interp.h"
#include "gba/bios_image.h"
#include "gba/bus.h"
#include "gba/code_watch.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "recompiler/dispatch_miss.h"
#include "recompiler/toolkit.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interrupts.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"

namespace bridge_test {

// The one address with a generated function (bridge_test_tables.cpp).
inline constexpr uint32_t kNativeFunction = 0x03007E00;
extern uint32_t g_native_calls;

inline constexpr uint32_t kRomBase = 0x08000000;
inline constexpr uint32_t kGameIrqHandler = 0x03000100;
inline constexpr uint32_t kIrqCounter = 0x03000000;

struct Console {
  std::unique_ptr<gba::GbaBus> bus;
  std::unique_ptr<gba::GbaPpu> ppu;
  std::unique_ptr<gba::BiosImage> bios;
  std::vector<uint8_t> rom;

  void put16(uint32_t addr, uint16_t v) { put(addr, &v, 2); }
  void put32(uint32_t addr, uint32_t v) { put(addr, &v, 4); }
  void thumb(uint32_t addr, std::initializer_list<uint16_t> code) {
    for (uint16_t h : code) put16(addr, h), addr += 2;
  }
  void arm(uint32_t addr, std::initializer_list<uint32_t> code) {
    for (uint32_t w : code) put32(addr, w), addr += 4;
  }
  uint32_t word(uint32_t addr) const { return bus->read32(addr); }

 private:
  void put(uint32_t addr, const void* v, uint32_t n) {
    uint8_t* base = nullptr;
    uint32_t off = 0;
    switch (addr >> 24) {
      case 0x00: base = bios->data; off = addr; break;
      case 0x02: base = bus->ewram; off = addr & (gba::kEwramSize - 1); break;
      case 0x03: base = bus->iwram; off = addr & (gba::kIwramSize - 1); break;
      default: base = rom.data(); off = addr - kRomBase; break;
    }
    std::memcpy(base + off, v, n);
    // A writer beside the bus: code decoded from what it changes is stale now.
    if ((addr >> 24) == 0x02 || (addr >> 24) == 0x03)
      gba::code_watch_note_write(addr, n);
    else
      gba::code_watch_invalidate_all();
  }
};

// Fresh runtime, toolkit installed, System mode with the BIOS intro's stacks, IRQs masked.
inline std::unique_ptr<Console> make_console() {
  armv4t::armv4t_reset_for_tests();
  armv4t::armv4t_install_runtime_toolkit();
  g_native_calls = 0;

  auto c = std::make_unique<Console>();
  c->bus = std::make_unique<gba::GbaBus>();
  c->ppu = std::make_unique<gba::GbaPpu>();
  c->bios = std::make_unique<gba::BiosImage>();
  c->bios->loaded = true;
  c->rom.assign(0x10000, 0);
  // BIOS: SWI vector returns at once; IRQ vector saves, calls [0x03FFFFFC], restores, returns.
  c->arm(0x08, {0xE1B0F00E});  // movs pc, lr
  c->arm(0x18, {0xE92D500F,    // stmfd sp!, {r0-r3, r12, lr}
                0xE3A00301,    // mov r0, #0x04000000
                0xE28FE000,    // add lr, pc, #0
                0xE510F004,    // ldr pc, [r0, #-4]
                0xE8BD500F,    // ldmfd sp!, {r0-r3, r12, lr}
                0xE25EF004});  // subs pc, lr, #4
  // Game handler: acknowledge IE & IF, count, return.
  c->arm(kGameIrqHandler, {0xE3A03301,    // mov r3, #0x04000000
                           0xE2833C02,    // add r3, r3, #0x200
                           0xE1D320B2,    // ldrh r2, [r3, #2]
                           0xE1C320B2,    // strh r2, [r3, #2]
                           0xE3A01403,    // mov r1, #0x03000000
                           0xE5912000,    // ldr r2, [r1]
                           0xE2822001,    // add r2, r2, #1
                           0xE5812000,    // str r2, [r1]
                           0xE12FFF1E});  // bx lr
  c->bus->bios = c->bios.get();
  c->bus->io.ppu = c->ppu.get();
  c->bus->io.bus = c->bus.get();
  gba::bus_attach_rom(*c->bus, c->rom.data(), c->rom.size());
  velmora::runtime_attach_bus(c->bus.get());
  velmora::runtime_attach_ppu(c->ppu.get());
  velmora::runtime_cpu_attach(c->bus.get());
  velmora::runtime_reschedule(c->bus.get(), c->ppu.get());
  c->put32(0x03007FFC, kGameIrqHandler);

  using velmora::g_cpu;
  g_cpu = velmora::GuestCpuState{};
  g_cpu.cpsr = velmora::kModeSystem | velmora::kCpsrIrqDisable;
  g_cpu.R[13] = 0x03007F00;
  g_cpu.r13_bank[2] = 0x03007FA0;
  g_cpu.r13_bank[3] = 0x03007FE0;
  return c;
}

// VBlank interrupt on: DISPSTAT VBlank IRQ, IE bit 0, IME, CPSR.I clear.
inline void enable_vblank_irq(Console& c) {
  c.bus->write16(0x04000004, 0x0008);
  c.bus->write16(0x04000200, 0x0001);
  c.bus->write16(0x04000208, 0x0001);
  velmora::g_cpu.cpsr &= ~velmora::kCpsrIrqDisable;
}

// The dispatch slice: dispatch (or step the forced interpreter) until it yields; a halted
// CPU advances the clock to the next hardware event instead. Runs until `frames` more
// VBlanks have started; returns the number of slices.
inline uint64_t run_frames(Console& c, uint64_t frames, bool forced) {
  using namespace velmora;
  const uint64_t target = g_runtime_vblank_starts + frames;
  uint64_t slices = 0;
  while (g_runtime_vblank_starts < target) {
    ++slices;
    if (c.bus->io.halt_requested) {
      runtime_tick(runtime_cycles_to_next_event());
    } else if (forced) {
      while (armv4t::runtime_force_interpret()) {
      }
    } else {
      runtime_dispatch(g_cpu.R[15]);
    }
  }
  return slices;
}

}  // namespace bridge_test
