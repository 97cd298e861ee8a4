// The launcher's list of connected game controllers: eight plain rows and their count, held
// in the model (LauncherModel::gamepads), refreshed every frame by the launcher window
// (launcher/window/gamepads.h) and read by the model operations and pages. Plain data here,
// so the model library needs no SDL.
#pragma once

#include <cstdint>

inline constexpr int32_t kLauncherGamepadCapacity = 8;

struct LauncherGamepadInfo {
  int32_t instance_id;  // SDL joystick instance id
  char name[64];        // "Gamepad" when the system gives none
  char guid[40];        // GUID text
  int32_t gyro_valid;   // a gyro sample was read this frame
  float gyro_z;         // third gyro component, radians per second
};

struct LauncherGamepadList {
  LauncherGamepadInfo rows[kLauncherGamepadCapacity];
  int32_t count;
};
