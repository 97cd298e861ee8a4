// What the console returns for a read of each halfword of the I/O block: the register bits
// that can be read back (bits that cannot be written, unused bits and write-only fields
// read 0), halfwords that read 0 (the unused upper halves of some 32-bit registers and the
// write-only DMA counts), and halfwords with no readable register at all (write-only
// registers and gaps in the map), whose reads return the bus's open-bus value.
// Registers with behaviour of their own (DISPSTAT, VCOUNT, timer counters, KEYINPUT,
// POSTFLG) compose their value in io.cpp and are masked here like any other.
#include <array>

#include "gba/dma.h"
#include "gba/io.h"

namespace gba {

namespace {

constexpr IoReadRule kOpenBus{0, 0xFFFF};

struct ReadTable {
  std::array<IoReadRule, kIoSize / 2> halfwords{};
  constexpr ReadTable() {
    for (IoReadRule& rule : halfwords) rule = kOpenBus;
  }
  constexpr void set(uint32_t offset, uint16_t mask) { halfwords[offset / 2] = IoReadRule{mask, 0}; }
  constexpr void range(uint32_t first, uint32_t last, uint16_t mask) {
    for (uint32_t o = first; o <= last; o += 2) set(o, mask);
  }
};

constexpr ReadTable make_table() {
  ReadTable t;
  // Display. BG0HOFS-BG3VOFS, the affine parameters, WIN0H-WIN1V, MOSAIC and BLDY are
  // write-only: open bus.
  t.set(0x000, 0xFFF7);  // DISPCNT: bit 3 (colour mode) only the BIOS can set
  t.set(0x002, 0xFFFF);  // green swap
  t.set(0x004, 0xFF3F);  // DISPSTAT: bits 6-7 unused
  t.set(0x006, 0x00FF);  // VCOUNT
  t.set(0x008, 0xDFFF);  // BG0CNT: bit 13 exists for BG2/BG3 only
  t.set(0x00A, 0xDFFF);  // BG1CNT
  t.set(0x00C, 0xFFFF);  // BG2CNT
  t.set(0x00E, 0xFFFF);  // BG3CNT
  t.set(0x048, 0x3F3F);  // WININ
  t.set(0x04A, 0x3F3F);  // WINOUT
  t.set(0x050, 0x3FFF);  // BLDCNT
  t.set(0x052, 0x1F1F);  // BLDALPHA
  // Sound: lengths, frequencies and the restart bits are write-only.
  t.set(0x060, 0x007F);  // SOUND1CNT_L
  t.set(0x062, 0xFFC0);  // SOUND1CNT_H: duty and envelope
  t.set(0x064, 0x4000);  // SOUND1CNT_X: length enable
  t.set(0x066, 0x0000);
  t.set(0x068, 0xFFC0);  // SOUND2CNT_L
  t.set(0x06A, 0x0000);
  t.set(0x06C, 0x4000);  // SOUND2CNT_H
  t.set(0x06E, 0x0000);
  t.set(0x070, 0x00E0);  // SOUND3CNT_L
  t.set(0x072, 0xE000);  // SOUND3CNT_H: volume
  t.set(0x074, 0x4000);  // SOUND3CNT_X
  t.set(0x076, 0x0000);
  t.set(0x078, 0xFF00);  // SOUND4CNT_L: envelope
  t.set(0x07A, 0x0000);
  t.set(0x07C, 0x40FF);  // SOUND4CNT_H
  t.set(0x07E, 0x0000);
  t.set(0x080, 0xFF77);  // SOUNDCNT_L
  t.set(0x082, 0x770F);  // SOUNDCNT_H: the FIFO resets are write-only
  t.set(0x084, 0xFFFF);  // SOUNDCNT_X: stored plainly (a kept simplification)
  t.set(0x086, 0x0000);
  t.set(0x088, 0xC3FE);  // SOUNDBIAS
  t.set(0x08A, 0x0000);
  t.range(0x090, 0x09E, 0xFFFF);  // wave RAM
  // DMA: addresses write-only (open bus), counts read 0, control without bits 0-4; the
  // Game Pak request bit exists for channel 3 only.
  for (int n = 0; n < 4; ++n) {
    t.set(dma_cnt_l_offset(n), 0x0000);
    t.set(dma_cnt_h_offset(n), n == 3 ? 0xFFE0 : 0xF7E0);
  }
  // Timers: counters (composed in io.cpp) and control.
  for (uint32_t n = 0; n < 4; ++n) {
    t.set(0x100 + 4 * n, 0xFFFF);
    t.set(0x102 + 4 * n, 0x00C7);
  }
  // Serial and keypad (the serial registers stay plain: no link partner is modelled).
  t.range(0x120, 0x12A, 0xFFFF);
  t.set(kIoKeyinput, 0x03FF);
  t.set(kIoKeycnt, 0xC3FF);
  t.set(0x134, 0xFFFF);  // RCNT
  t.set(0x136, 0x0000);
  t.set(0x140, 0xFFFF);  // JOYCNT
  t.set(0x142, 0x0000);
  t.range(0x150, 0x158, 0xFFFF);  // JOY_RECV, JOY_TRANS, JOYSTAT
  t.set(0x15A, 0x0000);
  // Interrupts and system control.
  t.set(kIoIe, 0x3FFF);
  t.set(kIoIf, 0x3FFF);
  t.set(kIoWaitcnt, 0x7FFF);  // bit 15: the cartridge type, 0 for a GBA cartridge
  t.set(0x206, 0x0000);
  t.set(kIoIme, 0x0001);
  t.set(0x20A, 0x0000);
  t.set(kIoPostflg, 0x0001);  // POSTFLG bit 0; HALTCNT is write-only
  return t;
}

}  // namespace

constexpr std::array<IoReadRule, kIoSize / 2> g_io_read_rules = make_table().halfwords;

static_assert(g_io_read_rules[0x010 / 2].open_bus == 0xFFFF, "BG0HOFS is write-only");
static_assert(g_io_read_rules[0x0B8 / 2].open_bus == 0 && g_io_read_rules[0x0B8 / 2].mask == 0,
              "DMA0CNT_L reads 0");

}  // namespace gba
