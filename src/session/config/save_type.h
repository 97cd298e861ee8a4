// Which battery-save chip the cartridge gets, and how large: the environment beats the
// per-game configuration, which beats the signature found in the ROM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

enum SaveConfigSource : uint32_t {
  kSaveSourceRomSignature = 0,
  kSaveSourceGameConfig = 1,
  kSaveSourceEnvironment = 2,
};

struct SaveConfig {
  uint32_t type = 0;  // gba::SaveTypeCode
  uint64_t size = 0;
  uint32_t source = kSaveSourceRomSignature;
};

// "sram", "eeprom", "flash512", "flash1m" in any letter case, nothing around them.
bool parse_save_type(const char* text, size_t length, uint32_t* out);
inline bool parse_save_type(const std::string& text, uint32_t* out) {
  return parse_save_type(text.data(), text.size(), out);
}
// The name parse_save_type reads as the type ("sram", ...); "" for any other code.
const char* save_type_name(uint32_t type);

uint64_t save_type_default_size(uint32_t type);
bool save_type_accepts_size(uint32_t type, uint64_t size);
const char* save_config_source_name(uint32_t source);

// env_value is the value of VELMORA_SAVE_TYPE, nullopt when the variable is not set.
bool resolve_save_config(uint32_t detected, std::optional<uint32_t> configured_type,
                         uint64_t configured_size, const std::optional<std::string>& env_value,
                         SaveConfig* out, std::string* error);

}  // namespace velmora
