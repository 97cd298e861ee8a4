// The small layer that stands in for the operating-system services the program was
// written against: executable folder, null device, message boxes. Other files in this
// folder add the timer, local time, dynamic libraries, child processes and sockets.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Folder holding the running executable (no trailing slash); "." when it cannot be read.
std::string executable_folder();
// Makes executable_folder() answer `folder` until the reset, so a test can keep the files a
// program writes beside itself inside a temporary folder.
void set_executable_folder(const std::string& folder);
void reset_executable_folder();

// The path that discards everything written to it.
const char* null_device();
// True for the names the program's presets use to mean "discard" ("NUL" and the null device).
bool is_discard_target(const std::string& path);

// A message for the player: always one line on standard error; also a dialog when a
// graphical message box has been installed (the host layer installs one when a display exists).
void message_box(const std::string& title, const std::string& text);
using MessageBoxUi = std::function<void(const std::string& title, const std::string& text)>;
void set_message_box_ui(MessageBoxUi ui);

}  // namespace platform
