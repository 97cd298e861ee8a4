// A plain guest bus for unit tests: the console's RAM regions as flat byte arrays with
// their mirrors, a 1 KiB I/O page and a cartridge window, no side effects. Counts reads.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gba/cpu_bus.h"

namespace test_support {

// Every access ends in at(), which turns a guest address into a pointer to one host byte, or null
// where nothing is mapped. get and put build little-endian values from such bytes, and the bus
// overrides are thin wrappers over them. A null byte reads as 0 and swallows writes. Only the read
// overrides raise `reads`, so a test can inspect memory through get without disturbing the count.
class FlatBus : public armv4t::Bus {
 public:
  FlatBus() : bios(0x4000), ewram(0x40000), iwram(0x8000), io(0x400), palette(0x400),
              vram(0x18000), oam(0x400), rom(0x200000) {}

  std::vector<uint8_t> bios, ewram, iwram, io, palette, vram, oam, rom;
  uint64_t reads = 0;

  // The top address byte picks the region and the mask folds mirrors: 0x03008000 lands on
  // iwram[0]. Video RAM repeats every 0x20000, but offsets from 0x18000 up in each repeat are
  // unmapped.
  uint8_t* at(uint32_t a) {
    switch (a >> 24) {
      case 0x00: return a < 0x4000 ? &bios[a] : nullptr;
      case 0x02: return &ewram[a & 0x3FFFF];
      case 0x03: return &iwram[a & 0x7FFF];
      case 0x04: return (a & 0xFFFFFF) < 0x400 ? &io[a & 0x3FF] : nullptr;
      case 0x05: return &palette[a & 0x3FF];
      case 0x06: return (a & 0x1FFFF) < 0x18000 ? &vram[a & 0x1FFFF] : nullptr;
      case 0x07: return &oam[a & 0x3FF];
      case 0x08: case 0x09: return (a & 0x1FFFFFF) < rom.size() ? &rom[a & 0x1FFFFFF] : nullptr;
      default: return nullptr;
    }
  }
  template <typename T>
  T get(uint32_t a) {
    T v = 0;
    // Each byte is looked up separately, so unaligned addresses work and a 32-bit read at
    // 0x03007FFE takes its last two bytes from the start of iwram.
    for (unsigned i = 0; i < sizeof(T); ++i) {
      const uint8_t* p = at(a + i);
      v |= T(T(p ? *p : 0) << (8 * i));
    }
    return v;
  }
  template <typename T>
  void put(uint32_t a, T v) {
    for (unsigned i = 0; i < sizeof(T); ++i)
      if (uint8_t* p = at(a + i)) *p = uint8_t(v >> (8 * i));
  }
  void put_bytes(uint32_t a, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) put<uint8_t>(a + uint32_t(i), bytes[i]);
  }

  uint8_t read8(uint32_t a) override { ++reads; return get<uint8_t>(a); }
  uint16_t read16(uint32_t a) override { ++reads; return get<uint16_t>(a); }
  uint32_t read32(uint32_t a) override { ++reads; return get<uint32_t>(a); }
  void write8(uint32_t a, uint8_t v) override { put(a, v); }
  void write16(uint32_t a, uint16_t v) override { put(a, v); }
  void write32(uint32_t a, uint32_t v) override { put(a, v); }
  uint32_t access_cycles(uint32_t, uint8_t, bool) override { return 1; }
};

}  // namespace test_support
