#include "session/session_slice.h"

#include <algorithm>

#include "gba/apu.h"
#include "gba/bus.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "gba/timer.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"
#include "session/session_toolkit.h"

namespace velmora {

namespace {

// The nearest hardware event; "none" (0 or all ones) counts as one cycle so time moves.
uint32_t halted_step(const gba::GbaBus& bus, const gba::GbaPpu& ppu) {
  uint32_t step = gba::ppu_cycles_until_event(ppu);
  step = std::min(step, gba::timer_cycles_until_overflow(bus.io));
  step = std::min(step, gba::apu_cycles_until_batch(bus.apu));
  if (step == 0 || step == 0xFFFFFFFFu) step = 1;
  return step;
}

}  // namespace

bool session_run_slice(SliceContext& ctx) {
  SessionCounters& c = *ctx.counters;
  c.last_step_cycles = 0;
  session_self_heal_drain();

  gba::GbaBus& bus = *ctx.bus;
  if (bus.io.halt_requested) {
    ++c.halt_steps;
    uint32_t budget = kSliceHaltBudget;
    while (bus.io.halt_requested && budget > 0) {
      const uint32_t step = std::min(halted_step(bus, *ctx.ppu), budget);
      runtime_tick(step);
      c.cycles += step;
      c.last_step_cycles += step;
      budget -= step;
    }
  } else if (g_runtime_force_interp) {
    runtime_run_force_interpret();
  } else if (g_runtime_interp_hook &&
             g_runtime_interp_hook(g_cpu.R[15] & ~1u, (g_cpu.cpsr & kCpsrThumb) != 0)) {
    runtime_run_force_interpret();
  } else {
    // A deep yield unwinds generated code back to here; the guest state is already
    // consistent, so the slice simply ends.
    try {
      runtime_dispatch(g_cpu.R[15]);
    } catch (const RuntimeDispatchYield&) {
    }
  }

  ++c.steps;
  c.last_seen_frame = ctx.ppu->frame_count;
  return true;
}

uint16_t session_read_io16(gba::GbaBus& bus, uint32_t offset) { return gba::io_read16(bus.io, offset); }

}  // namespace velmora
