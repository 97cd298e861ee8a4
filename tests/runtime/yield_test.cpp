#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "guest_fixture.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interrupts.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"
#include "test_support.h"

using namespace velmora;

namespace {

// As the scheduler counts a VBlank start: the variable and the attention word together.
void set_vblank_starts(uint64_t n) {
  g_runtime_vblank_starts = n;
  runtime_attention_refresh();
}

const char* const kVars[] = {"VELMORA_YIELD_ON_VBLANK", "VELMORA_PRESENT_IN_PLACE_CALL_DEPTH",
                             "VELMORA_HANG_WATCHDOG", "VELMORA_HANG_SECONDS"};

class YieldTest : public ::testing::Test {
 protected:
  test_support::ScopedUnset clean_{kVars};
  void SetUp() override {
    fixture::reset();
    console = fixture::make_console();
    g_cpu.cpsr = kModeSystem;
    g_cpu.R[15] = 0x08000000u;
  }
  fixture::Console console;
};

TEST_F(YieldTest, VblankYieldsOnceInUserOrSystemModeOutsideInterrupts) {
  EXPECT_FALSE(runtime_should_yield());
  set_vblank_starts(1);
  for (uint32_t mode : {kModeIrq, kModeSupervisor, kModeFiq}) {
    g_cpu.cpsr = mode;
    EXPECT_FALSE(runtime_should_yield()) << "mode " << mode;
  }
  g_cpu.cpsr = kModeSystem;
  g_runtime_irq_depth = 1;  // System-mode code inside a handler
  EXPECT_FALSE(runtime_should_yield());
  g_runtime_irq_depth = 0;
  EXPECT_TRUE(runtime_should_yield());
  EXPECT_FALSE(runtime_should_yield());
  set_vblank_starts(2);
  g_cpu.cpsr = kModeUser;
  EXPECT_TRUE(runtime_should_yield());
  EXPECT_FALSE(runtime_should_yield());
}

TEST_F(YieldTest, YieldOnVblankSettingIsOffOnlyForExactlyZero) {
  test_support::ScopedEnv yield("VELMORA_YIELD_ON_VBLANK", "0");
  set_vblank_starts(1);
  EXPECT_FALSE(runtime_should_yield());
  runtime_set_stop_pc(0x08000000u);  // the break address still works
  EXPECT_TRUE(runtime_should_yield());

  for (const char* value : {"00", "false"}) {
    fixture::reset();
    console = fixture::make_console();
    g_cpu.cpsr = kModeSystem;
    yield.set(value);
    set_vblank_starts(1);
    EXPECT_TRUE(runtime_should_yield()) << value;
  }
}

TEST_F(YieldTest, PresentInPlaceContinuesUnderTheDepthLimit) {
  int presents = 0;
  runtime_set_present_hook([&] {
    ++presents;
    return false;
  });
  for (uint32_t i = 0; i < 511; ++i) runtime_call_push_return(0x08000000u + 4 * i);
  set_vblank_starts(1);
  EXPECT_FALSE(runtime_should_yield());
  EXPECT_EQ(presents, 1);

  runtime_call_push_return(0x08100000u);  // depth 512
  testing::internal::CaptureStderr();
  for (uint64_t frame = 2; frame <= 5; ++frame) {
    set_vblank_starts(frame);
    EXPECT_TRUE(runtime_should_yield());
  }
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(runtime_present_unwind_count(), 4u);
  // Printed at the 1st, 2nd and 4th forced unwind only.
  EXPECT_NE(text.find("count=1 "), std::string::npos);
  EXPECT_NE(text.find("count=2 "), std::string::npos);
  EXPECT_EQ(text.find("count=3 "), std::string::npos);
  EXPECT_NE(text.find("runtime: present-in-place call-depth unwind depth=512 limit=512 count=4 pc=0x08000000\n"),
            std::string::npos)
      << text;

  // A hook that asks to stop sets the stop request; installing a hook clears it.
  runtime_set_present_hook([] { return true; });
  set_vblank_starts(6);
  EXPECT_TRUE(runtime_should_yield());
  EXPECT_TRUE(g_runtime_stop_requested);
  EXPECT_TRUE(runtime_should_yield());
  runtime_set_present_hook(nullptr);
  EXPECT_FALSE(g_runtime_stop_requested);
  EXPECT_FALSE(runtime_should_yield());
}

TEST_F(YieldTest, PresentDepthLimitSetting) {
  struct Case {
    const char* value;
    uint32_t depth_that_yields;
  };
  for (const Case c : {Case{"1024", 512}, Case{"0", 512}, Case{"0x10", 16}, Case{"junk", 512}}) {
    fixture::reset();
    console = fixture::make_console();
    g_cpu.cpsr = kModeSystem;
    test_support::ScopedEnv depth("VELMORA_PRESENT_IN_PLACE_CALL_DEPTH", c.value);
    runtime_set_present_hook([] { return false; });
    for (uint32_t i = 0; i + 1 < c.depth_that_yields; ++i) runtime_call_push_return(4 * i);
    set_vblank_starts(1);
    EXPECT_FALSE(runtime_should_yield()) << c.value;
    runtime_call_push_return(0x1000000u);
    set_vblank_starts(2);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(runtime_should_yield()) << c.value;
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(YieldTest, StopHaltAndBreakAddress) {
  runtime_set_stop_pc(0x08000002u);
  EXPECT_FALSE(runtime_should_yield());
  g_cpu.R[15] = 0x08000002u;
  EXPECT_TRUE(runtime_should_yield());
  runtime_set_stop_pc(0);
  g_cpu.R[15] = 0;
  EXPECT_FALSE(runtime_should_yield());  // a break address of 0 never matches
  console.bus->io.halt_requested = 1;  // as the HALTCNT write through the bus leaves it
  runtime_attention_refresh();
  EXPECT_TRUE(runtime_should_yield());
  EXPECT_TRUE(runtime_should_yield());
  console.bus->io.halt_requested = 0;
  g_runtime_stop_requested = true;
  runtime_attention_refresh();
  EXPECT_TRUE(runtime_should_yield());
}

// A host-side call of a guest routine (cycles diverted) runs between the guest's slices:
// the guest's halt, its pending VBlank yield and the break address do not end the routine,
// and the VBlank yield is still there for the guest afterwards. A stop request still ends it.
TEST_F(YieldTest, DivertedCallsIgnoreTheGuestsHaltVblankAndBreak) {
  console.bus->io.halt_requested = 1;
  set_vblank_starts(1);
  runtime_set_stop_pc(0x08000000u);
  g_runtime_divert_cycles = 1;
  runtime_tick_gate_refresh();
  EXPECT_FALSE(runtime_should_yield());
  EXPECT_FALSE(runtime_should_yield());
  g_runtime_stop_requested = true;
  runtime_attention_refresh();
  EXPECT_TRUE(runtime_should_yield());
  g_runtime_stop_requested = false;
  runtime_attention_refresh();
  g_runtime_divert_cycles = 0;
  runtime_tick_gate_refresh();
  console.bus->io.halt_requested = 0;
  runtime_set_stop_pc(0);
  EXPECT_TRUE(runtime_should_yield()) << "the guest's VBlank yield was used up by the diverted call";
  EXPECT_FALSE(runtime_should_yield());
  console.bus->io.halt_requested = 1;  // as the HALTCNT write through the bus leaves it
  runtime_attention_refresh();
  EXPECT_TRUE(runtime_should_yield());
}

TEST_F(YieldTest, BiosCodeKeepsTheOpenBusLatchCurrent) {
  console.bus->bios_latch = 0x12345678u;
  g_cpu.R[15] = 0x08000000u;
  runtime_should_yield();
  EXPECT_EQ(console.bus->bios_latch, 0x12345678u);
  g_cpu.R[15] = 0x00000128u;
  runtime_should_yield();
  EXPECT_EQ(console.bus->bios_latch, console.bus->open_bus_value(0x128u, false));
}

TEST_F(YieldTest, InterpretationPredicateYields) {
  g_runtime_interp_hook = [](uint32_t pc, bool) { return pc == 0x08000000u; };
  EXPECT_TRUE(runtime_should_yield());
  g_runtime_interp_step_active = true;  // the forced interpreter is stepping this one
  EXPECT_FALSE(runtime_should_yield());
}

// The watchdog's clock, stepped by the test.
int64_t g_now_ns = 0;
int64_t test_clock() { return g_now_ns; }

TEST_F(YieldTest, WatchdogWritesItsDumpFilesOnce) {
  test_support::ScratchDir dir("hang");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  test_support::ScopedEnv watchdog("VELMORA_HANG_WATCHDOG", "1");
  test_support::ScopedEnv seconds("VELMORA_HANG_SECONDS", "1");
  g_now_ns = 7000000000;
  runtime_set_watchdog_clock(test_clock);
  testing::internal::CaptureStderr();
  runtime_should_yield();  // first check: settings and progress time taken
  // The guest makes no progress (no halt, no VBlank) while time passes; the clock is read
  // once every 2^20 checks.
  g_now_ns += 999999999;
  for (uint32_t i = 0; i < (1u << 20); ++i) runtime_should_yield();
  EXPECT_FALSE(std::filesystem::exists("hang_dump.log"));  // not a second yet
  g_now_ns += 1;
  for (uint32_t i = 0; i < (1u << 20); ++i) runtime_should_yield();
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::filesystem::exists("hang_dump.log"));
  EXPECT_TRUE(std::filesystem::exists("hang_trace.csv"));
  EXPECT_NE(text.find("[hang-watchdog] wrote hang_fp_tail.csv (0 records)"), std::string::npos);
  EXPECT_NE(text.find("[hang-watchdog] guest has not HALTed for several seconds"), std::string::npos);
  EXPECT_NE(text.find("pc=0x08000000"), std::string::npos);
  std::filesystem::remove("hang_dump.log");
  g_now_ns += 1100000000;
  for (uint32_t i = 0; i < (1u << 21); ++i) runtime_should_yield();
  EXPECT_FALSE(std::filesystem::exists("hang_dump.log"));  // fires once per process
  runtime_set_watchdog_clock(nullptr);
  std::filesystem::current_path(cwd);
}

}  // namespace
