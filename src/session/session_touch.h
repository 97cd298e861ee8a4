// The game's touch-to-keypad mapper and the touch service it reads: at every VBlank the
// session takes the service's frame snapshot, hands it to the mapper as a TouchSnapshot,
// makes the mapper's keys the console's second key source and records a key-synthesis
// sample. Without a window the session also gives the service a synthetic surface.
#pragma once

#include <cstdint>
#include <functional>

#include "session/view_geometry.h"

namespace gba {
struct GbaPpu;
class GbaBus;
}  // namespace gba

namespace velmora {

struct RunOptions;
struct SessionState;

// Where the mapper reads; the session keeps one for the running game (s.touch), which the
// VBlank hook reads at each call.
struct SessionTouchContext {
  gba::GbaPpu* ppu = nullptr;
  gba::GbaBus* bus = nullptr;
  const bool* replay_active = nullptr;  // read at each call
  bool window = false;                  // a host window exists
  const RunOptions* options = nullptr;
  std::function<bool()> pad_visible;    // the window's on-screen touch pad is shown
};

// Start-up: hands the session diagnostics the touch service's state; when the game maps
// touch to keys, gives the service its claims and geometry and installs the VBlank hook.
// The replay flag is read from the environment here and from the session afterwards.
void session_install_touch_mapper(SessionState& s, const RunOptions& options);

// Without a window, hands the touch service a surface four times the view.
void session_update_touch_geometry(const SessionTouchContext& ctx);

// The VBlank work while the game maps touch to keys: fills the TouchSnapshot, calls the
// game's mapper (not with input replay active), sets key source 2 and records the sample.
void session_map_touch_to_keys(const SessionTouchContext& ctx);

}  // namespace velmora
