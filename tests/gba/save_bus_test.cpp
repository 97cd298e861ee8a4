// Save chips as the guest sees them through the console bus: the 8-bit save region and the
// EEPROM bit stream moved by DMA channel 3 in halfword units.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gba/bus.h"
#include "gba/dma.h"

namespace gba {
namespace {

// Exercises the save chips through bus accesses, so address decoding, mirroring and DMA are
// covered together with the chips. Console owns a bus and gives its I/O block a pointer back to
// it, which the DMA helper relies on. An EEPROM request is laid out in EWRAM as one halfword per
// bit and copied to the chip, and a reply takes the opposite path. Each test must configure a chip
// before using it.
constexpr uint16_t kDmaEnable = 0x8000;

struct Console {
  std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();
  Console() { bus->io.bus = bus.get(); }
  CartridgeSave& save() { return bus->save_chips; }

  // One halfword per bit in EWRAM, copied to (or from) the EEPROM with DMA 3.
  void dma3(uint32_t source, uint32_t destination, uint16_t count) {
    // Addresses and count go in first, because setting the enable bit latches them. The transfer
    // itself then runs when time advances past the start delay.
    bus->write32(0x04000000 + dma_sad_offset(3), source);
    bus->write32(0x04000000 + dma_dad_offset(3), destination);
    bus->write16(0x04000000 + dma_cnt_l_offset(3), count);
    bus->write16(0x04000000 + dma_cnt_h_offset(3), kDmaEnable);
    dma_advance(bus->io, kDmaStartDelay);
  }
  void send_bits(const std::vector<uint8_t>& bits) {
    for (size_t i = 0; i < bits.size(); ++i) bus->write16(0x02000000 + 2 * uint32_t(i), bits[i]);
    dma3(0x02000000, 0x0D000000, uint16_t(bits.size()));
  }
  std::vector<uint8_t> receive_block() {
    // Prefills the target with 0xAAAA halfwords, so any bit the DMA fails to deliver breaks the
    // check that values are at most 1.
    std::memset(bus->ewram + 0x1000, 0xAA, 68 * 2);
    dma3(0x0DFFFF00, 0x02001000, 68);
    std::vector<uint8_t> bytes(8, 0);
    for (int i = 0; i < 68; ++i) {
      const uint16_t v = bus->read16(0x02001000 + 2 * uint32_t(i));
      EXPECT_LE(v, 1u) << "bit " << i;
      // A reply is 68 bits: four zeros, then 64 data bits with the most significant first.
      if (i < 4) {
        EXPECT_EQ(v, 0u);
      } else {
        bytes[(i - 4) / 8] = uint8_t(bytes[(i - 4) / 8] << 1 | (v & 1));
      }
    }
    return bytes;
  }
};

// Most significant bit first: 17 in 6 bits becomes 0,1,0,0,0,1.
void push_number(std::vector<uint8_t>& bits, uint64_t value, unsigned width) {
  for (unsigned i = width; i-- > 0;) bits.push_back(uint8_t((value >> i) & 1));
}

TEST(SaveBus, SramIsAnEightBitChip) {
  Console con;
  save_configure_sram(con.save(), 32768);
  con.bus->write8(0x0E000010, 0x5A);
  EXPECT_EQ(con.bus->read8(0x0E000010), 0x5A);
  EXPECT_EQ(con.bus->read16(0x0E000010), 0x5A5A);
  EXPECT_EQ(con.bus->read32(0x0E000010), 0x5A5A5A5Au);
  // Wider writes store only their low byte, at the address given.
  con.bus->write16(0x0E000020, 0x1234);
  con.bus->write32(0x0E000030, 0xAABBCCDD);
  EXPECT_EQ(con.save().sram[0x20], 0x34);
  // The neighbouring byte is still erased, so the high half of the wide write was dropped.
  EXPECT_EQ(con.save().sram[0x21], 0xFF);
  EXPECT_EQ(con.save().sram[0x30], 0xDD);
  EXPECT_EQ(con.save().sram[0x31], 0xFF);
  // The chip repeats through the region, up to 0x0FFFFFFF.
  EXPECT_EQ(con.bus->read8(0x0E008010), 0x5A);
  // Offset 0x1FF8010 modulo 32 KiB is 0x10, the byte written first.
  EXPECT_EQ(con.bus->read8(0x0FFF8010), 0x5A);
  EXPECT_TRUE(con.save().dirty);
  EXPECT_EQ(con.bus->unmapped_count.load(), 0u);
}

TEST(SaveBus, FlashCommandsThroughTheBus) {
  Console con;
  save_configure_flash(con.save(), 131072);
  // Every flash command needs this two-write unlock sequence before its own code.
  auto cmd = [&](uint8_t v) {
    con.bus->write8(0x0E005555, 0xAA);
    con.bus->write8(0x0E002AAA, 0x55);
    con.bus->write8(0x0E005555, v);
  };
  cmd(0x90);
  EXPECT_EQ(con.bus->read8(0x0E000000), 0xC2);
  EXPECT_EQ(con.bus->read8(0x0E000001), 0x09);
  EXPECT_EQ(con.bus->read16(0x0E000000), 0xC2C2);
  // Leaves identification mode, in which reads return the chip's ID and not its contents.
  con.bus->write8(0x0E000000, 0xF0);
  cmd(0xB0);
  // Selects the upper 64 KiB bank, so the write to 0xFFFF below lands at 0x1FFFF in the chip.
  con.bus->write8(0x0E000000, 1);
  cmd(0xA0);
  con.bus->write8(0x0E00FFFF, 0x3C);
  EXPECT_EQ(con.save().flash[0x1FFFF], 0x3C);
  EXPECT_EQ(con.bus->read8(0x0E01FFFF), 0x3C);  // the 64 KiB window repeats
}

TEST(SaveBus, SmallEepromThroughDma) {
  Console con;
  save_configure_eeprom(con.save(), 512);
  // A write request is 2 opcode bits, 6 address bits, 64 data bits and a closing 0, which makes
  // 73.
  std::vector<uint8_t> bits{1, 0};
  push_number(bits, 17, 6);
  const uint8_t data[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
  for (uint8_t b : data) push_number(bits, b, 8);
  bits.push_back(0);
  con.send_bits(bits);  // 73 halfwords
  EXPECT_TRUE(con.save().dirty);
  EXPECT_EQ(con.bus->read16(0x0D000000), 1);  // ready at once

  std::vector<uint8_t> read{1, 1};
  push_number(read, 17, 6);
  read.push_back(0);
  con.send_bits(read);  // 9 halfwords
  EXPECT_EQ(con.receive_block(), std::vector<uint8_t>(data, data + 8));
  EXPECT_EQ(save_eeprom_export(con.save()).size(), 512u);
}

TEST(SaveBus, LargeEepromThroughDma) {
  Console con;
  save_configure_eeprom(con.save(), 8192);
  std::vector<uint8_t> image(8192);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + 7);
  ASSERT_TRUE(save_eeprom_import(con.save(), image.data(), image.size()));

  std::vector<uint8_t> read{1, 1};
  // The larger chip takes 14 address bits. Block 1023 is the last of 1024, at bytes 8184 to 8191.
  push_number(read, 1023, 14);
  read.push_back(0);
  con.send_bits(read);  // 17 halfwords
  EXPECT_EQ(con.receive_block(), std::vector<uint8_t>(image.end() - 8, image.end()));

  std::vector<uint8_t> bits{1, 0};
  // Block 2 covers bytes 16 to 23, so bytes 15 and 24 must keep their imported values.
  push_number(bits, 2, 14);
  for (int k = 0; k < 8; ++k) push_number(bits, uint64_t(0xF0 + k), 8);
  bits.push_back(0);
  con.send_bits(bits);  // 81 halfwords
  const std::vector<uint8_t> out = save_eeprom_export(con.save());
  ASSERT_EQ(out.size(), 8192u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(out[16 + k], 0xF0 + k);
  EXPECT_EQ(out[15], image[15]);
  EXPECT_EQ(out[24], image[24]);
}

}  // namespace
}  // namespace gba
