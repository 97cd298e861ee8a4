#include "runtime/interrupts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/env.h"
#include "common/invariant.h"
#include "common/ring.h"
#include "gba/bus.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/yield.h"

namespace velmora {

uint32_t g_runtime_irq_depth = 0;
uint32_t g_runtime_irq_returned_depth = 0;
uint32_t g_runtime_irq_inline_depth = 0;
bool g_runtime_tick_resumes_from_cpu = false;
uint64_t g_runtime_irq_entries = 0;
uint64_t g_runtime_irq_max_depth = 0;
RuntimeSwiHook g_runtime_swi_hook = nullptr;

namespace {

common::Ring<IrqLogEntry, kIrqLogSize> g_irq_log;
common::Ring<SwiLogEntry, kSwiLogSize> g_swi_log;
int g_swi_log_state = -1;  // -1 unread, 0 off, 1 on
int64_t g_abort_depth = -1;  // -1 unread, 0 off
// Whether the last runtime_irq to return left its handler abandoned.
bool g_last_irq_abandoned = false;

// Without storage the record is dropped; the next interrupt tries again.
void irq_log_append(const IrqLogEntry& e) { g_irq_log.push(e); }

void swi_log_append(const SwiLogEntry& e) {
  if (g_swi_log_state < 0) g_swi_log_state = common::env_is_set("VELMORA_SWI_LOG") ? 1 : 0;
  if (!g_swi_log_state) return;
  if (!g_swi_log.push(e)) g_swi_log_state = 0;
}

// Steps the outermost handler of runtime_irq's loops has taken toward its limit, its nested
// handlers' included.
uint64_t g_handler_steps = 0;

// One step of the interrupt handler: forced interpretation when asked, else native. A
// forced step counts itself; a dispatch counts whatever the bridge or healed code it reached
// counted, and one step when that was nothing (generated code).
void irq_step(uint32_t pc, bool thumb) {
  if (g_runtime_force_interp || (g_runtime_interp_hook && g_runtime_interp_hook(pc & ~1u, thumb))) {
    const RuntimeToolkit& tk = runtime_toolkit();
    if (!tk.force_interpret) {
      std::fprintf(stderr,
                   "runtime_irq: interpretation requested at pc=0x%08X but no interpreter is "
                   "installed\n",
                   pc);
      runtime_trace_dump(96);
      std::fflush(stderr);
      std::abort();
    }
    runtime_irq_handler_count(1);
    tk.force_interpret();
    return;
  }
  const uint64_t before = g_handler_steps;
  runtime_dispatch(pc);
  if (g_handler_steps == before) runtime_irq_handler_count(1);
}

void enter_exception(uint32_t mode, uint32_t bank, uint32_t lr, uint32_t vector) {
  const uint32_t old = g_cpu.cpsr;
  const uint32_t next = (old & ~(kCpsrModeMask | kCpsrThumb)) | mode | kCpsrIrqDisable;
  runtime_switch_bank(old, next);
  g_cpu.cpsr = next;
  g_cpu.spsr_bank[bank] = old;
  g_cpu.R[14] = lr;
  g_cpu.R[15] = vector;
  // The branch to the vector refills the pipeline.
  runtime_tick(kExceptionEntryCycles);
}

}  // namespace

void runtime_irq(uint32_t ret) {
  // Every caller asks runtime_irq_level_available first: the host stack holds the levels.
  VELMORA_INVARIANT(g_runtime_irq_depth < kIrqHostDepthLimit);
  const uint32_t depth = ++g_runtime_irq_depth;
  ++g_runtime_irq_entries;
  if (depth > g_runtime_irq_max_depth) g_runtime_irq_max_depth = depth;

  if (g_abort_depth < 0) {
    const auto v = common::env_i64_decimal("VELMORA_ABORT_ON_IRQ_DEPTH");
    g_abort_depth = (v && *v > 0) ? *v : 0;
  }
  if (g_abort_depth > 0 && int64_t(depth) >= g_abort_depth) {
    std::fprintf(stderr, "runtime_irq: nesting depth %u reached (entries=%llu) ret=0x%08X cpsr=0x%08X\n",
                 depth, static_cast<unsigned long long>(g_runtime_irq_entries), ret, g_cpu.cpsr);
    runtime_trace_dump(160);
    std::fflush(stderr);
    std::abort();
  }

  const uint32_t r0 = g_cpu.R[0], r1 = g_cpu.R[1], r2 = g_cpu.R[2], r3 = g_cpu.R[3],
                 r12 = g_cpu.R[12];
  const uint32_t src = uint32_t(bus_read_u16(0x04000200u)) & uint32_t(bus_read_u16(0x04000202u));
  if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_IRQ, ret, src, g_cpu.cpsr, depth);
  irq_log_append(IrqLogEntry{g_runtime_cycles, src, ret, g_cpu.cpsr, g_runtime_irq_from_halt});

