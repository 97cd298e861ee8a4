/*
 * Exercises the stack of guest return addresses that lets a branch be recognised as a return to a
 * recorded caller. A call pushes its address, a later return test searches for the target and pops
 * down to it, and a cancel takes back the newest push. The floor limits how far down the search
 * and the cancel may reach, and a pending redirect makes cancel leave the stack alone. Most tests
 * run with tracing on, since the trace events tell apart outcomes that the depth alone does not
 * show.
 */
#include <gtest/gtest.h>

#include <vector>

#include "guest_fixture.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/trace.h"

using namespace velmora;

namespace {

class CallStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::reset();
    g_runtime_trace_enabled = 1;
  }
  // Copies the trace into a buffer as large as the ring, then trims it to the number of events
  // returned. The oldest event comes first, so back() is the latest one.
  static std::vector<RuntimeTraceEntry> events() {
    std::vector<RuntimeTraceEntry> out(kTraceRingSize);
    out.resize(runtime_trace_window(out.data(), kTraceRingSize));
    return out;
  }
};

TEST_F(CallStackTest, PushClearsBitZeroAndReturnMatchesEitherForm) {
  runtime_call_push_return(0x08001235u);
  EXPECT_EQ(runtime_call_stack_depth(), 1u);
  EXPECT_EQ(runtime_call_stack_entries()[0], 0x08001234u);
  EXPECT_TRUE(runtime_call_should_return(0x08001235u));
  EXPECT_EQ(runtime_call_stack_depth(), 0u);
  const auto ev = events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, RUNTIME_TRACE_CALL);
  EXPECT_EQ(ev[0].aux, 1u);
  // For a push the value is the depth after it; for a return it is the depth before the pop.
  EXPECT_EQ(ev[0].value, 1u);
  EXPECT_EQ(ev[1].aux, 2u);
}

TEST_F(CallStackTest, ReturnToOlderCallerDropsNewerEntries) {
  const uint32_t A = 0x08000100, B = 0x08000200, Cc = 0x08000300;
  for (uint32_t r : {A, B, Cc}) runtime_call_push_return(r);
  // Cc is the newest entry, so only it is popped and the event code is 2.
  EXPECT_TRUE(runtime_call_should_return(Cc));
  EXPECT_EQ(runtime_call_stack_depth(), 2u);
  EXPECT_EQ(events().back().aux, 2u);
  runtime_call_push_return(Cc);
  // A lies under B and Cc, so the match drops all three entries, taking the depth from 3 to 0, and
  // is traced with code 5 instead of 2.
  EXPECT_TRUE(runtime_call_should_return(A));
  EXPECT_EQ(runtime_call_stack_depth(), 0u);
  EXPECT_EQ(events().back().aux, 5u);
  EXPECT_EQ(events().back().value, 3u);  // depth before the pop
}

TEST_F(CallStackTest, UnknownTargetLeavesTheStackAndIsTraced) {
  EXPECT_FALSE(runtime_call_should_return(0x08000000u));
  // An unmatched return records the newest entry in addr, or all ones when the stack is empty.
  EXPECT_EQ(events().back().addr, 0xFFFFFFFFu);
  runtime_call_push_return(0x08000010u);
  EXPECT_FALSE(runtime_call_should_return(0x08000020u));
  EXPECT_EQ(runtime_call_stack_depth(), 1u);
  EXPECT_EQ(events().back().aux, 3u);
  EXPECT_EQ(events().back().addr, 0x08000010u);
}

TEST_F(CallStackTest, FloorHidesTheInterruptedCodesEntries) {
  for (uint32_t r : {0x100u, 0x200u, 0x300u}) runtime_call_push_return(r);
  // The floor is an index: entries 0 to 2 are out of reach for return tests and cancels, even on
  // an exact match. The later push lands at index 3, so it can be matched, and popping it brings
  // the depth back to 3.
  g_runtime_call_floor = 3;
  EXPECT_FALSE(runtime_call_should_return(0x300u));
  EXPECT_FALSE(runtime_call_should_return(0x100u));
  runtime_call_cancel_return(0x300u);
  EXPECT_EQ(runtime_call_stack_depth(), 3u);
  runtime_call_push_return(0x400u);
  EXPECT_TRUE(runtime_call_should_return(0x400u));
  EXPECT_EQ(runtime_call_stack_depth(), 3u);
}

TEST_F(CallStackTest, CancelDropsOnlyAMatchingNewestEntry) {
  runtime_call_push_return(0x100u);
  runtime_call_push_return(0x200u);
  // 0x100 is on the stack but is not the newest entry, so nothing is removed.
  runtime_call_cancel_return(0x100u);
  EXPECT_EQ(runtime_call_stack_depth(), 2u);
  // Bit 0 is ignored here too, so 0x201 cancels the entry 0x200.
  runtime_call_cancel_return(0x201u);
  EXPECT_EQ(runtime_call_stack_depth(), 1u);
  EXPECT_EQ(events().back().aux, 4u);
}

