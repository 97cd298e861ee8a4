// SRAM chip, raw image import and export of every save chip, and the write-back guard for a
// battery-save file that does not fit the chip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "gba/cartridge_save.h"

namespace gba {
namespace {

// Covers the SRAM chip directly, then import and export for the EEPROM and flash chips as well.
// Configuring creates an erased chip, guest writes mark it dirty, and import replaces its contents
// without marking it. A file too large for its chip is refused and also blocks write-back, which
// keeps the file on disk from being overwritten by a chip that never held it. That block is
// separate from the dirty flag and has to be lifted on its own.
std::unique_ptr<CartridgeSave> make_save() { return std::make_unique<CartridgeSave>(); }

TEST(SaveSram, ConstructionHasNoChip) {
  auto save = make_save();
  EXPECT_FALSE(save->sram_present);
  EXPECT_FALSE(save->eeprom_present);
  EXPECT_FALSE(save->flash_present);
  EXPECT_FALSE(save->dirty);
  // The EEPROM storage has its full capacity and is erased even while no chip is present.
  EXPECT_EQ(save->eeprom[0], 0xFF);
  EXPECT_EQ(save->eeprom[kEepromCapacity - 1], 0xFF);
  // An absent chip reads erased and ignores writes.
  save_sram_write(*save, 0, 0x12);
  EXPECT_EQ(save_sram_read(*save, 0), 0xFF);
  EXPECT_FALSE(save->dirty);
  EXPECT_TRUE(save_sram_export(*save).empty());
  EXPECT_TRUE(save_eeprom_export(*save).empty());
  EXPECT_TRUE(save_flash_export(*save).empty());
}

TEST(SaveSram, ConfiguredSizes) {
  struct Case {
    uint64_t requested, expected;
  };
  // 64 KiB is honoured as asked. The other sizes here, including 0 and 128 KiB, give a 32 KiB
  // chip.
  for (const Case c : {Case{65536, 65536}, Case{131072, 32768}, Case{32768, 32768}, Case{0, 32768}}) {
    auto save = make_save();
    // Set beforehand to show that configuring clears it.
    save->dirty = 1;
    save_configure_sram(*save, c.requested);
    EXPECT_TRUE(save->sram_present);
    EXPECT_EQ(save->sram_size, c.expected) << c.requested;
    ASSERT_EQ(save->sram.size(), c.expected);
    EXPECT_EQ(save->sram.front(), 0xFF);
    EXPECT_EQ(save->sram.back(), 0xFF);
    EXPECT_FALSE(save->dirty);
  }
}

TEST(SaveSram, ChipRepeatsAcrossTheRegionAndMarksChangesDirty) {
  auto save = make_save();
  save_configure_sram(*save, 32768);
  save_sram_write(*save, 0x8000, 0x5A);  // 0x0E008000 lands at offset 0
  EXPECT_EQ(save_sram_read(*save, 0), 0x5A);
  // 0x1FF8000 is 1023 times 32 KiB, so it folds to offset 0.
  EXPECT_EQ(save_sram_read(*save, 0x1FF8000), 0x5A);  // last mirror of the 32 MiB region
  EXPECT_TRUE(save->dirty);

  save->dirty = 0;
  // The flag records changes, not writes, so storing an equal byte causes no needless flush.
  save_sram_write(*save, 0, 0x5A);  // same byte again
  EXPECT_FALSE(save->dirty);
  save_sram_write(*save, 0x7FFF, 0x01);
  // 0xFFFF modulo 0x8000 is 0x7FFF, the last byte of the chip.
  EXPECT_EQ(save_sram_read(*save, 0xFFFF), 0x01);
  EXPECT_TRUE(save->dirty);
}

TEST(SaveSram, LargeChipDoesNotFoldAt32KiB) {
  auto save = make_save();
  save_configure_sram(*save, 65536);
  save_sram_write(*save, 0x8000, 0x77);
  EXPECT_EQ(save_sram_read(*save, 0), 0xFF);
  EXPECT_EQ(save_sram_read(*save, 0x8000), 0x77);
  // The larger chip folds at 64 KiB: 0x18000 modulo 0x10000 is 0x8000.
  EXPECT_EQ(save_sram_read(*save, 0x18000), 0x77);
}

TEST(SaveSram, ImportShortImageFillsTheRestErasedAndExportsWholeChip) {
  auto save = make_save();
  save_configure_sram(*save, 32768);
  // Offset 2000 lies beyond the 1000-byte image, so only the erased fill can remove this byte.
  save_sram_write(*save, 2000, 0x33);  // stale data that an import must replace
  std::vector<uint8_t> image(1000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
  std::string error;
  ASSERT_TRUE(save_sram_import(*save, image.data(), image.size(), &error)) << error;
  // Contents just loaded from a file match that file, so there is nothing to write back.
  EXPECT_FALSE(save->dirty);
  const std::vector<uint8_t> out = save_sram_export(*save);
  ASSERT_EQ(out.size(), 32768u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), out.begin()));
  EXPECT_EQ(out[1000], 0xFF);
  EXPECT_EQ(out[2000], 0xFF);
  EXPECT_EQ(save_sram_read(*save, 999), image[999]);
}

TEST(SaveSram, ImportRefusals) {
  auto save = make_save();
  std::vector<uint8_t> image(16, 0);
  std::string error;
  EXPECT_FALSE(save_sram_import(*save, image.data(), image.size(), &error));  // no chip
  EXPECT_FALSE(error.empty());
  save_configure_sram(*save, 32768);
  save_sram_write(*save, 5, 0x42);
  // A null pointer with a nonzero length is refused before the chip is touched. Unlike an oversize
  // file it does not block write-back, so the change already made can still be saved.
  EXPECT_FALSE(save_sram_import(*save, nullptr, 4, &error));
  EXPECT_EQ(save_sram_read(*save, 5), 0x42);  // nothing changed
  EXPECT_TRUE(save->dirty);
  EXPECT_TRUE(save_writeback_allowed(*save));
  // An empty image is a valid (blank) import.
  EXPECT_TRUE(save_sram_import(*save, nullptr, 0, &error));
  EXPECT_EQ(save_sram_read(*save, 5), 0xFF);
}

// A file larger than the chip must not be replaced by the blank chip at the first flush.
TEST(SaveSram, OversizeFileIsRefusedAndBlocksWriteBackForEveryKind) {
  // The three chips share the same configure and import signatures, so one loop checks them
  // through function pointers.
  struct Case {
    const char* name;
    void (*configure)(CartridgeSave&, uint64_t);
    bool (*import)(CartridgeSave&, const uint8_t*, size_t, std::string*);
    uint64_t chip;
  };
  const Case cases[] = {
      {"SRAM", save_configure_sram, save_sram_import, 32768},
      {"EEPROM", save_configure_eeprom, save_eeprom_import, 512},
      {"flash", save_configure_flash, save_flash_import, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto save = make_save();
    c.configure(*save, c.chip);
    // One byte too many is enough: 513 bytes for the 512-byte EEPROM.
    const std::vector<uint8_t> file(c.chip + 1, 0x11);
    std::string error;
    EXPECT_FALSE(c.import(*save, file.data(), file.size(), &error));
    EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(c.chip + 1)), std::string::npos) << error;
    EXPECT_FALSE(save_writeback_allowed(*save));
    // The stored reason is the same text the caller receives, so it can be shown later when a
    // flush is held back.
    EXPECT_EQ(save->writeback_reason, error);
    EXPECT_FALSE(save->dirty);

    // The block survives guest writes; only the player's decision or a fitting file lifts it.
    save->dirty = 1;
    EXPECT_FALSE(save_writeback_allowed(*save));
    save_release_writeback(*save);
    EXPECT_TRUE(save_writeback_allowed(*save));

    // A release covers only the earlier refusal, and a new oversize import blocks again. The error
    // pointer may be null.
    EXPECT_FALSE(c.import(*save, file.data(), file.size(), nullptr));
    EXPECT_FALSE(save_writeback_allowed(*save));
    // A file of exactly the chip's size fits, and the successful import lifts the block without a
    // separate release.
    EXPECT_TRUE(c.import(*save, file.data(), c.chip, nullptr));
    EXPECT_TRUE(save_writeback_allowed(*save));
  }
}

TEST(SaveSram, ExportIsTheRawChipImage) {
  auto save = make_save();
  save_configure_eeprom(*save, 512);
  std::vector<uint8_t> image(512);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i ^ 0x5A);
  ASSERT_TRUE(save_eeprom_import(*save, image.data(), image.size()));
  // Export gives back the imported bytes in the same order, with no header or padding.
  EXPECT_EQ(save_eeprom_export(*save), image);

  auto flash = make_save();
  save_configure_flash(*flash, 131072);
  std::vector<uint8_t> big(131072);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i >> 8);
  ASSERT_TRUE(save_flash_import(*flash, big.data(), big.size()));
  EXPECT_EQ(save_flash_export(*flash), big);
}

}  // namespace
}  // namespace gba
