/*
 * Drives the BIOS routines one at a time against a flat in-memory bus and compares registers,
 * memory and, for many of them, cycle counts with fixed expectations. A test places input in the
 * register array and on the bus, calls a routine directly or by number through
 * bios_routine_execute, then checks what came back. The registers carry both arguments and
 * results, so a second call in the same test starts from what the first one left. Output areas are
 * often filled with 0xEE first, so that a write past the end shows.
 */
#include "runtime/bios_hle_routines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/flat_bus.h"

namespace {

using namespace velmora;
using test_support::FlatBus;

// Bus addresses from here map onto bus.ewram by offset: kWram + 0x100 is ewram[0x100]. The
// decompression tests read results back that way.
constexpr uint32_t kWram = 0x02000000;
constexpr uint32_t kVram = 0x06000000;

// Starts all zero, so a test sets only the registers its routine needs.
struct Regs {
  uint32_t R[16] = {};
};

TEST(BiosRoutines, DivTable) {
  struct Case {
    int32_t num, den;
    uint32_t r0, r1, r3;
  };
  // R0 is the quotient truncated toward zero, R1 the remainder with the numerator's sign, and R3
  // the quotient's magnitude. Dividing by zero gives 1 or -1 by the numerator's sign and returns
  // the numerator as remainder. INT32_MIN / -1 wraps back to 0x80000000, a division that would be
  // undefined in plain C++.
  const Case cases[] = {
      {-7, 0, 0xFFFFFFFFu, uint32_t(-7), 1},
      {7, 0, 1, 7, 1},
      {INT32_MIN, -1, 0x80000000u, 0, 0x80000000u},
      {7, 2, 3, 1, 3},
      {-7, 2, uint32_t(-3), uint32_t(-1), 3},
      {7, -2, uint32_t(-3), 1, 3},
      {-7, -2, 3, uint32_t(-1), 3},
  };
  for (const Case& c : cases) {
    Regs r;
    bios_routine_div(r.R, c.num, c.den);
    EXPECT_EQ(r.R[0], c.r0) << c.num << "/" << c.den;
    EXPECT_EQ(r.R[1], c.r1) << c.num << "/" << c.den;
    EXPECT_EQ(r.R[3], c.r3) << c.num << "/" << c.den;
  }
  Regs r;
  // The cost is 13 cycles per step plus 11, the steps being the difference in leading zeros: 29 -
  // 25 = 4, so 63 cycles. For 7 / 100 that difference is negative and one step is still charged,
  // giving 24.
  EXPECT_EQ(bios_routine_div(r.R, 100, 7), 13u * 4 + 11);  // lz(7)=29, lz(100)=25
  EXPECT_EQ(bios_routine_div(r.R, 7, 100), 13u + 11);       // at least one step
}

// Number 0x07 takes the denominator in R0 and the numerator in R1, so this computes -9 / 2 = -4
// remainder -1.
TEST(BiosRoutines, DivArmSwapsOperands) {
  FlatBus bus;
  Regs r;
  r.R[0] = 2;
  r.R[1] = uint32_t(-9);
  uint32_t cycles = 0;
  ASSERT_TRUE(bios_routine_execute(0x07, r.R, bus, &cycles));
  EXPECT_EQ(int32_t(r.R[0]), -4);
  EXPECT_EQ(int32_t(r.R[1]), -1);
  EXPECT_EQ(r.R[3], 4u);
}

TEST(BiosRoutines, Sqrt) {
  struct Case {
    uint32_t x, root;
  };
  // Roots round down: 46340 squared is just below 0x7FFFFFFF while 46341 squared is above it, and
  // 0xFFFFFFFF must give 65535 without overflowing.
  const Case cases[] = {{0, 0},       {1, 1},         {2, 1},      {15, 3},
                        {16, 4},      {1000000, 1000}, {99, 9},    {0xFFFFFFFFu, 65535},
                        {65536, 256}, {0x7FFFFFFFu, 46340}};
  for (const Case& c : cases) {
    Regs r;
    r.R[0] = c.x;
    const uint32_t cycles = bios_routine_sqrt(r.R);
    EXPECT_EQ(r.R[0], c.root) << c.x;
    if (c.x == 0) {
      EXPECT_EQ(cycles, 53u);
    }
  }
}

TEST(BiosRoutines, ArcTan2AxesAndDiagonals) {
  struct Case {
    int32_t x, y;
    uint32_t angle;
    int tolerance;
  };
  // A full circle is 0x10000, so 0x4000 is 90 degrees. Points on an axis must be exact; the others
  // go through an approximation and get a small tolerance. For (2, 1), 26.565 / 360 * 65536 is
  // about 4836, or 0x12E4.
  const Case cases[] = {
      {0, 5, 0x4000, 0},  {-3, 0, 0x8000, 0}, {0, -2, 0xC000, 0}, {4, 0, 0, 0},
      {1, 1, 0x2000, 8},  {-1, 1, 0x6000, 8}, {-1, -1, 0xA000, 8}, {1, -1, 0xE000, 8},
      {2, 1, 0x12E4, 16},  // atan(0.5) = 26.565 degrees
  };
  for (const Case& c : cases) {
    Regs r;
    r.R[0] = uint32_t(c.x);
    r.R[1] = uint32_t(c.y);
    const uint32_t cycles = bios_routine_arctan2(r.R);
    EXPECT_LE(std::abs(int(r.R[0]) - int(c.angle)), c.tolerance) << c.x << "," << c.y;
    EXPECT_LE(r.R[0], 0xFFFFu);
    EXPECT_EQ(r.R[3], 0x170u);
    // Axis inputs cost a fixed 11 cycles and leave y in R1. Off the axes neither value is checked.
    if (c.x == 0 || c.y == 0) {
      EXPECT_EQ(cycles, 11u);
      EXPECT_EQ(r.R[1], uint32_t(c.y));
    }
  }
}

TEST(BiosRoutines, ArcTanHasDefinedResultsForExtremeInputs) {
  // Inputs whose squares wrap: the result must be the console's wrapped arithmetic and
  // the same on every call (no undefined behaviour under the sanitizers).
  for (int32_t x : {INT32_MIN, INT32_MAX, -0x10000, 0x12345678}) {
    const BiosArcTan a = bios_routine_arctan_value(x);
    const BiosArcTan b = bios_routine_arctan_value(x);
    EXPECT_EQ(a.result, b.result);
    EXPECT_GE(a.result, -32768);
    EXPECT_LE(a.result, 32767);
    // The cost of a zero input, checked below, is also the least that any of these inputs may
    // cost.
    EXPECT_GE(a.cycles, 37u + 8u);
  }
  const BiosArcTan zero = bios_routine_arctan_value(0);
  EXPECT_EQ(zero.result, 0);
  EXPECT_EQ(zero.cycles, 37u + 8u);
  // tan = 1.0 in 1.14 fixed point gives 45 degrees (0x2000).
  EXPECT_NEAR(bios_routine_arctan_value(0x4000).result, 0x2000, 8);
}

TEST(BiosRoutines, CpuSetFillReadsTheSourceEachTime) {
  FlatBus bus;
  bus.put<uint16_t>(kWram, 0xBEEF);
  Regs r;
  r.R[0] = kWram;
  r.R[1] = kWram + 0x100;
  // Bit 24 asks for a fill, bit 26 left clear selects halfwords, and the low bits hold the count
  // of 3.
  r.R[2] = (1u << 24) | 3;
  bus.reads = 0;
  EXPECT_EQ(bios_routine_cpu_set(r.R, bus), 2u * 3 + 10);
  EXPECT_EQ(bus.reads, 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bus.get<uint16_t>(kWram + 0x100 + 2 * i), 0xBEEF);
  // The fourth halfword must still be zero, which proves the fill stopped at its count.
  EXPECT_EQ(bus.get<uint16_t>(kWram + 0x106), 0);
  EXPECT_EQ(r.R[0], kWram);  // registers untouched
}

TEST(BiosRoutines, CpuSetCopiesWordsAndFastSetRoundsUpToEight) {
  FlatBus bus;
  for (uint32_t i = 0; i < 16; ++i) bus.put<uint32_t>(kWram + 4 * i, 0x1000 + i);
  Regs r;
  r.R[0] = kWram;
  r.R[1] = kWram + 0x200;
  // Bit 26 selects words and bit 24 is clear, so this copies two words. The third source word is
  // 0x1002, so a zero at its destination shows that it was not copied.
  r.R[2] = (1u << 26) | 2;
  bios_routine_cpu_set(r.R, bus);
  EXPECT_EQ(bus.get<uint32_t>(kWram + 0x204), 0x1001u);
  EXPECT_EQ(bus.get<uint32_t>(kWram + 0x208), 0u);

  // R0 is not reloaded: this call relies on the previous one leaving it at kWram.
  r.R[1] = kWram + 0x400;
  r.R[2] = 5;
  // The cycles follow the requested count of 5, giving 20, although eight words are moved.
  EXPECT_EQ(bios_routine_cpu_fast_set(r.R, bus), 2u * 5 + 10);
  EXPECT_EQ(bus.get<uint32_t>(kWram + 0x400 + 4 * 7), 0x1007u);  // rounded up to 8
  EXPECT_EQ(bus.get<uint32_t>(kWram + 0x400 + 4 * 8), 0u);
}

TEST(BiosRoutines, AffineSets) {
  FlatBus bus;
  Regs r;
  // No entries: nothing written, 10 cycles.
  r.R[0] = kWram;
  r.R[1] = kWram + 0x100;
  r.R[2] = 0;
  EXPECT_EQ(bios_routine_bg_affine_set(r.R, bus), 10u);
  EXPECT_EQ(bus.get<uint32_t>(kWram + 0x100), 0u);

  // Identity scale, no rotation: the matrix is the identity and the origin moves by the
  // screen centre.
  bus.put<uint32_t>(kWram, 0x1000);  // ox
  // The origin's y, paired with the ox word before it.
  bus.put<uint32_t>(kWram + 4, 0x800);
  bus.put<uint16_t>(kWram + 8, 4);   // dx
  bus.put<uint16_t>(kWram + 10, 2);  // dy
  bus.put<uint16_t>(kWram + 12, 0x100);
  bus.put<uint16_t>(kWram + 14, 0x100);
  bus.put<uint16_t>(kWram + 16, 0);
  r.R[2] = 1;
  // R0 and R1 are reused from the zero-entry call, which must not have moved them.
  EXPECT_EQ(bios_routine_bg_affine_set(r.R, bus), 70u);
  EXPECT_EQ(bus.get<uint16_t>(kWram + 0x100), 0x100);
  EXPECT_EQ(bus.get<uint16_t>(kWram + 0x102), 0);
  EXPECT_EQ(bus.get<uint16_t>(kWram + 0x104), 0);
  EXPECT_EQ(bus.get<uint16_t>(kWram + 0x106), 0x100);
  // Each origin moves back by the centre times the scale: 0x1000 - 0x400 = 0xC00 here, and 0x800 -
  // 0x200 = 0x600 for y.
  EXPECT_EQ(bus.get<uint32_t>(kWram + 0x108), 0x1000u - 4 * 0x100);
  EXPECT_EQ(bus.get<uint32_t>(kWram + 0x10C), 0x800u - 2 * 0x100);

  // Quarter turn for an object: pa = pd = 0, pb = -sx, pc = sy, spread by the stride.
  bus.put<uint16_t>(kWram + 0x40, 0x200);
  bus.put<uint16_t>(kWram + 0x42, 0x100);
  bus.put<uint16_t>(kWram + 0x44, 0x4000);
  r.R[0] = kWram + 0x40;
  r.R[1] = kWram + 0x300;
  r.R[2] = 1;
  // With a stride of 8 the four matrix values land at 0x300, 0x308, 0x310 and 0x318.
  r.R[3] = 8;
  EXPECT_EQ(bios_routine_obj_affine_set(r.R, bus), 50u);
  EXPECT_EQ(int16_t(bus.get<uint16_t>(kWram + 0x300)), 0);
  EXPECT_EQ(int16_t(bus.get<uint16_t>(kWram + 0x308)), -0x200);
  EXPECT_EQ(int16_t(bus.get<uint16_t>(kWram + 0x310)), 0x100);
  EXPECT_EQ(int16_t(bus.get<uint16_t>(kWram + 0x318)), 0);
}

TEST(BiosRoutines, BitUnpackOffsetRules) {
  // One source byte is widened from 1-bit to 4-bit units, lowest bit first, with an offset of 2.
  // Set bits become 1 + 2 = 3 in both rounds. Zero units stay 0 unless the top bit of the offset
  // word is set, when they become 2 as well. Eight units of 4 bits fill exactly one word, so R1
  // advances by 4.
  for (bool zero_flag : {false, true}) {
    FlatBus bus;
    bus.put<uint8_t>(kWram, 0x05);  // bits 1,0,1,0,0,0,0,0
    bus.put<uint16_t>(kWram + 0x10, 1);
    bus.put<uint8_t>(kWram + 0x12, 1);
    bus.put<uint8_t>(kWram + 0x13, 4);
    bus.put<uint32_t>(kWram + 0x14, (zero_flag ? 0x80000000u : 0u) | 2);
    Regs r;
    r.R[0] = kWram;
    r.R[1] = kWram + 0x100;
    r.R[2] = kWram + 0x10;
    bios_routine_bit_unpack(r.R, bus);
    const uint32_t want = zero_flag ? 0x22222323u : 0x00000303u;
    EXPECT_EQ(bus.get<uint32_t>(kWram + 0x100), want) << zero_flag;
    EXPECT_EQ(r.R[0], kWram + 1);
    EXPECT_EQ(r.R[1], kWram + 0x104);
  }
}

// "AB" then a back-reference of 8 bytes at distance 2: "ABABABABAB".
std::vector<uint8_t> lz77_stream(uint32_t declared_size) {
  // Flag byte 0x20 is read from its top bit: two literals, then a reference. In 0x50 0x01 the
  // length is 5 + 3 = 8 and the distance 1 + 1 = 2. The size is cut to one byte, so callers must
  // stay below 256.
  return {0x10, uint8_t(declared_size), 0, 0, 0x20, 'A', 'B', 0x50, 0x01, 0, 0, 0};
}

TEST(BiosRoutines, Lz77Wram) {
  FlatBus bus;
  bus.put_bytes(kWram, lz77_stream(10));
  Regs r;
  r.R[0] = kWram;
  r.R[1] = kWram + 0x100;
  bios_routine_lz77(r.R, bus, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bus.ewram[0x100]), 10), "ABABABABAB");
  EXPECT_EQ(r.R[1], kWram + 0x10A);
  EXPECT_EQ(r.R[3], 0u);
}

