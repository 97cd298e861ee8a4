// The block handlers of the control-flow forms, of shifts by a register and of the flag-setting
// additions and subtractions against the reference interpreter: the same registers, flags,
// state, result and cycles, and a handler of their own rather than the interpreter's execute.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "armv4t/block_bus.h"
#include "armv4t/block_ops.h"
#include "armv4t/decoder.h"
#include "armv4t/interpreter.h"

namespace {

using namespace armv4t;

// Control flow reaches no memory.
class NoMemory final : public Bus {
 public:
  uint8_t read8(uint32_t) override { return fail(); }
  uint16_t read16(uint32_t) override { return fail(); }
  uint32_t read32(uint32_t) override { return fail(); }
  void write8(uint32_t, uint8_t) override { fail(); }
  void write16(uint32_t, uint16_t) override { fail(); }
  void write32(uint32_t, uint32_t) override { fail(); }
  uint32_t access_cycles(uint32_t, uint8_t, bool) override { return 1; }

 private:
  static uint8_t fail() {
    ADD_FAILURE() << "memory access";
    return 0;
  }
};

InterpCpu start_cpu(bool thumb) {
  InterpCpu cpu{};
  for (uint32_t r = 0; r < 15; ++r) cpu.R[r] = 0x08001000u + r * 0x10;
  cpu.R[2] = 0x03000201;  // a Thumb target
  cpu.R[3] = 0x08000402;  // an ARM target with a stray bit
  cpu.R[14] = 0x08000301;
  cpu.thumb = thumb;
  cpu.flags = thumb ? kFlagT : 0;
  cpu.mode = kModeSystem;
  return cpu;
}

// One instruction from `start` through its block op and through the interpreter: the result,
// cycles, registers, flags and state agree.
void expect_op_as_interpreter(const DecodedInsn& d, const BlockOp& op, InterpCpu start) {
  start.R[15] = d.pc;
  InterpCpu want = start;
  InterpCpu got = start;
  NoMemory mem;
  uint32_t want_cycles = 0;
  const uint8_t want_result = armv4t_interp_execute(want, mem, d, &want_cycles);
  BlockContext x{};
  const uint8_t got_result = op.run(got, op, x);
  EXPECT_EQ(got_result, want_result);
  EXPECT_EQ(x.cycles, want_cycles);
  // A handler leaves R15 to the run after an instruction that does not write it.
  if (got_result == kInterpNext) got.R[15] = op.next_pc;
  for (int r = 0; r < 16; ++r) EXPECT_EQ(got.R[r], want.R[r]) << "r" << r;
  EXPECT_EQ(got.flags, want.flags);
  EXPECT_EQ(got.thumb, want.thumb);
}

TEST(BlockOpsControl, MatchTheInterpreter) {
  struct Case {
    const char* name;
    bool thumb;
    uint32_t word;
    uint32_t pc;
    uint32_t lr_before;  // 0: as start_cpu has it (the low half of a Thumb BL reads LR)
  };
  const Case cases[] = {
      {"ARM bx lr to Thumb", false, 0xE12FFF1E, 0x08000100, 0},
      {"ARM bx r3 to ARM", false, 0xE12FFF13, 0x08000100, 0},
      {"ARM bx pc", false, 0xE12FFF1F, 0x08000100, 0},
      {"Thumb bx r2 to Thumb", true, 0x4710, 0x08000200, 0},
      {"Thumb bx r3 to ARM", true, 0x4718, 0x08000200, 0},
      {"Thumb bx pc", true, 0x4778, 0x08000202, 0},
      {"Thumb bl high half", true, 0xF7FF, 0x08000200, 0},
      {"Thumb bl low half", true, 0xFFF0, 0x08000202, 0x08000000},
      {"Thumb mov pc, lr", true, 0x46F7, 0x08000200, 0},
      {"ARM mov pc, lr", false, 0xE1A0F00E, 0x08000100, 0},
      {"ARM mov pc, r3", false, 0xE1A0F003, 0x08000100, 0},
  };
  const DecodedInsn undefined = armv4t_decode_arm(0xE7F000F0, 0x08000000);
  const BlockHandler generic = block_op_for(undefined).run;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const DecodedInsn d = k.thumb ? armv4t_decode_thumb(static_cast<uint16_t>(k.word), k.pc)
                                  : armv4t_decode_arm(k.word, k.pc);
    const BlockOp op = block_op_for(d);
    EXPECT_NE(op.run, generic) << "runs through the interpreter's execute";
    InterpCpu start = start_cpu(k.thumb);
    if (k.lr_before) start.R[14] = k.lr_before;
    expect_op_as_interpreter(d, op, start);
  }
}

