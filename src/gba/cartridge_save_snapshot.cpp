// SAV0: the save chips inside a save state, visited field by field in one function for
// writing, checking and reading. A payload is checked whole before the live chips change.
#include <cstring>

#include "gba/cartridge_save.h"

namespace gba {

namespace {

using velmora::SnapshotMode;
using velmora::SnapshotPass;
using velmora::snapshot_field;
using velmora::snapshot_flag;
using velmora::snapshot_remaining;
using velmora::snapshot_require;
using velmora::snapshot_writing;

// A request is emptied once complete, so it never reaches the longest request's length.
constexpr uint64_t kLongestPendingRequest = 14 + 67 - 1;

// Visits the EEPROM part in payload order, so moving a line here changes the save-state format.
// The checks below use the values the visits return, not the members of `save`, because in a check
// pass `save` is not the chip being loaded.
void eeprom_fields(SnapshotPass& p, CartridgeSave& save) {
  const uint8_t present = snapshot_flag(p, save.eeprom_present);
  // The flag covers whichever chip is configured but travels in this first part, so even a payload
  // that ends before the Flash part carries it.
  snapshot_flag(p, save.dirty);
  const uint64_t size = snapshot_field(p, save.eeprom_size);
  const uint32_t addr_bits = snapshot_field(p, save.eeprom_addr_bits);
  const uint32_t block_mask = snapshot_field(p, save.eeprom_block_mask);
  velmora::snapshot_block(p, save.eeprom, kEepromCapacity);
  const std::span<const uint8_t> request = velmora::snapshot_byte_vector(
      p, save.eeprom_bits, kLongestPendingRequest, "bad EEPROM request length");
  snapshot_flag(p, save.eeprom_read_pending);
  const uint32_t read_offset = snapshot_field(p, save.eeprom_read_offset);
  const uint32_t read_bit = snapshot_field(p, save.eeprom_read_bit);

  snapshot_require(p, size <= kEepromCapacity, "EEPROM size out of range");
  if (present) {
    snapshot_require(p, size != 0, "EEPROM size out of range");
    // A 512-byte chip needs 6 bits and mask 63; an 8192-byte chip needs 14 bits and mask 8192 / 8
    // - 1 = 1023.
    const uint32_t bits = size <= 512 ? 6 : 14;
    // A large chip that found out it is driven as a small one keeps 6-bit addresses.
    const bool fitted = addr_bits == bits && block_mask == uint32_t(size / 8) - 1;
    const bool learned_small = addr_bits == 6 && block_mask == kEepromSmallBlockMask;
    snapshot_require(p, fitted || learned_small, "EEPROM address width does not match its size");
  } else {
    // With no chip there is no size to compare with, but the width still feeds the request limit
    // below and so stays bounded.
    snapshot_require(p, addr_bits <= 14, "EEPROM address width out of range");
  }
  // The cap used while reading the vector, 80, fits the widest address only. This one follows the
  // actual width: 6-bit addresses allow at most 72 pending bits.
  snapshot_require(p, request.size() < size_t(addr_bits) + 67, "bad EEPROM request length");
  for (uint8_t b : request) snapshot_require(p, b <= 1, "EEPROM request bit out of range");
  // The bound is the array's capacity, not the chip's size. The highest offset accepted is 8184,
  // whose 8-byte block ends exactly at 8192.
  snapshot_require(p, read_offset % 8 == 0 && read_offset < kEepromCapacity,
                   "EEPROM read offset out of range");
  snapshot_require(p, read_bit <= 67, "EEPROM read position out of range");
}

void flash_fields(SnapshotPass& p, CartridgeSave& save) {
  const uint8_t present = snapshot_flag(p, save.flash_present);
  const uint64_t size = snapshot_field(p, save.flash_size);
  const uint32_t banks = snapshot_field(p, save.flash_banks);
  snapshot_field(p, save.flash_maker_id);
  snapshot_field(p, save.flash_device_id);
  const uint8_t state = snapshot_field(p, save.flash_state);
  snapshot_flag(p, save.flash_id_mode);
  const uint8_t bank = snapshot_field(p, save.flash_bank);
  const std::span<const uint8_t> contents =
      velmora::snapshot_byte_vector(p, save.flash, kFlashLarge, "bad flash contents length");

  snapshot_require(p, size == 0 || size == kFlashSmall || size == kFlashLarge,
                   "flash size out of range");
  // The stored size and the vector's length travel separately and have to agree.
  snapshot_require(p, contents.size() == size, "flash contents do not match its size");
  // Size 0 passes only while the present flag is clear.
  snapshot_require(p, !present || size != 0, "flash size out of range");
  snapshot_require(p, banks == 1 || banks == 2, "flash bank count out of range");
  // A 128 KiB image needs two banks, since 1 * 65536 is less than 131072.
  snapshot_require(p, uint64_t(banks) * kFlashBankSize >= size,
                   "flash bank count does not match its size");
  snapshot_require(p, bank < banks, "flash bank out of range");
  snapshot_require(p, state <= 7, "flash command state out of range");
}

void sram_fields(SnapshotPass& p, CartridgeSave& save) {
  const uint8_t present = snapshot_flag(p, save.sram_present);
  const uint64_t size = snapshot_field(p, save.sram_size);
  const std::span<const uint8_t> contents =
      velmora::snapshot_byte_vector(p, save.sram, kSramLarge, "bad SRAM contents length");
  snapshot_require(p, size == 0 || size == kSramSmall || size == kSramLarge,
                   "SRAM size out of range");
  snapshot_require(p, contents.size() == size, "SRAM contents do not match its size");
  snapshot_require(p, !present || size != 0, "SRAM size out of range");
}

// A payload may end before the Flash part, or before the SRAM part: a part it does not
// carry leaves that chip as it is.
void sav0_fields(SnapshotPass& p, CartridgeSave& save) {
  eeprom_fields(p, save);
  // A write pass skips this test and emits all three parts. Otherwise the visit stops only at a
  // part boundary: a payload cut inside the Flash part still has bytes left here, enters
  // flash_fields and fails there.
  if (!snapshot_writing(p) && (!velmora::snapshot_pass_ok(p) || snapshot_remaining(p.in) == 0))
    return;
  flash_fields(p, save);
  if (!snapshot_writing(p) && (!velmora::snapshot_pass_ok(p) || snapshot_remaining(p.in) == 0))
    return;
  sram_fields(p, save);
  if (!snapshot_writing(p))
    snapshot_require(p, snapshot_remaining(p.in) == 0, "unexpected bytes after the SRAM part");
}

// Runs the same visitor as a real read, but over a separate CartridgeSave, so the caller's chips
// are not even passed in.
bool check_pass(const uint8_t* data, size_t size, std::string* error) {
  SnapshotPass p = velmora::snapshot_read_pass(data, size, SnapshotMode::kCheck);
  sav0_fields(p, velmora::snapshot_check_target<CartridgeSave>());
  if (velmora::snapshot_pass_ok(p)) return true;
  if (error) *error = "save chip state rejected: " + velmora::snapshot_fault(p, "payload too short");
  return false;
}

}  // namespace

void save_snapshot_write(const CartridgeSave& save, velmora::SnapshotBytes& out) {
  SnapshotPass p = velmora::snapshot_write_pass(out);
  // The cast is needed because the one visitor also serves read passes, which do store.
  sav0_fields(p, const_cast<CartridgeSave&>(save));  // a write pass never stores
}

bool save_snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  return check_pass(data, size, error);
}

bool save_snapshot_read(CartridgeSave& save, velmora::SnapshotReader& r, std::string* error) {
  // The check gets the position and length by value, so on failure `r.cur` has not moved.
  if (!check_pass(r.cur, snapshot_remaining(r), error)) {
    r.ok = false;
    return false;
  }
  SnapshotPass p = velmora::snapshot_read_pass(r.cur, snapshot_remaining(r), SnapshotMode::kRead);
  // No result is tested because the same bytes have just passed the same visitor. The write-back
  // guard is not among the visited fields, so loading a state neither sets nor clears it.
  sav0_fields(p, save);
  // The pass was built from a pointer and a length, so the caller's reader is advanced here; the
  // check has shown that nothing is left over.
  r.cur = r.end;
  return true;
}

}  // namespace gba
