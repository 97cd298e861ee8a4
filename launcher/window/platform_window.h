// The launcher's one window: an SDL2 window with an OpenGL 3.3 core context, fitted to the
// display, with its logical size (what the pages lay out in), drawable size and UI scale
// kept current. Where the system does not scale for the launcher, it scales itself: the UI
// scale is above 1 with the drawable as large as the window, and mouse coordinates are
// divided by pointer_ratio. Closing the window shuts SDL down (SDL_Quit); a host that uses
// SDL afterwards initialises it again.
#pragma once

#include <SDL.h>

#include <cstdint>

struct LauncherPlatform {
  SDL_Window* window;       // null when closed
  SDL_GLContext gl_context;  // null when closed
  int32_t logical_width;
  int32_t logical_height;
  int32_t drawable_width;
  int32_t drawable_height;
  float ui_scale;
  float pointer_ratio;  // window pixels per logical pixel; 1 when SDL scales by itself
  uint8_t close_requested;
};

// Opens the window at the requested size (the launcher asks for 1100 x 880), shrunk to the
// display's usable bounds; false (record closed, SDL shut down) with one "[launcher] ..."
// line on standard error when SDL, the window or the GL context cannot be had.
bool platform_open(LauncherPlatform* platform, const char* title, int32_t width, int32_t height);
void platform_close(LauncherPlatform* platform);
void platform_swap(LauncherPlatform* platform);
// Reads the window and drawable sizes and works out the UI scale again (every frame).
void platform_ui_scale(LauncherPlatform* platform);
// Shrinks a requested size (both in and out) to the display before the window exists;
// ZPH_FORCE_USABLE_BOUNDS ("WxH") stands in for the display's usable bounds.
void platform_usable_bounds(int32_t* width, int32_t* height);
// The same rule on given bounds (the part above without the display query).
void platform_fit_to_bounds(int32_t bound_width, int32_t bound_height, int32_t* width,
                            int32_t* height);
void platform_fit_window(LauncherPlatform* platform, int32_t width, int32_t height);
// The window may not be made smaller than the fitting rule's smallest size (820 x 600 logical
// pixels), or than the size it opened at where the display is smaller still.
void platform_set_minimum_size(LauncherPlatform* platform);
void platform_resize_centered(SDL_Window* window, const SDL_Rect& bounds, int32_t width,
                              int32_t height, int32_t top, int32_t left, int32_t bottom,
                              int32_t right);
void platform_set_window_icon(LauncherPlatform* platform, const char* path);

// ZPH_FORCE_SCALE when it reads as 1 < v <= 4, else 0.
float platform_forced_scale();
