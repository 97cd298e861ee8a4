// DMA: immediate (after its start delay), VBlank, HBlank, video-capture and sound-FIFO
// starts, address control and masks, counts, the cycle charge, end-of-transfer interrupts,
// the latch read where no memory answers and the watch trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gba/bus.h"
#include "gba/dma.h"
#include "gba/timer.h"
#include "support/scoped_env.h"

namespace gba {
namespace {

// CNT_H fields.
constexpr uint16_t kEnable = 0x8000;
constexpr uint16_t kIrq = 0x4000;
constexpr uint16_t kWord = 0x0400;
constexpr uint16_t kRepeat = 0x0200;
constexpr uint16_t kVblank = 1 << 12;
constexpr uint16_t kHblank = 2 << 12;
constexpr uint16_t kFifoTiming = 3 << 12;
constexpr uint16_t dst_ctl(int c) { return uint16_t(c << 5); }
constexpr uint16_t src_ctl(int c) { return uint16_t(c << 7); }

struct Console {
  std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();
  std::vector<uint8_t> rom;
  Console() {
    bus->io.bus = bus.get();
    rom.resize(0x1000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 5 + 1);
    bus_attach_rom(*bus, rom.data(), rom.size());
  }
  // Programs channel n the way a game does: addresses, count, then control last; then lets
  // the start delay of an immediate transfer pass.
  void start(int n, uint32_t sad, uint32_t dad, uint16_t count, uint16_t control) {
    arm(n, sad, dad, count, control);
    dma_advance(io(), kDmaStartDelay);
  }
  void arm(int n, uint32_t sad, uint32_t dad, uint16_t count, uint16_t control) {
    bus->write32(0x04000000 + dma_sad_offset(n), sad);
    bus->write32(0x04000000 + dma_dad_offset(n), dad);
    bus->write16(0x04000000 + dma_cnt_l_offset(n), count);
    bus->write16(0x04000000 + dma_cnt_h_offset(n), control);
  }
  uint16_t control(int n) { return bus->read16(0x04000000 + dma_cnt_h_offset(n)); }
  GbaIo& io() { return bus->io; }
};

TEST(Dma, UnitCountsAreNotMasked) {
  struct Case {
    int channel;
    uint16_t count;
    uint64_t units;
  };
  for (const Case& c : {Case{3, 0, 0x10000}, Case{0, 0, 0x4000}, Case{0, 0x8000, 0x8000},
                        Case{2, 0xFFFF, 0xFFFF}, Case{1, 7, 7}}) {
    Console con;
    con.start(c.channel, 0x03000000, 0x03000100, c.count, kEnable | src_ctl(2) | dst_ctl(2));
    EXPECT_EQ(con.io().dma_units[c.channel].load(), c.units) << c.channel;
    EXPECT_EQ(con.io().dma_runs[c.channel].load(), 1u);
    EXPECT_EQ(con.control(c.channel) & kEnable, 0);  // not repeating: disarmed
  }
}

TEST(Dma, ImmediateTransferStartsAfterItsDelay) {
  Console con;
  con.bus->write32(0x03000000, 0x12345678);
  con.arm(0, 0x03000000, 0x03000100, 2, kEnable);
  EXPECT_EQ(dma_cycles_until_start(con.io()), uint32_t(kDmaStartDelay));
  dma_advance(con.io(), kDmaStartDelay - 1);  // the CPU runs on meanwhile
  EXPECT_EQ(con.bus->read32(0x03000100), 0u);
  EXPECT_EQ(dma_cycles_until_start(con.io()), 1u);
  dma_advance(con.io(), 1);
  EXPECT_EQ(con.bus->read32(0x03000100), 0x12345678u);
  EXPECT_EQ(dma_cycles_until_start(con.io()), kDmaNoStart);

  // Disabled before its start, the transfer never runs.
  con.arm(1, 0x03000000, 0x03000200, 2, kEnable);
  con.bus->write16(0x04000000 + dma_cnt_h_offset(1), 0);
  dma_advance(con.io(), 100);
  EXPECT_EQ(con.io().dma_runs[1].load(), 0u);
  EXPECT_EQ(con.bus->read32(0x03000200), 0u);
}

TEST(Dma, ImmediateCopiesAndChargesCycles) {
  Console con;
  con.start(3, 0x08000000, 0x02000000, 4, kEnable | kWord);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(con.bus->ewram[i], con.rom[i]) << i;
  EXPECT_EQ(con.bus->ewram[16], 0);
  EXPECT_EQ(con.io().dma_pending_cycles, 8u + 6 + 3 * (6 + 6) + 2);  // 52

  Console halfwords;
  for (uint32_t i = 0; i < 200; ++i) halfwords.bus->iwram[i] = uint8_t(i);
  halfwords.start(0, 0x03000000, 0x03001000, 100, kEnable);
  EXPECT_EQ(halfwords.io().dma_pending_cycles, 1u + 1 + 99 * 2 + 2);  // 202
  EXPECT_EQ(halfwords.bus->read16(0x030010C6), 0xC7C6);
  EXPECT_EQ(halfwords.bus->read16(0x030010C8), 0);
}

TEST(Dma, AddressControlAndAlignment) {
  Console con;
  for (uint32_t i = 0; i < 8; ++i) con.bus->write16(0x03000000 + 2 * i, uint16_t(0x100 + i));
  // Decrementing destination from an odd address (aligned down), incrementing source.
  con.start(1, 0x03000001, 0x03000207, 3, kEnable | dst_ctl(1));
  EXPECT_EQ(con.bus->read16(0x03000206), 0x100);
  EXPECT_EQ(con.bus->read16(0x03000204), 0x101);
  EXPECT_EQ(con.bus->read16(0x03000202), 0x102);
  // Fixed source: every unit is the same halfword.
  con.start(1, 0x03000002, 0x03000300, 3, kEnable | src_ctl(2));
  EXPECT_EQ(con.bus->read32(0x03000300), 0x01010101u);
  EXPECT_EQ(con.bus->read16(0x03000304), 0x101);
  // Source control 3 increments in an immediate transfer.
  con.start(1, 0x03000000, 0x03000400, 2, kEnable | src_ctl(3));
  EXPECT_EQ(con.bus->read32(0x03000400), 0x01010100u);
}

TEST(Dma, RepeatingImmediateChannelStaysArmedAndDoesNotRestart) {
  Console con;
  con.start(2, 0x03000000, 0x03000100, 1, kEnable | kRepeat);
  EXPECT_NE(con.control(2) & kEnable, 0);
  con.bus->write16(0x04000000 + dma_cnt_h_offset(2), kEnable | kRepeat);
  dma_advance(con.io(), kDmaStartDelay);
  EXPECT_EQ(con.io().dma_runs[2].load(), 1u);
}

TEST(Dma, AddressLinesOfEachChannel) {
  // Channel 0 reaches internal memory only (27 address lines for both addresses); channels
  // 1-3 read 28 lines; only channel 3 writes 28.
  Console con;
  con.bus->write32(0x03000000, 0xCAFEF00D);
  con.start(0, 0x0B000000, 0x03000100, 2, kEnable | kWord);  // source wraps to 0x03000000
  EXPECT_EQ(con.bus->read32(0x03000100), 0xCAFEF00Du);
  con.start(1, 0x03000000, 0x0A000200, 1, kEnable | kWord);  // destination to 0x02000200
  EXPECT_EQ(con.bus->read32(0x02000200), 0xCAFEF00Du);
  con.start(3, 0x08000000, 0x12000300, 1, kEnable | kWord);  // 0x02000300
  EXPECT_EQ(con.bus->read32(0x02000300), con.bus->read32(0x08000000));
}

TEST(Dma, CartridgeSourceAlwaysIncrements) {
  for (uint16_t source_control : {uint16_t(1), uint16_t(2)}) {
    Console con;
    con.start(3, 0x08000010, 0x03000000, 4, kEnable | kWord | src_ctl(source_control));
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(con.bus->iwram[i], con.rom[0x10 + i]) << source_control;
  }
}

TEST(Dma, ReadsWhereNoMemoryAnswersGiveTheLatchOrTheBus) {
  Console con;
  con.bus->write32(0x03000000, 0xCAFEBABE);
  con.bus->write32(0x03000004, 0x2BADCAFE);
  con.start(0, 0x03000000, 0x03000100, 1, kEnable | kWord);
  con.start(1, 0x03000004, 0x03000100, 1, kEnable | kWord);
  // The BIOS and the space below EWRAM: each channel's own last unit.
  con.start(0, 0x00000000, 0x03000200, 2, kEnable | kWord);
  EXPECT_EQ(con.bus->read32(0x03000200), 0xCAFEBABEu);
  EXPECT_EQ(con.bus->read32(0x03000204), 0xCAFEBABEu);
  con.start(1, 0x01000000, 0x03000208, 1, kEnable);
  EXPECT_EQ(con.bus->read16(0x03000208), 0xCAFE);
  // Past the I/O block: the open bus, first the CPU's prefetch (ARM code at 0x03000020
  // prefetches 0x03000028), then the unit before, still on the bus.
  con.bus->write32(0x03000028, 0xE3530000);
  con.bus->last_pc = 0x03000020;
  con.start(3, 0x04000FF0, 0x03000300, 2, kEnable | kWord | src_ctl(2));
  EXPECT_EQ(con.bus->read32(0x03000300), 0xE3530000u);
  con.bus->write32(0x03000030, 0x11112222);
  con.bus->write32(0x03000034, 0x04000FF0);
  con.start(3, 0x03000030, 0x0300030C, 1, kEnable | kWord);
  // A CPU read that hits nothing, made by the instruction right after a transfer (here the
  // runtime reports PC 0 and clock 0 for both), still sees the transfer's last unit ...
  con.bus->last_pc = 0;
  EXPECT_EQ(con.bus->read32(0x04000FF0), 0x11112222u);
  // ... but only as the first access after it; then the prefetch (none at 8 here).
  EXPECT_EQ(con.bus->read32(0x04000FF0), 0u);
  con.start(3, 0x03000030, 0x0300030C, 1, kEnable | kWord);
  con.bus->last_pc = 0x03000020;  // another instruction
  EXPECT_EQ(con.bus->read32(0x04000FF0), 0xE3530000u);
}

// A unit the latch answered leaves the latch as it was: after a word of 0xFEEDFACE, halfword
// reads where no memory answers give the half each address selects, and a word read after
// them still gives 0xFEEDFACE (not the last halfword twice), on every channel.
TEST(Dma, LatchKeepsItsWordAfterUnitsItAnswered) {
  struct Case {
    int channel;
    uint32_t source;  // where no memory answers: the BIOS or the unused space after it
    uint16_t count;   // halfword units from there
    uint16_t first, second;
  };
  const Case kCases[] = {
      {0, 0x00000000, 2, 0xFACE, 0xFEED}, {0, 0x00000002, 2, 0xFEED, 0xFACE}, {1, 0x00003FFC, 2, 0xFACE, 0xFEED},
      {1, 0x01000002, 2, 0xFEED, 0xFACE}, {2, 0x00000002, 1, 0xFEED, 0},      {2, 0x01000000, 2, 0xFACE, 0xFEED},
      {3, 0x00000000, 1, 0xFACE, 0},      {3, 0x01FFFFFE, 1, 0xFEED, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " source 0x" << std::hex << c.source);
    Console con;
    con.bus->write32(0x03000000, 0xFEEDFACE);
    con.start(c.channel, 0x03000000, 0x03000100, 1, kEnable | kWord);
    con.start(c.channel, c.source, 0x03000200, c.count, kEnable);
    EXPECT_EQ(con.bus->read16(0x03000200), c.first);
    if (c.count > 1) {
      EXPECT_EQ(con.bus->read16(0x03000202), c.second);
    }
    con.start(c.channel, c.source, 0x03000300, 1, kEnable | kWord);
    EXPECT_EQ(con.bus->read32(0x03000300), 0xFEEDFACEu);
    // A halfword a memory gave replaces the latch, in both halves.
    con.bus->write16(0x03000010, 0x1234);
    con.start(c.channel, 0x03000010, 0x03000400, 1, kEnable);
    con.start(c.channel, c.source, 0x03000404, 1, kEnable | kWord);
    EXPECT_EQ(con.bus->read32(0x03000404), 0x12341234u);
  }
}

TEST(Dma, VideoCaptureCopiesLinesTwoToOneHundredSixtyOne) {
  Console con;
  for (uint32_t i = 0; i < 8; ++i) con.bus->write16(0x02000000 + 2 * i, uint16_t(i + 1));
  con.arm(3, 0x02000000, 0x06000000, 2, kEnable | kRepeat | kFifoTiming);
  dma_advance(con.io(), 100);
  dma_run_video_capture(con.io(), 1);
  EXPECT_EQ(con.io().dma_runs[3].load(), 0u);
  for (uint32_t line = 2; line <= 161; ++line) dma_run_video_capture(con.io(), line);
  EXPECT_EQ(con.io().dma_runs[3].load(), 160u);
  EXPECT_EQ(con.bus->read32(0x06000000), 0x00020001u);
  EXPECT_EQ(con.bus->read32(0x06000004), 0x00040003u);
  EXPECT_NE(con.control(3) & kEnable, 0);
  dma_run_video_capture(con.io(), 162);  // stops itself
  EXPECT_EQ(con.control(3) & kEnable, 0);
  dma_run_video_capture(con.io(), 2);
  EXPECT_EQ(con.io().dma_runs[3].load(), 160u);
}

TEST(Dma, VblankChannelWaitsForItsTiming) {
  Console con;
  con.bus->write32(0x03000000, 0xAAAA5555);
  con.start(0, 0x03000000, 0x03000100, 2, kEnable | kRepeat | kVblank | dst_ctl(3));
  EXPECT_EQ(con.bus->read32(0x03000100), 0u);
  EXPECT_EQ(con.io().dma_runs[0].load(), 0u);
  dma_run_timed(con.io(), 2);  // HBlank does not concern it
  EXPECT_EQ(con.io().dma_runs[0].load(), 0u);
  EXPECT_EQ(con.io().dma_pending_cycles, 0u);
  dma_run_timed(con.io(), 1);
  EXPECT_EQ(con.bus->read32(0x03000100), 0xAAAA5555u);
  EXPECT_EQ(con.io().dma_pending_cycles, 1u + 1 + 1 * (1 + 1) + 2);  // two halfwords in IWRAM
  con.bus->write32(0x03000004, 0x12345678);  // source keeps going; destination reloads
  dma_run_timed(con.io(), 1);
  EXPECT_EQ(con.io().dma_runs[0].load(), 2u);
  EXPECT_EQ(con.bus->read32(0x03000100), 0x12345678u);
  EXPECT_EQ(con.io().dma_src[0], 0x03000008u);
  EXPECT_EQ(con.io().dma_dst[0], 0x03000100u);
  EXPECT_NE(con.control(0) & kEnable, 0);

  // Without repeat the channel disarms after its one run.
  con.start(1, 0x03000000, 0x03000200, 1, kEnable | kVblank);
  dma_run_timed(con.io(), 1);
  dma_run_timed(con.io(), 1);
  EXPECT_EQ(con.io().dma_runs[1].load(), 1u);
  EXPECT_EQ(con.control(1) & kEnable, 0);
}

TEST(Dma, HblankDestinationReloadOrContinue) {
  for (int dst_mode : {3, 0}) {
    Console con;
    for (uint32_t i = 0; i < 8; ++i) con.bus->write16(0x02000000 + 2 * i, uint16_t(i + 1));
    con.start(0, 0x02000000, 0x03000000, 2, kEnable | kRepeat | kHblank | dst_ctl(dst_mode));
    dma_run_timed(con.io(), 2);
    dma_run_timed(con.io(), 2);
    if (dst_mode == 3) {
      EXPECT_EQ(con.bus->read32(0x03000000), 0x00040003u);  // second run wrote over the first
      EXPECT_EQ(con.bus->read32(0x03000004), 0u);
    } else {
      EXPECT_EQ(con.bus->read32(0x03000000), 0x00020001u);
      EXPECT_EQ(con.bus->read32(0x03000004), 0x00040003u);
    }
  }
}

TEST(Dma, TimedSourceControlThreeIsFixed) {
  Console con;
  con.bus->write32(0x03000000, 0x00020001);
  con.start(3, 0x03000000, 0x03000100, 2, kEnable | kHblank | src_ctl(3));
  dma_run_timed(con.io(), 2);
  EXPECT_EQ(con.bus->read32(0x03000100), 0x00010001u);
  EXPECT_EQ(con.io().dma_src[3], 0x03000000u);
}

TEST(Dma, EndOfTransferInterruptAndNoBus) {
  Console con;
  con.start(2, 0x03000000, 0x03000100, 1, kEnable | kIrq);
  EXPECT_EQ(con.bus->read16(0x04000202), kIrqDma0 << 2);

  auto io = std::make_unique<GbaIo>();  // no bus: nothing moves, nothing is counted
  io_write16(*io, dma_cnt_l_offset(3), 4);
  io_write16(*io, dma_cnt_h_offset(3), kEnable | kIrq);
  dma_advance(*io, kDmaStartDelay);
  dma_run_timed(*io, 1);
  dma_run_sound_fifo(*io, 1);
  EXPECT_EQ(io->dma_runs[3].load(), 0u);
  EXPECT_EQ(io->dma_pending_cycles, 0u);
  EXPECT_EQ(io_read16(*io, kIoIf), 0);
  EXPECT_EQ(dma_access_cycles(*io, 0x08000000, 0x02000000, true, 4), 0u);
}

TEST(Dma, SoundFifoRefillFromTimerOverflow) {
  Console con;
  for (uint32_t i = 0; i < 8; ++i) con.bus->write32(0x02000000 + 4 * i, 0x11111111u * (i + 1));
  con.bus->write16(0x04000082, 0x0B0C);  // FIFO A on timer 0, both sides, full volume
  con.start(1, 0x02000000, 0x040000A0, 0, kEnable | kRepeat | kFifoTiming | kWord | dst_ctl(2));
  EXPECT_EQ(con.io().dma_runs[1].load(), 0u);  // FIFO timing waits for a timer overflow
  con.bus->write16(0x04000100, 0xFFFF);
  con.bus->write16(0x04000102, 0x0080);
  timer_advance(con.io(), kTimerStartDelay);
  timer_advance(con.io(), 1);  // one overflow: FIFO A was empty, so DMA 1 refills it
  EXPECT_EQ(con.io().dma_runs[1].load(), 1u);
  EXPECT_EQ(con.io().dma_units[1].load(), 4u);
  EXPECT_EQ(con.bus->apu.fifo_a.count, 4);
  EXPECT_EQ(con.bus->apu.fifo_a.words[0], 0x11111111u);
  EXPECT_EQ(con.io().dma_src[1], 0x02000010u);
  EXPECT_EQ(con.io().dma_dst[1], 0x040000A0u);
  EXPECT_EQ(con.io().dma_pending_cycles, 6u + 1 + 3 * (6 + 1) + 2);
  // Later overflows refill exactly when the FIFO was short before the pop.
  uint64_t runs = 1;
  for (int i = 0; i < 12; ++i) {
    const bool short_before = apu_fifo_needs_dma(con.bus->apu, 0);
    timer_advance(con.io(), 1);
    if (short_before) ++runs;
    EXPECT_EQ(con.io().dma_runs[1].load(), runs) << "overflow " << i + 2;
  }
  EXPECT_GT(runs, 1u);
  EXPECT_EQ(con.bus->apu.fifo_a.words[4], 0x55555555u);  // the second refill went on
  EXPECT_NE(con.control(1) & kEnable, 0);

  // 8- and 16-bit writes to the FIFO registers do not reach the FIFO.
  const uint8_t held = con.bus->apu.fifo_a.count;
  con.bus->write16(0x040000A0, 0x1234);
  con.bus->write8(0x040000A2, 0x56);
  EXPECT_EQ(con.bus->apu.fifo_a.count, held);
  con.bus->write32(0x040000A0, 0x12345678);
  EXPECT_EQ(con.bus->apu.fifo_a.count, held + 1);
}

TEST(Dma, SoundFifoRefillIsFourWordsWhateverTheControlSays) {
  Console con;
  for (uint32_t i = 0; i < 8; ++i) con.bus->write32(0x02000000 + 4 * i, 0x11111111u * (i + 1));
  con.bus->write16(0x04000082, 0x0B0C);
  // Halfword units and a count of 1: still four words; without repeat, one refill only.
  con.start(1, 0x02000000, 0x040000A0, 1, kEnable | kFifoTiming | dst_ctl(2));
  dma_run_sound_fifo(con.io(), 1);
  EXPECT_EQ(con.io().dma_units[1].load(), 4u);
  EXPECT_EQ(con.bus->apu.fifo_a.count, 4);
  EXPECT_EQ(con.bus->apu.fifo_a.words[1], 0x22222222u);
  EXPECT_EQ(con.control(1) & kEnable, 0);
  dma_run_sound_fifo(con.io(), 1);
  EXPECT_EQ(con.io().dma_runs[1].load(), 1u);
}

TEST(Dma, EepromReceivesBitZeroOfEachHalfword) {
  Console con;
  save_configure_eeprom(con.bus->save_chips, 512);
  const uint16_t bits[] = {0xFFFF, 0xFFFE, 0x0002, 0x0001};  // 1, 0, 0, 1
  for (uint32_t i = 0; i < 4; ++i) con.bus->write16(0x02000000 + 2 * i, bits[i]);
  con.start(3, 0x02000000, 0x0D000000, 4, kEnable | dst_ctl(2));
  // A request starting 1, 0 is a write request: the bits are kept until it completes.
  EXPECT_EQ(con.bus->save_chips.eeprom_bits, (std::vector<uint8_t>{1, 0, 0, 1}));
}

TEST(Dma, WatchTracePrintsOneLinePerHit) {
  std::string err;
  {
    test_support::ScopedEnv watch("VELMORA_DMA_WATCH_ADDR", "0x06000000");
    dma_reset_watch_for_tests();
    Console con;
    con.bus->write16(0x02000000, 0xBEEF);
    ::testing::internal::CaptureStderr();
    con.start(3, 0x02000000, 0x06000000, 4, kEnable);
    err = ::testing::internal::GetCapturedStderr();
  }
  dma_reset_watch_for_tests();
  EXPECT_EQ(err,
            "[dma-watch] ch=3 dad=0x06000000 (hit 0x06000000) src=0x02000000 val=0x0000BEEF "
            "size=2 word=0/4 cnt_h=0x8000\n");
}

TEST(Dma, ChannelReArmingItselfFromATransferIsBounded) {
  // Channel 3 copies alternately "off" and "on" into its own control register; every "on"
  // is an enable edge, which only arms a later start: a transfer never nests in another.
  Console con;
  for (uint32_t i = 0; i < 64; ++i) {
    con.bus->write16(0x02000000 + 2 * i, (i & 1) ? uint16_t(kEnable | dst_ctl(2)) : 0);
  }
  con.start(3, 0x02000000, 0x040000DE, 64, kEnable | dst_ctl(2));
  for (int i = 0; i < 1000; ++i) dma_advance(con.io(), 1);
  EXPECT_GE(con.io().dma_runs[3].load(), 1u);
  EXPECT_LT(con.io().dma_runs[3].load(), 1000u);
}

// The one transfer loop under every kind of run, for each channel and every source and
// destination control, against the rules written out here on their own: where the run's
// addresses come from, how each control steps them (source control 3 increments in an
// immediate run and stays fixed in a timed one), where the channel's internal addresses
// stand afterwards, and whether the channel stays armed.
TEST(Dma, OneLoopForEveryChannelModeAndControl) {
  enum Mode { kImmediateRun, kVblankRun, kHblankRun, kFifoRefill, kVideoCapture };
  const char* const names[] = {"immediate", "vblank", "hblank", "fifo", "capture"};
  constexpr uint32_t kSad = 0x03000040, kDad = 0x03000400;
  constexpr uint32_t kFifoDad = 0x040000A0;
  for (int n = 0; n < 4; ++n) {
    for (Mode mode : {kImmediateRun, kVblankRun, kHblankRun, kFifoRefill, kVideoCapture}) {
      if (mode == kFifoRefill && n != 1 && n != 2) continue;
      if (mode == kVideoCapture && n != 3) continue;
      for (int sc = 0; sc < 4; ++sc) {
        for (int dc = 0; dc < 4; ++dc) {
          for (bool repeat : {false, true}) {
            SCOPED_TRACE(testing::Message() << "channel " << n << " " << names[mode] << " src "
                                            << sc << " dst " << dc << (repeat ? " repeat" : ""));
            Console con;
            for (uint32_t i = 0; i < 64; ++i)
              con.bus->write16(0x03000000 + 2 * i, uint16_t(0x100 + i));
            const bool fifo = mode == kFifoRefill;
            const bool timed = mode == kVblankRun || mode == kHblankRun || mode == kVideoCapture;
            const uint16_t timing = mode == kVblankRun                ? kVblank
                                    : mode == kHblankRun              ? kHblank
                                    : (fifo || mode == kVideoCapture) ? kFifoTiming
                                                                      : 0;
            const uint16_t cnt =
                uint16_t(kEnable | timing | src_ctl(sc) | dst_ctl(dc) | (repeat ? kRepeat : 0));
            const uint32_t dad = fifo ? kFifoDad : kDad;
            con.start(n, kSad, dad, 3, cnt);
            if (mode == kVblankRun) dma_run_timed(con.io(), 1);
            if (mode == kHblankRun) dma_run_timed(con.io(), 2);
            if (mode == kVideoCapture) dma_run_video_capture(con.io(), 2);
            if (fifo) dma_run_sound_fifo(con.io(), n);

            // The rules: four words for a refill, else three halfwords.
            const uint32_t size = fifo ? 4 : 2;
            const uint32_t units = fifo ? 4 : 3;
            const auto step = [&](int control, bool source) -> int32_t {
              if (control == 0) return int32_t(size);
              if (control == 1) return -int32_t(size);
              if (control == 2) return 0;
              return source && timed ? 0 : int32_t(size);  // control 3
            };
            const int32_t src_step = step(sc, true);
            const int32_t dst_step = fifo ? 0 : step(dc, false);
            EXPECT_EQ(con.io().dma_runs[n].load(), 1u);
            EXPECT_EQ(con.io().dma_units[n].load(), units);
            if (!fifo) {
              // Every halfword landed where the destination control put it (later units win).
              std::vector<uint16_t> expected(64, 0);
              for (uint32_t k = 0; k < units; ++k) {
                const uint32_t s = kSad + uint32_t(src_step * int32_t(k));
                const uint32_t d = kDad + uint32_t(dst_step * int32_t(k));
                expected[size_t((int64_t(d) - int64_t(kDad)) / 2 + 8)] = uint16_t(0x100 + (s - 0x03000000) / 2);
              }
              for (uint32_t i = 0; i < 64; ++i)
                EXPECT_EQ(con.bus->read16(0x03000400 - 16 + 2 * i), expected[i])
                    << "halfword " << i;
            }
            const uint32_t end_src = kSad + uint32_t(src_step * int32_t(units));
            const uint32_t end_dst = dad + uint32_t(dst_step * int32_t(units));
            if (mode == kImmediateRun) {
              // Its addresses come from SAD and DAD at every start: the internal ones stay.
              EXPECT_EQ(con.io().dma_src[n], kSad);
              EXPECT_EQ(con.io().dma_dst[n], dad);
            } else {
              EXPECT_EQ(con.io().dma_src[n], end_src);
              EXPECT_EQ(con.io().dma_dst[n], timed && repeat && dc == 3 ? dad : end_dst);
            }
            EXPECT_EQ((con.control(n) & kEnable) != 0, repeat) << "armed only while repeating";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace gba
