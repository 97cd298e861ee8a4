/*
 * Tries a debug command line on the touch commands, then on the game's hook, which runs through
 * the guest-access gate when one is set.
 */
#include "debug_server/debug_extension.h"

#include <utility>

#include "touch/touch_debug_commands.h"

namespace velmora {

namespace {

void append_to_string(void* context, const char* bytes, size_t count) {
  if (bytes && count) static_cast<std::string*>(context)->append(bytes, count);
}

}  // namespace

bool debug_extension_command(std::string_view line, std::string& reply, const DebugGameCommandHook& game_hook,
                             const DebugServerCallbacks& callbacks) {
  if (touch_handle_debug_command(line, reply)) return true;
  if (!game_hook) return false;

  // A string_view need not end in a NUL, and the hook is given a C string.
  const std::string text(line);
  std::string scratch;
  bool answered = false;
  // Captures locals by reference, so the gate must finish running it before returning.
  const auto ask = [&] { answered = game_hook(text.c_str(), append_to_string, &scratch); };
  if (callbacks.guest_access) {
    std::string refused;
    if (!callbacks.guest_access(DebugGuestAccess::kExclusive, ask, refused)) return false;
  } else {
    ask();
  }
  if (!answered) return false;
  reply = std::move(scratch);
  return true;
}

}  // namespace velmora
