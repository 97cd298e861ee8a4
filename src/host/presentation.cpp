// Presentation: colour correction, upload, layout, scaling filters, overlay pass, present
// and the frame-rate and cadence statistics.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "common/env.h"
#include "host/host_window.h"
#include "touch/touch_model.h"

namespace velmora {

namespace {

// Holds the result of one lookup of the size-override environment variable. With `read` set, zero
// sizes mean that no usable value was found, so host_window_drawable_size goes on to measure the
// window.
struct ForcedDrawable {
  bool read = false;
  int32_t w = 0;
  int32_t h = 0;
};

ForcedDrawable& forced_drawable() {
  static ForcedDrawable forced;
  return forced;
}

// What the touch service needs of this frame to map touches onto the game view.
TouchSurfaceGeometry touch_geometry(const HostWindow& w) {
  // Reads the layout and drawable size stored in the window, so host_window_present must store
  // this frame's values first; otherwise touches would be mapped with the previous frame's
  // geometry.
  TouchSurfaceGeometry g;
  g.drawable_w = w.drawable_w;
  g.drawable_h = w.drawable_h;
  g.layout_x = w.layout.x;
  g.layout_y = w.layout.y;
  g.layout_w = w.layout.w;
  g.layout_h = w.layout.h;
  g.integer_scale = w.layout.integer_scale;
  g.view_w = w.view_w;
  g.view_h = w.view_h;
  // Negative margins become 0 before the cast, since -1 as uint32_t would turn into 4294967295.
  for (int i = 0; i < 4; ++i) g.margins[i] = w.view_margins[i] > 0 ? uint32_t(w.view_margins[i]) : 0u;
  g.px_per_mm = w.px_per_mm;
  g.insets[0] = w.safe_insets.left;
  g.insets[1] = w.safe_insets.top;
  g.insets[2] = w.safe_insets.right;
  g.insets[3] = w.safe_insets.bottom;
  return g;
}

// Compares the rectangle alone. integer_scale is left out, so a change in it that keeps the same
// rectangle does not count as a new layout.
bool layouts_equal(const HostLayout& a, const HostLayout& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

void measure_output(HostWindow& w, int32_t* dw, int32_t* dh) {
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(w.renderer, &ow, &oh) != 0) SDL_GetWindowSize(w.sdl_window, &ow, &oh);
  *dw = ow;
  *dh = oh;
}

// Draws the frame texture into the layout rectangle, through the sharp pre-scale when on.
void draw_scaled(HostWindow& w, const HostLayout& layout) {
  const SDL_Rect dst = {layout.x, layout.y, layout.w, layout.h};
  if (w.sharp) {
    int32_t k = 0;
    // A non-zero integer_scale already gives even pixels, so the pre-scale serves fractional
    // layouts. k is the largest whole factor that fits both axes: a 256x160 view in a 1728x1080
    // rectangle gives min(1080/160, 1728/256) = 6, hence a 1536x960 target.
    if (w.view_w >= 1 && w.view_h >= 1 && layout.integer_scale == 0) {
      k = std::min(layout.h / w.view_h, layout.w / w.view_w);
      if (k < 2) k = 0;
    }
    if (k > 0 && host_window_ensure_sharp_target(w, k) &&
        SDL_SetRenderTarget(w.renderer, w.sharp_target) == 0) {
      const bool copied = SDL_RenderCopy(w.renderer, w.frame_texture, nullptr, nullptr) == 0;
      // The window must be the render target again before the sharp texture can serve as a source.
      const bool back = SDL_SetRenderTarget(w.renderer, nullptr) == 0;
      if (copied && back && SDL_RenderCopy(w.renderer, w.sharp_target, nullptr, &dst) == 0) return;
    }
    // Any failed step above ends here. The target is reset once more because the failure may have
    // left the sharp texture bound, and the frame would then miss the window.
    SDL_SetRenderTarget(w.renderer, nullptr);
    SDL_RenderCopy(w.renderer, w.frame_texture, nullptr, &dst);
    return;
  }
  SDL_SetRenderTarget(w.renderer, nullptr);
  SDL_RenderCopy(w.renderer, w.frame_texture, nullptr, &dst);
}

void update_fps_title(HostWindow& w) {
  w.fps_frames += 1;
  const uint32_t now = w.clock_ms();
  // Zero stands for "not started", so the first call merely opens the measuring interval.
  if (w.fps_last_ms == 0) w.fps_last_ms = now;
  // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
  const uint32_t elapsed = now - w.fps_last_ms;
  if (elapsed < 500) return;
  char text[192];
  std::snprintf(text, sizeof(text), "%s \xE2\x80\x94 %.1f fps", w.title.c_str(),
                w.fps_frames * 1000.0 / elapsed);
  SDL_SetWindowTitle(w.sdl_window, text);
  w.fps_last_ms = now;
  w.fps_frames = 0;
}

// Guards the upload and colour correction, which take their read sizes from the view and not from
// the caller. A stride above width * 3 is accepted as row padding. The statics remember the last
// rejected shape, so a mismatch repeated on each frame is logged once.
bool frame_size_ok(HostWindow& w, int32_t width, int32_t height, int32_t stride) {
  static int32_t warned_w = -1, warned_h = -1, warned_stride = -1;
  if (width == w.view_w && height == w.view_h && stride >= width * 3) return true;
  if (warned_w != width || warned_h != height || warned_stride != stride) {
    std::fprintf(stderr,
                 "host_window: frame %dx%d (stride %d) does not match the view %dx%d; not shown\n",
                 width, height, stride, w.view_w, w.view_h);
    warned_w = width;
    warned_h = height;
    warned_stride = stride;
  }
  return false;
}

}  // namespace

// Works from numbers alone, without SDL calls. Sizes that are not positive, or an output too small
// for one aspect unit, return the default layout.
HostLayout host_layout_for(const HostWindow& w, int32_t W, int32_t H) {
  HostLayout out;
  const int32_t lw = w.view_w, lh = w.view_h;
  if (!w.extended_view && !w.resize_driven) {
    // Plain view: the renderer letterboxes; this rectangle mirrors what it does.
    if (W <= 0 || H <= 0 || lw <= 0 || lh <= 0) return out;
    const float view_aspect = static_cast<float>(lw) / static_cast<float>(lh);
    const float out_aspect = static_cast<float>(W) / static_cast<float>(H);
    if (std::fabs(view_aspect - out_aspect) < 0.0001f) {
      out = {0, 0, W, H, 0};
    } else if (view_aspect > out_aspect) {
      // The view is wider than the output, so width decides: 240x160 in 1080x1920 gives h = 1080 /
      // 240 * 160 = 720 and y = (1920 - 720) / 2 = 600.
      const int32_t h = static_cast<int32_t>(std::floor(static_cast<float>(W) / lw * lh));
      out = {0, (H - h) / 2, W, h, 0};
    } else {
      const int32_t wd = static_cast<int32_t>(std::floor(static_cast<float>(H) / lh * lw));
      out = {(W - wd) / 2, 0, wd, H, 0};
    }
    return out;
  }
  if (W < 1 || H < 1 || lw < 1 || lh < 1) return out;
  if (!w.resize_driven) {
    // Extended view: an exact multiple of the view's reduced aspect ratio.
    const int32_t g = std::gcd(lw, lh);
    const int32_t aw = lw / g, ah = lh / g;
    // k counts reduced aspect units, not view pixels. For 256x160, g is 32 and the unit 8x5; a
    // 1920x1080 output gives k = min(216, 240) = 216 and a 1728x1080 picture. As 216 is no
    // multiple of 32, integer_scale is 0; k = 128 would give 4.
    const int32_t k = std::min(H / ah, W / aw);
    if (k < 1) return out;
    const int32_t pw = k * aw, ph = k * ah;
    out = {(W - pw) / 2, (H - ph) / 2, pw, ph, (k % g == 0) ? k / g : 0};
  } else {
    int64_t pw, ph;
    // Compares the aspect ratios by cross-multiplying in 64 bits, which avoids both float error
    // and overflow. Adding half the divisor below rounds to nearest, and the floor of 1 keeps a
    // very thin picture from vanishing.
    if (int64_t{W} * lh > int64_t{H} * lw) {
      ph = H;
      pw = std::max<int64_t>(1, (int64_t{H} * lw + lh / 2) / lh);
    } else {
      pw = W;
      ph = std::max<int64_t>(1, (int64_t{W} * lh + lw / 2) / lw);
    }
    int32_t scale = 0;
    if (pw % lw == 0 && ph % lh == 0 && pw / lw == ph / lh) scale = static_cast<int32_t>(pw / lw);
    out = {static_cast<int32_t>((W - pw) / 2), static_cast<int32_t>((H - ph) / 2),
           static_cast<int32_t>(pw), static_cast<int32_t>(ph), scale};
  }
  // Plain views have returned already, so this affects the other two modes. The min keeps the
  // bottom edge inside the output when the top inset exceeds the spare height.
  if (w.portrait_top_anchor && H > W && out.h > 0 && out.h < H)
    out.y = std::min(H - out.h, w.safe_insets.top);
  return out;
}

// Returns the measured size along with the layout, so the caller can store a matching pair. Either
// output pointer may be null.
HostLayout host_window_layout(HostWindow& w, int32_t* drawable_w, int32_t* drawable_h) {
  int32_t W = 0, H = 0;
  if (!w.resize_driven) {
    measure_output(w, &W, &H);
  } else {
    // Window units, not output pixels: the session sizes its view from the same numbers.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w.sdl_window, &ww, &wh);
    W = ww;
    H = wh;
  }
  if (drawable_w) *drawable_w = W;
  if (drawable_h) *drawable_h = H;
  return host_layout_for(w, W, H);
}

// On true, sharp_target is exactly k times the view in both axes; an existing texture of that size
// is reused. On false, draw_scaled copies the frame directly.
bool host_window_ensure_sharp_target(HostWindow& w, int32_t k) {
  if (!w.renderer || k <= 1) return false;
  const int32_t tw = k * w.view_w, th = k * w.view_h;
  if (w.sharp_target && w.sharp_target_w == tw && w.sharp_target_h == th) return true;
  SDL_RendererInfo info;
  // A reported limit of 0 is taken as unknown and skips the check for that axis.
  if (SDL_GetRendererInfo(w.renderer, &info) == 0 &&
      ((info.max_texture_width > 0 && info.max_texture_width < tw) ||
       (info.max_texture_height > 0 && info.max_texture_height < th))) {
    if (!w.sharp_warned) {
      std::fprintf(stderr,
                   "host_window: sharp scaler target %dx%d exceeds renderer limit %dx%d; using "
                   "nearest fallback\n",
                   tw, th, info.max_texture_width, info.max_texture_height);
      w.sharp_warned = true;
    }
    if (w.sharp_target) SDL_DestroyTexture(w.sharp_target);
    w.sharp_target = nullptr;
    w.sharp_target_w = w.sharp_target_h = 0;
    return false;
  }
  // The pointer and sizes are cleared before creation is tried, so a failure leaves no dangling
  // texture that the reuse test above could match.
  if (w.sharp_target) SDL_DestroyTexture(w.sharp_target);
  w.sharp_target = nullptr;
  w.sharp_target_w = w.sharp_target_h = 0;
  SDL_Texture* t =
      SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, tw, th);
  if (!t) {
    if (!w.sharp_warned) {
      std::fprintf(stderr,
                   "host_window: sharp scaler target creation failed: %s; using nearest fallback\n",
                   SDL_GetError());
      w.sharp_warned = true;
    }
    return false;
  }
  w.sharp_target = t;
  w.sharp_target_w = tw;
  w.sharp_target_h = th;
  // Success re-arms the warning; until then, repeated failures on successive frames stay silent.
  w.sharp_warned = false;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return true;
}

