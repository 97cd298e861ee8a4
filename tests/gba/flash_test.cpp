// Flash chip command protocol: IDs, byte program, chip and sector erase, bank switching.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "gba/cartridge_save.h"
#include "support/scoped_env.h"

namespace gba {
namespace {

// Drives the flash chip through its command sequences and checks the bytes, flags and state they
// leave behind. The fixture starts with a CartridgeSave that has no chip, so save_configure_flash
// has to come before commands can take effect. The helpers build on each other: command sends the
// two unlock writes and a command byte, then program and select_bank add the write that carries
// the operand. Results are checked through read, which sees the selected bank, and directly in
// save->flash, which runs across the banks.
class Flash : public ::testing::Test {
 protected:
  test_support::ScopedUnset clean_{"VELMORA_FLASH_ID", "VELMORA_FLASH_DUMB"};
  void SetUp() override { save = std::make_unique<CartridgeSave>(); }
  void write(uint32_t offset, uint8_t value) { save_flash_write(*save, offset, value); }
  void command(uint8_t value) {
    write(0x5555, 0xAA);
    write(0x2AAA, 0x55);
    write(0x5555, value);
  }
  void program(uint32_t offset, uint8_t value) {
    command(0xA0);
    write(offset, value);
  }
  void select_bank(uint8_t bank) {
    command(0xB0);
    write(0, bank);
  }
  uint8_t read(uint32_t offset) { return save_flash_read(*save, offset); }
  std::unique_ptr<CartridgeSave> save;
};

TEST_F(Flash, ConfiguredSizesAndIds) {
  struct Case {
    uint64_t requested, size;
    uint32_t banks;
    uint8_t device;
  };
  for (const Case c : {Case{65536, 65536, 1, 0x1C}, Case{131072, 131072, 2, 0x09},
                       Case{0, 131072, 2, 0x09}}) {
    save = std::make_unique<CartridgeSave>();
    // Preset so that the check below proves configuring clears the flag, not just that it began
    // clear.
    save->dirty = 1;
    save_configure_flash(*save, c.requested);
    EXPECT_TRUE(save->flash_present);
    EXPECT_EQ(save->flash_size, c.size);
    EXPECT_EQ(save->flash.size(), c.size);
    EXPECT_EQ(save->flash_banks, c.banks);
    EXPECT_FALSE(save->dirty);

    command(0x90);
    EXPECT_EQ(read(0), 0xC2);
    EXPECT_EQ(read(1), c.device);
    EXPECT_EQ(read(2), 0xFF);
    EXPECT_EQ(read(0x10000), 0xC2);  // the 64 KiB window repeats
    write(0x1234, 0xF0);             // any offset leaves ID mode
    EXPECT_FALSE(save->flash_id_mode);
    EXPECT_EQ(read(0), 0xFF);
  }
}

TEST_F(Flash, IdsFromTheEnvironment) {
  test_support::ScopedEnv ids("VELMORA_FLASH_ID", "bf/d4");
  save_configure_flash(*save, 65536);
  EXPECT_EQ(save->flash_maker_id, 0xBF);
  EXPECT_EQ(save->flash_device_id, 0xD4);

  for (const char* bad : {"bf", "nonsense", ""}) {
    // The IDs are read from the environment during configure, so the new text must be in place
    // first. Text that is not a pair gives the default IDs of the 64 KiB chip.
    ids.set(bad);
    save_configure_flash(*save, 65536);
    EXPECT_EQ(save->flash_maker_id, 0xC2) << bad;
    EXPECT_EQ(save->flash_device_id, 0x1C) << bad;
  }
}

// Programming is a plain replace: bits can go from 0 to 1 without an erase.
TEST_F(Flash, ProgramReplacesTheByteExactly) {
  save_configure_flash(*save, 131072);
  program(0x0100, 0x00);
  EXPECT_EQ(read(0x0100), 0x00);
  EXPECT_TRUE(save->dirty);
  program(0x0100, 0xA5);
  EXPECT_EQ(read(0x0100), 0xA5);
  // 0xF0 written as the program byte is data, not a reset.
  program(0x0101, 0xF0);
  EXPECT_EQ(read(0x0101), 0xF0);
  // Programming the same value again does not mark the chip dirty.
  save->dirty = 0;
  program(0x0100, 0xA5);
  EXPECT_FALSE(save->dirty);
  // A write outside a program command changes nothing.
  write(0x0200, 0x12);
  EXPECT_EQ(read(0x0200), 0xFF);
}

TEST_F(Flash, BankSwitching) {
  save_configure_flash(*save, 131072);
  program(0x0010, 0x11);
  select_bank(1);
  EXPECT_EQ(save->flash_bank, 1);
  EXPECT_EQ(read(0x0010), 0xFF);
  program(0x0010, 0x22);
  // Bank 1 starts at 0x10000 in the flat array, so window offset 0x0010 lands at 0x10010.
  EXPECT_EQ(save->flash[0x10010], 0x22);
  select_bank(0);
  EXPECT_EQ(read(0x0010), 0x11);
  // With two banks the mask is 1, and 3 & 1 selects bank 1. With one bank the mask is 0, so the
  // request for bank 1 further down stays at bank 0.
  select_bank(3);  // masked to the banks present
  EXPECT_EQ(save->flash_bank, 1);

  save = std::make_unique<CartridgeSave>();
  save_configure_flash(*save, 65536);
  select_bank(1);
  EXPECT_EQ(save->flash_bank, 0);
}

TEST_F(Flash, SectorEraseInBankOne) {
  save_configure_flash(*save, 131072);
  // Erased bytes read 0xFF, as a blank chip does, so the image is filled with zeros to make the
  // erased range stand out.
  std::vector<uint8_t> image(131072, 0x00);
  ASSERT_TRUE(save_flash_import(*save, image.data(), image.size()));
  select_bank(1);
  // An erase takes two stages: 0x80, then a second unlock pair and a byte that picks the kind,
  // 0x30 for a sector or 0x10 for the whole chip.
  command(0x80);
  write(0x5555, 0xAA);
  write(0x2AAA, 0x55);
  write(0x3ABC, 0x30);  // any offset inside the sector
  EXPECT_TRUE(save->dirty);
  // Offset 0x3ABC rounds down to 0x3000, and bank 1 adds 0x10000, so the erased range is 0x13000
  // to 0x13FFF. The bytes just outside both ends must survive.
  EXPECT_EQ(save->flash[0x12FFF], 0x00);
  EXPECT_EQ(save->flash[0x13000], 0xFF);
  EXPECT_EQ(save->flash[0x13FFF], 0xFF);
  EXPECT_EQ(save->flash[0x14000], 0x00);
  EXPECT_EQ(save->flash[0x03000], 0x00);  // bank 0 untouched
}

TEST_F(Flash, ChipEraseMarksDirtyEvenWhenBlank) {
  save_configure_flash(*save, 65536);
  command(0x80);
  write(0x5555, 0xAA);
  write(0x2AAA, 0x55);
  write(0x5555, 0x10);
  // Nothing was programmed, so the erase changes no byte, yet it still sets the flag; programming
  // an unchanged value does not.
  EXPECT_TRUE(save->dirty);

  program(0x4000, 0x01);
  program(0xFFFF, 0x02);
  command(0x80);
  write(0x5555, 0xAA);
  write(0x2AAA, 0x55);
  write(0x5555, 0x10);
  EXPECT_EQ(read(0x4000), 0xFF);
  EXPECT_EQ(read(0xFFFF), 0xFF);
  EXPECT_EQ(save->flash_state, 0);
}

TEST_F(Flash, BrokenSequencesReturnToIdle) {
  save_configure_flash(*save, 65536);
  write(0x5555, 0xAA);
  write(0x2AAB, 0x55);  // wrong address
  EXPECT_EQ(save->flash_state, 0);
  write(0x5555, 0xAA);
  write(0x2AAA, 0x55);
  write(0x1234, 0xA0);  // command at the wrong address
  EXPECT_EQ(save->flash_state, 0);
  // Had the misplaced 0xA0 been accepted, this write would be taken as its data and offset 0 would
  // read 0x77.
  write(0x0000, 0x77);
  EXPECT_EQ(read(0), 0xFF);
  // 0xF0 aborts an unfinished erase sequence.
  command(0x80);
  write(0x5555, 0xF0);
  EXPECT_EQ(save->flash_state, 0);
}

TEST_F(Flash, DumbModeAndAbsentChip) {
  EXPECT_EQ(read(0), 0xFF);  // nothing configured
  write(0x5555, 0xAA);
  EXPECT_EQ(save->flash_state, 0);

  save_configure_flash(*save, 65536);
  program(0x10, 0x42);
  {
    // The setting acts on a chip that is already configured and stops acting when this scope ends.
    // The stored 0x42 is only hidden meanwhile, while the program of 0x43 is lost.
    test_support::ScopedEnv dumb("VELMORA_FLASH_DUMB", "1");
    EXPECT_EQ(read(0x10), 0xFF);
    program(0x11, 0x43);
  }
  EXPECT_EQ(read(0x10), 0x42);
  EXPECT_EQ(read(0x11), 0xFF);
}

}  // namespace
}  // namespace gba
