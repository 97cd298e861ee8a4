// A top-level bridged run that returns where the next slice would only miss and bridge again
// goes on in place when the slice's driver allows it: every record of the miss path (the miss
// registry and its reports, the once-per-PC notice, the bridged total) and the guest come out
// as leaving and re-entering make them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armv4t/bridge.h"
#include "bridge_fixture.h"
#include "common/env.h"
#include "support/scoped_env.h"

namespace {

using namespace bridge_test;
using velmora::g_cpu;

struct Outcome {
  std::string coverage;
  std::vector<armv4t::MissEntry> misses;
  uint64_t bridged = 0;
  std::string log;
  uint64_t slices = 0;     // the driver's, those it let go on in place included
  uint64_t in_place = 0;
  velmora::GuestCpuState cpu{};
  uint64_t cycles = 0;
  uint32_t irqs = 0;
};

// A Thumb loop that calls two leaf functions (one returning with BX, one with MOV pc), with
// the VBlank interrupt on, run for some frames by a driver that lets every `allow`-th slice
// end go on in place (0: the driver installs no hook, as before in-place re-entry).
Outcome run_program(uint32_t allow) {
  auto c = make_console();
  c->thumb(kRomBase, {0x2000,           // movs r0, #0
                      0x3001,           // loop: adds r0, #1
                      0xF000, 0xF804,   // bl leaf_a
                      0x3101,           // adds r1, #1
                      0xF000, 0xF803,   // bl leaf_b
                      0xE7F8,           // b loop
                      0x1842, 0x4770,   // leaf_a: adds r2, r0, r1; bx lr
                      0x0053, 0x46F7}); // leaf_b: lsls r3, r2, #1; mov pc, lr
  g_cpu.cpsr |= velmora::kCpsrThumb;
  g_cpu.R[15] = kRomBase;
  enable_vblank_irq(*c);
  Outcome o;
  struct Driver {
    uint32_t allow;
    uint64_t asked;
    uint64_t& in_place;
  } driver{allow, 0, o.in_place};
  if (allow != 0)
    velmora::g_runtime_slice_end_hook = {[](void* context, bool) {
                                           Driver& d = *static_cast<Driver*>(context);
                                           if (++d.asked % d.allow != 0) return false;
                                           ++d.in_place;
                                           return true;
                                         },
                                         &driver};
  testing::internal::CaptureStderr();
  o.slices = run_frames(*c, 12, false);
  o.log = testing::internal::GetCapturedStderr();
  velmora::g_runtime_slice_end_hook = {};
  o.slices += o.in_place;
  o.coverage = armv4t::dispatch_miss_coverage_json();
  o.misses = armv4t::dispatch_miss_entries();
  o.bridged = armv4t::dispatch_miss_bridged_total();
  o.cpu = g_cpu;
  o.cycles = velmora::g_runtime_cycles;
  o.irqs = c->word(kIrqCounter);
  return o;
}

TEST(BridgeReentry, RecordsAndGuestAreThoseOfLeavingAndReentering) {
  const test_support::ScopedEnv verbose("VELMORA_SELFHEAL_VERBOSE", "1");
  common::env_cache_reset();
  const Outcome left = run_program(0);
  ASSERT_EQ(left.in_place, 0u);
  ASSERT_GT(left.misses.size(), 1u);
  ASSERT_NE(left.log.find("bridge entered at top level"), std::string::npos) << left.log;
  ASSERT_GT(left.irqs, 0u);
  for (const uint32_t allow : {1u, 2u, 7u}) {
    SCOPED_TRACE("every " + std::to_string(allow) + "th slice end goes on in place");
    const Outcome o = run_program(allow);
    EXPECT_GT(o.in_place, 1000u);  // it did go on in place, at the return site of most calls
    EXPECT_EQ(o.coverage, left.coverage);
    ASSERT_EQ(o.misses.size(), left.misses.size());
    for (size_t i = 0; i < o.misses.size(); ++i) {
      EXPECT_EQ(o.misses[i].pc, left.misses[i].pc);
      EXPECT_EQ(o.misses[i].count, left.misses[i].count) << std::hex << o.misses[i].pc;
    }
    EXPECT_EQ(o.bridged, left.bridged);
    EXPECT_EQ(o.log, left.log);
    EXPECT_EQ(o.slices, left.slices);
    EXPECT_EQ(o.cycles, left.cycles);
    EXPECT_EQ(o.irqs, left.irqs);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(o.cpu.R[r], left.cpu.R[r]) << "r" << r;
    EXPECT_EQ(o.cpu.cpsr, left.cpu.cpsr);
  }
}

// A caller that chose its own stop, or a budget, never goes on in place: its run ends at the
// stop as the caller asked.
TEST(BridgeReentry, RunsWithTheCallersStopOrBudgetEndThere) {
  auto c = make_console();
  c->thumb(kRomBase, {0x3001, 0x4770});  // adds r0, #1; bx lr
  uint64_t asked = 0;
  velmora::g_runtime_slice_end_hook = {[](void* context, bool) { return ++*static_cast<uint64_t*>(context) != 0; },
                                       &asked};
  g_cpu.cpsr |= velmora::kCpsrThumb;
  g_cpu.R[14] = kRomBase | 1;  // the return lands on the entry again
  const armv4t::BridgeOutcome with_stop = armv4t::bridge_run(kRomBase, true, kRomBase, 0);
  EXPECT_EQ(with_stop.stop, armv4t::BridgeStop::kStopAddress);
  EXPECT_EQ(with_stop.instructions, 2u);
  const armv4t::BridgeOutcome with_budget = armv4t::bridge_run(kRomBase, true, 0, 1000);
  EXPECT_EQ(with_budget.stop, armv4t::BridgeStop::kStopAddress);
  EXPECT_EQ(with_budget.instructions, 2u);
  EXPECT_EQ(asked, 0u);
  velmora::g_runtime_slice_end_hook = {};
}

}  // namespace
