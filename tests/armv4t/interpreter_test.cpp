// Reference interpreter: one instruction at a time on its own CPU record, memory through a
// test bus. Results, register banks, flags and cycle counts of the edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "armv4t/decoder.h"
#include "armv4t/interpreter.h"
#include "test_bus.h"

namespace {

using namespace armv4t;

class Interp : public ::testing::Test {
 protected:
  std::unique_ptr<armv4t_test::TestBus> bus = armv4t_test::make_test_bus();
  InterpCpu cpu{};
  uint32_t cycles = 0;

  void SetUp() override {
    cpu.mode = kModeSystem;
    cpu.R[15] = 0x08000100;
  }
  uint8_t arm(uint32_t word) {
    return armv4t_interp_execute(cpu, *bus, armv4t_decode_arm(word, cpu.R[15]), &cycles);
  }
  uint8_t thumb(uint16_t half) {
    return armv4t_interp_execute(cpu, *bus, armv4t_decode_thumb(half, cpu.R[15]), &cycles);
  }
  // Enters `mode` the way an exception would leave it: SPSR holds `spsr`.
  void enter(uint8_t mode, uint32_t spsr) {
    armv4t_interp_switch_mode(cpu, mode);
    cpu.spsr_bank[armv4t_bank_index(mode)] = spsr;
  }
  uint32_t word_at(uint32_t address) { return bus->read32(address); }
};

TEST_F(Interp, MovsPcLrReturnsFromIrq) {
  cpu.R[13] = 0x03007F00;
  cpu.R[14] = 0x11111111;
  enter(kModeIrq, 0x2000003F);  // System, Thumb, C set
  cpu.R[13] = 0x03007FA0;
  cpu.R[14] = 0x08000203;
  EXPECT_EQ(arm(0xE1B0F00E), kInterpExceptionReturn);
  EXPECT_EQ(cpu.mode, kModeSystem);
  EXPECT_TRUE(cpu.thumb);
  EXPECT_EQ(cpu.flags & (kFlagC | kFlagT), kFlagC | kFlagT);
  EXPECT_EQ(cpu.R[13], 0x03007F00u);
  EXPECT_EQ(cpu.R[14], 0x11111111u);
  EXPECT_EQ(cpu.r13_bank[2], 0x03007FA0u);
  // The fetch ignores bit 0 in Thumb state: the returned-to PC is the halfword address.
  EXPECT_EQ(cpu.R[15], 0x08000202u);
  EXPECT_EQ(cycles, 3u);
}

TEST_F(Interp, MovsPcLrInSystemModeOnlySetsFlags) {
  cpu.flags = kFlagC | kFlagV;
  cpu.R[14] = 0x80000203;
  EXPECT_EQ(arm(0xE1B0F00E), kInterpPcWritten);
  EXPECT_EQ(cpu.R[15], 0x80000200u);
  EXPECT_EQ(cpu.flags, kFlagN | kFlagC | kFlagV);
  EXPECT_EQ(cpu.mode, kModeSystem);
}

TEST_F(Interp, CompareWithDestinationPcRestoresCpsrInPrivilegedModes) {
  enter(kModeSupervisor, 0x1000001F);
  cpu.R[0] = 5;
  EXPECT_EQ(arm(0xE130F000), kInterpNext);  // teq r0, r0 with destination field 15
  EXPECT_EQ(cpu.mode, kModeSystem);
  EXPECT_EQ(cpu.flags, kFlagV);
  EXPECT_EQ(cpu.R[15], 0x08000104u);

  cpu.mode = kModeUser;
  cpu.flags = 0;
  EXPECT_EQ(arm(0xE130F000), kInterpNext);
  EXPECT_EQ(cpu.mode, kModeUser);
  EXPECT_EQ(cpu.flags, kFlagZ);
}

TEST_F(Interp, UnalignedLoads) {
  bus->write32(0x02000000, 0x11223344);
  cpu.R[1] = 0x02000001;
  arm(0xE5910000);  // ldr r0, [r1]
  EXPECT_EQ(cpu.R[0], 0x44112233u);
  bus->write32(0x02000004, 0x0000F080);
  cpu.R[1] = 0x02000005;
  arm(0xE1D100F0);  // ldrsh r0, [r1]: the byte at the odd address, sign-extended
  EXPECT_EQ(cpu.R[0], 0xFFFFFFF0u);
  arm(0xE1D100B0);  // ldrh r0, [r1]: the halfword rotated
  EXPECT_EQ(cpu.R[0], 0x800000F0u);
}

TEST_F(Interp, BaseRegisterInBlockList) {
  bus->write32(0x02000100, 0xAAAA0000);
  bus->write32(0x02000104, 0xBBBB0000);
  cpu.R[0] = 0x02000100;
  arm(0xE8B00003);  // ldmia r0!, {r0, r1}
  EXPECT_EQ(cpu.R[0], 0xAAAA0000u);
  EXPECT_EQ(cpu.R[1], 0xBBBB0000u);

  cpu.R[0] = 0x02000200;
  cpu.R[1] = 0x1111;
  arm(0xE8A00003);  // stmia r0!, {r0, r1}: lowest register stores the old base
  EXPECT_EQ(word_at(0x02000200), 0x02000200u);
  EXPECT_EQ(cpu.R[0], 0x02000208u);

  cpu.R[0] = 0x2222;
  cpu.R[1] = 0x02000300;
  arm(0xE8A10003);  // stmia r1!, {r0, r1}: a later register stores the final base
  EXPECT_EQ(word_at(0x02000304), 0x02000308u);
}

TEST_F(Interp, EmptyListTransfersOneWordAndMovesTheBaseBy0x40) {
  bus->write32(0x02000400, 0x08000ABE);
  cpu.R[0] = 0x02000400;
  EXPECT_EQ(arm(0xE8B00000), kInterpPcWritten);  // ldmia r0!, {}
  EXPECT_EQ(cpu.R[0], 0x02000440u);
  EXPECT_EQ(cpu.R[15], 0x08000ABCu);  // ARM state: word-aligned

  cpu.R[15] = 0x08000100;
  cpu.R[0] = 0x02000500;
  EXPECT_EQ(arm(0xE9200000), kInterpNext);  // stmdb r0!, {}
  EXPECT_EQ(word_at(0x020004C0), 0x0800010Cu);
  EXPECT_EQ(cpu.R[0], 0x020004C0u);

  cpu.thumb = true;
  cpu.R[15] = 0x08000200;
  cpu.R[1] = 0x02000600;
  EXPECT_EQ(thumb(0xC100), kInterpNext);  // stmia r1!, {}
  EXPECT_EQ(word_at(0x02000600), 0x08000206u);
  EXPECT_EQ(cpu.R[1], 0x02000640u);
  bus->write32(0x02000640, 0x08000301);
  EXPECT_EQ(thumb(0xC900), kInterpPcWritten);  // ldmia r1!, {}
  EXPECT_EQ(cpu.R[15], 0x08000300u);
  EXPECT_EQ(cpu.R[1], 0x02000680u);
}

TEST_F(Interp, LoadsIntoPcAreAlignedForTheCurrentState) {
  bus->write32(0x02000000, 0x08000A03);
  cpu.R[1] = 0x02000000;
  EXPECT_EQ(arm(0xE591F000), kInterpPcWritten);  // ldr pc, [r1]
  EXPECT_EQ(cpu.R[15], 0x08000A00u);
  EXPECT_FALSE(cpu.thumb);
  cpu.R[1] = 0x02000000;
  EXPECT_EQ(arm(0xE8918000), kInterpPcWritten);  // ldmia r1, {pc}
  EXPECT_EQ(cpu.R[15], 0x08000A00u);
  EXPECT_EQ(cycles, 2u + 0u + 5u + 2u);  // base, EWRAM word, r15 written
  cpu.thumb = true;
  cpu.R[13] = 0x02000000;
  EXPECT_EQ(thumb(0xBD00), kInterpPcWritten);  // pop {pc}: no state change on this CPU
  EXPECT_EQ(cpu.R[15], 0x08000A02u);
  EXPECT_TRUE(cpu.thumb);
  EXPECT_EQ(cpu.R[13], 0x02000004u);
}

TEST_F(Interp, LdmWithUserBankAndPcReturnsAfterWritingTheIrqBase) {
  cpu.R[13] = 0x03007F00;
  enter(kModeIrq, 0x0000001F);
  cpu.R[13] = 0x03000100;
  bus->write32(0x03000100, 0x77);
  bus->write32(0x03000104, 0x08000400);
  EXPECT_EQ(arm(0xE8FD8001), kInterpExceptionReturn);  // ldmfd sp!, {r0, pc}^
  EXPECT_EQ(cpu.R[0], 0x77u);
  EXPECT_EQ(cpu.R[15], 0x08000400u);
  EXPECT_EQ(cpu.mode, kModeSystem);
  EXPECT_EQ(cpu.R[13], 0x03007F00u);
  EXPECT_EQ(cpu.r13_bank[2], 0x03000108u);
}

TEST_F(Interp, UserBankTransfersFromPrivilegedModes) {
  cpu.R[13] = 0x03007F00;
  cpu.R[14] = 0x1234;
  cpu.R[8] = 0x88;
  enter(kModeFiq, 0x1F);
  cpu.R[8] = 0x99;
  cpu.R[13] = 0x03000000;
  cpu.R[0] = 0x02000000;
  arm(0xE8C06100);  // stmia r0, {r8, r13, r14}^
  EXPECT_EQ(word_at(0x02000000), 0x88u);
  EXPECT_EQ(word_at(0x02000004), 0x03007F00u);
  EXPECT_EQ(word_at(0x02000008), 0x1234u);
  bus->write32(0x02000010, 0x55);
  cpu.R[0] = 0x02000010;
  arm(0xE8D00100);  // ldmia r0, {r8}^
  EXPECT_EQ(cpu.R[8], 0x99u);
  EXPECT_EQ(cpu.r8_r12_usr[0], 0x55u);
}

TEST_F(Interp, MsrSwitchesBanksAndIsLimitedInUserMode) {
  cpu.R[13] = 0x03007F00;
  cpu.r13_bank[2] = 0x03007FA0;
  cpu.r14_bank[2] = 0xABCD;
  EXPECT_EQ(arm(0xE321F012), kInterpNext);  // msr cpsr_c, #0x12
  EXPECT_EQ(cpu.mode, kModeIrq);
  EXPECT_EQ(cpu.R[13], 0x03007FA0u);
  EXPECT_EQ(cpu.R[14], 0xABCDu);
  EXPECT_EQ(cpu.r13_bank[0], 0x03007F00u);

  cpu.mode = kModeUser;
  cpu.R[1] = 0xF000001F;
  arm(0xE129F001);  // msr cpsr_fc, r1
  EXPECT_EQ(cpu.mode, kModeUser);
  EXPECT_EQ(cpu.flags, kFlagN | kFlagZ | kFlagC | kFlagV);
}

TEST_F(Interp, FiqModeSwapsR8ToR12) {
  for (int i = 8; i <= 12; ++i) cpu.R[i] = static_cast<uint32_t>(i);
  for (int i = 0; i < 5; ++i) cpu.r8_r12_fiq[i] = 0x100u + static_cast<uint32_t>(i);
  arm(0xE321F011);  // msr cpsr_c, #0x11
  EXPECT_EQ(cpu.R[8], 0x100u);
  EXPECT_EQ(cpu.R[12], 0x104u);
  cpu.R[9] = 0x999;
  arm(0xE321F01F);  // back to System
  EXPECT_EQ(cpu.R[9], 9u);
  EXPECT_EQ(cpu.r8_r12_fiq[1], 0x999u);
}

TEST_F(Interp, PcAsOperand) {
  cpu.thumb = true;
  cpu.R[15] = 0x08000002;
  thumb(0xA002);  // add r0, pc, #8
  EXPECT_EQ(cpu.R[0], 0x0800000Cu);
  cpu.thumb = false;
  cpu.R[15] = 0x08000100;
  cpu.R[2] = 0;
  arm(0xE1A0021F);  // mov r0, pc, lsl r2
  EXPECT_EQ(cpu.R[0], 0x0800010Cu);
  EXPECT_EQ(cycles, 2u);
  cpu.R[1] = 0x02000000;
  arm(0xE581F000);  // str pc, [r1]
  EXPECT_EQ(word_at(0x02000000), 0x08000110u);
}

TEST_F(Interp, FailedConditionCostsOneCycleAndAdvances) {
  cpu.flags = 0;
  EXPECT_EQ(arm(0x0A000010), kInterpNext);  // beq
  EXPECT_EQ(cpu.R[15], 0x08000104u);
  EXPECT_EQ(cycles, 1u);
  EXPECT_EQ(arm(0xF3A00001), kInterpNext);  // condition 15 never runs
  EXPECT_EQ(cpu.R[0], 0u);
}

TEST_F(Interp, SwiUndefinedAndUnimplementedLeaveStateAlone) {
  InterpCpu before = cpu;
  EXPECT_EQ(arm(0xEF000006), kInterpSwi);
  EXPECT_EQ(cycles, 3u);
  EXPECT_EQ(std::memcmp(cpu.R, before.R, sizeof cpu.R), 0);
  EXPECT_EQ(arm(0xEE000010), kInterpUndefined);
  EXPECT_EQ(cycles, 1u);
  EXPECT_EQ(std::memcmp(cpu.R, before.R, sizeof cpu.R), 0);
  DecodedInsn insn = armv4t_decode_arm(0xE1A00000, cpu.R[15]);
  for (uint16_t type : {uint16_t{kInsnBlx}, uint16_t{0}, uint16_t{44}}) {
    insn.type = type;
    EXPECT_EQ(armv4t_interp_execute(cpu, *bus, insn, &cycles), kInterpNotImplemented) << type;
    EXPECT_EQ(cpu.R[15], before.R[15]);
  }
}

TEST_F(Interp, BranchesAndExchange) {
  cpu.thumb = true;
  cpu.R[15] = 0x08000000;
  EXPECT_EQ(thumb(0xF000), kInterpNext);  // bl.hi
  EXPECT_EQ(cpu.R[14], 0x08000004u);
  EXPECT_EQ(cpu.R[15], 0x08000002u);
  EXPECT_EQ(thumb(0xF802), kInterpPcWritten);  // bl.lo +4
  EXPECT_EQ(cpu.R[15], 0x08000008u);
  EXPECT_EQ(cpu.R[14], 0x08000005u);
  EXPECT_EQ(cycles, 3u);

  cpu.R[0] = 0x08000103;
  EXPECT_EQ(thumb(0x4700), kInterpPcWritten);  // bx r0 to Thumb
  EXPECT_TRUE(cpu.thumb);
  EXPECT_EQ(cpu.R[15], 0x08000102u);
  cpu.R[0] = 0x08000206;
  thumb(0x4700);  // bx r0 to ARM: the fetch is word-aligned
  EXPECT_FALSE(cpu.thumb);
  EXPECT_EQ(cpu.flags & kFlagT, 0);
  EXPECT_EQ(cpu.R[15], 0x08000204u);
  EXPECT_EQ(arm(0xEB000002), kInterpPcWritten);  // bl
  EXPECT_EQ(cpu.R[14], 0x08000208u);
  EXPECT_EQ(cpu.R[15], 0x08000214u);
}

TEST_F(Interp, MultiplyResultsAndCycles) {
  cpu.R[1] = 0xFFFFFFFF;
  cpu.R[2] = 0xFFFFFFFF;
  cpu.flags = kFlagC | kFlagV;
  arm(0xE0D43291);  // smulls r3, r4, r1, r2
  EXPECT_EQ(cpu.R[3], 1u);
  EXPECT_EQ(cpu.R[4], 0u);
  // Recorded deviation: the console's multiplier leaves C (and V, after a long multiply) at
  // a value of its own inner workings, which nothing here documents; the model keeps both.
  EXPECT_EQ(cpu.flags, kFlagC | kFlagV);
  EXPECT_EQ(cycles, 1u + 1u + 1u);  // base, long, operand -1 terminates after one step
  arm(0xE0843291);  // umull r3, r4, r1, r2
  EXPECT_EQ(cpu.R[3], 1u);
  EXPECT_EQ(cpu.R[4], 0xFFFFFFFEu);
  EXPECT_EQ(cycles, 1u + 1u + 4u);
  cpu.R[3] = 0xFFFFFFFF;
  cpu.R[4] = 0;
  cpu.R[1] = 1;
  cpu.R[2] = 1;
  arm(0xE0B43291);  // umlals r3, r4, r1, r2
  EXPECT_EQ(cpu.R[3], 0u);
  EXPECT_EQ(cpu.R[4], 1u);
  EXPECT_EQ(cpu.flags & kFlagZ, 0);
  EXPECT_EQ(cycles, 1u + 2u + 1u);
}

struct ShiftCase {
  uint8_t kind;
  uint32_t value, amount;
  bool immediate, carry_in;
  uint32_t result;
  bool carry;
};

TEST(InterpShift, BarrelShifterTable) {
  const ShiftCase cases[] = {
      {kShiftLsl, 0x80000001, 0, false, true, 0x80000001, true},
      {kShiftLsl, 0x80000001, 1, false, false, 0x00000002, true},
      {kShiftLsl, 0x00000001, 32, false, false, 0, true},
      {kShiftLsl, 0xFFFFFFFF, 33, false, true, 0, false},
      {kShiftLsr, 0x80000000, 0, true, false, 0, true},
      {kShiftLsr, 0x80000000, 0, false, false, 0x80000000, false},
      {kShiftLsr, 0x00000003, 1, false, false, 1, true},
      {kShiftLsr, 0x80000000, 32, false, false, 0, true},
      {kShiftLsr, 0xFFFFFFFF, 40, false, true, 0, false},
      {kShiftAsr, 0x80000000, 0, true, false, 0xFFFFFFFF, true},
      {kShiftAsr, 0x40000000, 0, false, true, 0x40000000, true},
      {kShiftAsr, 0xF0000010, 4, false, false, 0xFF000001, false},
      {kShiftAsr, 0x7FFFFFFF, 200, false, true, 0, false},
      {kShiftRor, 0x0000001F, 4, false, false, 0xF0000001, true},
      {kShiftRor, 0x80000001, 32, false, false, 0x80000001, true},
      {kShiftRor, 0x00000010, 36, false, true, 1, false},
      {kShiftRor, 0x00000010, 0, false, true, 0x10, true},
      {kShiftRrx, 0x00000003, 0, true, true, 0x80000001, true},
      {kShiftRrx, 0x00000002, 0, true, false, 0x00000001, false},
  };
  for (const ShiftCase& c : cases) {
    const ShiftResult r = armv4t_interp_shift(c.value, c.kind, c.amount, c.immediate, c.carry_in);
    EXPECT_EQ(r.value, c.result) << int(c.kind) << " " << std::hex << c.value << " by " << std::dec << c.amount;
    EXPECT_EQ(r.carry, c.carry) << int(c.kind) << " " << std::hex << c.value << " by " << std::dec << c.amount;
  }
}

}  // namespace

