// SAV0: the save chips inside a save state. The reader parses the whole payload into a
// staging record and checks it before anything in the live chips changes.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "gba/cartridge_save.h"

namespace gba {

namespace {

using velmora::SnapshotBytes;
using velmora::SnapshotReader;

void put_vector(SnapshotBytes& out, const std::vector<uint8_t>& v) {
  velmora::snapshot_put_u32(out, uint32_t(v.size()));
  velmora::snapshot_put_bytes(out, v.data(), v.size());
}

// The size of the items before the Flash part, without the request bits.
constexpr size_t kEepromPartFixed = 1 + 1 + 8 + 4 + 4 + kEepromCapacity + 4 + 1 + 4 + 4;

struct Staged {
  uint8_t eeprom_present = 0, dirty = 0;
  uint64_t eeprom_size = 0;
  uint32_t eeprom_addr_bits = 0, eeprom_block_mask = 0;
  std::vector<uint8_t> eeprom;
  std::vector<uint8_t> eeprom_bits;
  uint8_t eeprom_read_pending = 0;
  uint32_t eeprom_read_offset = 0, eeprom_read_bit = 0;

  bool has_flash = false;
  uint8_t flash_present = 0;
  uint64_t flash_size = 0;
  uint32_t flash_banks = 0;
  uint8_t flash_maker_id = 0, flash_device_id = 0, flash_state = 0, flash_id_mode = 0,
          flash_bank = 0;
  std::vector<uint8_t> flash;

  bool has_sram = false;
  uint8_t sram_present = 0;
  uint64_t sram_size = 0;
  std::vector<uint8_t> sram;
};

bool fail(std::string* error, const char* what) {
  if (error) *error = std::string("save chip state rejected: ") + what;
  return false;
}

// A length-prefixed vector; refuses a length that the payload cannot hold, so a corrupt
// count never allocates.
bool get_vector(SnapshotReader& r, std::vector<uint8_t>& v, uint64_t limit) {
  if (velmora::snapshot_remaining(r) < 4) return false;
  const uint32_t n = velmora::snapshot_get_u32(r);
  if (n > limit || n > velmora::snapshot_remaining(r)) return false;
  v.assign(r.cur, r.cur + n);
  r.cur += n;
  return true;
}

bool get_bool(SnapshotReader& r, uint8_t& out) {
  if (velmora::snapshot_remaining(r) < 1) return false;
  out = velmora::snapshot_get_u8(r) ? 1 : 0;
  return true;
}

bool parse(SnapshotReader r, Staged& s, std::string* error) {
  using namespace velmora;
  if (snapshot_remaining(r) < kEepromPartFixed) return fail(error, "payload too short");
  s.eeprom_present = snapshot_get_u8(r) ? 1 : 0;
  s.dirty = snapshot_get_u8(r) ? 1 : 0;
  s.eeprom_size = snapshot_get_u64(r);
  s.eeprom_addr_bits = snapshot_get_u32(r);
  s.eeprom_block_mask = snapshot_get_u32(r);
  s.eeprom.assign(r.cur, r.cur + kEepromCapacity);
  r.cur += kEepromCapacity;
  // A request is emptied once complete, so it never reaches the longest request's length.
  if (!get_vector(r, s.eeprom_bits, 14 + 67 - 1)) return fail(error, "bad EEPROM request length");
  if (snapshot_remaining(r) < 9) return fail(error, "payload too short");
  s.eeprom_read_pending = snapshot_get_u8(r) ? 1 : 0;
  s.eeprom_read_offset = snapshot_get_u32(r);
  s.eeprom_read_bit = snapshot_get_u32(r);

  if (s.eeprom_size > kEepromCapacity) return fail(error, "EEPROM size out of range");
  if (s.eeprom_present) {
    if (s.eeprom_size == 0) return fail(error, "EEPROM size out of range");
    const uint32_t bits = s.eeprom_size <= 512 ? 6 : 14;
    // A large chip that found out it is driven as a small one keeps 6-bit addresses.
    const bool fitted = s.eeprom_addr_bits == bits && s.eeprom_block_mask == uint32_t(s.eeprom_size / 8) - 1;
    const bool learned_small = s.eeprom_addr_bits == 6 && s.eeprom_block_mask == kEepromSmallBlockMask;
    if (!fitted && !learned_small) return fail(error, "EEPROM address width does not match its size");
  } else if (s.eeprom_addr_bits > 14) {
    return fail(error, "EEPROM address width out of range");
  }
  if (s.eeprom_bits.size() >= size_t(s.eeprom_addr_bits) + 67)
    return fail(error, "bad EEPROM request length");
  for (uint8_t b : s.eeprom_bits)
    if (b > 1) return fail(error, "EEPROM request bit out of range");
  if (s.eeprom_read_offset % 8 != 0 || s.eeprom_read_offset >= kEepromCapacity)
    return fail(error, "EEPROM read offset out of range");
  if (s.eeprom_read_bit > 67) return fail(error, "EEPROM read position out of range");

  // A payload may end before the Flash part, or before the SRAM part.
  if (snapshot_remaining(r) == 0) return true;
  s.has_flash = true;
  if (!get_bool(r, s.flash_present) || snapshot_remaining(r) < 8 + 4 + 5)
    return fail(error, "payload too short");
  s.flash_size = snapshot_get_u64(r);
  s.flash_banks = snapshot_get_u32(r);
  s.flash_maker_id = snapshot_get_u8(r);
  s.flash_device_id = snapshot_get_u8(r);
  s.flash_state = snapshot_get_u8(r);
  s.flash_id_mode = snapshot_get_u8(r) ? 1 : 0;
  s.flash_bank = snapshot_get_u8(r);
  if (!get_vector(r, s.flash, kFlashLarge)) return fail(error, "bad flash contents length");
  if (s.flash_size != 0 && s.flash_size != kFlashSmall && s.flash_size != kFlashLarge)
    return fail(error, "flash size out of range");
  if (s.flash.size() != s.flash_size) return fail(error, "flash contents do not match its size");
  if (s.flash_present && s.flash_size == 0) return fail(error, "flash size out of range");
  if (s.flash_banks != 1 && s.flash_banks != 2) return fail(error, "flash bank count out of range");
  if (uint64_t(s.flash_banks) * kFlashBankSize < s.flash_size)
    return fail(error, "flash bank count does not match its size");
  if (s.flash_bank >= s.flash_banks) return fail(error, "flash bank out of range");
  if (s.flash_state > 7) return fail(error, "flash command state out of range");

  if (snapshot_remaining(r) == 0) return true;
  s.has_sram = true;
  if (!get_bool(r, s.sram_present) || snapshot_remaining(r) < 8)
    return fail(error, "payload too short");
  s.sram_size = snapshot_get_u64(r);
  if (!get_vector(r, s.sram, kSramLarge)) return fail(error, "bad SRAM contents length");
  if (s.sram_size != 0 && s.sram_size != kSramSmall && s.sram_size != kSramLarge)
    return fail(error, "SRAM size out of range");
  if (s.sram.size() != s.sram_size) return fail(error, "SRAM contents do not match its size");
  if (s.sram_present && s.sram_size == 0) return fail(error, "SRAM size out of range");
  if (snapshot_remaining(r) != 0) return fail(error, "unexpected bytes after the SRAM part");
  return true;
}

}  // namespace

void save_snapshot_write(const CartridgeSave& save, SnapshotBytes& out) {
  using namespace velmora;
  snapshot_put_u8(out, save.eeprom_present);
  snapshot_put_u8(out, save.dirty);
  snapshot_put_u64(out, save.eeprom_size);
  snapshot_put_u32(out, save.eeprom_addr_bits);
  snapshot_put_u32(out, save.eeprom_block_mask);
  snapshot_put_bytes(out, save.eeprom, kEepromCapacity);
  put_vector(out, save.eeprom_bits);
  snapshot_put_u8(out, save.eeprom_read_pending);
  snapshot_put_u32(out, save.eeprom_read_offset);
  snapshot_put_u32(out, save.eeprom_read_bit);
  snapshot_put_u8(out, save.flash_present);
  snapshot_put_u64(out, save.flash_size);
  snapshot_put_u32(out, save.flash_banks);
  snapshot_put_u8(out, save.flash_maker_id);
  snapshot_put_u8(out, save.flash_device_id);
  snapshot_put_u8(out, save.flash_state);
  snapshot_put_u8(out, save.flash_id_mode);
  snapshot_put_u8(out, save.flash_bank);
  put_vector(out, save.flash);
  snapshot_put_u8(out, save.sram_present);
  snapshot_put_u64(out, save.sram_size);
  put_vector(out, save.sram);
}

bool save_snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  Staged s;
  return parse(velmora::snapshot_reader(data, size), s, error);
}

