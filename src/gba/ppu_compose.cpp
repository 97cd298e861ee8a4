// Scanline compositor. Every column keeps a two-deep layer stack (top and second layer by
// priority key). Because every key on a line is unique, filling the stack in back-to-front key
// order (painter's order: per priority level the backgrounds from BG3 to BG0, then the objects
// from 127 to 0) gives the same two layers as inserting by key, and each layer becomes a plain
// push without comparisons. Backgrounds are first drawn into a line buffer, then pushed where
// the window lets them draw; objects push texel by texel. The top two layers then get alpha
// blending or brightness. One engine serves the native 240-column line and the widened row
// (native column x = output column - left margin).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>

#include "gba/ppu.h"
#include "gba/widescreen.h"

// Byte shuffles turn a 16-colour tile row into eight palette entries at once. They need
// SSSE3, which not every x86-64 has: such paths are built for it alone and chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PPU_SHUFFLE_PATHS 1
#define PPU_SSSE3 __attribute__((target("ssse3")))
#endif

namespace gba {

namespace {

// The widest per-column loops are built twice, for AVX2 and for any x86-64; the loader picks
// one per machine, so the build needs no special flags.
#if defined(__x86_64__) && defined(__linux__) && defined(__has_attribute)
// clang cannot clone these loops (it stops at the attribute); it builds the plain form.
#if __has_attribute(target_clones) && !defined(__clang__)
#define PPU_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef PPU_WIDE_LOOP
#define PPU_WIDE_LOOP
#endif

// Priority keys (lower is in front, unique within a line): background n is
// priority x 256 + 128 + n, object k is priority x 256 + k, the backdrop is behind all.
constexpr uint32_t kLayerObj = 4;
constexpr uint32_t kLayerBackdrop = 5;

constexpr uint32_t kObjTileBase = 0x10000;

// Packed stack entry: colour word in bits 0-15, bit 16 opaque (line buffers), layer in bits
// 17-19, effect flags above. 0 is an empty slot.
constexpr uint32_t kOpaque = 1u << 16;
constexpr uint32_t kLayerShift = 17;
constexpr uint32_t kFirstTarget = 1u << 20;
constexpr uint32_t kSecondTarget = 1u << 21;
constexpr uint32_t kOccupied = 1u << 22;

inline uint32_t layer_of(uint32_t v) { return (v >> kLayerShift) & 7; }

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
  bool semi_drawn = false;     // a semi-transparent object pixel was pushed
  bool windowed = false;       // some column's window control is not 63
  uint8_t ctrl[kPpuMaxWidth];  // window control per output column
  uint32_t bg[kPpuMaxWidth];   // one background's pixels: 0 transparent, else kOpaque | colour
  // Palettes as stack entries (see PaletteTables), valid for this line's palette RAM.
  const uint32_t* pal16 = nullptr;
  const uint32_t* pal256 = nullptr;
  const uint32_t* obj_pal = nullptr;
  const uint8_t* bg_lo = nullptr;
  const uint8_t* bg_hi = nullptr;
  const uint8_t* obj_lo = nullptr;
  const uint8_t* obj_hi = nullptr;
  uint32_t top[kPpuMaxWidth];
  uint32_t second[kPpuMaxWidth];
};

inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// A tile row read as one little-endian word holds its texels left to right from the low end;
// mirroring a row reverses the eight nibbles (16 colours) or the eight bytes (256 colours).
// Compilers turn the byte reversal into a single instruction.
inline uint32_t mirror_row4(uint32_t v) {
  v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  return ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
}
inline uint64_t mirror_row8(uint64_t v) {
  v = ((v >> 8) & 0x00FF00FF00FF00FFull) | ((v & 0x00FF00FF00FF00FFull) << 8);
  v = ((v >> 16) & 0x0000FFFF0000FFFFull) | ((v & 0x0000FFFF0000FFFFull) << 16);
  return (v >> 32) | (v << 32);
}
inline uint32_t rd32(const uint8_t* p) { return uint32_t(rd16(p)) | (uint32_t(rd16(p + 2)) << 16); }
// Eight bytes as a little-endian word; compilers do not merge the byte loop into one load.
inline uint64_t rd64(const uint8_t* p) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, 8);
  } else {
    for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  }
  return v;
}
inline uint16_t reg16(const Line& c, uint32_t off) { return rd16(c.regs + off); }
inline int32_t reg_s16(const Line& c, uint32_t off) { return int16_t(reg16(c, off)); }
inline int32_t reg_s28(const Line& c, uint32_t off) {
  const uint32_t v = rd32(c.regs + off) & 0x0FFFFFFF;
  return (v & 0x08000000u) ? int32_t(v | 0xF0000000u) : int32_t(v);
}

// The per-thread caches below live on the heap, the thread keeping only a pointer: static
// thread-local storage is reserved in every thread the program starts, and a library thread
// with a small stack (SDL's audio queue thread has 64 KiB) fails to start when it cannot hold
// that reserve beside its stack.
template <typename T>
T& thread_cache() {
  thread_local std::unique_ptr<T> cache;
  if (!cache) cache = std::make_unique<T>();
  return *cache;
}

// ---- palettes ----

// The palettes as stack entries, rebuilt only when palette RAM changed since the last line
// composed on this thread (usually once a frame or less). BG entries carry the opaque flag;
// index 0 of every 16-colour bank (pal16) or index 0 alone (pal256) is transparent (0).
// OBJ entries carry the object layer.
struct PaletteTables {
  bool valid = false;
  uint8_t ram[kPpuPaletteBytes];
  uint32_t pal16[256];
  uint32_t pal256[256];
  uint32_t obj[256];
  // Colour words split into low and high bytes, 16 per bank, for byte-shuffle lookups;
  // index 0 of every background bank is 0 like its pal16 entry.
  alignas(16) uint8_t bg_lo[256];
  alignas(16) uint8_t bg_hi[256];
  alignas(16) uint8_t obj_lo[256];
  alignas(16) uint8_t obj_hi[256];
};

const PaletteTables& palette_tables(const uint8_t* palette) {
  PaletteTables& t = thread_cache<PaletteTables>();
  if (t.valid && std::memcmp(t.ram, palette, kPpuPaletteBytes) == 0) return t;
  std::memcpy(t.ram, palette, kPpuPaletteBytes);
  for (uint32_t i = 0; i < 256; ++i) {
    t.pal256[i] = t.pal16[i] = kOpaque | rd16(palette + 2 * i);
    t.obj[i] = kOpaque | (kLayerObj << kLayerShift) | kOccupied | rd16(palette + 0x200 + 2 * i);
  }
  t.pal256[0] = 0;
  for (uint32_t i = 0; i < 256; i += 16) t.pal16[i] = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    t.bg_lo[i] = uint8_t(t.pal16[i]);
    t.bg_hi[i] = uint8_t(t.pal16[i] >> 8);
    t.obj_lo[i] = uint8_t(t.obj[i]);
    t.obj_hi[i] = uint8_t(t.obj[i] >> 8);
  }
  t.valid = true;
  return t;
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
  uint16_t a0, a1, a2;
  int32_t w, h;
  int32_t x, y;
  uint32_t bh;  // lines covered from y: the height, twice it for a double-size affine box
  bool affine;
  bool colour256;
  uint32_t tile;
  uint32_t bank;
  uint32_t row_tiles;  // 32-byte units between texel rows 8 apart: w/8 x step (1D) or 32 (2D)
  uint32_t tile_step;  // 32-byte units per tile: 2 for 256 colours, else 1
};

