/*
 * Offers a debug command line to a replaceable touch handler, then to the game's hook, and stops
 * at the first that answers. The handler sits in one process-wide entry whose mutex covers both
 * replacing it and copying it out. The hook's reply gathers in a scratch string and reaches the
 * caller only once the hook has answered.
 */
#include "debug/debug_extension.h"

#include <mutex>
#include <utility>

#include "touch/touch_debug_commands.h"

namespace velmora {

namespace {

// The touch service's commands unless a test installs its own.
struct TouchEntry {
  std::mutex mutex;
  DebugTouchCommandHandler handler = touch_handle_debug_command;
};

TouchEntry& touch_entry() {
  static TouchEntry entry;
  return entry;
}

void append_to_string(void* context, const char* bytes, size_t count) {
  if (bytes && count) static_cast<std::string*>(context)->append(bytes, count);
}

}  // namespace

void debug_set_touch_command_handler(DebugTouchCommandHandler handler) {
  TouchEntry& e = touch_entry();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.handler = std::move(handler);
}

bool debug_extension_command(std::string_view line, std::string& reply, const GameCommandHook& game_hook,
                             const DebugServerCallbacks& callbacks) {
  DebugTouchCommandHandler touch;
  {
    TouchEntry& e = touch_entry();
    std::lock_guard<std::mutex> lock(e.mutex);
    // Copied so that the lock is released before the handler runs; a handler that installs another
    // would otherwise lock the same mutex twice.
    touch = e.handler;
  }
  if (touch && touch(line, reply)) return true;
  if (!game_hook) return false;

  const std::string text(line);
  std::string scratch;
  bool answered = false;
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
