// Scanline compositor: backdrop, text/affine/bitmap backgrounds and objects gathered into a
// two-deep layer stack per column, windows deciding what may draw, then alpha blending or
// brightness effects on the top two entries. One engine serves the native 240-column line and
// the widened row (native column x = output column - left margin).
#include <algorithm>
#include <cstring>

#include "gba/ppu.h"
#include "gba/widescreen.h"

namespace gba {

namespace {

constexpr int32_t kKeyBackdrop = 0x70000000;
constexpr int32_t kKeyEmpty = 0x7FFFFFFF;
constexpr uint8_t kLayerObj = 4;
constexpr uint8_t kLayerBackdrop = 5;

// LayerPixel flags.
constexpr uint8_t kFirstTarget = 1;
constexpr uint8_t kSecondTarget = 2;
constexpr uint8_t kOccupied = 4;

constexpr uint32_t kObjTileBase = 0x10000;

// One slot of the layer stack. The colour stays BGR555 until output; converting there gives
// the same bytes as converting on entry and keeps the slot small.
struct LayerPixel {
  int32_t key;
  uint16_t colour;
  uint8_t layer;
  uint8_t flags;
};

constexpr LayerPixel kEmptySlot{kKeyEmpty, 0, kLayerBackdrop, 0};

struct Line {
  int32_t line = 0;
  uint32_t width = kPpuNativeWidth;  // output columns
  uint32_t left = 0;                 // output column of native column 0
  uint16_t dispcnt = 0;
  const uint8_t* regs = nullptr;
  const uint8_t* vram = nullptr;
  const uint8_t* oam = nullptr;
  const uint8_t* palette = nullptr;
  uint16_t bldcnt = 0;
  WidescreenTileProvider provider = nullptr;
  bool margins_black = false;  // margin columns are output black on this line
  uint8_t ctrl[kPpuMaxWidth];  // window control per output column
  LayerPixel top[kPpuMaxWidth];
  LayerPixel second[kPpuMaxWidth];
};

inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t* p) { return uint32_t(rd16(p)) | (uint32_t(rd16(p + 2)) << 16); }
inline uint16_t reg16(const Line& c, uint32_t off) { return rd16(c.regs + off); }
inline int32_t reg_s16(const Line& c, uint32_t off) { return int16_t(reg16(c, off)); }
inline int32_t reg_s28(const Line& c, uint32_t off) {
  const uint32_t v = rd32(c.regs + off) & 0x0FFFFFFF;
  return (v & 0x08000000u) ? int32_t(v | 0xF0000000u) : int32_t(v);
}
inline uint16_t bg_colour(const Line& c, uint32_t index) { return rd16(c.palette + 2 * index); }
inline uint16_t obj_colour(const Line& c, uint32_t index) {
  return rd16(c.palette + 0x200 + 2 * index);
}

inline void compose_put(Line& c, uint32_t i, uint16_t colour, int32_t key, uint8_t layer,
                        uint8_t flags) {
  LayerPixel& t = c.top[i];
  if (key < t.key) {
    c.second[i] = t;
    t = LayerPixel{key, colour, layer, uint8_t(flags | kOccupied)};
  } else if (key < c.second[i].key) {
    c.second[i] = LayerPixel{key, colour, layer, uint8_t(flags | kOccupied)};
  }
}

// Flags of a background pixel: first target when window bit 5 and BLDCNT bit n allow it.
struct BgTargets {
  uint8_t first_enable;  // 1 when BLDCNT bit n
  uint8_t second;        // kSecondTarget when BLDCNT bit 8+n
  uint8_t flags(uint8_t ctrl) const { return uint8_t(second | ((ctrl >> 5) & first_enable)); }
};

BgTargets bg_targets(const Line& c, int n) {
  return BgTargets{uint8_t((c.bldcnt >> n) & 1),
                   uint8_t(((c.bldcnt >> (8 + n)) & 1) ? kSecondTarget : 0)};
}

// ---- windows ----

struct WindowSpan {
  bool covers = false;
  uint32_t x1 = 0, x2 = 0;  // native columns [x1, x2)
};

WindowSpan window_span(const Line& c, int w) {
  WindowSpan s;
  const uint16_t h = reg16(c, 0x40 + 2 * w);
  const uint16_t v = reg16(c, 0x44 + 2 * w);
  if (!(c.dispcnt & (0x2000 << w))) return s;
  const uint32_t y1 = v >> 8, y2 = v & 0xFF;
  const uint32_t bottom = (y1 <= y2 && y2 <= kPpuNativeHeight) ? y2 : kPpuNativeHeight;
  const uint32_t line = uint32_t(c.line);
  if (!(y1 <= line && line < bottom)) return s;
  const uint32_t x1 = h >> 8, x2 = h & 0xFF;
  s.covers = true;
  s.x1 = x1;
  s.x2 = (x1 <= x2 && x2 <= kPpuNativeWidth) ? x2 : kPpuNativeWidth;
  return s;
}

// ---- objects ----

struct ObjShape {
  uint8_t w, h;
};
constexpr ObjShape kObjSizes[3][4] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},  // square
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},  // wide
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},  // tall
};