bool save_snapshot_read(CartridgeSave& save, SnapshotReader& r, std::string* error) {
  Staged s;
  if (!parse(r, s, error)) {
    r.ok = false;
    return false;
  }
  save.eeprom_present = s.eeprom_present;
  save.dirty = s.dirty;
  save.eeprom_size = s.eeprom_size;
  save.eeprom_addr_bits = s.eeprom_addr_bits;
  save.eeprom_block_mask = s.eeprom_block_mask;
  std::memcpy(save.eeprom, s.eeprom.data(), kEepromCapacity);
  save.eeprom_bits = std::move(s.eeprom_bits);
  save.eeprom_read_pending = s.eeprom_read_pending;
  save.eeprom_read_offset = s.eeprom_read_offset;
  save.eeprom_read_bit = s.eeprom_read_bit;
  if (s.has_flash) {
    save.flash_present = s.flash_present;
    save.flash_size = s.flash_size;
    save.flash_banks = s.flash_banks;
    save.flash_maker_id = s.flash_maker_id;
    save.flash_device_id = s.flash_device_id;
    save.flash_state = s.flash_state;
    save.flash_id_mode = s.flash_id_mode;
    save.flash_bank = s.flash_bank;
    save.flash = std::move(s.flash);
  }
  if (s.has_sram) {
    save.sram_present = s.sram_present;
    save.sram_size = s.sram_size;
    save.sram = std::move(s.sram);
  }
  r.cur = r.end;
  return true;
}

}  // namespace gba
