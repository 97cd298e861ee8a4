// A console-like guest bus for running programs on the interpreter alone: BIOS, EWRAM,
// IWRAM, I/O as plain bytes, palette, VRAM, OAM, cartridge ROM with its mirrors and SRAM.
// Time is what the runner reports through tick(); it drives only the display status and
// line counter, which programs poll to wait for VBlank. Large: always created on the heap.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gba/cpu_bus.h"

namespace armv4t_test {

class TestBus final : public armv4t::Bus {
 public:
  static constexpr uint32_t kBiosSize = 16 * 1024;
  static constexpr uint32_t kEwramSize = 256 * 1024;
  static constexpr uint32_t kIwramSize = 32 * 1024;
  static constexpr uint32_t kIoSize = 1024;
  static constexpr uint32_t kPaletteSize = 1024;
  static constexpr uint32_t kVramSize = 96 * 1024;
  static constexpr uint32_t kOamSize = 1024;
  static constexpr uint32_t kRomMax = 32 * 1024 * 1024;
  static constexpr uint32_t kSramSize = 64 * 1024;

  uint8_t bios[kBiosSize] = {};
  uint8_t ewram[kEwramSize] = {};
  uint8_t iwram[kIwramSize] = {};
  uint8_t io[kIoSize] = {};
  uint8_t palette[kPaletteSize] = {};
  uint8_t vram[kVramSize] = {};
  uint8_t oam[kOamSize] = {};
  uint8_t sram[kSramSize] = {};
  std::vector<uint8_t> rom;  // at most kRomMax bytes

  TestBus() {
    io[0x130] = 0xFF;  // KEYINPUT: no key pressed (active low)
    io[0x131] = 0x03;
  }

  // Loads a cartridge image; false (leaving the bus unchanged) when empty or oversize.
  bool load_rom(const std::vector<uint8_t>& image) {
    if (image.empty() || image.size() > kRomMax) return false;
    rom = image;
    // Pad to a word so every aligned read inside the image is whole.
    while (rom.size() % 4) rom.push_back(0);
    return true;
  }
  bool load_bios(const std::vector<uint8_t>& image) {
    if (image.empty() || image.size() > kBiosSize) return false;
    std::memset(bios, 0, sizeof bios);
    std::memcpy(bios, image.data(), image.size());
    return true;
  }

  // Guest cycles since power-on; the display status and VCOUNT follow it.
  uint64_t clock = 0;
  void tick(uint32_t cycles) { clock += cycles; }

  uint8_t read8(uint32_t a) override {
    refresh_display_status(a);
    uint32_t v = 0;
    const uint8_t* p = locate(a, 1);
    if (p) v = *p;
    return static_cast<uint8_t>(v);
  }
  uint16_t read16(uint32_t a) override {
    refresh_display_status(a);
    const uint8_t* p = locate(a, 2);
    uint16_t v = 0;
    if (p) std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t read32(uint32_t a) override {
    refresh_display_status(a);
    const uint8_t* p = locate(a, 4);
    uint32_t v = 0;
    if (p) std::memcpy(&v, p, 4);
    return v;
  }
  void write8(uint32_t a, uint8_t v) override {
    const uint32_t region = a >> 24;
    if (region == 0x05 || region == 0x06) {
      // Byte writes to palette and VRAM store the byte in both halves of the halfword.
      write16(a & ~1u, static_cast<uint16_t>(v | (v << 8)));
      return;
    }
    if (region == 0x07) return;  // OAM ignores byte writes
    if (uint8_t* p = locate_writable(a, 1)) *p = v;
  }
  void write16(uint32_t a, uint16_t v) override {
    if (uint8_t* p = locate_writable(a, 2)) std::memcpy(p, &v, 2);
  }
  void write32(uint32_t a, uint32_t v) override {
    if (uint8_t* p = locate_writable(a, 4)) std::memcpy(p, &v, 4);
  }
  uint32_t access_cycles(uint32_t address, uint8_t width, bool sequential) override {
    const uint32_t region = address >> 24;
    if (region >= 0x08 && region <= 0x0D) return (width == 4 ? 2u : 1u) + (sequential ? 1u : 3u);
    if (region == 0x02) return width == 4 ? 5u : 2u;
    return 0;
  }

 private:
  // DISPSTAT flags (VBlank, HBlank, VCount match) and VCOUNT from the clock: 1232 cycles a
  // line, 228 lines, VBlank on lines 160-226, HBlank after cycle 960 of a line.
  void refresh_display_status(uint32_t a) {
    if ((a >> 24) != 0x04 || (a & 0x00FFFFFF) >= 8) return;
    const uint32_t line = static_cast<uint32_t>((clock / 1232) % 228);
    const uint32_t dot = static_cast<uint32_t>(clock % 1232);
    uint8_t status = static_cast<uint8_t>(io[4] & 0xF8);
    if (line >= 160 && line <= 226) status |= 1;
    if (dot >= 960) status |= 2;
    if (line == io[5]) status |= 4;
    io[4] = status;
    io[6] = static_cast<uint8_t>(line);
    io[7] = 0;
  }

  // Host pointer of an aligned access of `width` bytes, or null for unmapped space.
  uint8_t* locate(uint32_t a, uint32_t width) {
    a &= ~(width - 1);
    switch (a >> 24) {
      case 0x00: return a < kBiosSize ? bios + a : nullptr;
      case 0x02: return ewram + (a & (kEwramSize - 1));
      case 0x03: return iwram + (a & (kIwramSize - 1));
      case 0x04: return (a & 0x00FFFFFF) < kIoSize ? io + (a & 0x00FFFFFF) : nullptr;
      case 0x05: return palette + (a & (kPaletteSize - 1));
      case 0x06: {
        uint32_t off = a & 0x1FFFF;
        if (off >= 0x18000) off -= 0x8000;
        return vram + off;
      }
      case 0x07: return oam + (a & (kOamSize - 1));
      case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: {
        const uint32_t off = a & (kRomMax - 1);
        return off + width <= rom.size() ? rom.data() + off : nullptr;
      }
      case 0x0E: case 0x0F: return sram + (a & (kSramSize - 1));
      default: return nullptr;
    }
  }
  uint8_t* locate_writable(uint32_t a, uint32_t width) {
    const uint32_t region = a >> 24;
    if (region == 0x00 || (region >= 0x08 && region <= 0x0D)) return nullptr;
    return locate(a, width);
  }
};

inline std::unique_ptr<TestBus> make_test_bus() { return std::make_unique<TestBus>(); }

}  // namespace armv4t_test