struct ObjEntry {
  int k;
  uint16_t a0, a1, a2;
  int32_t w, h;
  int32_t x, y;
  bool affine;
  bool colour256;
  uint32_t tile;
  uint32_t bank;
  uint32_t row_tiles;  // tiles between texel rows 8 apart: w/8 (1D) or 32 (2D), in 32-byte units
  uint32_t tile_step;  // 32-byte units per horizontal tile: 2 for 256 colours, else 1
};

// Decodes entry k; false when it is not drawn on this line as kind `want_mode` (0/1 colour
// objects, 2 the OBJ window).
bool obj_decode(const Line& c, int k, bool window_pass, ObjEntry& e) {
  const uint8_t* p = c.oam + 8 * k;
  e.a0 = rd16(p);
  e.a1 = rd16(p + 2);
  e.a2 = rd16(p + 4);
  e.affine = e.a0 & 0x100;
  if (!e.affine && (e.a0 & 0x200)) return false;
  const uint32_t mode = (e.a0 >> 10) & 3;
  if (window_pass ? mode != 2 : mode >= 2) return false;
  const uint32_t shape = e.a0 >> 14;
  if (shape == 3) return false;
  e.tile = e.a2 & 0x3FF;
  if ((c.dispcnt & 7) >= 3 && e.tile < 512) return false;
  const ObjShape sz = kObjSizes[shape][e.a1 >> 14];
  e.w = sz.w;
  e.h = sz.h;
  e.y = e.a0 & 0xFF;
  if (e.y >= 160) e.y -= 256;
  e.x = e.a1 & 0x1FF;
  if (e.x >= 256) e.x -= 512;
  e.k = k;
  e.colour256 = e.a0 & 0x2000;
  e.bank = (e.a2 >> 12) & 15;
  e.tile_step = e.colour256 ? 2 : 1;
  e.row_tiles = (c.dispcnt & 0x40) ? uint32_t(e.w / 8) * e.tile_step : 32;
  return true;
}

// OBJ palette index of texel (tx, ty), 0 when transparent.
inline uint32_t obj_texel(const Line& c, const ObjEntry& e, uint32_t tx, uint32_t ty) {
  const uint32_t f = (tx >> 3) * e.tile_step + (ty >> 3) * e.row_tiles;
  const uint32_t base = kObjTileBase + 32 * (e.tile + f);
  if (e.colour256) {
    const uint32_t addr = base + (ty & 7) * 8 + (tx & 7);
    return addr < kPpuVramBytes ? c.vram[addr] : 0;
  }
  const uint32_t addr = base + (ty & 7) * 4 + ((tx & 7) >> 1);
  if (addr >= kPpuVramBytes) return 0;
  const uint32_t nib = (c.vram[addr] >> ((tx & 1) * 4)) & 15;
  return nib ? e.bank * 16 + nib : 0;
}

