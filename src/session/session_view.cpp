/*
 * Keeps the picture unit, the host window and the game in agreement about the view size.
 * session_view_setup picks the start-up margins and fills the view context, which the other view
 * functions then work on. In a windowed run, session_resize_view derives a layout from the
 * drawable size and session_apply_drawable_size carries it out. The picture unit has the last word
 * on size: margins are read back from it after being set, and those values are recorded and
 * published.
 */
#include "session/session_view.h"

#include <cstdio>

#include "common/env.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/scheduler.h"
#include "session/config/game_config.h"
#include "session/session_save_states.h"
#include "session/session_state.h"

namespace velmora {

namespace {

ViewGeometry current_view(const gba::GbaPpu& ppu) {
  ViewGeometry g;
  g.left = ppu.margin_left;
  g.right = ppu.margin_right;
  g.top = ppu.margin_top;
  g.bottom = ppu.margin_bottom;
  g.width = gba::ppu_frame_width(ppu);
  g.height = gba::ppu_frame_height(ppu);
  return g;
}

// Tells the game about its margins at the first nonzero pair only. Zero margins don't use up the
// report, so a run that starts at 240 columns can still report after a later resize. The flag is
// set even when there is no hook.
void report_margins_once(SessionViewContext& ctx, uint32_t left, uint32_t right) {
  if ((left || right) && !ctx.margins_reported) {
    if (ctx.options && ctx.options->view_margins_hook) ctx.options->view_margins_hook(int(left), int(right));
    ctx.margins_reported = true;
  }
}

}  // namespace

// Call after session_view_setup: resize_driven and the margins come from what it stored. The
// request holds a plain pointer to s and does not own it.
SessionWindowRequest session_window_request(SessionState& s, const RunOptions& options) {
  const GameConfig& cfg = s.cfg;
  SessionWindowRequest r;
  r.scale = cfg.scale;
  r.title = options.title && *options.title ? options.title : "velmora";
  r.screen = cfg.screen;
  r.linear_filter = cfg.linear_filter;
  r.sharp_filter = cfg.sharp_filter;
  r.resize_driven = s.view_context.resize_enabled;
  r.resizable = options.resizable_window;
  // Takes the folder part of the program path: "/opt/game" gives "/opt", "/game" gives "/" and
  // "game" gives ".".
  const size_t slash = s.program_path.find_last_of('/');
  r.program_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : s.program_path.substr(0, slash);
  r.assist_tools_default = options.assist_tools_default;
  r.fast_forward_default = options.fast_forward_default;
  r.touch_mapper = static_cast<bool>(options.touch_mapper_hook);
  r.touch_claims = options.touch_claims;
  r.touch_pad_default = options.touch_pad_default;
  r.touch_emulation = cfg.touch_emulation;
  r.overlay_hook = options.overlay_hook;
  if (s.ppu) {
    r.margins[0] = s.ppu->margin_left;
    r.margins[1] = s.ppu->margin_right;
    r.margins[2] = s.ppu->margin_top;
    r.margins[3] = s.ppu->margin_bottom;
  }
  r.fullscreen = cfg.fullscreen;
  r.volume = cfg.volume;
  r.show_fps_in_title = options.show_fps_in_title;
  r.session = &s;
  return r;
}

uint64_t session_state_load_count() { return g_state_load_count; }

// Requires s.ppu. The context is rebuilt from scratch, which clears its window flag, and it keeps
// pointers into s and to options, so both must stay in place while it is used. The applied view is
// returned; s.view itself is not written here.
ViewGeometry session_view_setup(SessionState& s, const RunOptions& options) {
  GameConfig& cfg = s.cfg;
  gba::GbaPpu& ppu = *s.ppu;
  ExtendedViewRequest request;
  request.resize_view = cfg.resize_view;
  request.resize_view_capable = options.resize_view_capable;
  request.resize_view_max_width = options.resize_view_max_width;
  request.window = cfg.window;
  request.fullscreen = cfg.fullscreen;
  request.view_width = cfg.view_width;
  request.game_max_width = options.extended_view_max_width;
  request.wide = common::env_on("VELMORA_WS_WIP");
  request.quiet = cfg.quiet;
  const ExtendedViewChoice choice = session_choose_extended_view(request, stderr);
  gba::ppu_set_margins(ppu, choice.geometry.left, choice.geometry.right, 0, 0);

  SessionViewContext& ctx = s.view_context;
  ctx = SessionViewContext{};
  ctx.options = &options;
  ctx.window_seams = &s.seams.window;
  ctx.cfg = &cfg;
  ctx.ppu = &ppu;
  ctx.bus = s.bus.get();
  ctx.view = &s.view;
  ctx.frame_buffer = &s.frame_buffer;
  ctx.resize_enabled = choice.resize_enabled;
  ctx.density = cfg.view_density || options.view_density_default;
  ctx.quiet = cfg.quiet;

  const ViewGeometry applied = current_view(ppu);
  // Replaces the configured width with the applied one, so later readers of cfg see the clamped
  // value.
  cfg.view_width = int32_t(applied.width);
  if (applied.left || applied.right) {
    report_margins_once(ctx, applied.left, applied.right);
    if (!cfg.quiet)
      std::fprintf(stderr,
                   "[velmora:runtime] extended view ON: requested=%dx160 effective=%ux%u margins=%u/%u; "
                   "set --view-width 240 for the faithful view\n",
                   choice.requested_width, applied.width, applied.height, applied.left, applied.right);
  }
  return applied;
}

// Does nothing unless session_view_setup has filled the context. The hook captures the context's
// address, so each frame end sees its current contents; the direct call gives the game a view
// before the first frame ends.
void session_install_view_hook(SessionState& s) {
  const SessionViewContext* ctx = &s.view_context;
  if (!ctx->options || !ctx->options->view_hook) return;
  runtime_set_frame_end_hook([ctx] { session_publish_view(*ctx); });
  session_publish_view(*ctx);
}

void session_publish_view(const SessionViewContext& ctx) {
  if (!ctx.options || !ctx.options->view_hook || !ctx.ppu || !ctx.bus) return;
  const gba::GbaPpu& ppu = *ctx.ppu;
  ViewDescriptor d{};
  d.frame = ppu.frame_count;
  d.left = ppu.margin_left;
  d.right = ppu.margin_right;
  d.width = gba::ppu_frame_width(ppu);
  d.top = ppu.margin_top;
  d.bottom = ppu.margin_bottom;
  d.height = gba::ppu_frame_height(ppu);
  // Points at the bus's live registers, not at a copy, so the bytes change as the game runs.
  d.io = ctx.bus->io.regs;
  d.io_size = sizeof ctx.bus->io.regs;
  d.state_loads = session_state_load_count();
  ctx.options->view_hook(d);
}

// Compares sizes only, because resize_view_layout derives the margins from the size. The window is
// asked first: if it refuses, the picture unit and the records stay as they were, and a later
// check can try again.
bool session_apply_drawable_size(SessionViewContext& ctx, const ViewGeometry& layout) {
  if (!ctx.ppu) return false;
  gba::GbaPpu& ppu = *ctx.ppu;
  if (layout.width == gba::ppu_frame_width(ppu) && layout.height == gba::ppu_frame_height(ppu)) return false;
  if (!ctx.window_seams) return false;
  const SessionWindowSeams& window = *ctx.window_seams;
  if (!window.resize_frame || !window.resize_frame(int32_t(layout.width), int32_t(layout.height))) return false;

  gba::ppu_set_margins(ppu, layout.left, layout.right, layout.top, layout.bottom);
  const ViewGeometry applied = current_view(ppu);
  // The picture unit may have clamped the margins: the window must match what it draws.
  if (applied.width != layout.width || applied.height != layout.height)
    window.resize_frame(int32_t(applied.width), int32_t(applied.height));
  if (window.set_view_margins) window.set_view_margins(applied.left, applied.right, applied.top, applied.bottom);
  // From here on the records follow the applied size, not the requested layout.
  if (ctx.cfg) ctx.cfg->view_width = int32_t(applied.width);
  if (ctx.view) *ctx.view = applied;
  report_margins_once(ctx, applied.left, applied.right);
  session_publish_view(ctx);
  // The buffer must match the new frame size before the next frame is drawn into it; bytes added
  // by growth are zero.
  if (ctx.frame_buffer) ctx.frame_buffer->resize(gba::ppu_frame_bytes(ppu), 0);
  return true;
}

// Runs the policy hook and sets the portrait anchor before testing resize_enabled, so a windowed
// game with a fixed view still gets its anchor.
bool session_resize_view(SessionViewContext& ctx) {
  if (!ctx.window || !ctx.ppu) return false;
  ViewPolicy policy;
  if (ctx.options && ctx.options->view_policy_hook) ctx.options->view_policy_hook(policy);
  if (!ctx.window_seams) return false;
  const SessionWindowSeams& window = *ctx.window_seams;
  if (window.set_portrait_top_anchor) window.set_portrait_top_anchor(policy.anchor_top != 0);
  if (!ctx.resize_enabled) return false;

  int32_t w = 0, h = 0;
  if (!window.drawable_size || !window.drawable_size(&w, &h)) return false;
  ResizeLayoutInput in;
  in.keep_faithful = policy.keep_faithful_view != 0;
  in.drawable_w = w;
  in.drawable_h = h;
  // Without options the input keeps its 240x160 maximum, which holds the layout to the faithful
  // size.
  if (ctx.options) {
    in.max_width = ctx.options->resize_view_max_width;
    in.max_height = ctx.options->resize_view_max_height;
    in.pixel_pitch_mm = ctx.options->view_pixel_pitch_mm;
  }
  in.density = ctx.density;
  // A missing seam gives 0.0, which the density layout raises to its floor of 0.25.
  in.px_per_mm = window.px_per_mm ? window.px_per_mm() : 0.0;
  in.zoom = ctx.cfg ? ctx.cfg->view_zoom : 1.0;
  const ViewGeometry layout = resize_view_layout(in);
  if (!session_apply_drawable_size(ctx, layout)) return false;
  if (!ctx.quiet) {
    // Logs the picture unit's size instead of layout, as the margins may have been clamped.
    const gba::GbaPpu& ppu = *ctx.ppu;
    std::fprintf(stderr, "[velmora:runtime] resize-driven view: drawable=%dx%d logical=%ux%u margins=%u/%u\n", w, h,
                 gba::ppu_frame_width(ppu), gba::ppu_frame_height(ppu), ppu.margin_left, ppu.margin_right);
  }
  return true;
}

}  // namespace velmora