// A declared size of 5 ends inside the back-reference: two literals and only three of its eight
// bytes may be written.
TEST(BiosRoutines, Lz77NeverWritesPastTheDeclaredSize) {
  FlatBus bus;
  bus.put_bytes(kWram, lz77_stream(5));
  std::memset(&bus.ewram[0x100], 0xEE, 16);
  Regs r;
  r.R[0] = kWram;
  r.R[1] = kWram + 0x100;
  bios_routine_lz77(r.R, bus, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bus.ewram[0x100]), 5), "ABABA");
  for (int i = 5; i < 16; ++i) EXPECT_EQ(bus.ewram[0x100 + i], 0xEE) << i;
}

TEST(BiosRoutines, Lz77VramPairsBytesAndDropsAnOddTail) {
  FlatBus bus;
  bus.put_bytes(kWram, lz77_stream(9));
  std::memset(&bus.vram[0], 0xEE, 16);
  Regs r;
  r.R[0] = kWram;
  r.R[1] = kVram;
  // The last argument is the write width: 2 stores halfwords, where the WRAM tests pass 1 for
  // bytes.
  bios_routine_lz77(r.R, bus, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bus.vram[0]), 8), "ABABABAB");
  EXPECT_EQ(bus.vram[8], 0xEE);  // the ninth byte had no partner
}