// Walks the texels of entry e on this line. `origin` is the column of the object's X = 0 in
// the caller's column space, which is [0, limit). visit(column, tx, ty).
template <typename Visit>
void obj_place(const Line& c, const ObjEntry& e, int32_t origin, int32_t limit, Visit&& visit) {
  const int32_t dy = c.line - e.y;
  const int32_t start = origin + e.x;
  if (!e.affine) {
    if (dy < 0 || dy >= e.h) return;
    const bool hflip = e.a1 & 0x1000, vflip = e.a1 & 0x2000;
    const uint32_t ty = uint32_t(vflip ? e.h - 1 - dy : dy);
    const int32_t i0 = std::max(0, -start);
    const int32_t i1 = std::min(e.w, limit - start);
    for (int32_t i = i0; i < i1; ++i)
      visit(uint32_t(start + i), uint32_t(hflip ? e.w - 1 - i : i), ty);
    return;
  }
  const bool dbl = e.a0 & 0x200;
  const int32_t bw = dbl ? 2 * e.w : e.w, bh = dbl ? 2 * e.h : e.h;
  if (dy < 0 || dy >= bh) return;
  const uint32_t g = (e.a1 >> 9) & 31;
  const uint8_t* pp = c.oam + 32 * g;
  const int32_t pa = int16_t(rd16(pp + 6)), pb = int16_t(rd16(pp + 14));
  const int32_t pc = int16_t(rd16(pp + 22)), pd = int16_t(rd16(pp + 30));
  const int32_t cy = dy - bh / 2;
  const int32_t i0 = std::max(0, -start);
  const int32_t i1 = std::min(bw, limit - start);
  for (int32_t i = i0; i < i1; ++i) {
    const int32_t cx = i - bw / 2;
    const int32_t tx = e.w / 2 + ((cy * pb + cx * pa) >> 8);
    const int32_t ty = e.h / 2 + ((cx * pc + cy * pd) >> 8);
    if (tx < 0 || tx >= e.w || ty < 0 || ty >= e.h) continue;
    visit(uint32_t(start + i), uint32_t(tx), uint32_t(ty));
  }
}

// Native columns inside the OBJ window on this line.
void obj_window_mask(const Line& c, uint8_t* mask) {
  std::memset(mask, 0, kPpuNativeWidth);
  for (int k = 127; k >= 0; --k) {
    ObjEntry e;
    if (!obj_decode(c, k, true, e)) continue;
    obj_place(c, e, 0, int32_t(kPpuNativeWidth), [&](uint32_t x, uint32_t tx, uint32_t ty) {
      if (obj_texel(c, e, tx, ty)) mask[x] = 1;
    });
  }
}

void compose_objects(Line& c) {
  const uint8_t second = ((c.bldcnt >> 12) & 1) ? kSecondTarget : 0;
  for (int k = 127; k >= 0; --k) {
    ObjEntry e;
    if (!obj_decode(c, k, false, e)) continue;
    const int32_t key = int32_t((e.a2 >> 10) & 3) * 256 + k;
    const uint8_t semi = ((e.a0 >> 10) & 3) == 1 ? 1 : 0;
    obj_place(c, e, int32_t(c.left), int32_t(c.width), [&](uint32_t i, uint32_t tx, uint32_t ty) {
      const uint8_t ctrl = c.ctrl[i];
      if (!(ctrl & 0x10)) return;
      const uint32_t index = obj_texel(c, e, tx, ty);
      if (!index) return;
      const uint8_t flags = uint8_t(second | ((ctrl >> 5) & semi));
      compose_put(c, i, obj_colour(c, index), key, kLayerObj, flags);
    });
  }
}

// ---- backgrounds ----

struct TextBg {
  int n;
  uint32_t char_base, screen_base;
  bool colour256;
  uint32_t xmask;
  uint32_t hofs;
  uint32_t block_row;  // screen block of the first map column on this line
  bool wide_map;
  uint32_t map_row;  // ((y >> 3) & 31) * 32
  uint32_t cy;       // y & 7
  int32_t key;
  BgTargets targets;
};

// Map entry for map column x; false when the entry lies past VRAM.
inline bool text_entry(const Line& c, const TextBg& bg, uint32_t x, uint16_t& entry) {
  const uint32_t block = bg.block_row + (x >> 8);
  const uint32_t addr = bg.screen_base + 2 * (block * 1024 + bg.map_row + ((x >> 3) & 31));
  if (addr + 1 >= kPpuVramBytes) return false;
  entry = rd16(c.vram + addr);
  return true;
}

