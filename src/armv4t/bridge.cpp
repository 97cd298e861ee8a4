#include "armv4t/bridge.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "armv4t/block_bus.h"
#include "armv4t/block_cache.h"
#include "armv4t/condition.h"
#include "armv4t/bridge_entry_hooks.h"
#include "armv4t/bridge_step.h"
#include "armv4t/force_interp.h"
#include "common/env.h"
#include "gba/bus.h"
#include "gba/io.h"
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
BackedgeFilter g_bridge_backedge;

namespace {

const common::EnvSwitch kSelfHealVerbose{"VELMORA_SELFHEAL_VERBOSE"};

DecodeCache* g_cache = nullptr;
BlockCache* g_blocks = nullptr;

bool no_heal(uint32_t, bool) { return false; }
bool no_note(uint32_t, bool) { return false; }
void no_count(uint64_t) {}
BridgeMissHooks g_miss{&no_heal, &no_note, &no_count};

}  // namespace

void bridge_set_miss_hooks(const BridgeMissHooks& hooks) {
  g_miss.has_healed = hooks.has_healed ? hooks.has_healed : &no_heal;
  g_miss.note_top_level = hooks.note_top_level ? hooks.note_top_level : &no_note;
  g_miss.add_bridged = hooks.add_bridged ? hooks.add_bridged : &no_count;
}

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

