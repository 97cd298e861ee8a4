// Cost of composing whole frames in busy scenes: four text backgrounds, two affine
// backgrounds, windows, the widened view, each with 128 objects and colour effects. Most
// scenes are filled with noise (every texel, map entry and flip random), the worst case for
// the compositor; one holds content shaped like a game's.
// Prints one line per scene: microseconds per frame through the scanline path (with timing
// and latching, as the scheduler drives it), through it again for a picture that stays the
// same (whose lines are kept from the frame before) and through ppu_render_frame.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gba/ppu.h"
#include "gba/widescreen.h"

namespace {

struct Video {
  std::vector<uint8_t> regs = std::vector<uint8_t>(0x400, 0);
  std::vector<uint8_t> vram = std::vector<uint8_t>(gba::kPpuVramBytes, 0);
  std::vector<uint8_t> oam = std::vector<uint8_t>(gba::kPpuOamBytes, 0);
  std::vector<uint8_t> palette = std::vector<uint8_t>(gba::kPpuPaletteBytes, 0);
  void reg16(uint32_t off, uint16_t v) {
    regs[off] = uint8_t(v);
    regs[off + 1] = uint8_t(v >> 8);
  }
  void put16(std::vector<uint8_t>& m, uint32_t off, uint16_t v) {
    m[off] = uint8_t(v);
    m[off + 1] = uint8_t(v >> 8);
  }
  uint16_t dispcnt() const { return uint16_t(regs[0] | (regs[1] << 8)); }
};

uint32_t g_seed = 12345;
uint32_t rnd() {
  g_seed = g_seed * 1103515245u + 12345u;
  return g_seed >> 8;
}

// Random tile data (about one texel in eight transparent), palettes, and 128 objects of mixed
// sizes spread over the screen, a quarter of them semi-transparent, a few affine.
void common_fill(Video& v) {
  for (uint32_t i = 0; i < 0x10000; ++i) v.vram[i] = uint8_t(rnd());
  for (uint32_t i = 0x10000; i < 0x18000; ++i) {
    uint8_t b = uint8_t(rnd());
    if ((b & 0x0F) == 0) b |= 1;
    v.vram[i] = b;
  }
  for (uint32_t i = 0; i < 512; ++i) v.put16(v.palette, 2 * i, uint16_t(rnd() & 0xFFFF));
  for (int k = 0; k < 128; ++k) {
    const uint32_t shape = rnd() % 3, size = 1 + rnd() % 2;
    const uint32_t mode = (k % 4 == 0) ? 1 : 0;
    const bool affine = k % 16 == 0;
    uint16_t a0 = uint16_t((rnd() % 160) | (mode << 10) | (shape << 14));
    uint16_t a1 = uint16_t((rnd() % 240) | (size << 14));
    if (affine) {
      a0 |= 0x0300;  // affine, double size
      a1 = uint16_t((a1 & ~0x3E00) | ((k / 16) << 9));
    }
    const uint16_t a2 = uint16_t((512 + rnd() % 256) | ((rnd() % 4) << 10) | ((rnd() % 16) << 12));
    v.put16(v.oam, 8 * k, a0);
    v.put16(v.oam, 8 * k + 2, a1);
    v.put16(v.oam, 8 * k + 4, a2);
  }
  for (int g = 0; g < 8; ++g) {  // rotation by about 30 degrees, scaled
    v.put16(v.oam, 32 * g + 6, 222);
    v.put16(v.oam, 32 * g + 14, uint16_t(-128));
    v.put16(v.oam, 32 * g + 22, 128);
    v.put16(v.oam, 32 * g + 30, 222);
  }
  // Map entries: tiles 0-511, random flips and banks.
  for (uint32_t i = 0; i < 4 * 2048; i += 2)
    v.put16(v.vram, 0xE000 + i, uint16_t(rnd() & 0xFDFF));
}

Video text_scene() {
  Video v;
  common_fill(v);
  for (int n = 0; n < 4; ++n) {
    // Screen blocks 28-31 (0xE000-0xFFFF), 16 colours, character base 0; BG3 256 colours.
    v.reg16(0x08 + 2 * n, uint16_t(((28 + n) << 8) | n | (n == 3 ? 0x80 : 0)));
    v.reg16(0x10 + 4 * n, uint16_t(13 * n + 5));
    v.reg16(0x12 + 4 * n, uint16_t(7 * n + 3));
  }
  v.reg16(0x50, 0x3E41);  // alpha: BG0 first, everything second
  v.reg16(0x52, 0x0A06);
  v.reg16(0x00, 0x1F40);  // mode 0, four backgrounds, objects, 1D mapping
  return v;
}

Video affine_scene() {
  Video v;
  common_fill(v);
  for (int n = 2; n < 4; ++n) {
    const uint32_t base = n == 2 ? 0x20 : 0x30;
    v.reg16(0x08 + 2 * n, uint16_t(((28 + 2 * (n - 2)) << 8) | (1 << 14) | 0x2000 | n));
    v.reg16(base, 236);
    v.reg16(base + 2, uint16_t(-98));
    v.reg16(base + 4, 98);
    v.reg16(base + 6, 236);
    v.regs[base + 8] = 0x40;
    v.regs[base + 12] = 0x20;
  }
  v.reg16(0x50, 0x3C44);  // alpha: BG2 first
  v.reg16(0x52, 0x0808);
  v.reg16(0x00, 0x1C42);  // mode 2, BG2, BG3, objects
  return v;
}

Video window_scene() {
  Video v = text_scene();
  for (int k = 0; k < 128; k += 8) v.oam[8 * k + 1] = uint8_t((v.oam[8 * k + 1] & 0xF3) | 0x08);
  v.reg16(0x40, (20 << 8) | 180);
  v.reg16(0x44, (10 << 8) | 120);
  v.reg16(0x42, (100 << 8) | 230);
  v.reg16(0x46, (60 << 8) | 150);
  v.reg16(0x48, 0x3F1F);
  v.reg16(0x4A, 0x3D37);
  v.reg16(0x50, 0x00BF);  // brighten everything
  v.reg16(0x54, 6);
  v.reg16(0x00, uint16_t(0x1F40 | 0xE000));
  return v;
}

// Content shaped like a game's: tiles of solid shapes with transparent areas, maps of runs of
// the same tiles, sprites with transparent borders. Same layers, objects and blending as the
// noise scene.
Video structured_text_scene() {
  Video v = text_scene();
  for (uint32_t t = 0; t < 512; ++t) {
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; x += 2) {
        uint8_t lo = 0, hi = 0;
        switch (t % 4) {
          case 0: break;                                  // blank
          case 1: lo = hi = uint8_t(1 + t % 15); break;   // solid
          case 2: lo = hi = y < 4 ? uint8_t(2 + t % 13) : 0; break;  // top half
          default: lo = uint8_t(1 + (x + y) % 3); hi = uint8_t(1 + (x + y + 1) % 3); break;
        }
        v.vram[t * 32 + y * 4 + x / 2] = uint8_t(lo | (hi << 4));
      }
    }
  }
  for (uint32_t i = 0; i < 4 * 1024; ++i) {
    const uint32_t x = i % 32, y = (i / 32) % 32, n = i / 1024;
    v.put16(v.vram, 0xE000 + 2 * i, uint16_t((x / 3 + y / 2 + n * 5) % 64 | ((n % 4) << 12)));
  }
  v.reg16(0x0E, uint16_t((31 << 8) | 3));  // BG3 16 colours like the rest
  // Sprites: a filled circle in each 32x32 block of object tiles.
  for (uint32_t t = 0; t < 1024; ++t)
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; x += 2) {
        auto inside = [&](uint32_t px) {
          const int dx = int((t % 4) * 8 + px) - 16, dy = int(((t / 4) % 4) * 8 + y) - 16;
          return dx * dx + dy * dy < 200;
        };
        const uint8_t lo = inside(x) ? uint8_t(1 + t % 15) : 0;
        const uint8_t hi = inside(x + 1) ? uint8_t(1 + t % 15) : 0;
        const uint32_t addr = 0x10000 + t * 32 + y * 4 + x / 2;
        if (addr < v.vram.size()) v.vram[addr] = uint8_t(lo | (hi << 4));
      }
  return v;
}

