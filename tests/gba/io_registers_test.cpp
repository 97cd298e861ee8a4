// I/O register block: masks and read-back, interrupt acknowledge, keypad, DISPSTAT/VCOUNT
// composition, halt requests, out-of-block accesses and the deliberate simplifications.
#include <gtest/gtest.h>

#include <memory>

#include "gba/io.h"
#include "gba/ppu.h"
#include "gba/timer.h"

namespace gba {
namespace {

std::unique_ptr<GbaIo> make_io() { return std::make_unique<GbaIo>(); }

TEST(IoRegisters, ConstructionDefaults) {
  auto io = make_io();
  EXPECT_EQ(io_read16(*io, kIoKeyinput), 0x3FF);
  EXPECT_EQ(io_read16(*io, kIoSoundbias), 0x200);
  EXPECT_EQ(io->keys_host, 0x3FF);
  EXPECT_EQ(io->keys_override, 0x3FF);
  EXPECT_EQ(io_read16(*io, kIoIf), 0);
  EXPECT_EQ(io_read16(*io, kIoDispstat), 0);  // no picture unit: stored bytes
  EXPECT_EQ(io_read16(*io, kIoVcount), 0);
}

TEST(IoRegisters, PlainRegistersReadBackWhatWasWritten) {
  auto io = make_io();
  // WAITCNT is stored and never consulted; SOUNDCNT_X is stored plainly (no sound unit here).
  io_write16(*io, kIoWaitcnt, 0x4317);
  io_write16(*io, 0x084, 0xFFFF);
  io_write32(*io, 0x008, 0x12345678);  // BG0CNT / BG1CNT
  io_write8(*io, 0x050, 0xAB);
  EXPECT_EQ(io_read16(*io, kIoWaitcnt), 0x4317);
  EXPECT_EQ(io_read16(*io, 0x084), 0xFFFF);
  EXPECT_EQ(io_read32(*io, 0x008), 0x12345678u);
  EXPECT_EQ(io_read16(*io, 0x00A), 0x1234);
  EXPECT_EQ(io_read8(*io, 0x050), 0xAB);
}

TEST(IoRegisters, WriteMasks) {
  auto io = make_io();
  io_write16(*io, kIoSoundcntH, 0xFFFF);
  EXPECT_EQ(io_reg16(*io, kIoSoundcntH), 0x77FF);
  EXPECT_EQ(io_read16(*io, kIoSoundcntH), 0x770F);  // the FIFO resets are write-only
  io_write8(*io, kIoPostflg, 0xFF);
  EXPECT_EQ(io_read8(*io, kIoPostflg), 1);
  // KEYINPUT and VCOUNT ignore guest writes of every width.
  io_write16(*io, kIoKeyinput, 0);
  io_write8(*io, kIoKeyinput, 0);
  io_write8(*io, kIoKeyinput + 1, 0);
  io_write16(*io, kIoVcount, 0x55);
  EXPECT_EQ(io_read16(*io, kIoKeyinput), 0x3FF);
  EXPECT_EQ(io->regs[kIoVcount], 0);
}

TEST(IoRegisters, ReadsReturnOnlyWhatTheConsoleReadsBack) {
  struct Case {
    uint32_t offset;
    uint16_t read;       // after writing 0xFFFF
    uint16_t open_bus;   // bits a read takes from the bus instead
  };
  const Case cases[] = {
      {0x000, 0xFFF7, 0},       // DISPCNT: the colour-mode bit is the BIOS's
      {0x008, 0xDFFF, 0},       // BG0CNT: no overflow bit
      {0x00C, 0xFFFF, 0},       // BG2CNT
      {0x010, 0x0000, 0xFFFF},  // BG0HOFS: write-only
      {0x020, 0x0000, 0xFFFF},  // BG2PA
      {0x040, 0x0000, 0xFFFF},  // WIN0H
      {0x048, 0x3F3F, 0},       // WININ
      {0x04C, 0x0000, 0xFFFF},  // MOSAIC
      {0x052, 0x1F1F, 0},       // BLDALPHA
      {0x054, 0x0000, 0xFFFF},  // BLDY
      {0x05A, 0x0000, 0xFFFF},  // nothing there
      {0x062, 0xFFC0, 0},       // SOUND1CNT_H: the length is write-only
      {0x064, 0x4000, 0},       // SOUND1CNT_X
      {0x066, 0x0000, 0},       // the unused half reads 0
      {0x088, 0xC3FE, 0},       // SOUNDBIAS
      {0x0A0, 0x0000, 0xFFFF},  // FIFO A
      {0x0B0, 0x0000, 0xFFFF},  // DMA0SAD
      {0x0B8, 0x0000, 0},       // DMA0CNT_L reads 0
      {0x0C6, 0xF7E0, 0},       // DMA1CNT_H (enable left clear below)
      {0x0DE, 0xFFE0, 0},       // DMA3CNT_H
      {0x0E0, 0x0000, 0xFFFF},  // nothing there
      {0x102, 0x00C7, 0},       // TM0CNT_H
      {0x110, 0x0000, 0xFFFF},  // nothing there
      {0x132, 0xC3FF, 0},       // KEYCNT
      {0x200, 0x3FFF, 0},       // IE
      {0x204, 0x7FFF, 0},       // WAITCNT
      {0x206, 0x0000, 0},       // the unused half reads 0
      {0x208, 0x0001, 0},       // IME
      {0x20C, 0x0000, 0xFFFF},  // nothing there
      {0x300, 0x0001, 0},       // POSTFLG; HALTCNT is write-only
      {0x302, 0x0000, 0xFFFF},  // nothing there
  };
  for (const Case& c : cases) {
    auto io = make_io();
    // DMA control with the enable bit clear, so nothing starts.
    const bool dma_control = c.offset == 0x0C6 || c.offset == 0x0DE;
    const bool halt = c.offset == 0x300;
    if (!halt) io_write16(*io, c.offset, dma_control ? 0x7FFF : 0xFFFF);
    if (halt) io_write8(*io, c.offset, 0xFF);
    const uint16_t read = dma_control ? uint16_t(c.read & 0x7FFF) : c.read;
    EXPECT_EQ(io_read16(*io, c.offset), read) << std::hex << c.offset;
    EXPECT_EQ(io_read8(*io, c.offset + 1), read >> 8) << std::hex << c.offset;
    EXPECT_EQ(io_open_bus_mask(c.offset), c.open_bus) << std::hex << c.offset;
  }
  EXPECT_EQ(io_open_bus_mask(0x400), 0xFFFF);  // past the block
}

TEST(IoRegisters, TimerCounterReadsAtEveryWidth) {
  auto io = make_io();
  io_write16(*io, 0x100, 0x1234);
  io_write16(*io, 0x102, 0x0080);
  timer_advance(*io, kTimerStartDelay + 0x20);
  io_write16(*io, 0x100, 0xABCD);  // a new reload value leaves the counter alone
  EXPECT_EQ(io_read16(*io, 0x100), 0x1254);
  EXPECT_EQ(io_read8(*io, 0x100), 0x54);
  EXPECT_EQ(io_read8(*io, 0x101), 0x12);
  EXPECT_EQ(io_read32(*io, 0x100), 0x00801254u);
}

TEST(IoRegisters, InterruptAcknowledgeClearsOnlyBitsWrittenAsOne) {
  struct Case {
    int width;
    uint32_t offset;
    uint32_t value;
    uint16_t if_after;
  };
  const Case cases[] = {
      {2, kIoIf, 0xFFFF, 0x0000},
      {2, kIoIf, 0x0001, 0x3FFE},
      {1, kIoIf + 1, 0x10, 0x2FFF},  // only the keypad request
      {1, kIoIf, 0x09, 0x3FF6},
      {4, kIoIe, 0x00060000, 0x3FF9},  // a word at IE acknowledges through its high half
  };
  for (const Case& c : cases) {
    auto io = make_io();
    io_raise_irq(*io, 0x3FFF);
    if (c.width == 1) io_write8(*io, c.offset, uint8_t(c.value));
    if (c.width == 2) io_write16(*io, c.offset, c.value);
    if (c.width == 4) io_write32(*io, c.offset, c.value);
    EXPECT_EQ(io_read16(*io, kIoIf), c.if_after) << "width " << c.width << " value " << c.value;
  }
}

TEST(IoRegisters, IrqPendingNeedsImeAndAMatchingEnable) {
  auto io = make_io();
  io_raise_irq(*io, kIrqVblank);
  EXPECT_FALSE(io_irq_pending(*io));
  io_write16(*io, kIoIe, kIrqHblank);
  io_write16(*io, kIoIme, 1);
  EXPECT_FALSE(io_irq_pending(*io));  // enabled source is not requested
  io_write16(*io, kIoIe, kIrqHblank | kIrqVblank);
  EXPECT_TRUE(io_irq_pending(*io));
  io_write16(*io, kIoIme, 2);  // only bit 0 of IME counts
  EXPECT_FALSE(io_irq_pending(*io));
  io_write16(*io, kIoIme, 1);
  io_write16(*io, kIoIf, kIrqVblank);
  EXPECT_FALSE(io_irq_pending(*io));
}

TEST(IoRegisters, KeyinputIsTheAndOfBothSources) {
  auto io = make_io();
  io_set_keys(*io, 0x3FE);
  io_set_keys_override(*io, 0x3FD);
  EXPECT_EQ(io_read16(*io, kIoKeyinput), 0x3FC);
  io_set_keys(*io, 0xFFFF);  // only 10 bits are kept
  EXPECT_EQ(io->keys_host, 0x3FF);
  EXPECT_EQ(io_read16(*io, kIoKeyinput), 0x3FD);
  io_set_keys_override(*io, 0x3FF);
  EXPECT_EQ(io_read16(*io, kIoKeyinput), 0x3FF);
}

TEST(IoRegisters, KeypadInterrupt) {
  struct Case {
    uint16_t keycnt;
    uint16_t keys_host;
    bool raised;
  };
  const Case cases[] = {
      {0xC003, 0x3FC, true},   // AND mode, A and B both pressed
      {0xC003, 0x3FE, false},  // AND mode, only A
      {0x4003, 0x3FE, true},   // OR mode, A
      {0x4003, 0x3FB, false},  // OR mode, another key
      {0x0003, 0x3FC, false},  // interrupt not enabled
      {0xC000, 0x000, false},  // empty selection never fires
  };
  for (const Case& c : cases) {
    auto io = make_io();
    io_write16(*io, kIoKeycnt, c.keycnt);
    io_set_keys(*io, c.keys_host);
    EXPECT_EQ((io_read16(*io, kIoIf) & kIrqKeypad) != 0, c.raised)
        << std::hex << "keycnt " << c.keycnt << " keys " << c.keys_host;
  }
}

TEST(IoRegisters, KeycntWritesCheckOnlyAtSixteenBits) {
  auto io = make_io();
  io_set_keys(*io, 0x3FE);  // A held
  io_write8(*io, kIoKeycnt, 0x01);
  io_write8(*io, kIoKeycnt + 1, 0x40);
  EXPECT_EQ(io_read16(*io, kIoKeycnt), 0x4001);
  EXPECT_EQ(io_read16(*io, kIoIf) & kIrqKeypad, 0);
  io_write16(*io, kIoKeycnt, 0x4001);
  EXPECT_NE(io_read16(*io, kIoIf) & kIrqKeypad, 0);
}

TEST(IoRegisters, DispstatAndVcountComposedFromThePictureUnit) {
  auto io = make_io();
  auto ppu = std::make_unique<GbaPpu>();
  io->ppu = ppu.get();
  io_write16(*io, kIoDispstat, uint16_t(200 << 8));
  struct Case {
    uint32_t line;
    uint32_t dot;
    uint16_t flags;
  };
  for (const Case& c : {Case{200, 10, 0b101}, Case{100, 260, 0b010}}) {
    ppu->line = c.line;
    ppu->dot = c.dot;
    ppu->vcount = uint16_t(c.line);
    const uint16_t dispstat = io_read16(*io, kIoDispstat);
    EXPECT_EQ(dispstat & 7, c.flags) << "line " << c.line;
    EXPECT_EQ(dispstat >> 8, 200);
    EXPECT_EQ(io_read8(*io, kIoDispstat) & 7, c.flags);
    EXPECT_EQ(io_read16(*io, kIoVcount), c.line);
  }
  // Guest writes never reach the composed bits.
  io->regs[kIoDispstat] = 0x02;
  io_write16(*io, kIoDispstat, 0xFFFF);
  EXPECT_EQ(io_dispstat(*io), 0xFFFA);
}

TEST(IoRegisters, HaltRequestOnlyFromByteWriteToHaltcnt) {
  auto io = make_io();
  io_write16(*io, kIoPostflg, 0x0000);
  EXPECT_EQ(io->halt_requested, 0);
  io_write8(*io, kIoHaltcnt, 0x00);
  EXPECT_EQ(io->halt_requested, 1);
}

TEST(IoRegisters, ByteWritesToControlRegistersOnlyStore) {
  auto io = make_io();
  io_write16(*io, 0x100, 0xFFF0);
  io_write8(*io, 0x103, 0x80);  // TM0CNT_H high byte: no start
  EXPECT_EQ(io->timer_control[0], 0);
  EXPECT_EQ(io->regs[0x103], 0x80);
  io_write8(*io, 0x128, 0x81);  // SIOCNT start + internal clock: no transfer
  EXPECT_EQ(io->sio_active, 0);
  io_write8(*io, 0x0DF, 0x80);  // DMA3 enable byte: internal addresses untouched
  EXPECT_EQ(io->dma_runs[3].load(), 0u);
  EXPECT_EQ(io->regs[0x0DF], 0x80);
}

TEST(IoRegisters, AccessesOutsideTheBlock) {
  auto io = make_io();
  EXPECT_EQ(io_read16(*io, 0x400), 0);
  EXPECT_EQ(io->io_unhandled.load(), 1u);
  EXPECT_EQ(io_read16(*io, 0x3FF), 0);  // second byte would be outside
  EXPECT_EQ(io_read32(*io, 0x3FE), 0u);
  EXPECT_EQ(io->io_unhandled.load(), 3u);
  EXPECT_EQ(io_read8(*io, 0x3FF), 0);
  EXPECT_EQ(io->io_unhandled.load(), 3u);
  io_write8(*io, 0x410, 0x12);  // neither stored nor counted
  EXPECT_EQ(io->io_unhandled.load(), 3u);
  io_write32(*io, 0x800, 1);
  EXPECT_EQ(io->io_unhandled.load(), 4u);
}

}  // namespace
}  // namespace gba
