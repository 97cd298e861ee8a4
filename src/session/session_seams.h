// What the layers above the session lend a run, as function objects: the host layer's
// window, presentation, audio, per-frame host actions and pacing, the window services the
// view needs beyond them, and the debug server. The program fills them in RunOptions::seams
// (the host glue and the debug server each fill their part); the session copies them into
// its state at start-up. A headless run needs none of them; a windowed run without a host, or
// a debug run without a server, refuses to start with one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "session/host_actions.h"

namespace velmora {

struct RunOptions;
struct SessionState;
struct SessionWindowRequest;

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

// Window services of a windowed run beyond the host seams. Unset members: no window behind
// them (sizes unknown, nothing to resize), so the view stays as it is.
struct SessionWindowSeams {
  std::function<void(const SessionWindowRequest&)> configure;  // just before the host seams' open
  std::function<bool(int32_t* w, int32_t* h)> drawable_size;
  std::function<bool(int32_t w, int32_t h)> resize_frame;
  std::function<void(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom)> set_view_margins;
  std::function<void(bool on)> set_portrait_top_anchor;
  std::function<float()> px_per_mm;
  std::function<bool()> touch_pad_visible;
  std::function<HostActions()> poll_input;  // one poll of the window's input
  std::function<void()> pump_events;
};

// The debug server, which sits above the session.
struct SessionDebugSeams {
  // Headless debug mode (--tcp): serves the debug server until a client quits, then ends the
  // session (battery-save flush, diagnostics, exit reports). The exit code.
  std::function<int(SessionState& s, const RunOptions& options)> serve_headless;
  // The observe server beside a windowed run (--tcp-observe), started once the window is open
  // when the port is above 0: it leaves the server and its mailbox pump in the session
  // (observe_server, observer_pump). True when it runs.
  std::function<bool(SessionState& s, const RunOptions& options)> observe_start;
};

struct SessionSeams {
  SessionHostSeams host;
  SessionWindowSeams window;
  SessionDebugSeams debug;
};

}  // namespace velmora