// Cycles of one instruction of each class with its data in IWRAM (no wait states), as the
// ARM7TDMI's timing gives them with one cycle per sequential, non-sequential or internal
// cycle. `m` is the multiplier's early-termination count (1 to 4).
struct CycleCase {
  const char* what;
  bool thumb;
  uint32_t word;
  uint32_t r0, r1, r2, r3;
  uint32_t cycles;
};
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.what; }

class InstructionCycles : public Interp, public ::testing::WithParamInterface<CycleCase> {};

// The test bus with every access priced as IWRAM's on the console: one cycle.
class IwramPricedBus final : public Bus {
 public:
  explicit IwramPricedBus(Bus& inner) : inner_(inner) {}
  uint8_t read8(uint32_t a) override { return inner_.read8(a); }
  uint16_t read16(uint32_t a) override { return inner_.read16(a); }
  uint32_t read32(uint32_t a) override { return inner_.read32(a); }
  void write8(uint32_t a, uint8_t v) override { inner_.write8(a, v); }
  void write16(uint32_t a, uint16_t v) override { inner_.write16(a, v); }
  void write32(uint32_t a, uint32_t v) override { inner_.write32(a, v); }
  uint32_t access_cycles(uint32_t, uint8_t, bool) override { return 1; }

 private:
  Bus& inner_;
};