void host_window_present(HostWindowHandle& handle, const uint8_t* frame, int32_t width,
                         int32_t height, int32_t stride) {
  HostWindow* wp = handle.window;
  if (!wp || !frame) return;
  HostWindow& w = *wp;
  if (!frame_size_ok(w, width, height, stride)) return;

  const uint8_t* pixels = frame;
  int pitch = stride;
  const size_t packed = static_cast<size_t>(w.view_w) * w.view_h * 3;
  // The size test keeps the correction from writing past a scratch buffer that does not match the
  // view; on a mismatch the frame is uploaded uncorrected.
  if (w.lcd && !w.lcd->raw && w.lcd_scratch.size() == packed) {
    if (stride == w.view_w * 3) {
      lcd_colour_apply(*w.lcd, frame, w.lcd_scratch.data(), w.view_w, w.view_h);
    } else {
      // lcd_colour_apply is given no stride, so padded input goes through it one row at a time and
      // comes out tightly packed.
      for (int32_t y = 0; y < w.view_h; ++y)
        lcd_colour_apply(*w.lcd, frame + static_cast<size_t>(y) * stride,
                         w.lcd_scratch.data() + static_cast<size_t>(y) * w.view_w * 3, w.view_w, 1);
    }
    pixels = w.lcd_scratch.data();
    pitch = w.view_w * 3;
  }
  SDL_UpdateTexture(w.frame_texture, nullptr, pixels, pitch);

  SDL_SetRenderDrawColor(w.renderer, 7, 11, 20, 255);
  SDL_RenderClear(w.renderer);

  int32_t dw = 0, dh = 0;
  const HostLayout layout = host_window_layout(w, &dw, &dh);
  const bool changed = dw != w.drawable_w || dh != w.drawable_h || !layouts_equal(layout, w.layout);
  if (changed) {
    int ow = 0, oh = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    SDL_GetWindowSize(w.sdl_window, &ww, &wh);
    SDL_Rect vp;
    SDL_RenderGetViewport(w.renderer, &vp);
    std::fprintf(stderr,
                 "host_window: presentation drawable=%dx%d output=%dx%d window=%dx%d "
                 "viewport=%d,%d %dx%d logical=%dx%d layout=%d,%d %dx%d\n",
                 dw, dh, ow, oh, ww, wh, vp.x, vp.y, vp.w, vp.h, w.view_w, w.view_h, layout.x,
                 layout.y, layout.w, layout.h);
    std::fflush(stderr);
  }
  w.drawable_w = dw;
  w.drawable_h = dh;
  w.layout = layout;
  if (changed && w.touch_controls) touch_pad_log_layout(w);
  if (w.touch_controls || w.game_policy || w.mouse_emulation) touch_set_surface_geometry(touch_model(), touch_geometry(w));

  if (!w.extended_view && !w.resize_driven) {
    // Null rectangles leave the placement to the renderer; the stored layout mirrors it for touch
    // mapping and the overlay.
    SDL_RenderCopy(w.renderer, w.frame_texture, nullptr, nullptr);
  } else if (layout.w > 0 && layout.h > 0) {
    draw_scaled(w, layout);
  }

  if (w.overlay_hook || w.touch_controls || w.game_policy || w.mouse_emulation)
    host_window_run_overlay(w, w.overlay_hook);

  if (w.before_present) w.before_present(w);
  if (w.cadence.enabled) {
    // The two counter reads bracket the present call, so the recorded blocking time leaves out
    // drawing and the overlay.
    const uint64_t t0 = SDL_GetPerformanceCounter();
    SDL_RenderPresent(w.renderer);
    const bool fs = w.fullscreen_mode != 0;
    const uint64_t t1 = SDL_GetPerformanceCounter();
    present_cadence_record(w.cadence, t0, t1, fs);
  } else {
    SDL_RenderPresent(w.renderer);
  }
  if (w.fps_in_title) update_fps_title(w);
}

