#include "armv4t/bridge.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "armv4t/block_bus.h"
#include "armv4t/block_cache.h"
#include "armv4t/condition.h"
#include "armv4t/bridge_entry_hooks.h"
#include "armv4t/bridge_step.h"
#include "armv4t/force_interp.h"
#include "common/env.h"
#include "common/invariant.h"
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
bool no() { return false; }
bool no_record(uint32_t, bool, uint64_t, bool) { return false; }
BridgeMissHooks g_miss{&no_heal, &no_note, &no_count, &no, &no, &no_record};

}  // namespace

void bridge_set_miss_hooks(const BridgeMissHooks& hooks) {
  g_miss.has_healed = hooks.has_healed ? hooks.has_healed : &no_heal;
  g_miss.note_top_level = hooks.note_top_level ? hooks.note_top_level : &no_note;
  g_miss.add_bridged = hooks.add_bridged ? hooks.add_bridged : &no_count;
  g_miss.healing = hooks.healing ? hooks.healing : &no;
  // Re-entry in place needs both halves: the permission and the records it stands for.
  const bool reenters = hooks.may_reenter && hooks.reentered;
  g_miss.may_reenter = reenters ? hooks.may_reenter : &no;
  g_miss.reentered = reenters ? hooks.reentered : &no_record;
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
  bool yielded;     // went on in place as a new run whose first yield point yielded
};

// What a chain tests between quiet blocks, fixed for the run.
struct ChainRules {
  uint32_t stop;
  bool stop_applies;     // a return to `stop` ends the chain
  bool look_for_native;  // generated code at a branch target ends it
  bool look_for_heals;   // and healed code (self-heal running)
  uint32_t miss_pc;      // the run's entry, where neither is looked for
  // At a return to `stop`: whether the run went on in place as a new run (given the
  // instructions the chain ran for the old one; the new run's stop, entry and budget are
  // set here), and then whether the new run's first yield point yields. Null: never.
  bool (*reenter)(void* run, ChainRules& rules, uint64_t ran);
  uint64_t budget;
  bool (*yields)(void* run);
  void* run;
  // Set by `reenter`: this chain went on in place before and ran only quiet blocks since
  // (`reentered`), and the latest re-entry was such a one (`again`), whose yield point need
  // not be asked (see reenter_in_place).
  bool reentered;
  bool again;
};

// Writes the view's registers (and, when `banks`, the banked ones) into g_cpu.
inline void write_back(const InterpCpu& cpu, bool banks) {
  using namespace velmora;
  std::memcpy(g_cpu.R, cpu.R, sizeof g_cpu.R);
  g_cpu.cpsr = bridge_cpsr_compose(cpu);
  if (banks) bridge_cpu_from_interpreter(cpu, g_cpu);
}

// One instruction of a block (x.cycles gets its cost added).
[[gnu::always_inline]] inline uint8_t run_op(const BlockOp& op, InterpCpu& cpu, BlockContext& x) {
  return op.run(cpu, op, x);
}

// Cost 11.5 host/guest insns on cpu_bench by its own lines (4.1 of them the indirect call), handlers aside (bench_native 60 bridge under callgrind, a -g build).
// Runs at most n instructions of the block and returns how many ran, the last one's result
// in `result`. The block ends early after a store outside work RAM or into its own code,
// and, when the whole block may not run before the next event, after an instruction whose
// cycles reach it.
[[gnu::always_inline]] inline uint32_t run_block_ops(const Block& block, uint32_t n, InterpCpu& cpu, BlockBus& mem,
                                                     BlockContext& x, uint8_t& result, uint32_t miss_pc) {
  using namespace velmora;
  const BlockOp* op = block.ops;
  uint8_t r;
  if (n == block.count && mem.room_for(block.max_cycles)) {
    // The whole block runs before the next event: no instruction can reach it, and only
    // the last one can leave the block or fail to execute; the op after it ends the loop.
    for (;;) {
      r = run_op(*op, cpu, x);
      ++op;
      if (r == kInterpNext) [[likely]]
        continue;
      if (r != kBlockOpStored) break;
      if (mem.touched() || !block_valid(block)) {
        r = kInterpNext;
        break;
      }
    }
    if (r == kBlockOpEnd) {
      --op;
      r = kInterpNext;
    }
  } else {
    const BlockOp* const end = op + n;
    for (;;) {
      r = run_op(*op, cpu, x);
      ++op;
      if (r == kBlockOpStored) {
        r = kInterpNext;
        if (!block_valid(block)) break;
      }
      if (r != kInterpNext || op == end || mem.touched() || mem.at_event()) break;
    }
  }
  result = r;
  const uint32_t i = uint32_t(op - block.ops);
  if (r >= kInterpUndefined) [[unlikely]] {
    write_back(cpu, false);
    bridge_report_unexecutable(r, block.ops[i - 1].pc, block.insns[i - 1].raw, false, miss_pc);
  }
  return i;
}

