// The runtime accessors reach work RAM without the general path; what they leave behind
// (memory, value, activity count, the bus's PC bookkeeping) must be what the general path
// leaves, including at the region ends, in mirrors, with a write observer and a read hook.
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
