// Synthetic video state for compositor tests: registers, VRAM, OAM and palette filled by the
// test, lines composed straight from them, pixels read back as RGB888.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "gba/ppu.h"

namespace ppu_test {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// 5-bit channel to the 8-bit value the compositor writes.
constexpr uint8_t expand(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }
constexpr uint16_t bgr(uint32_t r, uint32_t g, uint32_t b) {
  return uint16_t(r | (g << 5) | (b << 10));
}
constexpr Rgb rgb_of(uint16_t c) {
  return Rgb{expand(c & 31), expand((c >> 5) & 31), expand((c >> 10) & 31)};
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

struct Video {
  std::vector<uint8_t> regs = std::vector<uint8_t>(0x400, 0);
  std::vector<uint8_t> vram = std::vector<uint8_t>(gba::kPpuVramBytes, 0);
  std::vector<uint8_t> oam = std::vector<uint8_t>(gba::kPpuOamBytes, 0);
  std::vector<uint8_t> palette = std::vector<uint8_t>(gba::kPpuPaletteBytes, 0);

  void reg16(uint32_t off, uint16_t v) {
    regs[off] = uint8_t(v);
    regs[off + 1] = uint8_t(v >> 8);
  }
  void reg32(uint32_t off, uint32_t v) {
    reg16(off, uint16_t(v));
    reg16(off + 2, uint16_t(v >> 16));
  }
  uint16_t dispcnt() const { return uint16_t(regs[0] | (regs[1] << 8)); }
  void dispcnt(uint16_t v) { reg16(0, v); }

  void bg_pal(uint32_t index, uint16_t colour) { put16(palette, 2 * index, colour); }
  void obj_pal(uint32_t index, uint16_t colour) { put16(palette, 0x200 + 2 * index, colour); }
  void vram16(uint32_t addr, uint16_t v) { put16(vram, addr, v); }

  // 4-bit tile: every texel row given as 8 nibbles, left to right.
  void tile4(uint32_t addr, const uint8_t (&texels)[8][8]) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; x += 2)
        vram[addr + y * 4 + x / 2] = uint8_t(texels[y][x] | (texels[y][x + 1] << 4));
  }
  void tile4_solid(uint32_t addr, uint8_t index) {
    std::memset(&vram[addr], index | (index << 4), 32);
  }
  void tile8_solid(uint32_t addr, uint8_t index) { std::memset(&vram[addr], index, 64); }

  // Text map entry (screen base in bytes, 32x32 block layout).
  void map_entry(uint32_t screen_base, uint32_t tx, uint32_t ty, uint16_t entry) {
    const uint32_t block = (ty / 32) * 2 + (tx / 32);  // for 512-wide maps
    vram16(screen_base + 2 * (block * 1024 + (ty % 32) * 32 + (tx % 32)), entry);
  }
  void fill_map(uint32_t screen_base, uint32_t blocks, uint16_t entry) {
    for (uint32_t i = 0; i < blocks * 1024; ++i) vram16(screen_base + 2 * i, entry);
  }

  void obj(int k, uint16_t a0, uint16_t a1, uint16_t a2) {
    put16(oam, 8 * k, a0);
    put16(oam, 8 * k + 2, a1);
    put16(oam, 8 * k + 4, a2);
  }
  void obj_affine(int group, int16_t pa, int16_t pb, int16_t pc, int16_t pd) {
    put16(oam, 32 * group + 6, uint16_t(pa));
    put16(oam, 32 * group + 14, uint16_t(pb));
    put16(oam, 32 * group + 22, uint16_t(pc));
    put16(oam, 32 * group + 30, uint16_t(pd));
  }
  // Every OAM entry hidden (regular, disable bit set).
  void hide_all_objects() {
    for (int k = 0; k < 128; ++k) obj(k, 0x0200, 0, 0);
  }

  // One native line, 240 pixels.
  std::vector<Rgb> line(uint32_t y) const {
    std::vector<uint8_t> buf(gba::kPpuNativeFrameBytes, 0xAB);
    gba::ppu_compose_line(buf.data(), y, dispcnt(), regs.data(), vram.data(), oam.data(),
                          palette.data());
    return pixels(buf.data() + size_t(y) * 720, 240);
  }

  // One widened row of `width` pixels with the native picture at column `left`.
  std::vector<Rgb> wide_line(int32_t row, uint32_t width, uint32_t left) const {
    // Rows above the native picture are given a top margin that puts them at buffer row 0.
    const uint32_t top = row < 0 ? uint32_t(-row) : 0;
    const size_t at = size_t(row + int32_t(top));
    std::vector<uint8_t> buf((at + 1) * width * 3, 0xAB);
    gba::ppu_compose_line_wide(buf.data(), row, dispcnt(), regs.data(), vram.data(), oam.data(),
                               palette.data(), width, left, top);
    return pixels(buf.data() + at * width * 3, width);
  }

  static std::vector<Rgb> pixels(const uint8_t* p, uint32_t n) {
    std::vector<Rgb> out(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = Rgb{p[3 * i], p[3 * i + 1], p[3 * i + 2]};
    return out;
  }

 private:
  static void put16(std::vector<uint8_t>& mem, uint32_t addr, uint16_t v) {
    mem[addr] = uint8_t(v);
    mem[addr + 1] = uint8_t(v >> 8);
  }
};

}  // namespace ppu_test