// Draws `run` pixels of one tile row, starting at tile column cx0, into output columns i...
inline void text_tile_run(Line& c, const TextBg& bg, uint16_t entry, uint32_t cx0, uint32_t run,
                          uint32_t i) {
  const uint32_t tile = entry & 0x3FF;
  const bool hflip = entry & 0x400;
  const uint32_t ty = (entry & 0x800) ? 7 - bg.cy : bg.cy;
  const uint8_t bit = uint8_t(1u << bg.n);
  if (bg.colour256) {
    const uint32_t row = bg.char_base + tile * 64 + ty * 8;
    if (row + 8 > kPpuVramBytes) return;  // reads as 0: transparent
    const uint8_t* px = c.vram + row;
    for (uint32_t k = 0; k < run; ++k) {
      const uint32_t cx = cx0 + k;
      const uint32_t index = px[hflip ? 7 - cx : cx];
      const uint8_t ctrl = c.ctrl[i + k];
      if (!index || !(ctrl & bit)) continue;
      compose_put(c, i + k, bg_colour(c, index), bg.key, uint8_t(bg.n), bg.targets.flags(ctrl));
    }
    return;
  }
  const uint32_t row = bg.char_base + tile * 32 + ty * 4;
  if (row + 4 > kPpuVramBytes) return;
  const uint32_t bits = rd32(c.vram + row);
  if (!bits) return;
  const uint32_t bank = uint32_t(entry >> 12) * 16;
  for (uint32_t k = 0; k < run; ++k) {
    const uint32_t cx = cx0 + k;
    const uint32_t nib = (bits >> ((hflip ? 7 - cx : cx) * 4)) & 15;
    const uint8_t ctrl = c.ctrl[i + k];
    if (!nib || !(ctrl & bit)) continue;
    compose_put(c, i + k, bg_colour(c, bank + nib), bg.key, uint8_t(bg.n),
                bg.targets.flags(ctrl));
  }
}

// Output columns [i0, i1) from the VRAM map, a tile at a time.
void text_span(Line& c, const TextBg& bg, uint32_t i0, uint32_t i1) {
  uint32_t i = i0;
  while (i < i1) {
    const uint32_t x = (bg.hofs + i - c.left) & bg.xmask;
    const uint32_t cx = x & 7;
    const uint32_t run = std::min(8 - cx, i1 - i);
    uint16_t entry;
    if (text_entry(c, bg, x, entry)) text_tile_run(c, bg, entry, cx, run, i);
    i += run;
  }
}

// Margin columns [i0, i1) with a tile provider deciding each pixel's map entry.
void text_span_provided(Line& c, const TextBg& bg, uint32_t i0, uint32_t i1) {
  const uint8_t bit = uint8_t(1u << bg.n);
  for (uint32_t i = i0; i < i1; ++i) {
    if (!(c.ctrl[i] & bit)) continue;
    const uint32_t x = (bg.hofs + i - c.left) & bg.xmask;
    uint16_t entry = 0;
    const int result = c.provider(bg.n, int(i) - int(c.left), c.line, &entry);
    if (result == kWidescreenTileFromVram) {
      if (!text_entry(c, bg, x, entry)) continue;
    } else if (result != kWidescreenTileSupplied) {
      continue;
    }
    text_tile_run(c, bg, entry, x & 7, 1, i);
  }
}

void compose_text_bg(Line& c, int n) {
  const uint16_t cnt = reg16(c, 0x08 + 2 * n);
  TextBg bg;
  bg.n = n;
  bg.char_base = ((cnt >> 2) & 3) * 0x4000;
  bg.screen_base = ((cnt >> 8) & 31) * 0x800;
  bg.colour256 = cnt & 0x80;
  bg.wide_map = cnt & 0x4000;
  bg.xmask = bg.wide_map ? 511 : 255;
  const uint32_t ymask = (cnt & 0x8000) ? 511 : 255;
  bg.hofs = reg16(c, 0x10 + 4 * n);
  const uint32_t y = (reg16(c, 0x12 + 4 * n) + uint32_t(c.line)) & ymask;
  bg.block_row = (y >> 8) * (bg.wide_map ? 2 : 1);
  bg.map_row = ((y >> 3) & 31) * 32;
  bg.cy = y & 7;
  bg.key = int32_t(cnt & 3) * 256 + 128 + n;
  bg.targets = bg_targets(c, n);

  const uint32_t native_end = c.left + kPpuNativeWidth;
  if (!c.provider || (c.left == 0 && native_end == c.width)) {
    text_span(c, bg, 0, c.width);
    return;
  }
  text_span_provided(c, bg, 0, c.left);
  text_span(c, bg, c.left, native_end);
  text_span_provided(c, bg, native_end, c.width);
}

