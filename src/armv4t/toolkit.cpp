/*
 * Fills a table of function pointers with the ARMv4T handlers and installs it in one call.
 */
#include "armv4t/toolkit.h"

#include "armv4t/bridge.h"
#include "armv4t/dispatch_miss.h"
#include "armv4t/force_interp.h"
#include "runtime/dispatch.h"

namespace armv4t {

void armv4t_install_runtime_toolkit() {
  // The braces matter: a member not assigned below holds its default or zero, not garbage.
  velmora::RuntimeToolkit tk{};
  tk.interpreter_bridge = &runtime_interpreter_bridge;
  tk.call_healed = &dispatch_miss_call_healed;
  tk.dispatch_miss = &runtime_dispatch_miss;
  tk.force_interpret = &runtime_force_interpret;
  velmora::runtime_install_toolkit(tk);
}

}  // namespace armv4t
