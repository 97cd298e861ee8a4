// The runtime accessors reach work RAM and plain cartridge ROM without the general path; what
// they leave behind (memory, value, activity count, the bus's PC bookkeeping) must be what the
// general path leaves, including at the region ends, in mirrors, in the GPIO window, under
// mapper pages, with a write observer and with read hooks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cartridge_cases.h"
#include "gba/bus.h"
#include "gba/cartridge_save.h"
#include "runtime/cpu_state.h"
#include "runtime/memory.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"

namespace {

using namespace velmora;

class VetoEwram : public gba::BusObserver {
 public:
  bool on_write(uint8_t kind, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t) override {
    ++writes;
    return kind == 0;
  }
  void on_io_read(uint32_t) override {}
  int writes = 0;
};

int add_one(uint32_t, uint32_t, uint32_t, uint32_t value, uint32_t* out) {
  *out = value + 1;
  return 1;
}


class AccessorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_reset_for_tests();
    bus = std::make_unique<gba::GbaBus>();
    runtime_attach_bus(bus.get());
    g_cpu = GuestCpuState{};
    g_cpu.R[15] = 0x08000124u;
    g_cpu.cpsr = kModeSystem | kCpsrThumb;
    bus->bios_readable = 1;
  }
  void TearDown() override {
    g_runtime_mem_read_hook = nullptr;
    runtime_attach_bus(nullptr);
  }
  std::unique_ptr<gba::GbaBus> bus;
};

// Each store then load, at the region start, a mirror, and the last bytes of each region.
struct Place {
  uint32_t address;
  uint8_t* byte;  // where the first byte lands
};

TEST_F(AccessorFixture, WorkRamStoresAndLoadsKeepTheirSideEffects) {
  const Place places[] = {
      {0x02000000u, bus->ewram},
      {0x02FC0010u, bus->ewram + 0x10},
      {0x0203FFFCu, bus->ewram + 0x3FFFC},
      {0x03000000u, bus->iwram},
      {0x03FF8020u, bus->iwram + 0x20},
      {0x03007FFCu, bus->iwram + 0x7FFC},
  };
  for (const Place& p : places) {
    const uint64_t before = g_runtime_activity;
    bus_write_u32(p.address, 0x89ABCDEFu);
    bus_write_u16(p.address + 2, 0x4455u);
    bus_write_u8(p.address + 1, 0x66u);
    EXPECT_EQ(g_runtime_activity, before + 3) << std::hex << p.address;
    EXPECT_EQ(p.byte[0], 0xEF);
    EXPECT_EQ(p.byte[1], 0x66);
    EXPECT_EQ(p.byte[2], 0x55);
    EXPECT_EQ(p.byte[3], 0x44);
    bus->last_pc = 0;
    bus->last_thumb = 0;
    bus->bios_readable = 1;
    EXPECT_EQ(bus_read_u32(p.address), 0x445566EFu);
    EXPECT_EQ(bus_read_u16(p.address + 2), 0x4455u);
    EXPECT_EQ(bus_read_u8(p.address + 1), 0x66u);
    EXPECT_EQ(g_runtime_activity, before + 3) << "work-RAM reads are not activity";
    EXPECT_EQ(bus->last_pc, 0x08000124u);
    EXPECT_EQ(bus->last_thumb, 1);
    EXPECT_EQ(bus->bios_readable, 0);
  }
}

// The CPU drives every address line: halfword and word accesses of work RAM drop the low ones
// (so none runs past a region's end), while the 8-bit save bus sees them all and takes the
// byte lane of the address.
TEST_F(AccessorFixture, HalfwordAndWordAccessesDropTheLowAddressBitsExceptOnTheSaveBus) {
  bus_write_u32(0x03007FFEu, 0x11223344u);
  EXPECT_EQ(bus->iwram[0x7FFC], 0x44);
  EXPECT_EQ(bus->iwram[0x7FFF], 0x11);
  EXPECT_EQ(bus->iwram[0], 0x00) << "the word ran past the region end";
  EXPECT_EQ(bus_read_u32(0x03007FFFu), 0x11223344u);
  bus_write_u16(0x0203FFFFu, 0xA1B2u);
  EXPECT_EQ(bus->ewram[0x3FFFE], 0xB2);
  EXPECT_EQ(bus->ewram[0x3FFFF], 0xA1);
  EXPECT_EQ(bus->ewram[0], 0x00);
  EXPECT_EQ(bus_read_u16(0x0203FFFFu), 0xA1B2u);
  gba::save_configure_sram(bus->save_chips, 32768);
  bus_write_u32(0x0E000102u, 0x11223344u);
  EXPECT_EQ(bus->save_chips.sram[0x102], 0x22) << "a word store puts its address's byte lane on the save bus";
  EXPECT_EQ(bus_read_u32(0x0E000102u), 0x22222222u);
}