TEST_P(InstructionCycles, MatchTheConsole) {
  const CycleCase& c = GetParam();
  cpu.R[0] = c.r0;
  cpu.R[1] = c.r1;
  cpu.R[2] = c.r2;
  cpu.R[3] = c.r3;
  cpu.R[15] = 0x03000100;
  cpu.thumb = c.thumb;
  if (c.thumb) cpu.flags |= kFlagT;
  IwramPricedBus iwram(*bus);
  const DecodedInsn insn = c.thumb ? armv4t_decode_thumb(static_cast<uint16_t>(c.word), cpu.R[15])
                                   : armv4t_decode_arm(c.word, cpu.R[15]);
  ASSERT_LT(armv4t_interp_execute(cpu, iwram, insn, &cycles), kInterpUndefined);
  EXPECT_EQ(cycles, c.cycles);
}

constexpr uint32_t kIw = 0x03000200;
INSTANTIATE_TEST_SUITE_P(
    Interp, InstructionCycles,
    ::testing::Values(
        // 1S + 2N + 1I
        CycleCase{"swp", false, 0xE1020091, 0, 5, kIw, 0, 4},      // swp r0, r1, [r2]
        CycleCase{"swpb", false, 0xE1420091, 0, 5, kIw, 0, 4},     // swpb r0, r1, [r2]
        // (n-1)S + 2N
        CycleCase{"stm one", false, 0xE8800002, kIw, 1, 2, 3, 2},  // stmia r0, {r1}
        CycleCase{"stm four", false, 0xE880001E, kIw, 1, 2, 3, 5}, // stmia r0, {r1-r4}
        // nS + 1N + 1I
        CycleCase{"ldm four", false, 0xE890001E, kIw, 1, 2, 3, 6}, // ldmia r0, {r1-r4}
        // 1S + mI, 1S + (m+1)I, 1S + (m+1)I, 1S + (m+2)I
        CycleCase{"mul m=1", false, 0xE0000291, 0, 7, 0x12, 0, 2},          // mul r0, r1, r2
        CycleCase{"mla m=1", false, 0xE0203291, 0, 7, 0x12, 1, 3},          // mla r0, r1, r2, r3
        CycleCase{"mla m=4", false, 0xE0203291, 0, 7, 0x12345678, 1, 6},
        CycleCase{"umull m=1", false, 0xE0810392, 0, 0, 7, 0x12, 3},        // umull r0, r1, r2, r3
        CycleCase{"umlal m=1", false, 0xE0A10392, 0, 0, 7, 0x12, 4},        // umlal r0, r1, r2, r3
        CycleCase{"umlal m=4", false, 0xE0A10392, 0, 0, 7, 0xFFFFFFFF, 7},
        CycleCase{"smlal m=1", false, 0xE0E10392, 0, 0, 7, 0xFFFFFFFF, 4},  // smlal: -1 ends early
        // 1S; +1I for a shift by a register; +1S+1N when r15 is written
        CycleCase{"mov register shift", false, 0xE1A00211, 0, 7, 1, 0, 2},  // mov r0, r1, lsl r2
        CycleCase{"mov pc immediate shift", false, 0xE1A0F101, 0, 0x00C00100, 0, 0, 3},  // mov pc, r1, lsl #2
        CycleCase{"mov pc register shift", false, 0xE1A0F210, 0x03000400, 0, 0, 0, 4},   // mov pc, r0, lsl r2
        CycleCase{"add pc register shift", false, 0xE081F210, 0x400, 0x03000000, 0, 0, 4},  // add pc, r1, r0, lsl r2
        // Thumb MUL Rd, Rs runs as MULS Rd, Rs, Rd: Rd, the register multiplied into, is
        // the operand that sets m.
        CycleCase{"thumb mul by a short rd", true, 0x4348, 2, 0x12345678, 0, 0, 2},   // mul r0, r1
        CycleCase{"thumb mul into a long rd", true, 0x4348, 0x12345678, 2, 0, 0, 5}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ' || ch == '=') ch = '_';
      return name;
    });

