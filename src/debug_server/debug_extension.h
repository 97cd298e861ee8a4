// Commands of other parts, tried before the server's own: the touch service's commands and
// the game's command hook.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "debug_server/debug_callbacks.h"

namespace velmora {

// The game's command hook as the session hands it over: the line, and an append function
// with its context collecting the reply; true when the game answered.
using DebugGameCommandHook = std::function<bool(
    const char* line, void (*append)(void* context, const char* bytes, size_t count), void* context)>;

// The touch commands first, then the game's hook with the line as a NUL-terminated text and
// an append function collecting its reply. The game's hook may touch guest state, so it runs
// through `guest_access` (exclusive) when that is set; a gate that refuses means the hook is
// not asked. True when one of them answered (the reply is theirs).
bool debug_extension_command(std::string_view line, std::string& reply, const DebugGameCommandHook& game_hook,
                             const DebugServerCallbacks& callbacks);

}  // namespace velmora