// Start point of output column 0 of an affine or bitmap layer and its per-column step.
struct AffineWalk {
  int32_t x, y, pa, pc;
};

AffineWalk affine_walk(const Line& c, int n) {
  const uint32_t base = n == 2 ? 0x20 : 0x30;
  const int32_t pa = reg_s16(c, base), pb = reg_s16(c, base + 2);
  const int32_t pc = reg_s16(c, base + 4), pd = reg_s16(c, base + 6);
  const int32_t left = int32_t(c.left);
  return AffineWalk{reg_s28(c, base + 8) + c.line * pb - left * pa,
                    reg_s28(c, base + 12) + c.line * pd - left * pc, pa, pc};
}

void compose_affine_bg(Line& c, int n) {
  const uint16_t cnt = reg16(c, 0x08 + 2 * n);
  const uint32_t char_base = ((cnt >> 2) & 3) * 0x4000;
  const uint32_t screen_base = ((cnt >> 8) & 31) * 0x800;
  const int32_t size = 128 << ((cnt >> 14) & 3);
  const bool wrap = cnt & 0x2000;
  const int32_t key = int32_t(cnt & 3) * 256 + 128 + n;
  const BgTargets targets = bg_targets(c, n);
  const uint8_t bit = uint8_t(1u << n);
  AffineWalk w = affine_walk(c, n);
  for (uint32_t i = 0; i < c.width; ++i, w.x += w.pa, w.y += w.pc) {
    const uint8_t ctrl = c.ctrl[i];
    if (!(ctrl & bit)) continue;
    int32_t tx = w.x >> 8, ty = w.y >> 8;
    if (wrap) {
      tx &= size - 1;
      ty &= size - 1;
    } else if (w.x < 0 || w.y < 0 || tx >= size || ty >= size) {
      continue;
    }
    const uint32_t map = screen_base + uint32_t(ty >> 3) * uint32_t(size >> 3) + uint32_t(tx >> 3);
    if (map >= kPpuVramBytes) continue;
    const uint32_t texel = char_base + c.vram[map] * 64u + uint32_t(ty & 7) * 8 + uint32_t(tx & 7);
    if (texel >= kPpuVramBytes) continue;
    const uint32_t index = c.vram[texel];
    if (!index) continue;
    compose_put(c, i, bg_colour(c, index), key, uint8_t(n), targets.flags(ctrl));
  }
}

void compose_bitmap_bg(Line& c, uint32_t mode) {
  const int32_t width = mode == 5 ? 160 : 240;
  const int32_t height = mode == 5 ? 128 : 160;
  const uint32_t bytes = mode == 4 ? 1 : 2;
  const uint32_t base = (mode != 3 && (c.dispcnt & 0x10)) ? 0xA000 : 0;
  const int32_t key = int32_t(reg16(c, 0x0C) & 3) * 256 + 130;
  const BgTargets targets = bg_targets(c, 2);
  AffineWalk w = affine_walk(c, 2);
  for (uint32_t i = 0; i < c.width; ++i, w.x += w.pa, w.y += w.pc) {
    const uint8_t ctrl = c.ctrl[i];
    if (!(ctrl & 0x04)) continue;
    if (w.x < 0 || w.y < 0) continue;
    const int32_t px = w.x >> 8, py = w.y >> 8;
    if (px >= width || py >= height) continue;
    const uint32_t addr = base + (uint32_t(py) * uint32_t(width) + uint32_t(px)) * bytes;
    if (addr + bytes > kPpuVramBytes) continue;
    uint16_t colour;
    if (bytes == 1) {
      const uint32_t index = c.vram[addr];
      if (!index) continue;
      colour = bg_colour(c, index);
    } else {
      colour = rd16(c.vram + addr);
    }
    compose_put(c, i, colour, key, 2, targets.flags(ctrl));
  }
}

