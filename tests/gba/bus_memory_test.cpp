// Console bus: the memory map with its mirrors and widths, BIOS protection and the latch,
// open-bus values, the VRAM upper range, the cartridge and save regions, the write
// observer and the fixed access-cycle table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/env.h"
#include "gba/bus.h"
#include "support/scoped_env.h"

namespace gba {
namespace {

std::unique_ptr<GbaBus> make_bus() { return std::make_unique<GbaBus>(); }

// A cartridge image whose halfword at offset o holds o / 2 + 0x1000 (distinct everywhere).
std::vector<uint8_t> make_rom(size_t size) {
  std::vector<uint8_t> rom(size);
  for (size_t o = 0; o + 1 < size; o += 2) {
    const uint16_t v = uint16_t(o / 2 + 0x1000);
    rom[o] = uint8_t(v);
    rom[o + 1] = uint8_t(v >> 8);
  }
  return rom;
}

uint32_t rom_word(const std::vector<uint8_t>& rom, size_t o) {
  return uint32_t(rom[o]) | uint32_t(rom[o + 1]) << 8 | uint32_t(rom[o + 2]) << 16 |
         uint32_t(rom[o + 3]) << 24;
}

TEST(BusMemory, RegionTable) {
  struct Case {
    uint32_t address;
    uint8_t region;
    uint32_t offset;
  };
  const Case cases[] = {
      {0x00000000, kRegionBios, 0},          {0x00003FFF, kRegionBios, 0x3FFF},
      {0x00004000, kRegionUnmapped, 0},      {0x01FFFFFF, kRegionUnmapped, 0},
      {0x02040004, kRegionEwram, 4},         {0x03FFFFFF, kRegionIwram, 0x7FFF},
      {0x04000410, kRegionIo, 0x410},        {0x04FFFFFF, kRegionIo, 0xFFFFFF},
      {0x05000402, kRegionPalette, 2},       {0x06020010, kRegionVram, 0x10},
      {0x0601FFFF, kRegionVram, 0x1FFFF},    {0x07000C00, kRegionOam, 0},
      {0x0A000100, kRegionRom, 0x100},       {0x0DFFFFFF, kRegionRom, 0x1FFFFFF},
      {0x0E008000, kRegionSave, 0x8000},     {0x0FFFFFFF, kRegionSave, 0x1FFFFFF},
      {0x10000000, kRegionUnmapped, 0},      {0xFFFFFFFF, kRegionUnmapped, 0},
  };
  for (const Case& c : cases) {
    const uint8_t region = gba_region_of(c.address);
    EXPECT_EQ(region, c.region) << std::hex << c.address;
    EXPECT_EQ(gba_region_offset(c.address, region), c.offset) << std::hex << c.address;
  }
}

TEST(BusMemory, RamMirrorsAndWidths) {
  auto bus = make_bus();
  struct Case {
    uint32_t base;       // first mirror
    uint32_t mirror;     // same bytes further up
    const uint8_t* mem;  // backing array
  };
  const Case cases[] = {
      {0x02000000, 0x02040000, bus->ewram}, {0x02000000, 0x02FC0000, bus->ewram},
      {0x03000000, 0x03008000, bus->iwram}, {0x03000000, 0x03FF8000, bus->iwram},
      {0x05000000, 0x05000400, bus->palette}, {0x07000000, 0x07FFFC00, bus->oam},
      {0x06000000, 0x06020000, bus->vram},
  };
  for (const Case& c : cases) {
    bus->write32(c.base + 0x10, 0x11223344);
    EXPECT_EQ(bus->read32(c.mirror + 0x10), 0x11223344u) << std::hex << c.mirror;
    EXPECT_EQ(bus->read16(c.mirror + 0x12), 0x1122) << std::hex << c.mirror;
    EXPECT_EQ(bus->read8(c.mirror + 0x11), 0x33) << std::hex << c.mirror;
    EXPECT_EQ(c.mem[0x10], 0x44);
  }
  // Byte stores: work RAM changes exactly one byte; palette and background VRAM take the
  // byte doubled over its halfword; OAM and object VRAM ignore byte stores.
  struct ByteCase {
    uint32_t address;
    uint32_t want;  // the word at address & ~3 afterwards
  };
  bus->write32(0x06010010, 0x11223344);
  const ByteCase bytes[] = {
      {0x02040011, 0x1122AA44u}, {0x03008011, 0x1122AA44u}, {0x05000411, 0x1122AAAAu},
      {0x06020011, 0x1122AAAAu}, {0x07FFFC11, 0x11223344u}, {0x06010011, 0x11223344u},
  };
  for (const ByteCase& c : bytes) {
    bus->write8(c.address, 0xAA);
    EXPECT_EQ(bus->read32(c.address & ~3u), c.want) << std::hex << c.address;
  }
  // In the bitmap modes background VRAM reaches up to 0x14000.
  bus->write16(0x04000000, 3);
  bus->write8(0x06010021, 0x5A);
  EXPECT_EQ(bus->read16(0x06010020), 0x5A5A);
  bus->write8(0x06014021, 0x5A);
  EXPECT_EQ(bus->read16(0x06014020), 0);
  bus->write8(0x03FFFFFF, 0x5C);
  EXPECT_EQ(bus->iwram[0x7FFF], 0x5C);
  EXPECT_EQ(bus->unmapped_count.load(), 0u);
}

TEST(BusMemory, UnalignedAccessAtTheRegionEndStaysInside) {
  auto bus = make_bus();
  bus->write32(0x03007FFE, 0xA1B2C3D4);
  EXPECT_EQ(bus->iwram[0x7FFE], 0xD4);
  EXPECT_EQ(bus->iwram[0x7FFF], 0xC3);
  EXPECT_EQ(bus->iwram[0x0000], 0xB2);
  EXPECT_EQ(bus->iwram[0x0001], 0xA1);
  EXPECT_EQ(bus->read32(0x03007FFE), 0xA1B2C3D4u);
  bus->write16(0x070003FF, 0xBEEF);
  EXPECT_EQ(bus->oam[0x3FF], 0xEF);
  EXPECT_EQ(bus->oam[0], 0xBE);
}

TEST(BusMemory, VramUpperRangeReadsZeroAndDropsWrites) {
  auto bus = make_bus();
  for (uint32_t i = 0; i < kVramSize; ++i) bus->vram[i] = uint8_t(i | 1);
  EXPECT_EQ(bus->read16(0x06017FFE), 0xFFFF);
  EXPECT_EQ(bus->read16(0x06017FFF), 0);  // second byte would be past 96 KiB
  EXPECT_EQ(bus->read16(0x06018000), 0);
  EXPECT_EQ(bus->read32(0x0601FFFC), 0u);
  EXPECT_EQ(bus->read8(0x06017FFF), 0xFF);
  bus->write16(0x06018000, 0x1234);
  bus->write32(0x06017FFE, 0x12345678);  // would straddle the end: dropped whole
  EXPECT_EQ(bus->read16(0x06017FFE), 0xFFFF);
  EXPECT_EQ(bus->read16(0x06018000), 0);
  EXPECT_EQ(bus->unmapped_count.load(), 0u);  // not counted as unmapped
  EXPECT_EQ(bus->read8(0x06020001), bus->vram[1]);
}

TEST(BusMemory, BiosReadProtectionAndLatch) {
  auto bus = make_bus();
  auto bios = std::make_unique<BiosImage>();
  for (uint32_t i = 0; i < kBiosSize; ++i) bios->data[i] = uint8_t(i * 3);
  bios->loaded = true;
  bus->bios_latch = 0xE3A02004;

  // No image yet: the latch, lane by lane.
  EXPECT_EQ(bus->read16(0x0002), 0xE3A0);
  EXPECT_EQ(bus->read8(0x0003), 0xE3);
  EXPECT_EQ(bus->read8(0x0001), 0x20);
  EXPECT_EQ(bus->read32(0x0100), 0xE3A02004u);

  bus->bios = bios.get();
  EXPECT_EQ(bus->read8(0x0010), 0x30);
  EXPECT_EQ(bus->read16(0x0010), 0x3330);
  EXPECT_EQ(bus->read32(0x0010), 0x39363330u);
  EXPECT_EQ(bus->last_bios_word, 0x39363330u);

  bus->bios_readable = 0;  // code outside the BIOS sees the last prefetch only
  EXPECT_EQ(bus->read16(0x0002), 0xE3A0);
  EXPECT_EQ(bus->read32(0x0010), 0xE3A02004u);
  EXPECT_EQ(bus->last_bios_word, 0x39363330u);

  bus->bios_readable = 1;
  bus->write32(0x0010, 0);  // writes to the BIOS are ignored
  EXPECT_EQ(bus->read32(0x0010), 0x39363330u);
  EXPECT_EQ(bus->unmapped_count.load(), 0u);
}

TEST(BusMemory, OpenBusIsThePrefetchedOpcode) {
  auto bus = make_bus();
  const std::vector<uint8_t> rom = make_rom(0x1000);
  bus_attach_rom(*bus, rom.data(), rom.size());

  bus->last_pc = 0x08000100;
  bus->last_thumb = 0;
  EXPECT_EQ(bus->read32(0x01000000), rom_word(rom, 0x108));
  EXPECT_EQ(bus->read16(0x01000002), rom_word(rom, 0x108) >> 16);
  EXPECT_EQ(bus->read8(0x10000001), (rom_word(rom, 0x108) >> 8) & 0xFF);
  bus->last_thumb = 1;
  const uint32_t half = rom_word(rom, 0x104) & 0xFFFF;
  EXPECT_EQ(bus->read32(0x01000000), half * 0x10001u);
  EXPECT_EQ(bus->unmapped_count.load(), 4u);

  auto bios = std::make_unique<BiosImage>();
  bios->data[0x10C] = 0x78;
  bios->data[0x10D] = 0x56;
  bios->loaded = true;
  bus->bios = bios.get();
  EXPECT_EQ(bus->open_bus_value(0x108, true), 0x56785678u);
  EXPECT_EQ(bus->open_bus_value(0x3FFC, false), 0u);  // prefetch past the BIOS and no ROM there
  EXPECT_EQ(bus->open_bus_value(0x02000000, false), 0u);
  EXPECT_EQ(bus->open_bus_value(0x08000FFC, false), 0u);  // past the image end
}

TEST(BusMemory, UnmappedLogLine) {
  auto bus = make_bus();
  std::string err;
  {
    test_support::ScopedEnv log("VELMORA_LOG_UNMAPPED", "");
    common::env_cache_reset();
    ::testing::internal::CaptureStderr();
    bus->write16(0x10000000, 0xBEEF);
    err = ::testing::internal::GetCapturedStderr();
  }
  common::env_cache_reset();
  EXPECT_EQ(err, "[gba:bus] UNMAPPED W2 @ 0x10000000 = 0xbeef\n");
  ::testing::internal::CaptureStderr();
  bus->read8(0x00004000);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(bus->unmapped_count.load(), 2u);
}

TEST(BusMemory, CartridgeReadsAndTheEmptyBusPattern) {
  auto bus = make_bus();
  // No image at all: every width sees the address pattern, nothing counted.
  EXPECT_EQ(bus->read16(0x08000010), 0x0008);
  EXPECT_EQ(bus->unmapped_count.load(), 0u);

  const std::vector<uint8_t> rom = make_rom(0x100000);  // 1 MiB
  bus_attach_rom(*bus, rom.data(), rom.size());
  EXPECT_EQ(bus->read32(0x08000020), rom_word(rom, 0x20));
  EXPECT_EQ(bus->read32(0x0A000020), rom_word(rom, 0x20));  // second and third mirrors
  EXPECT_EQ(bus->read16(0x0C000022), rom_word(rom, 0x20) >> 16);
  EXPECT_EQ(bus->read8(0x080FFFFF), rom[0xFFFFF]);
  EXPECT_EQ(bus->read32(0x08100008), 0x00050004u);
  EXPECT_EQ(bus->read8(0x08100202), 0x01);
  EXPECT_EQ(bus->read8(0x08100203), 0x01);
  EXPECT_EQ(bus->read16(0x080FFFFF), (0xFFFFF >> 1) & 0xFFFF);  // runs past the end
  // Writes to plain ROM hit nothing.
  bus->write16(0x08000000, 1);
  EXPECT_EQ(bus->unmapped_count.load(), 1u);
  EXPECT_EQ(bus->read16(0x08000000), 0x1000);
}

int double_hook(uint32_t, uint32_t value, uint32_t* out) {
  *out = value * 2;
  return 1;
}

TEST(BusMemory, RomReadHooksReplaceWideReads) {
  auto bus = make_bus();
  const std::vector<uint8_t> rom = make_rom(0x100);
  bus_attach_rom(*bus, rom.data(), rom.size());
  g_rom_read16_hook = double_hook;
  g_rom_read32_hook = double_hook;
  EXPECT_EQ(bus->read16(0x08000002), 0x2002);
  EXPECT_EQ(bus->read32(0x08000000), rom_word(rom, 0) * 2);
  EXPECT_EQ(bus->read8(0x08000002), 0x01);  // byte reads are not hooked
  g_rom_read16_hook = nullptr;
  g_rom_read32_hook = nullptr;
}

struct PinDevice : GpioDevice {
  bool on = true;
  std::vector<uint8_t> written;
  bool enabled() const override { return on; }
  void write_pins(uint8_t pins) override { written.push_back(pins); }
  int read_pin(uint8_t pin) const override { return pin == 1 ? 1 : -1; }
};

TEST(BusMemory, GpioWindowRoutesOnlyWithAnEnabledDevice) {
  auto bus = make_bus();
  const std::vector<uint8_t> rom = make_rom(0x200);
  bus_attach_rom(*bus, rom.data(), rom.size());
  PinDevice device;
  device.on = false;
  gpio_attach(bus->gpio, &device);
  bus->write16(0x080000C8, 1);  // no enabled device: an unmapped write, ROM data on reads
  EXPECT_EQ(bus->gpio.readable, 0);
  EXPECT_EQ(bus->read16(0x080000C4), 0x1062);

  device.on = true;
  bus->write16(0x080000C4, 0x0F);  // data
  EXPECT_EQ(device.written.back(), 0x0F);
  EXPECT_EQ(bus->read16(0x080000C4), 0x1062);  // not readable yet: ROM data
  bus->write16(0x080000C8, 1);
  bus->write16(0x0A0000C6, 0x0D);  // direction through a mirror: pin 1 is an input
  EXPECT_EQ(bus->read8(0x080000C4), 0x0F);      // pins 0, 2, 3 driven by the game, pin 1 device
  EXPECT_EQ(bus->read32(0x080000C4), 0x000D000Fu);
  EXPECT_EQ(bus->read16(0x080000C8), 1);
  EXPECT_EQ(bus->read16(0x080000CA), 0x1065);  // outside the window
}

TEST(BusMemory, SaveRegion) {
  auto bus = make_bus();
  EXPECT_EQ(bus->read16(0x0E000000), 0xFFFF);  // no chip: the data lines read high
  EXPECT_EQ(bus->read8(0x0E000001), 0xFF);
  EXPECT_EQ(bus->unmapped_count.load(), 2u);
  bus->write8(0x0E000000, 1);
  EXPECT_EQ(bus->unmapped_count.load(), 3u);

  save_configure_sram(bus->save_chips, 32768);
  bus->write16(0x0E000010, 0x345A);  // the byte lane of the address goes on the 8-bit bus
  EXPECT_EQ(bus->read8(0x0E000010), 0x5A);
  EXPECT_EQ(bus->read16(0x0E000010), 0x5A5A);
  EXPECT_EQ(bus->read32(0x0E008010), 0x5A5A5A5Au);  // the chip repeats
  bus->write16(0x0E000011, 0x345A);
  EXPECT_EQ(bus->read8(0x0E000011), 0x34);
  bus->write32(0x0E000013, 0x11223344);
  EXPECT_EQ(bus->read8(0x0E000013), 0x11);
  EXPECT_EQ(bus->unmapped_count.load(), 3u);

  // EEPROM answers in the upper cartridge mirror only, as one bit.
  auto other = make_bus();
  save_configure_eeprom(other->save_chips, 8192);
  EXPECT_EQ(other->read16(0x0D000000), 1);
  EXPECT_EQ(other->read16(0x0C000000), 0);  // empty cartridge pattern
}

struct RecordingObserver : BusObserver {
  bool veto = true;
  std::vector<std::vector<uint32_t>> writes;
  std::vector<uint32_t> io_reads;
  bool on_write(uint8_t kind, uint32_t offset, uint32_t address, uint8_t width, uint32_t old_value,
                uint32_t new_value) override {
    writes.push_back({kind, offset, address, width, old_value, new_value});
    return veto;
  }
  void on_io_read(uint32_t address) override { io_reads.push_back(address); }
};

TEST(BusMemory, WriteObserverSeesOldAndNewAndMayVeto) {
  auto bus = make_bus();
  RecordingObserver observer;
  bus->write32(0x02000010, 0xCAFEBABE);
  bus->observer = &observer;
  bus->write16(0x02040012, 0x1234);
  EXPECT_EQ(bus->read32(0x02000010), 0xCAFEBABEu);  // vetoed: unchanged
  ASSERT_EQ(observer.writes.size(), 1u);
  EXPECT_EQ(observer.writes[0], (std::vector<uint32_t>{0, 0x12, 0x02040012, 2, 0xCAFE, 0x1234}));
  bus->write8(0x10000000, 1);  // vetoed unmapped write is not counted either
  EXPECT_EQ(bus->unmapped_count.load(), 0u);
  EXPECT_EQ(observer.writes[1], (std::vector<uint32_t>{5, 0, 0x10000000, 1, 0, 1}));

  observer.veto = false;
  bus->write16(0x07000000, 0x7700);
  EXPECT_EQ(bus->oam[1], 0x77);
  EXPECT_EQ(observer.writes.back()[0], 4u);
  bus->read16(0x04000006);
  EXPECT_EQ(observer.io_reads, std::vector<uint32_t>{0x04000006});
}

TEST(BusMemory, FixedAccessCycles) {
  auto bus = make_bus();
  struct Case {
    uint32_t address;
    uint8_t width;
    bool sequential;
    uint32_t cycles;
  };
  const Case cases[] = {
      {0x08000000, 4, false, 8}, {0x08000000, 4, true, 6},  {0x08000000, 2, true, 3},
      {0x0D000000, 1, false, 5}, {0x0E000000, 1, false, 5}, {0x0E000000, 4, true, 5},
      {0x03000000, 4, false, 1}, {0x02000000, 2, false, 3}, {0x02000000, 4, true, 6},
      {0x05000000, 4, false, 2}, {0x06000000, 2, true, 1},  {0x07000000, 4, false, 1},
      {0x04000000, 4, false, 1}, {0x00000000, 4, false, 1}, {0x12000000, 4, false, 6},
      {0xF8000000, 2, false, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bus->access_cycles(c.address, c.width, c.sequential), c.cycles)
        << std::hex << c.address << " width " << int(c.width);
  }
  // WAITCNT is stored but the table does not move.
  bus->write16(0x04000204, 0x4317);
  EXPECT_EQ(bus->read16(0x04000204), 0x4317);
  EXPECT_EQ(bus->access_cycles(0x08000000, 4, false), 8u);
}

TEST(BusMemory, IoRegionReachesTheRegisterBlock) {
  auto bus = make_bus();
  bus->write16(0x04000200, 0x0001);
  EXPECT_EQ(bus->io.regs[0x200], 1);
  EXPECT_EQ(bus->read16(0x04000130), 0x3FF);
  EXPECT_EQ(bus->read32(0x04000400), 0u);
  EXPECT_EQ(bus->io.io_unhandled.load(), 1u);
  EXPECT_EQ(bus->unmapped_count.load(), 0u);
  EXPECT_EQ(bus->io.apu, &bus->apu);
}

}  // namespace
}  // namespace gba