// After a block that was not quiet: g_cpu written back, the SWI entered or the exception
// return noted, the clock charged with the full tick.
void finish_loud_block(ChainResult& out, const BlockOp& last, uint8_t old_mode, bool banks, InterpCpu& cpu,
                       BlockBus& mem, BridgeView& view, uint32_t last_cycles) {
  using namespace velmora;
  write_back(cpu, banks);
  out.quiet = false;
  if (out.result == kInterpSwi) {
    // The SWI entry charges its own cycles; the instructions before it are paid first.
    mem.take_back(last_cycles);
    mem.settle("bridge");
    g_cpu.R[15] = last.next_pc;
    view.fresh = false;  // the SWI entry and its handler rewrite g_cpu
    runtime_swi(last.insn->imm);
    return;
  }
  if (out.result == kInterpExceptionReturn) runtime_note_irq_return(old_mode);
  out.quiet = mem.settle("bridge") && !banks && !mem.touched();
}

// Generated or healed code at the next block's address (the run's own tests stop there).
inline bool code_at(const ChainRules& rules, uint32_t pc, bool thumb) {
  return pc != rules.miss_pc && ((rules.look_for_native && velmora::runtime_has_native_entry(pc, thumb)) ||
                                 (rules.look_for_heals && g_miss.has_healed(pc, thumb)));
}

// The run's stop tests after a quiet block that can meet one (its last instruction returns or
// is a short loop's back-edge, or the budget is spent): true when the chain ends here. At a
// return to `stop` the run may go on in place as a new run, whose count and budget start
// over; a back-edge is offered to the idle-loop elision.
[[gnu::always_inline]] inline bool quiet_block_stops(ChainResult& out, const BlockOp& last, uint8_t last_flags,
                                                     InterpCpu& cpu, BlockBus& mem, uint64_t& budget_left,
                                                     ChainRules& rules) {
  using namespace velmora;
  mem.settle_quiet();  // falls short of the event: only moves the clock
  const bool returned = out.result == kInterpPcWritten && (last_flags & kBlockInsnReturns);
  if (budget_left == 0 || (returned && rules.stop_applies && (cpu.R[15] & ~1u) == rules.stop)) {
    out.last = RanInsn{last.pc, last.target, last.type, last_flags};
    write_back(cpu, false);
    if (budget_left == 0 || !rules.reenter || !rules.reenter(rules.run, rules, out.ran)) return true;
    // Gone on in place: the new run counts from here and asks its yield point first.
    budget_left = rules.budget;
    out.ran = 0;
    if (!rules.again && rules.yields(rules.run)) {
      out.yielded = true;
      return true;
    }
  }
  if ((last_flags & kBlockInsnBackedge) && out.result == kInterpPcWritten && g_idle_elision_enabled &&
      bridge_backedge_repeats(last.target, cpu.R, bridge_cpsr_compose(cpu))) {
    write_back(cpu, false);
    runtime_idle_backedge(last.target);
    rules.reentered = false;  // the elision may have moved the clock past hardware events
  }
  return false;
}