bool host_window_resize_frame(HostWindowHandle& handle, int32_t view_w, int32_t view_h) {
  HostWindow* w = handle.window;
  if (!w || view_w <= 0 || view_h <= 0) return false;
  if (view_w > 4096 || view_h > 4096) {
    std::fprintf(stderr, "host_window: view %dx%d exceeds 4096x4096; kept %dx%d\n", view_w, view_h,
                 w->view_w, w->view_h);
    return false;
  }
  if (view_w == w->view_w && view_h == w->view_h) return true;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, w->linear ? "linear" : "nearest");
  // The new texture is created before the old one is destroyed, so a failure leaves the window
  // showing its previous view size.
  SDL_Texture* t = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     view_w, view_h);
  if (!t) {
    std::fprintf(stderr, "host_window: dynamic SDL_CreateTexture failed: %s\n", SDL_GetError());
    return false;
  }
  SDL_SetTextureScaleMode(t, w->linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_DestroyTexture(w->frame_texture);
  // The sharp target was sized for the old view; dropping it makes the next draw that needs it
  // build a new one.
  if (w->sharp_target) SDL_DestroyTexture(w->sharp_target);
  w->sharp_target = nullptr;
  w->sharp_target_w = w->sharp_target_h = 0;
  w->frame_texture = t;
  w->view_w = view_w;
  w->view_h = view_h;
  w->extended_view = !(view_w == 240 && view_h == 160);
  // Must equal the packed frame size, or host_window_present skips colour correction.
  if (w->lcd && !w->lcd->raw) w->lcd_scratch.assign(static_cast<size_t>(view_w) * view_h * 3, 0);
  return true;
}

