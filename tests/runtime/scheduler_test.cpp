#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "gba/dma.h"
#include "gba/io.h"
#include "gba/serial.h"
#include "guest_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"
#include "test_support.h"

using namespace velmora;

namespace {

struct LineCounter : gba::PpuHooks {
  int lines = 0;
  int frame_ends = 0;
  void on_scanline(gba::GbaPpu&, uint32_t, uint16_t, const uint8_t*, const uint8_t*, const uint8_t*,
                   const uint8_t*) override {
    ++lines;
  }
  void on_frame_end() override { ++frame_ends; }
};

class SchedulerTest : public ::testing::Test {
 protected:
  test_support::ScopedUnset clean_{"VELMORA_IDLE_ELISION", "VELMORA_VCOUNT_SPIN_ELISION"};
  void SetUp() override {
    fixture::reset();
    console = fixture::make_console();
    g_cpu.cpsr = kModeSystem | kCpsrIrqDisable;
  }
  gba::GbaIo& io() { return console.bus->io; }
  uint16_t take_if() {
    const uint16_t v = gba::io_reg16(io(), gba::kIoIf);
    gba::io_set_reg16(io(), gba::kIoIf, 0);
    return v;
  }
  uint32_t ppu_cycles_into_line() const { return console.ppu->dot * 4 + console.ppu->cycle_remainder; }
  fixture::Console console;
};

TEST_F(SchedulerTest, OneFrameOfCyclesGivesOneVblankAndEveryLineEvent) {
  // VBlank, HBlank and VCOUNT (line 100) requests enabled.
  bus_write_u16(0x04000004u, uint16_t(0x08 | 0x10 | 0x20 | (100 << 8)));
  LineCounter counter;
  console.ppu->hooks = &counter;
  int vblank_hooks = 0, frame_end_hooks = 0;
  runtime_set_vblank_hook([&] { ++vblank_hooks; });
  runtime_set_frame_end_hook([&] { ++frame_end_hooks; });

  int hblanks = 0, vblanks = 0, vcounts = 0;
  uint32_t vblank_at = 0;
  const uint64_t start = g_runtime_cycles;
  for (uint32_t charged = 0; charged < kCyclesPerFrame; charged += 4) {
    runtime_tick(4);
    const uint16_t requests = take_if();
    hblanks += (requests & gba::kIrqHblank) ? 1 : 0;
    vcounts += (requests & gba::kIrqVcount) ? 1 : 0;
    if (requests & gba::kIrqVblank) {
      ++vblanks;
      vblank_at = charged + 4;
    }
  }
  EXPECT_EQ(g_runtime_cycles - start, uint64_t(kCyclesPerFrame));
  EXPECT_EQ(vblanks, 1);
  EXPECT_EQ(vblank_at, 160u * 1232u);
  EXPECT_EQ(hblanks, 228);  // VBlank lines included
  EXPECT_EQ(vcounts, 1);
  EXPECT_EQ(counter.lines, 160);  // rendering only on visible lines
  EXPECT_EQ(g_runtime_vblank_starts, 1u);
  EXPECT_EQ(vblank_hooks, 1);
  EXPECT_EQ(frame_end_hooks, 1);
  EXPECT_EQ(console.ppu->frame_count, 1u);
  EXPECT_EQ(console.ppu->line, 0u);
  EXPECT_EQ(g_runtime_pending_cycles, 0u);
  console.ppu->hooks = nullptr;
}

TEST_F(SchedulerTest, ChargesStayDebtUntilTheNextEvent) {
  g_runtime_until_event = 5;
  runtime_tick(3);
  EXPECT_EQ(g_runtime_pending_cycles, 3u);
  EXPECT_EQ(ppu_cycles_into_line(), 0u);
  runtime_tick(3);
  EXPECT_EQ(g_runtime_pending_cycles, 0u);
  EXPECT_EQ(ppu_cycles_into_line(), 6u);
  EXPECT_EQ(g_runtime_cycles, 6u);
  EXPECT_GE(g_runtime_until_event, 1);

  // tick(0) does nothing, not even take a pending interrupt.
  gba::io_set_reg16(io(), gba::kIoIe, 1);
  gba::io_set_reg16(io(), gba::kIoIf, 1);
  io().regs[gba::kIoIme] = 1;
  g_cpu.cpsr = kModeSystem;
  const uint32_t cpsr = g_cpu.cpsr;
  const int64_t until_event = g_runtime_until_event;
  runtime_tick(0);
  EXPECT_EQ(g_cpu.cpsr, cpsr);
  EXPECT_EQ(g_runtime_cycles, 6u);
  EXPECT_EQ(g_runtime_until_event, until_event);
}

TEST_F(SchedulerTest, IoReadsCatchUpAndRamReadsDoNot) {
  runtime_tick(2000);  // crosses an event: all paid
  ASSERT_EQ(g_runtime_pending_cycles, 0u);
  const uint32_t debt = uint32_t(std::min<int64_t>(g_runtime_until_event - 1, 100));
  ASSERT_GT(debt, 0u);
  runtime_tick(debt);
  ASSERT_EQ(g_runtime_pending_cycles, debt);
  const uint64_t activity = g_runtime_activity;
  bus_read_u32(0x03000000u);
  EXPECT_EQ(g_runtime_pending_cycles, debt);
  EXPECT_EQ(g_runtime_activity, activity);  // work RAM reads are not activity
  // VCOUNT and DISPSTAT change only at events: with none owed they read right unpaid.
  EXPECT_EQ(bus_read_u16(0x04000006u), 1u);  // VCOUNT in the second line
  EXPECT_EQ(g_runtime_pending_cycles, debt);
  EXPECT_EQ(g_runtime_activity, activity + 1);
  EXPECT_EQ(g_runtime_last_io_addr, 0x04000006u);
  EXPECT_EQ(g_runtime_last_io_width, 2u);
  bus_read_u16(0x04000100u);  // a timer counter counts between events: paid first
  EXPECT_EQ(g_runtime_pending_cycles, 0u);
  EXPECT_EQ(g_runtime_activity, activity + 2);
  EXPECT_EQ(bus_read_u16(0x04000006u), 1u);
  bus_write_u8(0x02000000u, 1);
  EXPECT_EQ(g_runtime_activity, activity + 4);  // every write is
  bus_read_u16(0x080000C4u);                    // GPIO window
  bus_read_u16(0x08000100u);                    // plain ROM
  EXPECT_EQ(g_runtime_activity, activity + 5);
}

TEST_F(SchedulerTest, DivertedCyclesRunNoHardware) {
  g_runtime_divert_cycles = 1;
  runtime_tick_gate_refresh();
  gba::io_set_reg16(io(), gba::kIoIe, 1);
  gba::io_set_reg16(io(), gba::kIoIf, 1);
  io().regs[gba::kIoIme] = 1;
  g_cpu.cpsr = kModeSystem;
  for (int i = 0; i < 1000; ++i) runtime_tick(1000);
  EXPECT_EQ(g_runtime_diverted_cycles, 1000000u);
  EXPECT_EQ(g_runtime_cycles, 0u);
  EXPECT_EQ(g_runtime_vblank_starts, 0u);
  EXPECT_EQ(g_runtime_irq_from_halt, 0u);
  EXPECT_EQ(g_cpu.cpsr, uint32_t(kModeSystem));
}

TEST_F(SchedulerTest, ImmediateDmaStartsAfterItsDelayAndStallsBeyondTheCpuTime) {
  // The instruction after the enable (3 cycles) reads the destination at its start, at its
  // end, or not at all: the transfer starts in its last cycle, before an access it makes.
  struct Case {
    const char* what;
    bool read_before_charge, read_after_charge;
  };
  const Case kCases[] = {
      {"an access in the next instruction", true, false},
      {"no access in it", false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    runtime_tick(1);  // settle the events due at reset
    // 100 halfwords inside IWRAM: 1 + 1 + 99 x 2 + 2 cycles.
    bus_write_u16(0x03000000u, 0xBEEF);
    bus_write_u32(0x040000D4u, 0x03000000u);
    bus_write_u32(0x040000D8u, 0x03001000u);
    bus_write_u16(0x040000DCu, 100);
    bus_write_u16(0x040000DEu, 0x8000);
    EXPECT_EQ(bus_read_u16(0x03001000u), 0u);  // the enabling instruction's own access: it runs on
    EXPECT_LE(g_runtime_until_event, int64_t(gba::kDmaStartDelay));
    const uint64_t before = g_runtime_cycles;
    runtime_tick(2);  // the writing instruction itself
    if (c.read_before_charge) {
      EXPECT_EQ(bus_read_u16(0x03001000u), 0xBEEF);
    }
    runtime_tick(3);  // the next instruction
    if (c.read_after_charge) {
      EXPECT_EQ(bus_read_u16(0x03001000u), 0xBEEF);
    }
    // Its last cycle is shared: the transfer stalls the CPU for the rest of its 202 cycles.
    EXPECT_EQ(g_runtime_cycles - before, 2u + 3u + 201u);
    EXPECT_EQ(io().dma_pending_cycles, 0u);
  }
}

TEST_F(SchedulerTest, IdleLoopSkipsWholeIterationsUpToTheEvent) {
  runtime_tick(1);  // settle the events due at reset
  const uint32_t loop = 0x08000040u;
  g_cpu.R[0] = 5;
  runtime_idle_backedge(loop);  // first visit: snapshot
  runtime_tick(10);
  runtime_idle_backedge(loop);  // second: measures 10 cycles
  runtime_tick(10);
  g_runtime_until_event = 95;
  const uint64_t before = g_runtime_cycles;
  runtime_idle_backedge(loop);  // third: skips 9 iterations
  EXPECT_EQ(g_runtime_cycles - before, 90u);
  EXPECT_EQ(g_runtime_until_event, 5);
  const IdleStats s = runtime_idle_stats();
  EXPECT_EQ(s.iterations, 9u);
  EXPECT_EQ(s.cycles, 90u);
  EXPECT_EQ(s.skip_ops, 1u);

  // A loop that writes memory is never elided.
  const uint32_t writer = 0x08000080u;
  for (int i = 0; i < 5; ++i) {
    bus_write_u32(0x02000000u, 0);
    runtime_tick(10);
    g_runtime_until_event = 95;
    runtime_idle_backedge(writer);
  }
  EXPECT_EQ(runtime_idle_stats().skip_ops, 1u);
}

TEST_F(SchedulerTest, VcountPollingLoopIsElided) {
  runtime_tick(1);
  const uint32_t loop = 0x08000040u;
  g_cpu.R[15] = loop;
  for (int i = 0; i < 3; ++i) {
    g_cpu.R[1] = bus_read_u16(0x04000006u);  // the polling read at the loop head
    runtime_tick(8);
    runtime_idle_backedge(loop);
  }
  const IdleStats s = runtime_idle_stats();
  EXPECT_EQ(s.skip_ops, 1u);
  EXPECT_EQ(s.vcount_spin_skips, 1u);
}

TEST(SchedulerEnvTest, IdleElisionOffAdvancesOnlyThroughInstructions) {
  {
    test_support::ScopedEnv off("VELMORA_IDLE_ELISION", "0");
    fixture::reset();
    fixture::Console console = fixture::make_console();
    for (int i = 0; i < 3; ++i) {
      runtime_tick(10);
      g_runtime_until_event = 95;
      runtime_idle_backedge(0x08000040u);
    }
    EXPECT_EQ(g_runtime_cycles, 30u);
  }
  fixture::reset();
}

// A link device whose event is always due now: it never acts on it.
struct StuckLink : gba::SerialDevice {
  uint16_t read16(uint32_t) override { return 0; }
  void write16(uint32_t, uint16_t, uint16_t) override {}
  void advance(uint32_t, gba::GbaIo&) override {}
  uint32_t cycles_until_event() override { return 0; }
  void on_attach() override {}
};

// The scheduler's next event, in the past after a catch-up: a unit that left an event it
// passed undone, and a countdown that no longer matches the units (the single slice of the
// owed cycles would run past the picture unit's next event). The checked build stops at
// each; elsewhere the checks are gone.
using SchedulerDeathTest = SchedulerTest;
TEST_F(SchedulerDeathTest, AnEventLeftInThePastBreaksAnInvariant) {
#if defined(VELMORA_CHECK_INVARIANTS) && VELMORA_CHECK_INVARIANTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        StuckLink link;
        io().serial_device = &link;
        runtime_catch_up(console.bus.get(), console.ppu.get(), 8);
      },
      "invariant broken: no_event_within\\(\\*bus, \\*ppu, 1\\)");
  EXPECT_DEATH(
      {
        g_runtime_until_event = 10 * int64_t(kCyclesPerFrame);
        runtime_catch_up_short_of_event(console.bus.get(), console.ppu.get(), 2 * 1232);
      },
      "invariant broken: no_event_within\\(\\*bus, \\*ppu, cycles\\)");
#else
  GTEST_SKIP() << "invariants are checked in the sanitizer build";
#endif
}

}  // namespace