BlockCache& bridge_block_cache() {
  if (!g_blocks) g_blocks = block_cache_create().release();  // kept for the process
  return *g_blocks;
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

namespace {

// Whether the next instructions may run as a block: nothing asks to see every instruction
// (function-entry hooks, the break address, the instruction and memory traces, the cycle
// probe, the hang watchdog, an interpretation predicate) and the clock would
// take its inline path (no frozen or diverted time, no DMA cycles to steal, no interrupt
// requested). Everything here can change only at an instruction that ends a block, at a
// hardware event or at an access outside work RAM, and each of those ends the block.
bool blocks_allowed(const gba::GbaBus& bus) {
  using namespace velmora;
  return !function_entry_hooks_active() && runtime_stop_pc() == 0 &&
         !g_runtime_insn_trace && !g_runtime_trace_enabled && g_runtime_cycle_probe_state == 0 && !g_runtime_frozen &&
         !g_runtime_divert_cycles && g_runtime_ppu != nullptr && g_runtime_bus == &bus && !g_runtime_interp_hook &&
         bus.io.dma_pending_cycles == 0 && (gba::io_reg16(bus.io, gba::kIoIe) & gba::io_reg16(bus.io, gba::kIoIf)) == 0 &&
         g_runtime_until_event > 0 && !bridge_watchdog_on();
}

struct ChainResult {
  uint8_t result;   // of the last instruction run
  uint64_t ran;     // instructions run
  RanInsn last;     // the last instruction run
  bool quiet;       // the last block only moved the clock and the registers: no access
                    // outside work RAM, no event, no interrupt, no SWI, no mode or bank change
  bool tail_done;   // the last block was quiet and its back-edge already offered
};

// Writes the view's registers (and, when `banks`, the banked ones) into g_cpu.
inline void write_back(const InterpCpu& cpu, bool banks) {
  using namespace velmora;
  std::memcpy(g_cpu.R, cpu.R, sizeof g_cpu.R);
  g_cpu.cpsr = bridge_cpsr_compose(cpu);
  if (banks) bridge_cpu_from_interpreter(cpu, g_cpu);
}

// Runs blocks from `block` on, with the same effects as running their instructions one at a
// time through bridge_step. Inside a block the clock is charged before every access outside
// work RAM, and the block ends after such an access, at the next hardware event, after a
// store that changed its own code, and at the budget. A block that only moved the clock and
// the registers ("quiet") is charged inline and followed at once by the next one: nothing it
// did can have changed a yield answer, the block permission or an interrupt request, and
// g_cpu's registers are written back only when the chain ends (only R15 and the T bit are
// read meanwhile, by the memory accessors). The chain ends after a block that is not quiet
// (charged with the full tick, SWI entered, exception return noted), at a return to `stop`,
// at the budget, before generated code (when `look_for_native`) and where no block can be had.
ChainResult run_chain(const Block* block, BridgeView& view, gba::GbaBus& bus, BlockBus& mem, BlockCache& blocks,
                      uint64_t budget_left, uint32_t stop, bool stop_applies, bool look_for_native,
                      bool look_for_heals, uint32_t miss_pc) {
  using namespace velmora;
  bridge_view_sync(view);
  InterpCpu& cpu = view.cpu;
  bus.bios_readable = 0;
  ChainResult out{kInterpNext, 0, {}, false, false};
  BlockContext x{&mem, 0};
  for (;;) {
    const uint8_t old_mode = cpu.mode;
    const uint32_t n = budget_left < block->count ? uint32_t(budget_left) : block->count;
    mem.begin();
    uint32_t i = 0;
    uint8_t last_flags;
    if (n == block->count && int64_t(block->max_cycles) < g_runtime_until_event) {
      // The whole block runs before the next event: no instruction can reach it, and only
      // the last one can leave the block or fail to execute.
      for (;;) {
        const BlockOp& op = block->ops[i];
        if (op.cond == 14 || condition_passes(op.cond, cpu.flags)) [[likely]] {
          out.result = op.run(cpu, op, x);
        } else {
          out.result = kInterpNext;
          x.cycles = 1;
        }
        mem.add(x.cycles);
        ++i;
        if (i == n) break;
        if (op.stores && (mem.touched() || !block_valid(*block))) break;
      }
      if (out.result >= kInterpUndefined) [[unlikely]] {
        write_back(cpu, false);
        bridge_report_unexecutable(out.result, block->ops[i - 1].pc, block->insns[i - 1].raw, false, miss_pc);
      }
    } else {
      for (;;) {
        const BlockOp& op = block->ops[i];
        if (op.cond == 14 || condition_passes(op.cond, cpu.flags)) [[likely]] {
          out.result = op.run(cpu, op, x);
        } else {
          out.result = kInterpNext;
          x.cycles = 1;
        }
        ++i;
        if (out.result >= kInterpUndefined) [[unlikely]] {
          write_back(cpu, false);
          bridge_report_unexecutable(out.result, op.pc, op.insn->raw, false, miss_pc);
        }
        mem.add(x.cycles);
        if (out.result != kInterpNext || i == n || mem.touched() || mem.at_event()) break;
        if (op.stores && !block_valid(*block)) break;
      }
    }
    last_flags = block->flags[i - 1];
    out.ran += i;
    budget_left -= i;
    const BlockOp& last = block->ops[i - 1];
    out.last = RanInsn{last.pc, last.target, last.type, last_flags};
    if (out.result == kInterpNext) cpu.R[15] = block->ops[i - 1].next_pc;
    const bool banks = (last_flags & kBlockInsnBanks) || cpu.mode != old_mode || out.result > kInterpPcWritten;
    if (out.result != kInterpNext) g_cpu.cpsr = bridge_cpsr_compose(cpu);  // the accessors read the T bit

    if (banks || mem.touched() || !mem.settle_quiet()) {
      write_back(cpu, banks);
      out.quiet = false;
      if (out.result == kInterpSwi) {
        // The SWI entry charges its own cycles; the instructions before it are paid first.
        mem.take_back(x.cycles);
        mem.settle("bridge");
        g_cpu.R[15] = last.next_pc;
        view.fresh = false;  // the SWI entry and its handler rewrite g_cpu
        runtime_swi(last.insn->imm);
        return out;
      }
      if (out.result == kInterpExceptionReturn) runtime_note_irq_return(old_mode);
      out.quiet = mem.settle("bridge") && !banks && !mem.touched();
      return out;
    }
    // A quiet block: the stop tests of the run for it, then the next block.
    out.quiet = true;
    const bool returned = out.result == kInterpPcWritten && (last_flags & kBlockInsnReturns);
    if ((stop_applies && returned && (cpu.R[15] & ~1u) == stop) || budget_left == 0) {
      write_back(cpu, false);
      return out;
    }
    if (out.result == kInterpPcWritten && g_idle_elision_enabled && bridge_backedge_candidate(out.last) &&
        bridge_backedge_repeats(out.last.target, cpu.R, g_cpu.cpsr)) {
      write_back(cpu, false);
      runtime_idle_backedge(out.last.target);
    }
    const bool t = cpu.thumb;
    const uint32_t next_pc = cpu.R[15] & (t ? ~1u : ~3u);
    // Generated or healed code there: the run's own tests after the chain stop at it.
    const bool code_there = next_pc != miss_pc && ((look_for_native && runtime_has_native_entry(next_pc, t)) ||
                                                   (look_for_heals && g_miss.has_healed(next_pc, t)));
    const Block* next = code_there ? nullptr : block_cache_get(blocks, bus, next_pc, t);
    if (!next) {
      write_back(cpu, false);
      out.tail_done = true;
      return out;
    }
    block = next;
  }
}

// The instructions a run may still execute: inside an interrupt handler they are steps of the
// handler's abandon limit, counted as runtime_irq's loop counts a forced step, so a handler
// that does not return is abandoned after as many instructions on every path (0: give
// control back to the loop, which abandons it). Elsewhere the run's own budget.
uint64_t run_steps_left(uint32_t handler_depth, uint64_t budget_left) {
  if (handler_depth == 0) return budget_left;
  return std::min(budget_left, velmora::runtime_irq_handler_room());
}

// Counts what a run inside an interrupt handler executed (or waited halted) toward the
// handler's abandon limit.
void count_handler_steps(uint32_t handler_depth, uint64_t steps) {
  if (handler_depth != 0) velmora::runtime_irq_handler_count(steps);
}

}  // namespace

BridgeOutcome bridge_run(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget, uint64_t fatal_budget) {
  using namespace velmora;
  pc &= ~1u;
  gba::GbaBus* const bus = runtime_active_bus();
  if (!bus) {
    std::fprintf(stderr, "runtime_arm: bridge interpret for pc=0x%08X with no active bus — cannot bridge.\n", pc);
    bridge_fatal();
  }
  const bool caller_budget = budget != 0;
  const uint64_t limit = caller_budget ? budget : fatal_budget;

  CallStackCopy saved;
  saved.depth = runtime_call_stack_depth();
  uint32_t stop;
  if (stop_pc != 0) {
    stop = stop_pc & ~1u;
  } else if (saved.depth != 0) {
    stop = runtime_call_stack_entries()[saved.depth - 1] & ~1u;
  } else {
    stop = g_cpu.R[14] & ~1u;
    if (g_miss.note_top_level(pc, thumb) && common::env_switch_on(kSelfHealVerbose))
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
  runtime_attention_refresh();  // a caller may have set a switch directly

  BridgeStop why = BridgeStop::kHook;
  uint64_t count = 0;
  const bool look_for_native = saved.depth == 0 || irq_run;
  const bool have_native = !runtime_dispatch_tables_empty();
  BlockBus mem(bus);
  DecodeCache& cache = bridge_decode_cache();
  BlockCache& blocks = bridge_block_cache();
  BridgeView view;
  view.fresh = false;
  YieldFilter filter{};
  bool quiet = false;

  if (!(function_entry_hooks_active() && gba_mod_function_entry(pc, thumb ? 1 : 0, &g_cpu))) {
    for (;;) {
      // The yield point generated code has before every instruction. Inside a handler the
      // answer cannot be acted on (runtime_irq would only dispatch the handler again), so
      // the run goes on to the handler's return; the question is still asked for its side
      // effects (the BIOS latch). Nothing a block runs can change the answer before its
      // last instruction, so asking before each block asks before each instruction; after
      // a quiet block (see BlockResult) neither the answer nor the block permission can have
      // changed, so the next block runs without asking again. (A stop asked for from another
      // thread is seen at the latest at the next hardware event, within a scanline.)
      const Block* block = nullptr;
      if (quiet) {
        const bool t = (g_cpu.cpsr & kCpsrThumb) != 0;
        block = block_cache_get(blocks, *bus, g_cpu.R[15] & (t ? ~1u : ~3u), t);
      }
      if (!block) {
        if (bridge_should_yield(filter, *bus) && handler_depth == 0) {
          why = BridgeStop::kYield;
          ++g_bridge_yields;
          break;
        }
        // A halt inside a handler: the CPU waits here until an enabled interrupt is
        // requested (one taken then is entered in place), a frame at most per wait, and
        // each wait is a step of the handler, as in runtime_irq's loop.
        if (handler_depth != 0 && bus->io.halt_requested && run_steps_left(handler_depth, 1) != 0 &&
            runtime_halt_wait(kCyclesPerFrame, true) != 0) {
          count_handler_steps(handler_depth, 1);
          continue;
        }
        if (blocks_allowed(*bus)) {
          const bool t = (g_cpu.cpsr & kCpsrThumb) != 0;
          block = block_cache_get(blocks, *bus, g_cpu.R[15] & (t ? ~1u : ~3u), t);
        }
      }
      const uint64_t steps_left = run_steps_left(handler_depth, limit + 1 - count);
      if (steps_left == 0) {
        why = BridgeStop::kHandlerLimit;
        break;
      }
      const uint64_t yields_before = g_bridge_yields;
      uint8_t r;
      RanInsn last;
      bool tail_done = false;
      if (block) {
        const ChainResult c = run_chain(block, view, *bus, mem, blocks, steps_left, stop, !irq_run,
                                        look_for_native && have_native, look_for_native, pc);
        count += c.ran;
        count_handler_steps(handler_depth, c.ran);
        r = c.result;
        last = c.last;
        quiet = c.quiet;
        tail_done = c.tail_done;
      } else {
        r = bridge_step(view, *bus, mem, cache, "bridge", false, pc, &last, true);
        ++count;
        count_handler_steps(handler_depth, 1);
        quiet = false;
      }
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
      // Only a return reaches the stop address: a plain branch or a call that lands on it
      // (a `b .` loop sitting on LR, say) goes on here instead of through the dispatcher.
      const bool returned = r == kInterpExceptionReturn || (r == kInterpPcWritten && (last.flags & kBlockInsnReturns));
      if (!irq_run && next == stop && returned) {
        why = BridgeStop::kStopAddress;
        break;
      }
      if (look_for_native && have_native && next != pc &&
          runtime_has_native_entry(next, (g_cpu.cpsr & kCpsrThumb) != 0)) {
        why = BridgeStop::kNativeEntry;
        break;
      }
      // A branch into a function self-heal has compiled: the dispatcher runs it natively.
      if (look_for_native && next != pc && r == kInterpPcWritten &&
          g_miss.has_healed(next, (g_cpu.cpsr & kCpsrThumb) != 0)) {
        why = BridgeStop::kNativeEntry;
        break;
      }
      if (count > limit) {
        if (caller_budget) {
          g_miss.add_bridged(count);
          return {BridgeStop::kBudget, count};
        }
        std::fprintf(stderr,
                     "runtime_arm: SELF-HEAL bridge for 0x%08X exceeded %llu instructions without returning to "
                     "stop_pc=0x%08X (current pc=0x%08X). Aborting rather than spinning silently.\n",
                     pc, static_cast<unsigned long long>(fatal_budget), stop, g_cpu.R[15]);
        bridge_fatal();
      }
      if (r == kInterpPcWritten && !tail_done) bridge_note_backedge(last);
      if (function_entry_hooks_active()) {
        bridge_view_invalidate(view);  // a declining hook restores g_cpu, a taker may change it
        if (gba_mod_function_entry(g_cpu.R[15], (g_cpu.cpsr & kCpsrThumb) ? 1 : 0, &g_cpu)) {
          why = BridgeStop::kHook;
          break;
        }
      }
    }
  }

  g_miss.add_bridged(count);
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
