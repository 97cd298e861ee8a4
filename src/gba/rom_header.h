// The parsed cartridge header and the save memory the game was built for, found by the
// save library's identification text in the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gba {

enum SaveTypeCode : uint32_t {
  kSaveTypeUnknown = 0,
  kSaveTypeSram = 1,
  kSaveTypeFlash64 = 2,
  kSaveTypeFlash128 = 3,
  kSaveTypeEeprom = 4,
};

constexpr size_t kRomHeaderSize = 0xC0;

struct RomHeader {
  uint32_t entry_word = 0;
  uint32_t entry_address = 0;
  bool entry_ok = false;
  std::string title;
  std::string game_code;
  std::string maker_code;
  uint8_t fixed_byte = 0;
  uint8_t unit_code = 0;
  uint8_t version = 0;
  uint8_t complement = 0;
  uint8_t complement_computed = 0;
  bool complement_ok = false;
  bool logo_plausible = false;
  uint32_t save_type = kSaveTypeUnknown;
  uint32_t save_id_offset = 0;
  std::string save_id;
  bool ok = false;
  std::string error;
};

RomHeader rom_header_parse(const uint8_t* image, size_t size);
const char* save_type_name(uint32_t code);

// The runtime's digest names, over the common implementation.
uint8_t* sha1_digest(uint8_t out[20], const void* data, size_t length);
std::string sha1_to_hex(const uint8_t digest[20]);
uint32_t crc32_compute(const void* data, size_t length);

}  // namespace gba
