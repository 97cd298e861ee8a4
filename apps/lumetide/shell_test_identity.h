// Stand-in BIOS and ROM images with known contents, for exercising the game shell's checks
// and a whole play session without the retail dumps. The probes accept exactly these; tests
// write them. Both run: the BIOS's reset vector jumps to the cartridge, whose code enters
// System mode with interrupts masked and spins, so frames go by as on a game's idle loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/digest.h"

namespace shell_test_identity {

inline void put_word(std::vector<uint8_t>& data, size_t offset, uint32_t word) {
  for (int i = 0; i < 4; ++i) data[offset + size_t(i)] = uint8_t(word >> (8 * i));
}

// 16 KiB of filler whose reset vector is MOV PC, #0x08000000.
inline std::vector<uint8_t> bios_image() {
  std::vector<uint8_t> data(16384);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 7 + 3) ^ (i >> 8));
  put_word(data, 0x00, 0xE3A0F302u);
  return data;
}

// 8 MiB of filler with a valid header (game code "KW7E") and a short program after it.
inline std::vector<uint8_t> rom_image() {
  std::vector<uint8_t> data(8u * 1024 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 13 + 5) ^ (i >> 11));
  put_word(data, 0x00, 0xEA00002Eu);  // B 0x080000C0
  std::memset(data.data() + 0xA0, 0, 0x20);
  std::memcpy(data.data() + 0xA0, "LUMETIDE TEST", 13);
  std::memcpy(data.data() + 0xAC, "KW7E", 4);
  data[0xB2] = 0x96;  // fixed value
  data[0xB3] = 0x00;  // main unit
  put_word(data, 0xC0, 0xE321F0DFu);  // MSR CPSR_c, #0xDF: System mode, IRQ and FIQ masked
  put_word(data, 0xC4, 0xEAFFFFFEu);  // B . at 0x080000C4
  return data;
}

inline std::string sha1_hex(const std::vector<uint8_t>& data) {
  uint8_t digest[20];
  common::sha1(data.data(), data.size(), digest);
  return common::to_hex(digest, sizeof digest);
}

}  // namespace shell_test_identity