  enter_exception(kModeIrq, 2, ret + 4, kIrqVector);

  const uint32_t saved_floor = g_runtime_call_floor;
  const uint32_t saved_returned = g_runtime_irq_returned_depth;
  const uint32_t saved_inline = g_runtime_irq_inline_depth;
  g_runtime_call_floor = g_runtime_call_depth;
  g_runtime_irq_returned_depth = 0;
  g_runtime_irq_inline_depth = 0;

  if (LockstepContext* ls = g_runtime_lockstep) {
    if (ls->continuation_count >= sizeof ls->continuations / sizeof ls->continuations[0])
      throw std::logic_error("IRQ continuation stack overflow");
    ls->continuations[ls->continuation_count++] =
        LockstepIrqContinuation{r0, r1, r2, r3, r12, saved_floor, g_runtime_call_depth, saved_returned};
    runtime_yield_to_dispatcher();
    return;
  }

  // A level nested under another counts toward the outer handler's limit as well: under the
  // interpreter the nested handler runs inside the outer one's loop, so its steps are the
  // outer handler's steps. (Counted apart, each level generated code nests would start a
  // fresh limit: a handler that re-enters itself with interrupts on, levels deep, and never
  // returns would run its limit once per level, every time.)
  if (depth == 1) g_handler_steps = 0;
  irq_step(kIrqVector, false);
  bool abandoned = false;
  while (g_runtime_irq_returned_depth != depth) {
    if (runtime_irq_handler_room() == 0) {
      std::fprintf(stderr,
                   "runtime_irq: handler at depth %u did not iret after %u dispatches (R15=0x%08X, "
                   "cpsr=0x%08X) — abandoning\n",
                   depth, kIrqHandlerStepLimit, g_cpu.R[15], g_cpu.cpsr);
      runtime_trace_dump(160);
      abandoned = true;
      break;
    }
    // A halt inside the handler: the handler's code gave control back at its halt, and the
    // CPU stays there until an enabled interrupt is requested.
    if (g_runtime_bus && g_runtime_bus->io.halt_requested && runtime_halt_wait(kCyclesPerFrame, false) != 0) {
      runtime_irq_handler_count(1);
      continue;
    }
    irq_step(g_cpu.R[15], (g_cpu.cpsr & kCpsrThumb) != 0);
  }
  g_last_irq_abandoned = abandoned;

  // Each nested level has put back the depth it took, and the handler's returns stopped at
  // the floor it was given.
  VELMORA_INVARIANT(g_runtime_irq_depth == depth);
  VELMORA_INVARIANT(g_runtime_call_depth >= g_runtime_call_floor);
  --g_runtime_irq_depth;
  g_cpu.R[2] = r2;
  g_cpu.R[3] = r3;
  g_cpu.R[12] = r12;
  g_cpu.R[0] = r0;
  g_cpu.R[1] = r1;
  g_runtime_irq_returned_depth = saved_returned;
  g_runtime_irq_inline_depth = saved_inline;
  g_runtime_call_floor = saved_floor;
}

uint64_t runtime_irq_handler_room() {
  if (g_runtime_irq_depth == 0) return UINT64_MAX;
  return g_handler_steps < kIrqHandlerStepLimit ? kIrqHandlerStepLimit - g_handler_steps : 0;
}

