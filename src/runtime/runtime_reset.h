// Returns every process-wide state of the runtime to its start value, so each test begins
// clean: the one reset of the module that tests and tools call.
#pragma once

namespace velmora {

void runtime_reset_for_tests();

// Each file's own part, called only by runtime_reset_for_tests.
void runtime_dispatch_reset_for_tests();
void runtime_interrupts_reset_for_tests();
void runtime_memory_reset_for_tests();
void runtime_scheduler_reset_for_tests();
void runtime_trace_reset_for_tests();
void runtime_yield_reset_for_tests();

}  // namespace velmora
