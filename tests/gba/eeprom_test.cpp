// Serial EEPROM driven the way DMA channel 3 drives it: one halfword per bit, bit 0 used.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gba/cartridge_save.h"

namespace gba {
namespace {

// Bits most significant first; each is sent as a halfword with noise in the upper bits, as a
// DMA from a buffer of halfwords would.
void send(CartridgeSave& save, const std::vector<uint8_t>& bits) {
  for (uint8_t b : bits) save_eeprom_write_bit(save, 0xFFFE | b);
}
void push_number(std::vector<uint8_t>& bits, uint64_t value, unsigned width) {
  for (unsigned i = width; i-- > 0;) bits.push_back(uint8_t((value >> i) & 1));
}
std::vector<uint8_t> read_request(uint32_t block, unsigned addr_bits) {
  std::vector<uint8_t> bits{1, 1};
  push_number(bits, block, addr_bits);
  bits.push_back(0);
  return bits;
}
std::vector<uint8_t> write_request(uint32_t block, unsigned addr_bits, const uint8_t data[8]) {
  std::vector<uint8_t> bits{1, 0};
  push_number(bits, block, addr_bits);
  for (int k = 0; k < 8; ++k) push_number(bits, data[k], 8);
  bits.push_back(0);
  return bits;
}
// The 68 bits of a read reply, then the 8 bytes they carry.
std::vector<uint8_t> read_reply(CartridgeSave& save, std::vector<uint8_t>* lead = nullptr) {
  std::vector<uint8_t> bytes(8, 0);
  for (int i = 0; i < 68; ++i) {
    const uint8_t bit = save_eeprom_read(save);
    if (i < 4) {
      if (lead) lead->push_back(bit);
    } else {
      bytes[(i - 4) / 8] = uint8_t(bytes[(i - 4) / 8] << 1 | bit);
    }
  }
  return bytes;
}

TEST(Eeprom, ConfiguredSizes) {
  struct Case {
    uint64_t requested, size;
    uint32_t addr_bits, mask;
  };
  for (const Case c : {Case{0, 8192, 14, 1023}, Case{10000, 8192, 14, 1023}, Case{512, 512, 6, 63},
                       Case{8192, 8192, 14, 1023}}) {
    auto save = std::make_unique<CartridgeSave>();
    save_configure_eeprom(*save, c.requested);
    EXPECT_EQ(save->eeprom_size, c.size) << c.requested;
    EXPECT_EQ(save->eeprom_addr_bits, c.addr_bits);
    EXPECT_EQ(save->eeprom_block_mask, c.mask);
  }
}

TEST(Eeprom, SmallChipReadOfBlockThree) {
  auto save = std::make_unique<CartridgeSave>();
  save_configure_eeprom(*save, 512);
  std::vector<uint8_t> image(512);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(0xC3 ^ i * 13);
  ASSERT_TRUE(save_eeprom_import(*save, image.data(), image.size()));

  send(*save, {1, 1, 0, 0, 0, 0, 1, 1, 0});  // read, block 000011, stop bit
  EXPECT_TRUE(save->eeprom_read_pending);
  EXPECT_EQ(save->eeprom_read_offset, 24u);
  EXPECT_TRUE(save->eeprom_bits.empty());
  std::vector<uint8_t> lead;
  const std::vector<uint8_t> got = read_reply(*save, &lead);
  EXPECT_EQ(lead, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(got, std::vector<uint8_t>(image.begin() + 24, image.begin() + 32));
  EXPECT_EQ(save_eeprom_read(*save), 1);  // 69th read: ready
  EXPECT_FALSE(save->eeprom_read_pending);
}

TEST(Eeprom, LargeChipWriteThenReadBack) {
  auto save = std::make_unique<CartridgeSave>();
  save_configure_eeprom(*save, 8192);
  const uint8_t data[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const std::vector<uint8_t> req = write_request(1000, 14, data);
  ASSERT_EQ(req.size(), 81u);
  send(*save, std::vector<uint8_t>(req.begin(), req.end() - 1));
  EXPECT_FALSE(save->dirty);  // nothing stored before the stop bit
  EXPECT_EQ(save->eeprom[8000], 0xFF);
  send(*save, {0});
  EXPECT_TRUE(save->dirty);
  EXPECT_TRUE(save->eeprom_bits.empty());
  EXPECT_TRUE(std::equal(data, data + 8, save->eeprom + 8000));
  EXPECT_EQ(save_eeprom_read(*save), 1);  // ready right after a write

  save->dirty = 0;
  send(*save, req);  // same bytes again
  EXPECT_FALSE(save->dirty);

  send(*save, read_request(1000, 14));
  EXPECT_EQ(read_reply(*save), std::vector<uint8_t>(data, data + 8));
  // Block numbers beyond the chip wrap through the mask.
  send(*save, read_request(1000 + 1024, 14));
  EXPECT_EQ(save->eeprom_read_offset, 8000u);
}

TEST(Eeprom, SmallChipWriteUsesSixAddressBits) {
  auto save = std::make_unique<CartridgeSave>();
  save_configure_eeprom(*save, 512);
  const uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  const std::vector<uint8_t> req = write_request(63, 6, data);
  ASSERT_EQ(req.size(), 73u);
  send(*save, req);
  EXPECT_TRUE(std::equal(data, data + 8, save->eeprom + 504));
  EXPECT_EQ(save_eeprom_export(*save).size(), 512u);
}

TEST(Eeprom, LargeChipDrivenWithSixBitAddressesBecomesSmall) {
  auto save = std::make_unique<CartridgeSave>();
  save_configure_eeprom(*save, 8192);  // what the session fits when nothing says otherwise
  const uint8_t data[8] = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4};
  send(*save, write_request(5, 6, data));  // 73 bits: not a whole 14-bit request
  EXPECT_EQ(save->eeprom_addr_bits, 14u);
  EXPECT_EQ(save_eeprom_read(*save), 1);  // the ready poll completes it as a 6-bit write
  EXPECT_EQ(save->eeprom_addr_bits, 6u);
  EXPECT_EQ(save->eeprom_block_mask, 63u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(save->eeprom[40 + k], data[k]);
  send(*save, read_request(5, 6));
  EXPECT_EQ(read_reply(*save), std::vector<uint8_t>(data, data + 8));
  EXPECT_EQ(save_eeprom_export(*save).size(), 8192u);  // the battery file keeps its size

  // A read request learns it too, and the state saves and loads with the learned width.
  auto fresh = std::make_unique<CartridgeSave>();
  save_configure_eeprom(*fresh, 8192);
  fresh->eeprom[24] = 0x5A;
  send(*fresh, read_request(3, 6));
  std::vector<uint8_t> lead;
  EXPECT_EQ(read_reply(*fresh, &lead)[0], 0x5A);
  EXPECT_EQ(lead, (std::vector<uint8_t>{0, 0, 0, 0}));
  velmora::SnapshotBytes state;
  save_snapshot_write(*fresh, state);
  std::string error;
  EXPECT_TRUE(save_snapshot_check(state.data(), state.size(), &error)) << error;
}

TEST(Eeprom, MalformedRequestsAreDiscarded) {
  auto save = std::make_unique<CartridgeSave>();
  save_configure_eeprom(*save, 512);
  send(*save, {0, 1});
  EXPECT_TRUE(save->eeprom_bits.empty());
  // A stray request cancels a pending read.
  send(*save, read_request(2, 6));
  ASSERT_TRUE(save->eeprom_read_pending);
  send(*save, {0, 0});
  EXPECT_FALSE(save->eeprom_read_pending);
  EXPECT_EQ(save_eeprom_read(*save), 1);
  // The next bits start a fresh request.
  send(*save, read_request(5, 6));
  EXPECT_EQ(save->eeprom_read_offset, 40u);
}

TEST(Eeprom, AbsentChipReadsReadyAndIgnoresBits) {
  auto save = std::make_unique<CartridgeSave>();
  send(*save, read_request(3, 6));
  EXPECT_TRUE(save->eeprom_bits.empty());
  EXPECT_EQ(save_eeprom_read(*save), 1);
}

TEST(Eeprom, ImportClearsRequestState) {
  auto save = std::make_unique<CartridgeSave>();
  save_configure_eeprom(*save, 512);
  send(*save, {1, 0, 1});
  send(*save, read_request(1, 6));
  std::vector<uint8_t> image(100, 0x00);
  ASSERT_TRUE(save_eeprom_import(*save, image.data(), image.size()));
  EXPECT_TRUE(save->eeprom_bits.empty());
  EXPECT_FALSE(save->eeprom_read_pending);
  EXPECT_EQ(save->eeprom[99], 0x00);
  EXPECT_EQ(save->eeprom[100], 0xFF);
}

}  // namespace
}  // namespace gba