bool host_window_drawable_size(HostWindowHandle& handle, int32_t* w, int32_t* h) {
  if (!handle.window || !w || !h) return false;
  ForcedDrawable& forced = forced_drawable();
  if (!forced.read) {
    forced.read = true;
    if (const auto v = common::env_get("VELMORA_FORCE_DRAWABLE")) {
      int fw = 0, fh = 0;
      char tail = 0;
      // The trailing %c catches leftover text: "800x600" converts two fields and passes, while
      // "800x600px" converts three and is ignored.
      if (std::sscanf(v->c_str(), "%dx%d%c", &fw, &fh, &tail) == 2 && fw >= 1 && fh >= 1 &&
          fw <= 65536 && fh <= 65536) {
        forced.w = fw;
        forced.h = fh;
      }
    }
  }
  if (forced.w >= 1 && forced.h >= 1) {
    *w = forced.w;
    *h = forced.h;
    return true;
  }
  int ww = 0, wh = 0;
  SDL_GetWindowSize(handle.window->sdl_window, &ww, &wh);
  if (ww > 0 && wh > 0) {
    *w = ww;
    *h = wh;
    return true;
  }
  // Reached when the window reports no usable size; the renderer's output size is then the last
  // resort before returning false.
  if (SDL_GetRendererOutputSize(handle.window->renderer, &ww, &wh) == 0 && ww > 0 && wh > 0) {
    *w = ww;
    *h = wh;
    return true;
  }
  return false;
}

// Clears `read` as well, so the next size query looks at the environment again.
void host_window_reset_forced_drawable() { forced_drawable() = ForcedDrawable{}; }

}  // namespace velmora
