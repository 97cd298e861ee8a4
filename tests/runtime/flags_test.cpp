/*
 * Checks the runtime's ARM flag arithmetic: condition evaluation, the NZCV setters, the carry
 * accessor and the register-specified shifts. Most tests run a table of cases: they load
 * g_cpu.cpsr with a known state, call the helper, and compare both the flags and the CPSR bits
 * that must survive. The helpers work on the global g_cpu, so every case writes the CPSR afresh
 * before its call and no case depends on the one before it.
 */
#include <gtest/gtest.h>

#include "guest_fixture.h"
#include "runtime/flags.h"

using namespace velmora;

namespace {

constexpr uint32_t N = CPSR_N_BIT, Z = CPSR_Z_BIT, C = CPSR_C_BIT, V = CPSR_V_BIT;
// Bits no flag helper may touch: I, F, T, mode, and the reserved middle.
constexpr uint32_t kOtherBits = 0x0FFFFFFFu;

class FlagsTest : public ::testing::Test {
 protected:
  // g_cpu and the fixture's logs are global, so each test starts from a reset rather than from
  // what the last one left.
  void SetUp() override { fixture::reset(); }
};

TEST_F(FlagsTest, EveryConditionAgainstEveryFlagCombination) {
  // Expected results written per flag combination as the architecture manual tabulates them.
  struct Row {
    uint32_t cond;
    const char* name;
    bool (*expect)(bool n, bool z, bool c, bool v);
  };
  const Row rows[] = {
      {0, "EQ", [](bool, bool z, bool, bool) { return z; }},
      {1, "NE", [](bool, bool z, bool, bool) { return !z; }},
      {2, "CS", [](bool, bool, bool c, bool) { return c; }},
      {3, "CC", [](bool, bool, bool c, bool) { return !c; }},
      {4, "MI", [](bool n, bool, bool, bool) { return n; }},
      {5, "PL", [](bool n, bool, bool, bool) { return !n; }},
      {6, "VS", [](bool, bool, bool, bool v) { return v; }},
      {7, "VC", [](bool, bool, bool, bool v) { return !v; }},
      {8, "HI", [](bool, bool z, bool c, bool) { return c && !z; }},
      {9, "LS", [](bool, bool z, bool c, bool) { return !c || z; }},
      {10, "GE", [](bool n, bool, bool, bool v) { return n == v; }},
      {11, "LT", [](bool n, bool, bool, bool v) { return n != v; }},
      {12, "GT", [](bool n, bool z, bool, bool v) { return !z && n == v; }},
      {13, "LE", [](bool n, bool z, bool, bool v) { return z || n != v; }},
      {14, "AL", [](bool, bool, bool, bool) { return true; }},
      {15, "NV", [](bool, bool, bool, bool) { return false; }},
  };
  for (const Row& row : rows) {
    for (uint32_t f = 0; f < 16; ++f) {
      // f has the layout of the CPSR's top nibble, so f << 28 puts the flags in place: f = 9 means
      // N and V set, Z and C clear, and GE passes because n == v.
      const bool n = f & 8, z = f & 4, c = f & 2, v = f & 1;
      g_cpu.cpsr = (f << 28) | 0x9F;
      EXPECT_EQ(arm_cond_passes(row.cond), row.expect(n, z, c, v))
          << row.name << " with NZCV=" << f;
      // Only the low four bits of the argument select the condition.
      EXPECT_EQ(arm_cond_passes(row.cond | 0xF0u), row.expect(n, z, c, v));
    }
  }
  // LS passes on C clear even with Z clear.
  g_cpu.cpsr = 0;
  EXPECT_TRUE(arm_cond_passes(9));
}

struct FlagCase {
  const char* what;
  // A lambda without captures converts to this plain function pointer; the helper's effect is read
  // back from g_cpu.
  void (*apply)();
  uint32_t start_flags;
  uint32_t expected_flags;
};

TEST_F(FlagsTest, FlagHelpersAgainstTableOfCases) {
  // Start flags are mostly the opposite of the expected ones, so a flag the helper fails to write
  // shows up. C after a subtraction means no borrow: 5-5 sets it, 0-1 clears it. With carry in 0,
  // sbc takes one more away, so 0-0 gives 0xFFFFFFFF with N set and C clear. The nz rows keep C
  // and V, and the logic rows keep V.
  const FlagCase cases[] = {
      {"add 0xFFFFFFFF+1", [] { arm_set_nzcv_add(0xFFFFFFFFu, 1, 0); }, N | V, Z | C},
      {"add 0x7FFFFFFF+1", [] { arm_set_nzcv_add(0x7FFFFFFFu, 1, 0x80000000u); }, Z | C, N | V},
      {"add 1+2", [] { arm_set_nzcv_add(1, 2, 3); }, N | Z | C | V, 0},
      {"sub 5-5", [] { arm_set_nzcv_sub(5, 5, 0); }, N | V, Z | C},
      {"sub 0-1", [] { arm_set_nzcv_sub(0, 1, 0xFFFFFFFFu); }, Z | C | V, N},
      {"sub 0x80000000-1", [] { arm_set_nzcv_sub(0x80000000u, 1, 0x7FFFFFFFu); }, N, C | V},
      {"sbc 0-0-borrow", [] { arm_set_nzcv_sbc(0, 0, 0, 0xFFFFFFFFu); }, Z | C, N},
      {"sbc 0-0 carry in", [] { arm_set_nzcv_sbc(0, 0, 1, 0); }, N, Z | C},
      {"adc 0xFFFFFFFF+0+1", [] { arm_set_nzcv_adc(0xFFFFFFFFu, 0, 1, 0); }, N | V, Z | C},
      {"adc 0x7FFFFFFF+0+1", [] { arm_set_nzcv_adc(0x7FFFFFFFu, 0, 1, 0x80000000u); }, C, N | V},
      {"adc 1+1+0", [] { arm_set_nzcv_adc(1, 1, 0, 2); }, Z | C, 0},
      {"nz keeps C and V", [] { arm_set_nz(0); }, N | C | V, Z | C | V},
      {"nz negative", [] { arm_set_nz(0x80000000u); }, Z, N},
      {"logic with carry", [] { arm_set_nzc_logic(0x80000000u, 1); }, Z | V, N | C | V},
      {"logic without carry", [] { arm_set_nzc_logic(0, 0); }, N | C, Z},
  };
  for (const FlagCase& c : cases) {
    g_cpu.cpsr = c.start_flags | 0x000000DFu;  // I, F set, System mode, Thumb clear
    c.apply();
    EXPECT_EQ(g_cpu.cpsr & 0xF0000000u, c.expected_flags) << c.what;
    EXPECT_EQ(g_cpu.cpsr & kOtherBits, 0x000000DFu) << c.what;
  }
}

TEST_F(FlagsTest, CarryAccessor) {
  g_cpu.cpsr = C | 0x1F;
  // The result is 0 or 1, not the flag at its place in the CPSR, so it can be added directly as a
  // carry in.
  EXPECT_EQ(cpsr_c(), 1u);
  g_cpu.cpsr = N | Z | V | 0x3F;
  EXPECT_EQ(cpsr_c(), 0u);
}

TEST_F(FlagsTest, RegisterShiftsAgainstTableOfCases) {
  enum Op { LSL, LSR, ASR, ROR };
  struct ShiftCase {
    Op op;
    uint32_t value;
    uint32_t amount;
    uint32_t result;
    int carry;  // -1: C unchanged
  };
  // Amounts of 32 and above are the edge cases. LSL by 32 gives 0 with the old bit 0 as carry, and
  // by 33 the carry is 0 too. ASR fills with the sign from 32 on. ROR uses the amount modulo 32,
  // but a nonzero multiple of 32 still sets C from bit 31: 0x80000000 by 64 stays as it is with C
  // set, while 2 by 33 acts as a rotate by 1.
  const ShiftCase cases[] = {
      {LSL, 0x80000001u, 0, 0x80000001u, -1},  {LSL, 0x80000001u, 1, 0x00000002u, 1},
      {LSL, 0x40000001u, 31, 0x80000000u, 0},  {LSL, 0x80000001u, 32, 0u, 1},
      {LSL, 0x80000001u, 33, 0u, 0},           {LSL, 0xFFFFFFFFu, 255, 0u, 0},
      {LSR, 0x80000001u, 0, 0x80000001u, -1},  {LSR, 0x80000001u, 1, 0x40000000u, 1},
      {LSR, 0x80000000u, 31, 1u, 0},           {LSR, 0x80000000u, 32, 0u, 1},
      {LSR, 0x80000000u, 40, 0u, 0},           {ASR, 0x80000000u, 0, 0x80000000u, -1},
      {ASR, 0x80000000u, 4, 0xF8000000u, 0},   {ASR, 0x80000008u, 4, 0xF8000000u, 1},
      {ASR, 0x80000000u, 32, 0xFFFFFFFFu, 1},  {ASR, 0x7FFFFFFFu, 100, 0u, 0},
      {ROR, 0x80000000u, 0, 0x80000000u, -1},  {ROR, 0x00000001u, 1, 0x80000000u, 1},
      {ROR, 0x00000010u, 4, 0x00000001u, 0},   {ROR, 0x80000000u, 32, 0x80000000u, 1},
      {ROR, 0x80000000u, 64, 0x80000000u, 1},  {ROR, 0x00000002u, 33, 0x00000001u, 0},
  };
  for (const ShiftCase& c : cases) {
    // Both starting values are needed: with only one, a carry left alone could not be told from
    // one written with the same value.
    for (uint32_t c_before : {0u, C}) {
      g_cpu.cpsr = c_before | 0x9Fu;
      uint32_t out = 0;
      switch (c.op) {
        case LSL: out = arm_shift_lsl(c.value, c.amount, 1); break;
        case LSR: out = arm_shift_lsr(c.value, c.amount, 1); break;
        case ASR: out = arm_shift_asr(c.value, c.amount, 1); break;
        case ROR: out = arm_shift_ror(c.value, c.amount, 1); break;
      }
      const uint32_t expected_c = c.carry < 0 ? c_before : (c.carry ? C : 0u);
      EXPECT_EQ(out, c.result) << "op " << c.op << " amount " << c.amount;
      // The whole CPSR is compared, so a shift that altered N, Z or V would fail as well.
      EXPECT_EQ(g_cpu.cpsr, expected_c | 0x9Fu) << "op " << c.op << " amount " << c.amount;
    }
  }
  // Without set_carry the CPSR never changes.
  g_cpu.cpsr = 0x9Fu;
  // Both shifts push a 1 out while C starts clear, so a stray carry write would show in the last
  // check.
  EXPECT_EQ(arm_shift_lsl(0xFFFFFFFFu, 32, 0), 0u);
  EXPECT_EQ(arm_shift_ror(1, 1, 0), 0x80000000u);
  EXPECT_EQ(g_cpu.cpsr, 0x9Fu);
}

}  // namespace