namespace {

// Records whether each access of an instruction was priced as sequential.
class BurstBus final : public armv4t::Bus {
 public:
  std::vector<std::pair<uint32_t, bool>> accesses;
  uint8_t read8(uint32_t) override { return 0; }
  uint16_t read16(uint32_t) override { return 0; }
  uint32_t read32(uint32_t) override { return 0; }
  void write8(uint32_t, uint8_t) override {}
  void write16(uint32_t, uint16_t) override {}
  void write32(uint32_t, uint32_t) override {}
  uint32_t access_cycles(uint32_t address, uint8_t, bool sequential) override {
    accesses.emplace_back(address, sequential);
    return 1;
  }
};

// A block transfer's words after the first are sequential while they stay in the region of
// the one before; the word that enters another region (OAM's top into the cartridge, EWRAM
// into IWRAM, one cartridge window into the next, the top of memory into the BIOS) is not.
TEST(InterpBurst, TheWordThatEntersAnotherRegionIsNonSequential) {
  struct Case {
    const char* what;
    uint32_t insn;  // base r0
    uint32_t base;
    std::vector<std::pair<uint32_t, bool>> accesses;
  };
  const Case kCases[] = {
      {"LDMIA from OAM's last word", 0xE8900006, 0x07FFFFFC, {{0x07FFFFFC, false}, {0x08000000, false}}},
      {"LDMIA through OAM's mirrors", 0xE8900006, 0x070003FC, {{0x070003FC, false}, {0x07000400, true}}},
      {"LDMIA inside the cartridge", 0xE890000E, 0x08000000,
       {{0x08000000, false}, {0x08000004, true}, {0x08000008, true}}},
      {"LDMDB up to the cartridge's first word", 0xE9100006, 0x08000004, {{0x07FFFFFC, false}, {0x08000000, false}}},
      {"STMIA from EWRAM into IWRAM", 0xE880000E, 0x02FFFFF8,
       {{0x02FFFFF8, false}, {0x02FFFFFC, true}, {0x03000000, false}}},
      {"STMIA across cartridge windows", 0xE8800006, 0x09FFFFFC, {{0x09FFFFFC, false}, {0x0A000000, false}}},
      {"LDMIA wrapping past the top of memory", 0xE8900006, 0xFFFFFFFC, {{0xFFFFFFFC, false}, {0x00000000, false}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    BurstBus bus;
    InterpCpu cpu{};
    cpu.mode = kModeSystem;
    cpu.R[15] = 0x03000100;
    cpu.R[0] = c.base;
    uint32_t cycles = 0;
    ASSERT_EQ(armv4t_interp_execute(cpu, bus, armv4t_decode_arm(c.insn, cpu.R[15]), &cycles), kInterpNext);
    EXPECT_EQ(bus.accesses, c.accesses);
  }
}

}  // namespace
