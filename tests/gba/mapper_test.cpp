// Oversize-ROM page mapper: enabling, the start-up mapping, register writes through the
// bus, refused mappings, bounds and the mapper's part of BUS0.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gba/bus.h"
#include "gba/rom_mapper.h"

namespace gba {
namespace {

// Exercises the ROM mapper through bus reads and writes. An image from make_image holds its own
// offsets, so the value of a read tells which image offset the mapper chose. Writes to the
// registers at 0x08800100 set source, window and length, and a write to the command register then
// applies them to the 512-byte pages of the first 8 KiB, so the command has to come last. The
// remaining tests cover a disabled mapper, sources past the image and the snapshot part.
constexpr uint64_t kMiB = 1024 * 1024;

// An image whose every 32-bit word holds its own offset, with a game code letter at 0xAC.
std::vector<uint8_t> make_image(uint64_t size, char code) {
  std::vector<uint8_t> image(size);
  // Stops before a trailing partial word, whose bytes stay zero.
  for (uint64_t o = 0; o + 3 < size; o += 4) {
    image[o] = uint8_t(o);
    image[o + 1] = uint8_t(o >> 8);
    image[o + 2] = uint8_t(o >> 16);
    image[o + 3] = uint8_t(o >> 24);
  }
  // Overwrites the low byte of the word at 0xAC, so that word no longer holds its offset and is no
  // use for a read check.
  image[0xAC] = uint8_t(code);
  return image;
}

struct MappedBus {
  std::vector<uint8_t> image;
  std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();
  // The image is built before the bus and, as members are destroyed in reverse order, outlives it.
  // The bus can therefore read the attached bytes for its whole life.
  MappedBus(uint64_t size, char code) : image(make_image(size, code)) {
    bus_attach_rom(*bus, image.data(), image.size());
  }
};

TEST(Mapper, EnabledOnlyForLargeImagesOfItsFamily) {
  EXPECT_TRUE(MappedBus(40 * kMiB, 'M').bus->mapper.enabled);
  EXPECT_FALSE(MappedBus(40 * kMiB, 'K').bus->mapper.enabled);
  // Exactly 32 MiB is still too small, since the size has to exceed it.
  EXPECT_FALSE(MappedBus(32 * kMiB, 'M').bus->mapper.enabled);
  RomMapper m;
  mapper_configure(m, nullptr, 40 * kMiB);
  EXPECT_FALSE(m.enabled);
}

TEST(Mapper, StartUpMapping) {
  MappedBus mb(40 * kMiB, 'M');
  const RomMapper& m = mb.bus->mapper;
  EXPECT_EQ(m.pages[0], 0u);
  EXPECT_EQ(m.pages[7], 3584u);
  // The upper eight pages start one page into the image, not at their own offset: page n maps to
  // (n - 7) x 512, so page 8 gives 512 and page 15 gives 4096.
  EXPECT_EQ(m.pages[8], 512u);
  EXPECT_EQ(m.pages[15], 4096u);
  // The end of the furthest page mapped so far: 4096 + 512 = 4608.
  EXPECT_EQ(m.high_water, 4608u);
  EXPECT_EQ(m.command, 0u);
  EXPECT_EQ(m.apply_count, 0u);
  // Offset 0x1000 falls in page 8, which points at 0x200.
  EXPECT_EQ(mb.bus->read32(0x08001000), 0x200u);
  EXPECT_EQ(mb.bus->read32(0x08000C00), 0xC00u);
  EXPECT_EQ(mb.bus->read32(0x08002000), 0x2000u);  // past the 8 KiB aperture: direct
}

TEST(Mapper, RegisterWritesMapPagesBeyondThirtyTwoMiB) {
  MappedBus mb(40 * kMiB, 'M');
  GbaBus& bus = *mb.bus;
  bus.write32(0x08800104, 0x2400000);
  // The window offset is in bytes and the length in pages: 0x800 / 512 = 4, so two units replace
  // pages 4 and 5.
  bus.write32(0x08800108, 0x800);
  bus.write32(0x0880010C, 2);
  bus.write32(0x08800100, 1);
  EXPECT_EQ(bus.mapper.apply_count, 1u);
  EXPECT_EQ(bus.read32(0x08000800), 0x2400000u);
  // Offset 0xBFC is 0x1FC into page 5, and page 5 maps to 0x2400200, which gives 0x24003FC.
  EXPECT_EQ(bus.read32(0x08000BFC), 0x24003FCu);
  EXPECT_EQ(bus.read32(0x0A000A00), 0x2400200u);  // every ROM mirror sees the pages
  EXPECT_EQ(bus.read32(0x08000C00), 0xC00u);       // the next page is untouched
  EXPECT_EQ(bus.mapper.high_water, 0x2400400u);
  // The open-bus prefetch goes through the pages too.
  EXPECT_EQ(bus.open_bus_value(0x08000800 - 8, false), 0x2400000u);
}

TEST(Mapper, RefusedMappingsChangeNothing) {
  MappedBus mb(40 * kMiB, 'M');
  GbaBus& bus = *mb.bus;
  struct Case {
    uint32_t window;
    uint32_t units;
  };
  // The first window would end at 0x1C00 + 4 x 512 = 0x2400, past the 0x2000 aperture. The second
  // does not start on a page boundary. The third spans the whole aperture and is refused as well.
  for (const Case& c : {Case{0x1C00, 4}, Case{0x0100, 1}, Case{0x0000, 16}}) {
    bus.write32(0x08800104, 0x2400000);
    bus.write32(0x08800108, c.window);
    bus.write32(0x0880010C, c.units);
    bus.write32(0x08800100, 17);
    // The command is stored even when the mapping is refused, so only apply_count tells whether it
    // took effect.
    EXPECT_EQ(bus.mapper.command, 17u);
    EXPECT_EQ(bus.mapper.apply_count, 0u) << std::hex << c.window;
    // Page 14 still has its start-up source, (14 - 7) x 512 = 0xE00.
    EXPECT_EQ(bus.read32(0x08001C00), 0xC00u + 0x200u);
  }
  bus.write32(0x0880010C, 0);  // a zero length is ignored
  EXPECT_EQ(bus.mapper.length, 16u * 512u);
}

TEST(Mapper, HalfwordWritesAndByteRefusal) {
  MappedBus mb(40 * kMiB, 'M');
  GbaBus& bus = *mb.bus;
  bus.write16(0x08800104, 0x0000);
  bus.write16(0x08800106, 0x0240);  // address AND 0x3C is 4: the source's low half again
  EXPECT_EQ(bus.mapper.source, 0x240u);
  bus.write32(0x08800104, 0x2400000);
  bus.write16(0x08800104, 0x1000);  // replaces the low half only
  EXPECT_EQ(bus.mapper.source, 0x2401000u);
  bus.write16(0x08800108, 0x0000);
  bus.write16(0x0880010C, 1);
  // 0x102 AND 0x3C is 0, so this reaches the command register. 0x0011 is the 17 still found there
  // after the refused byte write.
  bus.write16(0x08800102, 0x0011);  // register 0: applies
  EXPECT_EQ(bus.mapper.apply_count, 1u);
  EXPECT_EQ(bus.read32(0x08000000), 0x2401000u);

  const uint64_t before = bus.unmapped_count.load();
  bus.write8(0x08800100, 1);
  EXPECT_EQ(bus.unmapped_count.load(), before + 1);
  EXPECT_EQ(bus.mapper.command, 17u);
}

TEST(Mapper, DisabledMapperIsOnlyABoundsCheck) {
  MappedBus mb(1 * kMiB, 'M');
  GbaBus& bus = *mb.bus;
  bus.write32(0x08800100, 1);
  EXPECT_EQ(bus.unmapped_count.load(), 1u);
  EXPECT_EQ(bus.read32(0x08000100), 0x100u);
  EXPECT_EQ(bus.read32(0x080FFFFC), 0xFFFFCu);
  // The pattern is half the address for each halfword: 0x080FFFFE gives 0xFFFF in the low half and
  // 0x08100000 gives 0x0000 in the high half.
  EXPECT_EQ(bus.read32(0x080FFFFE), 0x0000FFFFu);  // crosses the end: the empty-bus pattern
  uint64_t at = 0;
  EXPECT_FALSE(mapper_translate(bus.mapper, 0, 0, &at));
  EXPECT_TRUE(mapper_translate(bus.mapper, kMiB - 4, 4, &at));
  EXPECT_FALSE(mapper_translate(bus.mapper, kMiB - 3, 4, &at));
  // Offset plus length wraps round to 1 in 64 bits, so a plain comparison of the sum with the size
  // would let this through.
  EXPECT_FALSE(mapper_translate(bus.mapper, ~0ull, 2, &at));
}

TEST(Mapper, PagesPointingPastTheImageReadTheEmptyPattern) {
  MappedBus mb(33 * kMiB, 'M');
  GbaBus& bus = *mb.bus;
  bus.write32(0x08800104, 0x3FFFE00);  // 64 MiB - 512: beyond a 33 MiB image
  bus.write32(0x08800108, 0);
  bus.write32(0x0880010C, 1);
  bus.write32(0x08800100, 1);
  EXPECT_EQ(bus.mapper.apply_count, 1u);
  // The pattern follows the bus address, not the page's source: 0x10 / 2 = 8.
  EXPECT_EQ(bus.read16(0x08000010), 0x0008);
}

TEST(Mapper, SnapshotPartRoundTripAndImageChange) {
  MappedBus mb(40 * kMiB, 'M');
  RomMapper& m = mb.bus->mapper;
  mb.bus->write32(0x08800104, 0x2400000);
  mb.bus->write32(0x08800108, 0x800);
  mb.bus->write32(0x0880010C, 2);
  mb.bus->write32(0x08800100, 1);
  velmora::SnapshotBytes part;
  mapper_snapshot_write(m, part);
  ASSERT_EQ(part.size(), kMapperSnapshotSize);
  EXPECT_TRUE(mapper_snapshot_check(part.data(), part.size(), nullptr));

  RomMapper same;
  // The reader compares the saved image size with this one, so it has to be set before the read.
  same.rom_size = 40 * kMiB;
  velmora::SnapshotReader r = velmora::snapshot_reader(part);
  mapper_snapshot_read(same, r);
  EXPECT_TRUE(same.enabled);
  EXPECT_EQ(same.pages[4], 0x2400000u);
  EXPECT_EQ(same.apply_count, 1u);

  RomMapper other;  // another image size: disabled and reset
  other.rom_size = 48 * kMiB;
  r = velmora::snapshot_reader(part);
  mapper_snapshot_read(other, r);
  EXPECT_FALSE(other.enabled);
  // The reset leaves the page zero rather than at its start-up source of 2048.
  EXPECT_EQ(other.pages[4], 0u);
  EXPECT_EQ(other.length, 4096u);
  EXPECT_EQ(other.apply_count, 0u);

  std::string error;
  velmora::SnapshotBytes bad = part;
  bad[0] = 7;
  EXPECT_FALSE(mapper_snapshot_check(bad.data(), bad.size(), &error));
  bad = part;
  // The source is four little-endian bytes from 13 on, so this sets bit 30.
  bad[13 + 3] = 0x40;  // source beyond 26 bits
  EXPECT_FALSE(mapper_snapshot_check(bad.data(), bad.size(), &error));
  EXPECT_FALSE(mapper_snapshot_check(part.data(), part.size() - 1, &error));
}

}  // namespace
}  // namespace gba
