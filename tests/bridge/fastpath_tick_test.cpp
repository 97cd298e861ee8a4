// The interpreter's and generated code's inline clock charges must leave the clock, the
// catch-up debt, the event countdown, the hardware and the interrupt entries exactly as the
// full charge (runtime_tick_full) does, over a run
// that crosses every reason for the full tick: hardware events, requested interrupts (taken
// and masked), stolen DMA cycles and a frozen clock. The host pump, which the full charges
// alone count, still runs when only inline charges are made between events.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "armv4t/bridge_tick.h"
#include "bridge_fixture.h"
#include "gba/io.h"
#include "runtime/interrupts.h"

namespace {

using namespace velmora;

struct After {
  uint64_t cycles, pending, vblanks, irq_entries;
  int64_t until_event;
  uint16_t if_bits;
  uint32_t irq_count, pc;
  bool operator==(const After&) const = default;
};

enum class Charge { kFull, kBridge, kGenerated };

std::vector<After> run_charges(Charge how) {
  auto c = bridge_test::make_console();
  bridge_test::enable_vblank_irq(*c);
  c->bus->write16(0x04000004, 0x0018);  // VBlank and HBlank requests; HBlank not enabled in IE
  c->bus->write16(0x04000200, 0x0009);  // IE: VBlank and timer 0
  // The interrupt returns to an endless loop at the start of the ROM (never run here).
  g_cpu.R[15] = bridge_test::kRomBase;
  int pumps = 0;
  runtime_set_host_pump_hook([&] { ++pumps; });
  std::vector<After> trace;
  for (uint32_t i = 0; i < 3 * kCyclesPerFrame / 4; ++i) {
    if (i % 5000 == 100) {
      c->bus->io.dma_pending_cycles = 12;
      gba::g_io_cpu_attention = 1;  // as a transfer run by the hardware sets it
    }
    // A request raised between two charges (as an I/O write would) is taken at the next one.
    if (i % 7000 == 50) gba::io_raise_irq(c->bus->io, gba::kIrqTimer0);
    g_runtime_frozen = (i % 9000) < 3;
    runtime_tick_gate_refresh();
    const uint32_t charge = 1 + (i * 7) % 9;
    if (how == Charge::kBridge) {
      armv4t::bridge_tick(charge, "test");
    } else if (how == Charge::kGenerated) {
      runtime_tick(charge);
    } else {
      runtime_tick_full(charge);
    }
    trace.push_back({g_runtime_cycles, g_runtime_pending_cycles, g_runtime_vblank_starts, g_runtime_irq_entries,
                     g_runtime_until_event, gba::io_reg16(c->bus->io, gba::kIoIf),
                     c->word(bridge_test::kIrqCounter), g_cpu.R[15]});
  }
  g_runtime_frozen = false;
  runtime_tick_gate_refresh();
  runtime_set_host_pump_hook(nullptr);
  return trace;
}

TEST(FastpathTick, InlineChargeMatchesTheFullTickStepByStep) {
  const std::vector<After> full = run_charges(Charge::kFull);
  for (Charge how : {Charge::kBridge, Charge::kGenerated}) {
    SCOPED_TRACE(how == Charge::kBridge ? "interpreter's inline charge" : "generated code's inline charge");
    const std::vector<After> fast = run_charges(how);
    ASSERT_EQ(full.size(), fast.size());
    for (size_t i = 0; i < full.size(); ++i) ASSERT_TRUE(full[i] == fast[i]) << "differs after charge " << i;
  }
  // The run did cross the interesting cases.
  EXPECT_GE(full.back().vblanks, 2u);
  EXPECT_GE(full.back().irq_entries, 2u + 3 * kCyclesPerFrame / 4 / 7000);
  EXPECT_GE(full.back().irq_count, 2u);
}

// The pump runs when 8 ms of host time have passed, read at every 16th full charge; the inline
// charges of either kind leave a full one at every hardware event, so it runs from them too.
TEST(FastpathTick, TheHostPumpRunsWhileOnlyInlineChargesAreMade) {
  for (Charge how : {Charge::kBridge, Charge::kGenerated}) {
    SCOPED_TRACE(how == Charge::kBridge ? "interpreter's inline charge" : "generated code's inline charge");
    auto c = bridge_test::make_console();
    int pumps = 0;
    runtime_set_host_pump_hook([&] { ++pumps; });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pumps < 2 && std::chrono::steady_clock::now() < give_up) {
      for (int i = 0; i < 1000; ++i) {
        if (how == Charge::kBridge)
          armv4t::bridge_tick(4, "test");
        else
          runtime_tick(4);
      }
    }
    runtime_set_host_pump_hook(nullptr);
    EXPECT_EQ(pumps, 2);
  }
}

}  // namespace
