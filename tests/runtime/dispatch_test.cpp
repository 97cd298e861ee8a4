#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "guest_fixture.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/generated_code.h"
#include "runtime/trace.h"
#include "runtime/yield.h"

using namespace velmora;
using fixture::Entry;

namespace {

// What the test toolkit saw of the miss path.
std::vector<uint32_t> g_misses;
std::vector<uint32_t> g_bridged;
std::vector<uint32_t> g_healed_queries;
bool g_heal_answer = false;

RuntimeToolkit test_toolkit() {
  RuntimeToolkit tk{};
  tk.dispatch_miss = [](uint32_t target) { g_misses.push_back(target); };
  tk.interpreter_bridge = [](uint32_t pc, bool thumb, uint32_t stop, uint64_t budget) {
    EXPECT_EQ(stop, 0u);
    EXPECT_EQ(budget, 0u);
    g_bridged.push_back(pc | (thumb ? 1u : 0u));
    return 0;
  };
  tk.call_healed = [](uint32_t pc, bool thumb) {
    g_healed_queries.push_back(pc | (thumb ? 1u : 0u));
    return g_heal_answer ? 1 : 0;
  };
  return tk;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::reset();
    g_misses.clear();
    g_bridged.clear();
    g_healed_queries.clear();
    g_heal_answer = false;
    runtime_install_toolkit(test_toolkit());
    g_cpu.cpsr = kModeSystem;
  }
  static void set_thumb(bool on) {
    g_cpu.cpsr = on ? (g_cpu.cpsr | kCpsrThumb) : (g_cpu.cpsr & ~kCpsrThumb);
  }
  static Entry last_entry() {
    EXPECT_FALSE(fixture::g_entries.empty());
    return fixture::g_entries.empty() ? Entry{0, 0} : fixture::g_entries.back();
  }
};

bool entry_eq(const Entry& e, uint32_t fn, uint32_t resume) { return e.fn == fn && e.resume == resume; }

TEST_F(DispatchTest, PlainRowsByPcAndState) {
  struct Case {
    uint32_t target;
    bool thumb;
    uint32_t entered;  // fixture tag, 0 = miss
  };
  const Case cases[] = {
      {0x200, false, 0x200},           {0x200, true, 0x201},
      {0x201, false, 0x200},           // bit 0 is ignored, the state stays ARM
      {0x08000200u, false, 0x08000200u}, {0x08000200u, true, 0},
      {0x08000302u, true, 0x08000302u},  {0x08000302u, false, 0},
  };
  for (const Case& c : cases) {
    fixture::g_entries.clear();
    g_misses.clear();
    set_thumb(c.thumb);
    runtime_dispatch(c.target);
    if (c.entered) {
      ASSERT_EQ(fixture::g_entries.size(), 1u) << std::hex << c.target;
      EXPECT_TRUE(entry_eq(last_entry(), c.entered, 0)) << std::hex << c.target;
      EXPECT_TRUE(g_misses.empty());
    } else {
      EXPECT_TRUE(fixture::g_entries.empty()) << std::hex << c.target;
      ASSERT_EQ(g_misses.size(), 1u);
      EXPECT_EQ(g_misses[0], c.target);
    }
    EXPECT_EQ(((g_cpu.cpsr & kCpsrThumb) != 0), c.thumb);
  }
}

TEST_F(DispatchTest, ResumeRowsEnterMidFunctionAndPlainRowsWin) {
  runtime_dispatch(0x2F8);
  EXPECT_TRUE(entry_eq(last_entry(), 0x2F0, 0x2F8));
  EXPECT_EQ(g_runtime_resume_pc, 0u);  // the switch consumed it
  // 0x300 has a plain row and a later resume row of the outer function: plain wins.
  runtime_dispatch(0x300);
  EXPECT_TRUE(entry_eq(last_entry(), 0x300, 0));
  runtime_dispatch(0x304);
  EXPECT_TRUE(entry_eq(last_entry(), 0x2F0, 0x304));
  // Resume rows belong to one state only.
  set_thumb(true);
  runtime_dispatch(0x2F8);
  ASSERT_EQ(g_misses.size(), 1u);
  EXPECT_EQ(g_misses[0], 0x2F8u);
}