// ---- line assembly ----

inline uint8_t expand5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }

void window_controls(Line& c) {
  const uint32_t width = c.width, left = c.left;
  if (!(c.dispcnt & 0xE000)) {
    std::memset(c.ctrl, 63, width);
    return;
  }
  const uint16_t winin = reg16(c, 0x48), winout = reg16(c, 0x4A);
  uint8_t native[kPpuNativeWidth];
  std::memset(native, winout & 63, sizeof native);
  if (c.dispcnt & 0x8000) {
    uint8_t mask[kPpuNativeWidth];
    obj_window_mask(c, mask);
    const uint8_t inside = uint8_t((winout >> 8) & 63);
    for (uint32_t x = 0; x < kPpuNativeWidth; ++x)
      if (mask[x]) native[x] = inside;
  }
  const WindowSpan w1 = window_span(c, 1);
  if (w1.covers && w1.x1 < w1.x2) std::memset(native + w1.x1, (winin >> 8) & 63, w1.x2 - w1.x1);
  const WindowSpan w0 = window_span(c, 0);
  if (w0.covers && w0.x1 < w0.x2) std::memset(native + w0.x1, winin & 63, w0.x2 - w0.x1);

  uint8_t margin = uint8_t(winout & 63);
  if (c.provider && width != kPpuNativeWidth) {
    if (std::all_of(native, native + kPpuNativeWidth, [&](uint8_t v) { return v == native[0]; })) {
      margin = native[0];
    } else {
      margin = 0;
      c.margins_black = true;
    }
  }
  std::memset(c.ctrl, margin, left);
  std::memcpy(c.ctrl + left, native, kPpuNativeWidth);
  std::memset(c.ctrl + left + kPpuNativeWidth, margin, width - left - kPpuNativeWidth);
}

void compose_layers(Line& c) {
  window_controls(c);
  c.bldcnt = reg16(c, 0x50);

  const uint16_t backdrop = bg_colour(c, 0);
  const uint8_t back_first = (c.bldcnt >> 5) & 1;
  const uint8_t back_second = ((c.bldcnt >> 13) & 1) ? kSecondTarget : 0;
  for (uint32_t i = 0; i < c.width; ++i) {
    c.top[i] = LayerPixel{kKeyBackdrop, backdrop, kLayerBackdrop,
                          uint8_t(kOccupied | back_second | ((c.ctrl[i] >> 5) & back_first))};
    c.second[i] = kEmptySlot;
  }

  const uint32_t mode = c.dispcnt & 7;
  const auto enabled = [&](int n) { return (c.dispcnt >> (8 + n)) & 1; };
  switch (mode) {
    case 0:
      for (int n = 3; n >= 0; --n)
        if (enabled(n)) compose_text_bg(c, n);
      break;
    case 1:
      if (enabled(2)) compose_affine_bg(c, 2);
      if (enabled(1)) compose_text_bg(c, 1);
      if (enabled(0)) compose_text_bg(c, 0);
      break;
    case 2:
      if (enabled(3)) compose_affine_bg(c, 3);
      if (enabled(2)) compose_affine_bg(c, 2);
      break;
    case 3:
    case 4:
    case 5:
      if (enabled(2)) compose_bitmap_bg(c, mode);
      break;
    default:
      break;
  }
  if (c.dispcnt & 0x1000) compose_objects(c);
}

