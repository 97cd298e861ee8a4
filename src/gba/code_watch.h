// Which pages of writable memory hold guest code that the interpreter has decoded, and a
// generation count per page that moves whenever such a page is written. The interpreter's
// block cache keeps the generation a block was decoded under and drops the block once it
// differs, so code written at run time (CPU stores, DMA, state loads and rewind steps, the
// cartridge page mapper) always runs as it stands in memory.
//
// Every writer of guest memory that bypasses GbaBus::write and the runtime's accessors must
// call code_watch_note_write (or code_watch_invalidate_all), or stale code would run (and,
// for video memory, a stale picture line would be shown).
#pragma once

#include <cstdint>

#include "gba/bus.h"

namespace gba {

inline constexpr uint32_t kCodePageShift = 8;  // 256-byte pages
inline constexpr uint32_t kCodePageBytes = 1u << kCodePageShift;

struct CodeWatch {
  // Nonzero: the page holds at least one decoded block. Cleared when the page is written.
  uint8_t ewram_watched[kEwramSize >> kCodePageShift];
  uint8_t iwram_watched[kIwramSize >> kCodePageShift];
  uint8_t vram_watched[kVramSize >> kCodePageShift];
  uint32_t ewram_gen[kEwramSize >> kCodePageShift];
  uint32_t iwram_gen[kIwramSize >> kCodePageShift];
  uint32_t vram_gen[kVramSize >> kCodePageShift];
  uint32_t rom_paged_gen;  // the mapper's 8 KiB aperture of every ROM mirror
  uint32_t fixed_gen;      // the rest of ROM and the BIOS: moves only on invalidate-all
  uint64_t invalidations;  // pages dropped (statistics)
};

extern CodeWatch g_code_watch;

// The page's watched flag and generation for a guest address of EWRAM, IWRAM or VRAM;
// null for any other region (whose code never changes, or is never cached).
struct CodePageRef {
  uint8_t* watched;
  uint32_t* gen;
};
CodePageRef code_watch_page(uint32_t address);

// The out-of-line part of a write to a watched page.
void code_watch_drop_page(uint8_t* watched, uint32_t* gen);

// A write of `width` bytes at an EWRAM offset (already masked), IWRAM offset or VRAM offset.
// Kept inline: it runs on every store.
inline void code_watch_note_ewram(uint32_t offset, uint32_t width) {
  const uint32_t first = offset >> kCodePageShift, last = (offset + width - 1) >> kCodePageShift;
  if (g_code_watch.ewram_watched[first]) [[unlikely]]
    code_watch_drop_page(&g_code_watch.ewram_watched[first], &g_code_watch.ewram_gen[first]);
  if (last != first && last < (kEwramSize >> kCodePageShift) && g_code_watch.ewram_watched[last]) [[unlikely]]
    code_watch_drop_page(&g_code_watch.ewram_watched[last], &g_code_watch.ewram_gen[last]);
}
inline void code_watch_note_iwram(uint32_t offset, uint32_t width) {
  const uint32_t first = offset >> kCodePageShift, last = (offset + width - 1) >> kCodePageShift;
  if (g_code_watch.iwram_watched[first]) [[unlikely]]
    code_watch_drop_page(&g_code_watch.iwram_watched[first], &g_code_watch.iwram_gen[first]);
  if (last != first && last < (kIwramSize >> kCodePageShift) && g_code_watch.iwram_watched[last]) [[unlikely]]
    code_watch_drop_page(&g_code_watch.iwram_watched[last], &g_code_watch.iwram_gen[last]);
}
inline void code_watch_note_vram(uint32_t offset, uint32_t width) {
  if (offset >= kVramSize) return;
  const uint32_t first = offset >> kCodePageShift, last = (offset + width - 1) >> kCodePageShift;
  if (g_code_watch.vram_watched[first]) [[unlikely]]
    code_watch_drop_page(&g_code_watch.vram_watched[first], &g_code_watch.vram_gen[first]);
  if (last != first && last < (kVramSize >> kCodePageShift) && g_code_watch.vram_watched[last]) [[unlikely]]
    code_watch_drop_page(&g_code_watch.vram_watched[last], &g_code_watch.vram_gen[last]);
}

// Any write of `length` bytes at a guest address (bit-exact region rules are not needed:
// a page dropped needlessly is only decoded again). For writers outside the bus, such as a
// debugger's memory write or the widescreen sidecar's direct stores. It also counts writes to
// palette RAM, VRAM and OAM for the picture unit (g_video_writes), which keeps a line from
// the last frame only while those memories are unchanged.
void code_watch_note_write(uint32_t address, uint32_t length);

// Every decoded block becomes stale: a state load, a rewind step, a new cartridge.
void code_watch_invalidate_all();
// The cartridge page mapper moved a page of its aperture.
void code_watch_rom_pages_changed();

}  // namespace gba
