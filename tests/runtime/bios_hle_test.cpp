/*
 * Exercises the native service-call backend that can stand in for the recompiled BIOS: selecting
 * it, serving a division and a memory copy, and building the boot state. Each test starts from a
 * reset guest with a fresh console in System mode, then calls the backend directly or through the
 * SWI entry point. The selected mode is global, so teardown returns to LLE and no hook stays
 * behind for later tests.
 */
#include "runtime/bios_hle.h"

#include <gtest/gtest.h>

#include "guest_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/interrupts.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"

using namespace velmora;

namespace {

class BiosHleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::reset();
    console = fixture::make_console();
    g_cpu.cpsr = kModeSystem;
    g_cpu.R[13] = 0x03007F00u;
    g_cpu.r13_bank[3] = 0x03007FE0u;
  }
  void TearDown() override { bios_set_backend_mode(kBiosBackendLle); }
  fixture::Console console;
};

TEST_F(BiosHleTest, BackendModeInstallsAndRemovesTheHook) {
  bios_set_backend_mode(kBiosBackendHle);
  EXPECT_EQ(g_runtime_swi_hook, &bios_hle_swi);
  EXPECT_EQ(bios_backend_mode(), 1);
  bios_set_backend_mode(kBiosBackendLle);
  EXPECT_EQ(g_runtime_swi_hook, nullptr);
  EXPECT_STREQ(bios_backend_name(0), "LLE (recompiled BIOS)");
  EXPECT_STREQ(bios_backend_name(1), "HLE (with LLE fallback)");
  EXPECT_STREQ(bios_backend_name(7), "unknown");
}

TEST_F(BiosHleTest, ServedCallChargesItsCyclesWithoutAModeChange) {
  bios_set_backend_mode(kBiosBackendHle);
  // Service 6 divides R0 by R1: -7 / 2 truncates toward zero to -3, leaves remainder -1 in R1 and
  // puts the absolute quotient 3 in R3.
  g_cpu.R[0] = uint32_t(-7);
  g_cpu.R[1] = 2;
  g_cpu.R[15] = 0x08000104;  // after an ARM "swi 0x060000"
  // Divert ticks so the charge is seen alone, without the hardware running.
  g_runtime_divert_cycles = 1;
  runtime_tick_gate_refresh();
  g_runtime_diverted_cycles = 0;
  runtime_swi(0x060000);
  g_runtime_divert_cycles = 0;
  runtime_tick_gate_refresh();
  EXPECT_EQ(int32_t(g_cpu.R[0]), -3);
  EXPECT_EQ(int32_t(g_cpu.R[1]), -1);
  EXPECT_EQ(g_cpu.R[3], 3u);
  EXPECT_EQ(g_cpu.cpsr & kCpsrModeMask, kModeSystem);
  EXPECT_EQ(g_cpu.R[15], 0x08000104u);
  // The charge comes to 13 * 30 + 11 = 401 cycles.
  EXPECT_EQ(g_runtime_diverted_cycles, 13u * 30 + 11);  // lz(2) = 30, lz(-7 as unsigned) = 0

  // Thumb passes the number in the low byte; unserved numbers are left to the BIOS code.
  EXPECT_EQ(bios_hle_swi(0x05), 0);
  EXPECT_EQ(bios_hle_swi(0x1A), 0);
}

TEST_F(BiosHleTest, MemoryServicesGoThroughTheConsoleBus) {
  bus_write_u32(0x02000000, 0xCAFEF00D);
  g_cpu.R[0] = 0x02000000;
  g_cpu.R[1] = 0x06000000;  // VRAM, through the real bus
  // Bit 26 selects 32-bit units and the low bits hold the count, so exactly one word is copied.
  g_cpu.R[2] = (1u << 26) | 1;
  ASSERT_EQ(bios_hle_swi(0x0B), 1);
  EXPECT_EQ(bus_read_u32(0x06000000), 0xCAFEF00Du);
}

TEST_F(BiosHleTest, BootResetLeavesTheIntroState) {
  g_cpu.cpsr = kModeSupervisor | kCpsrIrqDisable;
  // Nonzero seeds make the zero checks below prove that the reset cleared the registers.
  for (int i = 0; i < 15; ++i) g_cpu.R[i] = 0x1111u * uint32_t(i + 1);
  g_cpu.spsr_bank[3] = 0xABCD;
  bus_write_u32(0x03007FFC, 0x03001234);
  bios_hle_boot_reset(0x08000000);
  EXPECT_EQ(g_cpu.cpsr, kModeSystem);
  EXPECT_EQ(g_cpu.R[15], 0x08000000u);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(g_cpu.R[i], 0u) << i;
  EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
  EXPECT_EQ(g_cpu.R[14], 0u);
  // Bank 2 belongs to IRQ mode and bank 3 to Supervisor.
  EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
  EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u);
  EXPECT_EQ(g_cpu.r14_bank[3], 0u);
  EXPECT_EQ(g_cpu.spsr_bank[3], 0xABCDu) << "SPSRs are left alone";
  EXPECT_EQ(bus_read_u32(0x03007FFC), 0u);
}

}  // namespace