// Decodes entry k; false when it is never drawn in this pass (colour objects, or OBJ-window
// objects when `window_pass`) under this DISPCNT.
bool obj_decode(const uint8_t* oam, uint16_t dispcnt, int k, bool window_pass, ObjEntry& e) {
  const uint8_t* p = oam + 8 * k;
  e.a0 = rd16(p);
  // Attribute 0 bits 8-11 (affine, double size or hidden, mode): hidden regular objects and
  // mode 3 are never drawn; mode 2 only shapes the OBJ window.
  const uint32_t mode = (e.a0 >> 10) & 3;
  const uint32_t shape = e.a0 >> 14;
  if ((e.a0 & 0x300) == 0x200 || shape == 3 || mode == 3 || (mode == 2) != window_pass)
    return false;
  e.a1 = rd16(p + 2);
  e.a2 = rd16(p + 4);
  e.tile = e.a2 & 0x3FF;
  if ((dispcnt & 7) >= 3 && e.tile < 512) return false;
  const ObjShape sz = kObjSizes[shape][e.a1 >> 14];
  e.affine = e.a0 & 0x100;
  e.w = sz.w;
  e.h = sz.h;
  e.y = e.a0 & 0xFF;
  if (e.y >= 160) e.y -= 256;
  e.bh = uint32_t(e.h) << ((e.a0 >> 9) & 1);
  e.x = e.a1 & 0x1FF;
  if (e.x >= 256) e.x -= 512;
  e.colour256 = e.a0 & 0x2000;
  e.bank = (e.a2 >> 12) & 15;
  e.tile_step = e.colour256 ? 2 : 1;
  e.row_tiles = (dispcnt & 0x40) ? uint32_t(e.w / 8) * e.tile_step : 32;
  return true;
}

// The entries of one table that cover one line: indexes into its colour list (in that
// list's order, so grouped by priority, group p being colour[priority_start[p], [p + 1]))
// and into its window list.
struct ObjLine {
  uint8_t priority_start[5];
  uint8_t window_count;
  uint8_t colour[128];
  uint8_t window[128];
};

// OAM decoded once and kept per thread while OAM and the DISPCNT bits decoding depends on
// (bitmap mode, one-dimensional mapping) stay the same, which is usually a whole frame, and
// each line's entries picked once under it, the first time the line is drawn. Lists run from
// entry 127 down to 0; the colour list is grouped by priority, group p being
// colour[priority_start[p], [p + 1]).
struct ObjTable {
  bool valid = false;
  uint16_t key = 0;
  uint8_t oam[kPpuOamBytes];
  int colour_count = 0;
  int window_count = 0;
  int priority_start[5] = {0, 0, 0, 0, 0};
  ObjEntry colour[128];
  ObjEntry window[128];
  bool line_picked[kPpuNativeHeight];
  ObjLine lines[kPpuNativeHeight];
};

inline bool obj_covers(int32_t line, const ObjEntry& e) { return uint32_t(line - e.y) < e.bh; }

const ObjTable& object_table(const uint8_t* oam, uint16_t dispcnt) {
  ObjTable& t = thread_cache<ObjTable>();
  const uint16_t key = uint16_t(((dispcnt & 7) >= 3 ? 1 : 0) | (dispcnt & 0x40));
  if (t.valid && t.key == key && std::memcmp(t.oam, oam, kPpuOamBytes) == 0) return t;
  std::memcpy(t.oam, oam, kPpuOamBytes);
  std::memset(t.line_picked, 0, sizeof t.line_picked);
  t.key = key;
  t.colour_count = t.window_count = 0;
  ObjEntry decoded[128];
  int decoded_count = 0;
  for (int k = 127; k >= 0; --k) {
    if (obj_decode(oam, dispcnt, k, false, decoded[decoded_count])) ++decoded_count;
    if (obj_decode(oam, dispcnt, k, true, t.window[t.window_count])) ++t.window_count;
  }
  for (uint32_t p = 0; p < 4; ++p) {
    t.priority_start[p] = t.colour_count;
    for (int j = 0; j < decoded_count; ++j)
      if (((decoded[j].a2 >> 10) & 3) == p) t.colour[t.colour_count++] = decoded[j];
  }
  t.priority_start[4] = t.colour_count;
  t.valid = true;
  return t;
}

// The entries of the table (the one object_table returned last on this thread) covering
// `line`, a line of the native picture.
const ObjLine& object_line(const ObjTable& table, int32_t line) {
  ObjTable& t = const_cast<ObjTable&>(table);
  ObjLine& l = t.lines[line];
  if (t.line_picked[line]) return l;
  int n = 0;
  for (uint32_t p = 0; p < 4; ++p) {
    l.priority_start[p] = uint8_t(n);
    for (int j = t.priority_start[p]; j < t.priority_start[p + 1]; ++j)
      if (obj_covers(line, t.colour[j])) l.colour[n++] = uint8_t(j);
  }
  l.priority_start[4] = uint8_t(n);
  int w = 0;
  for (int j = 0; j < t.window_count; ++j)
    if (obj_covers(line, t.window[j])) l.window[w++] = uint8_t(j);
  l.window_count = uint8_t(w);
  t.line_picked[line] = true;
  return l;
}