TEST(BiosRoutines, RunLengthVramPadsWithHalfwords) {
  FlatBus bus;
  // size 5: a run of 3 'x' then 2 literal bytes 'y','z'.
  bus.put_bytes(kWram, {0x30, 5, 0, 0, 0x80, 'x', 0x01, 'y', 'z'});
  std::memset(&bus.vram[0], 0xEE, 16);
  Regs r;
  r.R[0] = kWram;
  r.R[1] = kVram;
  bios_routine_run_length(r.R, bus, 2);
  // The five decoded bytes are padded with zeros to a multiple of four, so R1 advances by 8. R0
  // advances by 9: the 4-byte header, 2 bytes for the run and 3 for the literals.
  const uint8_t want[8] = {'x', 'x', 'x', 'y', 'z', 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(&bus.vram[0], want, 8));
  EXPECT_EQ(bus.vram[8], 0xEE);
  EXPECT_EQ(r.R[1], kVram + 8);
  EXPECT_EQ(r.R[0], kWram + 9);
}

TEST(BiosRoutines, RunLengthStopsAtTheDeclaredSize) {
  FlatBus bus;
  // The low bits of 0x85 give 5 + 3 = 8 repeats, which the declared size must cut to 2 before
  // padding fills the word.
  bus.put_bytes(kWram, {0x30, 2, 0, 0, 0x85, 'q'});  // a run of 8, declared size 2
  std::memset(&bus.ewram[0x100], 0xEE, 16);
  Regs r;
  r.R[0] = kWram;
  r.R[1] = kWram + 0x100;
  bios_routine_run_length(r.R, bus, 1);
  EXPECT_EQ(bus.ewram[0x101], 'q');
  EXPECT_EQ(bus.ewram[0x102], 0);  // padding
  EXPECT_EQ(bus.ewram[0x103], 0);
  EXPECT_EQ(bus.ewram[0x104], 0xEE);
}

