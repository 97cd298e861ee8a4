// Host windows for the input tests: SDL's dummy drivers (no display, no sound, the software
// renderer), a window opened without its start-up lines, and key presses as SDL queues them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "host/host_window.h"

namespace test_support {

inline void use_dummy_sdl_drivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
}

// A 240x160 window titled `title`; false where the dummy driver gives none (SDL_GetError
// says why).
inline bool open_dummy_window(velmora::HostWindowHandle& handle, const char* title) {
  testing::internal::CaptureStderr();
  const bool ok = velmora::host_window_create(handle, 1, 240, 160, title, nullptr, false, false, false, false);
  testing::internal::GetCapturedStderr();
  return ok;
}

// Drops what SDL has queued so far.
inline void drop_sdl_events() {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

inline void push_key_down(SDL_Keycode key, uint16_t mods, bool repeat = false) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.state = SDL_PRESSED;
  ev.key.repeat = repeat ? 1 : 0;
  ev.key.keysym.sym = key;
  ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  ev.key.keysym.mod = mods;
  SDL_PushEvent(&ev);
}

}  // namespace test_support