// OBJ palette index of texel (tx, ty), 0 when transparent. Bytes at or past 96 KiB read 0.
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
// the caller's column space, which is [0, limit). visit(column, palette index) for every
// non-transparent texel, except that a whole 16-colour tile row with some texel drawn goes
// to visit_row(first column, its eight nibbles in column order, lowest first).
template <typename Visit, typename VisitRow>
void obj_place(const Line& c, const ObjEntry& e, int32_t origin, int32_t limit, Visit&& visit,
               VisitRow&& visit_row) {
  const int32_t dy = c.line - e.y;
  const int32_t start = origin + e.x;
  if (!e.affine) {
    const bool hflip = e.a1 & 0x1000, vflip = e.a1 & 0x2000;
    const uint32_t ty = uint32_t(vflip ? e.h - 1 - dy : dy);
    const int32_t i0 = std::max(0, -start);
    const int32_t i1 = std::min(e.w, limit - start);
    // A tile row at a time: its 8 texels as one word, mirrored when flipped so that texels
    // come out in column order.
    const uint32_t row_base =
        kObjTileBase + (ty >> 3) * e.row_tiles * 32 + (ty & 7) * (e.colour256 ? 8 : 4);
    for (int32_t i = i0; i < i1;) {
      const uint32_t tx = uint32_t(hflip ? e.w - 1 - i : i);
      const uint32_t in_tile = hflip ? 7 - (tx & 7) : (tx & 7);  // position in the mirrored row
      const int32_t run = std::min(i1 - i, int32_t(8 - in_tile));
      const uint32_t addr = row_base + 32 * (e.tile + (tx >> 3) * e.tile_step);
      if (e.colour256) {
        uint64_t texels = 0;  // past 96 KiB: transparent
        if (addr + 8 <= kPpuVramBytes)
          texels = rd64(c.vram + addr);
        if (hflip) texels = mirror_row8(texels);
        texels >>= 8 * in_tile;
        for (int32_t k = 0; k < run; ++k, texels >>= 8)
          if (texels & 0xFF) visit(uint32_t(start + i + k), uint32_t(texels & 0xFF));
      } else {
        uint32_t texels = addr + 4 <= kPpuVramBytes ? rd32(c.vram + addr) : 0;
        if (hflip) texels = mirror_row4(texels);
        if (run == 8) {  // a whole tile row, in column order
          if (texels) visit_row(uint32_t(start + i), texels);
          i += run;
          continue;
        }
        texels >>= 4 * in_tile;
        for (int32_t k = 0; k < run; ++k, texels >>= 4)
          if (texels & 15) visit(uint32_t(start + i + k), e.bank * 16 + (texels & 15));
      }
      i += run;
    }
    return;
  }
  const bool dbl = e.a0 & 0x200;
  const int32_t bw = dbl ? 2 * e.w : e.w, bh = dbl ? 2 * e.h : e.h;
  const uint32_t g = (e.a1 >> 9) & 31;
  const uint8_t* pp = c.oam + 32 * g;
  const int32_t pa = int16_t(rd16(pp + 6)), pb = int16_t(rd16(pp + 14));
  const int32_t pc = int16_t(rd16(pp + 22)), pd = int16_t(rd16(pp + 30));
  const int32_t cy = dy - bh / 2;
  const int32_t i0 = std::max(0, -start);
  const int32_t i1 = std::min(bw, limit - start);
  // Texel coordinates in 8.8 fixed point, stepped by PA and PC per column.
  int32_t fx = cy * pb + (i0 - bw / 2) * pa;
  int32_t fy = cy * pd + (i0 - bw / 2) * pc;
  for (int32_t i = i0; i < i1; ++i, fx += pa, fy += pc) {
    const int32_t tx = e.w / 2 + (fx >> 8);
    const int32_t ty = e.h / 2 + (fy >> 8);
    if (uint32_t(tx) >= uint32_t(e.w) || uint32_t(ty) >= uint32_t(e.h)) continue;
    const uint32_t index = obj_texel(c, e, uint32_t(tx), uint32_t(ty));
    if (index) visit(uint32_t(start + i), index);
  }
}

// Native columns inside the OBJ window on this line.
void obj_window_mask(const Line& c, uint8_t* mask) {
  std::memset(mask, 0, kPpuNativeWidth);
  const ObjTable& table = object_table(c.oam, c.dispcnt);
  const ObjLine& here = object_line(table, c.line);
  for (int j = 0; j < here.window_count; ++j) {
    const ObjEntry& e = table.window[here.window[j]];
    obj_place(
        c, e, 0, int32_t(kPpuNativeWidth), [&](uint32_t x, uint32_t) { mask[x] = 1; },
        [&](uint32_t x, uint32_t texels) {
          for (uint32_t k = 0; k < 8; ++k, texels >>= 4)
            if (texels & 15) mask[x + k] = 1;
        });
  }
}

// Pushes one object texel where the window lets objects draw. `flags` are the object's
// target flags; a window without bit 5 takes the first-target one (`semi_first`) away.
inline void push_object_texel(Line& c, uint32_t i, uint32_t entry, uint32_t flags,
                              uint32_t semi_first) {
  const uint8_t w = c.ctrl[i];  // 63 on lines without windows
  if (!(w & 0x10)) return;
  c.second[i] = c.top[i];
  c.top[i] = entry | (flags & ~((w & 0x20) ? 0u : semi_first));
}

// One whole 16-colour tile row of an object at columns [i, i + 8): `texels` holds the eight
// nibbles in column order, `bank` the palette bank.
void push_object_row16_plain(Line& c, uint32_t i, uint32_t texels, uint32_t bank, uint32_t flags,
                             uint32_t semi_first) {
  for (uint32_t k = 0; k < 8; ++k, texels >>= 4)
    if (texels & 15) push_object_texel(c, i + k, c.obj_pal[bank * 16 + (texels & 15)], flags, semi_first);
}

#ifdef PPU_SHUFFLE_PATHS
// The same eight texels at once: colour bytes from the bank's planes, the entry's upper half
// (opaque, layer, flags) shared by the row, and the stacks updated where a texel lands.
PPU_SSSE3 void push_object_row16_shuffle(Line& c, uint32_t i, uint32_t texels, uint32_t bank,
                                         uint32_t flags, uint32_t semi_first) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i zero = _mm_setzero_si128();
  const __m128i raw = _mm_cvtsi32_si128(int(texels));
  const __m128i index = _mm_unpacklo_epi8(_mm_and_si128(raw, nibble),
                                          _mm_and_si128(_mm_srli_epi16(raw, 4), nibble));
  const __m128i lo = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(c.obj_lo + 16 * bank)), index);
  const __m128i hi = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(c.obj_hi + 16 * bank)), index);
  const __m128i colour = _mm_unpacklo_epi8(lo, hi);  // eight 16-bit lanes
  // Window control per lane: objects draw where bit 4 is set; bit 5 clear drops semi_first.
  uint64_t ctrl8;
  std::memcpy(&ctrl8, c.ctrl + i, 8);
  const __m128i w = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(ctrl8)), zero);
  const __m128i bit4 = _mm_set1_epi16(0x10), bit5 = _mm_set1_epi16(0x20);
  const __m128i drawn = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_unpacklo_epi8(index, zero), zero),
                                         _mm_cmpeq_epi16(_mm_and_si128(w, bit4), bit4));
  const __m128i upper_all = _mm_set1_epi16(int16_t(((c.obj_pal[0] | flags) >> 16)));
  const __m128i semi = _mm_set1_epi16(int16_t(semi_first >> 16));
  const __m128i no_bit5 = _mm_cmpeq_epi16(_mm_and_si128(w, bit5), zero);
  const __m128i upper = _mm_andnot_si128(_mm_and_si128(no_bit5, semi), upper_all);
  uint32_t* top = c.top + i;
  uint32_t* second = c.second + i;
  for (int half = 0; half < 2; ++half) {
    const __m128i v = half ? _mm_unpackhi_epi16(colour, upper) : _mm_unpacklo_epi16(colour, upper);
    const __m128i m = half ? _mm_unpackhi_epi16(drawn, drawn) : _mm_unpacklo_epi16(drawn, drawn);
    __m128i* tp = reinterpret_cast<__m128i*>(top + 4 * half);
    __m128i* sp = reinterpret_cast<__m128i*>(second + 4 * half);
    const __m128i t = _mm_loadu_si128(tp);
    const __m128i s = _mm_loadu_si128(sp);
    _mm_storeu_si128(sp, _mm_or_si128(_mm_and_si128(m, t), _mm_andnot_si128(m, s)));
    _mm_storeu_si128(tp, _mm_or_si128(_mm_and_si128(m, v), _mm_andnot_si128(m, t)));
  }
}
#endif

