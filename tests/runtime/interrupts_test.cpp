#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "gba/io.h"
#include "guest_fixture.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interrupts.h"
#include "runtime/irq_line.h"
#include "runtime/lockstep.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"
#include "test_support.h"

using namespace velmora;

namespace {

class InterruptTest : public ::testing::Test {
 protected:
  test_support::ScopedUnset clean_{"VELMORA_SWI_LOG", "VELMORA_YIELD_ON_VBLANK"};
  void SetUp() override {
    fixture::reset();
    console = fixture::make_console();
    // The state the BIOS leaves for the game: System mode, Thumb code, stacks set.
    g_cpu.cpsr = kModeSystem | kCpsrThumb;
    g_cpu.R[13] = 0x03007F00u;
    g_cpu.r13_bank[2] = 0x03007FA0u;
    g_cpu.r13_bank[3] = 0x03007FE0u;
  }
  void enable_vblank_irq(bool ime) {
    bus_write_u16(0x04000004u, 0x0008);  // DISPSTAT: VBlank request
    bus_write_u16(0x04000200u, gba::kIrqVblank);
    bus_write_u16(0x04000208u, ime ? 1 : 0);
  }
  // The dispatch yields at the VBlank that requests the interrupt, before the request has
  // reached the CPU; the next slice's first instructions take it. A charge of their cycles
  // stands for them.
  void reach_the_cpu() {
    EXPECT_EQ(fixture::g_handler.calls, 0u) << "taken before the line delay";
    runtime_tick(kIrqLineDelay);
  }
  // The halted part of a dispatch slice: advance event by event for at most one frame.
  uint64_t run_halted_slice() {
    uint64_t spent = 0;
    while (console.bus->io.halt_requested && spent < kCyclesPerFrame) {
      uint32_t step = runtime_cycles_to_next_event();
      if (step == 0 || step == 0xFFFFFFFFu) step = 1;
      if (step > kCyclesPerFrame - spent) step = uint32_t(kCyclesPerFrame - spent);
      runtime_tick(step);
      spent += step;
    }
    return spent;
  }
  fixture::Console console;
};

TEST_F(InterruptTest, VblankEntersThroughTheBiosVectorAndReturnsToTheLoop) {
  enable_vblank_irq(true);
  runtime_call_push_return(0x08000777u);  // a pending call of the interrupted code
  runtime_dispatch(fixture::kMainLoop);   // runs until the VBlank yield
  reach_the_cpu();

  EXPECT_EQ(fixture::g_handler.calls, 1u);
  EXPECT_EQ(fixture::g_handler.mode, kModeIrq);
  EXPECT_EQ(fixture::g_handler.irq_bits, uint32_t(gba::kIrqVblank));
  EXPECT_EQ(fixture::g_handler.call_floor, 1u);  // the interrupted code's entry is hidden
  EXPECT_EQ(bus_read_u32(fixture::kIrqCounter), 1u);
  EXPECT_EQ(gba::io_reg16(console.bus->io, gba::kIoIf) & gba::kIrqVblank, 0);  // acknowledged

  // Back in the interrupted code: mode, state, stack and call-return stack as before.
  EXPECT_EQ(g_cpu.cpsr & (kCpsrModeMask | kCpsrThumb | kCpsrIrqDisable), kModeSystem | kCpsrThumb);
  EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
  EXPECT_EQ(g_runtime_irq_depth, 0u);
  EXPECT_EQ(runtime_call_stack_depth(), 1u);
  EXPECT_EQ(g_runtime_call_floor, 0u);
  EXPECT_EQ(g_runtime_vblank_starts, 1u);
  EXPECT_TRUE(g_cpu.R[15] == fixture::kMainLoop || g_cpu.R[15] == fixture::kMainLoop + 2);

  IrqLogEntry log[2];
  ASSERT_EQ(runtime_irq_log_recent(log, 2), 1u);
  EXPECT_EQ(log[0].src, uint32_t(gba::kIrqVblank));
  EXPECT_EQ(log[0].from_halt, 0u);
  EXPECT_EQ(log[0].cpsr & kCpsrModeMask, kModeSystem);
  // LR_irq is the interrupted instruction's address + 4; the handler returned to it.
  EXPECT_EQ(g_cpu.r14_bank[2], log[0].ret + 4);
  EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
  EXPECT_TRUE(log[0].ret == fixture::kMainLoop || log[0].ret == fixture::kMainLoop + 2);

  // The BIOS handler was entered at its start and resumed at 0x138 after the game handler.
  bool entered = false, resumed = false;
  for (const fixture::Entry& e : fixture::g_entries) {
    entered |= e.fn == fixture::kIrqBiosHandler && e.resume == 0;
    resumed |= e.fn == fixture::kIrqBiosHandler && e.resume == fixture::kIrqBiosReturn;
  }
  EXPECT_TRUE(entered);
  EXPECT_TRUE(resumed);

  // The loop kept counting in R0 across the interrupt (R0-R3 and R12 survive it).
  EXPECT_GT(g_cpu.R[0], 10000u);
}

TEST_F(InterruptTest, InterruptsWaitWhileTheIBitIsSet) {
  enable_vblank_irq(true);
  g_cpu.cpsr |= kCpsrIrqDisable;
  runtime_dispatch(fixture::kMainLoop);  // yields at VBlank with nothing taken
  EXPECT_EQ(fixture::g_handler.calls, 0u);
  EXPECT_EQ(g_runtime_irq_entries, 0u);
  g_cpu.cpsr &= ~kCpsrIrqDisable;
  runtime_tick(kIrqLineDelay - 1);  // the request has not reached the CPU yet
  EXPECT_EQ(fixture::g_handler.calls, 0u);
  runtime_tick(1);  // the boundary where it has takes it
  EXPECT_EQ(fixture::g_handler.calls, 1u);
}

TEST_F(InterruptTest, ClearingTheIBitLongAfterTheRequestTakesItAtTheNextBoundary) {
  enable_vblank_irq(true);
  g_cpu.cpsr |= kCpsrIrqDisable;
  runtime_dispatch(fixture::kMainLoop);
  runtime_tick(100);
  EXPECT_EQ(fixture::g_handler.calls, 0u);
  g_cpu.cpsr &= ~kCpsrIrqDisable;
  runtime_tick(1);
  EXPECT_EQ(fixture::g_handler.calls, 1u);
  EXPECT_EQ(fixture::g_handler.calls, 1u);
}

TEST_F(InterruptTest, HaltWithImeOffEndsAtTheRequestWithoutAnInterrupt) {
  enable_vblank_irq(false);
  runtime_dispatch(fixture::kHaltThenLoop);
  ASSERT_TRUE(console.bus->io.halt_requested);
  EXPECT_EQ(g_cpu.R[15], fixture::kAfterHalt);  // yielded before the next instruction
  EXPECT_TRUE(runtime_should_yield());          // every check yields while halted

  const uint64_t start = g_runtime_cycles;
  const uint64_t spent = run_halted_slice();
  EXPECT_FALSE(console.bus->io.halt_requested);
  EXPECT_EQ(fixture::g_handler.calls, 0u);
  EXPECT_EQ(g_runtime_vblank_starts, 1u);
  // Woken exactly at VBlank start, then the wake-up latency is charged.
  EXPECT_EQ(start + spent, 160u * 1232u);
  EXPECT_EQ(g_runtime_cycles - start, spent + kHaltWakeCycles);
}

TEST_F(InterruptTest, HaltWithImeOnWakesIntoTheHandler) {
  enable_vblank_irq(true);
  runtime_dispatch(fixture::kHaltThenLoop);
  ASSERT_TRUE(console.bus->io.halt_requested);
  run_halted_slice();
  EXPECT_FALSE(console.bus->io.halt_requested);
  EXPECT_EQ(fixture::g_handler.calls, 1u);
  IrqLogEntry log[1];
  ASSERT_EQ(runtime_irq_log_recent(log, 1), 1u);
  EXPECT_EQ(log[0].from_halt, 1u);
  EXPECT_EQ(log[0].ret, fixture::kAfterHalt);
  // The first check after the wake is the VBlank yield; the next dispatch of R15 continues
  // after the halt instruction.
  runtime_dispatch(g_cpu.R[15]);
  EXPECT_EQ(g_cpu.R[5], 0u);
  EXPECT_EQ(g_cpu.R[15], fixture::kAfterHalt);
  runtime_dispatch(g_cpu.R[15]);
  EXPECT_EQ(g_cpu.R[5], 1u);
}

TEST_F(InterruptTest, HaltWithNothingEnabledLastsTheWholeSlice) {
  runtime_dispatch(fixture::kHaltThenLoop);
  EXPECT_EQ(run_halted_slice(), uint64_t(kCyclesPerFrame));
  EXPECT_TRUE(console.bus->io.halt_requested);
  EXPECT_EQ(g_runtime_cycles, uint64_t(kCyclesPerFrame) + 1 + 1);  // + the STRB's own charge
}

TEST_F(InterruptTest, SwiServedByTheHookChangesNoMode) {
  static uint32_t numbers[4];
  static int calls;
  calls = 0;
  g_runtime_swi_hook = [](uint8_t n) {
    numbers[calls++] = n;
    return n == 6 ? 1 : 0;
  };
  const uint64_t cycles = g_runtime_cycles;
  runtime_dispatch(fixture::kThumbSwi);  // Thumb SWI 6
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(numbers[0], 6u);
  EXPECT_EQ(g_cpu.R[15], fixture::kAfterSwi);
  EXPECT_EQ(g_cpu.cpsr & kCpsrModeMask, kModeSystem);
  EXPECT_EQ(g_runtime_cycles, cycles);

  g_cpu.cpsr &= ~kCpsrThumb;  // ARM form: the number sits in bits 16-23
  g_cpu.R[15] = 0x08000604u;
  runtime_swi(0x060000u);
  EXPECT_EQ(numbers[1], 6u);
}

TEST_F(InterruptTest, SwiNotServedEntersTheBiosVectorAndReturns) {
  g_runtime_swi_hook = [](uint8_t) { return 0; };
  g_cpu.R[14] = 0x11111111u;
  const uint64_t cycles = g_runtime_cycles;
  runtime_dispatch(fixture::kThumbSwi);
  EXPECT_EQ(g_cpu.R[0], 0x5Au);  // the BIOS handler ran
  EXPECT_EQ(g_cpu.R[15], fixture::kAfterSwi);
  EXPECT_EQ(g_cpu.cpsr & (kCpsrModeMask | kCpsrThumb), kModeSystem | kCpsrThumb);
  EXPECT_EQ(g_cpu.R[14], 0x11111111u);
  EXPECT_EQ(g_cpu.r14_bank[3], fixture::kAfterSwi);
  EXPECT_EQ(g_cpu.spsr_bank[3] & kCpsrModeMask, kModeSystem);
  EXPECT_EQ(g_runtime_cycles - cycles, 3u + 3u + 1u + 3u);
  EXPECT_EQ(g_runtime_irq_depth, 0u);
}

TEST_F(InterruptTest, ExceptionReturnOutsideAndInsideExceptionModes) {
  g_cpu.cpsr = kModeSystem;
  runtime_exception_return(0x08000100u);
  EXPECT_EQ(g_cpu.R[15], 0x08000100u);
  EXPECT_EQ(g_cpu.cpsr, uint32_t(kModeSystem));

  g_cpu.cpsr = kModeSupervisor | kCpsrIrqDisable;
  g_cpu.spsr_bank[3] = kModeUser | kCpsrThumb | 0x20000000u;
  g_cpu.r13_bank[0] = 0x03007E00u;
  g_runtime_irq_depth = 1;
  runtime_exception_return(0x08000203u);
  EXPECT_EQ(g_cpu.cpsr, kModeUser | kCpsrThumb | 0x20000000u);
  EXPECT_EQ(g_cpu.R[13], 0x03007E00u);
  EXPECT_EQ(g_cpu.R[15], 0x08000202u);  // the Thumb state returned to drops bit 0
  EXPECT_EQ(g_runtime_irq_returned_depth, 0u);
  g_cpu.cpsr = kModeIrq;
  g_cpu.spsr_bank[2] = kModeSystem;
  runtime_exception_return(0x08000006u);
  EXPECT_EQ(g_cpu.R[15], 0x08000004u);  // the ARM state drops both low bits
  EXPECT_EQ(g_runtime_irq_returned_depth, 1u);

  g_runtime_irq_returned_depth = 0;
  runtime_note_irq_return(kModeSupervisor);
  EXPECT_EQ(g_runtime_irq_returned_depth, 0u);
  runtime_note_irq_return(kModeIrq);
  EXPECT_EQ(g_runtime_irq_returned_depth, 1u);
}

// Inside a handler, an interrupt due at a charge the interpreter made is entered in place
// (no host frame: the interpreter runs the handler from the vector), and its return is
// told apart from the return of the handler runtime_irq waits for. Where the caller cannot
// go on from the new state (generated code), the host depth is bounded instead: at the
// limit the request waits in IF.
TEST_F(InterruptTest, NestedInterruptsUnderTheInterpreterAreEnteredInPlace) {
  g_runtime_irq_depth = 1;
  g_cpu.cpsr = kModeSystem;
  g_cpu.R[15] = 0x03000124u;
  g_cpu.R[13] = 0x03007E00u;
  g_cpu.r13_bank[2] = 0x03007FA0u;
  const uint64_t entries = g_runtime_irq_entries;
  runtime_take_irq(true);
  EXPECT_EQ(g_cpu.cpsr & (kCpsrModeMask | kCpsrIrqDisable), kModeIrq | kCpsrIrqDisable);
  EXPECT_EQ(g_cpu.R[15], kIrqVector);
  EXPECT_EQ(g_cpu.R[14], 0x03000128u);
  EXPECT_EQ(g_cpu.R[13], 0x03007FA0u);
  EXPECT_EQ(g_cpu.spsr_bank[2], uint32_t(kModeSystem));
  EXPECT_EQ(g_runtime_irq_depth, 1u);
  EXPECT_EQ(g_runtime_irq_inline_depth, 1u);
  EXPECT_EQ(g_runtime_irq_entries, entries + 1);  // the interpreter's view is stale

  runtime_note_irq_return(kModeIrq);  // the nested handler returns
  EXPECT_EQ(g_runtime_irq_inline_depth, 0u);
  EXPECT_EQ(g_runtime_irq_returned_depth, 0u);
  runtime_note_irq_return(kModeIrq);  // then the one runtime_irq runs
  EXPECT_EQ(g_runtime_irq_returned_depth, 1u);

  g_runtime_irq_depth = kIrqHostDepthLimit;
  g_cpu.cpsr = kModeSystem;
  g_cpu.R[15] = 0x08000200u;
  runtime_take_irq(false);
  EXPECT_EQ(g_cpu.cpsr, uint32_t(kModeSystem));
  EXPECT_EQ(g_cpu.R[15], 0x08000200u);
  EXPECT_EQ(g_runtime_irq_entries, entries + 1);
  g_runtime_irq_depth = 0;
  g_runtime_irq_returned_depth = 0;
}

// Multiplayer lock-step: each handler level waits on the context's continuation stack, not
// on the host stack. A handler that re-enables interrupts and is interrupted again and again
// nests until that stack is full; a further request then waits in IF (it once overflowed the
// stack and threw) and is taken once a handler has returned.
TEST_F(InterruptTest, NestedInterruptsInLockstepWaitWhenTheContinuationsRunOut) {
  LockstepContext ctx{};
  g_runtime_lockstep = &ctx;
  g_runtime_frozen = true;
  runtime_tick_gate_refresh();
  runtime_attention_refresh();
  g_runtime_nothrow_yield = true;  // a yield stores a redirect instead of throwing
  bus_write_u16(0x04000200u, gba::kIrqVblank);
  bus_write_u16(0x04000208u, 1);
  gba::io_raise_irq(console.bus->io, gba::kIrqVblank);
  const uint64_t entries = g_runtime_irq_entries;
  const uint32_t capacity = sizeof ctx.continuations / sizeof ctx.continuations[0];
  // One lock-step step: the handler has re-enabled interrupts in System mode.
  auto step = [] {
    g_runtime_lockstep_step.stepped = false;
    g_runtime_redirect_pending = false;
    runtime_msr_cpsr(kModeSystem, 1);
    g_cpu.R[15] = 0x08000300u;
    return runtime_should_yield();
  };
  for (uint32_t i = 0; i < 2 * capacity; ++i) ASSERT_NO_THROW(step()) << "level " << i;
  EXPECT_EQ(ctx.continuation_count, capacity);
  EXPECT_EQ(g_runtime_irq_depth, capacity);
  EXPECT_EQ(g_runtime_irq_entries, entries + capacity);
  EXPECT_NE(gba::io_reg16(console.bus->io, gba::kIoIf) & gba::kIrqVblank, 0);

  runtime_msr_cpsr(kModeIrq | kCpsrIrqDisable, 1);  // the innermost handler returns
  runtime_exception_return(0x08000300u);
  EXPECT_EQ(ctx.continuation_count, capacity - 1);
  EXPECT_EQ(g_runtime_irq_depth, capacity - 1);
  EXPECT_TRUE(g_runtime_redirect_pending);
  ASSERT_NO_THROW(step());
  EXPECT_EQ(ctx.continuation_count, capacity);
  EXPECT_EQ(g_runtime_irq_entries, entries + capacity + 1);

  g_runtime_lockstep = nullptr;
  g_runtime_frozen = false;
  runtime_tick_gate_refresh();
  runtime_attention_refresh();
  g_runtime_nothrow_yield = false;
  g_runtime_redirect_pending = false;
  g_runtime_irq_depth = 0;
  g_runtime_irq_returned_depth = 0;
}

// Generated code that takes an interrupt inside a handler nests a runtime_irq level on the
// host stack; under the interpreter the nested handler runs inside the outer one's loop. The
// steps of a nested level count toward the outer handler's limit too, so a handler that
// re-enters itself and never returns is abandoned after the same number of steps however
// deep it nests (counted apart, each level would start its limit afresh, and every abandoned
// inner level would be entered again by the outer one).
uint64_t g_spins = 0;

void reentering_handler(uint32_t) {
  if (g_spins > 3ull * kIrqHandlerStepLimit) {  // a count gone wrong: every level returns
    g_runtime_irq_returned_depth = g_runtime_irq_depth;
    return;
  }
  if (g_runtime_irq_depth < 3) {
    runtime_irq(g_cpu.R[15]);  // a nested interrupt taken in generated code
    return;
  }
  ++g_spins;  // the innermost level spins, a dispatch a step
}

TEST_F(InterruptTest, NestedLevelsShareTheHandlersAbandonLimit) {
  runtime_install_dispatch_tables(DispatchTableSet{});
  RuntimeToolkit toolkit{};
  toolkit.dispatch_miss = reentering_handler;
  runtime_install_toolkit(toolkit);
  g_spins = 0;
  g_cpu.cpsr = kModeSystem;
  g_cpu.R[0] = 0x1234;
  runtime_irq(0x08000200u);
  EXPECT_LE(g_spins, uint64_t(kIrqHandlerStepLimit));
  EXPECT_GT(g_spins, uint64_t(kIrqHandlerStepLimit) - 8);
  EXPECT_EQ(g_runtime_irq_depth, 0u);
  EXPECT_EQ(g_runtime_irq_max_depth, 3u);
  EXPECT_EQ(g_cpu.R[0], 0x1234u);  // restored by the outermost level
  EXPECT_EQ(runtime_irq_handler_room(), UINT64_MAX);  // no handler runs any more
}

// Generated code interrupted at one of its charges goes on with its own flow once the
// handler has returned there. An abandoned handler leaves the CPU where its own code was, so
// generated code gives control back at its next yield point, and the dispatcher goes on at
// the handler's PC, as the interpreter goes on from g_cpu.
uint64_t g_spin_dispatches = 0;

void spinning_handler(uint32_t) {
  ++g_spin_dispatches;
  g_cpu.R[15] = 0x08000ABCu;
}

TEST_F(InterruptTest, CodeGoesOnWhereAnAbandonedHandlerWas) {
  runtime_install_dispatch_tables(DispatchTableSet{});
  RuntimeToolkit toolkit{};
  toolkit.dispatch_miss = spinning_handler;
  runtime_install_toolkit(toolkit);
  for (const bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "under the interpreter" : "under generated code");
    g_spin_dispatches = 0;
    g_cpu.cpsr = kModeSystem;
    g_cpu.R[15] = 0x08000200u;
    runtime_take_irq(interpreter);
    EXPECT_EQ(g_spin_dispatches, uint64_t(kIrqHandlerStepLimit));  // a dispatch a step
    EXPECT_EQ(g_runtime_irq_depth, 0u);
    g_cpu.R[15] = 0x08000204u;  // the interrupted function's next instruction asks
    EXPECT_EQ(runtime_should_yield(), !interpreter);
    EXPECT_EQ(g_cpu.R[15], interpreter ? 0x08000204u : 0x08000ABCu);
    g_cpu.R[15] = 0x08000204u;
    EXPECT_FALSE(runtime_should_yield());  // once
  }
}

