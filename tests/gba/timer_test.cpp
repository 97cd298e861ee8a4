// Timers: prescalers and the shared prescaler's edges, start and stop with their delays,
// cascade, overflow interrupts and the scheduler's distance to the next timer event.
#include <gtest/gtest.h>

#include <memory>

#include "gba/io.h"
#include "gba/timer.h"

namespace gba {
namespace {

std::unique_ptr<GbaIo> make_io() { return std::make_unique<GbaIo>(); }

void start_timer(GbaIo& io, int n, uint16_t reload, uint16_t control) {
  io_write16(io, 0x100 + 4 * n, reload);
  io_write16(io, 0x102 + 4 * n, control);
}

TEST(Timer, PrescaledOverflowRaisesInterrupt) {
  auto io = make_io();
  start_timer(*io, 0, 0xFFF0, 0x00C1);  // enabled, interrupt, prescaler 64
  EXPECT_EQ(io_read16(*io, 0x100), 0xFFF0);
  EXPECT_EQ(timer_cycles_until_overflow(*io), uint32_t(kTimerStartDelay));  // the start itself
  timer_advance(*io, kTimerStartDelay);
  // The shared prescaler is at 2: its first edge comes after 62 cycles, then every 64.
  EXPECT_EQ(timer_cycles_until_overflow(*io), 62u + 15 * 64);
  timer_advance(*io, 62 + 15 * 64 - 1);
  EXPECT_EQ(io->timer_counter[0], 0xFFFF);
  EXPECT_EQ(io->timer_accum[0], 63u);
  EXPECT_EQ(timer_cycles_until_overflow(*io), 1u);
  EXPECT_EQ(io_read16(*io, kIoIf) & kIrqTimer0, 0);
  timer_advance(*io, 1);
  EXPECT_EQ(io->timer_counter[0], 0xFFF0);
  EXPECT_EQ(io_read16(*io, 0x100), 0xFFF0);
  EXPECT_NE(io_read16(*io, kIoIf) & kIrqTimer0, 0);
}

TEST(Timer, PrescalerTable) {
  for (uint16_t select = 0; select < 4; ++select) {
    auto io = make_io();
    start_timer(*io, 2, 0, uint16_t(0x0080 | select));
    timer_advance(*io, kTimerStartDelay);
    const uint32_t per_tick = kTimerPrescaler[select];
    const uint32_t first_edge = per_tick - (kTimerStartDelay % per_tick);
    EXPECT_EQ(timer_cycles_until_overflow(*io), first_edge + 0xFFFFu * per_tick);
    timer_advance(*io, first_edge + 10 * per_tick - 1);
    EXPECT_EQ(io->timer_counter[2], 10);
    EXPECT_EQ(io->timer_accum[2], per_tick - 1);
  }
}

TEST(Timer, PrescaledTimersTickOnTheSharedEdges) {
  auto io = make_io();
  start_timer(*io, 0, 0, 0x0081);  // prescaler 64, started at cycle 0
  timer_advance(*io, 40);
  start_timer(*io, 1, 0, 0x0081);  // the same, started 40 cycles later
  timer_advance(*io, 23);
  EXPECT_EQ(io->timer_counter[0], 0);
  EXPECT_EQ(io->timer_counter[1], 0);
  timer_advance(*io, 1);  // cycle 64: the divider's edge, for both
  EXPECT_EQ(io->timer_counter[0], 1);
  EXPECT_EQ(io->timer_counter[1], 1);
  timer_advance(*io, 64 * 5);
  EXPECT_EQ(io->timer_counter[0], 6);
  EXPECT_EQ(io->timer_counter[1], 6);
}

TEST(Timer, ControlWritesTakeEffectOneCycleLater) {
  auto io = make_io();
  start_timer(*io, 0, 0x0100, 0x0080);
  timer_advance(*io, 1);
  EXPECT_EQ(io_read16(*io, 0x100), 0x0100);  // still starting
  timer_advance(*io, 1 + 5);
  EXPECT_EQ(io_read16(*io, 0x100), 0x0105);
  io_write16(*io, 0x102, 0x0000);  // stop: one more cycle counts
  EXPECT_EQ(io_read16(*io, 0x102), 0x0000);
  timer_advance(*io, 1000);
  EXPECT_EQ(io_read16(*io, 0x100), 0x0106);
  EXPECT_EQ(timer_cycles_until_overflow(*io), kTimerNoEvent);
}

TEST(Timer, CascadeCountsOverflowsOfThePreviousTimer) {
  auto io = make_io();
  start_timer(*io, 0, 0, 0x0084);  // count-up bit is ignored for timer 0: prescaler 1
  start_timer(*io, 1, 0, 0x00C4);  // count-up, interrupt
  timer_advance(*io, kTimerStartDelay);
  EXPECT_EQ(timer_cycles_until_overflow(*io), 0x10000u);  // timer 1 is not a source
  timer_advance(*io, 3 * 0x10000);
  EXPECT_EQ(io->timer_counter[0], 0);  // three overflows, back where it started
  EXPECT_EQ(io->timer_counter[1], 3);
  EXPECT_EQ(io_read16(*io, 0x104), 3);
  EXPECT_EQ(io_read16(*io, kIoIf) & (kIrqTimer0 << 1), 0);
}

TEST(Timer, ManyOverflowsInOneAdvanceMatchStepByStep) {
  // Reload 0xFFFF overflows every cycle; a long advance must give what single steps give.
  auto bulk = make_io();
  auto steps = make_io();
  for (GbaIo* io : {bulk.get(), steps.get()}) {
    start_timer(*io, 0, 0xFFF0, 0x0040 | 0x0080);
    start_timer(*io, 1, 0xFF00, 0x00C4);
    start_timer(*io, 2, 0, 0x0084);
  }
  timer_advance(*bulk, 1000003);
  for (int i = 0; i < 1000003; ++i) timer_advance(*steps, 1);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(bulk->timer_counter[n], steps->timer_counter[n]) << "timer " << n;
  }
  EXPECT_EQ(io_read16(*bulk, kIoIf), io_read16(*steps, kIoIf));
  // After the start delay, 1000001 cycles = 62500 overflows of timer 0 (period 16) plus 1;
  // timer 1 (period 256) overflowed 244 times and holds 0xFF00 + 36; timer 2 counts those.
  EXPECT_EQ(bulk->timer_counter[0], 0xFFF1);
  EXPECT_EQ(bulk->timer_counter[1], 0xFF00 + 36);
  EXPECT_EQ(bulk->timer_counter[2], 244);
}

TEST(Timer, StartReloadsOnlyOnTheEnableEdge) {
  auto io = make_io();
  start_timer(*io, 3, 0x1000, 0x0080);
  timer_advance(*io, kTimerStartDelay + 5);
  EXPECT_EQ(io_read16(*io, 0x10C), 0x1005);
  io_write16(*io, 0x10C, 0x2000);  // new reload: live counter unchanged
  EXPECT_EQ(io_read16(*io, 0x10C), 0x1005);
  io_write16(*io, 0x10E, 0x0083);  // enable already set: mode change, no reload
  EXPECT_EQ(io_read16(*io, 0x10C), 0x1005);
  timer_advance(*io, 1);  // still at prescaler 1 for that cycle
  io_write16(*io, 0x10E, 0x0003);  // stop: counter stays readable
  timer_advance(*io, 100000);
  EXPECT_EQ(io_read16(*io, 0x10C), 0x1006);
  io_write16(*io, 0x10E, 0x0080);  // start again: reload
  EXPECT_EQ(io_read16(*io, 0x10C), 0x2000);
}

TEST(Timer, ByteWriteDoesNotStartATimer) {
  auto io = make_io();
  io_write8(*io, 0x103, 0x80);
  EXPECT_EQ(io->timer_control[0], 0);
  EXPECT_EQ(timer_cycles_until_overflow(*io), kTimerNoEvent);
  timer_advance(*io, 1000);
  EXPECT_EQ(io->timer_counter[0], 0);
}

}  // namespace
}  // namespace gba