using ObjectRow16 = void (*)(Line&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
extern std::atomic<ObjectRow16> g_object_row16;

void push_object(Line& c, const ObjEntry& e) {
  const uint32_t semi_first = ((e.a0 >> 10) & 3) == 1 ? kFirstTarget : 0;
  const uint32_t flags = semi_first | (((c.bldcnt >> 12) & 1) ? kSecondTarget : 0);
  const ObjectRow16 row16 = g_object_row16.load(std::memory_order_relaxed);
  obj_place(
      c, e, int32_t(c.left), int32_t(c.width),
      [&](uint32_t i, uint32_t index) {
        push_object_texel(c, i, c.obj_pal[index], flags, semi_first);
      },
      [&](uint32_t i, uint32_t texels) { row16(c, i, texels, e.bank, flags, semi_first); });
  // A semi-transparent object may have drawn nothing; the effect pass copes either way.
  if (semi_first) c.semi_drawn = true;
}

// ---- backgrounds ----

struct TextBg {
  int n;
  uint32_t char_base, screen_base;
  bool colour256;
  uint32_t xmask;
  uint32_t hofs;
  uint32_t block_row;  // screen block of map column 0 on this line
  bool wide_map;
  uint32_t map_row;  // ((y >> 3) & 31) * 32
  uint32_t cy;       // y & 7
};

// Map entry for map column x; false when the entry lies past VRAM.
inline bool text_entry(const Line& c, const TextBg& bg, uint32_t x, uint16_t& entry) {
  const uint32_t block = bg.block_row + (x >> 8);
  const uint32_t addr = bg.screen_base + 2 * (block * 1024 + bg.map_row + ((x >> 3) & 31));
  if (addr + 1 >= kPpuVramBytes) return false;
  entry = rd16(c.vram + addr);
  return true;
}

// Writes `run` pixels of one tile row, starting at tile column cx0, to out[0..run).
inline void text_tile_run(const Line& c, const TextBg& bg, uint16_t entry, uint32_t cx0,
                          uint32_t run, uint32_t* out) {
  const uint32_t tile = entry & 0x3FF;
  const uint32_t ty = (entry & 0x800) ? 7 - bg.cy : bg.cy;
  if (bg.colour256) {
    const uint32_t row = bg.char_base + tile * 64 + ty * 8;
    uint64_t bytes = 0;  // past 96 KiB the row reads as 0: transparent
    if (row + 8 <= kPpuVramBytes)
      bytes = rd64(c.vram + row);
    if (entry & 0x400) bytes = mirror_row8(bytes);
    if (run == 8) {
      for (uint32_t k = 0; k < 8; ++k) out[k] = c.pal256[(bytes >> (8 * k)) & 0xFF];
      return;
    }
    bytes >>= 8 * cx0;
    for (uint32_t k = 0; k < run; ++k, bytes >>= 8) out[k] = c.pal256[bytes & 0xFF];
    return;
  }
  const uint32_t row = bg.char_base + tile * 32 + ty * 4;
  uint32_t bits = row + 4 <= kPpuVramBytes ? rd32(c.vram + row) : 0;
  if (!bits) {  // blank row, common in real maps
    std::memset(out, 0, run * sizeof *out);
    return;
  }
  if (entry & 0x400) bits = mirror_row4(bits);
  bits >>= 4 * cx0;
  const uint32_t* pal = c.pal16 + uint32_t(entry >> 12) * 16;
  if (run == 8) {  // whole tile row: eight independent lookups
    for (uint32_t k = 0; k < 8; ++k) out[k] = pal[(bits >> (4 * k)) & 15];
    return;
  }
  for (uint32_t k = 0; k < run; ++k, bits >>= 4) out[k] = pal[bits & 15];
}

// Whole tile rows of `tiles` map columns from column x on, all inside VRAM; map[b] is this
// line's map row in screen block b of the pair.
void text_rows256(const Line& c, const TextBg& bg, const uint8_t* const* map, uint32_t x,
                  uint32_t tiles, uint32_t* out) {
  const uint32_t flip_row[2] = {bg.cy, 7 - bg.cy};
  for (uint32_t t = 0; t < tiles; ++t, x = (x + 8) & bg.xmask, out += 8) {
    const uint16_t entry = rd16(map[(x >> 8) & 1] + 2 * ((x >> 3) & 31));
    const uint8_t* src = c.vram + bg.char_base + (entry & 0x3FFu) * 64 + flip_row[(entry >> 11) & 1] * 8;
    uint64_t bytes = rd64(src);
    // Flips vary from tile to tile: choose the mirrored row by mask rather than by branch.
    const uint64_t flip64 = 0ull - uint64_t((entry >> 10) & 1);
    bytes = (mirror_row8(bytes) & flip64) | (bytes & ~flip64);
    for (uint32_t k = 0; k < 8; ++k) out[k] = c.pal256[(bytes >> (8 * k)) & 0xFF];
  }
}

void text_rows16_plain(const Line& c, const TextBg& bg, const uint8_t* const* map, uint32_t x,
                       uint32_t tiles, uint32_t* out) {
  const uint32_t flip_row[2] = {bg.cy, 7 - bg.cy};
  for (uint32_t t = 0; t < tiles; ++t, x = (x + 8) & bg.xmask, out += 8) {
    const uint16_t entry = rd16(map[(x >> 8) & 1] + 2 * ((x >> 3) & 31));
    uint32_t bits = rd32(c.vram + bg.char_base + (entry & 0x3FFu) * 32 + flip_row[(entry >> 11) & 1] * 4);
    const uint32_t flip32 = 0u - uint32_t((entry >> 10) & 1);
    bits = (mirror_row4(bits) & flip32) | (bits & ~flip32);
    const uint32_t* pal = c.pal16 + uint32_t(entry >> 12) * 16;
    for (uint32_t k = 0; k < 8; ++k) out[k] = pal[(bits >> (4 * k)) & 15];
  }
}

#ifdef PPU_SHUFFLE_PATHS
// The same with byte shuffles: the row's nibbles become eight index bytes (mirrored by the
// shuffle order when flipped), which pick the colour bytes from the bank's 16-entry planes;
// the opaque flag is set where the index is not 0.
PPU_SSSE3 void text_rows16_shuffle(const Line& c, const TextBg& bg, const uint8_t* const* map,
                                   uint32_t x, uint32_t tiles, uint32_t* out) {
  const uint32_t flip_row[2] = {bg.cy, 7 - bg.cy};
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i order[2] = {_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                            _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14, 15)};
  for (uint32_t t = 0; t < tiles; ++t, x = (x + 8) & bg.xmask, out += 8) {
    const uint16_t entry = rd16(map[(x >> 8) & 1] + 2 * ((x >> 3) & 31));
    const uint32_t bits = rd32(c.vram + bg.char_base + (entry & 0x3FFu) * 32 + flip_row[(entry >> 11) & 1] * 4);
    const __m128i raw = _mm_cvtsi32_si128(int(bits));
    __m128i index = _mm_unpacklo_epi8(_mm_and_si128(raw, nibble),
                                      _mm_and_si128(_mm_srli_epi16(raw, 4), nibble));
    index = _mm_shuffle_epi8(index, order[(entry >> 10) & 1]);
    const uint32_t bank = uint32_t(entry >> 12) * 16;
    const __m128i lo = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(c.bg_lo + bank)), index);
    const __m128i hi = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(c.bg_hi + bank)), index);
    const __m128i colour = _mm_unpacklo_epi8(lo, hi);
    const __m128i opaque = _mm_unpacklo_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(index, zero), one), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(colour, opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(colour, opaque));
  }
}
#endif

