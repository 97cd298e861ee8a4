// Battery-backed save memory of the cartridge: SRAM, a serial EEPROM or a Flash chip with
// its command protocol. The bus hands this record the accesses to the save region
// (0x0E000000-0x0FFFFFFF) and the EEPROM bit stream (0x0D000000-0x0DFFFFFF); the session
// configures one kind, imports the battery-save file and exports it again when `dirty`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/snapshot.h"

namespace gba {

constexpr uint64_t kEepromCapacity = 8192;
constexpr uint32_t kEepromSmallBlockMask = 63;  // 512-byte chip: 64 blocks, 6-bit addresses
constexpr uint64_t kSramSmall = 32768;
constexpr uint64_t kSramLarge = 65536;
constexpr uint64_t kFlashBankSize = 65536;
constexpr uint64_t kFlashSmall = 65536;
constexpr uint64_t kFlashLarge = 131072;

struct CartridgeSave {
  CartridgeSave();
  ~CartridgeSave();

  uint8_t sram_present = 0;
  uint64_t sram_size = 0;
  std::vector<uint8_t> sram;
  uint8_t eeprom_present = 0;
  uint8_t dirty = 0;  // a save byte changed since configuration, import or the last flush
  uint64_t eeprom_size = 0;
  uint32_t eeprom_addr_bits = 0;
  uint32_t eeprom_block_mask = 0;
  uint8_t eeprom[kEepromCapacity];
  std::vector<uint8_t> eeprom_bits;  // request being received, one 0/1 byte per bit
  uint8_t eeprom_read_pending = 0;
  uint32_t eeprom_read_offset = 0;
  uint32_t eeprom_read_bit = 0;
  uint8_t flash_present = 0;
  uint64_t flash_size = 0;
  uint32_t flash_banks = 1;
  uint8_t flash_maker_id = 0xC2;
  uint8_t flash_device_id = 0x09;
  uint8_t flash_state = 0;  // command state 0-7
  uint8_t flash_id_mode = 0;
  uint8_t flash_bank = 0;
  std::vector<uint8_t> flash;

  // Set when a battery-save file did not fit the chip: the chip then holds no copy of the
  // player's data, so writing it back would destroy that file. Cleared by a successful
  // import or by save_release_writeback once the player has decided what to do.
  uint8_t writeback_blocked = 0;
  std::string writeback_reason;
};

// Configuration (the session picks exactly one kind).
void save_configure_sram(CartridgeSave& save, uint64_t size);
void save_configure_eeprom(CartridgeSave& save, uint64_t size);
void save_configure_flash(CartridgeSave& save, uint64_t size);

// Raw chip images. An import refuses (returns false, changes nothing) when the kind is not
// configured, the bytes are null with a nonzero length, or the image is larger than the
// chip; an oversize image also blocks write-back (see CartridgeSave::writeback_blocked).
// `error`, when given, receives a one-line reason on failure.
bool save_sram_import(CartridgeSave& save, const uint8_t* bytes, size_t length,
                      std::string* error = nullptr);
bool save_eeprom_import(CartridgeSave& save, const uint8_t* bytes, size_t length,
                        std::string* error = nullptr);
bool save_flash_import(CartridgeSave& save, const uint8_t* bytes, size_t length,
                       std::string* error = nullptr);
std::vector<uint8_t> save_sram_export(const CartridgeSave& save);
std::vector<uint8_t> save_eeprom_export(const CartridgeSave& save);
std::vector<uint8_t> save_flash_export(const CartridgeSave& save);

// Write-back guard: the flush must not write the chip out while this is false.
bool save_writeback_allowed(const CartridgeSave& save);
// The player has acted (chose to replace the file): write-back may go ahead again.
void save_release_writeback(CartridgeSave& save);

// Bus side. Offsets are from 0x0E000000.
uint8_t save_sram_read(const CartridgeSave& save, uint32_t offset);
void save_sram_write(CartridgeSave& save, uint32_t offset, uint8_t value);
uint8_t save_flash_read(const CartridgeSave& save, uint32_t offset);
void save_flash_write(CartridgeSave& save, uint32_t offset, uint8_t value);
uint8_t save_eeprom_read(CartridgeSave& save);  // 0 or 1
void save_eeprom_write_bit(CartridgeSave& save, uint32_t value);
// Runs a complete write request held in eeprom_bits.
void save_eeprom_command(CartridgeSave& save);

// SAV0 save-state payload. The reader must cover exactly the section. The read validates
// the whole payload before it changes anything; a bad payload returns false with a one-line
// reason, clears the reader's ok flag, consumes nothing and leaves the chips untouched. A
// payload that ends just before the Flash part, or just before the SRAM part, is accepted
// and leaves the missing parts as they are.
void save_snapshot_write(const CartridgeSave& save, velmora::SnapshotBytes& out);
// Checks a SAV0 payload without touching any chip (what save_snapshot_read would accept).
bool save_snapshot_check(const uint8_t* data, size_t size, std::string* error);
bool save_snapshot_read(CartridgeSave& save, velmora::SnapshotReader& r,
                        std::string* error = nullptr);

}  // namespace gba
