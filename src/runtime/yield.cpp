#include "runtime/yield.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/env.h"
#include "gba/bus.h"
#include "gba/io.h"
#include "gba/mp2k.h"
#include "gba/ppu.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interrupts.h"
#include "runtime/lockstep.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"

namespace velmora {

RuntimeLockstepStep g_runtime_lockstep_step;
bool g_runtime_stop_requested = false;
uint32_t g_runtime_stop_pc = 0;
uint64_t g_runtime_stop_frame = 0;
std::atomic<uint32_t> g_runtime_attention{kRuntimeAttentionSwitches};
uint64_t g_runtime_last_vblank_seen = 0;

namespace {

uint32_t g_resume_pc = 0;  // for kRuntimeAttentionResume

int g_yield_on_vblank = -1;         // -1 unread
uint32_t g_present_depth_limit = 0;  // 0 unread
uint64_t g_present_unwinds = 0;

struct Watchdog {
  bool loaded = false;
  bool on = false;
  int64_t seconds = 4;
  int64_t progress_ns = 0;
  uint64_t vcount_skips_seen = 0;
  uint64_t vblanks_seen = 0;
  uint64_t checks = 0;
  bool fired = false;
};
Watchdog g_watchdog;
int64_t (*g_watchdog_clock)() = nullptr;  // null: the steady clock

int64_t watchdog_now_ns() {
  if (g_watchdog_clock) return g_watchdog_clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t present_depth_limit() {
  if (g_present_depth_limit == 0) {
    g_present_depth_limit = 512;
    const auto raw = common::env_get("VELMORA_PRESENT_IN_PLACE_CALL_DEPTH");
    if (raw && !raw->empty()) {
      const auto v = common::parse_u64_base0(*raw);
      if (v && *v >= 1 && *v <= 1023) g_present_depth_limit = uint32_t(*v);
    }
  }
  return g_present_depth_limit;
}

void watchdog_load() {
  Watchdog& w = g_watchdog;
  w.loaded = true;
  w.on = common::env_on("VELMORA_HANG_WATCHDOG");
  const auto s = common::env_i64_decimal("VELMORA_HANG_SECONDS");
  w.seconds = (s && *s >= 1) ? *s : 4;
  w.progress_ns = watchdog_now_ns();
  w.vblanks_seen = g_runtime_vblank_starts;
  w.vcount_skips_seen = runtime_idle_stats().vcount_spin_skips;
}

void watchdog_check(bool halted) {
  Watchdog& w = g_watchdog;
  if (halted) {
    w.progress_ns = watchdog_now_ns();
    return;
  }
  const uint64_t skips = runtime_idle_stats().vcount_spin_skips;
  if (skips != w.vcount_skips_seen && g_runtime_vblank_starts != w.vblanks_seen) {
    w.vcount_skips_seen = skips;
    w.vblanks_seen = g_runtime_vblank_starts;
    w.progress_ns = watchdog_now_ns();
    return;
  }
  if (w.fired) return;
  if ((++w.checks & 0xFFFFFu) != 0) return;
  if ((watchdog_now_ns() - w.progress_ns) / 1000000000 >= w.seconds) {
    runtime_hang_dump(
        "guest has not HALTed for several seconds — likely a busy-spin freeze (MC-HP-002 class)");
    w.fired = true;
  }
}

bool watchdog_on() {
  if (!g_watchdog.loaded) watchdog_load();
  return g_watchdog.on;
}

bool frame_limit_reached() {
  return g_runtime_stop_frame != 0 && g_runtime_ppu && g_runtime_ppu->frame_count >= g_runtime_stop_frame;
}

bool lockstep_step() {
  RuntimeLockstepStep& ls = g_runtime_lockstep_step;
  if (runtime_take_redirect()) return true;
  const bool local = ls.batching && g_runtime_bus && ls.is_local &&
                     ls.is_local(g_cpu.R[15], (g_cpu.cpsr & kCpsrThumb) != 0);
  if (ls.stepped) {
    if (!ls.batching || ls.non_local_seen || !local) return runtime_yield_to_dispatcher();
    if (g_runtime_cycles >= ls.cycle_target) return runtime_yield_to_dispatcher();
  }
  // Each handler level holds a continuation until it returns: with none left, a further
  // request waits in IF as it does at the host depth limit.
  if (g_runtime_bus && gba::io_irq_pending(g_runtime_bus->io) && !(g_cpu.cpsr & kCpsrIrqDisable) &&
      runtime_irq_level_available()) {
    runtime_irq(g_cpu.R[15]);
    if (g_runtime_redirect_pending) return true;
  }
  ls.stepped = true;
  if (!local) ls.non_local_seen = true;
  return false;
}

}  // namespace

namespace {

// The check in full. Its first test is the common answer in a handful of loads, for callers
// that reach it without the inline test (the overlays' callback, a caller that set a switch
// directly): nothing in the attention word, no switch set directly, no break address, code
// outside the BIOS (whose latch must be kept), no VBlank since the last one acted on, no halt
// and no watchdog. Every step below then answers no, so this is the same answer, only sooner.
bool should_yield_checked() {
  gba::GbaBus* const quick_bus = g_runtime_bus;
  if ((g_runtime_attention.load(std::memory_order_relaxed) | uint32_t(g_runtime_stop_requested) |
       uint32_t(g_runtime_frozen) | g_runtime_stop_pc) == 0 &&
      !g_runtime_interp_hook && g_cpu.R[15] >= 0x4000u && g_runtime_vblank_starts == g_runtime_last_vblank_seen &&
      !(quick_bus && quick_bus->io.halt_requested) && g_watchdog.loaded && !g_watchdog.on)
    return false;
  if (g_runtime_frozen && lockstep_step()) return true;
  gba::GbaBus* const bus = g_runtime_bus;
  const uint32_t pc = g_cpu.R[15];
  if (bus && pc < 0x4000u) bus->bios_latch = bus->open_bus_value(pc, (g_cpu.cpsr & kCpsrThumb) != 0);
  if (g_runtime_frozen) return false;
  if (!g_runtime_interp_step_active && !g_runtime_in_force_interp && g_runtime_interp_hook &&
      g_runtime_interp_hook(pc & ~1u, (g_cpu.cpsr & kCpsrThumb) != 0))
    return true;
  // Inside an interrupt handler a yield cannot be acted on: runtime_irq's loop would only
  // dispatch the same instruction again, which would answer the same while the cause stays
  // (a stop request, the frame limit, a break address), and the handler would never return.
  // Those causes wait for the handler's return, as they do on the interpreter; a halt and the
  // interpretation predicate are acted on by the loop itself.
  const bool in_handler = g_runtime_irq_depth != 0;
  if (g_runtime_stop_requested && !in_handler) return true;
  // A diverted run is the host calling a guest routine for its own purposes while the guest
  // is suspended between slices: no hardware advances, so the guest's halt and its VBlank
  // cannot change under it. Those yields belong to the guest's own run: answering them here
  // would end the routine before its first instruction and use up the guest's VBlank yield.
  // The frame limit and another thread's request wait for the guest's own run likewise.
  if (g_runtime_divert_cycles) return false;
  if (!in_handler && frame_limit_reached()) return true;
  if (!in_handler && (g_runtime_attention.load(std::memory_order_relaxed) & kRuntimeAttentionRequest)) {
    g_runtime_attention.fetch_and(~uint32_t(kRuntimeAttentionRequest), std::memory_order_relaxed);
    return true;
  }
  const bool halted = bus && bus->io.halt_requested;

  if (g_runtime_vblank_starts != g_runtime_last_vblank_seen && g_runtime_irq_depth == 0 &&
      runtime_mode_is_user_or_system(g_cpu.cpsr)) {
    if (g_yield_on_vblank < 0)
      g_yield_on_vblank = common::env_get("VELMORA_YIELD_ON_VBLANK").value_or("") != "0";
    // With the VBlank yield off the new VBlank is seen all the same, so the quick answer
    // above comes back.
    if (!g_yield_on_vblank) g_runtime_last_vblank_seen = g_runtime_vblank_starts;
    if (g_yield_on_vblank) {
      g_runtime_last_vblank_seen = g_runtime_vblank_starts;
      if (!g_runtime_present_hook) return true;
      if (g_runtime_present_hook()) {
        g_runtime_stop_requested = true;
        runtime_attention_refresh();
        return true;
      }
      const uint32_t depth = runtime_call_stack_depth();
      const uint32_t limit = present_depth_limit();
      if (depth < limit) return false;
      ++g_present_unwinds;
      if ((g_present_unwinds & (g_present_unwinds - 1)) == 0)
        std::fprintf(stderr,
                     "runtime: present-in-place call-depth unwind depth=%u limit=%u count=%llu "
                     "pc=0x%08X\n",
                     depth, limit, static_cast<unsigned long long>(g_present_unwinds), g_cpu.R[15]);
      return true;
    }
  }

  if (!g_watchdog.loaded) watchdog_load();
  if (g_watchdog.on) watchdog_check(halted);

  const uint32_t stop_pc = runtime_stop_pc();
  return halted || (stop_pc != 0 && stop_pc == pc && !in_handler);
}

// The halt bit of the attention word as its cause stands now.
uint32_t derived_attention() {
  uint32_t bits = g_runtime_bus && g_runtime_bus->io.halt_requested ? uint32_t(kRuntimeAttentionHalt) : 0u;
  if (g_runtime_vblank_starts != g_runtime_last_vblank_seen) bits |= kRuntimeAttentionVblank;
  return bits;
}

}  // namespace

bool runtime_should_yield_full() {
  // Code in the BIOS asks here at every instruction for the latch alone: with nothing in the
  // attention word, keeping the latch is all the check would do.
  if (g_cpu.R[15] < 0x4000u && g_runtime_attention.load(std::memory_order_relaxed) == 0) {
    if (gba::GbaBus* const bus = g_runtime_bus)
      bus->bios_latch = bus->open_bus_value(g_cpu.R[15], (g_cpu.cpsr & kCpsrThumb) != 0);
    return false;
  }
  if (g_runtime_attention.load(std::memory_order_relaxed) & kRuntimeAttentionResume) {
    g_runtime_attention.fetch_and(~uint32_t(kRuntimeAttentionResume), std::memory_order_relaxed);
    g_cpu.R[15] = g_resume_pc;
    return true;
  }
  const bool settings_known = g_watchdog.loaded;
  const bool yes = should_yield_checked();
  if (!settings_known) {
    runtime_attention_refresh();  // the watchdog setting is known now
    return yes;
  }
  // A halt that ended, or a VBlank that has been seen, no longer needs the full check.
  const uint32_t stale = g_runtime_attention.load(std::memory_order_relaxed) &
                         (kRuntimeAttentionHalt | kRuntimeAttentionVblank) & ~derived_attention();
  if (stale) g_runtime_attention.fetch_and(~stale, std::memory_order_relaxed);
  return yes;
}

void runtime_set_stop_pc(uint32_t pc) {
  std::atomic_ref<uint32_t>(g_runtime_stop_pc).store(pc, std::memory_order_relaxed);
  if (pc != 0)
    g_runtime_attention.fetch_or(kRuntimeAttentionBreak, std::memory_order_relaxed);
  else
    g_runtime_attention.fetch_and(~uint32_t(kRuntimeAttentionBreak), std::memory_order_relaxed);
}

void runtime_resume_through_dispatcher(uint32_t pc) {
  g_resume_pc = pc;
  g_runtime_attention.fetch_or(kRuntimeAttentionResume, std::memory_order_relaxed);
}

void runtime_attention_request() { g_runtime_attention.fetch_or(kRuntimeAttentionRequest, std::memory_order_relaxed); }

void runtime_attention_refresh() {
  runtime_tick_gate_refresh();
  uint32_t bits = 0;
  if (g_runtime_frozen || g_runtime_interp_hook || g_runtime_stop_requested || watchdog_on())
    bits |= kRuntimeAttentionSwitches;
  if (frame_limit_reached()) bits |= kRuntimeAttentionFrameLimit;
  bits |= derived_attention();
  uint32_t old = g_runtime_attention.load(std::memory_order_relaxed);
  for (;;) {
    // The break address is read on every attempt: a thread that sets it between the read
    // and the exchange changes the word too, so the exchange fails and reads it again.
    const uint32_t want = bits |
                          (old & (kRuntimeAttentionRequest | kRuntimeAttentionOverlayCode | kRuntimeAttentionResume)) |
                          (runtime_stop_pc() != 0 ? uint32_t(kRuntimeAttentionBreak) : 0u);
    if (want == old ||
        g_runtime_attention.compare_exchange_weak(old, want, std::memory_order_relaxed, std::memory_order_relaxed))
      return;
  }
}

uint64_t runtime_present_unwind_count() { return g_present_unwinds; }

void runtime_set_watchdog_clock(int64_t (*now_ns)()) { g_watchdog_clock = now_ns; }

void runtime_hang_dump(const char* reason) {
  gba::GbaBus* bus = g_runtime_bus;
  if (!bus) return;
  if (!reason) reason = "";
  std::string regs;
  char buf[64];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(buf, sizeof buf, "r%d=0x%08X ", i, g_cpu.R[i]);
    regs += buf;
  }
  // The object at R0, read through the bus directly so the dump has no side effects on the
  // accessors' bookkeeping.
  const uint32_t r0 = g_cpu.R[0];
  std::string obj;
  std::snprintf(buf, sizeof buf, "obj@r0=0x%08X  *(r0+0x5c)=0x%08X  obj[0x00..0x60]:", r0,
                bus->read32(r0 + 0x5C));
  obj = buf;
  for (uint32_t off = 0; off < 96 && obj.size() < 252; off += 4) {
    std::snprintf(buf, sizeof buf, " %08X", bus->read32(r0 + off));
    obj += buf;
  }
  gba::Mp2kMemoryView view;
  view.rom = bus->rom;
  view.rom_size = size_t(bus->rom_size);
  view.ewram = bus->ewram;
  view.ewram_size = gba::kEwramSize;
  view.iwram = bus->iwram;
  view.iwram_size = gba::kIwramSize;
  const std::string m4a = gba::mp2k_status_json(view);