// Colour effects on the top two slots and RGB888 output of every column.
void finish_line(const Line& c, uint8_t* out) {
  const uint32_t effect = (c.bldcnt >> 6) & 3;
  const uint16_t bldalpha = reg16(c, 0x52);
  const uint32_t eva = std::min<uint32_t>(bldalpha & 31, 16);
  const uint32_t evb = std::min<uint32_t>((bldalpha >> 8) & 31, 16);
  const uint32_t evy = std::min<uint32_t>(reg16(c, 0x54) & 31, 16);
  const bool pillar = g_widescreen.pillarbox && (c.dispcnt & 0x0F00);
  const bool black_margins = c.width != kPpuNativeWidth && (c.margins_black || pillar);
  const uint32_t native_end = c.left + kPpuNativeWidth;

  for (uint32_t i = 0; i < c.width; ++i, out += 3) {
    if (black_margins && (i < c.left || i >= native_end)) {
      out[0] = out[1] = out[2] = 0;
      continue;
    }
    const LayerPixel& t = c.top[i];
    const uint32_t tc = t.colour;
    uint32_t r = tc & 31, b = (tc >> 10) & 31;
    uint32_t g6 = ((tc >> 4) & 62) | (tc >> 15);
    uint32_t g = (tc >> 5) & 31;
    const LayerPixel& s = c.second[i];
    const bool t_obj = t.layer == kLayerObj;
    if ((effect == 1 || t_obj) && (t.flags & kFirstTarget) &&
        (s.flags & (kOccupied | kSecondTarget)) == (kOccupied | kSecondTarget) &&
        !(t_obj && s.layer == kLayerObj)) {
      const uint32_t sc = s.colour;
      r = std::min<uint32_t>(31, (r * eva + (sc & 31) * evb + 8) >> 4);
      b = std::min<uint32_t>(31, (b * eva + ((sc >> 10) & 31) * evb + 8) >> 4);
      const uint32_t sg6 = ((sc >> 4) & 62) | (sc >> 15);
      g = std::min<uint32_t>(63, (g6 * eva + sg6 * evb + 8) >> 4) >> 1;
    } else if (effect >= 2 && evy && (t.flags & kFirstTarget)) {
      if (effect == 2) {
        r += ((31 - r) * evy + 8) >> 4;
        b += ((31 - b) * evy + 8) >> 4;
        g = (g6 + (((63 - g6) * evy + 8) >> 4)) >> 1;
      } else {
        r -= (r * evy + 7) >> 4;
        b -= (b * evy + 7) >> 4;
        g = (g6 - ((g6 * evy + 7) >> 4)) >> 1;
      }
    }
    out[0] = expand5(r);
    out[1] = expand5(g);
    out[2] = expand5(b);
  }
}

}  // namespace

void ppu_compose_line(uint8_t* buffer, uint32_t line, uint16_t dispcnt, const uint8_t* regs,
                      const uint8_t* vram, const uint8_t* oam, const uint8_t* palette,
                      uint32_t row_width, uint32_t visible_height) {
  if (line >= visible_height || line >= kPpuNativeHeight || row_width < kPpuNativeWidth) return;
  uint8_t* out = buffer + size_t(line) * row_width * 3;
  if (dispcnt & 0x80) {
    std::memset(out, 0xFF, size_t(kPpuNativeWidth) * 3);
    return;
  }
  Line c;
  c.line = int32_t(line);
  c.dispcnt = dispcnt;
  c.regs = regs;
  c.vram = vram;
  c.oam = oam;
  c.palette = palette;
  compose_layers(c);
  finish_line(c, out);
}

void ppu_compose_line_wide(uint8_t* buffer, int32_t row, uint16_t dispcnt, const uint8_t* regs,
                           const uint8_t* vram, const uint8_t* oam, const uint8_t* palette,
                           uint32_t width, uint32_t left, uint32_t top) {
  // A geometry the frame buffers cannot hold draws nothing.
  if (width < kPpuNativeWidth || width > kPpuMaxWidth || left > width - kPpuNativeWidth ||
      top > kPpuMaxMarginY || row < -int32_t(top) || row >= int32_t(kPpuMaxHeight - top))
    return;
  uint8_t* out = buffer + size_t(row + int32_t(top)) * width * 3;
  if (row < 0 || row >= int32_t(kPpuNativeHeight)) {
    std::memset(out, 0, size_t(width) * 3);
    return;
  }
  if (dispcnt & 0x80) {
    std::memset(out, 0xFF, size_t(width) * 3);
    return;
  }
  Line c;
  c.line = row;
  c.width = width;
  c.left = left;
  c.dispcnt = dispcnt;
  c.regs = regs;
  c.vram = vram;
  c.oam = oam;
  c.palette = palette;
  c.provider = g_widescreen.tile_provider;
  compose_layers(c);
  finish_line(c, out);
}

}  // namespace gba