// Cost 8.8 host/guest insns on cpu_bench by its own lines, 2.8 in its stop tests, 9.4 in the bus, cache and step it inlines (bench_native 60 bridge under callgrind, a -g build).
// Runs blocks from `block` on, with the same effects as running their instructions one at a
// time through bridge_step. Inside a block the clock is charged before every access outside
// work RAM, and the block ends after such an access, at the next hardware event, after a
// store that changed its own code, and at the budget. A block that only moved the clock and
// the registers ("quiet") is charged inline and followed at once by the next one: nothing it
// did can have changed a yield answer, the block permission or an interrupt request, and
// g_cpu's registers are written back only when the chain ends (only R15 and the T bit are
// read meanwhile, by the memory accessors). The chain ends after a block that is not quiet
// (charged with the full tick, SWI entered, exception return noted), at a return to `stop`,
// at the budget, before generated code and where no block can be had.
ChainResult run_chain(const Block* block, BridgeView& view, gba::GbaBus& bus, BlockBus& mem, BlockCache& blocks,
                      uint64_t budget_left, ChainRules& rules) {
  using namespace velmora;
  bridge_view_sync(view);
  InterpCpu& cpu = view.cpu;
  bus.bios_readable = 0;
  ChainResult out{kInterpNext, 0, {}, false, false, false};
  BlockContext& x = mem.begin();  // a quiet block leaves nothing owed or touched for the next
  const bool look_for_code = rules.look_for_native || rules.look_for_heals;
  for (;;) {
    // Only a block's last instruction can change the mode or the instruction set: one that
    // banks, an exception return or SWI (results above kInterpPcWritten), or a BX.
    const uint8_t old_mode = cpu.mode;
    [[maybe_unused]] const bool old_thumb = cpu.thumb;
    const uint32_t n = budget_left < block->count ? uint32_t(budget_left) : block->count;
    const uint32_t i = run_block_ops(*block, n, cpu, mem, x, out.result, rules.miss_pc);
    const uint8_t last_flags = block->flags[i - 1];
    out.ran += i;
    budget_left -= i;
    const BlockOp& last = block->ops[i - 1];
    if (out.result == kInterpNext) cpu.R[15] = last.next_pc;
    else if (last_flags & kBlockInsnExchanges) g_cpu.cpsr = bridge_cpsr_compose(cpu);  // the accessors read the T bit
    const bool banks = (last_flags & kBlockInsnBanks) != 0;
    VELMORA_INVARIANT(banks || (out.result <= kInterpPcWritten && cpu.mode == old_mode &&
                                (cpu.thumb == old_thumb || (last_flags & kBlockInsnExchanges))));

    // A quiet block's cycles stay owed until something reads the clock (the stop tests, the
    // idle elision, the chain's end; an access outside work RAM pays first): nothing in a
    // quiet block reads it, and the blocks after it run only while the whole count falls
    // short of the next event.
    if (banks || mem.touched() || mem.at_event()) {
      out.last = RanInsn{last.pc, last.target, last.type, last_flags};  // before the charge rebuilds blocks
      finish_loud_block(out, last, old_mode, banks, cpu, mem, view, x.last);
      return out;
    }
    // A quiet block: the stop tests of the run for it, then the next block.
    out.quiet = true;
    if (budget_left == 0 || (last_flags & (kBlockInsnReturns | kBlockInsnBackedge))) [[unlikely]]
      if (quiet_block_stops(out, last, last_flags, cpu, mem, budget_left, rules)) return out;
    const bool t = cpu.thumb;
    const uint32_t next_pc = cpu.R[15] & (t ? ~1u : ~3u);
    const Block* next = look_for_code && code_at(rules, next_pc, t) ? nullptr : block_cache_get(blocks, bus, next_pc, t);
    if (!next) {
      mem.settle_quiet();
      out.last = RanInsn{last.pc, last.target, last.type, last_flags};
      write_back(cpu, false);
      out.tail_done = true;
      return out;
    }
    block = next;
  }
}

// One run's fixed facts and its count. A top-level run re-entered in place (see
// reenter_in_place) starts over as the run the dispatcher would have started.
struct Run {
  uint32_t pc = 0;              // where the run began (bit 0 clear)
  uint32_t stop = 0;            // the return that ends it
  bool caller_budget = false;
  uint64_t limit = 0;           // instructions before the budget is spent
  uint64_t fatal_budget = 0;
  CallStackCopy saved;          // the call-return stack at entry
  uint32_t handler_depth = 0;   // the interrupt handler it runs in, or 0
  bool irq_run = false;         // runs to that handler's return
  bool exception_run = false;   // runs to an exception return
  bool look_for_native = false; // ends before generated (or healed) code
  bool have_native = false;     // there are dispatch tables
  bool healing = false;         // self-heal is running: healed code may wait at a branch target
  bool may_reenter = false;     // a return to `stop` may go on in place
  uint64_t count = 0;           // instructions of this run
  uint64_t earlier = 0;         // of the runs before the latest re-entry in place
};

