// What one input poll hands the session: quit, the console's key mask, slot requests, one
// flag per host hotkey, assist inputs, mouse and gyro motion, and application life events.
#pragma once

#include <cstdint>

namespace velmora {

struct HostActions {
  bool quit = false;
  uint16_t keyinput = 1023;  // active low: bit 0 A, 1 B, 2 Select, 3 Start, 4 Right, 5 Left,
                             // 6 Up, 7 Down, 8 R, 9 L
  int32_t save_slot = 0;     // 1..9, 0 none
  int32_t load_slot = 0;     // 1..9, 0 none
  bool solar_brighter = false;
  bool solar_dimmer = false;
  bool solar_live = false;
  bool fast_forward = false;
  bool rewind_step = false;
  bool toggle_fullscreen = false;
  bool toggle_pause = false;
  bool window_bigger = false;
  bool window_smaller = false;
  bool volume_up = false;
  bool volume_down = false;
  bool toggle_fps = false;
  int32_t mouse_dx = 0;
  bool mouse_captured = false;
  float gyro_z = 0;  // rad/s about z
  bool entering_background = false;
  bool terminating = false;
};

}  // namespace velmora