TEST(BiosRoutines, HuffmanTwoSymbolTree) {
  FlatBus bus;
  // Header: 8-bit data, size 4. Tree size byte 1; root at +5 marks both children as data.
  bus.put<uint32_t>(kWram, (4u << 8) | 0x28);
  bus.put<uint8_t>(kWram + 4, 1);
  bus.put<uint8_t>(kWram + 5, 0xC0);
  bus.put<uint8_t>(kWram + 6, 'a');
  bus.put<uint8_t>(kWram + 7, 'b');
  // Bits are taken from the top of the word, 0 choosing 'a' and 1 choosing 'b', so 0110 decodes to
  // "abba".
  bus.put<uint32_t>(kWram + 8, 0x60000000u);  // bits 0,1,1,0
  Regs r;
  r.R[0] = kWram;
  r.R[1] = kWram + 0x100;
  bios_routine_huffman(r.R, bus);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bus.ewram[0x100]), 4), "abba");
  EXPECT_EQ(r.R[0], kWram + 12);
  EXPECT_EQ(r.R[1], kWram + 0x104);
}

// A tree whose paths never reach a data node (header 0x00001028, tree size 0, root node 0)
// ends the call after one bounded walk instead of reading the whole address space.
TEST(BiosRoutines, HuffmanTreeWithoutDataNodesEndsPromptly) {
  // The headers vary the declared size (0x10 and 0xFFFF) and the data width (8 and 4 bits), since
  // the walk's bound must not depend on them.
  for (const uint32_t header : {0x00001028u, 0x00FFFF28u, 0x00001024u}) {
    FlatBus bus;
    bus.put<uint32_t>(kWram, header);
    Regs r;
    r.R[0] = kWram;
    r.R[1] = kWram + 0x1000;
    bios_routine_huffman(r.R, bus);
    EXPECT_LT(bus.reads, 1000u) << std::hex << header;
    EXPECT_EQ(r.R[1], kWram + 0x1000) << "nothing decoded";
  }
}