TEST_F(DispatchTest, TableChoiceByTargetAddress) {
  runtime_dispatch(0x3FFF);  // BIOS table: no row there
  runtime_dispatch(0x4000);  // game table
  EXPECT_EQ(g_misses, (std::vector<uint32_t>{0x3FFF, 0x4000}));
  EXPECT_TRUE(runtime_has_native_entry(0x128, false));
  EXPECT_TRUE(runtime_has_native_entry(0x138, false));  // resume rows count
  EXPECT_FALSE(runtime_has_native_entry(0x128, true));
  EXPECT_TRUE(runtime_has_native_entry(0x08000501u, true));
  EXPECT_FALSE(runtime_has_native_entry(0x08000502u, true));  // middle of a function
  EXPECT_FALSE(runtime_has_native_entry(0x3000100u - 4, false));
}

TEST_F(DispatchTest, CacheHoldsBothStatesAndIsFilledOnlyOnHits) {
  const DispatchEntry* arm = runtime_dispatch_lookup(kBiosDispatchTable, kBiosDispatchTableCount, 0x200, 0);
  const DispatchEntry* thumb = runtime_dispatch_lookup(kBiosDispatchTable, kBiosDispatchTableCount, 0x200, 1);
  ASSERT_NE(arm, nullptr);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(arm->flags, 0u);
  EXPECT_EQ(thumb->flags, 1u);
  auto slot = [](uint32_t pc, uint32_t t) { return (((pc >> 12) ^ (pc >> 1)) & 0xFFFu) ^ t; };
  EXPECT_EQ(g_runtime_dispatch_cache[slot(0x200, 0)].row, arm);
  EXPECT_EQ(g_runtime_dispatch_cache[slot(0x200, 1)].row, thumb);
  EXPECT_EQ(g_runtime_dispatch_cache[slot(0x200, 0)].table, kBiosDispatchTable);
  // A hit comes from the cache: with the table pointer the same but an empty count the
  // search could find nothing, so only the cached row can answer.
  EXPECT_EQ(runtime_dispatch_lookup(kBiosDispatchTable, 0, 0x200, 1), thumb);
  // A miss leaves the slot alone.
  const DispatchCacheSlot before = g_runtime_dispatch_cache[slot(0x204, 0)];
  EXPECT_EQ(runtime_dispatch_lookup(kBiosDispatchTable, kBiosDispatchTableCount, 0x204, 0), nullptr);
  EXPECT_EQ(g_runtime_dispatch_cache[slot(0x204, 0)].row, before.row);
  // The same slot index for another table is not a hit for this one.
  EXPECT_EQ(runtime_dispatch_lookup(kGameDispatchTable, 0, 0x200, 0), nullptr);
}

