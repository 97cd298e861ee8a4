// When generated code must return to the dispatch slice: stop requests, the first safe
// point after a new VBlank (or presenting in place instead), halt and the break address.
// Also the hang watchdog, which never yields but writes a one-time dump.
#pragma once

#include <cstdint>

namespace velmora {

extern bool g_runtime_stop_requested;
extern uint32_t g_runtime_stop_pc;
// A run limited to a number of frames ends right after the instruction during which the
// picture unit's frame counter reached this value (0: no such limit), so where it ends does
// not depend on how the guest's instructions were grouped into dispatch slices.
extern uint64_t g_runtime_stop_frame;

bool runtime_should_yield();
void runtime_hang_dump(const char* reason);

// Times the present-in-place depth limit forced a yield.
uint64_t runtime_present_unwind_count();

void runtime_yield_reset_for_tests();

}  // namespace velmora