using TextRows = void (*)(const Line&, const TextBg&, const uint8_t* const*, uint32_t, uint32_t,
                          uint32_t*);

bool shuffles_available() {
#ifdef PPU_SHUFFLE_PATHS
  __builtin_cpu_init();  // may run before the library's own constructors
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

TextRows text_rows16_for(bool shuffles) {
#ifdef PPU_SHUFFLE_PATHS
  if (shuffles) return text_rows16_shuffle;
#endif
  (void)shuffles;
  return text_rows16_plain;
}

ObjectRow16 object_row16_for(bool shuffles) {
#ifdef PPU_SHUFFLE_PATHS
  if (shuffles) return push_object_row16_shuffle;
#endif
  (void)shuffles;
  return push_object_row16_plain;
}

// Chosen once at start-up; changed only by ppu_compose_use_plain_loops.
std::atomic<TextRows> g_text_rows16{text_rows16_for(shuffles_available())};
std::atomic<ObjectRow16> g_object_row16{object_row16_for(shuffles_available())};

// Output columns [i0, i1) from the VRAM map, a tile at a time: a partial tile at each end
// through the general path, whole tiles in between through a lean one.
void text_span(const Line& c, const TextBg& bg, uint32_t* out, uint32_t i0, uint32_t i1) {
  uint32_t i = i0;
  uint32_t x = (bg.hofs + i0 - c.left) & bg.xmask;
  auto partial = [&](uint32_t run) {
    uint16_t entry;
    if (text_entry(c, bg, x, entry))
      text_tile_run(c, bg, entry, x & 7, run, out + i);
    else
      std::memset(out + i, 0, run * sizeof *out);
    i += run;
    x = (x + run) & bg.xmask;
  };
  if ((x & 7) && i < i1) partial(std::min(8 - (x & 7), i1 - i));

  // The map row of this line in the (at most two) screen blocks the columns cross. Screen base
  // and block stay below 0x11800, so these rows always lie inside VRAM; the check is cheap.
  const uint32_t row0 = bg.screen_base + 2 * (bg.block_row * 1024 + bg.map_row);
  const uint32_t rows_end = row0 + 2 * 1024 + 64;
  // 16-colour tiles end below 0xC000 + 1024 x 32 = 0x14000: always inside VRAM. 256-colour
  // tiles from character base 0x8000 up can run past it and read as transparent.
  const bool rows_checked = !bg.colour256 || bg.char_base + 1024 * 64 <= kPpuVramBytes;
  if (rows_end <= kPpuVramBytes && rows_checked) {
    const uint8_t* map[2] = {c.vram + row0, c.vram + row0 + 2 * 1024};
    const uint32_t tiles = (i1 - i) / 8;
    if (bg.colour256)
      text_rows256(c, bg, map, x, tiles, out + i);
    else
      g_text_rows16.load(std::memory_order_relaxed)(c, bg, map, x, tiles, out + i);
    i += 8 * tiles;
    x = (x + 8 * tiles) & bg.xmask;
  } else {
    while (i + 8 <= i1) partial(8);
  }
  if (i < i1) partial(i1 - i);
}

// Margin columns [i0, i1) with a tile provider deciding each pixel's map entry.
void text_span_provided(const Line& c, const TextBg& bg, uint32_t* out, uint32_t i0,
                        uint32_t i1) {
  const uint8_t bit = uint8_t(1u << bg.n);
  for (uint32_t i = i0; i < i1; ++i) {
    out[i] = 0;
    if (!(c.ctrl[i] & bit)) continue;  // the provider is asked only for pixels that may draw
    const uint32_t x = (bg.hofs + i - c.left) & bg.xmask;
    uint16_t entry = 0;
    const int result = c.provider(bg.n, int(i) - int(c.left), c.line, &entry);
    if (result == kWidescreenTileFromVram) {
      if (!text_entry(c, bg, x, entry)) continue;
    } else if (result != kWidescreenTileSupplied) {
      continue;
    }
    text_tile_run(c, bg, entry, x & 7, 1, out + i);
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

  uint32_t* out = c.bg;
  const uint32_t native_end = c.left + kPpuNativeWidth;
  if (!c.provider || (c.left == 0 && native_end == c.width)) {
    text_span(c, bg, out, 0, c.width);
    return;
  }
  text_span_provided(c, bg, out, 0, c.left);
  text_span(c, bg, out, c.left, native_end);
  text_span_provided(c, bg, out, native_end, c.width);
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

// One affine layer's columns. Maps of 16 to 128 tiles a side make the row stride a shift.
// Every address stays inside VRAM: the map ends by 0xF800 + 128 x 128 and a texel by
// 0xC000 + 256 x 64, both below 96 KiB, so no read needs a check.
template <bool kWrap>
void affine_columns(const Line& c, uint32_t* __restrict out, AffineWalk w,
                    const uint8_t* __restrict map, const uint8_t* __restrict tiles,
                    uint32_t size_bits) {
  const int32_t size = 1 << size_bits;
  const uint32_t row_shift = size_bits - 3;
  const uint32_t* __restrict pal = c.pal256;
  const uint32_t width = c.width;  // kept in a register: `out` lies inside the Line
  for (uint32_t i = 0; i < width; ++i, w.x += w.pa, w.y += w.pc) {
    int32_t tx = w.x >> 8, ty = w.y >> 8;
    if (kWrap) {
      tx &= size - 1;
      ty &= size - 1;
    } else if ((uint32_t(tx) | uint32_t(ty)) >= uint32_t(size)) {  // negative ones too
      out[i] = 0;
      continue;
    }
    const uint32_t tile = map[(uint32_t(ty >> 3) << row_shift) + uint32_t(tx >> 3)];
    out[i] = pal[tiles[tile * 64 + uint32_t(ty & 7) * 8 + uint32_t(tx & 7)]];  // 0: transparent
  }
}

void compose_affine_bg(Line& c, int n) {
  const uint16_t cnt = reg16(c, 0x08 + 2 * n);
  const uint8_t* tiles = c.vram + ((cnt >> 2) & 3) * 0x4000;
  const uint8_t* map = c.vram + ((cnt >> 8) & 31) * 0x800;
  const uint32_t size_bits = 7 + ((cnt >> 14) & 3);
  const AffineWalk w = affine_walk(c, n);
  if (cnt & 0x2000)
    affine_columns<true>(c, c.bg, w, map, tiles, size_bits);
  else
    affine_columns<false>(c, c.bg, w, map, tiles, size_bits);
}

void compose_bitmap_bg(Line& c, uint32_t mode) {
  const int32_t width = mode == 5 ? 160 : 240;
  const int32_t height = mode == 5 ? 128 : 160;
  const uint32_t bytes = mode == 4 ? 1 : 2;
  const uint32_t base = (mode != 3 && (c.dispcnt & 0x10)) ? 0xA000 : 0;
  uint32_t* out = c.bg;
  AffineWalk w = affine_walk(c, 2);
  for (uint32_t i = 0; i < c.width; ++i, w.x += w.pa, w.y += w.pc) {
    out[i] = 0;
    if (w.x < 0 || w.y < 0) continue;
    const int32_t px = w.x >> 8, py = w.y >> 8;
    if (px >= width || py >= height) continue;
    const uint32_t addr = base + (uint32_t(py) * uint32_t(width) + uint32_t(px)) * bytes;
    if (addr + bytes > kPpuVramBytes) continue;
    if (bytes == 1) {
      out[i] = c.pal256[c.vram[addr]];  // index 0: transparent
    } else {
      out[i] = kOpaque | rd16(c.vram + addr);  // direct colour: never transparent
    }
  }
}

// ---- line assembly ----

void window_controls(Line& c) {
  const uint32_t width = c.width, left = c.left;
  if (!(c.dispcnt & 0xE000)) {
    std::memset(c.ctrl, 63, width);
    return;
  }
  c.windowed = true;
  const uint16_t winin = reg16(c, 0x48), winout = reg16(c, 0x4A);
  uint8_t native[kPpuNativeWidth];
  std::memset(native, winout & 63, sizeof native);
  if (c.dispcnt & 0x8000) {
    uint8_t mask[kPpuNativeWidth];
    obj_window_mask(c, mask);
    const uint8_t inside = uint8_t((winout >> 8) & 63);
    for (uint32_t x = 0; x < kPpuNativeWidth; ++x) {  // a select, so that it vectorises
      const uint8_t m = uint8_t(0u - mask[x]);
      native[x] = uint8_t((inside & m) | (native[x] & ~m));
    }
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

// Pushes background n's line buffer where the window lets it draw.
template <bool kWindowed>
PPU_WIDE_LOOP void push_background_pass(Line& c, uint32_t n) {
  const uint32_t tag = (n << kLayerShift) | kOccupied |
                       (((c.bldcnt >> (8 + n)) & 1) ? kSecondTarget : 0);
  const uint32_t first = ((c.bldcnt >> n) & 1) ? kFirstTarget : 0;
  const uint32_t* __restrict bg = c.bg;
  const uint8_t* __restrict ctrl = c.ctrl;
  uint32_t* __restrict top = c.top;
  uint32_t* __restrict second = c.second;
  const uint32_t width = c.width;
  // Branch-free so that it vectorises: `draw` is all ones where the pixel lands.
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t px = bg[i];
    uint32_t draw = 0u - uint32_t(px != 0);
    uint32_t v = px | tag | first;
    if (kWindowed) {
      const uint32_t w = ctrl[i];
      draw &= 0u - ((w >> n) & 1);
      v = px | tag | (first & (0u - ((w >> 5) & 1)));
    }
    const uint32_t t = top[i];
    second[i] = (t & draw) | (second[i] & ~draw);
    top[i] = (v & draw) | (t & ~draw);
  }
}

void push_background(Line& c, uint32_t n) {
  if (c.windowed)
    push_background_pass<true>(c, n);
  else
    push_background_pass<false>(c, n);
}

// BGR555 (bit 15 ignored) to RGB888 in the low three bytes, red lowest: each 5-bit channel c
// becomes (c << 3) | (c >> 2).
inline uint32_t rgb888(uint32_t c) {
  const uint32_t spread = (c & 31) | ((c & (31 << 5)) << 3) | ((c & (31 << 10)) << 6);
  return (spread << 3) | ((spread >> 2) & 0x070707);
}

// Weights of the colour effect pass: see finish_line.
struct BlendWeights {
  uint16_t eva, evb, ba, bb, bround;
  bool effect1;
};

#ifdef PPU_SHUFFLE_PATHS
// The effect pass of finish_line by hand in 16-bit lanes, sixteen columns at a time: the flag
// and colour halves of the stack entries are split into lanes once, where the compiler's
// version keeps every mask in 32-bit lanes. Returns the columns done, a multiple of 16. The
// 128-bit halves pack and unpack alike, so the columns come out in order.
#define PPU_AVX2 __attribute__((target("avx2")))
// 16-bit lanes from the low or high halves of sixteen 32-bit entries (high halves are below
// 128, low halves are sign-extended first, so the saturating pack keeps them exact).
PPU_AVX2 inline __m256i low_halves(__m256i a, __m256i b) {
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                            _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16));
}
PPU_AVX2 inline __m256i high_halves(__m256i a, __m256i b) {
  return _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16));
}
PPU_AVX2 inline __m256i weighted(__m256i tc, __m256i sc, __m256i wa, __m256i wb, __m256i round) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(tc, wa), _mm256_mullo_epi16(sc, wb)), round), 4);
}
PPU_AVX2 inline __m256i widen(__m256i c5) {  // 5-bit channel to 8 bits
  return _mm256_or_si256(_mm256_slli_epi16(c5, 3), _mm256_srli_epi16(c5, 2));
}