// What the loop keeps from step to step.
struct Loop {
  gba::GbaBus* bus;
  BlockBus mem;
  DecodeCache& cache;
  BlockCache& blocks;
  BridgeView view;
  YieldFilter filter;
  bool quiet;  // the last step was a quiet block: the yield point has nothing to ask
};

// What one step ran.
struct StepOut {
  uint8_t r;            // the last instruction's result
  RanInsn last;
  bool tail_done;       // its back-edge was already offered
  bool yielded;         // it went on in place and the new run's yield point yielded
  uint64_t yields_before;
};

// The stop of a top-level run: LR, with the once-per-PC notice of the miss registry (`noted`:
// the registry saw this PC at top level for the first time).
[[gnu::noinline]] void top_level_notice(uint32_t pc, uint32_t stop) {
  if (common::env_switch_on(kSelfHealVerbose))
    std::fprintf(stderr,
                 "runtime_arm: SELF-HEAL bridge entered at top level (empty call-return stack) for pc=0x%08X; "
                 "LR=0x%08X (fallback stop) - will heal to the next static entry. [logged once/PC; see exit "
                 "miss-report for counts]\n",
                 pc, stop);
}

inline uint32_t top_level_stop(uint32_t pc, bool noted) {
  const uint32_t stop = g_cpu.R[14] & ~1u;
  if (noted) [[unlikely]]
    top_level_notice(pc, stop);
  return stop;
}

Run run_begin(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget, uint64_t fatal_budget) {
  using namespace velmora;
  Run run;  // the saved entries past the depth stay unset: a run starts often
  run.pc = pc;
  run.caller_budget = budget != 0;
  run.limit = run.caller_budget ? budget : fatal_budget;
  run.fatal_budget = fatal_budget;
  run.saved.depth = runtime_call_stack_depth();
  if (stop_pc != 0)
    run.stop = stop_pc & ~1u;
  else if (run.saved.depth != 0)
    run.stop = runtime_call_stack_entries()[run.saved.depth - 1] & ~1u;
  else
    run.stop = top_level_stop(pc, g_miss.note_top_level(pc, thumb));
  // Inside an interrupt handler the run belongs to runtime_irq's loop: it ends when the
  // handler returns, never later, so no instruction of the interrupted code runs here.
  run.handler_depth = g_runtime_irq_depth;
  run.irq_run = run.handler_depth != 0 && stop_pc == 0;
  // Likewise a run that starts in an exception mode (a SWI handler entered underneath
  // bridged or native code) ends at the exception return: what follows is its caller's.
  run.exception_run = stop_pc == 0 && !runtime_mode_is_user_or_system(g_cpu.cpsr);
  if (run.saved.depth != 0)
    std::memcpy(run.saved.entries, runtime_call_stack_entries(), run.saved.depth * sizeof(uint32_t));
  run.look_for_native = run.saved.depth == 0 || run.irq_run;
  run.have_native = !runtime_dispatch_tables_empty();
  run.healing = g_miss.healing();
  // What the dispatcher's own call does: its next dispatch would start a run of this kind.
  run.may_reenter = stop_pc == 0 && run.saved.depth == 0 && run.handler_depth == 0 && !run.exception_run &&
                    !run.caller_budget && fatal_budget == kBridgeDefaultBudget && !run.healing &&
                    g_miss.may_reenter();
  return run;
}

// Whether nothing would take the slice's next dispatch from the miss path: no lockstep,
// interpretation hook or predicate, RAM-code hook, redirect, trace, forced interpretation,
// diverted time, interrupt handler, break address, halt, entry hook, pushed return or
// exception mode.
bool next_dispatch_misses(const gba::GbaBus& bus) {
  using namespace velmora;
  return !(g_runtime_lockstep || g_runtime_interp_hook || g_runtime_ram_code_hook || g_runtime_redirect_pending ||
           g_runtime_trace_enabled || g_runtime_force_interp || g_runtime_divert_cycles || g_runtime_irq_depth != 0 ||
           runtime_stop_pc() != 0 || bus.io.halt_requested || function_entry_hooks_active() ||
           runtime_call_stack_depth() != 0 || !runtime_mode_is_user_or_system(g_cpu.cpsr));
}

