/*
 * Builds small cartridge images in memory, breaks or plants chosen bytes, and checks what the
 * header parser reports about them. Most tests start from one image that parses successfully, so a
 * changed result can be traced to the bytes the test altered. The parser is handed a pointer and a
 * size and returns its findings by value, with an overall verdict, an error text and separate
 * flags for single checks. The later tests cover the save-type scan over the whole image, the name
 * and digest helpers, and real test programs read from disk.
 */
#include "gba/rom_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_support.h"

namespace {

using gba::RomHeader;

// Produces the least that parses as ok. The checksum byte at 0xBD stays 0 although these contents
// call for 0x79, so a wrong checksum alone does not make a header fail.
std::vector<uint8_t> valid_header(size_t size = 0xC0) {
  std::vector<uint8_t> img(size, 0x11);
  const uint32_t entry = 0xEA00002E;
  std::memcpy(img.data(), &entry, 4);
  // This clears the header fields after the logo, including the unit code at 0xB3 that must be 0,
  // and so has to come before the texts and the fixed byte are written.
  std::memset(img.data() + 0xA0, 0, 0x20);
  std::memcpy(img.data() + 0xA0, "LUMETIDE", 8);
  std::memcpy(img.data() + 0xAC, "KW7E", 4);
  std::memcpy(img.data() + 0xB0, "01", 2);
  img[0xB2] = 0x96;
  return img;
}

TEST(RomHeader, SizeLimits) {
  std::vector<uint8_t> img = valid_header(0xC0);
  // The buffer really has 0xC0 bytes; only the size passed in is one short, so the size argument
  // alone decides.
  RomHeader h = gba::rom_header_parse(img.data(), 0xBF);
  EXPECT_FALSE(h.ok);
  EXPECT_EQ(h.error, "rom smaller than header (need at least 0xC0 bytes)");
  EXPECT_TRUE(h.game_code.empty());
  EXPECT_FALSE(gba::rom_header_parse(nullptr, 0).ok);
  h = gba::rom_header_parse(img.data(), img.size());
  EXPECT_TRUE(h.ok) << h.error;
  EXPECT_EQ(h.title, "LUMETIDE");
  EXPECT_EQ(h.game_code, "KW7E");
  EXPECT_EQ(h.maker_code, "01");
}

TEST(RomHeader, EntryWords) {
  struct Case {
    uint32_t word;
    bool ok;
    uint32_t address;
  };
  // The target is 0x08000000 + 8 + 4 x the signed 24-bit offset: 0x2E gives 0x080000C0, and
  // 0xFFFFFE, which is -2, gives the start of the ROM.
  const Case cases[] = {{0xEA00002E, true, 0x080000C0},
                        {0xEAFFFFFE, true, 0x08000000},
                        {0xEB000000, true, 0x08000008},  // BL counts too
                        {0xE3A00000, false, 0},
                        {0x0A00002E, false, 0}};  // conditional branch
  for (const Case& c : cases) {
    std::vector<uint8_t> img = valid_header();
    std::memcpy(img.data(), &c.word, 4);
    const RomHeader h = gba::rom_header_parse(img.data(), img.size());
    EXPECT_EQ(h.entry_ok, c.ok) << std::hex << c.word;
    EXPECT_EQ(h.entry_address, c.address) << std::hex << c.word;
    EXPECT_EQ(h.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(h.error, "entry word is not an ARM B/BL");
    }
  }
}

TEST(RomHeader, FirstFailingConditionNamesTheError) {
  std::vector<uint8_t> img = valid_header();
  // Both fields are wrong at first, and the fixed byte is the one named. Repairing it lets the
  // unit code error through.
  img[0xB2] = 0x95;
  img[0xB3] = 1;
  EXPECT_EQ(gba::rom_header_parse(img.data(), img.size()).error, "fixed byte 0xB2 != 0x96");
  img[0xB2] = 0x96;
  EXPECT_EQ(gba::rom_header_parse(img.data(), img.size()).error, "main unit code != 0");
}

TEST(RomHeader, TitleTrimming) {
  struct Case {
    const char* raw;  // 12 bytes
    const char* want;
  };
  // Zero bytes and trailing spaces are dropped, while inner spaces stay. The full-length title
  // must end after 12 bytes and not run on into the game code at 0xAC.
  const Case cases[] = {{"AB\0\0\0\0\0\0\0\0\0\0", "AB"},
                        {"            ", ""},
                        {"A B         ", "A B"},
                        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> img = valid_header();
    std::memcpy(img.data() + 0xA0, c.raw, 12);
    EXPECT_EQ(gba::rom_header_parse(img.data(), img.size()).title, c.want);
  }
}

TEST(RomHeader, ComplementAndLogo) {
  std::vector<uint8_t> img(0xC0, 0);
  RomHeader h = gba::rom_header_parse(img.data(), img.size());
  // The checksum is minus the sum of bytes 0xA0 to 0xBC, minus 0x19, kept to 8 bits. With all
  // zeros that is 0x100 - 0x19 = 0xE7.
  EXPECT_EQ(h.complement_computed, 0xE7);
  EXPECT_FALSE(h.complement_ok);
  EXPECT_FALSE(h.logo_plausible);
  img[0xBD] = 0xE7;
  // The logo area is bytes 4 to 159, which lies before the summed range, so filling it leaves the
  // checksum at 0xE7.
  for (size_t i = 4; i < 160; ++i) img[i] = uint8_t(i);
  h = gba::rom_header_parse(img.data(), img.size());
  EXPECT_TRUE(h.complement_ok);
  EXPECT_TRUE(h.logo_plausible);
}

TEST(RomHeader, SaveScanTakesFirstAlignedText) {
  std::vector<uint8_t> img = valid_header(0x30000);
  std::memcpy(img.data() + 0x1002, "EEPROM_V124", 11);  // unaligned: never seen
  // Two aligned texts are planted and the lower address wins. The reported id stops at the V,
  // without the version digits.
  std::memcpy(img.data() + 0x10000, "FLASH1M_V103", 12);
  std::memcpy(img.data() + 0x20000, "SRAM_V113", 9);
  RomHeader h = gba::rom_header_parse(img.data(), img.size());
  EXPECT_EQ(h.save_type, gba::kSaveTypeFlash128);
  EXPECT_EQ(h.save_id_offset, 0x10000u);
  EXPECT_EQ(h.save_id, "FLASH1M_V");

  // The text must leave room before the end of the image.
  std::vector<uint8_t> tight = valid_header(0xC0);
  std::memcpy(tight.data() + 0xA8, "SRAM_V", 6);  // 0xA8 + 16 < 0xC0
  h = gba::rom_header_parse(tight.data(), tight.size());
  EXPECT_EQ(h.save_type, gba::kSaveTypeSram);
  EXPECT_EQ(h.save_id_offset, 0xA8u);
}

// The scan passes over blocks of words at once: a signature is found at every word of a
// block and at the last offsets that leave it room.
TEST(RomHeader, SaveScanFindsTheTextAtEveryWordOfABlockAndAtTheEnd) {
  // The four sizes leave 0, 4, 8 or 12 bytes over after 16-byte units, which exercises different
  // tails of the scan.
  for (const size_t size : {size_t(0x1000), size_t(0x1000 + 4), size_t(0x1000 + 8), size_t(0x1000 + 12)}) {
    std::vector<size_t> offsets;
    for (size_t off = 0x200; off < 0x200 + 4 * 20; off += 4) offsets.push_back(off);
    // Starts at the last word offset with off + 16 < size and walks back through the final 64
    // bytes. For size 0x1000 that is 0xFEC, since 0xFEC + 16 = 0xFFC.
    for (size_t off = (size - 17) & ~size_t(3); off + 64 > size && off + 16 < size; off -= 4) offsets.push_back(off);
    for (const size_t off : offsets) {
      SCOPED_TRACE(testing::Message() << "size " << size << " offset " << off);
      std::vector<uint8_t> img = valid_header(size);
      std::memcpy(img.data() + off, "SRAM_V", 6);
      const RomHeader h = gba::rom_header_parse(img.data(), img.size());
      EXPECT_EQ(h.save_type, gba::kSaveTypeSram);
      EXPECT_EQ(h.save_id_offset, off);
    }
  }
}

TEST(RomHeader, SaveTypeNames) {
  EXPECT_STREQ(gba::save_type_name(0), "unknown");
  EXPECT_STREQ(gba::save_type_name(1), "SRAM");
  EXPECT_STREQ(gba::save_type_name(2), "Flash 64KB (512 Kbit)");
  EXPECT_STREQ(gba::save_type_name(3), "Flash 128KB (1 Mbit)");
  EXPECT_STREQ(gba::save_type_name(4), "EEPROM");
  // A number outside the known types still yields a printable text.
  EXPECT_STREQ(gba::save_type_name(7), "?");
}

TEST(RomHeader, RuntimeDigestNames) {
  uint8_t d[20];
  // These are the widely published check values: SHA-1 of "abc", and CRC-32 of the digits 1 to 9.
  EXPECT_EQ(gba::sha1_to_hex(gba::sha1_digest(d, "abc", 3)),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(gba::crc32_compute("123456789", 9), 0xCBF43926u);
}

TEST(RomHeader, PublicTestProgramsParse) {
  VELMORA_REQUIRE_TESTROMS(roms);
  struct Case {
    const char* file;
    uint32_t save_type;
  };
  const Case cases[] = {
      {"gba-tests/arm.gba", gba::kSaveTypeUnknown},
      {"gba-tests/thumb.gba", gba::kSaveTypeUnknown},
      {"gba-tests/memory.gba", gba::kSaveTypeUnknown},
      {"gba-tests/save/sram.gba", gba::kSaveTypeSram},
      {"gba-tests/save/flash64.gba", gba::kSaveTypeFlash64},
      {"gba-tests/save/flash128.gba", gba::kSaveTypeFlash128},
      {"gba-tests/save/none.gba", gba::kSaveTypeUnknown},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> img = test_support::read_binary(roms + "/" + c.file);
    // Stops the test when a file is too short to hold a header, before the field checks give
    // misleading failures.
    ASSERT_GE(img.size(), 0xC0u) << c.file;
    const RomHeader h = gba::rom_header_parse(img.data(), img.size());
    EXPECT_TRUE(h.ok) << c.file << ": " << h.error;
    EXPECT_EQ(h.game_code, "1337") << c.file;
    EXPECT_EQ(h.fixed_byte, 0x96) << c.file;
    EXPECT_TRUE(h.entry_ok) << c.file;
    EXPECT_EQ(h.save_type, c.save_type) << c.file << " found " << h.save_id;
  }
}

}  // namespace