// An installed table is looked up through its direct index: every address in and around
// the table's span, in both states, finds what a plain scan of the rows finds. The rows are
// dense in places (ARM and Thumb at one address, Thumb functions two bytes apart, several in
// one 16-byte bucket), sparse in others, and start and end off a bucket's edge.
TEST_F(DispatchTest, InstalledTablesFindEveryRowThroughTheirIndex) {
  std::vector<DispatchEntry> rows;
  const auto add = [&](uint32_t pc, uint32_t thumb) { rows.push_back(DispatchEntry{pc, thumb, nullptr}); };
  add(0x08000006u, 1);
  add(0x08000008u, 0);
  add(0x08000008u, 1);
  for (uint32_t pc = 0x0800000Au; pc < 0x08000020u; pc += 2) add(pc, 1);
  add(0x08000100u, 0);
  add(0x08001000u, 0);
  add(0x08001002u, 1);
  add(0x0800FFFEu, 1);
  DispatchTableSet set{rows.data(), uint32_t(rows.size()), nullptr, 0};
  runtime_install_dispatch_tables(set);
  const auto scan = [&](uint32_t pc, uint32_t thumb) -> const DispatchEntry* {
    for (const DispatchEntry& r : rows)
      if (r.guest_pc == pc && (r.flags & 0xFFu) == thumb) return &r;
    return nullptr;
  };
  int found = 0;
  for (uint32_t pc = 0x07FFFFF0u; pc < 0x08010010u; pc += 2) {
    for (uint32_t thumb : {0u, 1u}) {
      const DispatchEntry* want = scan(pc, thumb);
      found += want != nullptr;
      ASSERT_EQ(runtime_dispatch_lookup(set.game, set.game_count, pc, thumb), want) << std::hex << pc << " " << thumb;
    }
  }
  EXPECT_EQ(found, int(rows.size()));
  // Far below and above the span.
  EXPECT_EQ(runtime_dispatch_lookup(set.game, set.game_count, 0x00000008u, 0), nullptr);
  EXPECT_EQ(runtime_dispatch_lookup(set.game, set.game_count, 0x0E000000u, 0), nullptr);
}

TEST_F(DispatchTest, ExchangeSetsStateFromBitZeroAndTraces) {
  g_runtime_trace_enabled = 1;
  runtime_dispatch_exchange(0x08000303u);
  EXPECT_TRUE(entry_eq(last_entry(), 0x08000302u, 0));
  EXPECT_NE(g_cpu.cpsr & kCpsrThumb, 0u);
  runtime_dispatch_exchange(0x08000200u);
  EXPECT_TRUE(entry_eq(last_entry(), 0x08000200u, 0));
  EXPECT_EQ(g_cpu.cpsr & kCpsrThumb, 0u);
  RuntimeTraceEntry ev[4];
  ASSERT_EQ(runtime_trace_window(ev, 4), 4u);
  EXPECT_EQ(ev[0].kind, RUNTIME_TRACE_EXCHANGE);
  EXPECT_EQ(ev[0].pc, 0x08000302u);
  EXPECT_EQ(ev[0].addr, 0x08000303u);
  EXPECT_EQ(ev[1].kind, RUNTIME_TRACE_DISPATCH);
  EXPECT_EQ(ev[1].pc, 0x08000302u);
}

TEST_F(DispatchTest, MissPathAsksTheHealedSetFirst) {
  set_thumb(true);
  g_heal_answer = true;
  runtime_dispatch(0x08000603u);
  EXPECT_EQ(g_healed_queries, (std::vector<uint32_t>{0x08000603u}));
  EXPECT_TRUE(g_misses.empty());
  g_heal_answer = false;
  runtime_dispatch(0x08000603u);
  EXPECT_EQ(g_misses, (std::vector<uint32_t>{0x08000603u}));  // bit 0 as received
}

// A healed row is entered from the dispatcher itself: no miss-path question, its count goes
// up, a static row for the same address wins, and under lock-step the miss path decides.
std::vector<GuestHostFn> g_entered_healed;
uint32_t g_healed_ran = 0;
void healed_function() noexcept { ++g_healed_ran; }

