// What a windowed run needs of the host layer (window, presentation, audio, per-frame host
// actions, pacing), as function objects the host layer installs. A headless run needs none
// of them; a windowed run without an installed host refuses to start with one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmora {

struct SessionHostSeams {
  // Opens the window at the view size; false when it could not be created.
  std::function<bool(int width, int height)> open;
  std::function<void(const uint8_t* frame, int width, int height)> present;
  std::function<void(const int16_t* samples, size_t count)> queue_audio;
  // The per-frame host actions; true asks the loop to quit.
  std::function<bool()> host_actions;
  std::function<void()> wait_frame;
  std::function<void()> close;
  // While paused: waits up to timeout_ms for the next input or window event, leaving it for
  // host_actions; true when one came. Empty: the paused loop polls every 10 ms.
  std::function<bool(int timeout_ms)> wait_event;
  // Whether the window draws anything over the game picture that changes with time alone (an
  // overlay, the touch pad): a paused window then redraws a few times a second.
  std::function<bool()> overlay_drawn;
};

void session_install_host_seams(SessionHostSeams seams);
const SessionHostSeams& session_host_seams();
bool session_host_available();

}  // namespace velmora
