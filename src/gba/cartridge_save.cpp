/*
 * Sets up the SRAM, EEPROM and flash state of a CartridgeSave and moves whole save images in and
 * out of it. A chip has to be configured before its import succeeds, since configuring gives it a
 * size and fills it with 0xFF. The imports share one gate, import_allowed, and one finish,
 * import_done. Dirty and write-back state is shared by all three chips, so an oversized image for
 * one blocks write-back for the whole object until an import succeeds or save_release_writeback is
 * called.
 */
#include "gba/cartridge_save.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/env.h"

namespace gba {

CartridgeSave::CartridgeSave() { std::memset(eeprom, 0xFF, sizeof eeprom); }
CartridgeSave::~CartridgeSave() = default;

// Drops a half-received command or a pending read, so that it cannot carry on against contents
// that were just replaced.
static void eeprom_clear_request(CartridgeSave& save) {
  save.eeprom_bits.clear();
  save.eeprom_read_pending = 0;
  save.eeprom_read_offset = 0;
  save.eeprom_read_bit = 0;
}

void save_configure_sram(CartridgeSave& save, uint64_t size) {
  save.sram_present = 1;
  // Any size other than kSramLarge, zero included, selects the small chip.
  save.sram_size = size == kSramLarge ? kSramLarge : kSramSmall;
  save.sram.assign(size_t(save.sram_size), 0xFF);
  save.dirty = 0;
  if (common::env_is_set("VELMORA_SAVE_LOG"))
    std::fprintf(stderr, "configure_sram bytes=%zu\n", size_t(save.sram_size));
}

void save_configure_eeprom(CartridgeSave& save, uint64_t size) {
  save.eeprom_present = 1;
  // Zero or a size above the array's capacity falls back to the full capacity.
  save.eeprom_size = (size >= 1 && size <= kEepromCapacity) ? size : kEepromCapacity;
  save.eeprom_addr_bits = save.eeprom_size <= 512 ? 6 : 14;
  // Blocks are 8 bytes: 512 bytes make 64 blocks, so the mask is 63.
  save.eeprom_block_mask = uint32_t(save.eeprom_size / 8) - 1;
  std::memset(save.eeprom, 0xFF, sizeof save.eeprom);
  eeprom_clear_request(save);
}

void save_configure_flash(CartridgeSave& save, uint64_t size) {
  save.flash_present = 1;
  save.dirty = 0;
  if (size == kFlashSmall) {
    save.flash_size = kFlashSmall;
    save.flash_banks = 1;
    save.flash_device_id = 0x1C;
  } else {
    save.flash_size = kFlashLarge;
    save.flash_banks = 2;
    save.flash_device_id = 0x09;
  }
  save.flash_maker_id = 0xC2;
  // Both hex numbers must parse: "c2/9" sets maker 0xC2 and device 0x09, while "c2" alone changes
  // neither. Only the low 8 bits of each are kept.
  if (const auto ids = common::env_get("VELMORA_FLASH_ID")) {
    unsigned maker = 0, device = 0;
    if (std::sscanf(ids->c_str(), "%x/%x", &maker, &device) == 2) {
      save.flash_maker_id = uint8_t(maker);
      save.flash_device_id = uint8_t(device);
    }
  }
  save.flash_state = 0;
  save.flash_id_mode = 0;
  save.flash_bank = 0;
  save.flash.assign(size_t(save.flash_size), 0xFF);
}

namespace {

// Shared refusal rules of the three imports. Returns false (with the reason) when the image
// may not be loaded; an image larger than the chip also blocks write-back.
bool import_allowed(CartridgeSave& save, const char* kind, bool present, uint64_t chip_size,
                    const uint8_t* bytes, size_t length, std::string* error) {
  char line[160];
  if (!present) {
    // A null pointer with length 0 passes these tests and loads as a blank chip.
    std::snprintf(line, sizeof line, "no %s is configured", kind);
  } else if (bytes == nullptr && length != 0) {
    std::snprintf(line, sizeof line, "no %s image data given", kind);
  } else if (length > chip_size) {
    std::snprintf(line, sizeof line,
                  "save file does not fit the %s (%zu bytes, %s is %" PRIu64
                  " bytes); the file is kept and will not be overwritten",
                  kind, length, kind, chip_size);
    // Only the oversize refusal sets the block; the other two leave write-back as it was.
    save.writeback_blocked = 1;
    save.writeback_reason = line;
  } else {
    return true;
  }
  if (error) *error = line;
  return false;
}

void import_done(CartridgeSave& save) {
  save.dirty = 0;
  save.writeback_blocked = 0;
  save.writeback_reason.clear();
}

}  // namespace

bool save_sram_import(CartridgeSave& save, const uint8_t* bytes, size_t length,
                      std::string* error) {
  if (!import_allowed(save, "SRAM", save.sram_present && !save.sram.empty(), save.sram.size(),
                      bytes, length, error))
    return false;
  // Filling first leaves 0xFF past the end of a short image: after 512 bytes, offset 512 onwards
  // reads as erased.
  std::fill(save.sram.begin(), save.sram.end(), uint8_t(0xFF));
  if (length) std::memcpy(save.sram.data(), bytes, length);
  import_done(save);
  return true;
}

bool save_eeprom_import(CartridgeSave& save, const uint8_t* bytes, size_t length,
                        std::string* error) {
  // The clamp keeps the copy inside the fixed eeprom array.
  const uint64_t size = save.eeprom_size <= kEepromCapacity ? save.eeprom_size : kEepromCapacity;
  if (!import_allowed(save, "EEPROM", save.eeprom_present, size, bytes, length, error))
    return false;
  std::memset(save.eeprom, 0xFF, sizeof save.eeprom);
  if (length) std::memcpy(save.eeprom, bytes, length);
  eeprom_clear_request(save);
  import_done(save);
  return true;
}

bool save_flash_import(CartridgeSave& save, const uint8_t* bytes, size_t length,
                       std::string* error) {
  if (!import_allowed(save, "flash", save.flash_present && !save.flash.empty(),
                      save.flash.size(), bytes, length, error))
    return false;
  std::fill(save.flash.begin(), save.flash.end(), uint8_t(0xFF));
  if (length) std::memcpy(save.flash.data(), bytes, length);
  save.flash_state = 0;
  save.flash_bank = 0;
  import_done(save);
  return true;
}

std::vector<uint8_t> save_sram_export(const CartridgeSave& save) {
  if (!save.sram_present) return {};
  return save.sram;
}

std::vector<uint8_t> save_eeprom_export(const CartridgeSave& save) {
  if (!save.eeprom_present) return {};
  const uint64_t size = save.eeprom_size <= kEepromCapacity ? save.eeprom_size : kEepromCapacity;
  // Copies only the configured size, which may be less than the array holds.
  return std::vector<uint8_t>(save.eeprom, save.eeprom + size);
}

std::vector<uint8_t> save_flash_export(const CartridgeSave& save) {
  if (!save.flash_present) return {};
  return save.flash;
}

// The exports do not consult this flag, so callers must ask before overwriting a save file.
bool save_writeback_allowed(const CartridgeSave& save) { return save.writeback_blocked == 0; }

void save_release_writeback(CartridgeSave& save) {
  save.writeback_blocked = 0;
  save.writeback_reason.clear();
}

}  // namespace gba
