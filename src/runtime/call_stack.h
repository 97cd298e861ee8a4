// Pending guest return addresses of host-level guest calls: a return idiom in generated code
// asks whether its target belongs to a caller frame further down the host stack.
#pragma once

#include <cstdint>

#include "common/invariant.h"
#include "runtime/trace.h"

namespace velmora {

inline constexpr uint32_t kCallStackCapacity = 1024;

extern uint32_t g_runtime_call_stack[kCallStackCapacity];
extern uint32_t g_runtime_call_depth;
// Entries below the floor are invisible to the return test and to cancellation (raised for
// the length of an interrupt handler).
extern uint32_t g_runtime_call_floor;

// The full forms: the trace events, the overflow stop and the search below the top.
void runtime_call_push_return_full(uint32_t return_pc);
bool runtime_call_should_return_full(uint32_t target);

// Generated code pushes before every call and asks at every return idiom. Untraced, a push
// with room and a return to the newest frame are one store or one compare, inline; anything
// else takes the full form. Aborts the process with a message and a trace dump when 1,024
// calls are already pending.
inline void runtime_call_push_return(uint32_t return_pc) {
  const uint32_t depth = g_runtime_call_depth;
  VELMORA_INVARIANT(depth <= kCallStackCapacity);
  if (depth < kCallStackCapacity && !runtime_trace_enabled()) {
    g_runtime_call_stack[depth] = return_pc & ~1u;
    g_runtime_call_depth = depth + 1;
    return;
  }
  runtime_call_push_return_full(return_pc);
}
inline bool runtime_call_should_return(uint32_t target) {
  const uint32_t depth = g_runtime_call_depth;
  VELMORA_INVARIANT(depth <= kCallStackCapacity);  // the top entry lies inside the stack
  if (depth > g_runtime_call_floor && g_runtime_call_stack[depth - 1] == (target & ~1u) &&
      !runtime_trace_enabled()) {
    g_runtime_call_depth = depth - 1;
    return true;
  }
  return runtime_call_should_return_full(target);
}
void runtime_call_cancel_return(uint32_t return_pc);

uint32_t* runtime_call_stack_entries();
uint32_t runtime_call_stack_depth();
// Replaces the stack (save-state load); count is clamped to the capacity, null entries
// with count 0 empty it.
void runtime_call_stack_restore(const uint32_t* entries, uint32_t count);

}  // namespace velmora
