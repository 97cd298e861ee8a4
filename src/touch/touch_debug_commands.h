// The touch commands of the debug server: one JSON object per request line, naming a
// "cmd" that begins with touch_ or is key_synth. Reads the service's reports, injects
// touches at once, and queues scripted taps, long presses, multi-finger taps, drags and
// scripts that the touch service plays on its frame clock.
//
// The debug server's extension hook calls this first with every request line; it runs on
// the server's thread.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

struct TouchModel;

// True when the line is a touch command: `reply` then holds the answer (one JSON object,
// no line end). False, leaving `reply` untouched, for every other line, including lines that
// mention a touch command but are not a JSON object.
bool touch_handle_debug_command(std::string_view line, std::string& reply);
// The same against a given model (tests).
bool touch_handle_debug_command_on(TouchModel& model, std::string_view line, std::string& reply);

// The error reply for a message: {"ok":false,"error":"..."} with the message escaped.
std::string touch_error_reply(std::string_view message);

}  // namespace velmora
