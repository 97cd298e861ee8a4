/*
 * Settles which save type and size a run gets. Names are parsed into type codes, then
 * resolve_save_config takes the type from one source, fills in a size and refuses a pair that
 * save_type_accepts_size rejects. The default sizes, the accepted sizes and the message text are
 * separate switches over the same codes, so they must change together.
 */
#include "session/config/save_type.h"

#include "common/text.h"
#include "gba/rom_header.h"
#include "session/config/cli.h"

namespace velmora {

namespace {

const char* accepted_sizes_text(uint32_t type) {
  switch (type) {
    case gba::kSaveTypeSram: return "32768";
    case gba::kSaveTypeFlash64: return "65536";
    case gba::kSaveTypeFlash128: return "131072";
    case gba::kSaveTypeEeprom: return "512 or 8192";
    default: return "0";
  }
}

struct SaveTypeName {
  const char* name;
  uint32_t code;
};
// The names count bits and the codes bytes: flash512 is 512 Kbit, so 65536 bytes, and flash1m is 1
// Mbit, so 131072 bytes.
constexpr SaveTypeName kSaveTypeNames[] = {
    {"sram", gba::kSaveTypeSram},
    {"eeprom", gba::kSaveTypeEeprom},
    {"flash512", gba::kSaveTypeFlash64},
    {"flash1m", gba::kSaveTypeFlash128},
};

}  // namespace

bool parse_save_type(const char* text, size_t length, uint32_t* out) {
  if (!text || !out) return false;
  const std::string name = common::lower_ascii(std::string(text, length));
  for (const SaveTypeName& known : kSaveTypeNames)
    if (name == known.name) {
      *out = known.code;
      return true;
    }
  return false;
}

const char* save_type_name(uint32_t type) {
  for (const SaveTypeName& known : kSaveTypeNames)
    if (known.code == type) return known.name;
  return "";
}

uint64_t save_type_default_size(uint32_t type) {
  switch (type) {
    case gba::kSaveTypeSram: return 32768;
    case gba::kSaveTypeFlash64: return 65536;
    case gba::kSaveTypeFlash128: return 131072;
    // Both 512 and 8192 are accepted; the larger is assumed, so a 512-byte EEPROM needs a
    // configured size.
    case gba::kSaveTypeEeprom: return 8192;
    default: return 0;
  }
}

bool save_type_accepts_size(uint32_t type, uint64_t size) {
  switch (type) {
    // Size 0 is also this type's default, so an unknown type still resolves when no size is
    // configured.
    case gba::kSaveTypeUnknown: return size == 0;
    case gba::kSaveTypeSram: return size == 32768;
    case gba::kSaveTypeFlash64: return size == 65536;
    case gba::kSaveTypeFlash128: return size == 131072;
    case gba::kSaveTypeEeprom: return size == 512 || size == 8192;
    default: return false;
  }
}

const char* save_config_source_name(uint32_t source) {
  switch (source) {
    case kSaveSourceRomSignature: return "rom-signature";
    case kSaveSourceGameConfig: return "game-config";
    case kSaveSourceEnvironment: return "environment";
    default: return "unknown";
  }
}

bool resolve_save_config(uint32_t detected, std::optional<uint32_t> configured_type,
                         uint64_t configured_size, const std::optional<std::string>& env_value,
                         SaveConfig* out, std::string* error) {
  if (!out) {
    if (error) *error = "save configuration output is null";
    return false;
  }
  uint32_t type;
  uint32_t source;
  if (env_value) {
    // A variable that is set but unreadable, even an empty one, fails the call instead of falling
    // back to the configuration.
    if (!parse_save_type(*env_value, &type)) {
      if (error)
        *error = "unknown VELMORA_SAVE_TYPE=\"" + *env_value +
                 "\" (expected sram|eeprom|flash512|flash1m)";
      return false;
    }
    source = kSaveSourceEnvironment;
  } else if (configured_type) {
    type = *configured_type;
    source = kSaveSourceGameConfig;
  } else {
    type = detected;
    source = kSaveSourceRomSignature;
  }
  // The configured size applies whichever source gave the type: sram from the environment with
  // 8192 configured fails the check below.
  const uint64_t size = configured_size != 0 ? configured_size : save_type_default_size(type);
  if (!save_type_accepts_size(type, size)) {
    if (error)
      *error = "save size " + std::to_string(size) + " is incompatible with " +
               gba::save_type_name(type) + " (expected " + accepted_sizes_text(type) + ")";
    return false;
  }
  // Written only after every check, so a failed call leaves the caller's structure as it was.
  out->type = type;
  out->size = size;
  out->source = source;
  return true;
}

}  // namespace velmora
