// Stand-in BIOS and ROM images with known contents, for exercising the game shell's checks
// without the retail dumps. The shell probe accepts exactly these; tests write them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/digest.h"

namespace shell_test_identity {

inline std::vector<uint8_t> bios_image() {
  std::vector<uint8_t> data(16384);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 7 + 3) ^ (i >> 8));
  return data;
}

// 8 MiB with the game code "KW7E" in the header.
inline std::vector<uint8_t> rom_image() {
  std::vector<uint8_t> data(8u * 1024 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 13 + 5) ^ (i >> 11));
  std::memcpy(data.data() + 0xAC, "KW7E", 4);
  return data;
}

inline std::string sha1_hex(const std::vector<uint8_t>& data) {
  uint8_t digest[20];
  common::sha1(data.data(), data.size(), digest);
  return common::to_hex(digest, sizeof digest);
}

}  // namespace shell_test_identity
