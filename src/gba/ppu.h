// The picture unit: LCD dot/line timing, per-scanline rendering into an RGB888 back buffer,
// the completed front frame handed to the session at VBlank, and the PPU0 save-state payload.
// It owns no video memory: VRAM, OAM, palette and the I/O register bytes are handed in on
// every render call, so the compositors also run on plain test fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/snapshot.h"

namespace gba {

// LCD timing, in CPU cycles (16.78 MHz).
constexpr uint32_t kPpuCyclesPerDot = 4;
constexpr uint32_t kPpuDotsPerLine = 308;
constexpr uint32_t kPpuHblankDot = 252;
constexpr uint32_t kPpuLinesPerFrame = 228;
constexpr uint32_t kPpuVblankLine = 160;
constexpr uint32_t kPpuCyclesPerLine = kPpuCyclesPerDot * kPpuDotsPerLine;     // 1,232
constexpr uint32_t kPpuCyclesPerFrame = kPpuCyclesPerLine * kPpuLinesPerFrame;  // 280,896

// Native picture and the widened view's limits.
constexpr uint32_t kPpuNativeWidth = 240;
constexpr uint32_t kPpuNativeHeight = 160;
constexpr uint32_t kPpuMaxMarginX = 168;  // left and right, each
constexpr uint32_t kPpuMaxMarginY = 352;  // top and bottom, each
constexpr uint32_t kPpuMaxWidth = kPpuNativeWidth + 2 * kPpuMaxMarginX;    // 576
constexpr uint32_t kPpuMaxHeight = kPpuNativeHeight + 2 * kPpuMaxMarginY;  // 864
constexpr size_t kPpuFrameBufferBytes = size_t(kPpuMaxWidth) * kPpuMaxHeight * 3;      // 1,492,992
constexpr size_t kPpuNativeFrameBytes = size_t(kPpuNativeWidth) * kPpuNativeHeight * 3;  // 115,200

// Sizes of the memories the compositors read.
constexpr uint32_t kPpuVramBytes = 0x18000;  // 96 KiB; nothing above reads as data
constexpr uint32_t kPpuOamBytes = 0x400;
constexpr uint32_t kPpuPaletteBytes = 0x400;
constexpr uint32_t kPpuRegisterBytes = 0x60;  // I/O offsets 0x00-0x5F are the video registers

// PPU0 payload: line, dot, remainder (u32 each), vcount (u16), frame count (u64),
// frame-ready byte, then the native 240x160 RGB888 picture.
constexpr size_t kPpuSnapshotHeaderBytes = 23;
constexpr size_t kPpuSnapshotBytes = kPpuSnapshotHeaderBytes + kPpuNativeFrameBytes;  // 115,223

struct GbaPpu;
struct PpuKeptLines;

// Counts of writes to palette RAM, VRAM and OAM, moved by every writer of them: the console
// bus, a state load, and the writers beside the bus (through code_watch_note_write). The
// picture unit compares these memories with its copy only after a count moved.
struct VideoWrites {
  uint64_t palette;
  uint64_t vram;
  uint64_t oam;
};
extern VideoWrites g_video_writes;

// Events reported by one ppu_advance call; all false unless that advance crossed them.
struct PpuEvents {
  bool vblank_start = false;
  bool hblank_start = false;
  bool vcount_match = false;
  bool frame_end = false;
};

// Optional observer; nothing in the product attaches one.
struct PpuHooks {
  virtual ~PpuHooks() = default;
  virtual void on_scanline(GbaPpu& ppu, uint32_t line, uint16_t dispcnt, const uint8_t* regs,
                           const uint8_t* vram, const uint8_t* oam, const uint8_t* palette) = 0;
  virtual void on_frame_end() = 0;
};

// Internal reference point of one affine background (BG2 or BG3), 8.8 fixed point in the
// 28-bit signed form of the BGnX/BGnY registers.
struct AffineLatch {
  int32_t ref_x = 0;
  int32_t ref_y = 0;
  uint8_t latched_x = 0;  // loaded since construction or the last state load
  uint8_t latched_y = 0;
  uint8_t dirty_x = 0;  // the CPU wrote the register since the last scanline
  uint8_t dirty_y = 0;
};

struct GbaPpu {
  GbaPpu();
  ~GbaPpu();
  GbaPpu(const GbaPpu&) = delete;
  GbaPpu& operator=(const GbaPpu&) = delete;