PPU_AVX2 uint32_t blend_columns_avx2(const uint32_t* top, const uint32_t* second, uint32_t* res,
                            uint32_t width, const BlendWeights& w) {
  // Flag bits in the high half: first target 4, layer 1-3, second target 5, occupied 6.
  const __m256i k_first = _mm256_set1_epi16(0x10), k_layer = _mm256_set1_epi16(0x0E);
  const __m256i k_obj = _mm256_set1_epi16(int16_t(kLayerObj << 1));
  const __m256i k_second_ok = _mm256_set1_epi16(0x60);
  const __m256i ones = _mm256_set1_epi16(-1);
  const __m256i effect1 = _mm256_set1_epi16(w.effect1 ? -1 : 0);
  const __m256i eva = _mm256_set1_epi16(int16_t(w.eva)), evb = _mm256_set1_epi16(int16_t(w.evb));
  const __m256i ba = _mm256_set1_epi16(int16_t(w.ba)), bb = _mm256_set1_epi16(int16_t(w.bb));
  const __m256i bround = _mm256_set1_epi16(int16_t(w.bround));
  const __m256i sixteen = _mm256_set1_epi16(16), eight = _mm256_set1_epi16(8);
  const __m256i m31 = _mm256_set1_epi16(31), m62 = _mm256_set1_epi16(62), m63 = _mm256_set1_epi16(63);
  uint32_t i = 0;
  for (; i + 16 <= width; i += 16) {
    const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
    const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i + 8));
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + i));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + i + 8));
    const __m256i tl = low_halves(t0, t1), th = high_halves(t0, t1);
    const __m256i sl = low_halves(s0, s1), sh = high_halves(s0, s1);
    const __m256i first = _mm256_cmpeq_epi16(_mm256_and_si256(th, k_first), k_first);
    const __m256i t_obj = _mm256_cmpeq_epi16(_mm256_and_si256(th, k_layer), k_obj);
    const __m256i s_obj = _mm256_cmpeq_epi16(_mm256_and_si256(sh, k_layer), k_obj);
    const __m256i s_ok = _mm256_andnot_si256(_mm256_and_si256(t_obj, s_obj),
                                          _mm256_cmpeq_epi16(_mm256_and_si256(sh, k_second_ok), k_second_ok));
    const __m256i alpha = _mm256_and_si256(first, _mm256_and_si256(_mm256_or_si256(effect1, t_obj), s_ok));
    const __m256i bright = _mm256_andnot_si256(alpha, first);
    const __m256i plain = _mm256_andnot_si256(_mm256_or_si256(alpha, bright), ones);
    const __m256i wa = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(eva, alpha), _mm256_and_si256(ba, bright)),
                                    _mm256_and_si256(sixteen, plain));
    const __m256i wb = _mm256_or_si256(_mm256_and_si256(evb, alpha), _mm256_and_si256(bb, bright));
    const __m256i round = _mm256_or_si256(_mm256_and_si256(eight, alpha), _mm256_and_si256(bround, bright));
    const __m256i sc = _mm256_or_si256(_mm256_and_si256(sl, alpha), _mm256_andnot_si256(alpha, ones));
    const __m256i tr = _mm256_and_si256(tl, m31), sr = _mm256_and_si256(sc, m31);
    const __m256i tb = _mm256_and_si256(_mm256_srli_epi16(tl, 10), m31);
    const __m256i sb = _mm256_and_si256(_mm256_srli_epi16(sc, 10), m31);
    const __m256i tg = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(tl, 4), m62), _mm256_srli_epi16(tl, 15));
    const __m256i sg = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(sc, 4), m62), _mm256_srli_epi16(sc, 15));
    const __m256i r = _mm256_min_epi16(m31, weighted(tr, sr, wa, wb, round));
    const __m256i g = _mm256_srli_epi16(_mm256_min_epi16(m63, weighted(tg, sg, wa, wb, round)), 1);
    const __m256i b = _mm256_min_epi16(m31, weighted(tb, sb, wa, wb, round));
    const __m256i rg = _mm256_or_si256(widen(r), _mm256_slli_epi16(widen(g), 8));
    const __m256i b8 = widen(b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(res + i), _mm256_unpacklo_epi16(rg, b8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(res + i + 8), _mm256_unpackhi_epi16(rg, b8));
  }
  return i;
}
#endif

