// What the capture tests feed the capture handler: a pad reader the test steers (every pad
// idle or not, the buttons held), set as the model's, and hand-built SDL events.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "launcher/bindings/bind_capture.h"
#include "launcher/binding_stores.h"

namespace launcher_test {

inline bool g_idle = true;
inline uint32_t g_mask = 0;
inline int32_t fake_idle(int32_t) { return g_idle ? 1 : 0; }
inline uint32_t fake_mask(int32_t) { return g_mask; }
inline const BindPadReader kFakePads = {&fake_idle, &fake_mask};

inline SDL_Event pad_button(int32_t which, int32_t button) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.which = which;
  e.cbutton.button = uint8_t(button);
  return e;
}

inline SDL_Event pad_axis(int32_t which, int32_t axis, int16_t value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = which;
  e.caxis.axis = uint8_t(axis);
  e.caxis.value = value;
  return e;
}

}  // namespace launcher_test
