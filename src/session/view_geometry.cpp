/*
 * Does the arithmetic that turns a requested width or a drawable size into a picture size with
 * margins around the 240x160 screen. At start-up, session_choose_extended_view settles the
 * requested width from configuration and environment, then clamps it to the limits. For a
 * resizable window, resize_view_layout works from the drawable instead. Both end in with_margins,
 * so the margins and the 240x160 core add up to the full size.
 */
#include "session/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/env.h"

namespace velmora {

namespace {

// Needs width >= 240 and height >= 160, or the unsigned subtractions wrap; callers clamp first. An
// odd extra pixel goes right or bottom: height 427 gives 133 above and 134 below.
ViewGeometry with_margins(uint32_t width, uint32_t height) {
  ViewGeometry g;
  g.width = width;
  g.left = (width - 240) / 2;
  g.right = width - 240 - g.left;
  g.height = height;
  g.top = (height - 160) / 2;
  g.bottom = height - 160 - g.top;
  return g;
}

}  // namespace

ViewGeometry extended_view_geometry(int32_t requested_width, int32_t game_max_width, bool wide,
                                    int32_t absolute_max) {
  // Example with an absolute maximum of 576: a request for 400 with a game maximum of 320 gives
  // 320, margins 40/40. With wide set the game maximum is ignored and 400 stands, margins 80/80.
  const int32_t top = std::max(absolute_max, 240);
  const int32_t cap = wide ? top : std::min(std::max(game_max_width, 240), top);
  const int32_t width = std::min(std::max(requested_width, 240), cap);
  return with_margins(uint32_t(width), 160);
}

ExtendedViewChoice session_choose_extended_view(const ExtendedViewRequest& r, std::FILE* log) {
  ExtendedViewChoice out;
  const bool say = !r.quiet && log;
  out.resize_enabled = r.resize_view && r.resize_view_capable && r.resize_view_max_width > 240 &&
                       r.window;
  if (r.resize_view && say) {
    std::fprintf(log,
                 "[velmora:runtime] resize-driven request: capability=%s window=%s max=%u "
                 "enabled=%s\n",
                 r.resize_view_capable ? "yes" : "no", r.window ? "yes" : "no",
                 r.resize_view_max_width, out.resize_enabled ? "yes" : "no");
    if (!out.resize_enabled) {
      if (!r.resize_view_capable || r.resize_view_max_width <= 240) {
        std::fprintf(log,
                     "[velmora:runtime] resize-driven view requested, but this game has not opted "
                     "in; rendering faithful/fixed view\n");
      } else if (!r.window) {
        std::fprintf(log,
                     "[velmora:runtime] resize-driven view requires a host window; rendering the "
                     "configured fixed view\n");
      }
    }
  }

  // A fullscreen resize-driven run starts from 240 instead of the configured width. The
  // environment can still override either.
  int32_t requested = (out.resize_enabled && r.fullscreen != 0) ? 240 : r.view_width;
  bool width_from_env = false;
  if (const auto text = common::env_get("VELMORA_VIEW_WIDTH")) {
    const auto value = common::parse_u64_base0(*text);
    if (value && *value >= 240 && *value <= uint64_t(INT32_MAX)) {
      requested = int32_t(*value);
      width_from_env = true;
    } else if (say) {
      std::fprintf(log, "[velmora:runtime] ignoring invalid VELMORA_VIEW_WIDTH='%s' (expected >= 240)\n",
                   text->c_str());
    }
  }
  // VELMORA_WIDESCREEN counts only when VELMORA_VIEW_WIDTH is absent or invalid. It gives the
  // margin per side: 40 requests 240 + 80 = 320. Unusable values are dropped without a message.
  if (!width_from_env) {
    if (const auto text = common::env_get("VELMORA_WIDESCREEN")) {
      const auto margin = common::parse_i64_decimal(*text);
      // 240 + 2 * margin, for margins that give a representable width.
      if (margin && *margin >= 0 && *margin <= (INT32_MAX - 240) / 2)
        requested = int32_t(240 + 2 * *margin);
    }
  }
  out.requested_width = requested;
  out.geometry = extended_view_geometry(requested, r.game_max_width, r.wide, kViewAbsoluteMaxWidth);

  if (say) {
    if (out.geometry.width == 240 && requested != 240 && !r.wide && r.game_max_width <= 240) {
      // This message covers a game limited to 240; the next branch covers a game that allows some
      // widening, but less than requested.
      std::fprintf(log,
                   "[velmora:runtime] extended view requested at %dx160, but this game has not "
                   "opted in; rendering faithful 240x160\n",
                   requested);
    } else if (int64_t(out.geometry.width) < int64_t(requested)) {
      std::fprintf(log,
                   "[velmora:runtime] requested view %dx160 exceeds this game's validated maximum; "
                   "clamping to %ux160\n",
                   requested, out.geometry.width);
    }
  }
  return out;
}

ViewGeometry resize_view_layout(const ResizeLayoutInput& in) {
  if (in.keep_faithful) return ViewGeometry{};
  const int64_t cw = std::clamp<int64_t>(in.max_width, 240, kViewAbsoluteMaxWidth);
  const int64_t ch = std::clamp<int64_t>(in.max_height, 160, kViewAbsoluteMaxHeight);
  const int64_t w = in.drawable_w, h = in.drawable_h;
  int64_t W = 240, H = 160;
  if (in.density) {
    if (w >= 1 && h >= 1) {
      // s is the wanted number of drawable pixels per view pixel; the floors keep it above zero.
      // With pitch 0.3, 16 px/mm and zoom 1 it is 4.8.
      const double s = std::max(in.pixel_pitch_mm, 0.05) * std::max(in.px_per_mm, 0.25) *
                       std::max(in.zoom, 0.25);
      // a raises s where needed so the view stays within the maximum size; f is the largest scale
      // at which 240x160 still fits, and it wins over a. For 1920x1080 with maxima 576x864, a =
      // 4.8 and f = 6.75, so the view is 400x225.
      const double a = std::max({s, double(w) / double(cw), double(h) / double(ch)});
      const double f = std::min(double(w) / 240.0, double(h) / 160.0);
      const double m = std::min(f, a);
      if (m > 0) {
        W = std::clamp<int64_t>(int64_t(std::floor(double(w) / m + 0.5)), 240, cw);
        H = std::clamp<int64_t>(int64_t(std::floor(double(h) / m + 0.5)), 160, ch);
      }
    }
  } else {
    // Keeps 160 rows and widens to the drawable's aspect, rounding to nearest: 1920x1080 gives 284
    // columns if the maximum allows.
    if (w >= 1 && h >= 1) W = std::clamp<int64_t>((w * 160 + h / 2) / h, 240, cw);
    // Adds rows only when the width stayed at 240: 1080x1920 gives 427 rows, subject to the
    // maximum.
    if (W == 240 && w >= 1 && h >= 1) H = std::clamp<int64_t>((h * 240 + w / 2) / w, 160, ch);
  }
  return with_margins(uint32_t(W), uint32_t(H));
}

}  // namespace velmora
