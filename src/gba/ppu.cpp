#include "gba/ppu.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gba/widescreen.h"

namespace gba {

VideoWrites g_video_writes{};

// A native line composed without margins depends on nothing but its number, DISPCNT, the
// register image (which holds the latched affine reference points and the window registers)
// and the contents of palette RAM, VRAM and OAM. Each of the three memories has a version: it
// stays the same while a write count shows no write, goes back to the version of the copy
// kept here when the memory compares equal to it again, and otherwise becomes one no line was
// composed under. A line composed under the same number, DISPCNT, image and versions as the
// row back_frame holds for it is kept as it is: the same inputs give the same pixels.
struct PpuKeptLines {
  struct Memory {
    const uint8_t* live = nullptr;  // the memory compared (a new one starts afresh)
    uint64_t writes_seen = 0;
    uint64_t version = 0;
    uint64_t copy_version = 0;  // the version whose contents `copy` holds (0: none)
    uint64_t compared_frame = UINT64_MAX;
    uint32_t compares = 0;  // in compared_frame
    std::vector<uint8_t> copy;
  };
  struct Line {
    bool valid = false;
    uint16_t dispcnt = 0;
    uint64_t versions[3] = {};
    uint8_t image[kPpuRegisterBytes] = {};
  };
  uint64_t next_version = 1;
  uint64_t kept = 0;  // lines kept (statistics)
  Memory memories[3];  // palette, VRAM, OAM
  Line lines[kPpuNativeHeight];
};

namespace {

constexpr uint32_t kAffineMask = 0x0FFFFFFF;

// A memory written to more than this often within one frame is not compared again in it
// (every write then counts as a change): comparing VRAM after every line would cost more than
// composing the lines.
constexpr uint32_t kComparesPerFrame = 2;

// Brings the version of one memory up to date with its contents.
void track_memory(PpuKeptLines& k, PpuKeptLines::Memory& m, const uint8_t* live, size_t size, uint64_t writes,
                  uint64_t frame) {
  if (m.live != live) {
    m.live = live;
    m.copy_version = 0;
    m.version = k.next_version++;
    m.writes_seen = writes;
  }
  if (m.writes_seen == writes && m.version != 0) return;
  m.writes_seen = writes;
  if (m.compared_frame != frame) {
    m.compared_frame = frame;
    m.compares = 0;
  }
  if (m.compares >= kComparesPerFrame) {
    m.version = k.next_version++;
    return;
  }
  ++m.compares;
  if (m.copy_version != 0 && std::memcmp(m.copy.data(), live, size) == 0) {
    m.version = m.copy_version;
    return;
  }
  m.copy.assign(live, live + size);
  m.version = m.copy_version = k.next_version++;
}

void forget_kept_lines(GbaPpu& ppu) {
  for (PpuKeptLines::Line& l : ppu.kept->lines) l.valid = false;
}

// True when back_frame's row for `line` was composed from these same inputs; otherwise the
// inputs are remembered for the row the caller composes now.
bool line_kept(GbaPpu& ppu, uint32_t line, uint16_t dispcnt, const uint8_t* image, const uint8_t* vram,
               const uint8_t* oam, const uint8_t* palette) {
  PpuKeptLines& k = *ppu.kept;
  const uint64_t frame = ppu.frame_count;
  track_memory(k, k.memories[0], palette, kPpuPaletteBytes, g_video_writes.palette, frame);
  track_memory(k, k.memories[1], vram, kPpuVramBytes, g_video_writes.vram, frame);
  track_memory(k, k.memories[2], oam, kPpuOamBytes, g_video_writes.oam, frame);
  PpuKeptLines::Line& l = k.lines[line];
  const uint64_t versions[3] = {k.memories[0].version, k.memories[1].version, k.memories[2].version};
  if (l.valid && l.dispcnt == dispcnt && std::memcmp(l.versions, versions, sizeof versions) == 0 &&
      std::memcmp(l.image, image, kPpuRegisterBytes) == 0) {
    ++k.kept;
    return true;
  }
  l.valid = true;
  l.dispcnt = dispcnt;
  std::memcpy(l.versions, versions, sizeof versions);
  std::memcpy(l.image, image, kPpuRegisterBytes);
  return false;
}

int32_t sign_extend28(uint32_t v) {
  v &= kAffineMask;
  return (v & 0x08000000u) ? int32_t(v | 0xF0000000u) : int32_t(v);
}

uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int16_t read_i16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

void write_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

bool any_margin(const GbaPpu& ppu) {
  return (ppu.margin_left | ppu.margin_right | ppu.margin_top | ppu.margin_bottom) != 0;
}

// Loads the internal reference point when the line starts a frame or the CPU wrote the
// register, then stores into the register image the value from which the compositor's
// "reference + line x PB" rule yields that internal point; finally steps it for the next line.
void latch_affine(AffineLatch& latch, uint32_t line, const uint8_t* live, uint8_t* image,
                  uint32_t off_x, uint32_t off_y, uint32_t off_pb, uint32_t off_pd) {
  const int32_t x = sign_extend28(read_u32(live + off_x));
  const int32_t y = sign_extend28(read_u32(live + off_y));
  if (line == 0 || !latch.latched_x || latch.dirty_x) {
    latch.ref_x = x;
    latch.latched_x = 1;
  }
  if (line == 0 || !latch.latched_y || latch.dirty_y) {
    latch.ref_y = y;
    latch.latched_y = 1;
  }
  latch.dirty_x = 0;
  latch.dirty_y = 0;
  const int32_t pb = read_i16(live + off_pb);
  const int32_t pd = read_i16(live + off_pd);
  // Unsigned arithmetic: the point may wander far from the register range without overflow.
  const uint32_t img_x = (uint32_t(latch.ref_x) - line * uint32_t(pb)) & kAffineMask;
  const uint32_t img_y = (uint32_t(latch.ref_y) - line * uint32_t(pd)) & kAffineMask;
  write_u32(image + off_x, img_x);
  write_u32(image + off_y, img_y);
  latch.ref_x = int32_t(uint32_t(latch.ref_x) + uint32_t(pb));
  latch.ref_y = int32_t(uint32_t(latch.ref_y) + uint32_t(pd));
}

// Composes one row of a widened frame; rows outside the native lines come out black.
void compose_wide_row(const GbaPpu& ppu, uint8_t* buffer, int32_t row, uint16_t dispcnt,
                      const uint8_t* regs, const uint8_t* vram, const uint8_t* oam,
                      const uint8_t* palette) {
  ppu_compose_line_wide(buffer, row, dispcnt, regs, vram, oam, palette, ppu_frame_width(ppu),
                        ppu.margin_left, ppu.margin_top);
}

}  // namespace

GbaPpu::GbaPpu() {
  back_frame = new uint8_t[kPpuFrameBufferBytes]();
  front_frame = new uint8_t[kPpuFrameBufferBytes]();
  kept = new PpuKeptLines();
}

GbaPpu::~GbaPpu() {
  delete kept;
  delete[] back_frame;
  delete[] front_frame;
}

PpuEvents ppu_advance(GbaPpu& ppu, uint32_t cycles, uint16_t vcount_setting) {
  PpuEvents ev;
  // 64-bit sum: a caller may hand in any u32 without the remainder wrapping.
  const uint64_t pending = uint64_t(ppu.cycle_remainder) + cycles;
  ppu.cycle_remainder = uint32_t(pending % kPpuCyclesPerDot);
  uint64_t dots = pending / kPpuCyclesPerDot;
  // Whole stretches up to the next boundary (HBlank start or line end) at a time.
  while (dots > 0) {
    const uint32_t boundary = ppu.dot < kPpuHblankDot ? kPpuHblankDot : kPpuDotsPerLine;
    const uint32_t distance = boundary - ppu.dot;
    if (dots < distance) {
      ppu.dot += uint32_t(dots);
      break;
    }
    dots -= distance;
    if (boundary == kPpuHblankDot) {
      ppu.dot = kPpuHblankDot;
      ev.hblank_start = true;
      continue;
    }
    ppu.dot = 0;
    const uint32_t previous = ppu.line;
    ++ppu.line;
    if (ppu.line == kPpuLinesPerFrame) {
      ++ppu.frame_count;
      ppu.line = 0;
      ev.frame_end = true;
    }
    ppu.vcount = uint16_t(ppu.line);
    if (previous < kPpuVblankLine && ppu.line == kPpuVblankLine) ev.vblank_start = true;
    if (ppu.vcount == vcount_setting) ev.vcount_match = true;
  }
  return ev;
}

uint32_t ppu_cycles_until_event(const GbaPpu& ppu) {
  const uint32_t target = ppu.dot < kPpuHblankDot ? kPpuHblankDot : kPpuDotsPerLine;
  const uint32_t distance = kPpuCyclesPerDot * (target - std::min(ppu.dot, target));
  return distance > ppu.cycle_remainder ? distance - ppu.cycle_remainder : 1;
}

void ppu_render_scanline(GbaPpu& ppu, uint32_t line, uint16_t dispcnt, const uint8_t* regs,
                         const uint8_t* vram, const uint8_t* oam, const uint8_t* palette) {
  if (ppu.hooks) ppu.hooks->on_scanline(ppu, line, dispcnt, regs, vram, oam, palette);
  if (line >= kPpuNativeHeight) return;

  uint8_t image[kPpuRegisterBytes];
  std::memcpy(image, regs, sizeof image);
  latch_affine(ppu.affine_bg2, line, regs, image, 0x28, 0x2C, 0x22, 0x26);
  latch_affine(ppu.affine_bg3, line, regs, image, 0x38, 0x3C, 0x32, 0x36);
  if (!ppu_composes(ppu, ppu.frame_count)) {
    ppu.frame_partial = 1;  // nothing will read this frame's pixels
    return;
  }

  if (!any_margin(ppu)) {
    if (!line_kept(ppu, line, dispcnt, image, vram, oam, palette))
      ppu_compose_line(ppu.back_frame, line, dispcnt, image, vram, oam, palette);
    return;
  }
  forget_kept_lines(ppu);  // the rows of a widened frame lie elsewhere in the buffer
  if (line == 0 && (ppu.margin_top | ppu.margin_bottom) != 0) {
    for (int32_t row = -int32_t(ppu.margin_top); row < 0; ++row)
      compose_wide_row(ppu, ppu.back_frame, row, dispcnt, regs, vram, oam, palette);
    for (int32_t row = int32_t(kPpuNativeHeight);
         row < int32_t(kPpuNativeHeight + ppu.margin_bottom); ++row)
      compose_wide_row(ppu, ppu.back_frame, row, dispcnt, regs, vram, oam, palette);
  }
  compose_wide_row(ppu, ppu.back_frame, int32_t(line), dispcnt, image, vram, oam, palette);
}

void ppu_frame_complete(GbaPpu& ppu) {
  if (ppu.frame_partial) {
    // A frame with skipped lines is no frame to show: a reader composes one afresh.
    ppu.frame_partial = 0;
    ppu.frame_ready = 0;
  } else {
    std::memcpy(ppu.front_frame, ppu.back_frame, ppu_frame_bytes(ppu));
    ppu.frame_ready = 1;
  }
  if (ppu.hooks) ppu.hooks->on_frame_end();
}

void ppu_render_frame(const GbaPpu& ppu, uint8_t* out, uint16_t dispcnt, const uint8_t* regs,
                      const uint8_t* vram, const uint8_t* oam, const uint8_t* palette) {
  if (!any_margin(ppu)) {
    for (uint32_t line = 0; line < kPpuNativeHeight; ++line)
      ppu_compose_line(out, line, dispcnt, regs, vram, oam, palette);
    return;
  }
  const int32_t first = -int32_t(ppu.margin_top);
  const int32_t last = int32_t(kPpuNativeHeight + ppu.margin_bottom);
  for (int32_t row = first; row < last; ++row)
    compose_wide_row(ppu, out, row, dispcnt, regs, vram, oam, palette);
}

void ppu_set_margins(GbaPpu& ppu, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
  left = std::min(left, kPpuMaxMarginX);
  right = std::min(right, kPpuMaxMarginX);
  top = std::min(top, kPpuMaxMarginY);
  bottom = std::min(bottom, kPpuMaxMarginY);
  if (left != ppu.margin_left || right != ppu.margin_right || top != ppu.margin_top ||
      bottom != ppu.margin_bottom) {
    ppu.frame_ready = 0;
    forget_kept_lines(ppu);
  }
  ppu.margin_left = left;
  ppu.margin_right = right;
  ppu.margin_top = top;
  ppu.margin_bottom = bottom;
}

uint64_t ppu_lines_kept(const GbaPpu& ppu) { return ppu.kept->kept; }

uint32_t ppu_frame_width(const GbaPpu& ppu) {
  return kPpuNativeWidth + ppu.margin_left + ppu.margin_right;
}

uint32_t ppu_frame_height(const GbaPpu& ppu) {
  return kPpuNativeHeight + ppu.margin_top + ppu.margin_bottom;
}

size_t ppu_frame_bytes(const GbaPpu& ppu) {
  return size_t(ppu_frame_width(ppu)) * ppu_frame_height(ppu) * 3;
}

void ppu_mark_affine_written(GbaPpu& ppu, int bg, bool y_written) {
  AffineLatch* latch = bg == 2 ? &ppu.affine_bg2 : bg == 3 ? &ppu.affine_bg3 : nullptr;
  if (!latch) return;
  if (y_written)
    latch->dirty_y = 1;
  else
    latch->dirty_x = 1;
}

namespace {

// The picture the state shows: written from the front frame inside the margins, read into
// both frames, or into the back frame inside the margins when the view is wider.
void picture_field(velmora::SnapshotPass& p, GbaPpu& ppu, uint8_t ready) {
  const size_t stride = size_t(ppu_frame_width(ppu)) * 3;
  const size_t inset = ppu.margin_top * stride + ppu.margin_left * 3;
  if (velmora::snapshot_writing(p)) {
    for (uint32_t y = 0; y < kPpuNativeHeight; ++y)
      velmora::snapshot_block(p, ppu.front_frame + inset + y * stride, kPpuNativeWidth * 3);
    return;
  }
  const uint8_t* picture = p.in.cur;
  velmora::snapshot_pad(p, kPpuNativeFrameBytes);
  if (!velmora::snapshot_storing(p)) return;
  forget_kept_lines(ppu);  // the picture below was composed from other memories
  if (!any_margin(ppu)) {
    ppu.frame_ready = ready;
    std::memcpy(ppu.front_frame, picture, kPpuNativeFrameBytes);
    std::memcpy(ppu.back_frame, picture, kPpuNativeFrameBytes);
  } else {
    ppu.frame_ready = 0;
    for (uint32_t y = 0; y < kPpuNativeHeight; ++y)
      std::memcpy(ppu.back_frame + inset + y * stride, picture + y * kPpuNativeWidth * 3,
                  kPpuNativeWidth * 3);
    g_widescreen.pillarbox = 1;
  }
  ppu.affine_bg2 = AffineLatch{};
  ppu.affine_bg3 = AffineLatch{};
}

void ppu0_fields(velmora::SnapshotPass& p, GbaPpu& ppu) {
  using velmora::snapshot_field;
  using velmora::snapshot_require;
  snapshot_require(p, snapshot_field(p, ppu.line) < kPpuLinesPerFrame, "PPU0: line out of range");
  snapshot_require(p, snapshot_field(p, ppu.dot) < kPpuDotsPerLine, "PPU0: dot out of range");
  snapshot_require(p, snapshot_field(p, ppu.cycle_remainder) < kPpuCyclesPerDot,
                   "PPU0: cycle remainder out of range");
  snapshot_require(p, snapshot_field(p, ppu.vcount) < kPpuLinesPerFrame,
                   "PPU0: vcount out of range");
  snapshot_field(p, ppu.frame_count);
  uint8_t ready = ppu.frame_ready ? 1 : 0;
  ready = snapshot_field(p, ready);
  snapshot_require(p, ready <= 1, "PPU0: frame-ready flag is not 0 or 1");
  picture_field(p, ppu, ready);
}

}  // namespace

void ppu_snapshot_write(const GbaPpu& ppu, velmora::SnapshotBytes& out) {
  out.reserve(out.size() + kPpuSnapshotBytes);
  velmora::SnapshotPass p = velmora::snapshot_write_pass(out);
  ppu0_fields(p, const_cast<GbaPpu&>(ppu));  // a write pass never stores
}

bool ppu_snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  if (size != kPpuSnapshotBytes || data == nullptr) {
    if (error)
      *error = "PPU0: payload is " + std::to_string(size) + " bytes, expected " +
               std::to_string(kPpuSnapshotBytes);
    return false;
  }
  velmora::SnapshotPass p = velmora::snapshot_read_pass(data, size, velmora::SnapshotMode::kCheck);
  ppu0_fields(p, velmora::snapshot_check_target<GbaPpu>());
  if (velmora::snapshot_pass_ok(p)) return true;
  if (error) *error = velmora::snapshot_fault(p, "PPU0: payload truncated");
  return false;
}

bool ppu_snapshot_read(GbaPpu& ppu, velmora::SnapshotReader& r, std::string* error) {
  if (!ppu_snapshot_check(r.cur, velmora::snapshot_remaining(r), error)) {
    r.ok = false;
    return false;
  }
  velmora::SnapshotPass p =
      velmora::snapshot_read_pass(r.cur, kPpuSnapshotBytes, velmora::SnapshotMode::kRead);
  ppu0_fields(p, ppu);
  r.cur += kPpuSnapshotBytes;
  return true;
}

}  // namespace gba
