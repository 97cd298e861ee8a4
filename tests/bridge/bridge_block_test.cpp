// The bridge's decoded blocks against code that changes under them, and the idle-loop
// elision on the interpreter path. Every writer that can change code must make the next run
// execute the code as it now stands in memory.
#include <gtest/gtest.h>

#include <functional>

#include "armv4t/bridge.h"
#include "bridge_fixture.h"
#include "common/snapshot.h"
#include "gba/code_watch.h"
#include "gba/dma.h"
#include "gba/rom_mapper.h"
#include "runtime/memory.h"

namespace {

using bridge_test::Console;
using bridge_test::make_console;
using velmora::g_cpu;

constexpr uint32_t kMovR0_1 = 0xE3A00001;  // mov r0, #1
constexpr uint32_t kMovR0_2 = 0xE3A00002;  // mov r0, #2
constexpr uint32_t kBxLr = 0xE12FFF1E;
constexpr uint32_t kReturnTo = 0x03000800;

// Calls the routine at `entry` as a top-level dispatch miss would and returns r0.
uint32_t call(uint32_t entry) {
  g_cpu.R[0] = 0;
  g_cpu.R[14] = kReturnTo;
  const armv4t::BridgeOutcome out = armv4t::bridge_run(entry, false, 0, 0);
  EXPECT_EQ(out.stop, armv4t::BridgeStop::kStopAddress);
  return g_cpu.R[0];
}

TEST(BridgeBlocks, CodeRewrittenBetweenRunsRunsAsItNowStands) {
  struct Writer {
    const char* name;
    uint32_t entry;
    std::function<void(Console&, uint32_t at)> rewrite;  // puts kMovR0_2 at `at`
  };
  const Writer writers[] = {
      {"CPU store through the accessors", 0x03000400,
       [](Console&, uint32_t at) { velmora::bus_write_u32(at, kMovR0_2); }},
      {"byte store through the accessors", 0x02000400,
       [](Console&, uint32_t at) { velmora::bus_write_u8(at, 0x02); }},
      {"store on the console bus", 0x02000600, [](Console& c, uint32_t at) { c.bus->write32(at, kMovR0_2); }},
      {"DMA", 0x03000600,
       [](Console& c, uint32_t at) {
         c.put32(0x02010000, kMovR0_2);
         c.bus->write32(0x040000D4, 0x02010000);  // DMA3 source
         c.bus->write32(0x040000D8, at);          // destination
         c.bus->write32(0x040000DC, 0x84000001);  // one word, at once
         gba::dma_advance(c.bus->io, gba::kDmaStartDelay);  // which is a few cycles later
       }},
      {"state load", 0x03000700,
       [](Console& c, uint32_t at) {
         // The state was taken with the new code in place, then the old code came back.
         velmora::SnapshotBytes state;
         c.put32(at, kMovR0_2);
         c.bus->snapshot_write(state);
         c.put32(at, kMovR0_1);
         EXPECT_EQ(call(at), 1u);  // decoded again from the old code
         velmora::SnapshotReader r = velmora::snapshot_reader(state.data(), state.size());
         ASSERT_TRUE(c.bus->snapshot_read(r));
       }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    auto c = make_console();
    c->arm(w.entry, {kMovR0_1, kBxLr});
    EXPECT_EQ(call(w.entry), 1u);
    EXPECT_EQ(call(w.entry), 1u);  // the kept block
    w.rewrite(*c, w.entry);
    EXPECT_EQ(c->word(w.entry), kMovR0_2);
    EXPECT_EQ(call(w.entry), 2u);
  }
}

TEST(BridgeBlocks, MapperPageChangeDropsCodeDecodedFromItsAperture) {
  auto c = make_console();
  // Identity pages, then the mapper's own registers move page 8 (window 0x1000) to 0x200.
  c->bus->mapper.enabled = 1;
  c->bus->mapper.rom_size = c->rom.size();
  for (uint32_t i = 0; i < gba::kMapperPages; ++i) c->bus->mapper.pages[i] = gba::kMapperPageSize * i;
  c->arm(0x08001000, {kMovR0_1, kBxLr});
  c->arm(0x08000200, {kMovR0_2, kBxLr});
  EXPECT_EQ(call(0x08001000), 1u);
  EXPECT_EQ(call(0x08001000), 1u);
  gba::mapper_write32(c->bus->mapper, 0x08800104, 0x200);   // source
  gba::mapper_write32(c->bus->mapper, 0x08800108, 0x1000);  // window
  gba::mapper_write32(c->bus->mapper, 0x0880010C, 1);       // one page
  gba::mapper_write32(c->bus->mapper, 0x08800100, 1);       // apply
  ASSERT_EQ(c->bus->mapper.pages[8], 0x200u);
  EXPECT_EQ(call(0x08001000), 2u);
}

// Straight-line code runs on across the 256-byte code pages of the cartridge, which never
// change under it, but a block in RAM keeps to one page: a write to the next page reaches the
// code that follows.
TEST(BridgeBlocks, RamCodeAcrossAPageBoundaryRunsAsItNowStands) {
  constexpr uint32_t kMovR1_1 = 0xE3A01001, kMovR1_2 = 0xE3A01002, kAddR0R0R1 = 0xE0800001;
  for (const uint32_t entry : {0x080004F8u, 0x030004F8u}) {
    SCOPED_TRACE(entry >> 24 == 0x08 ? "cartridge" : "IWRAM");
    auto c = make_console();
    c->arm(entry, {kMovR0_1, kMovR1_1, kAddR0R0R1, kBxLr});  // crosses into the next page at +8
    EXPECT_EQ(call(entry), 2u);
    EXPECT_EQ(call(entry), 2u);  // the kept blocks
    if (entry >> 24 == 0x08) continue;
    c->put32(entry + 4, kMovR1_2);  // the first page only
    EXPECT_EQ(call(entry), 3u);
    c->arm(entry + 8, {0xE0400001});  // sub r0, r0, r1: the second page
    EXPECT_EQ(call(entry), uint32_t(1 - 2));
  }
}

// Idle loops on the interpreter path skip to the next event, and the guest cannot tell:
// registers and the clock at each frame's end are those of running every pass.
TEST(BridgeBlocks, IdleLoopsAreElidedWithoutChangingTheirResults) {
  struct Loop {
    const char* name;
    std::initializer_list<uint32_t> code;  // at 0x03000400, r0 = 0x04000000, r1 = 0x02000000
    bool register_poll;
    uint32_t pass;  // instructions of one pass
  };
  const Loop loops[] = {
      {"b .", {0xEAFFFFFE}, false, 1},
      // poll: ldr r2, [r1]; cmp r2, #0; beq poll  (a RAM flag nobody sets)
      {"RAM flag", {0xE5912000, 0xE3520000, 0x0AFFFFFC}, false, 3},
      // poll: ldrh r2, [r0, #6]; cmp r2, #300; bne poll  (VCOUNT never reaches 300)
      {"VCOUNT", {0xE1D020B6, 0xE3520F4B, 0x1AFFFFFC}, true, 3},
      // add r3, r0, #0x200; poll: ldrh r2, [r3, #2]; tst r2, #0x40; beq poll  (IF: timer 3)
      {"IF", {0xE2803C02, 0xE1D320B2, 0xE3120040, 0x0AFFFFFC}, true, 3},
  };
  for (const Loop& l : loops) {
    SCOPED_TRACE(l.name);
    uint64_t cycles[2];
    uint32_t r2[2];
    for (int elide = 0; elide < 2; ++elide) {
      auto c = make_console();
      velmora::g_idle_elision_enabled = elide != 0;
      c->arm(0x03000400, l.code);
      g_cpu.R[0] = 0x04000000;
      g_cpu.R[1] = 0x02000000;
      g_cpu.R[15] = 0x03000400;
      bridge_test::run_frames(*c, 4, false);
      cycles[elide] = velmora::g_runtime_cycles;
      r2[elide] = g_cpu.R[2];
      const velmora::IdleStats stats = velmora::runtime_idle_stats();
      if (elide) {
        EXPECT_GT(stats.skip_ops, 0u);
        EXPECT_GT(stats.iterations, 1000u);
        // As in generated code, where every pass is offered: after each event the runtime
        // sees the loop disturbed, then arms, then skips, so about three passes run per
        // skip (a register poll whose register changed had five).
        const uint64_t passes = armv4t::dispatch_miss_bridged_total() / l.pass;
        EXPECT_LE(2 * passes, 7 * stats.skip_ops + 32) << "skips " << stats.skip_ops;
        if (l.register_poll) {
          EXPECT_GT(stats.vcount_spin_skips, 0u);
        }
      } else {
        EXPECT_EQ(stats.skip_ops, 0u);
      }
    }
    EXPECT_EQ(cycles[0], cycles[1]);
    EXPECT_EQ(r2[0], r2[1]);
  }
  velmora::g_idle_elision_enabled = true;
}

}  // namespace