struct Figures {
  double scanline_us, kept_us, frame_us;
};

Figures measure(Video v, uint32_t left, uint32_t right, int frames) {
  auto ppu = std::make_unique<gba::GbaPpu>();
  gba::ppu_set_margins(*ppu, left, right, 0, 0);
  std::vector<uint8_t> out(gba::kPpuFrameBufferBytes);
  using clock = std::chrono::steady_clock;

  // Scanline path as the scheduler drives it: advance to each HBlank, render, complete.
  // `changing`: MOSAIC, which this compositor does not apply, changes every frame, so the
  // picture stays the same but no line can be kept.
  auto run_frames = [&](bool changing) {
    for (int f = 0; f < frames; ++f) {
      if (changing) v.reg16(0x4C, uint16_t(f));
      for (;;) {
        const uint32_t step = gba::ppu_cycles_until_event(*ppu);
        const gba::PpuEvents ev = gba::ppu_advance(*ppu, step, 0xFF);
        if (ev.hblank_start && ppu->vcount < 160)
          gba::ppu_render_scanline(*ppu, ppu->vcount, v.dispcnt(), v.regs.data(), v.vram.data(),
                                   v.oam.data(), v.palette.data());
        if (ev.vblank_start) gba::ppu_frame_complete(*ppu);
        if (ev.frame_end) break;
      }
    }
  };
  auto t0 = clock::now();
  run_frames(true);
  auto tk = clock::now();
  run_frames(false);
  auto t1 = clock::now();
  for (int f = 0; f < frames; ++f)
    gba::ppu_render_frame(*ppu, out.data(), v.dispcnt(), v.regs.data(), v.vram.data(),
                          v.oam.data(), v.palette.data());
  auto t2 = clock::now();
  const double us = 1e-3;
  return Figures{
      std::chrono::duration<double, std::nano>(tk - t0).count() * us / frames,
      std::chrono::duration<double, std::nano>(t1 - tk).count() * us / frames,
      std::chrono::duration<double, std::nano>(t2 - t1).count() * us / frames,
  };
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  // One scene by name (or "all"), e.g. for a profiler; "plain" measures the portable loops.
  const char* only = argc > 2 && std::strcmp(argv[2], "all") != 0 ? argv[2] : nullptr;
  const bool plain = argc > 3 && std::strcmp(argv[3], "plain") == 0;
  if (argc > 4 || (argc > 3 && !plain)) {
    std::fprintf(stderr, "usage: bench_ppu [frames 1-1000000] [scene|all] [plain]\n");
    return 2;
  }
  gba::ppu_compose_use_plain_loops(plain);
  if (argc > 1) {
    char* end = nullptr;
    const long n = std::strtol(argv[1], &end, 10);
    if (!end || *end || n < 1 || n > 1000000) {
      std::fprintf(stderr, "usage: bench_ppu [frames 1-1000000] [scene|all] [plain]\n");
      return 2;
    }
    frames = int(n);
  }
  gba::widescreen_reset();
  struct Scene {
    const char* name;
    Video video;
    uint32_t left, right;
  };
  const Scene scenes[] = {
      {"text4_obj128_alpha", text_scene(), 0, 0},
      {"affine2_obj128_alpha", affine_scene(), 0, 0},
      {"text4_obj128_windows_brighten", window_scene(), 0, 0},
      {"structured_text4_obj128_alpha", structured_text_scene(), 0, 0},
      {"text4_obj128_alpha_wide576", text_scene(), 168, 168},
      {"affine2_obj128_alpha_wide576", affine_scene(), 168, 168},
  };
  // The machine is shared: each scene runs in five batches, and the best batch is the figure
  // least disturbed by other work; the mean of all batches is printed beside it.
  constexpr int kBatches = 5;
  const int per_batch = std::max(1, frames / kBatches);
  std::printf("bench_ppu frames=%d (best and mean of %d batches, microseconds per frame)\n",
              per_batch * kBatches, kBatches);
  bool found = false;
  for (const Scene& s : scenes) {
    if (only && std::strcmp(only, s.name) != 0) continue;
    found = true;
    measure(s.video, s.left, s.right, 10);  // warm-up
    Figures best{1e30, 1e30, 1e30}, sum{0, 0, 0};
    for (int b = 0; b < kBatches; ++b) {
      const Figures f = measure(s.video, s.left, s.right, per_batch);
      best.scanline_us = std::min(best.scanline_us, f.scanline_us);
      best.kept_us = std::min(best.kept_us, f.kept_us);
      best.frame_us = std::min(best.frame_us, f.frame_us);
      sum.scanline_us += f.scanline_us;
      sum.kept_us += f.kept_us;
      sum.frame_us += f.frame_us;
    }
    std::printf(
        "%-30s width=%3u  scanline_path best=%7.1f mean=%7.1f  unchanged best=%7.1f mean=%7.1f  "
        "render_frame best=%7.1f mean=%7.1f\n",
        s.name, 240 + s.left + s.right, best.scanline_us, sum.scanline_us / kBatches, best.kept_us,
        sum.kept_us / kBatches, best.frame_us, sum.frame_us / kBatches);
  }
  std::fflush(stdout);
  if (!found && only) {
    std::fprintf(stderr, "bench_ppu: no scene named %s\n", only);
    return 2;
  }
  return 0;
}
