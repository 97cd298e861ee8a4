/*
 * Maps guest addresses to per-page watch flags and generations, and moves a generation when its
 * page's contents may have changed. Ranged writes look up each page they touch and drop the
 * watched ones; a full invalidation moves every counter in the shared g_code_watch. Ranged writes
 * also bump the picture unit's counters, watched page or not.
 */
#include "gba/code_watch.h"

#include <cstring>

#include "gba/ppu.h"

namespace gba {

CodeWatch g_code_watch{};

CodePageRef code_watch_page(uint32_t address) {
  const uint32_t top = address >> 24;
  if (top == 0x02) {
    const uint32_t page = (address & (kEwramSize - 1)) >> kCodePageShift;
    return {&g_code_watch.ewram_watched[page], &g_code_watch.ewram_gen[page]};
  }
  if (top == 0x03) {
    const uint32_t page = (address & (kIwramSize - 1)) >> kCodePageShift;
    return {&g_code_watch.iwram_watched[page], &g_code_watch.iwram_gen[page]};
  }
  if (top == 0x06) {
    const uint32_t offset = address & (kVramWindow - 1);
    if (offset >= kVramSize) return {nullptr, nullptr};
    const uint32_t page = offset >> kCodePageShift;
    return {&g_code_watch.vram_watched[page], &g_code_watch.vram_gen[page]};
  }
  return {nullptr, nullptr};
}

// Clearing the flag means further writes skip the page until it is watched again.
void code_watch_drop_page(uint8_t* watched, uint32_t* gen) {
  *watched = 0;
  ++*gen;
  ++g_code_watch.invalidations;
}

void code_watch_note_write(uint32_t address, uint32_t length) {
  if (length == 0) return;
  // 64 bits keep a range that reaches the top of the address space from wrapping.
  const uint64_t end = uint64_t(address) + length;
  // The picture unit learns of writes to video memory here too.
  for (uint64_t top = address >> 24; top <= ((end - 1) >> 24) && top <= 0x07; ++top) {
    if (top == 0x05) ++g_video_writes.palette;
    if (top == 0x06) ++g_video_writes.vram;
    if (top == 0x07) ++g_video_writes.oam;
  }
  // Starting at the page boundary catches a short write across two pages: 2 bytes at 0x020001FF
  // visit 0x02000100 and 0x02000200.
  for (uint64_t a = address & ~(kCodePageBytes - 1); a < end; a += kCodePageBytes) {
    const CodePageRef ref = code_watch_page(uint32_t(a));
    if (ref.watched && *ref.watched) code_watch_drop_page(ref.watched, ref.gen);
  }
}

void code_watch_invalidate_all() {
  CodeWatch& w = g_code_watch;
  auto drop = [](uint8_t* watched, uint32_t* gen, uint32_t n) {
    std::memset(watched, 0, n);
    for (uint32_t i = 0; i < n; ++i) ++gen[i];
  };
  drop(w.ewram_watched, w.ewram_gen, kEwramSize >> kCodePageShift);
  drop(w.iwram_watched, w.iwram_gen, kIwramSize >> kCodePageShift);
  drop(w.vram_watched, w.vram_gen, kVramSize >> kCodePageShift);
  ++w.rom_paged_gen;
  ++w.fixed_gen;
}

void code_watch_rom_pages_changed() { ++g_code_watch.rom_paged_gen; }

}  // namespace gba
