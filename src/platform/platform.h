// The small layer that stands in for the operating-system services the program was
// written against: executable folder, text locale, null device, message boxes. Other files
// in this folder add the timer, local time, dynamic libraries, child processes and sockets.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Folder of the running program as it was started: the folder part of the absolute form of
// argv[0] (a launch through a symlink gives the symlink's folder); an argv[0] without a
// slash was found through PATH and is looked up there; /proc/self/exe only when neither
// works (argv0 null or empty included). No trailing slash, the root kept; "." when nothing
// can be read.
std::string executable_folder(const char* argv0);
// The program's folder once it is known: what set_executable_folder gave (the game shell
// sets it at start from argv[0]; tests point it at a temporary folder), else the folder of
// /proc/self/exe. For code that has no argv[0] at hand (launcher, host settings).
std::string executable_folder();
void set_executable_folder(const std::string& folder);
void reset_executable_folder();

// Sets the character type (and only that) to UTF-8 at process start, so libraries that
// convert text for the desktop (window titles under X11) take our UTF-8 texts as such.
// Numbers keep the C locale. False when the system has no UTF-8 C locale.
bool use_utf8_character_type();

// The path that discards everything written to it.
const char* null_device();
// True for the names the program's presets use to mean "discard" ("NUL" and the null device).
bool is_discard_target(const std::string& path);

// Whether a window can be shown: a desktop session (DISPLAY or WAYLAND_DISPLAY set), or a
// video driver chosen through SDL_VIDEODRIVER (the offscreen driver of tests, a console).
bool display_available();

// A message for the player: always one line on standard error; also a dialog when a
// graphical message box has been installed (the host layer installs one when a display exists).
void message_box(const std::string& title, const std::string& text);
using MessageBoxUi = std::function<void(const std::string& title, const std::string& text)>;
void set_message_box_ui(MessageBoxUi ui);

}  // namespace platform