void runtime_irq_handler_count(uint64_t steps) {
  if (g_runtime_irq_depth != 0) g_handler_steps += steps;
}

bool runtime_irq_handler_take_step() {
  if (runtime_irq_handler_room() == 0) return false;
  runtime_irq_handler_count(1);
  return true;
}

bool runtime_irq_level_available() {
  if (g_runtime_irq_depth >= kIrqHostDepthLimit) return false;
  const LockstepContext* ls = g_runtime_lockstep;
  return !ls || ls->continuation_count < sizeof ls->continuations / sizeof ls->continuations[0];
}

void runtime_take_irq(bool resumes_from_cpu) {
  // Taken in place only while the handler the interpreter runs is still running. Once the
  // instruction just run was that handler's return, the CPU is back in the interrupted code
  // and runtime_irq's loop ends after it: an entry made in place there would be dropped with
  // the loop (its registers restored over the new handler's, its depth forgotten), so the
  // interrupt gets a loop of its own, as it does under native code.
  const bool handler_returned = g_runtime_irq_returned_depth == g_runtime_irq_depth && g_runtime_irq_inline_depth == 0;
  if (g_runtime_irq_depth == 0 || !resumes_from_cpu || g_runtime_lockstep || handler_returned) {
    if (!runtime_irq_level_available()) return;
    runtime_irq(g_cpu.R[15]);
    // An abandoned handler leaves the CPU where its code was, and the interrupted code goes
    // on from there, as the interpreter goes on from g_cpu: generated code, whose own flow
    // would go on with the interrupted function, gives control back to the dispatcher.
    if (g_last_irq_abandoned && !resumes_from_cpu) runtime_resume_through_dispatcher(g_cpu.R[15]);
    return;
  }
  // A nested interrupt under the interpreter: the exception entry alone, as the console does
  // it; the interpreter runs the handler from the vector in the loop it is in and the
  // handler's return comes back to the instruction after this one.
  const uint32_t ret = g_cpu.R[15];
  ++g_runtime_irq_inline_depth;
  ++g_runtime_irq_entries;  // also tells the interpreter that g_cpu was rewritten
  const uint64_t depth = uint64_t(g_runtime_irq_depth) + g_runtime_irq_inline_depth;
  if (depth > g_runtime_irq_max_depth) g_runtime_irq_max_depth = depth;
  const uint32_t src = uint32_t(bus_read_u16(0x04000200u)) & uint32_t(bus_read_u16(0x04000202u));
  if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_IRQ, ret, src, g_cpu.cpsr, uint32_t(depth));
  irq_log_append(IrqLogEntry{g_runtime_cycles, src, ret, g_cpu.cpsr, g_runtime_irq_from_halt});
  enter_exception(kModeIrq, 2, ret + 4, kIrqVector);
}

namespace {

// An exception return from IRQ mode ends the innermost handler: one taken in place, else
// the one runtime_irq's loop waits for.
void note_handler_return() {
  if (g_runtime_irq_inline_depth != 0) {
    --g_runtime_irq_inline_depth;
    return;
  }
  g_runtime_irq_returned_depth = g_runtime_irq_depth;
}

}  // namespace

void runtime_exception_return(uint32_t target) {
  const uint32_t old = g_cpu.cpsr;
  if (runtime_mode_is_user_or_system(old)) {
    g_cpu.R[15] = target & ((old & kCpsrThumb) ? ~1u : ~3u);
    return;
  }
  const uint32_t next = g_cpu.spsr_bank[runtime_bank_index(old)] & kCpsrImplemented;
  runtime_save_bank(runtime_bank_index(old), old);
  g_cpu.cpsr = next;
  runtime_load_bank(runtime_bank_index(next), next);
  // The fetch ignores the low address bits of the state returned to.
  g_cpu.R[15] = target & ((next & kCpsrThumb) ? ~1u : ~3u);
  if ((old & kCpsrModeMask) != kModeIrq) return;
  note_handler_return();
  if (LockstepContext* ls = g_runtime_lockstep) {
    if (ls->continuation_count == 0) throw std::logic_error("IRQ return without continuation");
    const LockstepIrqContinuation c = ls->continuations[--ls->continuation_count];
    g_cpu.R[0] = c.r0;
    g_cpu.R[1] = c.r1;
    g_cpu.R[2] = c.r2;
    g_cpu.R[3] = c.r3;
    g_cpu.R[12] = c.r12;
    g_runtime_call_depth = c.call_depth <= kCallStackCapacity ? c.call_depth : kCallStackCapacity;
    g_runtime_call_floor = c.call_floor;
    g_runtime_irq_returned_depth = c.irq_returned_depth;
    if (g_runtime_irq_depth) --g_runtime_irq_depth;
    runtime_yield_to_dispatcher();
  }
}