using BlendColumns = uint32_t (*)(const uint32_t*, const uint32_t*, uint32_t*, uint32_t,
                                  const BlendWeights&);

BlendColumns blend_columns_for(bool wide) {
#ifdef PPU_SHUFFLE_PATHS
  if (wide) return blend_columns_avx2;
#endif
  (void)wide;
  return nullptr;  // the compiler's loop in finish_line
}

bool avx2_available() {
#ifdef PPU_SHUFFLE_PATHS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<BlendColumns> g_blend_columns{blend_columns_for(avx2_available())};

// Colour effects on the top two layers of every column, RGB888 output.
PPU_WIDE_LOOP void finish_line(const Line& c, uint8_t* out) {
  const uint32_t effect = (c.bldcnt >> 6) & 3;
  const uint16_t bldalpha = reg16(c, 0x52);
  const uint32_t eva = std::min<uint32_t>(bldalpha & 31, 16);
  const uint32_t evb = std::min<uint32_t>((bldalpha >> 8) & 31, 16);
  const uint32_t evy = std::min<uint32_t>(reg16(c, 0x54) & 31, 16);
  const bool brightness = effect >= 2 && evy != 0;
  const uint32_t width = c.width;
  const uint32_t* __restrict top = c.top;
  const uint32_t* __restrict second = c.second;

  // RGB888 results of the line.
  uint32_t res[kPpuMaxWidth];
  if (effect != 1 && !brightness && !c.semi_drawn) {
    for (uint32_t i = 0; i < width; ++i) res[i] = rgb888(top[i]);
  } else {
    // Every case is one weighted sum per channel, (T x A + S x B + round) >> 4 with green in
    // 6 bits: alpha blends with the second layer (EVA, EVB, 8); brighten is the sum with white
    // (16 - EVY, EVY, 8), which equals c + ((31 - c) x EVY + 8) >> 4; darken is
    // ((16 - EVY) x c + 8) >> 4, which equals c - (c x EVY + 7) >> 4; no effect is 16 x T.
    // Choosing weights instead of branching keeps the loop free of jumps, so it vectorises.
    const uint32_t effect1 = effect == 1 ? 1 : 0;
    const uint32_t ba = brightness ? 16 - evy : 16;
    const uint32_t bb = (brightness && effect == 2) ? evy : 0;
    const uint32_t bround = brightness ? 8 : 0;
    constexpr uint32_t kSecondOk = kOccupied | kSecondTarget;
    const BlendColumns by_hand = g_blend_columns.load(std::memory_order_relaxed);
    const BlendWeights weights{uint16_t(eva), uint16_t(evb), uint16_t(ba), uint16_t(bb),
                               uint16_t(bround), effect1 != 0};
    const uint32_t done = by_hand ? by_hand(top, second, res, width, weights) : 0;
    for (uint32_t i = done; i < width; ++i) {
      const uint32_t t = top[i];
      const uint32_t s = second[i];
      // Masks, all ones or zero: alpha applies, or else brightness (identity weights when the
      // line has no brightness effect) applies to a first target.
      const uint32_t first = (t >> 20) & 1;
      const uint32_t t_obj = uint32_t(layer_of(t) == kLayerObj);
      const uint32_t s_obj = uint32_t(layer_of(s) == kLayerObj);
      const uint32_t s_ok = uint32_t((s & kSecondOk) == kSecondOk) & ~(t_obj & s_obj);
      const uint32_t alpha = 0u - (first & (effect1 | t_obj) & s_ok);
      const uint32_t bright = (0u - first) & ~alpha;
      const uint32_t plain = ~(alpha | bright);
      const uint32_t wa = (eva & alpha) | (ba & bright) | (16 & plain);
      const uint32_t wb = (evb & alpha) | (bb & bright);
      const uint32_t round = (8 & alpha) | (bround & bright);
      const uint32_t sc = (s & alpha) | (0xFFFFu & ~alpha);  // white: the brighten target
      // Channel sums stay below 2,048: 16-bit arithmetic, eight lanes to a vector.
      const uint16_t a16 = uint16_t(wa), b16 = uint16_t(wb), r16 = uint16_t(round);
      const uint16_t tr = uint16_t(t & 31), sr = uint16_t(sc & 31);
      const uint16_t tb = uint16_t((t >> 10) & 31), sb = uint16_t((sc >> 10) & 31);
      const uint16_t tg6 = uint16_t(((t >> 4) & 62) | ((t >> 15) & 1));
      const uint16_t sg6 = uint16_t(((sc >> 4) & 62) | ((sc >> 15) & 1));
      const uint32_t r = std::min<uint16_t>(31, uint16_t(tr * a16 + sr * b16 + r16) >> 4);
      const uint32_t g = std::min<uint16_t>(63, uint16_t(tg6 * a16 + sg6 * b16 + r16) >> 4) >> 1;
      const uint32_t b = std::min<uint16_t>(31, uint16_t(tb * a16 + sb * b16 + r16) >> 4);
      res[i] = rgb888(r | (g << 5) | (b << 10));
    }
  }

  // Output: four pixels as three 32-bit words, the rest byte by byte.
  uint32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    const uint32_t p0 = res[i], p1 = res[i + 1], p2 = res[i + 2], p3 = res[i + 3];
    const uint32_t w0 = p0 | (p1 << 24), w1 = (p1 >> 8) | (p2 << 16), w2 = (p2 >> 16) | (p3 << 8);
    std::memcpy(out + 3 * i, &w0, 4);
    std::memcpy(out + 3 * i + 4, &w1, 4);
    std::memcpy(out + 3 * i + 8, &w2, 4);
  }
  for (; i < width; ++i) {
    const uint32_t v = res[i];
    out[3 * i] = uint8_t(v);
    out[3 * i + 1] = uint8_t(v >> 8);
    out[3 * i + 2] = uint8_t(v >> 16);
  }

  const bool pillar = g_widescreen.pillarbox && (c.dispcnt & 0x0F00);
  if (width != kPpuNativeWidth && (c.margins_black || pillar)) {
    const uint32_t native_end = c.left + kPpuNativeWidth;
    std::memset(out, 0, size_t(c.left) * 3);
    std::memset(out + size_t(native_end) * 3, 0, size_t(width - native_end) * 3);
  }
}

