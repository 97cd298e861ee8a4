// Commands of other parts, tried before the server's own: the touch commands (the touch
// service's, or what a test installs) and the game's command hook.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "debug/debug_callbacks.h"
#include "session/run_options.h"

namespace velmora {

// Answers a touch request and returns true, or declines with false. The default is the
// touch service's own handler; a null handler declines every line.
using DebugTouchCommandHandler = std::function<bool(std::string_view line, std::string& reply)>;
void debug_set_touch_command_handler(DebugTouchCommandHandler handler);

// The touch commands first, then the game's hook with the line as a NUL-terminated text and
// an append function collecting its reply. The game's hook may touch guest state, so it runs
// through `guest_access` (exclusive) when that is set; a gate that refuses means the hook is
// not asked. True when one of them answered (the reply is theirs).
bool debug_extension_command(std::string_view line, std::string& reply, const GameCommandHook& game_hook,
                             const DebugServerCallbacks& callbacks);

}  // namespace velmora
