// The view the session renders: the extended view chosen at start-up (its margins applied
// to the picture unit), the resize-driven view of a windowed run chosen from the window's
// drawable size (through the window seams), and the game's view hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/host_actions.h"
#include "session/run_options.h"
#include "session/session_seams.h"
#include "session/view_geometry.h"

namespace gba {
struct GbaPpu;
class GbaBus;
}  // namespace gba

namespace velmora {

struct GameConfig;
struct SessionState;

// What the window is opened with besides its view size; handed to the glue just before
// the host seams' open.
struct SessionWindowRequest {
  int32_t scale = 3;
  std::string title = "velmora";
  std::string screen;  // empty: the default screen mode
  bool linear_filter = false;
  bool sharp_filter = false;
  bool resize_driven = false;
  bool resizable = true;
  std::string program_folder = ".";
  bool assist_tools_default = true;
  int32_t fast_forward_default = 4;
  bool touch_mapper = false;
  uint32_t touch_claims = 0;
  int32_t touch_pad_default = -1;
  bool touch_emulation = false;
  OverlayHook overlay_hook;
  uint32_t margins[4] = {0, 0, 0, 0};  // left, right, top, bottom
  int32_t fullscreen = 0;
  int32_t volume = 100;
  bool show_fps_in_title = false;
  SessionState* session = nullptr;  // what the per-frame host actions work on
};

// The window request of this session (configuration, launch options, applied margins).
SessionWindowRequest session_window_request(SessionState& s, const RunOptions& options);

// Where the view functions read and write; the session keeps one for the running game.
struct SessionViewContext {
  const RunOptions* options = nullptr;
  const SessionWindowSeams* window_seams = nullptr;  // null: no window services
  GameConfig* cfg = nullptr;
  gba::GbaPpu* ppu = nullptr;
  gba::GbaBus* bus = nullptr;
  ViewGeometry* view = nullptr;                // the session's record of the applied view
  std::vector<uint8_t>* frame_buffer = nullptr;
  bool window = false;                         // a host window exists
  bool resize_enabled = false;
  bool density = false;
  bool margins_reported = false;               // the game heard of its margins
  bool quiet = false;
};

// Start-up: chooses the extended view, applies its margins, records the width in
// cfg.view_width and prepares the session's view context (s.view_context).
ViewGeometry session_view_setup(SessionState& s, const RunOptions& options);

// Start-up: when the game has a view hook, publishes the view at every frame end and once now.
void session_install_view_hook(SessionState& s);

// Calls the game's view hook with the current view; nothing when it is not set.
void session_publish_view(const SessionViewContext& ctx);

// The number of save states loaded so far.
uint64_t session_state_load_count();

// Applies a layout; true when it changed anything.
bool session_apply_drawable_size(SessionViewContext& ctx, const ViewGeometry& layout);

// The resize-driven view check before a frame is rendered; true when the view changed.
bool session_resize_view(SessionViewContext& ctx);

}  // namespace velmora
