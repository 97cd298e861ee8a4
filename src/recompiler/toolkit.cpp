/*
 * Connects the runtime to the translation side through function pointers. Installing fills one
 * table with the bridge, healed-call, miss and forced-interpretation entries, then hooks the
 * bridge to the miss registry. The test reset clears the runtime first, then the registry, hooks,
 * cache and bridge counters.
 */
#include "recompiler/toolkit.h"

#include "armv4t/bridge.h"
#include "armv4t/bridge_entry_hooks.h"
#include "armv4t/bridge_step.h"
#include "armv4t/decode_cache.h"
#include "armv4t/force_interp.h"
#include "recompiler/dispatch_miss.h"
#include "recompiler/self_heal.h"
#include "runtime/dispatch.h"
#include "runtime/runtime_reset.h"

namespace armv4t {

void armv4t_install_runtime_toolkit() {
  velmora::RuntimeToolkit tk{};
  tk.interpreter_bridge = &runtime_interpreter_bridge;
  tk.call_healed = &dispatch_miss_call_healed;
  tk.dispatch_miss = &runtime_dispatch_miss;
  tk.force_interpret = &runtime_force_interpret;
  tk.enter_healed = &self_heal_enter;
  velmora::runtime_install_toolkit(tk);
  // The hooks are matched by position, so their order must follow the struct's fields.
  bridge_set_miss_hooks({&dispatch_miss_has_healed, &dispatch_miss_note_top_level, &dispatch_miss_add_bridged,
                         &dispatch_miss_healing, &dispatch_miss_may_reenter, &dispatch_miss_reentered});
}

void armv4t_reset_for_tests() {
  velmora::runtime_reset_for_tests();
  dispatch_miss_clear();
  function_entry_hooks_clear();
  decode_cache_clear(bridge_decode_cache());
  g_bridge_yields = 0;
  g_bridge_watchdog_state = -1;
}

}  // namespace armv4t
