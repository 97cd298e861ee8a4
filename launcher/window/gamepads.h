// The launcher's game controllers: every frame the connected controllers are listed (at
// most eight rows), opened into eight module-level slots so their buttons, axes and gyro
// can be read, and closed again when they disappear or the launcher ends. The game's host
// layer opens its own controllers after the launcher has closed. User-interface thread.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "launcher/gamepad_list.h"
#include "launcher/window_state.h"

struct LauncherGamepadSlot {
  int32_t instance_id;
  SDL_GameController* controller;  // null: slot free
  int32_t gyro_enabled;
};

inline constexpr int32_t kGamepadSlotCount = 8;
extern LauncherGamepadSlot g_gamepad_slots[kGamepadSlotCount];

// Fills up to `capacity` (at most 8) rows, opens new controllers (one "[launcher] gamepad
// opened: ..." line each), enables or disables gyros as `open_sensors` says and closes the
// slots whose pads are gone; the number of rows.
int32_t gamepad_refresh_list(LauncherGamepadInfo* rows, int32_t capacity, int32_t open_sensors);
LauncherGamepadSlot* gamepad_slot_find(int32_t instance_id);
// 1 when no slot holds the id or nothing on the pad is pressed or pushed past 7999.
int32_t gamepad_is_idle(int32_t instance_id);
// Bit i for each pressed game-controller button 0..20; 0 for an id no slot holds.
uint32_t gamepad_button_mask(int32_t instance_id);
void gamepad_close_all();

// The buttons held on any open pad into window->pad_buttons_held, and the presses (not
// repeats) since the previous call into window->pad_buttons_pressed; the run loop calls it
// once per frame.
void gamepad_frame_update(WindowState* window);
