// The interpreter bridge on the runtime's dispatch path with empty tables: yield points,
// interrupt handlers, stop addresses and the call-return stack.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "armv4t/bridge.h"
#include "bridge_fixture.h"
#include "runtime/call_stack.h"
#include "runtime/interrupts.h"
#include "runtime/yield.h"
#include "support/scoped_env.h"

namespace {

using namespace bridge_test;
using velmora::g_cpu;

constexpr uint32_t kThumbT = velmora::kCpsrThumb;

TEST(BridgeRun, EndlessLoopYieldsOncePerFrame) {
  auto c = make_console();
  c->thumb(kRomBase, {0x3001, 0xE7FD});  // loop: adds r0, #1; b loop
  g_cpu.cpsr |= kThumbT;
  g_cpu.R[15] = kRomBase;
  for (int frame = 0; frame < 30; ++frame) {
    const uint64_t vblanks = velmora::g_runtime_vblank_starts;
    velmora::runtime_dispatch(g_cpu.R[15]);
    ASSERT_EQ(velmora::g_runtime_vblank_starts, vblanks + 1) << "frame " << frame;
    ASSERT_TRUE(g_cpu.R[15] == kRomBase || g_cpu.R[15] == kRomBase + 2);
  }
  // Every interpreted instruction is accounted for and half of them were the add.
  const uint64_t executed = armv4t::dispatch_miss_bridged_total();
  EXPECT_GT(executed, 30u * 10000u);
  EXPECT_LE(g_cpu.R[0], executed / 2 + 1);
  EXPECT_GE(g_cpu.R[0], executed / 2);
}

TEST(BridgeRun, StopsBeforeTheBreakAddress) {
  auto c = make_console();
  c->thumb(kRomBase, {0x3001, 0xE7FD});
  g_cpu.cpsr |= kThumbT;
  g_cpu.R[15] = kRomBase;
  velmora::g_runtime_stop_pc = kRomBase + 2;
  velmora::runtime_dispatch(g_cpu.R[15]);
  EXPECT_EQ(g_cpu.R[15], kRomBase + 2);
  EXPECT_EQ(g_cpu.R[0], 1u);  // the add ran once, the branch at the break did not
}

// Other threads reach a running guest through the attention word: a request ends the run at
// the next yield point, a break address set meanwhile stops it there. Without VBlank yields the
// loop would otherwise run until the bridge's budget, which is fatal. The other thread acts
// once the guest has run into a VBlank (so a busy machine cannot make it act first).
TEST(BridgeRun, AnotherThreadsRequestAndBreakAddressReachARunningGuest) {
  const test_support::ScopedEnv no_vblank_yield("VELMORA_YIELD_ON_VBLANK", "0");
  auto c = make_console();
  c->thumb(kRomBase, {0x3001, 0xE7FD});  // loop: adds r0, #1; b loop
  g_cpu.cpsr |= kThumbT;
  g_cpu.R[15] = kRomBase;

  std::atomic<bool> running{false};
  velmora::runtime_set_vblank_hook([&] { running = true; });
  std::thread requester([&] {
    while (!running.load()) std::this_thread::yield();
    velmora::runtime_attention_request();
  });
  velmora::runtime_dispatch(g_cpu.R[15]);
  requester.join();
  EXPECT_GT(g_cpu.R[0], 0u);
  EXPECT_EQ(velmora::g_runtime_attention.load() & velmora::kRuntimeAttentionRequest, 0u) << "not consumed";

  running = false;
  const uint32_t before_break_run = g_cpu.R[0];
  std::thread breaker([&] {
    while (!running.load()) std::this_thread::yield();
    velmora::runtime_set_stop_pc(kRomBase + 2);
  });
  velmora::runtime_dispatch(g_cpu.R[15]);
  breaker.join();
  EXPECT_EQ(g_cpu.R[15], kRomBase + 2);
  EXPECT_GT(g_cpu.R[0], before_break_run);
  velmora::runtime_set_vblank_hook(nullptr);
}

TEST(BridgeRun, StopsAtHaltWithTheNextInstructionPending) {
  auto c = make_console();
  c->arm(kRomBase, {0xE3A01301,    // mov r1, #0x04000000
                    0xE5C12301,    // strb r2, [r1, #0x301]   (HALTCNT)
                    0xE2833001,    // add r3, r3, #1
                    0xEAFFFFFE});  // b .
  g_cpu.R[15] = kRomBase;
  velmora::runtime_dispatch(g_cpu.R[15]);
  EXPECT_TRUE(c->bus->io.halt_requested);
  EXPECT_EQ(g_cpu.R[15], kRomBase + 8);
  EXPECT_EQ(g_cpu.R[3], 0u);
}

TEST(BridgeRun, InterruptHandlerRunEndsAtItsReturn) {
  auto c = make_console();
  c->thumb(kRomBase, {0x3501, 0x3601, 0xE7FC});  // adds r5, #1; adds r6, #1; b loop
  g_cpu.cpsr = velmora::kModeSystem | kThumbT;
  g_cpu.R[5] = 1;
  c->bus->io.regs[gba::kIoIe] = 1;
  c->bus->io.regs[gba::kIoIf] = 1;
  c->bus->io.regs[gba::kIoIme] = 1;
  // Interrupted between the two adds.
  g_cpu.R[15] = kRomBase + 2;
  velmora::runtime_irq(kRomBase + 2);

  EXPECT_EQ(c->word(kIrqCounter), 1u);
  EXPECT_EQ(g_cpu.R[15], kRomBase + 2);
  EXPECT_EQ(g_cpu.cpsr, velmora::kModeSystem | kThumbT);
  EXPECT_EQ(velmora::g_runtime_irq_depth, 0u);
  EXPECT_EQ(g_cpu.R[5], 1u);  // nothing of the interrupted code ran inside the handler run
  EXPECT_EQ(g_cpu.R[6], 0u);
  for (const armv4t::MissEntry& e : armv4t::dispatch_miss_entries())
    EXPECT_LT(e.pc, kRomBase) << std::hex << e.pc;
}

TEST(BridgeRun, MainLoopWithVBlankInterruptsKeepsEveryInstructionOnce) {
  auto c = make_console();
  c->thumb(kRomBase, {0x3501, 0x3601, 0xE7FC});
  g_cpu.cpsr |= kThumbT;
  g_cpu.R[15] = kRomBase;
  enable_vblank_irq(*c);
  run_frames(*c, 12, false);
  EXPECT_GE(c->word(kIrqCounter), 11u);
  EXPECT_LE(c->word(kIrqCounter), 12u);
  EXPECT_EQ(velmora::g_runtime_irq_depth, 0u);
  EXPECT_TRUE(velmora::runtime_mode_is_user_or_system(g_cpu.cpsr));
  const uint32_t diff = g_cpu.R[5] - g_cpu.R[6];
  EXPECT_TRUE(diff == 0 || diff == 1) << "r5=" << g_cpu.R[5] << " r6=" << g_cpu.R[6];
  EXPECT_GT(g_cpu.R[5], 100000u);
}

TEST(BridgeRun, ReturnToTopOfCallStackConsumesThatEntry) {
  auto c = make_console();
  // swi 0x060000 (BIOS returns at once); add r0, r0, #1; bx lr
  c->arm(0x03000200, {0xEF060000, 0xE2800001, 0xE12FFF1E});
  velmora::runtime_call_push_return(0x08000100);
  velmora::runtime_call_push_return(0x08000400);
  g_cpu.R[14] = 0x08000400;
  const armv4t::BridgeOutcome out = armv4t::bridge_run(0x03000200, false, 0, 0);
  EXPECT_EQ(out.stop, armv4t::BridgeStop::kStopAddress);
  EXPECT_EQ(out.instructions, 3u);
  EXPECT_EQ(g_cpu.R[15], 0x08000400u);
  EXPECT_EQ(g_cpu.R[0], 1u);  // the SWI returned and the run went on after it
  EXPECT_EQ(velmora::runtime_call_stack_depth(), 1u);
}

TEST(BridgeRun, ZeroFilledRamIsAnEmptySubroutine) {
  auto c = make_console();
  velmora::runtime_call_push_return(0x08000500);
  const armv4t::BridgeOutcome out = armv4t::bridge_run(0x02001000, false, 0, 0);
  EXPECT_EQ(out.stop, armv4t::BridgeStop::kEmptyRam);
  EXPECT_EQ(g_cpu.R[15], 0x08000500u);
  EXPECT_EQ(velmora::runtime_call_stack_depth(), 0u);
}

TEST(BridgeRun, TopLevelRunEndsAtLrOrGeneratedCodeWhicheverComesFirst) {
  // 0x03000300: add r0, r0, #1; then (0x304) either bx lr or b kNativeFunction; 0x308: b kNativeFunction.
  const int32_t off304 = int32_t(kNativeFunction - (0x03000304 + 8)) >> 2;
  const int32_t off308 = int32_t(kNativeFunction - (0x03000308 + 8)) >> 2;
  const uint32_t branch304 = 0xEA000000u | (uint32_t(off304) & 0xFFFFFF);
  const uint32_t branch308 = 0xEA000000u | (uint32_t(off308) & 0xFFFFFF);
  struct Case {
    const char* name;
    uint32_t second;  // the instruction at 0x03000304
    uint32_t lr;
    armv4t::BridgeStop stop;
    uint32_t r15;
  };
  const Case cases[] = {
      {"native entry first", branch304, 0x08000F00, armv4t::BridgeStop::kNativeEntry, kNativeFunction},
      {"a return to lr first", 0xE12FFF1E, 0x03000308, armv4t::BridgeStop::kStopAddress, 0x03000308},
      // Only a return stops at LR: stepping onto it (or branching there) goes on.
      {"a step onto lr is no return", branch304, 0x03000304, armv4t::BridgeStop::kNativeEntry, kNativeFunction},
  };
  for (const Case& k : cases) {
    auto c = make_console();
    c->arm(0x03000300, {0xE2800001, k.second, branch308});
    g_cpu.R[14] = k.lr;
    const armv4t::BridgeOutcome out = armv4t::bridge_run(0x03000300, false, 0, 0);
    EXPECT_EQ(out.stop, k.stop) << k.name;
    EXPECT_EQ(g_cpu.R[15], k.r15) << k.name;
    EXPECT_EQ(g_native_calls, 0u) << k.name;  // the bridge stops there; the dispatcher calls it
  }
}

// A load of r15 with an empty register list (r15 alone) is a return like LDM {pc}: the run
// stops when it lands on LR instead of running on into the caller's code.
TEST(BridgeRun, AnEmptyListLoadOfSpIsAReturn) {
  const int32_t off = int32_t(kNativeFunction - (0x0300070C + 8)) >> 2;
  struct Case {
    const char* name;
    bool thumb;
    uint32_t entry, sp, lr;
  };
  const Case cases[] = {
      {"ldmia sp!, {}", false, 0x03000700, 0x03000780, 0x03000708},
      {"pop {}", true, 0x03000740, 0x03000790, 0x03000745},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = make_console();
    // ARM: ldmia sp!, {}; mov r0, #5; (lr) add r0, r0, #1; b kNativeFunction
    c->arm(0x03000700, {0xE8BD0000, 0xE3A00005, 0xE2800001, 0xEA000000u | (uint32_t(off) & 0xFFFFFF)});
    // Thumb: pop {}; movs r0, #5; (lr) adds r0, #1; bx r1 (r1 = kNativeFunction, ARM)
    c->thumb(0x03000740, {0xBC00, 0x2005, 0x3001, 0x4708});
    c->arm(k.sp, {k.lr});
    if (k.thumb) g_cpu.cpsr |= kThumbT;
    g_cpu.R[0] = 0;
    g_cpu.R[1] = kNativeFunction;
    g_cpu.R[13] = k.sp;
    g_cpu.R[14] = k.lr;
    const armv4t::BridgeOutcome out = armv4t::bridge_run(k.entry, k.thumb, 0, 0);
    EXPECT_EQ(out.stop, armv4t::BridgeStop::kStopAddress);
    EXPECT_EQ(g_cpu.R[15], k.lr & ~1u);
    EXPECT_EQ(g_cpu.R[13], k.sp + 0x40);
    EXPECT_EQ(g_cpu.R[0], 0u);  // nothing after the return ran
    EXPECT_EQ(g_native_calls, 0u);
  }
}

TEST(BridgeRun, CallerBudgetEndsAnEndlessLoop) {
  auto c = make_console();
  c->arm(0x03000400, {0xEAFFFFFE});  // b .
  g_cpu.R[14] = 0x08000000;
  EXPECT_EQ(armv4t::runtime_interpreter_bridge(0x03000400, false, 0, 10), 0);
  EXPECT_EQ(armv4t::dispatch_miss_bridged_total(), 11u);
  EXPECT_EQ(g_cpu.R[15], 0x03000400u);
}

// Without a caller budget the run is fatal past its fatal budget, which the runtime's entry
// leaves at the default; a small one here keeps the loop short.
TEST(BridgeRun, ExceedingTheFatalBudgetIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto c = make_console();
        c->arm(0x03000400, {0xEAFFFFFE});
        g_cpu.R[14] = 0x08000000;
        // An endless loop inside a handler: no yield point applies there.
        velmora::g_runtime_irq_depth = 1;
        g_cpu.cpsr = velmora::kModeIrq | velmora::kCpsrIrqDisable;
        armv4t::bridge_run(0x03000400, false, 0, 0, 1000);
      },
      "exceeded 1000 instructions without returning to stop_pc=0x08000000");
}

