// Generated code on the real runtime, in this process: the host stack stays flat across
// millions of tail calls, the call-return protocol (a call that returns, a callee that
// yields, a return past a frame) and BIOS code left at a halt and resumed natively at the
// same instruction. The sets are the ones generated at build time from tests/guest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gba/bios_image.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/generated_code.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"
#include "native_fixture.h"
#include "test_support.h"

namespace velmora {
extern const GeneratedSet kGeneratedSet_tail_calls;
extern const GeneratedSet kGeneratedSet_call_return;
extern const GeneratedSet kGeneratedSet_vblank_wait;
extern const GeneratedSet kGeneratedSet_test_bios;
}  // namespace velmora

namespace {

using native_test::guest;
using native_test::symbol;

using velmora::g_cpu;



constexpr uint32_t kIdle = 0x080000C0;

std::vector<uint32_t> g_misses;
void note_miss(uint32_t target) { g_misses.push_back(target); }

// A console running one program's generated set (and the test BIOS's) on the runtime.
struct NativeConsole {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
  std::vector<uint8_t> rom;
  gba::BiosImage bios;

  explicit NativeConsole(const velmora::GeneratedSet& game) {
    velmora::runtime_reset_for_tests();
    g_misses.clear();
    rom = test_support::read_binary(guest(std::string(game.name) + ".gba"));
    const std::vector<uint8_t> bios_bytes = test_support::read_binary(guest("test_bios.bin"));
    std::memcpy(bios.data, bios_bytes.data(), std::min(bios_bytes.size(), sizeof bios.data));
    bios.loaded = true;
    bus->bios = &bios;
    bus->io.ppu = ppu.get();
    bus->io.bus = bus.get();
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
    velmora::runtime_attach_bus(bus.get());
    velmora::runtime_attach_ppu(ppu.get());
    velmora::runtime_cpu_attach(bus.get());
    velmora::runtime_reschedule(bus.get(), ppu.get());
    velmora::RuntimeToolkit toolkit{};
    toolkit.dispatch_miss = note_miss;
    velmora::runtime_install_toolkit(toolkit);
    const velmora::GeneratedSet& bios_set = velmora::kGeneratedSet_test_bios;
    velmora::runtime_install_dispatch_tables({game.rows, game.row_count, bios_set.rows, bios_set.row_count});
    // The state the BIOS start-up leaves: System mode, the three stacks, the cartridge entry.
    g_cpu = velmora::GuestCpuState{};
    g_cpu.cpsr = velmora::kModeSystem;
    g_cpu.R[13] = 0x03007F00;
    g_cpu.r13_bank[0] = 0x03007F00;
    g_cpu.r13_bank[2] = 0x03007FA0;
    g_cpu.r13_bank[3] = 0x03007FE0;
    g_cpu.R[15] = 0x08000000;
  }
  ~NativeConsole() { velmora::runtime_reset_for_tests(); }

  // One dispatch slice, as the session runs it.
  void slice() {
    if (bus->io.halt_requested) {
      uint32_t budget = velmora::kCyclesPerFrame;
      while (bus->io.halt_requested && budget > 0) {
        const uint32_t step = std::min(velmora::runtime_cycles_to_next_event(), budget);
        velmora::runtime_tick(step);
        budget -= step;
      }
      return;
    }
    try {
      velmora::runtime_dispatch(g_cpu.R[15]);
    } catch (const velmora::RuntimeDispatchYield&) {
    }
  }

  uint32_t ewram_word(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, bus->ewram + offset, 4);
    return v;
  }
};

// ---- the host stack across tail calls ----------------------------------------------------

uintptr_t g_deepest = ~uintptr_t(0);
uintptr_t g_shallowest = 0;
uint64_t g_entries = 0;

void note_frame(uint32_t) noexcept {
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  g_deepest = std::min(g_deepest, here);
  g_shallowest = std::max(g_shallowest, here);
  ++g_entries;
}

TEST(NativeProtocol, FunctionsBranchingToEachOtherMillionsOfTimesKeepTheHostStackFlat) {
  NativeConsole console(velmora::kGeneratedSet_tail_calls);
  g_deepest = ~uintptr_t(0);
  g_shallowest = 0;
  g_entries = 0;
  velmora::g_runtime_fn_entry_hook = note_frame;
  velmora::runtime_set_present_hook([] { return false; });  // no VBlank yield: one native run
  velmora::runtime_set_stop_pc(kIdle);  // the end loop loops natively: the break ends the run there
  console.slice();
  EXPECT_EQ(g_cpu.R[15], kIdle) << "the run did not reach the end loop in one dispatch";
  EXPECT_EQ(g_cpu.R[12], 0u) << "check " << g_cpu.R[12] << " failed";
  EXPECT_EQ(g_cpu.R[1], 1000000u) << "the passes through the dispatcher";
  EXPECT_GT(g_entries, 6000000u) << "the passes did not enter the two pairs of functions";
  // Without sibling calls (in the generated functions and in the dispatcher) the host stack
  // would grow by a frame or two per entry: tens of MB.
  EXPECT_LT(g_shallowest - g_deepest, 64u * 1024) << "the host stack grew across tail calls";
  EXPECT_TRUE(g_misses.empty());
}