// Shifts by a register's low byte, over the amounts where the shifter changes its rule.
TEST(BlockOpsControl, ShiftsByARegisterMatchTheInterpreter) {
  struct Case {
    const char* name;
    bool thumb;
    uint32_t word;
  };
  const Case cases[] = {
      {"Thumb lsls r2, r3", true, 0x409A},  {"Thumb lsrs r2, r3", true, 0x40DA},
      {"Thumb asrs r2, r3", true, 0x411A},  {"Thumb rors r2, r3", true, 0x41DA},
      {"ARM add r1, r2, r4, lsl r3", false, 0xE0821314},
      {"ARM movs r1, r4, lsr r3", false, 0xE1B01334},
      {"ARM eors r1, r2, r4, asr r3", false, 0xE0321354},
      {"ARM subs r1, r2, r4, ror r3", false, 0xE0521374},
  };
  const uint32_t amounts[] = {0, 1, 7, 31, 32, 33, 64, 255, 0x100, 0x121};
  const uint32_t values[] = {0x80000001u, 0x7FFFFFFEu, 0};
  const DecodedInsn undefined = armv4t_decode_arm(0xE7F000F0, 0x08000000);
  const BlockHandler generic = block_op_for(undefined).run;
  for (const Case& k : cases) {
    const DecodedInsn d = k.thumb ? armv4t_decode_thumb(static_cast<uint16_t>(k.word), 0x08000200)
                                  : armv4t_decode_arm(k.word, 0x08000100);
    const BlockOp op = block_op_for(d);
    for (const uint32_t amount : amounts) {
      for (const uint32_t value : values) {
        for (const uint8_t carry : {uint8_t(0), kFlagC}) {
          SCOPED_TRACE(std::string(k.name) + " by " + std::to_string(amount) + " of " + std::to_string(value) +
                       (carry ? " C" : ""));
          EXPECT_NE(op.run, generic) << "runs through the interpreter's execute";
          InterpCpu want = start_cpu(k.thumb);
          want.R[2] = k.thumb ? value : 0x12345678u;
          want.R[4] = value;
          want.R[3] = amount;
          want.flags = static_cast<uint8_t>(want.flags | carry | kFlagV);
          expect_op_as_interpreter(d, op, want);
        }
      }
    }
  }
}

// MOVS by an immediate amount over every amount, and immediates that set or keep the shifter
// carry, on values at the sign and zero edges.
TEST(BlockOpsControl, ImmediateShiftsAndImmediatesSetTheInterpretersFlags) {
  struct Form {
    std::string name;
    DecodedInsn d;
  };
  std::vector<Form> forms;
  for (uint32_t n = 0; n < 32; ++n) {
    const std::string by = " #" + std::to_string(n);
    if (n != 0) forms.push_back({"Thumb lsls r1, r2" + by, armv4t_decode_thumb(static_cast<uint16_t>(0x0011 | n << 6), 0x08000200)});
    forms.push_back({"Thumb lsrs r1, r2" + by, armv4t_decode_thumb(static_cast<uint16_t>(0x0811 | n << 6), 0x08000200)});
    forms.push_back({"Thumb asrs r1, r2" + by, armv4t_decode_thumb(static_cast<uint16_t>(0x1011 | n << 6), 0x08000200)});
    if (n != 0) forms.push_back({"ARM movs r1, r2, ror" + by, armv4t_decode_arm(0xE1B01062u | n << 7, 0x08000100)});
  }
  forms.push_back({"ARM movs r1, #0x80000000", armv4t_decode_arm(0xE3B01102u, 0x08000100)});
  forms.push_back({"ARM movs r1, #0x7F000000", armv4t_decode_arm(0xE3B0147Fu, 0x08000100)});
  forms.push_back({"ARM movs r1, #0", armv4t_decode_arm(0xE3B01000u, 0x08000100)});
  forms.push_back({"ARM ands r1, r2, #0xC0000000", armv4t_decode_arm(0xE2121103u, 0x08000100)});
  forms.push_back({"ARM tst r2, #0xFF", armv4t_decode_arm(0xE31200FFu, 0x08000100)});
  forms.push_back({"Thumb movs r1, #0", armv4t_decode_thumb(0x2100, 0x08000200)});
  forms.push_back({"Thumb movs r1, #200", armv4t_decode_thumb(0x21C8, 0x08000200)});
  const uint32_t values[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0x40000000u};
  const DecodedInsn undefined = armv4t_decode_arm(0xE7F000F0, 0x08000000);
  const BlockHandler generic = block_op_for(undefined).run;
  for (const Form& f : forms) {
    const BlockOp op = block_op_for(f.d);
    EXPECT_NE(op.run, generic) << f.name << " runs through the interpreter's execute";
    for (const uint32_t value : values) {
      for (const uint8_t before : {uint8_t(0), uint8_t(kFlagC | kFlagV), uint8_t(kFlagN | kFlagZ)}) {
        SCOPED_TRACE(f.name + " of " + std::to_string(value) + " flags " + std::to_string(before));
        InterpCpu start = start_cpu(f.d.thumb);
        start.R[2] = value;
        start.flags = static_cast<uint8_t>(start.flags | before);
        expect_op_as_interpreter(f.d, op, start);
      }
    }
  }
}

