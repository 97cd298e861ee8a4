// The SDL drawing surface for the overlay pass: shapes as raw triangle geometry, blended.
#include <algorithm>
#include <cmath>
#include <vector>

#include "host/host_window.h"
#include "touch/touch_model.h"

namespace velmora {

namespace {

constexpr float kTurn = 6.2831855f;
constexpr float kQuarterTurn = 1.5707964f;

// A segment count from a length, clamped; safe for NaN and huge values.
int clamped_count(float v, int lo, int hi) {
  // The inner clamp must precede the cast, because converting a float outside int's range is
  // undefined. Infinity returns `lo`, as NaN does.
  if (!std::isfinite(v)) return lo;
  return std::clamp(static_cast<int>(std::clamp(v, -1e6f, 1e6f)), lo, hi);
}

// Red is the lowest byte and alpha the highest: 0x80FF0000 becomes r 0, g 0, b 255, a 128.
SDL_Color unpack(uint32_t c) {
  return SDL_Color{static_cast<Uint8>(c & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
                   static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>((c >> 24) & 0xFF)};
}

// Query slots shared by any overlay over a host window.
class OverlayBase : public HostOverlay {
 public:
  // Keeps a pointer and not a copy, so queries see the window's current values; the window must
  // outlive the overlay. The time is fixed at construction, giving all drawing in one pass the
  // same clock.
  OverlayBase(HostWindow* window, int32_t time) : window_(window), time_ms_(time) {}
  int32_t drawable_width() const override { return window_->drawable_w; }
  int32_t drawable_height() const override { return window_->drawable_h; }
  HostLayout viewport() const override { return window_->layout; }
  int32_t logical_width() const override { return window_->view_w; }
  int32_t logical_height() const override { return window_->view_h; }
  float pixels_per_mm() const override { return window_->px_per_mm; }
  HostInsets safe_insets() const override { return window_->safe_insets; }
  int32_t time_ms() const override { return time_ms_; }
  bool supports_text() const override { return false; }
  void draw_text(float, float, float, uint32_t, const char*, bool, bool) override {}
  HostTextSize measure_text(float, const char*) const override { return {0, 0}; }

  // Screen-space points pass through unchanged. View points are scaled into the layout rectangle
  // and shifted by its origin: with a 720-wide layout at x = 100 and a 240-wide view, x = 10 maps
  // to 130. An empty layout or view maps to 0,0, and either output may be null.
  void map_point(float x, float y, bool screen_space, float* out_x, float* out_y) const override {
    float mx = x, my = y;
    if (!screen_space) {
      const HostLayout& l = window_->layout;
      const int32_t lw = window_->view_w, lh = window_->view_h;
      if (l.w <= 0 || l.h <= 0 || lw <= 0 || lh <= 0) {
        mx = my = 0;
      } else {
        mx = static_cast<float>(l.w) * x / static_cast<float>(lw) + static_cast<float>(l.x);
        my = static_cast<float>(l.h) * y / static_cast<float>(lh) + static_cast<float>(l.y);
      }
    }
    if (out_x) *out_x = mx;
    if (out_y) *out_y = my;
  }

 protected:
  // Lengths in view space scale with the picture.
  float length_scale(bool screen_space) const {
    if (screen_space) return 1.0f;
    const int32_t lw = window_->view_w;
    // Uses the horizontal ratio for lengths in both directions, which suits layouts that keep the
    // view's aspect.
    return lw > 0 ? static_cast<float>(window_->layout.w) / static_cast<float>(lw) : 1.0f;
  }

  HostWindow* window_;
  int32_t time_ms_;
};

class SdlOverlay final : public OverlayBase {
 public:
  SdlOverlay(HostWindow* window, int32_t time, SDL_Renderer* renderer)
      : OverlayBase(window, time), renderer_(renderer) {}

  void draw_line(float x0, float y0, float x1, float y1, float thickness, uint32_t colour,
                 bool screen_space) override {
    float ax, ay, bx, by;
    map_point(x0, y0, screen_space, &ax, &ay);
    map_point(x1, y1, screen_space, &bx, &by);
    // At least one pixel thick, so thin lines survive when the picture is scaled down.
    segment(ax, ay, bx, by, std::max(1.0f, length_scale(screen_space) * thickness), colour);
  }

  void draw_polyline(const HostPoint* points, size_t count, float thickness, uint32_t colour,
                     bool screen_space) override {
    if (!points || count < 2) return;
    const float t = std::max(1.0f, length_scale(screen_space) * thickness);
    for (size_t i = 1; i < count; ++i) {
      float ax, ay, bx, by;
      map_point(points[i - 1].x, points[i - 1].y, screen_space, &ax, &ay);
      map_point(points[i].x, points[i].y, screen_space, &bx, &by);
      segment(ax, ay, bx, by, t, colour);
    }
    // Segments are separate quads that leave wedge-shaped gaps at bends, so a disc covers each
    // inner joint. It gets the unmapped point and thickness because fill_circle does its own
    // mapping and scaling; the two end points get no cap.
    for (size_t i = 1; i + 1 < count; ++i)
      fill_circle(points[i].x, points[i].y, thickness * 0.5f, colour, screen_space);
  }

  void fill_rect(float x, float y, float w, float h, float, uint32_t colour,
                 bool screen_space) override {
    float rx, ry;
    map_point(x, y, screen_space, &rx, &ry);
    const float s = length_scale(screen_space);
    const SDL_FRect r = {rx, ry, w * s, h * s};
    const SDL_Color c = unpack(colour);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(renderer_, &r);
  }

  // Edges are centred on the outline, so half the thickness lies outside the given rectangle.
  void draw_rect(float x, float y, float w, float h, float, float thickness, uint32_t colour,
                 bool screen_space) override {
    draw_line(x, y, x + w, y, thickness, colour, screen_space);
    draw_line(x + w, y, x + w, y + h, thickness, colour, screen_space);
    draw_line(x + w, y + h, x, y + h, thickness, colour, screen_space);
    draw_line(x, y + h, x, y, thickness, colour, screen_space);
  }

  void fill_circle(float cx, float cy, float radius, uint32_t colour, bool screen_space) override {
    float x, y;
    map_point(cx, cy, screen_space, &x, &y);
    const float r = radius * length_scale(screen_space);
    // Larger circles get more slices: a radius of 50 pixels gives 40, with 12 and 64 as limits.
    const int n = clamped_count(r * 0.8f, 12, 64);
    const SDL_Color c = unpack(colour);
    vertices_.clear();
    auto at = [&](int k) {
      const float a = kTurn * static_cast<float>(k) / static_cast<float>(n);
      return SDL_Vertex{{x + r * std::cos(a), y + r * std::sin(a)}, c, {0, 0}};
    };
    // Builds a fan as a plain triangle list, three vertices per slice. The last slice ends at
    // at(n), a full turn from at(0), which closes the disc.
    for (int i = 0; i < n; ++i) {
      vertices_.push_back(SDL_Vertex{{x, y}, c, {0, 0}});
      vertices_.push_back(at(i));
      vertices_.push_back(at(i + 1));
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                       nullptr, 0);
  }

  void draw_circle(float cx, float cy, float radius, float thickness, uint32_t colour,
                   bool screen_space) override {
    draw_arc(cx, cy, radius, thickness, 0.0f, 1.0f, colour, screen_space);
  }

  // `start` and `end` are fractions of a turn, with 0 at the top and rising values going clockwise
  // on a y-down surface; 0 to 0.25 runs from the top to the right.
  void draw_arc(float cx, float cy, float radius, float thickness, float start, float end,
                uint32_t colour, bool screen_space) override {
    float x, y;
    map_point(cx, cy, screen_space, &x, &y);
    const float s = length_scale(screen_space);
    const float r = radius * s;
    const float t = std::max(1.0f, s * thickness);
    const float span = end - start;
    // The count follows radius times span in turns: a full circle of radius 40 uses 40 pieces and
    // a quarter 10. The minimum of 8 also covers a negative span, which is drawn
    // counter-clockwise.
    const int n = clamped_count(span * r, 8, 96);
    auto at = [&](int k, float* px, float* py) {
      const float theta = (span * static_cast<float>(k) / static_cast<float>(n) + start) * kTurn - kQuarterTurn;
      *px = x + r * std::cos(theta);
      *py = y + r * std::sin(theta);
    };
    float px, py;
    at(0, &px, &py);
    for (int k = 1; k <= n; ++k) {
      float qx, qy;
      at(k, &qx, &qy);
      segment(px, py, qx, qy, t, colour);
      px = qx;
      py = qy;
    }
  }

 private:
  // Takes mapped pixel coordinates and draws the line as two triangles, offset by half the
  // thickness to either side. From (0,0) to (10,0) with t = 4 the corners are (0,2), (10,2),
  // (10,-2) and (0,-2).
  void segment(float x0, float y0, float x1, float y1, float t, uint32_t colour) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Written this way to skip NaN as well as zero length, either of which would spoil the
    // division below.
    if (!(len > 0)) return;
    const float nx = -dy / len * t / 2, ny = dx / len * t / 2;
    const SDL_Color c = unpack(colour);
    const SDL_Vertex v[4] = {{{x0 + nx, y0 + ny}, c, {0, 0}},
                             {{x1 + nx, y1 + ny}, c, {0, 0}},
                             {{x1 - nx, y1 - ny}, c, {0, 0}},
                             {{x0 - nx, y0 - ny}, c, {0, 0}}};
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, v, 4, kIndices, 6);
  }