  std::fprintf(stderr, "\n[hang-watchdog] %s\n  pc=0x%08X cpsr=0x%08X cycles=%llu vblank_starts=%llu\n  %s\n  %s\n  m4a=%s\n",
               reason, g_cpu.R[15], g_cpu.cpsr, static_cast<unsigned long long>(g_runtime_cycles),
               static_cast<unsigned long long>(g_runtime_vblank_starts), regs.c_str(), obj.c_str(),
               m4a.c_str());

  if (std::FILE* f = std::fopen("hang_dump.log", "w")) {
    std::fprintf(f, "reason=%s\npc=0x%08X\ncpsr=0x%08X\ncycles=%llu\nvblank_starts=%llu\nregs=%s\n%s\nm4a=%s\n",
                 reason, g_cpu.R[15], g_cpu.cpsr, static_cast<unsigned long long>(g_runtime_cycles),
                 static_cast<unsigned long long>(g_runtime_vblank_starts), regs.c_str(), obj.c_str(),
                 m4a.c_str());
    std::fclose(f);
  }

  const uint32_t fp = runtime_insn_fp_write_csv("hang_fp_tail.csv", 16384);
  std::fprintf(stderr, "[hang-watchdog] wrote hang_fp_tail.csv (%u records); arm VELMORA_INSN_TRACE=1 if 0.\n", fp);