TEST(BiosRoutines, DiffUnfilters) {
  FlatBus bus;
  // The first byte is stored as is and each later one is added to the running value: 1, 2, 3, then
  // 3 + 253 wraps to 0.
  bus.put_bytes(kWram, {0x80, 4, 0, 0, 1, 1, 1, 253});
  Regs r;
  r.R[0] = kWram;
  r.R[1] = kWram + 0x100;
  bios_routine_diff8(r.R, bus, 1);
  const uint8_t want8[4] = {1, 2, 3, 0};
  EXPECT_EQ(0, std::memcmp(&bus.ewram[0x100], want8, 4));

  // The same in halfwords: 0xFFFF, then 0xFFFF + 2 wraps to 1.
  bus.put_bytes(kWram + 0x20, {0x80, 4, 0, 0, 0xFF, 0xFF, 2, 0});
  r.R[0] = kWram + 0x20;
  r.R[1] = kWram + 0x200;
  bios_routine_diff16(r.R, bus);
  EXPECT_EQ(bus.get<uint16_t>(kWram + 0x200), 0xFFFF);
  EXPECT_EQ(bus.get<uint16_t>(kWram + 0x202), 1);
  EXPECT_EQ(r.R[1], kWram + 0x204);
}

TEST(BiosRoutines, ChecksumSoundBiasAndUnservedNumbers) {
  FlatBus bus;
  Regs r;
  uint32_t cycles = 0;
  ASSERT_TRUE(bios_routine_execute(0x0D, r.R, bus, &cycles));
  EXPECT_EQ(r.R[0], 0xBAAE187Fu);
  EXPECT_EQ(r.R[1], 1u);
  EXPECT_EQ(r.R[3], 0x4000u);
  EXPECT_EQ(cycles, 45u);

  // A nonzero R0 brings the sound bias register to 0x200.
  r.R[0] = 1;
  ASSERT_TRUE(bios_routine_execute(0x19, r.R, bus, &cycles));
  EXPECT_EQ(bus.get<uint16_t>(0x04000088), 0x200);

  // Numbers that are not served must return false and leave R0 alone; 7 is just a recognisable
  // marker.
  for (uint8_t n : {0, 1, 2, 3, 4, 5, 26, 30, 32, 255}) {
    Regs before;
    before.R[0] = 7;
    Regs after = before;
    EXPECT_FALSE(bios_routine_execute(n, after.R, bus, &cycles)) << int(n);
    EXPECT_EQ(after.R[0], 7u);
  }
}

TEST(BiosRoutines, MidiKeyToFrequency) {
  FlatBus bus;
  // The routine reads its base frequency from offset 4 of the record R0 points to.
  bus.put<uint32_t>(kWram + 4, 0x10000000u);
  Regs r;
  r.R[0] = kWram;
  r.R[1] = 180;  // exponent 0: frequency unchanged
  r.R[2] = 0;
  bios_routine_midi_key_to_freq(r.R, bus);
  EXPECT_EQ(r.R[0], 0x10000000u);
  // R0 now holds the previous result, so the pointer must be loaded again. Key 168 is 12 semitones
  // below 180, which halves the frequency.
  r.R[0] = kWram;
  r.R[1] = 168;  // one octave down
  bios_routine_midi_key_to_freq(r.R, bus);
  EXPECT_EQ(r.R[0], 0x08000000u);
}

}  // namespace