// Conditional instructions test their condition in the handler: every condition against every
// N Z C V, with the I flag set and clear (it shares the flag byte), for branches (which test it
// in a handler of their own) and for a flag-setting addition.
TEST(BlockOpsControl, ConditionsMatchTheInterpreter) {
  const DecodedInsn undefined = armv4t_decode_arm(0xE7F000F0, 0x08000000);
  const BlockHandler generic = block_op_for(undefined).run;
  for (uint32_t cond = 0; cond < 15; ++cond) {
    struct Form {
      const char* name;
      DecodedInsn d;
    };
    std::vector<Form> forms = {
        {"ARM b", armv4t_decode_arm(cond << 28 | 0x0A000010u, 0x08000100)},
        {"ARM adds r1, r2, r4", armv4t_decode_arm(cond << 28 | 0x00921004u, 0x08000100)},
    };
    if (cond < 14) forms.push_back({"Thumb b", armv4t_decode_thumb(static_cast<uint16_t>(0xD004 | cond << 8), 0x08000200)});
    for (const Form& f : forms) {
      const BlockOp op = block_op_for(f.d);
      EXPECT_NE(op.run, generic) << f.name << " runs through the interpreter's execute";
      for (uint8_t nzcv = 0; nzcv < 16; ++nzcv) {
        for (const uint8_t i : {uint8_t(0), kFlagI}) {
          SCOPED_TRACE(std::string(f.name) + " cond " + std::to_string(cond) + " flags " + std::to_string(nzcv) +
                       (i ? " I" : ""));
          InterpCpu start = start_cpu(f.d.thumb);
          start.flags = static_cast<uint8_t>(start.flags | nzcv | i);
          expect_op_as_interpreter(f.d, op, start);
        }
      }
    }
  }
}

// The carry and overflow edges of every addition and subtraction form, with and without a
// carry in.
TEST(BlockOpsControl, AdditionsAndSubtractionsSetTheInterpretersFlags) {
  struct Case {
    const char* name;
    bool thumb;
    uint32_t word;
  };
  const Case cases[] = {
      {"ARM adds r1, r2, r4", false, 0xE0921004}, {"ARM subs r1, r2, r4", false, 0xE0521004},
      {"ARM rsbs r1, r2, r4", false, 0xE0721004}, {"ARM cmp r2, r4", false, 0xE1520004},
      {"ARM cmn r2, r4", false, 0xE1720004},      {"ARM adcs r1, r2, r4", false, 0xE0B21004},
      {"ARM sbcs r1, r2, r4", false, 0xE0D21004}, {"ARM rscs r1, r2, r4", false, 0xE0F21004},
      {"ARM add r1, r2, r4", false, 0xE0821004},  {"ARM subs r1, r2, #1", false, 0xE2521001},
      {"Thumb adds r1, r2, r4", true, 0x1911},    {"Thumb subs r1, r2, r4", true, 0x1B11},
      {"Thumb cmp r2, #0", true, 0x2A00},         {"Thumb negs r1, r2", true, 0x4251},
  };
  const uint32_t values[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
  const DecodedInsn undefined = armv4t_decode_arm(0xE7F000F0, 0x08000000);
  const BlockHandler generic = block_op_for(undefined).run;
  for (const Case& k : cases) {
    const DecodedInsn d = k.thumb ? armv4t_decode_thumb(static_cast<uint16_t>(k.word), 0x08000200)
                                  : armv4t_decode_arm(k.word, 0x08000100);
    const BlockOp op = block_op_for(d);
    for (const uint32_t a : values) {
      for (const uint32_t b : values) {
        for (const uint8_t carry : {uint8_t(0), kFlagC}) {
          SCOPED_TRACE(std::string(k.name) + " of " + std::to_string(a) + ", " + std::to_string(b) +
                       (carry ? " C" : ""));
          EXPECT_NE(op.run, generic) << "runs through the interpreter's execute";
          InterpCpu want = start_cpu(k.thumb);
          want.R[2] = a;
          want.R[4] = b;
          want.flags = static_cast<uint8_t>(want.flags | carry);
          expect_op_as_interpreter(d, op, want);
        }
      }
    }
  }
}

}  // namespace
