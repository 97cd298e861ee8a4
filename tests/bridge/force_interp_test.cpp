// Forced interpretation: one instruction per call, the same yield points, and the same
// guest results as the interpreter bridge on the dispatch path.
#include <gtest/gtest.h>

#include <vector>

#include "bridge_fixture.h"
#include "runtime/yield.h"

namespace {

using namespace bridge_test;
using velmora::g_cpu;

TEST(ForceInterp, StepsExactlyOneInstruction) {
  auto c = make_console();
  c->thumb(kRomBase, {0x3001, 0x3001, 0xE7FC});
  g_cpu.cpsr |= velmora::kCpsrThumb;
  g_cpu.R[15] = kRomBase;
  const uint64_t cycles = velmora::g_runtime_cycles;
  EXPECT_EQ(armv4t::runtime_force_interpret(), 1);
  EXPECT_EQ(g_cpu.R[0], 1u);
  EXPECT_EQ(g_cpu.R[15], kRomBase + 2);
  EXPECT_GT(velmora::g_runtime_cycles, cycles);
  EXPECT_FALSE(velmora::g_runtime_interp_step_active);

  // At the break address nothing runs.
  velmora::g_runtime_stop_pc = kRomBase + 2;
  EXPECT_EQ(armv4t::runtime_force_interpret(), 0);
  EXPECT_EQ(g_cpu.R[0], 1u);
  EXPECT_EQ(g_cpu.R[15], kRomBase + 2);
}

TEST(ForceInterp, WithoutBusDoesNothing) {
  armv4t::armv4t_reset_for_tests();
  g_cpu.R[15] = kRomBase;
  EXPECT_EQ(armv4t::runtime_force_interpret(), 0);
  EXPECT_EQ(g_cpu.R[15], kRomBase);
}

// What a run leaves behind, for comparing two runs.
struct Snapshot {
  velmora::GuestCpuState cpu;
  uint64_t cycles;
  uint64_t irqs;
  std::vector<uint8_t> iwram, ewram;
};

// A Thumb main loop that reads a running timer, calls the BIOS through SWI and is
// interrupted every VBlank, run for a number of frames.
Snapshot run_program(bool forced) {
  auto c = make_console();
  c->thumb(kRomBase, {0x3501,    // adds r5, #1
                      0x8827,    // ldrh r7, [r4]        (TM0CNT_L)
                      0x19F6,    // adds r6, r6, r7
                      0xDF10,    // swi 0x10
                      0x4070,    // eors r0, r6
                      0x6008,    // str r0, [r1]         (EWRAM)
                      0xE7F8});  // b loop
  g_cpu.cpsr |= velmora::kCpsrThumb;
  g_cpu.R[1] = 0x02000100;
  g_cpu.R[4] = 0x04000100;
  g_cpu.R[15] = kRomBase;
  c->bus->write16(0x04000102, 0x0080);  // timer 0 running, prescaler 1
  enable_vblank_irq(*c);
  run_frames(*c, 20, forced);
  Snapshot s;
  s.cpu = g_cpu;
  s.cycles = velmora::g_runtime_cycles;
  s.irqs = velmora::g_runtime_irq_entries;
  s.iwram.assign(c->bus->iwram, c->bus->iwram + gba::kIwramSize);
  s.ewram.assign(c->bus->ewram, c->bus->ewram + gba::kEwramSize);
  return s;
}

TEST(ForceInterp, SameGuestResultsAsTheBridge) {
  const Snapshot bridged = run_program(false);
  const Snapshot forced = run_program(true);
  EXPECT_GE(bridged.irqs, 19u);
  EXPECT_GT(bridged.cpu.R[5], 1000u);
  EXPECT_NE(bridged.cpu.R[6], 0u);  // the timer moved
  EXPECT_EQ(bridged.cycles, forced.cycles);
  EXPECT_EQ(bridged.irqs, forced.irqs);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bridged.cpu.R[i], forced.cpu.R[i]) << "r" << i;
  EXPECT_EQ(bridged.cpu.cpsr, forced.cpu.cpsr);
  EXPECT_EQ(std::memcmp(&bridged.cpu, &forced.cpu, sizeof bridged.cpu), 0);
  EXPECT_TRUE(bridged.iwram == forced.iwram);
  EXPECT_TRUE(bridged.ewram == forced.ewram);
}

}  // namespace
