// I/O register block: masks and read-back, interrupt acknowledge, keypad, DISPSTAT/VCOUNT
// composition, halt requests, out-of-block accesses and the deliberate simplifications.
#include <gtest/gtest.h>

#include <memory>

#include "gba/io.h"
#include "gba/ppu.h"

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
  EXPECT_EQ(io_read16(*io, kIoSoundcntH), 0x77FF);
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
