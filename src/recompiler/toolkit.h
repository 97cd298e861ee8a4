// Hands the ARMv4T toolkit's services to the runtime: the interpreter bridge, the healed
// call, the dispatch-miss path and forced interpretation; and wires the bridge to the miss
// registry. The session calls this once at start, before the first dispatch.
#pragma once

namespace armv4t {

void armv4t_install_runtime_toolkit();

// Returns every process-wide state of the toolkit and of the runtime below it to its start
// value (no toolkit installed), so each test begins clean: the one reset of the module.
void armv4t_reset_for_tests();

}  // namespace armv4t
