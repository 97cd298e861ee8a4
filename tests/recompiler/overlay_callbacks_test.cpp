// The program's side of the overlay table: each member answers as the runtime function it
// stands for, with the fast paths generated code has (the yield test, the access prices), and
// a store into a running RAM heal's code stops overlays until that heal returns.
#include "recompiler/overlay_callbacks.h"

#include <gtest/gtest.h>

#include <memory>

#include "gba/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/memory.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"

namespace {

using namespace armv4t;

struct OverlayCallbacks : ::testing::Test {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  void SetUp() override {
    velmora::runtime_reset_for_tests();
    overlay_callbacks_fill(g_overlay_callbacks);
  }
  void TearDown() override { velmora::runtime_reset_for_tests(); }
};

TEST_F(OverlayCallbacks, AccessPricesAreTheBussForEveryRegionWidthAndOrder) {
  for (const bool attached : {false, true}) {
    velmora::runtime_attach_bus(attached ? bus.get() : nullptr);
    for (uint32_t region = 0; region < 32; ++region)
      for (const uint32_t width : {1u, 2u, 4u})
        for (const int sequential : {0, 1}) {
          const uint32_t address = region << 24 | 0x1234u;
          SCOPED_TRACE(testing::Message() << std::hex << address << " width " << width << " seq " << sequential
                                          << (attached ? " attached" : " no bus"));
          EXPECT_EQ(g_overlay_callbacks.runtime_mem_cycles(address, width, sequential),
                    velmora::runtime_mem_cycles(address, width, sequential));
        }
  }
}

TEST_F(OverlayCallbacks, TheYieldTestAnswersAsTheRuntimes) {
  velmora::runtime_attach_bus(bus.get());
  velmora::runtime_should_yield_full();  // reads the settings once
  const struct {
    uint32_t pc;
    bool stop;
  } rows[] = {{0x08000100u, false}, {0x08000100u, true}, {0x00000128u, false}, {0x03000000u, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.pc << (row.stop ? " stop" : ""));
    velmora::g_runtime_stop_requested = row.stop;
    velmora::runtime_attention_refresh();
    velmora::g_cpu.R[15] = row.pc;
    const bool runtime = velmora::runtime_should_yield();
    EXPECT_EQ(g_overlay_callbacks.should_yield(), runtime ? 1 : 0);
    EXPECT_EQ(runtime, row.stop);
  }
  velmora::g_runtime_stop_requested = false;
  velmora::runtime_attention_refresh();
}

// What the healed RAM function below saw: the yield answer before and after its store into
// its own bytes, and after the attention word was recomputed.
int g_before = -1, g_after = -1, g_after_refresh = -1;
void ram_function_storing_into_itself() {
  velmora::g_cpu.R[15] = 0x03000104u;
  g_before = g_overlay_callbacks.should_yield();
  g_overlay_callbacks.bus_write_u32(0x03000108u, 0xE1A00000u);
  g_after = g_overlay_callbacks.should_yield();
  velmora::runtime_attention_refresh();
  g_after_refresh = g_overlay_callbacks.should_yield();
}

TEST_F(OverlayCallbacks, AStoreIntoARunningRamHealsCodeStopsOverlaysUntilItReturns) {
  velmora::runtime_attach_bus(bus.get());
  velmora::runtime_should_yield_full();
  velmora::runtime_attention_refresh();
  overlay_call_ram(ram_function_storing_into_itself, 0x03000100u, 0x03000110u);
  EXPECT_EQ(g_before, 0);
  EXPECT_EQ(g_after, 1);
  EXPECT_EQ(g_after_refresh, 1) << "the stop must survive a refresh of the attention word";
  EXPECT_EQ(bus->iwram[0x108], 0x00u);
  EXPECT_EQ(bus->iwram[0x10B], 0xE1u) << "the store itself was made";
  // Once the heal has returned, nothing is left behind for the runtime's own test either.
  velmora::g_cpu.R[15] = 0x08000000u;
  EXPECT_EQ(g_overlay_callbacks.should_yield(), 0);
  EXPECT_EQ(velmora::g_runtime_attention.load() & velmora::kRuntimeAttentionOverlayCode, 0u);
  // A store outside the heal's bytes stops nothing.
  g_before = g_after = g_after_refresh = -1;
  overlay_call_ram(ram_function_storing_into_itself, 0x03000200u, 0x03000210u);
  EXPECT_EQ(g_after, 0);
}

}  // namespace
