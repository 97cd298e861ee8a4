#include "runtime/scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "common/env.h"
#include "common/invariant.h"
#include "gba/apu.h"
#include "gba/bus.h"
#include "gba/code_watch.h"
#include "gba/dma.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "gba/runtime_link.h"
#include "gba/serial.h"
#include "gba/timer.h"
#include "runtime/cpu_state.h"
#include "runtime/interrupts.h"
#include "runtime/irq_line.h"
#include "runtime/memory.h"
#include "runtime/runtime_reset.h"
#include "runtime/trace.h"
#include "runtime/yield.h"

namespace velmora {

uint64_t g_runtime_cycles = 0;
uint64_t g_runtime_pending_cycles = 0;
int64_t g_runtime_until_event = 0;
gba::GbaBus* g_runtime_bus = nullptr;
gba::GbaPpu* g_runtime_ppu = nullptr;
bool g_runtime_frozen = false;
uint32_t g_runtime_divert_cycles = 0;
uint64_t g_runtime_diverted_cycles = 0;
bool g_runtime_in_catch_up = false;
uint64_t g_runtime_activity = 0;
uint64_t g_runtime_vblank_starts = 0;
uint32_t g_runtime_irq_from_halt = 0;

std::function<void()> g_runtime_vblank_hook;
std::function<void()> g_runtime_frame_end_hook;
std::function<bool()> g_runtime_present_hook;
std::function<void()> g_runtime_host_pump_hook;

bool g_idle_elision_enabled =
    common::env_get("VELMORA_IDLE_ELISION").value_or(std::string()) != "0";

namespace {

// The host pump reads the host clock once per kPumpCheckCycles of guest time (about 2 ms of
// it), at the first full charge after they have passed: full charges come at every hardware
// event, at least twice a scanline, so the inline charges need not count anything. The pump
// runs when 8 ms of host time have passed since it last ran.
constexpr uint64_t kPumpCheckCycles = 32768;

struct IdleLoopSite {
  uint32_t regs[15];
  uint32_t cpsr;
  uint64_t cycles;
  uint64_t activity;
  uint64_t delta;
  int32_t repeats;
  bool armed;
  bool valid;
};

// What the scheduler keeps for itself between charges, beside the clock generated code reads:
// the host pump's readings, the run-ahead and DMA catch-up state, and the idle-loop sites.
struct SchedulerState {
  bool pump_installed = false;
  uint64_t pump_checked_at = 0;  // g_runtime_cycles at the last reading of the host clock
  int64_t last_pump_ns = -1;
  // Set while the hardware catches up the cycles of a DMA transfer rather than CPU time.
  bool catching_up_dma = false;
  // Cycles the clock ran ahead of the current instruction (runtime_run_ahead), which its
  // charge has yet to pay for.
  uint32_t run_ahead = 0;
  // Made at the first back-edge and never freed: a reset empties it.
  std::unordered_map<uint32_t, IdleLoopSite>* idle_sites = nullptr;
  // The site of the last back-edge: an idle loop comes back to the same one, pass after pass.
  // The map's elements never move, and clearing the map forgets this too.
  uint32_t idle_last_target = 0;
  IdleLoopSite* idle_last_site = nullptr;
  IdleStats idle_stats{};
  int vcount_spin_elision = -1;  // -1: not read yet
};
SchedulerState g_sched;

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Registers whose value changes only at a hardware event (the picture unit's line and blank
// flags and counter, the interrupt requests) or with the player's input, or only when the
// CPU writes them (IE, KEYCNT). Timer counters are not among them: they count between
// events. A read lying wholly inside one of these ranges can be polled in an idle loop.
bool event_register_read(uint32_t addr, uint32_t width) {
  struct Range {
    uint32_t first, end;
  };
  static constexpr Range kRanges[] = {
      {0x04000004u, 0x04000008u},  // DISPSTAT, VCOUNT
      {0x04000130u, 0x04000134u},  // KEYINPUT, KEYCNT
      {0x04000200u, 0x04000204u},  // IE, IF
  };
  for (const Range& r : kRanges)
    if (addr >= r.first && uint64_t(addr) + width <= r.end) return true;
  return false;
}

// The units the clock drives, each with the cycles until its next event. The countdown to
// the next event and every catch-up slice take their minimum over this one list, so a unit
// with events of its own is one row.
struct EventSource {
  uint32_t (*cycles_until_event)(gba::GbaBus& bus, gba::GbaPpu& ppu);
};
constexpr EventSource kEventSources[] = {
    {[](gba::GbaBus&, gba::GbaPpu& ppu) { return gba::ppu_cycles_until_event(ppu); }},
    {[](gba::GbaBus& bus, gba::GbaPpu&) { return gba::timer_cycles_until_overflow(bus.io); }},
    {[](gba::GbaBus& bus, gba::GbaPpu&) { return gba::apu_cycles_until_batch(bus.apu); }},
    {[](gba::GbaBus& bus, gba::GbaPpu&) { return gba::serial_cycles_until_event(bus.io); }},
    {[](gba::GbaBus& bus, gba::GbaPpu&) { return gba::dma_cycles_until_start(bus.io); }},
};

// The cycles until the nearest event of any unit, at least 1.
uint32_t min_event(gba::GbaBus& bus, gba::GbaPpu& ppu) {
  uint32_t next = UINT32_MAX;
  for (const EventSource& source : kEventSources) next = std::min(next, source.cycles_until_event(bus, ppu));
  return next == 0 ? 1u : next;
}

// Whether no unit has an event due within the next `cycles`: a catch-up has acted on every
// event it passed (cycles 1), or a single slice of `cycles` meets none before its end.
[[maybe_unused]] bool no_event_within(gba::GbaBus& bus, gba::GbaPpu& ppu, uint64_t cycles) {
  for (const EventSource& source : kEventSources)
    if (source.cycles_until_event(bus, ppu) < cycles) return false;
  return true;
}

// Hooks the hardware uses to read the guest PC and clock for its diagnostics.
uint32_t link_current_pc() { return g_cpu.R[15]; }
uint64_t link_cycles() { return g_runtime_cycles; }

// Where the hardware stands: the clock less the cycles it still owes, and less `rest`, the
// cycles of a running catch-up still to come.
uint64_t hardware_now(uint64_t rest) {
  const uint64_t owed = g_runtime_pending_cycles + rest;
  return g_runtime_cycles > owed ? g_runtime_cycles - owed : 0;
}

void take_pending(gba::GbaBus* bus, gba::GbaPpu* ppu) {
  if (g_runtime_pending_cycles == 0) return;
  const uint64_t n = g_runtime_pending_cycles;
  g_runtime_pending_cycles = 0;
  runtime_catch_up(bus, ppu, n);
}

}  // namespace

IdleStats runtime_idle_stats() {
  IdleStats s = g_sched.idle_stats;
  s.sites = g_sched.idle_sites ? g_sched.idle_sites->size() : 0;
  return s;
}

namespace {

// The full charge of `cycles` with a console attached, from the host pump on.
void charge(gba::GbaBus* bus, gba::GbaPpu* ppu, uint32_t cycles, bool resumes_from_cpu) {
  if (g_sched.pump_installed && g_runtime_cycles - g_sched.pump_checked_at >= kPumpCheckCycles) {
    g_sched.pump_checked_at = g_runtime_cycles;
    const int64_t now = steady_ns();
    if (g_sched.last_pump_ns < 0) g_sched.last_pump_ns = now;
    if (now - g_sched.last_pump_ns >= 8000000) {
      g_sched.last_pump_ns = now;
      if (g_runtime_host_pump_hook) g_runtime_host_pump_hook();
    }
  }

  // What the CPU changed in the instruction charged here (IE, IF, IME) it changed at this
  // time: the hardware has been brought up to the access.
  irq_line_observe(bus->io, hardware_now(0));
  runtime_cycle_probe_note("tick", cycles);
  g_runtime_pending_cycles += cycles;
  g_runtime_cycles += cycles;
  g_runtime_until_event -= cycles;
  if (g_runtime_until_event <= 0) {
    take_pending(bus, ppu);
    runtime_reschedule(bus, ppu);
  }
  runtime_dma_steal(bus, ppu);

  gba::GbaIo& io = bus->io;
  // IE AND IF, read straight from the register bytes.
  const uint16_t requested = gba::io_reg16(io, gba::kIoIe) & gba::io_reg16(io, gba::kIoIf);
  if (!requested) return;
  // A halted CPU wakes as soon as an enabled interrupt is requested, whatever IME and the
  // I bit say; the interrupt itself is taken when the CPU sees the line (IME was set with
  // the request, kIrqLineDelay cycles before) and I is clear.
  if (io.halt_requested) {
    io.halt_requested = 0;
    take_pending(bus, ppu);
    runtime_cycle_probe_note("irq_wake", kHaltWakeCycles);
    g_runtime_cycles += kHaltWakeCycles;
    runtime_catch_up(bus, ppu, kHaltWakeCycles);
    runtime_reschedule(bus, ppu);
    g_runtime_irq_from_halt = 1;
  } else {
    g_runtime_irq_from_halt = 0;
  }
  if (!(g_cpu.cpsr & kCpsrIrqDisable) && irq_line_seen(g_runtime_cycles)) runtime_take_irq(resumes_from_cpu);
  g_runtime_irq_from_halt = 0;
}

// The part of a charge the clock has not already run ahead for. A transfer started while it
// ran ahead shares that part with the CPU, which has already spent it (as advance_slice lets
// a transfer share the rest of a catch-up).
uint32_t charge_after_run_ahead(gba::GbaBus* bus, uint32_t cycles) {
  const uint32_t paid = std::min(g_sched.run_ahead, cycles);
  g_sched.run_ahead -= paid;
  const uint32_t rest = cycles - paid;
  uint32_t& stolen = bus->io.dma_pending_cycles;
  stolen -= std::min(stolen, rest);
  return rest;
}

}  // namespace

void runtime_tick_full(uint32_t cycles) {
  const bool resumes_from_cpu = g_runtime_tick_resumes_from_cpu;
  g_runtime_tick_resumes_from_cpu = false;
  if (g_runtime_frozen) {
    g_runtime_cycles += cycles;
    return;
  }
  if (g_runtime_divert_cycles) {
    g_runtime_diverted_cycles += cycles;
    return;
  }
  if (!g_runtime_bus || !g_runtime_ppu) return;
  // After a run ahead the charge goes on even when nothing is left of it: the transfer's
  // stolen cycles and an interrupt it requested are taken here.
  if (g_sched.run_ahead != 0 && cycles != 0) {
    cycles = charge_after_run_ahead(g_runtime_bus, cycles);
  } else if (cycles == 0) {
    return;
  }
  charge(g_runtime_bus, g_runtime_ppu, cycles, resumes_from_cpu);
  // Nothing owed or requested any more (and neither frozen nor diverted, which returned
  // above): the inline charge may take the next ticks.
  const gba::GbaBus* const bus = g_runtime_bus;
  if (bus && g_runtime_ppu && g_runtime_cycle_probe_state == 0 && bus->io.dma_pending_cycles == 0 &&
      (gba::io_reg16(bus->io, gba::kIoIe) & gba::io_reg16(bus->io, gba::kIoIf)) == 0)
    gba::g_io_cpu_attention = 0;
}

namespace {

// Advances every unit by n cycles (within which at most the events at its end fall) and
// acts on the events. `rest`: the cycles of the same catch-up still to come after this slice,
// which the CPU has already spent.
void advance_slice(gba::GbaBus* bus, gba::GbaPpu* ppu, uint32_t n, uint64_t rest) {
  gba::GbaIo& io = bus->io;
  const uint32_t dma_cost_before = io.dma_pending_cycles;
  gba::apu_advance(bus->apu, n);
  // With no timer running and no control write waiting, the timers' only state that moves
  // is the shared prescaler, which runs freely.
  uint32_t timer_delays;
  std::memcpy(&timer_delays, io.timer_delay, sizeof timer_delays);
  if (timer_delays != 0 ||
      ((io.timer_control[0] | io.timer_control[1] | io.timer_control[2] | io.timer_control[3]) & 0x80))
    gba::timer_advance(io, n);
  else
    io.timer_phase = (io.timer_phase + n) & (gba::kTimerPrescaler[3] - 1);
  gba::serial_advance(io, n);
  const gba::PpuEvents ev = gba::ppu_advance(*ppu, n, uint16_t(gba::io_dispstat(io) >> 8));
  gba::dma_advance(io, n);
  if (ev.hblank_start | ev.vblank_start | ev.frame_end | ev.vcount_match) {
    const uint16_t dispstat = gba::io_dispstat(io);
    if (ev.hblank_start && ppu->line < gba::kPpuVblankLine) {
      const uint16_t dispcnt = gba::io_read16(io, gba::kIoDispcnt);
      if (gba::g_phase_prof_enabled) {
        const int64_t t0 = steady_ns();
        gba::ppu_render_scanline(*ppu, ppu->line, dispcnt, io.regs, bus->vram, bus->oam, bus->palette);
        g_phase_render_ns += uint64_t(steady_ns() - t0);
        ++g_phase_render_calls;
      } else {
        gba::ppu_render_scanline(*ppu, ppu->line, dispcnt, io.regs, bus->vram, bus->oam, bus->palette);
      }
      gba::dma_run_timed(io, gba::kDmaTimingHblank);
    }
    if (ev.hblank_start) gba::dma_run_video_capture(io, ppu->line);
    if (ev.vblank_start) {
      gba::ppu_frame_complete(*ppu);
      ++g_runtime_vblank_starts;
      g_runtime_attention.fetch_or(kRuntimeAttentionVblank, std::memory_order_relaxed);
      gba::dma_run_timed(io, gba::kDmaTimingVblank);
      if (!g_runtime_frozen && g_runtime_vblank_hook) g_runtime_vblank_hook();
    }
    if (ev.frame_end && !g_runtime_frozen && g_runtime_frame_end_hook) g_runtime_frame_end_hook();
    if (ev.frame_end && g_runtime_stop_frame != 0 && ppu->frame_count >= g_runtime_stop_frame)
      g_runtime_attention.fetch_or(kRuntimeAttentionFrameLimit, std::memory_order_relaxed);
    if (ev.vblank_start && (dispstat & 0x08)) gba::io_raise_irq(io, gba::kIrqVblank);
    if (ev.hblank_start && (dispstat & 0x10)) gba::io_raise_irq(io, gba::kIrqHblank);
    if (ev.vcount_match && (dispstat & 0x20)) gba::io_raise_irq(io, gba::kIrqVcount);
  }
  // A transfer that started here shares the rest of this stretch, which the CPU has
  // already spent, with the CPU: only the part of its cost beyond the stretch stalls it.
  if (!g_sched.catching_up_dma && io.dma_pending_cycles > dma_cost_before) {
    const uint64_t shared = std::min<uint64_t>(rest, io.dma_pending_cycles - dma_cost_before);
    io.dma_pending_cycles -= uint32_t(shared);
  }
}

}  // namespace

void runtime_run_ahead(uint32_t cycles) {
  gba::GbaBus* const bus = g_runtime_bus;
  gba::GbaPpu* const ppu = g_runtime_ppu;
  if (!bus || !ppu || g_runtime_frozen || g_runtime_divert_cycles || g_runtime_in_catch_up) return;
  g_sched.run_ahead += cycles;
  g_runtime_cycles += cycles;
  g_runtime_pending_cycles += cycles;
  take_pending(bus, ppu);
  runtime_reschedule(bus, ppu);
}

void runtime_catch_up(gba::GbaBus* bus, gba::GbaPpu* ppu, uint64_t cycles) {
  struct Restore {
    bool saved = g_runtime_in_catch_up;
    ~Restore() { g_runtime_in_catch_up = saved; }
  } restore;
  g_runtime_in_catch_up = true;
  ++g_runtime_activity;
  if (cycles == 0 || !bus || !ppu) return;
  gba::GbaIo& io = bus->io;
  while (cycles > 0) {
    const uint64_t slice = std::min<uint64_t>(cycles, min_event(*bus, *ppu));
    advance_slice(bus, ppu, uint32_t(slice), cycles - slice);
    cycles -= slice;
    irq_line_observe(io, hardware_now(cycles));
  }
  VELMORA_INVARIANT(no_event_within(*bus, *ppu, 1));  // the next event is not in the past
}

void runtime_catch_up_short_of_event(gba::GbaBus* bus, gba::GbaPpu* ppu, uint64_t cycles) {
  // Everything charged is also taken off the countdown to the next event, so while that
  // countdown is positive the hardware, brought up to the charged time, meets no event
  // (it only advances): one slice does.
  if (g_runtime_until_event <= 0 || cycles > 0xFFFFFFFFu) {
    runtime_catch_up(bus, ppu, cycles);
    return;
  }
  struct Restore {
    bool saved = g_runtime_in_catch_up;
    ~Restore() { g_runtime_in_catch_up = saved; }
  } restore;
  g_runtime_in_catch_up = true;
  ++g_runtime_activity;
  if (cycles == 0 || !bus || !ppu) return;
  VELMORA_INVARIANT(no_event_within(*bus, *ppu, cycles));  // the countdown kept to the events
  advance_slice(bus, ppu, uint32_t(cycles), 0);
  irq_line_observe(bus->io, hardware_now(0));
}

void runtime_reschedule(gba::GbaBus* bus, gba::GbaPpu* ppu) {
  if (!bus || !ppu) return;
  g_runtime_until_event = int64_t(min_event(*bus, *ppu));
}

uint32_t runtime_cycles_to_next_event() {
  if (!g_runtime_bus || !g_runtime_ppu) return 1;
  return min_event(*g_runtime_bus, *g_runtime_ppu);
}

uint64_t runtime_halt_wait(uint64_t max_cycles, bool resumes_from_cpu) {
  gba::GbaBus* const bus = g_runtime_bus;
  if (!bus || !g_runtime_ppu || g_runtime_frozen || g_runtime_divert_cycles) return 0;
  uint64_t waited = 0;
  while (bus->io.halt_requested && waited < max_cycles) {
    uint64_t step = g_runtime_until_event > 0 ? uint64_t(g_runtime_until_event) : 1u;
    step = std::min<uint64_t>({step, max_cycles - waited, 0xFFFFFFFFu});
    g_runtime_tick_resumes_from_cpu = resumes_from_cpu;
    runtime_tick_full(uint32_t(step));
    waited += step;
  }
  return waited;
}

void runtime_dma_steal(gba::GbaBus* bus, gba::GbaPpu* ppu) {
  // A transfer started by a run ahead waits for the charge that pays for the run: it shares
  // the rest of that charge, and what it still owes sends every path's charge the full way.
  if (!bus || !ppu || g_sched.run_ahead != 0) return;
  const uint32_t count = bus->io.dma_pending_cycles;
  bus->io.dma_pending_cycles = 0;
  if (count == 0) return;
  runtime_cycle_probe_note("dma_steal", count);
  g_runtime_cycles += count;
  if (g_runtime_in_catch_up) {
    g_runtime_pending_cycles += count;
    g_runtime_until_event -= count;
    return;
  }
  take_pending(bus, ppu);
  g_sched.catching_up_dma = true;
  runtime_catch_up(bus, ppu, count);
  g_sched.catching_up_dma = false;
  runtime_reschedule(bus, ppu);
}

void runtime_idle_backedge(uint32_t target) {
  if (g_runtime_frozen || g_runtime_divert_cycles || !g_idle_elision_enabled) return;
  const uint64_t act = g_runtime_activity;
  const uint64_t now = g_runtime_cycles;
  if (!g_sched.idle_sites) g_sched.idle_sites = new std::unordered_map<uint32_t, IdleLoopSite>();
  if (g_sched.idle_last_site == nullptr || g_sched.idle_last_target != target) {
    g_sched.idle_last_site = &(*g_sched.idle_sites)[target];  // value-initialised on first visit
    g_sched.idle_last_target = target;
  }
  IdleLoopSite& site = *g_sched.idle_last_site;

  if (g_sched.vcount_spin_elision < 0)
    g_sched.vcount_spin_elision = common::env_get("VELMORA_VCOUNT_SPIN_ELISION").value_or("") != "0";
  // A loop whose one access with side effects is the read of a register that only hardware
  // events (or the player's input) change, made by the loop's first instruction: its count
  // of activity moves by exactly that read per pass.
  const bool vcount_spin = g_sched.vcount_spin_elision && target == g_runtime_last_io_pc &&
                           g_runtime_last_io_width != 0 &&
                           event_register_read(g_runtime_last_io_addr, g_runtime_last_io_width);

  const bool same = site.valid && site.cpsr == g_cpu.cpsr &&
                    std::memcmp(site.regs, g_cpu.R, sizeof site.regs) == 0;
  const bool quiet = site.valid && (act == site.activity || (vcount_spin && act == site.activity + 1));
  const uint64_t delta = site.valid ? now - site.cycles : 0;

  if (!same || !quiet || delta == 0) {
    site.armed = false;
    site.repeats = 0;
  } else if (site.armed && delta == site.delta) {
    ++site.repeats;
    if (site.delta != 0 && g_runtime_until_event > int64_t(site.delta)) {
      const uint64_t q = uint64_t(g_runtime_until_event - 1) / site.delta;
      if (q > 0) {
        const uint64_t skip = q * site.delta;
        g_runtime_cycles += skip;
        g_runtime_pending_cycles += skip;
        g_runtime_until_event -= int64_t(skip);
        if (g_runtime_until_event < 1) g_runtime_until_event = 1;
        g_sched.idle_stats.iterations += q;
        g_sched.idle_stats.cycles += skip;
        ++g_sched.idle_stats.skip_ops;
        if (vcount_spin) ++g_sched.idle_stats.vcount_spin_skips;
      }
    }
  } else {
    site.delta = delta;
    site.armed = true;
    site.repeats = 0;
  }
  std::memcpy(site.regs, g_cpu.R, sizeof site.regs);
  site.cpsr = g_cpu.cpsr;
  site.cycles = g_runtime_cycles;
  site.activity = g_runtime_activity;
  site.valid = true;
}

void runtime_attach_bus(gba::GbaBus* bus) {
  g_runtime_bus = bus;
  gba::g_io_cpu_attention = 1;
  gba::code_watch_invalidate_all();  // code decoded from another console's memory is not this one's
  gba::g_runtime_link.current_pc = bus ? link_current_pc : nullptr;
  gba::g_runtime_link.guest_cycles = bus ? link_cycles : nullptr;
  if (bus) runtime_sampler_start_from_env();
}

void runtime_attach_ppu(gba::GbaPpu* ppu) {
  g_runtime_ppu = ppu;
  gba::g_io_cpu_attention = 1;
}

void runtime_set_present_hook(std::function<bool()> hook) {
  g_runtime_present_hook = std::move(hook);
  g_runtime_stop_requested = false;
  runtime_attention_refresh();
}

void runtime_set_frame_end_hook(std::function<void()> hook) { g_runtime_frame_end_hook = std::move(hook); }

// The full charge returns early while the clock is frozen or diverted, before it could clear
// the word, so one setting holds until both are off again.
void runtime_tick_gate_refresh() { gba::g_io_cpu_attention = 1; }

void runtime_set_host_pump_hook(std::function<void()> hook) {
  g_runtime_host_pump_hook = std::move(hook);
  g_sched.pump_installed = static_cast<bool>(g_runtime_host_pump_hook);
  g_sched.pump_checked_at = g_runtime_cycles;
  g_sched.last_pump_ns = -1;
}

void runtime_set_vblank_hook(std::function<void()> hook) { g_runtime_vblank_hook = std::move(hook); }

void runtime_print_ppu_position(std::FILE* out) {
  if (!g_runtime_ppu) return;
  std::fprintf(out, " ppu_frame=%llu vcount=%u",
               static_cast<unsigned long long>(g_runtime_ppu->frame_count), unsigned(g_runtime_ppu->vcount));
}

void runtime_scheduler_reset_for_tests() {
  g_runtime_cycles = 0;
  g_runtime_pending_cycles = 0;
  g_runtime_until_event = 0;
  g_runtime_bus = nullptr;
  g_runtime_ppu = nullptr;
  gba::g_io_cpu_attention = 1;
  gba::g_runtime_link = gba::RuntimeLink{};
  g_runtime_frozen = false;
  g_runtime_divert_cycles = 0;
  g_runtime_diverted_cycles = 0;
  g_runtime_in_catch_up = false;
  g_runtime_activity = 0;
  g_runtime_vblank_starts = 0;
  g_runtime_irq_from_halt = 0;
  irq_line_restart();
  g_runtime_vblank_hook = nullptr;
  g_runtime_frame_end_hook = nullptr;
  g_runtime_present_hook = nullptr;
  g_runtime_host_pump_hook = nullptr;
  std::unordered_map<uint32_t, IdleLoopSite>* const sites = g_sched.idle_sites;
  if (sites) sites->clear();
  g_sched = SchedulerState{};
  g_sched.idle_sites = sites;
  g_idle_elision_enabled = common::env_get("VELMORA_IDLE_ELISION").value_or(std::string()) != "0";
}

}  // namespace velmora