// A return to `stop` at top level, where leaving would end the slice only for the next one
// to dispatch here again and miss: nothing can take the dispatch (no hook, redirect, trace,
// generated or healed code), nothing asks to see the slice end (the slice's driver says
// so, and counts the slice; a routine the host calls between slices runs with diverted time
// and a pushed return, and never gets here), and the new run would neither meet empty RAM
// nor a yield the loop cannot ask for. The run goes on in place as that new run: the miss path's records
// (the miss, the top-level notice, the bridged count) are made as leaving and re-entering
// make them.
// `again`: the run went on in place before and only quiet blocks ran since, with nothing
// asked of the runtime from another thread. Those blocks touched nothing outside work RAM,
// met no hardware event and changed no mode, so the switches, hooks, halt and interrupt
// state tested here, the slice driver's inputs but its count, and the yield point's answer
// are what they were then; only what depends on the new address is asked again.
[[gnu::always_inline]] inline bool reenter_in_place(Run& run, Loop& loop, bool again) {
  using namespace velmora;
  if (!run.may_reenter) return false;
  const uint32_t next = g_cpu.R[15] & ~1u;
  const bool thumb = (g_cpu.cpsr & kCpsrThumb) != 0;
  if (!again && !next_dispatch_misses(*loop.bus)) return false;
  if ((run.have_native && runtime_has_native_entry(next, thumb)) || runtime_healed_row(next, thumb ? 1u : 0u) ||
      ram_is_empty(*loop.bus, next))
    return false;
  const RuntimeSliceEndHook hook = g_runtime_slice_end_hook;
  if (!hook.ended || !hook.ended(hook.context, again)) return false;
  // The run that returned ends, the dispatch misses, and the new run starts.
  loop.bus->bios_readable = g_cpu.R[15] < 0x4000u ? 1 : 0;
  const bool noted = g_miss.reentered(next, thumb, run.count, again);
  run.earlier += run.count;
  run.count = 0;
  run.pc = next;
  run.stop = top_level_stop(next, noted);
  return true;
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

// Cost 0.1 host/guest insns on cpu_bench (bench_native 60 bridge under callgrind): a re-entry after quiet blocks does not ask it.
// The yield point generated code has before every instruction. Inside a handler the answer
// cannot be acted on (runtime_irq would only dispatch the handler again), so the run goes on
// to the handler's return; the question is still asked for its side effects (the BIOS
// latch). Nothing a block runs can change the answer before its last instruction, so asking
// before each block asks before each instruction; after a quiet block neither the answer
// nor the block permission can have changed, so the next block runs without asking again.
// (A stop asked for from another thread is seen at the latest at the next hardware event,
// within a scanline.)
[[gnu::always_inline]] inline bool yield_point(Run& run, Loop& loop) {
  using namespace velmora;
  for (;;) {
    if (bridge_should_yield(loop.filter, *loop.bus) && run.handler_depth == 0) {
      ++g_bridge_yields;
      return true;
    }
    // A halt inside a handler: the CPU waits here until an enabled interrupt is requested
    // (one taken then is entered in place), a frame at most per wait, and each wait is a
    // step of the handler, as in runtime_irq's loop.
    if (run.handler_depth == 0 || !loop.bus->io.halt_requested) return false;
    if (run_steps_left(run.handler_depth, 1) == 0 || runtime_halt_wait(kCyclesPerFrame, true) == 0)
      return false;
    count_handler_steps(run.handler_depth, 1);
  }
}

// The block at g_cpu's PC in its state, or null where none can be had.
inline const Block* block_at_pc(Loop& loop) {
  using namespace velmora;
  const bool t = (g_cpu.cpsr & kCpsrThumb) != 0;
  return block_cache_get(loop.blocks, *loop.bus, g_cpu.R[15] & (t ? ~1u : ~3u), t);
}

// What a chain asks of its run when it reaches the stop (see ChainRules).
struct RunAndLoop {
  Run* run;
  Loop* loop;
};

// Cost 4.9 host/guest insns on cpu_bench with the re-entry inlined, 4.6 more in the records and the slice answer (bench_native 60 bridge under callgrind).
bool chain_reenter(void* p, ChainRules& rules, uint64_t ran) {
  using namespace velmora;
  Run& run = *static_cast<RunAndLoop*>(p)->run;
  const bool again = rules.reentered && g_runtime_attention.load(std::memory_order_relaxed) == 0;
  run.count += ran;
  const bool gone_on = reenter_in_place(run, *static_cast<RunAndLoop*>(p)->loop, again);
  run.count -= gone_on ? 0 : ran;  // the chain's caller counts them
  rules.stop = run.stop;
  rules.miss_pc = run.pc;
  rules.budget = run.limit + 1 - run.count;
  rules.reentered = gone_on;
  // The yield point answers as before unless the new address is the BIOS's (its filter
  // asks again there).
  rules.again = gone_on && again && run.pc >= 0x4000u;
  return gone_on;
}

bool chain_yields(void* p) {
  const RunAndLoop& rl = *static_cast<RunAndLoop*>(p);
  return yield_point(*rl.run, *rl.loop);
}

// The op step: a chain of blocks where blocks may run, else one instruction on the exact path,
// within `steps_left` instructions.
StepOut op_step(Run& run, Loop& loop, const Block* block, uint64_t steps_left) {
  StepOut s{};
  s.yields_before = g_bridge_yields;
  if (block) {
    RunAndLoop rl{&run, &loop};
    ChainRules rules{run.stop, !run.irq_run, run.look_for_native && run.have_native,
                     run.look_for_native && run.healing, run.pc,
                     run.may_reenter ? &chain_reenter : nullptr, 0, &chain_yields, &rl, false, false};
    const ChainResult c = run_chain(block, loop.view, *loop.bus, loop.mem, loop.blocks, steps_left, rules);
    run.count += c.ran;
    count_handler_steps(run.handler_depth, c.ran);
    s.r = c.result;
    s.last = c.last;
    s.tail_done = c.tail_done;
    s.yielded = c.yielded;
    loop.quiet = c.quiet;
  } else {
    s.r = bridge_step(loop.view, *loop.bus, loop.mem, loop.cache, "bridge", false, run.pc, &s.last, true);
    ++run.count;
    count_handler_steps(run.handler_depth, 1);
    loop.quiet = false;
  }
  return s;
}

// The run's budget: a caller's ends the run, the default one is fatal.
std::optional<BridgeStop> budget_spent(const Run& run) {
  if (run.count <= run.limit) return std::nullopt;
  if (run.caller_budget) return BridgeStop::kBudget;
  std::fprintf(stderr,
               "runtime_arm: SELF-HEAL bridge for 0x%08X exceeded %llu instructions without returning to "
               "stop_pc=0x%08X (current pc=0x%08X). Aborting rather than spinning silently.\n",
               run.pc, static_cast<unsigned long long>(run.fatal_budget), run.stop, g_cpu.R[15]);
  bridge_fatal();
}

// The stop-reason step: the tests after each step, in their order; none when the run goes on.
std::optional<BridgeStop> stop_reason(Run& run, Loop& loop, const StepOut& s) {
  using namespace velmora;
  // A SWI handler bridged underneath that yielded: give the yield to our caller too.
  if (s.r == kInterpSwi && g_bridge_yields != s.yields_before && run.handler_depth == 0) return BridgeStop::kYield;
  const uint32_t next = g_cpu.R[15] & ~1u;
  if ((run.handler_depth != 0 && g_runtime_irq_returned_depth == run.handler_depth &&
       g_runtime_irq_depth == run.handler_depth) ||
      (run.exception_run && s.r == kInterpExceptionReturn))
    return BridgeStop::kHandlerReturn;
  // Only a return reaches the stop address: a plain branch or a call that lands on it
  // (a `b .` loop sitting on LR, say) goes on here instead of through the dispatcher.
  const bool returned =
      s.r == kInterpExceptionReturn || (s.r == kInterpPcWritten && (s.last.flags & kBlockInsnReturns));
  if (!run.irq_run && next == run.stop && returned) return BridgeStop::kStopAddress;
  if (run.look_for_native && next != run.pc) {
    const bool thumb = (g_cpu.cpsr & kCpsrThumb) != 0;
    if (run.have_native && runtime_has_native_entry(next, thumb)) return BridgeStop::kNativeEntry;
    // A branch into a function self-heal has compiled: the dispatcher runs it natively.
    if (run.healing && s.r == kInterpPcWritten && g_miss.has_healed(next, thumb)) return BridgeStop::kNativeEntry;
  }
  if (const auto spent = budget_spent(run)) return spent;
  if (s.r == kInterpPcWritten && !s.tail_done) bridge_note_backedge(s.last);
  if (function_entry_hooks_active()) {
    bridge_view_invalidate(loop.view);  // a declining hook restores g_cpu, a taker may change it
    if (gba_mod_function_entry(g_cpu.R[15], (g_cpu.cpsr & kCpsrThumb) ? 1 : 0, &g_cpu)) return BridgeStop::kHook;
  }
  return std::nullopt;
}

BridgeOutcome run_end(Run& run, Loop& loop, BridgeStop why) {
  g_miss.add_bridged(run.count);
  const uint64_t total = run.earlier + run.count;
  if (why == BridgeStop::kBudget) return {why, total};
  loop.bus->bios_readable = g_cpu.R[15] < 0x4000u ? 1 : 0;
  // The return the run performed consumes its entry; whatever the bridged code left above
  // it is dropped. A yield has not returned yet and leaves the stack alone.
  if ((why == BridgeStop::kStopAddress || why == BridgeStop::kHook) && run.saved.depth != 0 && !run.irq_run)
    velmora::runtime_call_stack_restore(run.saved.entries, run.saved.depth - 1);
  return {why, total};
}

gba::GbaBus& bridge_bus(uint32_t pc) {
  gba::GbaBus* const bus = velmora::runtime_active_bus();
  if (!bus) {
    std::fprintf(stderr, "runtime_arm: bridge interpret for pc=0x%08X with no active bus — cannot bridge.\n", pc);
    bridge_fatal();
  }
  return *bus;
}

}  // namespace

