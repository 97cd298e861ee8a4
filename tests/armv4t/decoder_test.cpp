// Decoder tables: one row per instruction class (ARM words and Thumb halfwords, undefined
// encodings included), then the operand records, branch targets and cycle functions.
#include <gtest/gtest.h>

#include "armv4t/decoder.h"

namespace {

using namespace armv4t;

// Control-flow flags packed for compact tables.
enum : uint8_t {
  // Each flag has its own bit, so a table row states the whole control-flow result in one byte,
  // and a flag the decoder sets by mistake fails the row just as a missing one does.
  kBranch = 1, kCall = 2, kReturn = 4, kWritesPc = 8, kIndirect = 16, kExchange = 32, kLink = 64,
};

// Folds the separate booleans of a decoded record into the bits above, for comparison with a row's
// `control`.
uint8_t control_flags(const DecodedInsn& d) {
  return static_cast<uint8_t>((d.is_branch ? kBranch : 0) | (d.is_call ? kCall : 0) |
                              (d.is_return ? kReturn : 0) | (d.writes_pc ? kWritesPc : 0) |
                              (d.is_indirect ? kIndirect : 0) | (d.exchange ? kExchange : 0) |
                              (d.link ? kLink : 0));
}

// One encoding and the record it must decode to. The register fields are the record's top-level
// ones; registers used by the second operand, an address or a block transfer are held in nested
// records and stay 0 here.
struct ClassCase {
  bool thumb;
  uint32_t raw;
  uint16_t type;
  bool undefined;
  bool set_flags;
  uint8_t rd, rn, rs, rm;
  uint8_t control;
};

class DecodeClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(DecodeClass, TypeRegistersAndControlFlags) {
  const ClassCase& c = GetParam();
  // Every row is decoded at the same address, so only the fields of the encoding vary. Branch
  // targets, which depend on the address, have their own test below.
  const DecodedInsn d = c.thumb ? armv4t_decode_thumb(static_cast<uint16_t>(c.raw), 0x08000100)
                                : armv4t_decode_arm(c.raw, 0x08000100);
  // Names the failing row by its instruction word, as a row has no readable form of its own.
  SCOPED_TRACE(::testing::Message() << (c.thumb ? "thumb 0x" : "arm 0x") << std::hex << c.raw);
  EXPECT_EQ(d.pc, 0x08000100u);
  EXPECT_EQ(d.raw, c.raw);
  EXPECT_EQ(d.thumb, c.thumb);
  EXPECT_EQ(d.type, c.type);
  EXPECT_EQ(d.undefined, c.undefined);
  EXPECT_EQ(d.set_flags, c.set_flags);
  EXPECT_EQ(d.rd, c.rd);
  EXPECT_EQ(d.rn, c.rn);
  EXPECT_EQ(d.rs, c.rs);
  EXPECT_EQ(d.rm, c.rm);
  EXPECT_EQ(control_flags(d), c.control);
}

// A branch counts as a return for BX through r14 and for a block load that includes r15, but not
// for BX r3, LDR r15 or MOVS pc, lr. A block load with an empty list gets the same flags as one
// that loads r15. For `and r0, r1, r2` (0xE0010002) rm is 0, because r2 belongs to the second
// operand. A compare may have 15 in its destination field, as 0xE130F000 does, and still writes no
// PC.
INSTANTIATE_TEST_SUITE_P(
    Arm, DecodeClass,
    ::testing::Values(
        // BX LR, and BX with condition 15
        ClassCase{false, 0xE12FFF1E, kInsnBx, false, false, 0, 0, 0, 14, kBranch | kReturn | kWritesPc | kExchange},
        ClassCase{false, 0xF12FFF13, kInsnBx, false, false, 0, 0, 0, 3, kBranch | kWritesPc | kExchange},
        ClassCase{false, 0xEAFFFFFE, kInsnB, false, false, 0, 0, 0, 0, kBranch},
        ClassCase{false, 0xEB000010, kInsnBl, false, false, 0, 0, 0, 0, kBranch | kCall | kLink},
        ClassCase{false, 0xEF000006, kInsnSwi, false, false, 0, 0, 0, 0, 0},
        // LDMIA r0!, {r1, pc}; LDM with an empty list; STM with an empty list
        ClassCase{false, 0xE8B08002, kInsnLdm, false, false, 0, 0, 0, 0, kBranch | kReturn | kWritesPc | kIndirect},
        ClassCase{false, 0xE8B00000, kInsnLdm, false, false, 0, 0, 0, 0, kBranch | kReturn | kWritesPc | kIndirect},
        ClassCase{false, 0xE8A00000, kInsnStm, false, false, 0, 0, 0, 0, 0},
        // LDR r15 and STR r15; LDRB; register offset with bit 4 set is undefined
        ClassCase{false, 0xE59FF004, kInsnLdr, false, false, 15, 0, 0, 0, kBranch | kWritesPc | kIndirect},
        ClassCase{false, 0xE58FF004, kInsnStr, false, false, 15, 0, 0, 0, 0},
        ClassCase{false, 0xE5D10003, kInsnLdrb, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE4C10001, kInsnStrb, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE7910012, kInsnUndefined, true, false, 0, 0, 0, 0, 0},
        // multiplies: rd, rn (accumulator / RdLo), rs, rm
        ClassCase{false, 0xE0100392, kInsnMul, false, true, 0, 0, 3, 2, 0},
        ClassCase{false, 0xE0214392, kInsnMla, false, false, 1, 4, 3, 2, 0},
        ClassCase{false, 0xE0810392, kInsnUmull, false, false, 1, 0, 3, 2, 0},
        ClassCase{false, 0xE0A10392, kInsnUmlal, false, false, 1, 0, 3, 2, 0},
        ClassCase{false, 0xE0D10392, kInsnSmull, false, true, 1, 0, 3, 2, 0},
        ClassCase{false, 0xE0E10392, kInsnSmlal, false, false, 1, 0, 3, 2, 0},
        // swaps: rd, rn (address), rm
        ClassCase{false, 0xE1012093, kInsnSwp, false, false, 2, 1, 0, 3, 0},
        ClassCase{false, 0xE1412093, kInsnSwpb, false, false, 2, 1, 0, 3, 0},
        // halfword and signed transfers; LDRH r15 has no PC flags; STRSB/STRSH are undefined
        ClassCase{false, 0xE1D100B2, kInsnLdrh, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE1C100B2, kInsnStrh, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE1D100D2, kInsnLdrsb, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE1D100F2, kInsnLdrsh, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE1D1F0B2, kInsnLdrh, false, false, 15, 0, 0, 0, 0},
        ClassCase{false, 0xE1C100D2, kInsnUndefined, true, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE1C100F2, kInsnUndefined, true, false, 0, 0, 0, 0, 0},
        // PSR transfers: TST without S is MRS; with S it is TST; MSR register and immediate
        ClassCase{false, 0xE10F0000, kInsnMrs, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE1100001, kInsnTst, false, true, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE14F3000, kInsnMrs, false, false, 3, 0, 0, 0, 0},
        ClassCase{false, 0xE129F001, kInsnMsr, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE328F20F, kInsnMsr, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE30F0000, kInsnMrs, false, false, 0, 0, 0, 0, 0},
        // data processing: every opcode, destination r15 with and without a compare
        ClassCase{false, 0xE0010002, kInsnAnd, false, false, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE0310002, kInsnEor, false, true, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE0410002, kInsnSub, false, false, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE0610002, kInsnRsb, false, false, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE0810002, kInsnAdd, false, false, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE0A10002, kInsnAdc, false, false, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE0C10002, kInsnSbc, false, false, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE0E10002, kInsnRsc, false, false, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE1310002, kInsnTeq, false, true, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE1510002, kInsnCmp, false, true, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE1710002, kInsnCmn, false, true, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE1810002, kInsnOrr, false, false, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE1A00002, kInsnMov, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE1C10002, kInsnBic, false, false, 0, 1, 0, 0, 0},
        ClassCase{false, 0xE1E00002, kInsnMvn, false, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xE1B0F00E, kInsnMov, false, true, 15, 0, 0, 0, kBranch | kWritesPc | kIndirect},
        ClassCase{false, 0xE15F0001, kInsnCmp, false, true, 0, 15, 0, 0, 0},
        ClassCase{false, 0xE130F000, kInsnTeq, false, true, 15, 0, 0, 0, 0},
        // coprocessor space is undefined
        ClassCase{false, 0xEE000010, kInsnUndefined, true, false, 0, 0, 0, 0, 0},
        ClassCase{false, 0xED900000, kInsnUndefined, true, false, 0, 0, 0, 0, 0}));

// Thumb forms share the ARM instruction types: a shift becomes a MOV with a shifted operand, NEG
// becomes RSB, PUSH and POP become STM and LDM. Two-operand forms such as `adds r3, #5` repeat the
// destination as rn. The two halves of a BL are separate records and both carry the call and link
// flags. 0xDE00, a conditional branch with condition 14, stays a branch instead of becoming
// undefined.
INSTANTIATE_TEST_SUITE_P(
    Thumb, DecodeClass,
    ::testing::Values(
        ClassCase{true, 0x0048, kInsnMov, false, true, 0, 0, 0, 0, 0},          // lsls r0, r1, #1
        ClassCase{true, 0x1888, kInsnAdd, false, true, 0, 1, 0, 0, 0},          // adds r0, r1, r2
        ClassCase{true, 0x1E48, kInsnSub, false, true, 0, 1, 0, 0, 0},          // subs r0, r1, #1
        ClassCase{true, 0x2305, kInsnMov, false, true, 3, 3, 0, 0, 0},          // movs r3, #5
        ClassCase{true, 0x2B05, kInsnCmp, false, true, 3, 3, 0, 0, 0},
        ClassCase{true, 0x3305, kInsnAdd, false, true, 3, 3, 0, 0, 0},
        ClassCase{true, 0x3B05, kInsnSub, false, true, 3, 3, 0, 0, 0},
        ClassCase{true, 0x4008, kInsnAnd, false, true, 0, 0, 0, 0, 0},          // ands r0, r1
        ClassCase{true, 0x4088, kInsnMov, false, true, 0, 0, 0, 0, 0},          // lsls r0, r1
        ClassCase{true, 0x4248, kInsnRsb, false, true, 0, 1, 0, 0, 0},          // negs r0, r1
        ClassCase{true, 0x4348, kInsnMul, false, true, 0, 0, 1, 0, 0},          // muls r0, r1
        ClassCase{true, 0x43C8, kInsnMvn, false, true, 0, 0, 0, 0, 0},
        ClassCase{true, 0x4770, kInsnBx, false, false, 0, 0, 0, 14, kBranch | kReturn | kWritesPc | kExchange},
        ClassCase{true, 0x47F0, kInsnBx, false, false, 0, 0, 0, 14, kBranch | kReturn | kWritesPc | kExchange},
        ClassCase{true, 0x4687, kInsnMov, false, false, 15, 15, 0, 0, kBranch | kWritesPc | kIndirect},
        ClassCase{true, 0x4587, kInsnCmp, false, true, 15, 15, 0, 0, 0},
        ClassCase{true, 0x4487, kInsnAdd, false, false, 15, 15, 0, 0, kBranch | kWritesPc | kIndirect},
        ClassCase{true, 0x4801, kInsnLdr, false, false, 0, 0, 0, 0, 0},         // ldr r0, [pc, #4]
        ClassCase{true, 0x5088, kInsnStr, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0x5C88, kInsnLdrb, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0x5288, kInsnStrh, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0x5688, kInsnLdrsb, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0x5A88, kInsnLdrh, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0x5E88, kInsnLdrsh, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0x6848, kInsnLdr, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0x7048, kInsnStrb, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0x8848, kInsnLdrh, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0x9001, kInsnStr, false, false, 0, 0, 0, 0, 0},         // str r0, [sp, #4]
        ClassCase{true, 0xA001, kInsnAdd, false, false, 0, 15, 0, 0, 0},        // add r0, pc, #4
        ClassCase{true, 0xA801, kInsnAdd, false, false, 0, 13, 0, 0, 0},        // add r0, sp, #4
        ClassCase{true, 0xB082, kInsnSub, false, false, 13, 13, 0, 0, 0},       // sub sp, #8
        ClassCase{true, 0xB510, kInsnStm, false, false, 0, 0, 0, 0, 0},         // push {r4, lr}
        ClassCase{true, 0xBD00, kInsnLdm, false, false, 0, 0, 0, 0, kBranch | kReturn | kWritesPc | kIndirect},
        ClassCase{true, 0xBC01, kInsnLdm, false, false, 0, 0, 0, 0, 0},         // pop {r0}
        // pop {} and ldmia r2!, {}: an empty list loads r15 alone, as in ARM state; push {}
        ClassCase{true, 0xBC00, kInsnLdm, false, false, 0, 0, 0, 0, kBranch | kReturn | kWritesPc | kIndirect},
        ClassCase{true, 0xCA00, kInsnLdm, false, false, 0, 0, 0, 0, kBranch | kReturn | kWritesPc | kIndirect},
        ClassCase{true, 0xB400, kInsnStm, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0xB100, kInsnUndefined, true, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0xBE00, kInsnUndefined, true, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0xBF00, kInsnUndefined, true, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0xC903, kInsnLdm, false, false, 0, 0, 0, 0, 0},         // ldmia r1!, {r0, r1}
        ClassCase{true, 0xC103, kInsnStm, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0xD0FE, kInsnB, false, false, 0, 0, 0, 0, kBranch},
        ClassCase{true, 0xDE00, kInsnB, false, false, 0, 0, 0, 0, kBranch},
        ClassCase{true, 0xDF2A, kInsnSwi, false, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0xE7FE, kInsnB, false, false, 0, 0, 0, 0, kBranch},
        ClassCase{true, 0xE800, kInsnUndefined, true, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0xEFFF, kInsnUndefined, true, false, 0, 0, 0, 0, 0},
        ClassCase{true, 0xF000, kInsnThumbBlHigh, false, false, 0, 0, 0, 0, kBranch | kCall | kLink},
        ClassCase{true, 0xF800, kInsnThumbBlLow, false, false, 0, 0, 0, 0, kBranch | kCall | kLink}));

TEST(DecodeArm, ConditionFieldIsKeptWhateverItIs) {
  EXPECT_EQ(armv4t_decode_arm(0x03A00001, 0).cond, 0);
  // Condition 15 selects no separate instruction space in this decoder: the word is still a MOV,
  // and the field is passed on for whoever evaluates conditions.
  EXPECT_EQ(armv4t_decode_arm(0xF3A00001, 0).cond, 15);
  EXPECT_EQ(armv4t_decode_arm(0xF3A00001, 0).type, kInsnMov);
}

TEST(DecodeArm, UndefinedRecordsKeepOnlyIdentity) {
  // As a transfer this word would have rd 2, rn 1, a register offset and writeback, so each zero
  // or false expected below differs from what its bits would give.
  const DecodedInsn d = armv4t_decode_arm(0xE7F123F4, 0x08000010);  // register offset, bit 4 set
  EXPECT_TRUE(d.undefined);
  EXPECT_EQ(d.pc, 0x08000010u);
  EXPECT_EQ(d.raw, 0xE7F123F4u);
  EXPECT_EQ(d.cond, 14);
  EXPECT_EQ(d.type, kInsnUndefined);
  // The transfer fields the word would have given are not left behind.
  EXPECT_EQ(d.rd, 0);
  EXPECT_EQ(d.mem.rn, 0);
  EXPECT_FALSE(d.mem.reg_offset);
  EXPECT_FALSE(d.mem.writeback);
  EXPECT_EQ(control_flags(d), 0);
}

// The three values of imm_carry: unchanged when the rotate field is 0, otherwise bit 31 of the
// rotated value.
TEST(DecodeArm, RotatedImmediateCarry) {
  const DecodedInsn plain = armv4t_decode_arm(0xE3A000FF, 0);  // mov r0, #0xFF
  EXPECT_FALSE(plain.op2.is_register);
  EXPECT_EQ(plain.op2.imm, 0xFFu);
  EXPECT_EQ(plain.op2.imm_carry, kCarryUnchanged);
  // Rotate field 1 means two places to the right: 0x02 becomes 0x80000000, whose top bit gives
  // carry 1.
  const DecodedInsn rotated = armv4t_decode_arm(0xE3A00102, 0);  // mov r0, #0x80000000
  EXPECT_EQ(rotated.op2.imm, 0x80000000u);
  EXPECT_EQ(rotated.op2.imm_carry, 1u);
  // Rotate field 12 means 24 places: 0x01 becomes 0x100. The top bit is clear, so the carry is 0,
  // which is not the same as unchanged.
  const DecodedInsn low = armv4t_decode_arm(0xE3A00C01, 0);  // mov r0, #0x100
  EXPECT_EQ(low.op2.imm, 0x100u);
  EXPECT_EQ(low.op2.imm_carry, 0u);
}

// An immediate amount of 0 is special for three shift kinds. ROR #0 is turned into its own kind,
// RRX, while LSR and ASR keep the amount 0, which stands for 32.
TEST(DecodeArm, ShiftForms) {
  struct Row { uint32_t word; uint8_t kind; bool by_register; uint8_t amount; uint8_t rm; };
  const Row rows[] = {
      {0xE1A00061, kShiftRrx, false, 0, 1},  // mov r0, r1, ror #0 -> rrx
      {0xE1A00021, kShiftLsr, false, 0, 1},  // lsr #32 encoding
      {0xE1A00041, kShiftAsr, false, 0, 1},  // asr #32 encoding
      {0xE1A00181, kShiftLsl, false, 3, 1},  // lsl #3
      {0xE1A00251, kShiftAsr, true, 2, 1},   // asr r2
      {0xE1A00271, kShiftRor, true, 2, 1},   // ror r2
  };
  for (const Row& r : rows) {
    const DecodedInsn d = armv4t_decode_arm(r.word, 0);
    SCOPED_TRACE(::testing::Message() << std::hex << r.word);
    EXPECT_TRUE(d.op2.is_register);
    EXPECT_EQ(d.op2.shift.kind, r.kind);
    EXPECT_EQ(d.op2.shift.by_register, r.by_register);
    // For a shift by register this is the number of the register holding the amount, so 2 means r2
    // in the last two rows and not two places.
    EXPECT_EQ(d.op2.shift.amount, r.amount);
    EXPECT_EQ(d.op2.shift.rm, r.rm);
  }
}

TEST(DecodeArm, SingleTransferAddressing) {
  // The writeback bit of this word is clear; writeback is still expected, because post-indexing
  // updates the base by definition.
  const DecodedInsn post = armv4t_decode_arm(0xE4910004, 0);  // ldr r0, [r1], #4
  EXPECT_FALSE(post.mem.pre_index);
  EXPECT_TRUE(post.mem.writeback);
  EXPECT_TRUE(post.mem.up);
  EXPECT_EQ(post.mem.offset, 4u);
  // Here the up bit is clear, so the offset is to be subtracted. The offset register and its shift
  // use the same nested record form as a shifted second operand.
  const DecodedInsn reg = armv4t_decode_arm(0xE7110102, 0);  // ldr r0, [r1, -r2, lsl #2]
  EXPECT_TRUE(reg.mem.reg_offset);
  EXPECT_FALSE(reg.mem.up);
  EXPECT_FALSE(reg.mem.writeback);
  EXPECT_EQ(reg.mem.shift.rm, 2);
  EXPECT_EQ(reg.mem.shift.amount, 2);
  EXPECT_EQ(reg.mem.shift.kind, kShiftLsl);
  // A halfword transfer splits its immediate in two nibbles, 2 in bits 8 to 11 and 4 in bits 0 to
  // 3, which join to 0x24.
  const DecodedInsn half = armv4t_decode_arm(0xE1F102B4, 0);  // ldrh r0, [r1, #0x24]!
  EXPECT_FALSE(half.mem.reg_offset);
  EXPECT_EQ(half.mem.offset, 0x24u);
  EXPECT_TRUE(half.mem.writeback);
  const DecodedInsn byte = armv4t_decode_arm(0xE5C10000, 0);
  EXPECT_TRUE(byte.mem.byte);
}

TEST(DecodeArm, BlockOperandAndMsrFields) {
  // All five option bits are set in this word, so each flag is seen to be true. List 0x8001 has
  // bit 0 for r0 and bit 15 for pc.
  const DecodedInsn ldm = armv4t_decode_arm(0xE9FD8001, 0);  // ldmib sp!, {r0, pc}^
  EXPECT_EQ(ldm.block.rn, 13);
  EXPECT_TRUE(ldm.block.pre_index);
  EXPECT_TRUE(ldm.block.up);
  EXPECT_TRUE(ldm.block.user_bank);
  EXPECT_TRUE(ldm.block.writeback);
  EXPECT_TRUE(ldm.block.load);
  EXPECT_EQ(ldm.block.list, 0x8001);
  const DecodedInsn msr = armv4t_decode_arm(0xE169F002, 0);  // msr spsr_fc, r2
  EXPECT_TRUE(msr.use_spsr);
  // The field mask keeps the instruction's bit order: 8 for the flags byte and 1 for the control
  // byte add up to 9.
  EXPECT_EQ(msr.psr_fields, 9);
  EXPECT_TRUE(msr.op2.is_register);
  EXPECT_EQ(msr.op2.shift.rm, 2);
}

TEST(DecodeBranches, TargetsAndLinkHalves) {
  // An ARM branch counts from its own address plus 8, so an offset of -2 words leads back to the
  // branch itself.
  EXPECT_EQ(armv4t_decode_arm(0xEAFFFFFE, 0x08000000).target, 0x08000000u);
  // 0x08000000 + 8 + one word of 4 gives 0x0800000C.
  EXPECT_EQ(armv4t_decode_arm(0xEB000001, 0x08000000).target, 0x0800000Cu);
  // The base 0xFFFFFFF8 + 8 wraps to 0, and the largest positive offset, 0x7FFFFF words, is
  // 0x01FFFFFC bytes.
  EXPECT_EQ(armv4t_decode_arm(0xEA7FFFFF, 0xFFFFFFF8).target, 0x01FFFFFCu);  // wraps modulo 2^32
  // In Thumb state the base is the address plus 4 and offsets count halfwords: -2 halfwords again
  // give a branch to itself.
  EXPECT_EQ(armv4t_decode_thumb(0xD0FE, 0x08000010).target, 0x08000010u);
  EXPECT_EQ(armv4t_decode_thumb(0xDE00, 0x08000010).cond, 14);
  EXPECT_EQ(armv4t_decode_thumb(0xD105, 0x08000010).cond, 1);
  // The 11-bit offset 0x400 is negative, -1024 halfwords, so 0x08000800 + 4 - 0x800 gives
  // 0x08000004.
  EXPECT_EQ(armv4t_decode_thumb(0xE400, 0x08000800).target, 0x08000004u);
  // The first half of a BL yields a partial address: its own address plus 4 plus the upper offset,
  // here 0.
  const DecodedInsn hi = armv4t_decode_thumb(0xF000, 0x08000000);
  EXPECT_EQ(hi.target, 0x08000004u);
  // The second half adds to a link value known only when it runs, so its record has just the lower
  // offset in `imm` and leaves the target 0.
  const DecodedInsn lo = armv4t_decode_thumb(0xF800, 0x08000002);
  EXPECT_EQ(lo.imm, 0u);
  EXPECT_EQ(lo.target, 0u);
  // The upper offset is signed: 0x7FF is -1, worth -0x1000, so 0x08001000 + 4 - 0x1000 gives
  // 0x08000004.
  EXPECT_EQ(armv4t_decode_thumb(0xF7FF, 0x08001000).target, 0x08000004u);
  // The lower offset is unsigned and counts halfwords: 0x7FF doubles to 0xFFE.
  EXPECT_EQ(armv4t_decode_thumb(0xFFFF, 0).imm, 0xFFEu);
}

TEST(DecodeThumb, OperandsOfTheImplicitForms) {
  // Negation is a reverse subtract from zero, so the second operand is the constant 0 even though
  // the Thumb word contains none.
  const DecodedInsn neg = armv4t_decode_thumb(0x4248, 0);  // negs r0, r1
  EXPECT_FALSE(neg.op2.is_register);
  EXPECT_EQ(neg.op2.imm, 0u);
  // The shifted value is the destination's old content, r0, and the amount comes from r1; `amount`
  // therefore holds the register number 1.
  const DecodedInsn lsl = armv4t_decode_thumb(0x4088, 0);  // lsls r0, r1
  EXPECT_TRUE(lsl.op2.shift.by_register);
  EXPECT_EQ(lsl.op2.shift.rm, 0);
  EXPECT_EQ(lsl.op2.shift.amount, 1);
  // As in ARM state, an encoded amount of 0 stands for a shift by 32 and is kept as 0 in the
  // record.
  const DecodedInsn lsr0 = armv4t_decode_thumb(0x0808, 0);  // lsrs r0, r1, #32
  EXPECT_EQ(lsr0.op2.shift.kind, kShiftLsr);
  EXPECT_EQ(lsr0.op2.shift.amount, 0);
  // The 3-bit constant is not rotated, so there is no shifter carry to pass on.
  const DecodedInsn addimm = armv4t_decode_thumb(0x1C48, 0);  // adds r0, r1, #1
  EXPECT_FALSE(addimm.op2.is_register);
  EXPECT_EQ(addimm.op2.imm_carry, kCarryUnchanged);
  // PUSH acts as a store with decrement before and writeback on sp. The extra register bit means
  // lr here, so it moves to bit 14: 0x4010 is r4 and lr.
  const DecodedInsn push = armv4t_decode_thumb(0xB510, 0);
  EXPECT_EQ(push.block.list, 0x4010);
  EXPECT_TRUE(push.block.pre_index);
  EXPECT_FALSE(push.block.up);
  EXPECT_TRUE(push.block.writeback);
  // The same extra bit means pc in a POP and moves to bit 15 instead.
  const DecodedInsn pop = armv4t_decode_thumb(0xBD00, 0);
  EXPECT_EQ(pop.block.list, 0x8000);
  EXPECT_TRUE(pop.block.load);
  EXPECT_TRUE(pop.block.up);
  // The word holds 2, counted in words, so the offset is 8 bytes. The base is r15.
  const DecodedInsn ldrpc = armv4t_decode_thumb(0x4F02, 0);  // ldr r7, [pc, #8]
  EXPECT_EQ(ldrpc.mem.rn, 15);
  EXPECT_EQ(ldrpc.mem.offset, 8u);
  // Immediate offsets scale with the access size: the field is 1 in this load and in the byte load
  // below, which makes 2 bytes here and 1 there.
  const DecodedInsn ldrh = armv4t_decode_thumb(0x8848, 0);  // ldrh r0, [r1, #2]
  EXPECT_EQ(ldrh.mem.offset, 2u);
  const DecodedInsn ldrb = armv4t_decode_thumb(0x7848, 0);  // ldrb r0, [r1, #1]
  EXPECT_EQ(ldrb.mem.offset, 1u);
  // The immediate form leaves this flag clear while the register form 0x5C88 sets it, so for Thumb
  // loads the flag alone does not tell a byte access; the instruction type does.
  EXPECT_FALSE(ldrb.mem.byte);
  EXPECT_TRUE(armv4t_decode_thumb(0x5C88, 0).mem.byte);
  // The largest adjustment: seven bits of 0x7F words make 0x1FC bytes, and the bit above them
  // selects the subtraction.
  const DecodedInsn sub_sp = armv4t_decode_thumb(0xB0FF, 0);  // sub sp, #0x1FC
  EXPECT_EQ(sub_sp.op2.imm, 0x1FCu);
}

// Base cost by type, without the memory accesses or multiplier cycles. Types that redirect
// execution cost 3, loads and swaps 2, and the others listed 1.
TEST(Cycles, BaseClasses) {
  for (uint16_t t : {kInsnB, kInsnBl, kInsnBx, kInsnBlx, kInsnThumbBlLow, kInsnSwi}) {
    EXPECT_EQ(armv4t_base_cycles(t), 3u) << t;
  }
  // A swap's read and write are charged as accesses on top.
  for (uint16_t t : {kInsnLdr, kInsnLdrb, kInsnLdrh, kInsnLdrsb, kInsnLdrsh, kInsnLdm, kInsnSwp, kInsnSwpb}) {
    EXPECT_EQ(armv4t_base_cycles(t), 2u) << t;
  }
  // The first half of a Thumb BL belongs here and not with the branches, because only the second
  // half jumps.
  for (uint16_t t : {kInsnUndefined, kInsnAdd, kInsnThumbBlHigh, kInsnStr, kInsnStm, kInsnMul, kInsnMsr}) {
    EXPECT_EQ(armv4t_base_cycles(t), 1u) << t;
  }
  EXPECT_EQ(armv4t_base_cycles(44), 1u);
  // Even the largest value a 16-bit type can hold must give the default of 1.
  EXPECT_EQ(armv4t_base_cycles(0xFFFF), 1u);
}

// The cost is the number of low bytes the multiplier needs, 1 to 4, plus the third argument. When
// the second argument is true, upper bytes of all ones can be skipped like zeros.
TEST(Cycles, MultiplierEarlyTermination) {
  // The upper 24 bits are all ones, so a signed multiply ends after one byte; read as unsigned,
  // the same value needs all four.
  EXPECT_EQ(armv4t_mul_cycles(0xFFFFFF80, true, 0), 1u);
  EXPECT_EQ(armv4t_mul_cycles(0xFFFFFF80, false, 0), 4u);
  // 0x00012345 needs three bytes, and the extra 2 brings the cost to 5.
  EXPECT_EQ(armv4t_mul_cycles(0x00012345, false, 2), 5u);
  EXPECT_EQ(armv4t_mul_cycles(0x000000FF, false, 0), 1u);
  EXPECT_EQ(armv4t_mul_cycles(0x0000FFFF, false, 0), 2u);
  EXPECT_EQ(armv4t_mul_cycles(0x00FFFFFF, false, 0), 3u);
  // The upper 16 bits are ones, which leaves two bytes, plus the extra 1.
  EXPECT_EQ(armv4t_mul_cycles(0xFFFF8000, true, 1), 3u);
  EXPECT_EQ(armv4t_mul_cycles(0xFF800000, true, 0), 3u);
  // The top byte 0x80 is neither all zeros nor all ones, so even a signed multiply runs to the
  // full 4.
  EXPECT_EQ(armv4t_mul_cycles(0x80000000, true, 0), 4u);
}

}  // namespace
