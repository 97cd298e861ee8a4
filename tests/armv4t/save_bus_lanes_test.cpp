// Wider stores and loads on the cartridge's 8-bit save bus reach the byte lane of their
// unaligned address, block transfers included; everywhere else the low address lines are
// dropped.
#include <gtest/gtest.h>

#include <memory>

#include "armv4t/decoder.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/cartridge_save.h"

namespace {

using namespace armv4t;

TEST(SaveBusLanes, HalfwordAndWordStoresFollowTheAddress) {
  auto bus = std::make_unique<gba::GbaBus>();
  gba::save_configure_sram(bus->save_chips, 32768);
  InterpCpu cpu{};
  cpu.mode = kModeSystem;
  cpu.R[15] = 0x08000100;
  auto run = [&](uint32_t word) {
    uint32_t cycles = 0;
    armv4t_interp_execute(cpu, *bus, armv4t_decode_arm(word, cpu.R[15]), &cycles);
  };
  cpu.R[0] = 0xAABB;
  cpu.R[1] = 0x0E000021;
  run(0xE1C100B0);  // STRH r0, [r1]
  EXPECT_EQ(bus->read8(0x0E000021), 0xAA);
  EXPECT_EQ(bus->read8(0x0E000020), 0xFF) << "the even byte keeps its blank value";
  cpu.R[0] = 0x11223344;
  cpu.R[1] = 0x0E000032;
  run(0xE5810000);  // STR r0, [r1]
  EXPECT_EQ(bus->read8(0x0E000032), 0x22);

  // Work RAM keeps the usual alignment: the halfword lands on the even address.
  cpu.R[0] = 0xAABB;
  cpu.R[1] = 0x02000011;
  run(0xE1C100B0);
  EXPECT_EQ(bus->read16(0x02000010), 0xAABB);
}

// LDR, STR, LDM and STM at SRAM + 0 to + 3: every word is the byte its own address selects
// (the CPU's rotation of an LDR turns a replicated byte into itself), and a store writes
// that byte lane of the register at that address alone.
TEST(SaveBusLanes, SingleAndBlockTransfersAtEachByteOfAWord) {
  struct Case {
    const char* what;
    uint32_t insn;   // r1 the address, r0 and r2 the data
    bool load;
    uint32_t words;  // 1 or 2 (r0, then r2 four bytes on)
  };
  const Case kCases[] = {
      {"LDR r0, [r1]", 0xE5910000, true, 1},
      {"LDMIA r1, {r0, r2}", 0xE8910005, true, 2},
      {"LDMIB r1, {r0, r2} from the word below", 0xE9910005, true, 2},
      {"STR r0, [r1]", 0xE5810000, false, 1},
      {"STMIA r1, {r0, r2}", 0xE8810005, false, 2},
      {"STMDB r1, {r0, r2} from the words above", 0xE9010005, false, 2},
  };
  const uint32_t kData[2] = {0xA1B2C3D4, 0x05060708};
  for (const Case& c : kCases) {
    for (uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(::testing::Message() << c.what << " at + " << k);
      auto bus = std::make_unique<gba::GbaBus>();
      gba::save_configure_sram(bus->save_chips, 32768);
      for (uint32_t i = 0; i < 32; ++i) bus->write8(0x0E000000 + i, uint8_t(0x10 + i));
      InterpCpu cpu{};
      cpu.mode = kModeSystem;
      cpu.R[15] = 0x08000100;
      const uint32_t first = 0x0E000000 + (c.load ? 0 : 0x40) + k;  // the first word's address
      const bool before = (c.insn >> 24) == 0xE9;                    // IB and DB address the word past r1
      cpu.R[1] = c.load ? (before ? first - 4 : first) : (before ? first + 8 : first);
      cpu.R[0] = kData[0];
      cpu.R[2] = kData[1];
      uint32_t cycles = 0;
      ASSERT_EQ(armv4t_interp_execute(cpu, *bus, armv4t_decode_arm(c.insn, cpu.R[15]), &cycles), kInterpNext);
      for (uint32_t w = 0; w < c.words; ++w) {
        const uint32_t address = first + 4 * w;
        if (c.load) {
          const uint32_t byte = 0x10 + (address & 0x1F);
          EXPECT_EQ(cpu.R[w == 0 ? 0 : 2], byte * 0x01010101u) << "word " << w;
        } else {
          EXPECT_EQ(bus->read8(address), uint8_t(kData[w] >> (8 * k))) << "word " << w;
          if (k != 0) {
            EXPECT_EQ(bus->read8(address & ~3u), 0xFF) << "the word address below keeps its blank";
          }
        }
      }
    }
  }
}

}  // namespace