// Inside a handler every bridged instruction is a step of the handler's abandon limit, as a
// forced step is: a handler that spins for good gives control back when no step is left, at
// exactly that many instructions, instead of running into the fatal budget.
TEST(BridgeRun, AHandlerThatSpinsEndsAtItsAbandonLimit) {
  auto c = make_console();
  c->arm(0x03000400, {0xE2800001, 0xEAFFFFFD});  // loop: add r0, r0, #1; b loop
  g_cpu.R[14] = 0x08000000;
  velmora::g_runtime_irq_depth = 1;
  g_cpu.cpsr = velmora::kModeIrq | velmora::kCpsrIrqDisable;
  velmora::runtime_irq_handler_count(velmora::kIrqHandlerStepLimit - 1001);  // steps taken before
  const armv4t::BridgeOutcome out = armv4t::bridge_run(0x03000400, false, 0, 0);
  EXPECT_EQ(out.stop, armv4t::BridgeStop::kHandlerLimit);
  EXPECT_EQ(out.instructions, 1001u);
  EXPECT_EQ(g_cpu.R[0], 501u);  // the add ran first and last
  EXPECT_EQ(g_cpu.R[15], 0x03000404u);
  EXPECT_EQ(velmora::runtime_irq_handler_room(), 0u);
  // With no step left a run executes nothing.
  EXPECT_EQ(armv4t::bridge_run(0x03000404, false, 0, 0).instructions, 0u);
  EXPECT_EQ(g_cpu.R[0], 501u);
}