// ---- the call-return protocol ------------------------------------------------------------

std::map<uint32_t, std::vector<uint32_t>> g_depth_at_entry;  // entry -> call-return depths seen

void note_depth(uint32_t entry) noexcept { g_depth_at_entry[entry].push_back(velmora::runtime_call_stack_depth()); }

TEST(NativeProtocol, CallsReturnIntoTheirCallerYieldingCalleesCancelAndReturnsPastAFramePopBoth) {
  NativeConsole console(velmora::kGeneratedSet_call_return);
  g_depth_at_entry.clear();
  velmora::g_runtime_fn_entry_hook = note_depth;
  velmora::runtime_set_present_hook([] { return false; });
  const uint32_t yield_point = symbol("call_return", "yield_point");
  velmora::runtime_set_stop_pc(yield_point);
  console.slice();
  // The callee stopped at its yield point: every caller found R15 elsewhere than its return
  // address, cancelled its entry and returned.
  ASSERT_EQ(g_cpu.R[15], yield_point);
  EXPECT_EQ(velmora::runtime_call_stack_depth(), 0u);
  // The ARM and the Thumb call came back into their callers: the code after each call was
  // entered with no call pending (a return the callee dispatched would leave its entry).
  for (const char* label : {"after_leaf", "thumb_after"}) {
    const auto& depths = g_depth_at_entry[symbol("call_return", label)];
    ASSERT_EQ(depths.size(), 1u) << label;
    EXPECT_EQ(depths[0], 0u) << label;
  }
  EXPECT_EQ(g_depth_at_entry[symbol("call_return", "leaf")], std::vector<uint32_t>{1});

  velmora::runtime_set_stop_pc(kIdle);
  for (int i = 0; i < 8 && g_cpu.R[15] != kIdle; ++i) console.slice();
  ASSERT_EQ(g_cpu.R[15], kIdle);
  EXPECT_EQ(g_cpu.R[12], 0u) << "check " << g_cpu.R[12] << " failed";
  // inner ran with two calls pending and its POP {PC} returned to outer's caller.
  EXPECT_EQ(g_depth_at_entry[symbol("call_return", "inner")], std::vector<uint32_t>{2});
  EXPECT_EQ(g_depth_at_entry[symbol("call_return", "after_outer")], std::vector<uint32_t>{0});
  EXPECT_EQ(velmora::runtime_call_stack_depth(), 0u);
  EXPECT_TRUE(g_misses.empty());
}

// ---- BIOS code left at a halt --------------------------------------------------------

TEST(NativeProtocol, AHaltInsideTheBiosResumesNativelyAtTheSameInstruction) {
  NativeConsole console(velmora::kGeneratedSet_vblank_wait);
  velmora::runtime_set_present_hook([] { return false; });  // only halts yield
  const velmora::DispatchTableSet& tables = velmora::runtime_dispatch_tables();
  uint32_t resumed = 0;
  for (int i = 0; i < 20000 && console.ewram_word(0x0C) < 5; ++i) {
    const uint32_t pc = g_cpu.R[15];
    const bool halted = console.bus->io.halt_requested != 0;
    if (!halted && pc < 0x4000) {
      // Left in the middle of a BIOS routine: the row taken must be a resume row of that
      // very instruction, and the function entered must go on there.
      const velmora::DispatchEntry* row = velmora::runtime_dispatch_lookup(
          tables.bios, tables.bios_count, pc, (g_cpu.cpsr & velmora::kCpsrThumb) ? 1u : 0u);
      ASSERT_NE(row, nullptr) << std::hex << pc;
      if (row->flags & velmora::DISPATCH_FLAG_RESUME) ++resumed;
    }
    console.slice();
  }
  EXPECT_EQ(console.ewram_word(0), 0u) << "the program's checks failed";
  EXPECT_GE(console.ewram_word(0x0C), 5u) << "the halt loop stopped counting frames";
  EXPECT_GE(resumed, 10u) << "the BIOS was not left and resumed at its halts";
  EXPECT_TRUE(g_misses.empty()) << g_misses.size() << " dispatch misses, first 0x" << std::hex << g_misses[0];
}

}  // namespace
