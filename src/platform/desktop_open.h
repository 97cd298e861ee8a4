// Opening a web page, or a local folder or file, with the desktop's own handler (xdg-open).
// The target reaches the opener as one element of an argument vector, never through a
// shell, and only two kinds of target are handed on: "http://" and "https://" addresses,
// and absolute paths of folders or files that exist. Anything else (other URL schemes,
// relative paths, text with control characters or blanks in an address) is refused, so
// text from outside can neither run a command nor reach another handler.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class OpenResult { kStarted, kRefused, kUnavailable };

// The opener's argument vector for a target, argv[0] "xdg-open" included; empty when the
// target is refused.
std::vector<std::string> desktop_open_args(const std::string& target);

// Starts the opener and returns at once (the handler runs on its own; the child is reaped
// in the background). kUnavailable without a display or without xdg-open.
OpenResult desktop_open(const std::string& target);

// Tests replace what starts the opener: it gets the argument vector and answers whether it
// started. An empty starter restores the real one. Returns the previous starter.
using DesktopOpenStarter = std::function<bool(const std::vector<std::string>& argv)>;
DesktopOpenStarter desktop_open_set_starter(DesktopOpenStarter starter);

}  // namespace platform
