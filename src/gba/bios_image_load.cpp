#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/digest.h"
#include "common/file_io.h"
#include "gba/bios_image.h"
#include "gba/bios_image_load.h"

namespace gba {

bool bios_image_load(BiosImage* image, const std::string& path, const std::string& expected_sha1,
                     std::string* error_out) {
  image->loaded = false;
  image->sha1.clear();
  auto fail = [&](const std::string& why) {
    if (error_out) *error_out = why;
    return false;
  };
  // A folder opens as a stream too and then "measures" LONG_MAX bytes: ask the file system.
  const std::string unreadable = common::file_unreadable_reason(path);
  if (!unreadable.empty()) return fail("open failed: " + path + " (" + unreadable + ")");
  uint64_t size = 0;
  if (!common::regular_file_size(path, size)) return fail("open failed: " + path);
  if (size != kBiosSize)
    return fail("BIOS size mismatch: expected " + std::to_string(kBiosSize) + " bytes, got " + std::to_string(size));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail("open failed: " + path + " (" + std::strerror(errno) + ")");
  // Read into a scratch buffer first so a short read leaves the image's data as it was.
  uint8_t buffer[kBiosSize];
  const size_t got = std::fread(buffer, 1, kBiosSize, f);
  std::fclose(f);
  if (got != kBiosSize) return fail("short read from BIOS file: " + path);
  std::memcpy(image->data, buffer, kBiosSize);
  uint8_t digest[20];
  common::sha1(image->data, kBiosSize, digest);
  image->sha1 = common::to_hex(digest, 20);
  if (expected_sha1.empty() || image->sha1 == expected_sha1) {
    image->loaded = true;
    return true;
  }
  return fail("BIOS SHA-1 mismatch: got " + image->sha1 + " expected " + expected_sha1);
}

}  // namespace gba