void runtime_note_irq_return(uint32_t old_mode) {
  if ((old_mode & kCpsrModeMask) == kModeIrq) note_handler_return();
}

void runtime_swi(uint32_t comment) {
  const uint32_t ret = g_cpu.R[15];
  const uint32_t old = g_cpu.cpsr;
  if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_SWI, ret, comment, old, 0);
  const uint32_t iw = bus_read_u32(0x03007FF8u);
  swi_log_append(SwiLogEntry{g_runtime_cycles, comment, ret, g_cpu.R[0], g_cpu.R[1], g_cpu.R[2],
                             g_cpu.R[14], iw});
  if (g_runtime_swi_hook) {
    const uint8_t number = uint8_t((old & kCpsrThumb) ? (comment & 0xFFu) : ((comment >> 16) & 0xFFu));
    if (g_runtime_swi_hook(number)) return;
  }
  enter_exception(kModeSupervisor, 3, ret, kSwiVector);
  runtime_dispatch(kSwiVector);
}

uint32_t runtime_irq_log_count() { return g_irq_log.size(); }

uint32_t runtime_irq_log_recent(IrqLogEntry* out, uint32_t n) {
  if (!out) return 0;
  return g_irq_log.walk_newest(n, [&out](const IrqLogEntry& e) { *out++ = e; });
}

uint32_t runtime_irq_log_write_csv(const char* path) {
  if (!path || g_irq_log.size() == 0) return 0;
  std::FILE* f = std::fopen(path, "w");
  if (!f) return 0;
  std::fputs("seq,cycles,src,ret,cpsr,from_halt\n", f);
  uint32_t seq = 0;
  g_irq_log.walk([&](const IrqLogEntry& e) {
    std::fprintf(f, "%u,%llu,0x%04x,0x%08x,0x%08x,%u\n", seq++, static_cast<unsigned long long>(e.cycles),
                 e.src, e.ret, e.cpsr, e.from_halt);
  });
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok ? g_irq_log.size() : 0;
}

uint32_t runtime_swi_log_write_csv(const char* path) {
  if (!path || g_swi_log.size() == 0) return 0;
  std::FILE* f = std::fopen(path, "w");
  if (!f) return 0;
  std::fputs("seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n", f);
  uint32_t seq = 0;
  g_swi_log.walk([&](const SwiLogEntry& e) {
    std::fprintf(f, "%u,%llu,%u,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x\n", seq++,
                 static_cast<unsigned long long>(e.cycles), e.imm, e.ret, e.r0, e.r1, e.r2, e.lr,
                 e.iwflags);
  });
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok ? g_swi_log.size() : 0;
}

void runtime_interrupts_reset_for_tests() {
  g_runtime_irq_depth = 0;
  g_runtime_irq_returned_depth = 0;
  g_runtime_irq_inline_depth = 0;
  g_runtime_tick_resumes_from_cpu = false;
  g_runtime_irq_entries = 0;
  g_runtime_irq_max_depth = 0;
  g_runtime_swi_hook = nullptr;
  g_irq_log.clear();
  g_swi_log.clear();
  g_swi_log_state = -1;
  g_abort_depth = -1;
  g_handler_steps = 0;
  g_last_irq_abandoned = false;
}

}  // namespace velmora
