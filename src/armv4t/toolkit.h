// Hands the ARMv4T toolkit's services to the runtime: the interpreter bridge, the healed
// call, the dispatch-miss path and forced interpretation. The session calls this once at
// start, before the first dispatch.
#pragma once

namespace armv4t {

void armv4t_install_runtime_toolkit();

}  // namespace armv4t
