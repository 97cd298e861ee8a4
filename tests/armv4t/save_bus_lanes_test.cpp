// Wider stores and loads on the cartridge's 8-bit save bus reach the byte lane of their
// unaligned address; everywhere else the low address lines are dropped.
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

}  // namespace
