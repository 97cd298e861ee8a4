// Page mapper for cartridge images larger than the 32 MiB window. When enabled, the first
// 8 KiB of the window is 16 pages of 512 bytes, each pointing anywhere in the image; the
// game moves them through four registers in ROM space. Every cartridge read goes through
// mapper_translate, which also bounds-checks against the image when the mapper is off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/snapshot.h"

namespace gba {

constexpr uint32_t kMapperPageSize = 512;
constexpr uint32_t kMapperAperture = 8192;
constexpr uint32_t kMapperPages = 16;
constexpr size_t kMapperSnapshotSize = 97;

struct RomMapper {
  uint8_t enabled = 0;
  uint64_t rom_size = 0;
  uint32_t command = 0;      // register 0: last command written
  uint32_t source = 0;       // register 1: image offset to map (26 bits)
  uint32_t window = 0;       // register 2: offset inside the first 8 KiB (23 bits stored)
  uint32_t length = 0;       // register 3, in bytes (the guest writes 512-byte units)
  uint32_t apply_count = 0;  // successful mappings
  uint32_t high_water = 0;   // largest source + length mapped; 0xFFFFFFFF on overflow
  uint32_t pages[kMapperPages] = {};
};

// Clears every field and disables the mapper (the state of a fresh bus).
void mapper_clear(RomMapper& m);
// Enables the mapper for an image above 32 MiB whose game code starts with 'M', then resets.
void mapper_configure(RomMapper& m, const uint8_t* image, uint64_t size);
void mapper_reset(RomMapper& m);
// True for the register addresses 0x?8800100-0x?88001FF of every ROM mirror.
bool mapper_is_register(uint32_t address);
void mapper_write16(RomMapper& m, uint32_t address, uint16_t value);
void mapper_write32(RomMapper& m, uint32_t address, uint32_t value);
// Image offset of a read of `length` bytes at window offset `offset`; false when it does
// not lie inside the image (or length is 0).
// On every cartridge read: kept inline.
inline bool mapper_translate(const RomMapper& m, uint64_t offset, uint64_t length, uint64_t* out) {
  if (length == 0) return false;
  if (m.enabled && offset < kMapperAperture) {
    // Only the start is translated: a read crossing a page boundary reads on from there.
    offset = uint64_t(m.pages[offset / kMapperPageSize]) + offset % kMapperPageSize;
  }
  if (offset > m.rom_size || length > m.rom_size - offset) return false;
  *out = offset;
  return true;
}

// Save-state part (97 bytes inside the bus payload).
// Every field of the mapper's part in payload order, for a pass in any direction.
void mapper_snapshot_fields(velmora::SnapshotPass& p, RomMapper& m);
void mapper_snapshot_write(const RomMapper& m, velmora::SnapshotBytes& out);
// Checks a stored part without touching any mapper: exact size and field ranges.
bool mapper_snapshot_check(const uint8_t* data, size_t size, std::string* error);
// Restores from the reader. The saved pages stay active only when the saved image size
// equals the current one and exceeds 32 MiB; otherwise the mapper is disabled and reset.
void mapper_snapshot_read(RomMapper& m, velmora::SnapshotReader& r);

}  // namespace gba
