// The next input after a binding, hotkey or camera-key capture started: the launcher's event
// loop hands every SDL event here before the user interface sees it, and the first suitable
// key, mouse button, controller button or stick motion is stored in the console's binding
// store, config.ini's [KeyMap] or the assist tables. The gamepads are read through the
// model's pad reader (model->bindings.pad_reader), which the window sets to its open pads:
// the bindings never reach into the window. UI thread only.
#pragma once

#include <SDL.h>

#include <cstdint>

struct LauncherModel;

// False only when no capture runs (the event then goes to the user interface); otherwise
// every event is taken, used or not.
bool bind_capture_event(LauncherModel* model, const SDL_Event& event);
// Once per frame after the events: a gamepad capture that waits for release sees the pad
// come to rest.
void bind_capture_frame_step(LauncherModel* model);
// How many Escape presses ended a capture so far (the Auto Map sequence ends on one).
uint32_t bind_capture_escapes(const LauncherModel* model);
// The SDL instance id of the current player's gamepad, 0 for none.
int32_t bind_player_device(const LauncherModel* model, int32_t player);