// Cost 25.8 host/guest insns on cpu_bench with its steps inlined, 69.9 the whole run (bench_native 60 bridge under callgrind).
BridgeOutcome bridge_run(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget, uint64_t fatal_budget) {
  using namespace velmora;
  pc &= ~1u;
  gba::GbaBus& bus = bridge_bus(pc);
  Run run = run_begin(pc, thumb, stop_pc, budget, fatal_budget);
  if (ram_is_empty(bus, pc)) {
    std::fprintf(stderr,
                 "runtime_arm: dispatch into empty RAM pc=0x%08X — treating as empty subroutine, return to "
                 "stop_pc=0x%08X\n",
                 pc, run.stop);
    g_cpu.R[15] = run.stop;
    if (run.saved.depth != 0) runtime_call_stack_restore(run.saved.entries, run.saved.depth - 1);
    return {BridgeStop::kEmptyRam, 0};
  }
  g_cpu.R[15] = pc;
  g_cpu.cpsr = thumb ? (g_cpu.cpsr | kCpsrThumb) : (g_cpu.cpsr & ~kCpsrThumb);
  runtime_attention_refresh();  // a caller may have set a switch directly

  Loop loop{&bus, BlockBus(&bus), bridge_decode_cache(), bridge_block_cache(), {}, {}, false};
  loop.view.fresh = false;
  if (function_entry_hooks_active() && gba_mod_function_entry(pc, thumb ? 1 : 0, &g_cpu))
    return run_end(run, loop, BridgeStop::kHook);
  for (;;) {
    const Block* block = loop.quiet ? block_at_pc(loop) : nullptr;
    if (!block) {
      if (yield_point(run, loop)) return run_end(run, loop, BridgeStop::kYield);
      if (blocks_allowed(bus)) block = block_at_pc(loop);
    }
    const uint64_t steps_left = run_steps_left(run.handler_depth, run.limit + 1 - run.count);
    if (steps_left == 0) return run_end(run, loop, BridgeStop::kHandlerLimit);
    const StepOut s = op_step(run, loop, block, steps_left);
    if (s.yielded) return run_end(run, loop, BridgeStop::kYield);
    const std::optional<BridgeStop> why = stop_reason(run, loop, s);
    if (!why) continue;
    if (*why == BridgeStop::kStopAddress && reenter_in_place(run, loop, false)) {
      loop.quiet = false;  // the new run asks its yield point first
      continue;
    }
    return run_end(run, loop, *why);
  }
}
int runtime_interpreter_bridge(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget) {
  return bridge_run(pc, thumb, stop_pc, budget).stop == BridgeStop::kBudget ? 0 : 1;
}

}  // namespace armv4t