TEST(BridgeRun, TheDefaultFatalBudgetIsTwoHundredMillionInstructions) {
  EXPECT_EQ(armv4t::kBridgeDefaultBudget, 200000000u);
}

TEST(BridgeRun, NoActiveBusIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        armv4t::armv4t_reset_for_tests();
        armv4t::runtime_interpreter_bridge(0x08000000, false, 0, 0);
      },
      "with no active bus");
}

TEST(BridgeRun, UndefinedInstructionIsFatalWithItsAddress) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto c = make_console();
        c->arm(0x03000500, {0xE7F000F0});  // permanently undefined
        g_cpu.R[14] = 0x08000000;
        armv4t::runtime_interpreter_bridge(0x03000500, false, 0, 0);
      },
      "bridge hit interpreter (Undefined|NotImplemented) at pc=0x03000500");
}

int accept_hook(uint32_t, bool, velmora::GuestCpuState* cpu) {
  cpu->R[15] = 0x08000700;
  return 1;
}
int decline_hook(uint32_t, bool, velmora::GuestCpuState* cpu) {
  cpu->R[0] = 0xDEAD;
  return 0;
}

TEST(BridgeRun, FunctionEntryHooks) {
  auto c = make_console();
  // Empty table: nothing happens, nothing changes.
  const velmora::GuestCpuState before = g_cpu;
  EXPECT_EQ(armv4t::gba_mod_function_entry(0x03000600, 0, &g_cpu), 0);
  EXPECT_EQ(std::memcmp(&before, &g_cpu, sizeof before), 0);

  // A declining hook leaves no trace; a taking one ends the bridged run before it executes.
  c->arm(0x03000600, {0xE2800001, 0xEAFFFFFE});
  ASSERT_TRUE(armv4t::function_entry_hook_add(0x03000600, false, decline_hook));
  ASSERT_TRUE(armv4t::function_entry_hook_add(0x03000604, false, accept_hook));
  armv4t::function_entry_hooks_set_enabled(true);
  g_cpu.R[14] = 0x08000000;
  const armv4t::BridgeOutcome out = armv4t::bridge_run(0x03000600, false, 0, 0);
  EXPECT_EQ(out.stop, armv4t::BridgeStop::kHook);
  EXPECT_EQ(out.instructions, 1u);
  EXPECT_EQ(g_cpu.R[0], 1u);
  EXPECT_EQ(g_cpu.R[15], 0x08000700u);
  EXPECT_EQ(armv4t::function_entry_hooks_handled(), 1u);
}

