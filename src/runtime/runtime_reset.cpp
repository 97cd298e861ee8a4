/*
 * Puts the runtime back to its start state: the shared CPU and call globals directly, the rest
 * through each part's own reset.
 */
#include "runtime/runtime_reset.h"

#include "common/env.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/generated_code.h"
#include "runtime/interrupts.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/yield.h"

namespace velmora {

void runtime_reset_for_tests() {
  // Comes first because the scheduler's reset below reads VELMORA_IDLE_ELISION again through
  // env_get.
  common::env_cache_reset();
  g_cpu = GuestCpuState{};
  runtime_cpu_detach();
  g_runtime_call_floor = 0;
  g_runtime_fn_entry_hook = nullptr;
  runtime_dispatch_reset_for_tests();
  // Nulls the bus and picture unit pointers without freeing either, so a test attaches its console
  // after this.
  runtime_scheduler_reset_for_tests();
  runtime_memory_reset_for_tests();
  runtime_interrupts_reset_for_tests();
  runtime_yield_reset_for_tests();
  runtime_trace_reset_for_tests();
}

}  // namespace velmora
