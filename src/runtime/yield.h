// When generated code must return to the dispatch slice: stop requests, the first safe
// point after a new VBlank (or presenting in place instead), halt and the break address;
// of these only a stop request while cycles are diverted (a host-side call of a guest routine).
// Also the hang watchdog, which never yields but writes a one-time dump.
#pragma once

#include <cstdint>

namespace velmora {

extern bool g_runtime_stop_requested;
extern uint32_t g_runtime_stop_pc;

bool runtime_should_yield();
void runtime_hang_dump(const char* reason);

// Times the present-in-place depth limit forced a yield.
uint64_t runtime_present_unwind_count();

}  // namespace velmora