TEST_F(AccessorFixture, ObserverAndReadHookStillSeeWorkRam) {
  VetoEwram veto;
  bus->observer = &veto;
  bus_write_u32(0x02000100u, 0xDEADBEEFu);
  bus_write_u32(0x03000100u, 0xCAFEF00Du);
  EXPECT_EQ(veto.writes, 2);
  EXPECT_EQ(bus->ewram[0x100], 0) << "vetoed";
  EXPECT_EQ(bus->iwram[0x100], 0x0D);
  bus->observer = nullptr;

  g_runtime_mem_read_hook = add_one;
  EXPECT_EQ(bus_read_u32(0x03000100u), 0xCAFEF00Eu);
  EXPECT_EQ(bus_read_u8(0x03000100u), 0x0Eu);
}

// What one read leaves: the value, the activity it counted and the bus's PC bookkeeping.
struct ReadTrail {
  uint32_t value;
  uint64_t activity;
  uint32_t last_pc;
  uint8_t last_thumb;
  uint8_t bios_readable;
  bool operator==(const ReadTrail&) const = default;
};

template <uint32_t W>
ReadTrail read_trail(gba::GbaBus& bus, uint32_t address, bool general) {
  bus.last_pc = 0;
  bus.last_thumb = 0;
  bus.bios_readable = 1;
  const uint64_t before = g_runtime_activity;
  uint32_t value;
  if constexpr (W == 1) value = general ? bus_read_outside_work_ram_u8(address) : bus_read_u8(address);
  if constexpr (W == 2) value = general ? bus_read_outside_work_ram_u16(address & ~1u) : bus_read_u16(address);
  if constexpr (W == 4) value = general ? bus_read_outside_work_ram_u32(address & ~3u) : bus_read_u32(address);
  return {value, g_runtime_activity - before, bus.last_pc, bus.last_thumb, bus.bios_readable};
}

class RomAccessorFixture : public AccessorFixture {
 protected:
  void SetUp() override {
    AccessorFixture::SetUp();
    rom.resize(0x4000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 7 + (i >> 8));
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
  }
  void TearDown() override {
    gba::g_rom_read16_hook = nullptr;
    gba::g_rom_read32_hook = nullptr;
    AccessorFixture::TearDown();
  }
  // Every width at every cartridge place, the accessor against the general path.
  void expect_same_as_general_path() {
    static const uint32_t kPlaces[] = {
        0x08000000u, 0x08000123u, 0x0A000124u, 0x0C000201u, 0x08003FFCu, 0x08003FFEu, 0x08004000u,
        0x09FFFFFCu, 0x080000C0u, 0x080000C4u, 0x080000C6u, 0x080000C9u, 0x080000CAu, 0x080000CCu,
        0x08000600u, 0x08002000u, 0x0D000100u,
    };
    for (const uint32_t a : kPlaces) {
      EXPECT_EQ(read_trail<1>(*bus, a, false), read_trail<1>(*bus, a, true)) << "byte at 0x" << std::hex << a;
      EXPECT_EQ(read_trail<2>(*bus, a, false), read_trail<2>(*bus, a, true)) << "halfword at 0x" << std::hex << a;
      EXPECT_EQ(read_trail<4>(*bus, a, false), read_trail<4>(*bus, a, true)) << "word at 0x" << std::hex << a;
    }
  }
  std::vector<uint8_t> rom;
};

TEST_F(RomAccessorFixture, CartridgeReadsLeaveWhatTheGeneralPathLeaves) {
  expect_same_as_general_path();
  EXPECT_EQ(bus_read_u32(0x08000101u), uint32_t(rom[0x100]) | uint32_t(rom[0x101]) << 8 |
                                           uint32_t(rom[0x102]) << 16 | uint32_t(rom[0x103]) << 24);
  EXPECT_EQ(read_trail<2>(*bus, 0x080000C4u, false).activity, 1u) << "the GPIO registers are activity";
  EXPECT_EQ(read_trail<2>(*bus, 0x08000100u, false).activity, 0u) << "plain ROM is not";

  bridge_test::for_each_cartridge_case(*bus, [&](const char* what) {
    SCOPED_TRACE(what);
    expect_same_as_general_path();
  });

  gba::bus_attach_rom(*bus, rom.data(), 6);  // a word at 4 would run past the end
  expect_same_as_general_path();
  gba::bus_attach_rom(*bus, rom.data(), rom.size());
}

TEST_F(RomAccessorFixture, ReadHooksStillSeeCartridgeReads) {
  gba::g_rom_read16_hook = bridge_test::replace_with_marker;
  gba::g_rom_read32_hook = bridge_test::replace_with_marker;
  EXPECT_EQ(bus_read_u32(0x08000000u), 0xC0DEF00Du);
  EXPECT_EQ(bus_read_u16(0x08000000u), 0xF00Du);
  EXPECT_EQ(bus_read_u8(0x08000000u), rom[0]) << "no hook of byte reads";
  gba::g_rom_read16_hook = nullptr;
  gba::g_rom_read32_hook = nullptr;

  g_runtime_mem_read_hook = add_one;
  EXPECT_EQ(bus_read_u8(0x08000010u), uint32_t(rom[0x10]) + 1);
  expect_same_as_general_path();
}

}  // namespace
