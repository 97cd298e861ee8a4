// The debug script that drives the launcher window in automated runs: ZPH_SCRIPT holds
// commands separated by ";" (at most 2047 characters and 64 commands are kept), and one
// command runs per frame after drawing and before the swap, so "shot:" captures that
// frame. Unknown commands and keys print one "[dbg] ..." line and the script goes on.
//   view:<name>  player:<n>  capbtn:<row>  caphk:<action>  size:<w>x<h>  click:<x>,<y>
//   wheel:<x>,<y>,<notches> (the pointer moved there, the wheel turned on the next frame;
//   negative notches turn down)
//   key:<name>  text:<text>  wait:<frames>  shot:<path.png>  rects:<path>  quit
#pragma once

#include <SDL.h>

#include <cstdint>

#include "launcher/window_state.h"

struct LauncherModel;
struct LauncherPlatform;

// Reads ZPH_SCRIPT into the script; prints "[dbg] script: <n> commands" when it holds any.
void debug_script_load(DebugScript* script);
// The same from a text (null or empty: no script).
void debug_script_load_text(DebugScript* script, const char* text);
// Runs the model's next script command (model->window.script) while the script is active
// and no exit is requested; when every command has run, asks to quit.
void debug_script_step(LauncherPlatform* platform, LauncherModel* model);
// The back buffer as an upright RGB PNG; false (and "[dbg] shot FAILED -> <path>") when
// memory, encoding or the file fails.
bool debug_screenshot(const char* path, int32_t width, int32_t height);
// Every window drawn this frame, one a line: its name, a tab, then in the screenshot's pixels
// its left, top, right and bottom, its work area's right edge, how far right its content
// reached (clipped or not), its padding, its vertical scroll and how far it scrolls; false
// (and "[dbg] rects FAILED -> <path>") when the file fails.
bool debug_write_rects(const char* path);
// Pushes a key-down then a key-up event.
void debug_push_key(SDL_Keycode key);

bool debug_script_active(const DebugScript* script);
int32_t debug_script_command_count(const DebugScript* script);
