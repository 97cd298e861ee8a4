/*
 * Exercises the guest CPU's banked registers, status register writes and save-state layout. The
 * current mode's registers live in R, and a mode change stores the outgoing R13 and R14 in their
 * bank before loading the incoming ones; FIQ also swaps R8 to R12. User and System share bank 0,
 * FIQ uses bank 1, IRQ bank 2 and Supervisor bank 3. Tests seed R and the banks with different
 * values, so the value found afterwards tells where it came from.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "guest_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime_reset.h"

using namespace velmora;

namespace {

class CpuStateTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture::reset(); }
  // Distinct values in every register of the current set.
  static void fill_registers(uint32_t base) {
    for (uint32_t i = 0; i < 16; ++i) g_cpu.R[i] = base + i;
  }
};

TEST_F(CpuStateTest, UserModeMsrChangesOnlyTheFlags) {
  g_cpu.cpsr = kModeUser;
  fill_registers(0x100);
  // The mask selects bytes, bit 0 for control and bit 3 for flags. All four are requested, but
  // User mode may change only the flags, so the 0xD3 control byte, which would select Supervisor,
  // is dropped.
  runtime_msr_cpsr(0xF00000D3u, 0xF);
  EXPECT_EQ(g_cpu.cpsr, 0xF0000000u | kModeUser);
  EXPECT_EQ(g_cpu.R[13], 0x10Du);
  // Without the flags field nothing changes at all.
  runtime_msr_cpsr(0x00000013u, 0x1);
  EXPECT_EQ(g_cpu.cpsr, 0xF0000000u | kModeUser);
}

TEST_F(CpuStateTest, IrqToSupervisorSwapsR13R14Only) {
  g_cpu.cpsr = kModeIrq;
  fill_registers(0x100);
  g_cpu.r13_bank[3] = 0x03007FE0;
  g_cpu.r14_bank[3] = 0x1234;
  // IRQ's R13 and R14 go to bank 2 and Supervisor's come from bank 3. R8 to R12 are common to both
  // modes and must stay in place.
  runtime_msr_cpsr(kModeSupervisor, 0x1);
  EXPECT_EQ(g_cpu.cpsr & kCpsrModeMask, kModeSupervisor);
  EXPECT_EQ(g_cpu.r13_bank[2], 0x10Du);
  EXPECT_EQ(g_cpu.r14_bank[2], 0x10Eu);
  EXPECT_EQ(g_cpu.R[13], 0x03007FE0u);
  EXPECT_EQ(g_cpu.R[14], 0x1234u);
  for (int i = 8; i <= 12; ++i) EXPECT_EQ(g_cpu.R[i], 0x100u + i);
}

TEST_F(CpuStateTest, SystemToFiqAndBackRestoresHighRegisters) {
  g_cpu.cpsr = kModeSystem;
  fill_registers(0x100);
  for (int i = 0; i < 5; ++i) g_cpu.r8_r12_fiq[i] = 0xF100 + i;
  g_cpu.r13_bank[1] = 0xF13;
  runtime_msr_cpsr(kModeFiq, 0x1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g_cpu.r8_r12_usr[i], 0x108u + i);
    EXPECT_EQ(g_cpu.R[8 + i], 0xF100u + i);
  }
  EXPECT_EQ(g_cpu.R[13], 0xF13u);
  g_cpu.R[9] = 0xAAAA;  // FIQ's own R9 changes while FIQ is current
  // Leaving FIQ has to save its R8 to R12 before the User copies are loaded, or the new R9 would
  // be lost; it ends up at index 9 - 8 = 1.
  runtime_msr_cpsr(kModeSystem, 0x1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g_cpu.R[8 + i], 0x108u + i);
  EXPECT_EQ(g_cpu.R[13], 0x10Du);
  EXPECT_EQ(g_cpu.r8_r12_fiq[1], 0xAAAAu);
}

TEST_F(CpuStateTest, SystemToUserMovesNothingThenLocksTheControlByte) {
  g_cpu.cpsr = kModeSystem;
  fill_registers(0x100);
  GuestCpuState before = g_cpu;
  // Both modes use bank 0, so only the mode bits change. The switch is one-way for this
  // instruction: once in User mode, the write back to System is ignored.
  runtime_msr_cpsr(kModeUser, 0x1);
  EXPECT_EQ(g_cpu.cpsr, kModeUser);
  EXPECT_EQ(std::memcmp(g_cpu.R, before.R, sizeof g_cpu.R), 0);
  EXPECT_EQ(std::memcmp(g_cpu.r13_bank, before.r13_bank, sizeof g_cpu.r13_bank), 0);
  runtime_msr_cpsr(kModeSystem, 0x1);
  EXPECT_EQ(g_cpu.cpsr, kModeUser);
}

TEST_F(CpuStateTest, SpsrAccessInModesWithoutOne) {
  g_cpu.cpsr = kModeSystem;
  g_cpu.spsr_bank[0] = 0x55;
  EXPECT_EQ(runtime_mrs_spsr(), 0x55u);
  // System mode has no SPSR: a read returns the bank 0 slot, while a write is dropped.
  runtime_msr_spsr(0xFFFFFFFFu, 0xF);
  EXPECT_EQ(g_cpu.spsr_bank[0], 0x55u);

  g_cpu.cpsr = kModeSupervisor;
  g_cpu.spsr_bank[3] = 0x12345678;
  runtime_msr_spsr(0xAB0000CDu, 0x9);  // flags and control bytes only
  // Mask 0x9 takes the top byte 0xAB and the bottom byte 0xCD from the operand and keeps the
  // middle 0x3456.
  EXPECT_EQ(g_cpu.spsr_bank[3], 0xAB3456CDu);
  EXPECT_EQ(runtime_mrs_spsr(), 0xAB3456CDu);
}

TEST_F(CpuStateTest, UserRegisterView) {
  struct Case {
    uint32_t mode;
    uint32_t reg;
    uint32_t expected;
  };
  g_cpu.r13_bank[0] = 0xB0013;
  g_cpu.r14_bank[0] = 0xB0014;
  for (int i = 0; i < 5; ++i) g_cpu.r8_r12_usr[i] = 0xC008 + i;
  // 0x11x results come from the current R, 0xB001x from bank 0 and 0xC00x from the saved User R8
  // to R12. FIQ R9 therefore reads 0xC009, while IRQ R9 is the shared 0x119. Register 0x1D acts as
  // 13, since only the low four bits count.
  const Case cases[] = {
      {kModeSystem, 13, 0x11D},  {kModeUser, 14, 0x11E},   {kModeIrq, 13, 0xB0013},
      {kModeSupervisor, 14, 0xB0014}, {kModeFiq, 9, 0xC009}, {kModeFiq, 13, 0xB0013},
      {kModeIrq, 9, 0x119},      {kModeFiq, 15, 0x11F},    {kModeIrq, 0x1D, 0xB0013},
      {0x15, 13, 0x11D},  // invalid mode: bank 0
  };
  for (const Case& c : cases) {
    fill_registers(0x110);
    g_cpu.cpsr = c.mode;
    EXPECT_EQ(runtime_read_user_reg(c.reg), c.expected) << "mode " << c.mode << " r" << c.reg;
  }
  g_cpu.cpsr = kModeFiq;
  // In FIQ mode the User R10 sits in the saved set at index 10 - 8 = 2, so R itself is not the
  // target.
  runtime_write_user_reg(10, 0xDEAD);
  EXPECT_EQ(g_cpu.r8_r12_usr[2], 0xDEADu);
  g_cpu.cpsr = kModeIrq;
  runtime_write_user_reg(14, 0xBEEF);
  EXPECT_EQ(g_cpu.r14_bank[0], 0xBEEFu);
  runtime_write_user_reg(3, 0x33);
  EXPECT_EQ(g_cpu.R[3], 0x33u);
}

TEST_F(CpuStateTest, InvalidModeBehavesAsBankZero) {
  g_cpu.cpsr = 0x15;  // not a mode
  fill_registers(0x100);
  g_cpu.spsr_bank[0] = 0x77;
  EXPECT_EQ(runtime_bank_index(g_cpu.cpsr), 0u);
  EXPECT_EQ(runtime_mrs_spsr(), 0x77u);
  EXPECT_EQ(runtime_read_user_reg(13), 0x10Du);
  // Leaving an invalid mode for System moves no registers.
  runtime_msr_cpsr(kModeSystem, 0x1);
  EXPECT_EQ(g_cpu.R[13], 0x10Du);
}

TEST_F(CpuStateTest, RestoreCpsrFromSpsrSwitchesBanks) {
  g_cpu.cpsr = kModeIrq;
  fill_registers(0x100);
  g_cpu.spsr_bank[2] = kModeSystem | kCpsrThumb | 0x40000000u;
  g_cpu.r13_bank[0] = 0x03007F00;
  // The SPSR is read from IRQ's bank 2 and names System mode, so IRQ's R13 is saved to bank 2 and
  // R13 is reloaded from bank 0.
  runtime_restore_cpsr_from_spsr();
  EXPECT_EQ(g_cpu.cpsr, kModeSystem | kCpsrThumb | 0x40000000u);
  EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
  EXPECT_EQ(g_cpu.r13_bank[2], 0x10Du);
  EXPECT_EQ(g_cpu.R[15], 0x10Fu);  // PC untouched

  // Bank 0 is seeded with a different mode so that a restore wrongly using it would show up as a
  // switch to IRQ.
  g_cpu.spsr_bank[0] = kModeIrq;  // in System mode nothing happens
  runtime_restore_cpsr_from_spsr();
  EXPECT_EQ(g_cpu.cpsr & kCpsrModeMask, kModeSystem);
}

TEST_F(CpuStateTest, SaveStateLayoutRoundTripsEveryField) {
  GuestCpuState cpu{};
  uint32_t words[45];
  // The low byte of word i is 4 * (i + 1), from 4 up to 180, so no two words are equal and swapped
  // fields cannot go unnoticed at the offsets checked below.
  for (uint32_t i = 0; i < 45; ++i) words[i] = 0x01020304u * (i + 1) ^ (i << 28);
  std::memcpy(&cpu, words, sizeof words);
  uint8_t bytes[kGuestCpuStateBytes];
  runtime_cpu_serialize(cpu, bytes);
  // Little-endian at the documented offsets.
  EXPECT_EQ(bytes[64], uint8_t(cpu.cpsr));
  EXPECT_EQ(bytes[67], uint8_t(cpu.cpsr >> 24));
  EXPECT_EQ(bytes[116], uint8_t(cpu.spsr_bank[0]));
  EXPECT_EQ(bytes[160], uint8_t(cpu.r8_r12_fiq[0]));
  GuestCpuState back{};
  runtime_cpu_deserialize(bytes, back);
  EXPECT_EQ(std::memcmp(&back, &cpu, sizeof cpu), 0);
}

}  // namespace
