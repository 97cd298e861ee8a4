// Disassembly lines for a table of instruction words.
#include <gtest/gtest.h>

#include <string>

#include "armv4t/decoder.h"
#include "armv4t/disassembler.h"

namespace {

using namespace armv4t;

// One table row: an instruction word, the state and address it is decoded at, and the exact line
// expected. Rows use positional initialisers, so field order matters.
struct Line {
  bool thumb;
  uint32_t pc;
  // Thumb rows must fit in 16 bits, because the test narrows the word before decoding and would
  // silently drop higher bits.
  uint32_t raw;
  const char* text;
};

class DisassembleLine : public ::testing::TestWithParam<Line> {};

TEST_P(DisassembleLine, MatchesTable) {
  const Line& l = GetParam();
  // The address goes to the decoder because PC-relative targets are printed as absolute addresses.
  // ARM reads r15 as pc + 8, so 0xEB000001 at 0x08000000 gives 0x08000000 + 8 + 1 * 4 =
  // 0x0800000c. Thumb reads pc + 4, so 0xD1FE, with offset -4, branches to itself.
  const DecodedInsn d = l.thumb ? armv4t_decode_thumb(static_cast<uint16_t>(l.raw), l.pc)
                                : armv4t_decode_arm(l.raw, l.pc);
  // Line has no printer, so gtest would show a failing row as plain bytes; the word in hex
  // identifies it.
  EXPECT_EQ(armv4t_disassemble(d), l.text) << std::hex << l.raw;
}

// The text follows the decoded form, not assembler shorthand: Thumb 0x4091 prints as a movs with a
// shifted operand, and 0xB510 as stm r13! instead of push. A zero immediate shift prints as lsr #0
// although it shifts by 32, while a zero ror becomes rrx. Rotated immediates appear expanded:
// 0xE328F20F holds 0x0F rotated right by 4, giving 0xf0000000. The condition precedes the s
// suffix, as in moveqs. In bl.lo the printed value is just the low offset, since the upper half
// comes from the preceding instruction.
INSTANTIATE_TEST_SUITE_P(
    Words, DisassembleLine,
    ::testing::Values(
        Line{false, 0x08000100, 0xE59F0010, "08000100 A ldr r0,[r15,#0x10]"},
        Line{false, 0x08000104, 0x012FFF1E, "08000104 A bxeq r14"},
        Line{true, 0x080001A2, 0x4091, "080001a2 T movs r1,r1,lsl r2"},
        Line{true, 0x080001A6, 0xB510, "080001a6 T stm r13!,{r4,r14}"},
        Line{false, 0x08000000, 0xE0810002, "08000000 A add r0,r1,r2"},
        Line{false, 0x08000000, 0xE0910182, "08000000 A adds r0,r1,r2,lsl #3"},
        Line{false, 0x08000000, 0xE0810452, "08000000 A add r0,r1,r2,asr r4"},
        Line{false, 0x08000000, 0xE1A00062, "08000000 A mov r0,r2,rrx"},
        Line{false, 0x08000000, 0xE1A00022, "08000000 A mov r0,r2,lsr #0"},
        Line{false, 0x08000000, 0x01B00001, "08000000 A moveqs r0,r1"},
        Line{false, 0x08000000, 0xF3A00001, "08000000 A movnv r0,#0x1"},
        Line{false, 0x08000000, 0xE3E000FF, "08000000 A mvn r0,#0xff"},
        Line{false, 0x08000000, 0xE1510002, "08000000 A cmps r1,r2"},
        Line{false, 0x08000000, 0xE3110001, "08000000 A tsts r1,#0x1"},
        Line{false, 0x08000000, 0xEAFFFFFE, "08000000 A b 0x08000000"},
        Line{false, 0x08000000, 0xEB000001, "08000000 A bl 0x0800000c"},
        Line{false, 0x08000000, 0xE7110102, "08000000 A ldr r0,[r1,-r2]"},
        Line{false, 0x08000000, 0xE5B10004, "08000000 A ldr r0,[r1,#0x4]!"},
        Line{false, 0x08000000, 0xE4110008, "08000000 A ldr r0,[r1],#-0x8"},
        Line{false, 0x08000000, 0xE7910002, "08000000 A ldr r0,[r1,+r2]"},
        Line{false, 0x08000000, 0xE5910000, "08000000 A ldr r0,[r1]"},
        Line{false, 0x08000000, 0xE4C10001, "08000000 A strb r0,[r1],#0x1"},
        Line{false, 0x08000000, 0xE1D100B2, "08000000 A ldrh r0,[r1,#0x2]"},
        Line{false, 0x08000000, 0xE19100F2, "08000000 A ldrsh r0,[r1,+r2]"},
        Line{false, 0x08000000, 0xE8BD8010, "08000000 A ldm r13!,{r4,r15}"},
        Line{false, 0x08000000, 0xE8DD8000, "08000000 A ldm r13^,{r15}"},
        Line{false, 0x08000000, 0xE8A00000, "08000000 A stm r0!,{}"},
        Line{false, 0x08000000, 0xE1012093, "08000000 A swp raw=0xe1012093"},
        Line{false, 0x08000000, 0xE0810392, "08000000 A umull raw=0xe0810392"},
        Line{false, 0x08000000, 0xE0100392, "08000000 A muls r0,r2,r3"},
        Line{false, 0x08000000, 0xE0214392, "08000000 A mla r1,r2,r3,r4"},
        Line{false, 0x08000000, 0xEF060000, "08000000 A swi #0x60000"},
        Line{false, 0x08000000, 0xE10F0000, "08000000 A mrs r0,cpsr"},
        Line{false, 0x08000000, 0xE14F3000, "08000000 A mrs r3,spsr"},
        Line{false, 0x08000000, 0xE129F001, "08000000 A msr cpsr_cf,r1"},
        Line{false, 0x08000000, 0xE328F20F, "08000000 A msr cpsr_f,#0xf0000000"},
        Line{false, 0x08000000, 0xE120F001, "08000000 A msr cpsr_,r1"},
        Line{false, 0x08000000, 0xE16FF001, "08000000 A msr spsr_cxsf,r1"},
        Line{false, 0x08000000, 0xEE000010, "08000000 A UND raw=0xee000010"},
        Line{true, 0x08000000, 0xE800, "08000000 T UND raw=0x0000e800"},
        Line{true, 0x08000000, 0x4770, "08000000 T bx r14"},
        Line{true, 0x08000000, 0x4687, "08000000 T mov r15,r0"},
        Line{true, 0x08000000, 0x2305, "08000000 T movs r3,#0x5"},
        Line{true, 0x08000000, 0xA001, "08000000 T add r0,r15,#0x4"},
        Line{true, 0x08000000, 0xF000, "08000000 T bl.hi 0x08000004"},
        Line{true, 0x08000002, 0xF800, "08000002 T bl.lo 0x00000000"},
        Line{true, 0x08000000, 0xD1FE, "08000000 T bne 0x08000000"},
        Line{true, 0x08000000, 0xDF06, "08000000 T swi #0x6"},
        Line{true, 0x08000000, 0x4348, "08000000 T muls r0,r0,r1"},
        Line{true, 0x08000000, 0x4248, "08000000 T rsbs r0,r1,#0x0"}));

TEST(Mnemonic, KnownAndUnknownTypes) {
  EXPECT_STREQ(armv4t_mnemonic(kInsnUndefined), "UND");
  EXPECT_STREQ(armv4t_mnemonic(kInsnThumbBlHigh), "bl.hi");
  EXPECT_STREQ(armv4t_mnemonic(kInsnMsr), "msr");
  // A type number with no mnemonic must still yield a printable string, here "?".
  EXPECT_STREQ(armv4t_mnemonic(44), "?");
}

// Starts from a word that decodes as a valid add, then forces the flag, so type and flag disagree.
// The flag replaces the operands with the raw word, but the mnemonic still comes from the type:
// "add", not "UND".
TEST(Disassemble, UndefinedFlagWinsOverType) {
  DecodedInsn d = armv4t_decode_arm(0xE0810002, 0x100);
  d.undefined = true;
  EXPECT_EQ(armv4t_disassemble(d), "00000100 A add raw=0xe0810002");
}

}  // namespace