TEST(BridgeRun, StateCopiesKeepTheArchitecturalFields) {
  velmora::GuestCpuState s{};
  for (int i = 0; i < 16; ++i) s.R[i] = 0x1000u * uint32_t(i + 1);
  s.cpsr = 0xF00000FFu | 0x0FFFFF00u;  // every flag, I, F, T, System, plus reserved bits
  for (int i = 0; i < 6; ++i) {
    s.r13_bank[i] = 0x100u + uint32_t(i);
    s.r14_bank[i] = 0x200u + uint32_t(i);
    s.spsr_bank[i] = 0x300u + uint32_t(i);
  }
  for (int i = 0; i < 5; ++i) {
    s.r8_r12_usr[i] = 0x400u + uint32_t(i);
    s.r8_r12_fiq[i] = 0x500u + uint32_t(i);
  }
  armv4t::InterpCpu cpu{};
  armv4t::bridge_cpu_to_interpreter(s, cpu);
  EXPECT_TRUE(cpu.thumb);
  EXPECT_EQ(cpu.mode, 0x1F);
  EXPECT_EQ(armv4t::armv4t_interp_cpsr(cpu), 0xF00000FFu);
  velmora::GuestCpuState back{};
  armv4t::bridge_cpu_from_interpreter(cpu, back);
  velmora::GuestCpuState want = s;
  want.cpsr = 0xF00000FFu;  // bits outside N Z C V I F T and the mode are not kept
  EXPECT_EQ(std::memcmp(&want, &back, sizeof want), 0);
}

}  // namespace
