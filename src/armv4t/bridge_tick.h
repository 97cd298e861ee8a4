// The clock charge after an interpreted instruction. Almost every instruction only moves the
// clock: no hardware event falls due, no interrupt is requested, no stolen DMA cycles and no
// probe. Then runtime_tick would only add the cycles to the clock, the
// catch-up debt and the event countdown, which this does inline; every other case goes
// through runtime_tick itself.
#pragma once

#include <cstdint>

#include "gba/bus.h"
#include "gba/io.h"
#include "runtime/interrupts.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"

namespace armv4t {

// `label` names the charge in the cycle probe's lines (only the full tick can print one).
// True when the charge only moved the clock (nothing else can have happened).
inline bool bridge_tick(uint32_t cycles, const char* label) {
  using namespace velmora;
  const gba::GbaBus* const bus = g_runtime_bus;
  if (cycles != 0 && int64_t(cycles) < g_runtime_until_event && bus != nullptr && g_runtime_ppu != nullptr &&
      !g_runtime_frozen && !g_runtime_divert_cycles && g_runtime_cycle_probe_state == 0 &&
      bus->io.dma_pending_cycles == 0 &&
      (gba::io_reg16(bus->io, gba::kIoIe) & gba::io_reg16(bus->io, gba::kIoIf)) == 0) {
    g_runtime_pending_cycles += cycles;
    g_runtime_cycles += cycles;
    g_runtime_until_event -= cycles;
    return true;
  }
  g_runtime_tick_label = label;
  g_runtime_tick_resumes_from_cpu = true;  // an interrupt inside a handler is entered in place
  runtime_tick_full(cycles);
  g_runtime_tick_label = "gen";
  return false;
}

}  // namespace armv4t
