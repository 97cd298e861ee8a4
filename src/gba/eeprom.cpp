#include "gba/cartridge_save.h"

namespace gba {

namespace {

// Address bits (most significant first) starting after the two command bits.
uint32_t request_address(const CartridgeSave& save) {
  uint32_t address = 0;
  for (uint32_t i = 0; i < save.eeprom_addr_bits; ++i)
    address = (address << 1) | (save.eeprom_bits[2 + i] & 1);
  return address;
}

void cancel_request(CartridgeSave& save) {
  save.eeprom_bits.clear();
  save.eeprom_read_pending = 0;
  save.eeprom_read_bit = 0;
}

uint64_t eeprom_used_size(const CartridgeSave& save) {
  return save.eeprom_size <= kEepromCapacity ? save.eeprom_size : kEepromCapacity;
}

// The cartridge header cannot tell a 512-byte chip (6-bit block addresses) from an 8 KiB one
// (14 bits), so a chip fitted as the larger kind learns it from the guest: a game reads the
// chip only after a whole request, and a request that ends where a 6-bit one would (9 bits
// for a read, 73 for a write) marks a small chip. From then on requests carry 6-bit
// addresses; the fitted size, and so the battery-save file, stays as it was.
void detect_small_chip(CartridgeSave& save) {
  if (save.eeprom_addr_bits != 14 || save.eeprom_bits.size() < 2) return;
  const size_t length = save.eeprom_bits.size();
  const bool read_request = save.eeprom_bits[0] == 1 && save.eeprom_bits[1] == 1;
  const bool write_request = save.eeprom_bits[0] == 1 && save.eeprom_bits[1] == 0;
  if (!(read_request && length == 6 + 3) && !(write_request && length == 6 + 67)) return;
  save.eeprom_addr_bits = 6;
  save.eeprom_block_mask = kEepromSmallBlockMask;
  if (read_request) {
    save.eeprom_read_offset = (request_address(save) & save.eeprom_block_mask) * 8;
    save.eeprom_read_bit = 0;
    save.eeprom_read_pending = 1;
    save.eeprom_bits.clear();
  } else {
    save_eeprom_command(save);
  }
}

}  // namespace

void save_eeprom_write_bit(CartridgeSave& save, uint32_t value) {
  if (!save.eeprom_present) return;
  save.eeprom_bits.push_back(uint8_t(value & 1));
  const size_t length = save.eeprom_bits.size();
  const size_t a = save.eeprom_addr_bits;
  if (length < 2) return;
  const uint8_t first = save.eeprom_bits[0], second = save.eeprom_bits[1];
  if (first == 1 && second == 1) {
    if (length < a + 3) return;
    save.eeprom_read_offset = (request_address(save) & save.eeprom_block_mask) * 8;
    save.eeprom_read_bit = 0;
    save.eeprom_read_pending = 1;
    save.eeprom_bits.clear();
  } else if (first == 1 && second == 0) {
    if (length < a + 67) return;
    save_eeprom_command(save);
  } else {
    cancel_request(save);
  }
}

void save_eeprom_command(CartridgeSave& save) {
  const size_t a = save.eeprom_addr_bits;
  if (save.eeprom_bits.size() >= a + 66) {
    const uint64_t base = uint64_t(request_address(save) & save.eeprom_block_mask) * 8;
    const uint64_t size = eeprom_used_size(save);
    for (uint32_t k = 0; k < 8; ++k) {
      uint8_t byte = 0;
      for (uint32_t b = 0; b < 8; ++b) byte = uint8_t((byte << 1) | (save.eeprom_bits[2 + a + k * 8 + b] & 1));
      const uint64_t at = base + k;
      if (at < size && save.eeprom[at] != byte) {
        save.eeprom[at] = byte;
        save.dirty = 1;
      }
    }
  }
  cancel_request(save);
}

uint8_t save_eeprom_read(CartridgeSave& save) {
  if (!save.eeprom_present) return 1;
  detect_small_chip(save);
  if (!save.eeprom_read_pending) return 1;
  uint8_t bit = 0;
  if (save.eeprom_read_bit >= 4) {
    const uint32_t k = save.eeprom_read_bit - 4;
    const uint64_t at = uint64_t(save.eeprom_read_offset) + k / 8;
    if (at < eeprom_used_size(save)) bit = (save.eeprom[at] >> (7 - (k & 7))) & 1;
  }
  ++save.eeprom_read_bit;
  if (save.eeprom_read_bit > 67) {
    save.eeprom_read_pending = 0;
    save.eeprom_read_bit = 0;
  }
  return bit;
}

}  // namespace gba