TEST_F(CallStackTest, CancelWithPendingRedirectOnlyRestoresThePc) {
  runtime_call_push_return(0x100u);
  g_runtime_redirect_pending = true;
  g_runtime_redirect_pc = 0x08000ABCu;
  // The address matches the newest entry, yet the entry stays: with a redirect pending, cancel
  // only copies the redirect target to R15.
  runtime_call_cancel_return(0x100u);
  EXPECT_EQ(g_cpu.R[15], 0x08000ABCu);
  EXPECT_EQ(runtime_call_stack_depth(), 1u);
}

TEST_F(CallStackTest, RestoreClampsToCapacity) {
  std::vector<uint32_t> entries(2000);
  for (uint32_t i = 0; i < entries.size(); ++i) entries[i] = 0x08000000u + 4 * i;
  runtime_call_stack_restore(entries.data(), 2000);
  EXPECT_EQ(runtime_call_stack_depth(), kCallStackCapacity);
  // Index 1023 still holds its own value, so clamping keeps the start of the list and drops the
  // tail.
  EXPECT_EQ(runtime_call_stack_entries()[1023], 0x08000000u + 4 * 1023);
  // A null source empties the stack whatever the count says.
  runtime_call_stack_restore(nullptr, 5);
  EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(CallStackTest, AttachAndDetachEmptyTheStack) {
  runtime_call_push_return(0x100u);
  runtime_cpu_attach(nullptr);
  EXPECT_EQ(runtime_call_stack_depth(), 0u);
  runtime_call_push_return(0x100u);
  runtime_cpu_detach();
  EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// Untraced, pushes and returns to the newest frame take a shorter way; every answer and the
// stack after each step must be the traced way's.
TEST_F(CallStackTest, UntracedCallsAnswerAsTracedOnesDo) {
  struct Step {
    char op;  // 'p' push, 'r' should-return, 'c' cancel, 'f' set the floor
    uint32_t value;
  };
  // Covers newest, older, unknown, floor-hidden and empty-stack returns. For example, with 0x100,
  // 0x300 and 0x400 stacked, the return to 0x100 empties the stack; later, floor 1 hides 0x500
  // from both the cancel and the return test until the floor goes back to 0.
  const Step script[] = {{'p', 0x101u}, {'p', 0x200u}, {'r', 0x201u}, {'r', 0x300u}, {'p', 0x300u},
                         {'p', 0x400u}, {'r', 0x100u}, {'p', 0x500u}, {'f', 1},      {'r', 0x100u},
                         {'p', 0x600u}, {'r', 0x600u}, {'c', 0x500u}, {'r', 0x500u}, {'f', 0},
                         {'r', 0x500u}, {'r', 0x500u}};
  // Records each return answer, then the depth and all entries after every step, so a difference
  // that a later step would cancel out still shows.
  auto run = [&](uint32_t trace) {
    fixture::reset();
    g_runtime_trace_enabled = trace;
    std::vector<uint32_t> seen;
    for (const Step& st : script) {
      if (st.op == 'p') runtime_call_push_return(st.value);
      if (st.op == 'r') seen.push_back(runtime_call_should_return(st.value) ? 1u : 0u);
      if (st.op == 'c') runtime_call_cancel_return(st.value);
      if (st.op == 'f') g_runtime_call_floor = st.value;
      seen.push_back(runtime_call_stack_depth());
      for (uint32_t i = 0; i < runtime_call_stack_depth(); ++i) seen.push_back(runtime_call_stack_entries()[i]);
    }
    return seen;
  };
  const std::vector<uint32_t> traced = run(1);
  EXPECT_EQ(run(0), traced);
}

TEST(CallStackDeathTest, TheCallBeyondCapacityAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixture::reset();
  // Filling the stack exactly to capacity is allowed; only the next push aborts. Its message shows
  // 0x08123456 because bit 0 of 0x08123457 is cleared first, and it lists no events because
  // tracing is off here.
  for (uint32_t i = 0; i < kCallStackCapacity; ++i) runtime_call_push_return(0x08000000u + 4 * i);
  EXPECT_EQ(runtime_call_stack_depth(), kCallStackCapacity);
  EXPECT_DEATH(runtime_call_push_return(0x08123457u),
               "runtime_arm: generated call-return stack overflow at return_pc=0x08123456\n"
               "runtime_trace: last 0 event\\(s\\)");
}

// A depth past the stack (a restore or a stray store that skipped the clamp) would read and
// write beyond it: the checked build stops at the first push, return test or cancel.
TEST(CallStackDeathTest, ADepthPastTheStackBreaksAnInvariant) {
#if defined(VELMORA_CHECK_INVARIANTS) && VELMORA_CHECK_INVARIANTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Row {
    const char* name;
    void (*use)();
  };
  const Row rows[] = {
      {"push", [] { runtime_call_push_return(0x08000100u); }},
      {"return test", [] { runtime_call_should_return(0x08000100u); }},
      {"cancel", [] { runtime_call_cancel_return(0x08000100u); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::reset();
    // The bad depth is stored inside the death statement, so it exists only in the child process
    // and the parent's stack keeps its valid depth.
    EXPECT_DEATH(
        {
          g_runtime_call_depth = kCallStackCapacity + 1;
          row.use();
        },
        "invariant broken: depth <= kCallStackCapacity");
  }
  fixture::reset();
#else
  GTEST_SKIP() << "invariants are checked in the sanitizer build";
#endif
}

}  // namespace
