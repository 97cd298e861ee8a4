// The interpreter's in-place instruction fetch must return exactly what the console bus's
// own read16/read32 returns, in the common places code runs from and in every special case
// the fast path has to leave to the full read.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "armv4t/bridge_step.h"
#include "cartridge_cases.h"
#include "gba/bios_image.h"
#include "gba/bus.h"

namespace {

struct FetchCase {
  const char* what;
  uint32_t pc;
};

class FetchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = std::make_unique<gba::GbaBus>();
    bios = std::make_unique<gba::BiosImage>();
    // The image is 0x4000 bytes long, so 0x08003FFC holds its last word and 0x08004000 is the
    // first address past it.
    rom.resize(0x4000);
    // The product alone repeats every 256 bytes; adding i >> 8 shifts each page, so a fetch from
    // the wrong page shows: offset 0x000 holds 0x00, offset 0x100 holds 0x01.
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 7 + (i >> 8));
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
    bios->loaded = true;
    for (uint32_t i = 0; i < gba::kBiosSize; ++i) bios->data[i] = uint8_t(i * 13 + 5);
    bus->bios = bios.get();
    // Only 64 bytes are patterned; the RAM places in kPlaces use offsets 0x10 and 0x20, which fall
    // inside.
    for (uint32_t i = 0; i < 64; ++i) {
      bus->iwram[i] = uint8_t(0xA0 + i);
      bus->ewram[i] = uint8_t(0x50 + i);
    }
  }
  // The hooks are globals, not part of the bus, so one set by a cartridge case would outlive this
  // fixture and reach later tests.
  void TearDown() override {
    gba::g_rom_read16_hook = nullptr;
    gba::g_rom_read32_hook = nullptr;
  }

  // Both widths at every case, and the BIOS word latch the ARM fetch leaves behind.
  void expect_same_as_bus(const std::vector<FetchCase>& cases) {
    for (const FetchCase& c : cases) {
      for (const bool thumb : {true, false}) {
        // One row serves both widths: 0x080000C6 stays as it is for Thumb and becomes 0x080000C4
        // for ARM.
        const uint32_t pc = c.pc & (thumb ? ~1u : ~3u);
        // Both reads start from the same marker, so a latch written by the first cannot hide that
        // the second left it alone.
        bus->last_bios_word = 0x11111111u;
        const uint32_t fast = armv4t::bridge_fetch(*bus, pc, thumb);
        const uint32_t fast_latch = bus->last_bios_word;
        bus->last_bios_word = 0x11111111u;
        const uint32_t slow = thumb ? bus->read16(pc) : bus->read32(pc);
        EXPECT_EQ(fast, slow) << c.what << (thumb ? " thumb" : " arm") << " pc=0x" << std::hex << pc;
        EXPECT_EQ(fast_latch, bus->last_bios_word) << c.what << " BIOS latch";
      }
    }
  }

  std::unique_ptr<gba::GbaBus> bus;
  std::unique_ptr<gba::BiosImage> bios;
  std::vector<uint8_t> rom;
};

const std::vector<FetchCase> kPlaces = {
    {"ROM start", 0x08000000u},
    {"ROM mirror", 0x0A000124u},
    {"ROM third mirror", 0x0C000200u},
    {"last ROM word", 0x08003FFCu},
    {"past the image", 0x08004000u},
    {"far past the image", 0x09FFFFFCu},
    {"GPIO data", 0x080000C4u},
    {"GPIO direction", 0x080000C6u},
    {"GPIO control", 0x080000C8u},
    {"EEPROM window", 0x0D000100u},
    {"BIOS start", 0x00000000u},
    {"BIOS end", 0x00003FFCu},
    {"IWRAM", 0x03000010u},
    {"IWRAM mirror", 0x03FF8010u},
    {"EWRAM", 0x02000020u},
    {"I/O", 0x04000000u},
    {"unmapped", 0x10000000u},
};

TEST_F(FetchFixture, PlainConsoleMatchesTheBus) { expect_same_as_bus(kPlaces); }

TEST_F(FetchFixture, ProtectedOrMissingBiosReadsTheLatch) {
  // Three states follow: image loaded but not readable, readable but not loaded, and no image at
  // all.
  bus->bios_latch = 0xE3A02004u;
  bus->bios_readable = 0;
  expect_same_as_bus(kPlaces);
  bus->bios_readable = 1;
  bios->loaded = false;
  expect_same_as_bus(kPlaces);
  bus->bios = nullptr;
  expect_same_as_bus(kPlaces);
}

TEST_F(FetchFixture, SpecialCartridgeCasesMatchTheBus) {
  bridge_test::for_each_cartridge_case(*bus, [&](const char* what) {
    SCOPED_TRACE(what);
    expect_same_as_bus(kPlaces);
    expect_same_as_bus({{"mapped page", 0x08000600u}, {"above the aperture", 0x08002000u}});
    // Agreement alone would also hold if both reads ignored the hook, so the hooked value itself
    // is checked.
    if (gba::g_rom_read32_hook) {
      EXPECT_EQ(armv4t::bridge_fetch(*bus, 0x08000000u, false), 0xC0DEF00Du);
    }
  });
}

TEST_F(FetchFixture, SmallImageEndsWhereTheBusSaysItEnds) {
  // With 6 bytes, the Thumb fetch at 4 still finds bytes 4 and 5, while the ARM fetch lacks bytes
  // 6 and 7.
  gba::bus_attach_rom(*bus, rom.data(), 6);  // a word fetch at 4 would run past the end
  expect_same_as_bus({{"inside", 0x08000000u}, {"straddling the end", 0x08000004u}, {"after", 0x08000008u}});
}

}  // namespace