  PpuHooks* hooks = nullptr;  // not owned
  uint32_t line = 0;             // 0..227
  uint32_t dot = 0;              // 0..307
  uint32_t cycle_remainder = 0;  // 0..3 cycles not yet a dot
  uint16_t vcount = 0;           // `line` as VCOUNT shows it
  uint64_t frame_count = 0;      // completed LCD frames
  uint8_t* back_frame = nullptr;   // kPpuFrameBufferBytes, frame being composed
  uint8_t* front_frame = nullptr;  // kPpuFrameBufferBytes, last completed frame
  uint8_t frame_ready = 0;         // front_frame holds a frame under the current margins
  AffineLatch affine_bg2;
  AffineLatch affine_bg3;
  uint32_t margin_left = 0;  // 0..168
  uint32_t margin_right = 0;
  uint32_t margin_top = 0;  // 0..352
  uint32_t margin_bottom = 0;
  // Which frames' lines are composed: frame numbers (frame_count while the frame is drawn)
  // from compose_from_frame on, and of those only every compose_every-th (fast-forward).
  // Set by the session before the frames start, from who will read them (a window, a frame
  // dump, a debug connection); everything but the pixels (timing, affine reference points,
  // the hooks) runs as usual for the skipped ones. Not part of the saved state.
  uint64_t compose_from_frame = 0;
  uint32_t compose_every = 1;
  uint8_t frame_partial = 0;  // a line of the frame being drawn was skipped
  // What each native line of back_frame was last composed from, so that a line whose inputs
  // are all the same again is kept instead of composed anew (ppu.cpp).
  PpuKeptLines* kept = nullptr;
};

// Whether the lines of frame `frame` are composed.
inline bool ppu_composes(const GbaPpu& ppu, uint64_t frame) {
  return frame >= ppu.compose_from_frame && (ppu.compose_every <= 1 || frame % ppu.compose_every == 0);
}

// Timing. The VCOUNT setting is DISPSTAT bits 8-15.
PpuEvents ppu_advance(GbaPpu& ppu, uint32_t cycles, uint16_t vcount_setting);
// Cycles until the next HBlank start or line end; never 0.
uint32_t ppu_cycles_until_event(const GbaPpu& ppu);

// Renders visible line `line` into back_frame. `regs` are the I/O register bytes by offset
// from 0x04000000 (at least the first 0x60); VRAM 96 KiB, OAM 1 KiB, palette 1 KiB.
void ppu_render_scanline(GbaPpu& ppu, uint32_t line, uint16_t dispcnt, const uint8_t* regs,
                         const uint8_t* vram, const uint8_t* oam, const uint8_t* palette);
// Publishes the back frame (VBlank).
void ppu_frame_complete(GbaPpu& ppu);
// Composes a whole frame from the live registers into `out` (ppu_frame_bytes bytes, current
// margins); the affine latches are neither read nor changed.
void ppu_render_frame(const GbaPpu& ppu, uint8_t* out, uint16_t dispcnt, const uint8_t* regs,
                      const uint8_t* vram, const uint8_t* oam, const uint8_t* palette);

// Native lines kept from an earlier frame instead of composed, since construction.
uint64_t ppu_lines_kept(const GbaPpu& ppu);

// Widened view. Left/right are clamped to 168, top/bottom to 352; a change clears frame_ready.
void ppu_set_margins(GbaPpu& ppu, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom);
uint32_t ppu_frame_width(const GbaPpu& ppu);   // 240 + left + right
uint32_t ppu_frame_height(const GbaPpu& ppu);  // 160 + top + bottom
size_t ppu_frame_bytes(const GbaPpu& ppu);     // width x height x 3

// Called by the I/O block on writes to BG2X/BG2Y (bg 2) and BG3X/BG3Y (bg 3).
void ppu_mark_affine_written(GbaPpu& ppu, int bg, bool y_written);

// PPU0 save-state payload. The check validates a whole payload (exact size, line, dot,
// remainder, vcount and frame-ready in range) and reports the first problem; the read checks
// first and, when the payload is bad, clears the reader's ok flag, consumes nothing and
// leaves the unit exactly as it was.
void ppu_snapshot_write(const GbaPpu& ppu, velmora::SnapshotBytes& out);
bool ppu_snapshot_check(const uint8_t* data, size_t size, std::string* error);
bool ppu_snapshot_read(GbaPpu& ppu, velmora::SnapshotReader& r, std::string* error = nullptr);

// Compositors. They keep no state between calls apart from per-thread caches of the palettes
// and the decoded objects, so the debug server may compose from its own thread. ppu_compose_line writes row `line`
// (3 bytes per pixel, `row_width` pixels per row, of which the first 240 are drawn) and does
// nothing for lines at or past `visible_height`. ppu_compose_line_wide writes buffer row
// `row` + `top` of a widened frame `width` pixels wide whose native picture starts at column
// `left`; rows outside 0..159 are black, and a geometry no frame buffer can hold draws nothing.
void ppu_compose_line(uint8_t* buffer, uint32_t line, uint16_t dispcnt, const uint8_t* regs,
                      const uint8_t* vram, const uint8_t* oam, const uint8_t* palette,
                      uint32_t row_width = kPpuNativeWidth,
                      uint32_t visible_height = kPpuNativeHeight);
void ppu_compose_line_wide(uint8_t* buffer, int32_t row, uint16_t dispcnt, const uint8_t* regs,
                           const uint8_t* vram, const uint8_t* oam, const uint8_t* palette,
                           uint32_t width, uint32_t left, uint32_t top);

// The compositors use hand-vectorised loops where the processor has the instructions for
// them; `plain` true makes them use the portable loops instead (equivalence tests and
// measurements).
void ppu_compose_use_plain_loops(bool plain);

}  // namespace gba