TEST_F(InterruptTest, IrqLogCsv) {
  test_support::ScratchDir dir("irqlog");
  EXPECT_EQ(runtime_irq_log_write_csv(dir.file("none.csv").c_str()), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.csv")));
  enable_vblank_irq(true);
  runtime_dispatch(fixture::kMainLoop);
  reach_the_cpu();
  ASSERT_EQ(runtime_irq_log_write_csv(dir.file("irq.csv").c_str()), 1u);
  std::ifstream in(dir.file("irq.csv"));
  std::string header, line;
  std::getline(in, header);
  std::getline(in, line);
  EXPECT_EQ(header, "seq,cycles,src,ret,cpsr,from_halt");
  EXPECT_EQ(line.rfind("0,", 0), 0u);
  EXPECT_NE(line.find(",0x0001,0x0800000"), std::string::npos) << line;
  EXPECT_NE(line.find(",0x0000003f,0"), std::string::npos) << line;
}

TEST_F(InterruptTest, SwiLogRecordsWhenAsked) {
  test_support::ScratchDir dir("swilog");
  {
    test_support::ScopedEnv swi_log("VELMORA_SWI_LOG", "");
    g_runtime_swi_hook = [](uint8_t) { return 1; };
    g_cpu.R[0] = 7;
    runtime_dispatch(fixture::kThumbSwi);
  }
  ASSERT_EQ(runtime_swi_log_write_csv(dir.file("swi.csv").c_str()), 1u);
  std::ifstream in(dir.file("swi.csv"));
  std::string header, line;
  std::getline(in, header);
  std::getline(in, line);
  EXPECT_EQ(header, "seq,cycles,imm,ret,r0,r1,r2,lr,iwflags");
  EXPECT_EQ(line.substr(line.find(',', 2)), ",6,0x08000302,0x00000007,0x00000000,0x00000000,0x00000000,0x00000000");
}

// The depths a handler level relies on, broken the ways a fault would break them: a level
// entered past the host limit, a handler that returns with a nested level's depth still
// counted, and one whose returns went below the floor that hid the interrupted code's calls.
// The checked build stops at each; elsewhere the checks are gone.
using InterruptDeathTest = InterruptTest;
TEST_F(InterruptDeathTest, HandlerDepthsOutsideTheirBoundsBreakAnInvariant) {
#if defined(VELMORA_CHECK_INVARIANTS) && VELMORA_CHECK_INVARIANTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Row {
    const char* name;
    int (*handler)();  // one forced step of the handler
    uint32_t depth;    // handler levels already running
    const char* broken;
  };
  const Row rows[] = {
      {"past the host limit", [] { return 0; }, kIrqHostDepthLimit, "g_runtime_irq_depth < kIrqHostDepthLimit"},
      {"a nested level still counted",
       [] {
         g_runtime_irq_depth = 2;
         g_runtime_irq_returned_depth = 1;
         return 1;
       },
       0, "g_runtime_irq_depth == depth"},
      {"returns below the floor",
       [] {
         g_runtime_call_depth = 0;
         g_runtime_irq_returned_depth = 1;
         return 1;
       },
       0, "g_runtime_call_depth >= g_runtime_call_floor"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_DEATH(
        {
          RuntimeToolkit toolkit{};
          toolkit.force_interpret = row.handler;
          runtime_install_toolkit(toolkit);
          g_runtime_force_interp = true;
          g_runtime_irq_depth = row.depth;
          runtime_call_push_return(0x08000777u);  // a pending call of the interrupted code
          runtime_irq(0x08000200u);
        },
        std::string("invariant broken: ") + row.broken);
  }
#else
  GTEST_SKIP() << "invariants are checked in the sanitizer build";
#endif
}

}  // namespace
