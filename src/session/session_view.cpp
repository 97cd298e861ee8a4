#include "session/session_view.h"

#include <cstdio>

#include "common/env.h"
#include "gba/ppu.h"
#include "session/game_config.h"
#include "session/run_options.h"

namespace velmora {

ViewGeometry session_view_setup(GameConfig& cfg, const RunOptions& options, gba::GbaPpu& ppu) {
  ExtendedViewRequest request;
  request.resize_view = cfg.resize_view;
  request.resize_view_capable = options.resize_view_capable;
  request.resize_view_max_width = options.resize_view_max_width;
  request.window = cfg.window;
  request.fullscreen = cfg.fullscreen;
  request.view_width = cfg.view_width;
  request.game_max_width = options.extended_view_max_width;
  request.wide = common::env_on("VELMORA_WS_WIP", common::EnvStyle::kOnWhenNonZero);
  request.quiet = cfg.quiet;
  const ExtendedViewChoice choice = session_choose_extended_view(request, stderr);
  gba::ppu_set_margins(ppu, choice.geometry.left, choice.geometry.right, 0, 0);

  ViewGeometry applied;
  applied.left = ppu.margin_left;
  applied.right = ppu.margin_right;
  applied.width = gba::ppu_frame_width(ppu);
  applied.height = gba::ppu_frame_height(ppu);
  cfg.view_width = int32_t(applied.width);
  if (applied.left || applied.right) {
    if (options.view_margins_hook) options.view_margins_hook(int(applied.left), int(applied.right));
    if (!cfg.quiet)
      std::fprintf(stderr,
                   "[velmora:runtime] extended view ON: requested=%dx160 effective=%ux%u margins=%u/%u; "
                   "set --view-width 240 for the faithful view\n",
                   choice.requested_width, applied.width, applied.height, applied.left, applied.right);
  }
  return applied;
}

bool session_resize_view(gba::GbaPpu&) { return false; }

}  // namespace velmora