void draw_background(Line& c, uint32_t n) {
  switch (c.dispcnt & 7) {
    case 0:
      compose_text_bg(c, int(n));
      break;
    case 1:
      if (n == 2)
        compose_affine_bg(c, 2);
      else
        compose_text_bg(c, int(n));
      break;
    case 2:
      compose_affine_bg(c, int(n));
      break;
    default:
      compose_bitmap_bg(c, c.dispcnt & 7);
      break;
  }
  push_background(c, n);
}

// Backdrop in every column's top slot (first target where the window allows effects), the
// second slot empty.
PPU_WIDE_LOOP void fill_backdrop(Line& c, uint32_t backdrop, uint32_t back_first) {
  uint32_t* __restrict top = c.top;
  uint32_t* __restrict second = c.second;
  const uint8_t* __restrict ctrl = c.ctrl;
  const uint32_t width = c.width;
  for (uint32_t i = 0; i < width; ++i) {
    top[i] = backdrop | (back_first & (0u - ((uint32_t(ctrl[i]) >> 5) & 1)));
    second[i] = 0;
  }
}

void compose_and_write(Line& c, uint8_t* out) {
  const PaletteTables& palettes = palette_tables(c.palette);
  c.pal16 = palettes.pal16;
  c.pal256 = palettes.pal256;
  c.obj_pal = palettes.obj;
  c.bg_lo = palettes.bg_lo;
  c.bg_hi = palettes.bg_hi;
  c.obj_lo = palettes.obj_lo;
  c.obj_hi = palettes.obj_hi;
  window_controls(c);
  c.bldcnt = reg16(c, 0x50);

  // Backdrop in the top slot, the second slot empty.
  const uint32_t backdrop = rd16(c.palette) | (kLayerBackdrop << kLayerShift) | kOccupied |
                            (((c.bldcnt >> 13) & 1) ? kSecondTarget : 0);
  const uint32_t back_first = ((c.bldcnt >> 5) & 1) ? kFirstTarget : 0;
  fill_backdrop(c, backdrop, back_first);

  // Backgrounds the display mode draws, when enabled.
  static constexpr uint8_t kModeLayers[8] = {0x0F, 0x07, 0x0C, 0x04, 0x04, 0x04, 0, 0};
  const uint32_t layers = kModeLayers[c.dispcnt & 7] & (c.dispcnt >> 8);

  // Colour objects, grouped by priority, each group from OAM 127 down to 0.
  const ObjTable* objects = (c.dispcnt & 0x1000) ? &object_table(c.oam, c.dispcnt) : nullptr;
  const ObjLine* here = objects ? &object_line(*objects, c.line) : nullptr;

  // Back to front: per priority level, backgrounds BG3..BG0 then objects 127..0.
  for (int p = 3; p >= 0; --p) {
    for (int n = 3; n >= 0; --n)
      if (((layers >> n) & 1) && int(reg16(c, 0x08 + 2 * n) & 3) == p)
        draw_background(c, uint32_t(n));
    if (!objects) continue;
    for (int j = here->priority_start[p]; j < here->priority_start[p + 1]; ++j)
      push_object(c, objects->colour[here->colour[j]]);
  }
  finish_line(c, out);
}

}  // namespace

void ppu_compose_use_plain_loops(bool plain) {
  g_text_rows16.store(text_rows16_for(!plain && shuffles_available()), std::memory_order_relaxed);
  g_object_row16.store(object_row16_for(!plain && shuffles_available()), std::memory_order_relaxed);
  g_blend_columns.store(blend_columns_for(!plain && avx2_available()), std::memory_order_relaxed);
}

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
  compose_and_write(c, out);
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
  compose_and_write(c, out);
}

}  // namespace gba
