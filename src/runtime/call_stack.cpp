/*
 * Holds the return addresses of guest calls still in progress. The inline forms in the header
 * handle the common push and pop, and the full forms here take over when tracing is on, the stack
 * is full or the newest entry does not match. Addresses are stored and compared with bit 0
 * cleared, so a Thumb-style odd target matches its even entry. Depth is the count of live entries,
 * and the newest sits at depth - 1.
 */
#include "runtime/call_stack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/trace.h"

namespace velmora {

uint32_t g_runtime_call_stack[kCallStackCapacity];
uint32_t g_runtime_call_depth = 0;
uint32_t g_runtime_call_floor = 0;

void runtime_call_push_return_full(uint32_t return_pc) {
  const uint32_t r = return_pc & ~1u;
  if (g_runtime_call_depth >= kCallStackCapacity) {
    std::fprintf(stderr, "runtime_arm: generated call-return stack overflow at return_pc=0x%08X\n", r);
    runtime_trace_dump(96);
    std::fflush(stderr);
    std::abort();
  }
  g_runtime_call_stack[g_runtime_call_depth++] = r;
  if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_CALL, r, r, g_runtime_call_depth, 1);
}

// Searches from newest to oldest and unwinds past anything above the match: with A, B, C pending
// and the floor at 0, a return to A leaves depth 0, dropping B and C as well. A miss leaves the
// stack unchanged.
bool runtime_call_should_return_full(uint32_t target) {
  const uint32_t t = target & ~1u;
  const uint32_t depth = g_runtime_call_depth;
  VELMORA_INVARIANT(depth <= kCallStackCapacity);
  const uint32_t floor = g_runtime_call_floor < depth ? g_runtime_call_floor : depth;
  for (uint32_t i = depth; i > floor; --i) {
    if (g_runtime_call_stack[i - 1] != t) continue;
    if (runtime_trace_enabled())
      runtime_trace_event(RUNTIME_TRACE_CALL, t, t, depth, i == depth ? 2 : 5);
    g_runtime_call_depth = i - 1;
    return true;
  }
  if (runtime_trace_enabled())
    runtime_trace_event(RUNTIME_TRACE_CALL, t, depth ? g_runtime_call_stack[depth - 1] : 0xFFFFFFFFu,
                        depth, 3);
  return false;
}

// Pops only when the newest entry is still this call's, so an entry already consumed by a return
// test is not removed twice.
void runtime_call_cancel_return(uint32_t return_pc) {
  if (g_runtime_redirect_pending) {
    g_cpu.R[15] = g_runtime_redirect_pc;
    return;
  }
  const uint32_t r = return_pc & ~1u;
  const uint32_t depth = g_runtime_call_depth;
  VELMORA_INVARIANT(depth <= kCallStackCapacity);
  if (depth > g_runtime_call_floor && g_runtime_call_stack[depth - 1] == r) {
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_CALL, r, r, depth, 4);
    g_runtime_call_depth = depth - 1;
  }
}

uint32_t* runtime_call_stack_entries() { return g_runtime_call_stack; }

uint32_t runtime_call_stack_depth() { return g_runtime_call_depth; }

void runtime_call_stack_restore(const uint32_t* entries, uint32_t count) {
  if (count > kCallStackCapacity) count = kCallStackCapacity;
  if (!entries) count = 0;
  // The source may be this very array, as handed out by runtime_call_stack_entries, so the copy
  // must tolerate overlap.
  if (count) std::memmove(g_runtime_call_stack, entries, count * sizeof(uint32_t));
  g_runtime_call_depth = count;
}

}  // namespace velmora
