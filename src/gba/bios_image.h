// The console's 16 KiB BIOS as the bus and the runtime read it. Loading and the identity
// check live beside this record in their own file; here are the record and its reads.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace gba {

constexpr uint32_t kBiosSize = 16384;

struct BiosImage {
  bool loaded = false;            // the data passed every check of the last load
  uint8_t data[kBiosSize] = {};   // the BIOS bytes; zero before a successful read
  std::string sha1;               // 40 lower-case hex digits; empty until a read succeeded
};

inline void bios_image_init(BiosImage* image) {
  image->loaded = false;
  std::memset(image->data, 0, sizeof image->data);
  image->sha1.clear();
}

inline void bios_image_destroy(BiosImage* image) {
  image->loaded = false;
  image->sha1.clear();
  image->sha1.shrink_to_fit();
}

// Little-endian reads at any alignment; 0 when nothing is loaded or the access does not lie
// entirely inside the 16 KiB.
inline uint8_t bios_image_read8(const BiosImage* image, uint32_t offset) {
  if (!image || !image->loaded || offset >= kBiosSize) return 0;
  return image->data[offset];
}

inline uint16_t bios_image_read16(const BiosImage* image, uint32_t offset) {
  if (!image || !image->loaded || offset >= kBiosSize - 1) return 0;
  return uint16_t(image->data[offset] | (image->data[offset + 1] << 8));
}

inline uint32_t bios_image_read32(const BiosImage* image, uint32_t offset) {
  if (!image || !image->loaded || offset >= kBiosSize - 3) return 0;
  return uint32_t(image->data[offset]) | (uint32_t(image->data[offset + 1]) << 8) |
         (uint32_t(image->data[offset + 2]) << 16) | (uint32_t(image->data[offset + 3]) << 24);
}

}  // namespace gba
