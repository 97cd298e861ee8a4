// The launcher window and its user-interface loop. run_window_drawing (behind run_window,
// launcher/pages/window_entry.h) opens the window, builds the model, runs backend_run until
// the player chooses Play, Quit or a restart (or the window closes), closes the window,
// copies the settings back and returns the choice with the media path. What a frame shows
// is handed in from above (the pages' main frame): this folder draws no page itself.
// Everything runs on the calling thread. The window, model, theme, Dear ImGui context,
// textures and open gamepads belong to one call and are released before it returns
// (textures, fonts and the context before the window, whose closing shuts SDL down).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "launcher/launcher_entry_seam.h"
#include "launcher/window/platform_window.h"
#include "launcher/window/theme.h"

struct LauncherModel;

// An SDL event a host may push to close the launcher window.
inline constexpr Uint32 kLauncherCloseEvent = 0x7FFFFFF0u;

// Draws the whole window once: the model, the theme in use, the logical size.
using LauncherFrameFn = void (*)(LauncherModel* model, const UiTheme* theme,
                                 int32_t logical_width, int32_t logical_height);

// The loop over an open platform and an initialised model; the model's exit request.
int32_t backend_run(LauncherPlatform* platform, LauncherModel* model, const UiTheme& theme,
                    LauncherFrameFn draw_frame);

// run_window (launcher/launcher_entry_seam.h) with each frame drawn by draw_frame.
int32_t run_window_drawing(LauncherFrameFn draw_frame, const char* title,
                           LauncherSettings* settings, const LauncherDescriptor* descriptor,
                           const char* base_dir, const char* initial_media_path,
                           char* out_media_path, size_t out_capacity);

// Mouse coordinates of an event divided by the pointer ratio (truncating): x, y and the
// relative motion of motion events, x and y of button events.
void launcher_scale_pointer_event(SDL_Event* event, float pointer_ratio);

// Dear ImGui 1.86 loses a key that goes down and up within one frame; the loop holds such a
// key-up back to the next frame. Feed every event of a frame in order; true when this one
// is to be held back. frame_taps_begin starts a new frame.
struct FrameTaps {
  uint8_t down[SDL_NUM_SCANCODES];
};
void frame_taps_begin(FrameTaps* taps);
bool frame_taps_hold(FrameTaps* taps, const SDL_Event& event);

// How long the loop may wait for an event before it draws again. A frame is drawn at once
// for every event; between events the loop redraws at the full rate only while something
// moves (a capture prompt, a job, a script, a frame limit, text being typed, a mouse button
// held, or the settling frames after an input), once a second on the online pages (their
// back-end and timers are polled by frame), and otherwise rests.
struct FrameActivity {
  bool capture = false;        // a binding capture waits for input
  bool job = false;            // a background job runs
  bool scripted = false;       // ZPH_SCRIPT or ZPH_SMOKE_FRAMES drives the frames
  bool text_input = false;     // a text field is active (its cursor blinks)
  bool mouse_down = false;     // a drag or a held button
  bool online = false;         // an online page is shown
  int32_t frames_since_input = 0;
};
// A frame of the 1100 x 880 window costs about 50 ms of CPU under software GL (Xvfb), so an
// idle redraw every 3 s measures under 2 % of one core, and the online pages' once a second
// about 5 %.
inline constexpr Uint32 kFrameWaitMs = 16;    // about 60 frames a second while busy
inline constexpr Uint32 kOnlineWaitMs = 1000;  // back-end polls; timers shown in seconds
inline constexpr Uint32 kIdleWaitMs = 3000;   // nothing on these pages changes by itself
inline constexpr int32_t kSettleFrames = 30;  // hover, popups and scrolling finish
Uint32 launcher_frame_wait_ms(const FrameActivity& activity);
