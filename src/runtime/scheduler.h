// The guest clock and the lazy hardware catch-up. Charged cycles accumulate as a debt that
// is paid in one catch-up when the next hardware event falls due, when an I/O register is
// touched, or before an interrupt is taken.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "gba/bus.h"
#include "gba/io.h"
#include "runtime/interrupts.h"
#include "runtime/trace.h"

namespace gba {
struct GbaPpu;
}  // namespace gba

namespace velmora {

inline constexpr uint32_t kCyclesPerFrame = 280896;
inline constexpr uint32_t kHaltWakeCycles = 7;

extern uint64_t g_runtime_cycles;
extern uint64_t g_runtime_pending_cycles;
extern int64_t g_runtime_until_event;
extern gba::GbaBus* g_runtime_bus;
extern gba::GbaPpu* g_runtime_ppu;
extern bool g_runtime_frozen;
extern uint32_t g_runtime_divert_cycles;
extern uint64_t g_runtime_diverted_cycles;
extern bool g_runtime_in_catch_up;
extern uint64_t g_runtime_activity;
extern uint64_t g_runtime_vblank_starts;
extern uint32_t g_runtime_irq_from_halt;

extern std::function<void()> g_runtime_vblank_hook;
extern std::function<void()> g_runtime_frame_end_hook;
extern std::function<bool()> g_runtime_present_hook;
extern std::function<void()> g_runtime_host_pump_hook;

extern bool g_idle_elision_enabled;

struct IdleStats {
  uint64_t iterations;
  uint64_t cycles;
  uint64_t skip_ops;
  uint64_t vcount_spin_skips;  // skips of loops polling VCOUNT, DISPSTAT, IF or KEYINPUT
  uint64_t sites;
};
IdleStats runtime_idle_stats();

// The charge in full: every case the inline test below leaves to it.
void runtime_tick_full(uint32_t cycles);

// Whoever sets the lock-step switch or diverts cycles to a host-side call calls this
// (runtime_attention_refresh does too): it sends the next charge the full way, which keeps
// sending every charge there while either is set.
void runtime_tick_gate_refresh();

// Called after every generated instruction. Almost every charge only moves the clock: no
// hardware event falls due and nothing has asked for the full charge (gba::g_io_cpu_attention:
// no DMA cycles to steal, no enabled interrupt requested that could be taken or end a halt,
// no cycle probe armed, a console attached, the clock neither frozen nor diverted). Then the
// full charge would only add the cycles to the clock, the catch-up debt and the event
// countdown, which this does inline. Whatever requests an interrupt sets the hardware's word,
// and the full charge keeps it set while a request stands, so every charge then takes the
// full path, which takes the interrupt at the boundary where the CPU sees it (irq_line.h)
// whichever path charged. A caller that sets g_runtime_tick_resumes_from_cpu calls runtime_tick_full
// itself, so the flag is clear here and a charge of nothing (what is left after a call
// returns) changes nothing at all.
// Cost 10.0 host insns per charge on cpu_bench, one charge per guest insn (tools/callgrind_native.sh, a -g build, by line).
inline void runtime_tick(uint32_t cycles) {
  if (cycles == 0) return;
  const int64_t left = g_runtime_until_event - int64_t(cycles);
  if (left > 0 && gba::g_io_cpu_attention == 0) [[likely]] {
    g_runtime_pending_cycles += cycles;
    g_runtime_cycles += cycles;
    g_runtime_until_event = left;
    return;
  }
  runtime_tick_full(cycles);
}
// Runs the clock `cycles` ahead of the instruction being executed, with the hardware caught
// up to there (events and DMA starts that fall due within run), before one of its memory
// accesses; its own charge later pays for them first. Whatever a transfer started there
// costs beyond the rest of that charge stalls the CPU, as for a transfer the catch-up starts.
void runtime_run_ahead(uint32_t cycles);
void runtime_catch_up(gba::GbaBus* bus, gba::GbaPpu* ppu, uint64_t cycles);
// The same for the cycles owed before an I/O access: they end short of the next hardware
// event while g_runtime_until_event is positive, so no slicing is needed then.
void runtime_catch_up_short_of_event(gba::GbaBus* bus, gba::GbaPpu* ppu, uint64_t cycles);
void runtime_reschedule(gba::GbaBus* bus, gba::GbaPpu* ppu);
void runtime_dma_steal(gba::GbaBus* bus, gba::GbaPpu* ppu);
void runtime_idle_backedge(uint32_t target);

void runtime_attach_bus(gba::GbaBus* bus);
void runtime_attach_ppu(gba::GbaPpu* ppu);

void runtime_set_present_hook(std::function<bool()> hook);
void runtime_set_frame_end_hook(std::function<void()> hook);
void runtime_set_host_pump_hook(std::function<void()> hook);
void runtime_set_vblank_hook(std::function<void()> hook);

// The smallest of the hardware's cycles-to-next-event queries (at least 1); what the halted
// dispatch slice advances by.
uint32_t runtime_cycles_to_next_event();

// Lets a halted CPU's time pass where the dispatch slice cannot take the halt (inside an
// interrupt handler): the hardware runs event to event until an enabled interrupt is
// requested or `max_cycles` have passed. The tick that wakes it takes the interrupt as
// runtime_tick does (in place when `resumes_from_cpu`). Returns the cycles waited: 0 when the
// clock moves no hardware (no console attached, lock-step or a diverted run).
uint64_t runtime_halt_wait(uint64_t max_cycles, bool resumes_from_cpu);

// Appends " ppu_frame=%llu vcount=%u" when a picture unit is attached (profiler reports).
void runtime_print_ppu_position(std::FILE* out);

}  // namespace velmora