TEST_F(DispatchTest, HealedRowsAreFoundWithoutTheMissPath) {
  RuntimeToolkit tk = test_toolkit();
  tk.enter_healed = [](GuestHostFn fn) {
    g_entered_healed.push_back(fn);
    fn();
  };
  runtime_install_toolkit(tk);
  g_entered_healed.clear();
  g_healed_ran = 0;
  uint64_t calls = 0, thumb_calls = 0;
  runtime_healed_insert(0x08000700u, false, healed_function, &calls);
  runtime_healed_insert(0x08000702u, true, healed_function, &thumb_calls);
  // Many rows, so the table grows past its first size and keeps every row.
  std::vector<uint64_t> others(600);
  for (uint32_t i = 0; i < others.size(); ++i) runtime_healed_insert(0x08100000u + 4 * i, false, healed_function, &others[i]);

  set_thumb(false);
  runtime_dispatch(0x08000700u);
  set_thumb(true);
  runtime_dispatch(0x08000703u);
  runtime_dispatch(0x08000700u);  // no Thumb row there: the miss path
  set_thumb(false);
  runtime_dispatch(0x08100000u + 4 * 599);
  EXPECT_EQ(g_healed_ran, 3u);
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(thumb_calls, 1u);
  EXPECT_EQ(others[599], 1u);
  EXPECT_EQ(g_healed_queries, (std::vector<uint32_t>{0x08000701u})) << "only the address without a row asked";
  EXPECT_EQ(runtime_healed_find(0x08000702u, true), &healed_function);
  EXPECT_EQ(runtime_healed_find(0x08000702u, false), nullptr);

  // A static row for the same address is taken first.
  runtime_healed_insert(fixture::kArmPlain, false, healed_function, &calls);
  fixture::g_entries.clear();
  runtime_dispatch(fixture::kArmPlain);
  EXPECT_EQ(fixture::g_entries.size(), 1u);
  EXPECT_EQ(g_healed_ran, 3u);

  // Lock-step: the miss path decides (it runs such code on the interpreter).
  LockstepContext ctx{};
  g_runtime_lockstep = &ctx;
  g_heal_answer = true;
  runtime_dispatch(0x08000700u);
  g_runtime_lockstep = nullptr;
  EXPECT_EQ(g_healed_ran, 3u);

  runtime_healed_clear();
  EXPECT_EQ(runtime_healed_find(0x08000700u, false), nullptr);
}

TEST_F(DispatchTest, HooksAndRedirect) {
  // Rows the cache already holds must not pass any of the hooks, the trace or the redirect.
  runtime_dispatch(0x08000200u);
  runtime_dispatch(0x03000100u);
  ASSERT_EQ(fixture::g_entries.size(), 2u);
  fixture::g_entries.clear();
  g_runtime_trace_enabled = 1;
  runtime_dispatch(0x08000200u);
  std::vector<RuntimeTraceEntry> events(kTraceRingSize);
  events.resize(runtime_trace_window(events.data(), kTraceRingSize));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, RUNTIME_TRACE_DISPATCH);
  EXPECT_EQ(events.back().pc, 0x08000200u);
  g_runtime_trace_enabled = 0;
  fixture::g_entries.clear();

  // Interpreter hook claims the address: the bridge runs it, no table lookup.
  g_runtime_interp_hook = [](uint32_t pc, bool) { return pc == 0x08000200u; };
  runtime_dispatch(0x08000200u);
  EXPECT_EQ(g_bridged, (std::vector<uint32_t>{0x08000200u}));
  EXPECT_TRUE(fixture::g_entries.empty());
  g_runtime_interp_hook = nullptr;

  // RAM-code hook: only for 0x02000000-0x03FFFFFF, with no-throw mode off while it runs.
  static std::vector<uint32_t> ram_calls;
  ram_calls.clear();
  g_runtime_nothrow_yield = true;
  g_runtime_ram_code_hook = [](uint32_t pc, bool) {
    EXPECT_FALSE(g_runtime_nothrow_yield);
    ram_calls.push_back(pc);
    return pc == 0x03000200u ? 1 : 0;
  };
  runtime_dispatch(0x03000200u);
  runtime_dispatch(0x03000100u);  // hook declines: the table row runs
  runtime_dispatch(0x08000200u);  // outside RAM: hook not asked
  EXPECT_EQ(ram_calls, (std::vector<uint32_t>{0x03000200u, 0x03000100u}));
  EXPECT_TRUE(g_runtime_nothrow_yield);
  ASSERT_EQ(fixture::g_entries.size(), 2u);
  EXPECT_EQ(fixture::g_entries[0].fn, 0x03000100u);
  g_runtime_ram_code_hook = nullptr;

  // A pending redirect only moves R15.
  g_runtime_redirect_pending = true;
  g_runtime_redirect_pc = 0x08000ABCu;
  fixture::g_entries.clear();
  runtime_dispatch(0x08000200u);
  EXPECT_EQ(g_cpu.R[15], 0x08000ABCu);
  EXPECT_TRUE(fixture::g_entries.empty());
}

