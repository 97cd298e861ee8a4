// BUS0 save-state payload: round trip, the shorter forms that leave the clock and mapper
// alone, and refusal of payloads that do not fit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gba/bus.h"

namespace gba {
namespace {

// The bus gets a raw pointer into image and reads through it later (RoundTrip edits image after
// attaching and sees the change), so image must not be resized or reallocated while bus is in use.
struct Console {
  std::vector<uint8_t> image;
  std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();
  explicit Console(uint64_t rom_size) : image(rom_size, 0) {
    // 0xAC is the first byte of the game code in a cartridge header. A non-zero rom_size must be
    // above 0xAC for this index to be in range.
    if (!image.empty()) image[0xAC] = 'M';
    bus_attach_rom(*bus, image.data(), image.size());
  }
};

void scribble(GbaBus& bus, uint8_t seed) {
  // Steps of 97 leave most bytes untouched; with seed 3, ewram[97] becomes 100, and sums past 255
  // wrap.
  for (uint32_t i = 0; i < kEwramSize; i += 97) bus.ewram[i] = uint8_t(seed + i);
  bus.iwram[kIwramSize - 1] = seed;
  bus.palette[3] = seed;
  bus.vram[kVramSize - 1] = seed;
  bus.oam[1000] = seed;
  bus.last_bios_word = 0xE12FFF10u + seed;
  bus.bios_readable = 0;
  bus.unmapped_count = 1000u + seed;
  // The operands go in before the write to 0x08800100 that acts on them. Afterwards mapper page 4
  // points at image offset 0x2400000, and unmapped_count keeps the value set above.
  bus.write32(0x08800104, 0x2400000);
  bus.write32(0x08800108, 0x800);
  bus.write32(0x0880010C, 2);
  bus.write32(0x08800100, 1);
}

velmora::SnapshotBytes payload_of(const GbaBus& bus) {
  velmora::SnapshotBytes out;
  bus.snapshot_write(out);
  return out;
}

// The payload without the clock's wall-time field, which moves on its own.
velmora::SnapshotBytes stable_payload(const GbaBus& bus) {
  velmora::SnapshotBytes out = payload_of(bus);
  // The field is 8 bytes long and starts 33 bytes into the clock part, which follows the core
  // part. Both offsets must move with the clock's layout.
  const auto now = out.begin() + long(kBusSnapshotCoreBytes) + 33;
  out.erase(now, now + 8);
  return out;
}

// 0x2800000 bytes, so the page that scribble maps at 0x2400000 lies inside the image.
constexpr uint64_t kBigRom = 40ull * 1024 * 1024;

TEST(BusSnapshot, RoundTrip) {
  Console source(kBigRom);
  scribble(*source.bus, 9);
  const velmora::SnapshotBytes bytes = payload_of(*source.bus);
  ASSERT_EQ(bytes.size(), kBusSnapshotBytes);
  // The literal pins the format: a layout change that also moves the constant still fails here.
  ASSERT_EQ(bytes.size(), 395416u);

  Console target(kBigRom);
  velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
  std::string error;
  ASSERT_TRUE(target.bus->snapshot_read(r, &error)) << error;
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(velmora::snapshot_remaining(r), 0u);
  EXPECT_EQ(target.bus->bios_readable, 0);
  EXPECT_EQ(target.bus->unmapped_count.load(), 1009u);
  // Changed only after the restore, so the value can reach the read only through the restored
  // mapping: byte 1 of a little-endian word gives 0x5A00.
  target.image[0x2400001] = 0x5A;
  EXPECT_EQ(target.bus->read32(0x08000800), 0x5A00u);
  EXPECT_EQ(target.bus->mapper.pages[4], 0x2400000u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + kBusSnapshotRamBytes,
                         payload_of(*target.bus).begin()));
}

TEST(BusSnapshot, ShorterFormsKeepTheMissingParts) {
  Console source(kBigRom);
  scribble(*source.bus, 3);
  const velmora::SnapshotBytes full = payload_of(*source.bus);

  for (size_t size : {kBusSnapshotCoreBytes, kBusSnapshotWithClockBytes}) {
    Console target(kBigRom);
    const RomMapper mapper_before = target.bus->mapper;
    // Each shorter form is a plain prefix of the full payload, cut at a part boundary.
    velmora::SnapshotBytes bytes(full.begin(), full.begin() + long(size));
    velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
    ASSERT_TRUE(target.bus->snapshot_read(r)) << size;
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(target.bus->ewram[97], uint8_t(3 + 97));
    EXPECT_EQ(target.bus->unmapped_count.load(), 1003u);
    // The mapper keeps its own start-up pages, not the saved ones.
    EXPECT_EQ(target.bus->mapper.pages[4], mapper_before.pages[4]);
    EXPECT_EQ(target.bus->mapper.apply_count, 0u);
  }
}

TEST(BusSnapshot, StateFromAnotherImageSizeResetsTheMapper) {
  Console source(kBigRom);
  scribble(*source.bus, 1);
  const velmora::SnapshotBytes bytes = payload_of(*source.bus);
  // 41 MiB against the saved 40 MiB. The read still succeeds; only the mapper state is dropped, so
  // page 4 is 0 instead of 0x2400000.
  Console target(kBigRom + 1024 * 1024);
  velmora::SnapshotReader r = velmora::snapshot_reader(bytes);
  ASSERT_TRUE(target.bus->snapshot_read(r));
  EXPECT_FALSE(target.bus->mapper.enabled);
  EXPECT_EQ(target.bus->mapper.pages[4], 0u);
}

TEST(BusSnapshot, BadPayloadsAreRefusedAndChangeNothing) {
  Console source(kBigRom);
  scribble(*source.bus, 5);
  const velmora::SnapshotBytes valid = payload_of(*source.bus);

  velmora::SnapshotBytes truncated(valid.begin(), valid.begin() + 1000);
  // One byte short of the full form, so the length matches none of the three accepted sizes.
  velmora::SnapshotBytes between(valid.begin(), valid.end() - 1);
  velmora::SnapshotBytes longer = valid;
  longer.push_back(0);
  // This and the next two keep the full length and spoil one byte each, so only a check of the
  // contents can refuse them.
  velmora::SnapshotBytes bad_flag = valid;
  bad_flag[kBusSnapshotRamBytes + 4] = 2;
  velmora::SnapshotBytes bad_clock = valid;
  bad_clock[kBusSnapshotCoreBytes + 4] = 9;  // clock transfer phase
  velmora::SnapshotBytes bad_mapper = valid;
  bad_mapper[kBusSnapshotWithClockBytes] = 3;  // mapper enabled flag
  struct Case {
    const char* what;
    const velmora::SnapshotBytes* bytes;
  };
  const Case cases[] = {
      {"truncated", &truncated}, {"between forms", &between}, {"long", &longer},
      {"BIOS flag", &bad_flag},  {"clock part", &bad_clock},  {"mapper part", &bad_mapper},
  };
  for (const Case& c : cases) {
    Console target(kBigRom);
    // Values that differ from the payload's (ewram[5] is 0 there, the count 1005), so a partly
    // applied read would show.
    target.bus->ewram[5] = 0x42;
    target.bus->unmapped_count = 7;
    const velmora::SnapshotBytes before = stable_payload(*target.bus);
    std::string error;
    EXPECT_FALSE(GbaBus::snapshot_check(c.bytes->data(), c.bytes->size(), &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    velmora::SnapshotReader r = velmora::snapshot_reader(*c.bytes);
    EXPECT_FALSE(target.bus->snapshot_read(r, &error)) << c.what;
    EXPECT_FALSE(r.ok) << c.what;
    // A refused read also leaves the cursor at the start of the payload.
    EXPECT_EQ(r.cur, c.bytes->data()) << c.what;
    EXPECT_EQ(stable_payload(*target.bus), before) << c.what;
  }
}

}  // namespace
}  // namespace gba