  SDL_Renderer* renderer_;
  // Scratch storage for fill_circle, kept between calls so its memory is reused during the pass.
  std::vector<SDL_Vertex> vertices_;
};

}  // namespace

// Lets the overlay draw in raw output pixels, then puts the renderer's state back. With logical
// scaling left on, points already mapped by map_point would be scaled a second time.
void host_window_run_overlay(HostWindow& w, const HostOverlayHook& hook) {
  if (!w.renderer) return;
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(w.renderer, &lw, &lh);
  SDL_Rect viewport;
  // Read while the logical size is still active, because SDL reports the viewport in scaled units.
  SDL_RenderGetViewport(w.renderer, &viewport);
  SDL_RenderSetLogicalSize(w.renderer, 0, 0);
  SDL_RenderSetViewport(w.renderer, nullptr);
  {
    SdlOverlay overlay(&w, static_cast<int32_t>(touch_now_ms()), w.renderer);
    // The hook draws first, so the touch controls appear on top of it. An empty hook is allowed.
    if (hook) hook(overlay);
    touch_pad_draw(w, overlay);
    touch_pad_draw_toggle(w, overlay);
  }
  // The logical size goes back before the viewport: setting it makes SDL recompute the viewport,
  // and the saved rectangle is in its units.
  if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(w.renderer, lw, lh);
  SDL_RenderSetViewport(w.renderer, &viewport);
  // The shapes switch draw blending on; turning it off keeps later fills from mixing with what
  // lies beneath.
  SDL_SetRenderDrawBlendMode(w.renderer, SDL_BLENDMODE_NONE);
}

}  // namespace velmora
