#include "armv4t/force_interp.h"

#include "armv4t/bridge_entry_hooks.h"
#include "armv4t/bridge_step.h"
#include "gba/bus.h"
#include "runtime/dispatch.h"
#include "runtime/interrupts.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"

namespace armv4t {

int runtime_force_interpret() {
  using namespace velmora;
  gba::GbaBus* const bus = runtime_active_bus();
  if (!bus) return 0;
  if (function_entry_hooks_active() &&
      gba_mod_function_entry(g_cpu.R[15], (g_cpu.cpsr & kCpsrThumb) ? 1 : 0, &g_cpu))
    return 0;
  // The bridge's filter: it asks runtime_should_yield whenever any of its inputs may have
  // changed since the last step, so the answer is the same as asking every time.
  static YieldFilter filter{};
  runtime_attention_refresh();  // a caller may have set a switch directly
  g_runtime_in_force_interp = true;
  const bool yield = bridge_should_yield(filter, *bus);
  g_runtime_in_force_interp = false;
  // Inside a handler a yield cannot be acted on (runtime_irq would step the same
  // instruction again), so the handler keeps running, as on the bridge.
  if (yield && g_runtime_irq_depth == 0) return 0;
  // A halt there cannot go back to the slice either: the CPU waits here, a frame at most
  // per step, until an enabled interrupt is requested.
  if (g_runtime_irq_depth != 0 && bus->io.halt_requested && runtime_halt_wait(kCyclesPerFrame, true) != 0)
    return 1;

  struct StepActive {
    bool saved = g_runtime_interp_step_active;  // nested under an interrupt taken by the tick
    StepActive() { g_runtime_interp_step_active = true; }
    ~StepActive() { g_runtime_interp_step_active = saved; }
  } active;
  ForceInterpBus mem(bus);
  const uint32_t pc = g_cpu.R[15];
  BridgeView view;
  view.fresh = false;
  RanInsn ran;
  if (bridge_step(view, *bus, mem, bridge_decode_cache(), "finterp", true, pc, &ran) == kInterpPcWritten)
    bridge_note_backedge(ran);

  const uint32_t next = g_cpu.R[15];
  bus->bios_readable = next < 0x4000u ? 1 : 0;
  if (bus->io.halt_requested && next < 0x4000u)
    bus->bios_latch = bus->open_bus_value(next, (g_cpu.cpsr & kCpsrThumb) != 0);
  return 1;
}

}  // namespace armv4t
