// The name a gamepad shows before it has one of its own, from its SDL GUID.
#pragma once

#include <string>

// "Controller" for an empty GUID, "Controller <guid>" below 8 characters, else
// "Controller …<last 8>".
std::string bind_pad_fallback_name(const char* guid);
