#include "armv4t/bridge.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "armv4t/bridge_entry_hooks.h"
#include "armv4t/bridge_step.h"
#include "armv4t/dispatch_miss.h"
#include "armv4t/force_interp.h"
#include "common/env.h"
#include "gba/bus.h"
#include "runtime/call_stack.h"
#include "runtime/dispatch.h"
#include "runtime/interrupts.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/yield.h"

namespace armv4t {

using velmora::GuestCpuState;
using velmora::g_cpu;

// The banked part of both records has the same layout, so it moves as one block.
static_assert(offsetof(InterpCpu, r13_bank) == offsetof(GuestCpuState, r13_bank));
static_assert(offsetof(InterpCpu, r8_r12_fiq) == offsetof(GuestCpuState, r8_r12_fiq));
static_assert(sizeof(InterpCpu::r13_bank) == sizeof(GuestCpuState::r13_bank));
static_assert(sizeof(InterpCpu::r8_r12_fiq) == sizeof(GuestCpuState::r8_r12_fiq));
constexpr size_t kBankOffset = offsetof(GuestCpuState, r13_bank);
constexpr size_t kBankBytes = offsetof(GuestCpuState, r8_r12_fiq) + sizeof(GuestCpuState::r8_r12_fiq) - kBankOffset;

uint64_t g_bridge_yields = 0;

namespace {

const common::EnvSwitch kSelfHealVerbose{"VELMORA_SELFHEAL_VERBOSE"};

DecodeCache* g_cache = nullptr;

}  // namespace

// The runtime reads the same switch once for its hang watchdog, which counts every check.
int g_bridge_watchdog_state = -1;

bool bridge_watchdog_load() {
  g_bridge_watchdog_state = common::env_on("VELMORA_HANG_WATCHDOG") ? 1 : 0;
  return g_bridge_watchdog_state != 0;
}

DecodeCache& bridge_decode_cache() {
  if (!g_cache) g_cache = decode_cache_create().release();  // kept for the process
  return *g_cache;
}

void bridge_cpu_to_interpreter(const GuestCpuState& in, InterpCpu& out) {
  std::memcpy(out.R, in.R, sizeof out.R);
  bridge_cpsr_split(out, in.cpsr);
  std::memcpy(reinterpret_cast<uint8_t*>(&out) + kBankOffset, reinterpret_cast<const uint8_t*>(&in) + kBankOffset,
              kBankBytes);
}

void bridge_cpu_from_interpreter(const InterpCpu& in, GuestCpuState& out) {
  std::memcpy(out.R, in.R, sizeof out.R);
  out.cpsr = bridge_cpsr_compose(in);
  std::memcpy(reinterpret_cast<uint8_t*>(&out) + kBankOffset, reinterpret_cast<const uint8_t*>(&in) + kBankOffset,
              kBankBytes);
}

void bridge_fatal() {
  velmora::runtime_trace_dump(96);
  std::fflush(stderr);
  std::abort();
}

void bridge_report_unexecutable(uint8_t result, uint32_t pc, uint32_t word, bool forced, uint32_t miss_pc) {
  const char* what = result == kInterpUndefined ? "Undefined" : "NotImplemented";
  if (forced) {
    std::fprintf(stderr,
                 "runtime_arm: FORCE-INTERP hit interpreter %s at pc=0x%08X. The reference interpreter cannot "
                 "execute this op; add its lowering in src/armv4t/interpreter.\n",
                 what, pc);
  } else {
    std::fprintf(stderr,
                 "runtime_arm: SELF-HEAL bridge hit interpreter %s at pc=0x%08X while bridging dispatch miss "
                 "0x%08X. thumb=%d cpsr=0x%08X insn=0x%08X R13=0x%08X R14=0x%08X\n"
                 "  The reference interpreter cannot execute this op; add its lowering in "
                 "src/armv4t/interpreter.\n",
                 what, pc, miss_pc, (g_cpu.cpsr & velmora::kCpsrThumb) ? 1 : 0, g_cpu.cpsr, word, g_cpu.R[13],
                 g_cpu.R[14]);
  }
  bridge_fatal();
}

namespace {

struct CallStackCopy {
  uint32_t depth = 0;
  uint32_t entries[velmora::kCallStackCapacity];
};

bool ram_is_empty(gba::GbaBus& bus, uint32_t pc) {
  if (pc < 0x02000000u || pc > 0x03FFFFFFu) return false;
  const uint32_t base = pc & ~3u;
  for (uint32_t i = 0; i < 4; ++i)
    if (bus.read32(base + 4 * i) != 0) return false;
  return true;
}

}  // namespace

BridgeOutcome bridge_run(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget) {
  using namespace velmora;
  pc &= ~1u;
  gba::GbaBus* const bus = runtime_active_bus();
  if (!bus) {
    std::fprintf(stderr, "runtime_arm: bridge interpret for pc=0x%08X with no active bus — cannot bridge.\n", pc);
    bridge_fatal();
  }
  const bool caller_budget = budget != 0;
  const uint64_t limit = caller_budget ? budget : kBridgeDefaultBudget;

  CallStackCopy saved;
  saved.depth = runtime_call_stack_depth();
  uint32_t stop;
  if (stop_pc != 0) {
    stop = stop_pc & ~1u;
  } else if (saved.depth != 0) {
    stop = runtime_call_stack_entries()[saved.depth - 1] & ~1u;
  } else {
    stop = g_cpu.R[14] & ~1u;
    if (dispatch_miss_note_top_level(pc, thumb) && common::env_switch_on(kSelfHealVerbose))
      std::fprintf(stderr,
                   "runtime_arm: SELF-HEAL bridge entered at top level (empty call-return stack) for pc=0x%08X; "
                   "LR=0x%08X (fallback stop) - will heal to the next static entry. [logged once/PC; see exit "
                   "miss-report for counts]\n",
                   pc, stop);
  }
  // Inside an interrupt handler the run belongs to runtime_irq's loop: it ends when the
  // handler returns, never later, so no instruction of the interrupted code runs here.
  const uint32_t handler_depth = g_runtime_irq_depth;
  const bool irq_run = handler_depth != 0 && stop_pc == 0;
  // Likewise a run that starts in an exception mode (a SWI handler entered underneath
  // bridged or native code) ends at the exception return: what follows is its caller's.
  const bool exception_run = stop_pc == 0 && !runtime_mode_is_user_or_system(g_cpu.cpsr);
  if (saved.depth != 0) std::memcpy(saved.entries, runtime_call_stack_entries(), saved.depth * sizeof(uint32_t));

  auto pop_consumed_return = [&] {
    if (saved.depth != 0 && !irq_run) runtime_call_stack_restore(saved.entries, saved.depth - 1);
  };

  if (ram_is_empty(*bus, pc)) {
    std::fprintf(stderr,
                 "runtime_arm: dispatch into empty RAM pc=0x%08X — treating as empty subroutine, return to "
                 "stop_pc=0x%08X\n",
                 pc, stop);
    g_cpu.R[15] = stop;
    if (saved.depth != 0) runtime_call_stack_restore(saved.entries, saved.depth - 1);
    return {BridgeStop::kEmptyRam, 0};
  }

  g_cpu.R[15] = pc;
  g_cpu.cpsr = thumb ? (g_cpu.cpsr | kCpsrThumb) : (g_cpu.cpsr & ~kCpsrThumb);

  BridgeStop why = BridgeStop::kHook;
  uint64_t count = 0;
  const bool look_for_native = saved.depth == 0 || irq_run;
  const bool have_native = !runtime_dispatch_tables_empty();
  ForceInterpBus mem(bus);
  DecodeCache& cache = bridge_decode_cache();
  BridgeView view;
  view.fresh = false;
  YieldFilter filter{};

  if (!(function_entry_hooks_active() && gba_mod_function_entry(pc, thumb ? 1 : 0, &g_cpu))) {
    for (;;) {
      // The yield point generated code has before every instruction. Inside a handler the
      // answer cannot be acted on (runtime_irq would only dispatch the handler again), so
      // the run goes on to the handler's return; the question is still asked for its side
      // effects (the BIOS latch).
      if (bridge_should_yield(filter, *bus) && handler_depth == 0) {
        why = BridgeStop::kYield;
        ++g_bridge_yields;
        break;
      }
      const uint64_t yields_before = g_bridge_yields;
      const uint32_t at = g_cpu.R[15] & ~1u;
      const uint32_t width = (g_cpu.cpsr & kCpsrThumb) ? 2u : 4u;
      const uint8_t r = bridge_step(view, *bus, mem, cache, "bridge", false, pc);
      ++count;
      // A SWI handler bridged underneath that yielded: give the yield to our caller too.
      if (r == kInterpSwi && g_bridge_yields != yields_before && handler_depth == 0) {
        why = BridgeStop::kYield;
        break;
      }
      const uint32_t next = g_cpu.R[15] & ~1u;
      if ((handler_depth != 0 && g_runtime_irq_returned_depth == handler_depth &&
           g_runtime_irq_depth == handler_depth) ||
          (exception_run && r == kInterpExceptionReturn)) {
        why = BridgeStop::kHandlerReturn;
        break;
      }
      if (!irq_run && next == stop) {
        why = BridgeStop::kStopAddress;
        break;
      }
      if (look_for_native && have_native && next != pc &&
          runtime_has_native_entry(next, (g_cpu.cpsr & kCpsrThumb) != 0)) {
        why = BridgeStop::kNativeEntry;
        break;
      }
      // A branch into a function self-heal has compiled: the dispatcher runs it natively.
      if (look_for_native && next != pc && next != at + width &&
          dispatch_miss_has_healed(next, (g_cpu.cpsr & kCpsrThumb) != 0)) {
        why = BridgeStop::kNativeEntry;
        break;
      }
      if (count > limit) {
        if (caller_budget) {
          dispatch_miss_add_bridged(count);
          return {BridgeStop::kBudget, count};
        }
        std::fprintf(stderr,
                     "runtime_arm: SELF-HEAL bridge for 0x%08X exceeded %llu instructions without returning to "
                     "stop_pc=0x%08X (current pc=0x%08X). Aborting rather than spinning silently.\n",
                     pc, static_cast<unsigned long long>(kBridgeDefaultBudget), stop, g_cpu.R[15]);
        bridge_fatal();
      }
      if (function_entry_hooks_active()) {
        bridge_view_invalidate(view);  // a declining hook restores g_cpu, a taker may change it
        if (gba_mod_function_entry(g_cpu.R[15], (g_cpu.cpsr & kCpsrThumb) ? 1 : 0, &g_cpu)) {
          why = BridgeStop::kHook;
          break;
        }
      }
    }
  }

  dispatch_miss_add_bridged(count);
  bus->bios_readable = g_cpu.R[15] < 0x4000u ? 1 : 0;
  // The return the run performed consumes its entry; whatever the bridged code left above
  // it is dropped. A yield has not returned yet and leaves the stack alone.
  if (why == BridgeStop::kStopAddress || why == BridgeStop::kHook) pop_consumed_return();
  return {why, count};
}

int runtime_interpreter_bridge(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget) {
  return bridge_run(pc, thumb, stop_pc, budget).stop == BridgeStop::kBudget ? 0 : 1;
}

}  // namespace armv4t
