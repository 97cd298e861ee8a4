// A synthetic 8 MiB ROM with a fixed seed and its SHA-1, shared by the launcher tests and
// the launcher test host (which expects that digest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/digest.h"

namespace launcher_test {

inline std::vector<uint8_t> synthetic_rom(size_t size = 8u << 20, uint32_t seed = 1) {
  std::vector<uint8_t> rom(size);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    rom[i] = uint8_t(x >> 24);
  }
  return rom;
}

inline std::string sha1_hex(const std::vector<uint8_t>& bytes) {
  uint8_t digest[20];
  common::sha1(bytes.data(), bytes.size(), digest);
  return common::to_hex(digest, 20);
}

}  // namespace launcher_test
