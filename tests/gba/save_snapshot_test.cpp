// SAV0: the save chips inside a save state, round trips, older shorter payloads, and
// payloads that must be refused without touching the running chips.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gba/cartridge_save.h"

namespace gba {
namespace {

using velmora::SnapshotBytes;

// Checks that the save chips survive a trip through a snapshot payload and that damaged payloads
// leave them alone. A busy set of chips is serialized, the bytes are kept whole, cut short or
// altered, and the result is read into another object. Serializing that object again gives a
// comparison of everything the payload carries. The offsets used for cutting and damaging are
// derived from the payload layout, so they must change along with it.
SnapshotBytes payload_of(const CartridgeSave& save) {
  SnapshotBytes out;
  save_snapshot_write(save, out);
  return out;
}

// Fills all three chips and leaves each in a state unlike a fresh one, so a field lost in the
// round trip shows. The chips are configured first because configuring replaces their contents and
// clears the dirty flag.
std::unique_ptr<CartridgeSave> busy_save() {
  auto save = std::make_unique<CartridgeSave>();
  save_configure_eeprom(*save, 512);
  save_configure_flash(*save, 131072);
  save_configure_sram(*save, 65536);
  save->eeprom[7] = 0x42;
  save_eeprom_write_bit(*save, 1);
  save_eeprom_write_bit(*save, 0);
  save_eeprom_write_bit(*save, 1);  // a write request in progress
  save->flash[0x1FFFF] = 0x99;
  save->flash_bank = 1;
  save->flash_state = 6;
  save->flash_id_mode = 1;
  save->sram[0xFFFF] = 0x31;
  save->dirty = 1;
  return save;
}

// Offsets of the items in a payload with n request bits.
constexpr size_t kFlashPart = 8223;  // + n
// The 18 bytes are a flag, an 8-byte size, a 4-byte bank count and five single bytes. A 4-byte
// length and the contents follow. With 3 request bits and 128 KiB of flash the SRAM part starts at
// 8223 + 3 + 18 + 4 + 131072 = 139320.
size_t sram_part(const CartridgeSave& s) { return kFlashPart + s.eeprom_bits.size() + 18 + 4 + s.flash.size(); }

TEST(SaveSnapshot, RoundTripRestoresEveryKind) {
  auto save = busy_save();
  const SnapshotBytes bytes = payload_of(*save);
  // The SRAM part is a flag and an 8-byte size, a 4-byte length, then the 64 KiB of contents.
  EXPECT_EQ(bytes.size(), sram_part(*save) + 9 + 4 + 65536);

  auto restored = std::make_unique<CartridgeSave>();
  auto r = velmora::snapshot_reader(bytes);
  std::string error;
  ASSERT_TRUE(save_snapshot_read(*restored, r, &error)) << error;
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(velmora::snapshot_remaining(r), 0u);
  EXPECT_EQ(payload_of(*restored), bytes);
  EXPECT_EQ(restored->eeprom_bits, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(restored->flash_bank, 1);
  EXPECT_TRUE(restored->dirty);
  // The restored request continues where it stopped.
  for (int i = 0; i < 5 + 64; ++i) save_eeprom_write_bit(*restored, 0);
  // The closing bit is the 73rd. It completes the request, which empties the buffer.
  save_eeprom_write_bit(*restored, 0);
  EXPECT_TRUE(restored->eeprom_bits.empty());
}

TEST(SaveSnapshot, ShortPayloadsKeepTheMissingParts) {
  auto save = busy_save();
  const SnapshotBytes full = payload_of(*save);
  const size_t flash_at = kFlashPart + save->eeprom_bits.size();

  // The target's chips differ from the source in size and contents, so it is visible which parts
  // were replaced and which were kept.
  auto target = std::make_unique<CartridgeSave>();
  save_configure_flash(*target, 65536);
  save_configure_sram(*target, 32768);
  target->flash[3] = 0x03;
  target->sram[4] = 0x04;

  // Ends after item 10: only the EEPROM is restored.
  SnapshotBytes eeprom_only(full.begin(), full.begin() + long(flash_at));
  auto r = velmora::snapshot_reader(eeprom_only);
  ASSERT_TRUE(save_snapshot_read(*target, r));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(target->eeprom_present);
  EXPECT_EQ(target->eeprom[7], 0x42);
  EXPECT_EQ(target->flash_size, 65536u);
  EXPECT_EQ(target->flash[3], 0x03);
  EXPECT_EQ(target->sram_size, 32768u);

  // Ends after item 19: the EEPROM and the Flash chip, SRAM untouched.
  SnapshotBytes no_sram(full.begin(), full.begin() + long(sram_part(*save)));
  r = velmora::snapshot_reader(no_sram);
  ASSERT_TRUE(save_snapshot_read(*target, r));
  // The chip takes its size from the payload, growing from 64 to 128 KiB.
  EXPECT_EQ(target->flash_size, 131072u);
  EXPECT_EQ(target->flash[0x1FFFF], 0x99);
  EXPECT_EQ(target->sram_size, 32768u);
  EXPECT_EQ(target->sram[4], 0x04);
}

// Each case damages one item; the chips must come out exactly as they went in.
TEST(SaveSnapshot, BadPayloadsAreRefusedWithoutChange) {
  auto source = busy_save();
  const SnapshotBytes good = payload_of(*source);
  // The EEPROM size sits at offset 2 and the address width at 10. The 8192-byte image ends where
  // the request length begins, at 8210.
  const size_t bits_at = 1 + 1 + 8 + 4 + 4 + 8192;
  const size_t flash_at = kFlashPart + source->eeprom_bits.size();
  const size_t sram_at = sram_part(*source);
  // Writes the value in host byte order at any offset. memcpy avoids an unaligned store.
  auto put32 = [](SnapshotBytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put64 = [](SnapshotBytes& b, size_t at, uint64_t v) { std::memcpy(&b[at], &v, 8); };

  struct Case {
    const char* what;
    const char* reason;
    std::function<void(SnapshotBytes&)> damage;
  };
  // Each value lies just outside what its item allows or clearly beyond it. The bytes 01 40 give
  // an EEPROM size of 16385 against a capacity of 8192, and bank 2 does not exist on a chip with
  // banks 0 and 1. Cutting at flash_at + 30 keeps the 22 header bytes but only 8 of the contents.
  const std::vector<Case> cases = {
      {"truncated inside the EEPROM image", "payload too short",
       [](SnapshotBytes& b) { b.resize(100); }},
      {"truncated inside the flash image", "flash contents length",
       [&](SnapshotBytes& b) { b.resize(flash_at + 30); }},
      {"truncated inside the SRAM image", "SRAM contents length",
       [&](SnapshotBytes& b) { b.resize(b.size() - 1); }},
      {"EEPROM size above the chip", "EEPROM size",
       [](SnapshotBytes& b) { std::memcpy(&b[2], "\x01\x40\0\0\0\0\0\0", 8); }},
      {"EEPROM address width", "address width",
       [](SnapshotBytes& b) { b[10] = 40; }},
      {"request length beyond the payload", "request length",
       [&](SnapshotBytes& b) { put32(b, bits_at, 0xFFFFFFF0u); }},
      {"request bit not 0 or 1", "request bit",
       [&](SnapshotBytes& b) { b[bits_at + 4] = 7; }},
      {"read offset past the chip", "read offset",
       [&](SnapshotBytes& b) { put32(b, flash_at - 8, 9000); }},
      {"read position past the reply", "read position",
       [&](SnapshotBytes& b) { put32(b, flash_at - 4, 200); }},
      {"flash size", "flash size",
       [&](SnapshotBytes& b) { put64(b, flash_at + 1, 4096); }},
      {"flash bank", "flash bank out of range",
       [&](SnapshotBytes& b) { b[flash_at + 1 + 8 + 4 + 4] = 2; }},
      {"flash state", "command state",
       [&](SnapshotBytes& b) { b[flash_at + 1 + 8 + 4 + 2] = 8; }},
      {"flash bank count", "bank count",
       [&](SnapshotBytes& b) { put32(b, flash_at + 9, 0); }},
      {"flash contents length", "flash contents do not match",
       [&](SnapshotBytes& b) { put32(b, flash_at + 1 + 8 + 4 + 5, 70000); }},
      {"SRAM size", "SRAM size",
       [&](SnapshotBytes& b) { put64(b, sram_at + 1, 1000); }},
      {"trailing bytes", "unexpected bytes",
       [](SnapshotBytes& b) { b.push_back(0); }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SnapshotBytes bad = good;
    c.damage(bad);
    auto target = std::make_unique<CartridgeSave>();
    // The target has only an SRAM chip, so accepting even the valid EEPROM or flash part of a bad
    // payload would change its snapshot.
    save_configure_sram(*target, 32768);
    target->sram[1] = 0x11;
    target->dirty = 1;
    const SnapshotBytes before = payload_of(*target);
    auto r = velmora::snapshot_reader(bad);
    std::string error;
    EXPECT_FALSE(save_snapshot_read(*target, r, &error));
    EXPECT_FALSE(r.ok);
    // Matching the reason shows that the damaged item itself caused the refusal and not some other
    // check.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(payload_of(*target), before);
  }
}

}  // namespace
}  // namespace gba