TEST_F(DispatchTest, YieldToDispatcherThrowsOrRedirects) {
  g_cpu.R[15] = 0x08000010u;
  EXPECT_THROW(runtime_yield_to_dispatcher(), RuntimeDispatchYield);
  g_runtime_nothrow_yield = true;
  EXPECT_TRUE(runtime_yield_to_dispatcher());
  EXPECT_TRUE(g_runtime_redirect_pending);
  g_cpu.R[15] = 0;
  EXPECT_TRUE(runtime_take_redirect());
  EXPECT_EQ(g_cpu.R[15], 0x08000010u);
}

TEST_F(DispatchTest, LockstepRefusesMissesAndInterpretation) {
  LockstepContext ctx{};
  g_runtime_lockstep = &ctx;
  set_thumb(true);
  try {
    runtime_dispatch(0x08000602u);
    FAIL() << "expected a logic error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "multiplayer native dispatch entry is missing: 08000602 (Thumb)");
  }
  g_runtime_interp_hook = [](uint32_t, bool) { return true; };
  EXPECT_THROW(runtime_dispatch(0x08000000u), std::logic_error);
}

TEST_F(DispatchTest, GuestCallReturnsInlineAndBreakAddressStopsTheCaller) {
  set_thumb(true);
  runtime_set_stop_pc(fixture::kCallerSpin);
  runtime_dispatch(fixture::kCaller);
  EXPECT_EQ(g_cpu.R[7], 1u);     // callee ran
  EXPECT_EQ(g_cpu.R[8], 0x77u);  // caller went on after the call
  EXPECT_EQ(g_cpu.R[15], fixture::kCallerSpin);
  EXPECT_EQ(g_cpu.R[14], fixture::kCallerReturn | 1u);
  EXPECT_EQ(runtime_call_stack_depth(), 0u);
  ASSERT_EQ(fixture::g_entries.size(), 2u);
  EXPECT_EQ(fixture::g_entries[1].fn, fixture::kCallee);
}

TEST_F(DispatchTest, CalleeThatYieldsUnwindsTheCaller) {
  set_thumb(true);
  runtime_set_stop_pc(fixture::kCallee + 2);  // yield before the callee's BX LR
  runtime_dispatch(fixture::kCaller);
  EXPECT_EQ(g_cpu.R[15], fixture::kCallee + 2);
  EXPECT_EQ(g_cpu.R[7], 1u);
  EXPECT_EQ(g_cpu.R[8], 0u);  // nothing after the call ran
  EXPECT_EQ(runtime_call_stack_depth(), 0u);
  // Dispatching R15 again later misses (mid-function), which the miss path handles.
  runtime_dispatch(g_cpu.R[15]);
  EXPECT_EQ(g_misses, (std::vector<uint32_t>{fixture::kCallee + 2}));
}

TEST_F(DispatchTest, EntryHookSeesNormalEntriesOnly) {
  static std::vector<uint32_t> hooked;
  hooked.clear();
  g_runtime_fn_entry_hook = [](uint32_t pc) noexcept { hooked.push_back(pc); };
  runtime_dispatch(0x2F0);
  runtime_dispatch(0x2FC);  // resume: no hook
  runtime_dispatch(0x300);
  EXPECT_EQ(hooked, (std::vector<uint32_t>{0x2F0, 0x300}));
}

TEST(DispatchDeathTest, MissWithoutAHandlerIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixture::reset();
  EXPECT_DEATH(runtime_dispatch(0x08000604u),
               "runtime_arm: dispatch miss at 0x08000604 \\(ARM\\) and no miss handler is installed");
}

}  // namespace