  static RuntimeTraceEntry window[kTraceRingSize];
  const uint32_t n = runtime_trace_window(window, kTraceRingSize);
  if (std::FILE* f = std::fopen("hang_trace.csv", "w")) {
    std::fputs("seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n", f);
    for (uint32_t i = 0; i < n; ++i) {
      const RuntimeTraceEntry& e = window[i];
      std::fprintf(f,
                   "%u,%llu,%u,0x%08X,0x%08X,0x%08X,0x%X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,"
                   "0x%08X,0x%08X,0x%08X\n",
                   uint32_t(e.seq), static_cast<unsigned long long>(e.cycles), e.kind, e.pc, e.addr,
                   e.value, e.aux, e.r0, e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
    }
    std::fclose(f);
    std::fprintf(stderr,
                 "[hang-watchdog] wrote hang_trace.csv (%u mem-write/branch records — frozen at spin "
                 "onset; find the corrupt-value writer here).\n",
                 n);
  }
}

void runtime_yield_reset_for_tests() {
  g_runtime_stop_requested = false;
  g_runtime_stop_pc = 0;
  g_runtime_stop_frame = 0;
  g_runtime_attention.store(kRuntimeAttentionSwitches, std::memory_order_relaxed);
  g_runtime_last_vblank_seen = 0;
  g_yield_on_vblank = -1;
  g_present_depth_limit = 0;
  g_present_unwinds = 0;
  g_watchdog = Watchdog{};
  g_watchdog_clock = nullptr;
  g_runtime_lockstep_step = RuntimeLockstepStep{};
}

}  // namespace velmora
