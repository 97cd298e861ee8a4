// The 2D drawing surface handed, once per presented frame, to whoever draws over the game
// picture (the game's overlay hook, the touch pad). Coordinates are drawable pixels when
// screen_space is true, else game-view pixels mapped through the presented layout.
// Colours pack as R | G << 8 | B << 16 | A << 24.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// The game picture's rectangle in drawable pixels and its whole-number scale of the view
// (0 when the picture is not an exact multiple of it).
struct HostLayout {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  int32_t integer_scale = 0;
};

struct HostInsets {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct HostPoint {
  float x;
  float y;
};

struct HostTextSize {
  float width;
  float height;
};

class HostOverlay {
 public:
  virtual ~HostOverlay() = default;
  virtual int32_t drawable_width() const = 0;
  virtual int32_t drawable_height() const = 0;
  virtual HostLayout viewport() const = 0;
  virtual int32_t logical_width() const = 0;
  virtual int32_t logical_height() const = 0;
  virtual float pixels_per_mm() const = 0;
  virtual HostInsets safe_insets() const = 0;
  virtual int32_t time_ms() const = 0;
  virtual void map_point(float x, float y, bool screen_space, float* out_x, float* out_y) const = 0;
  virtual void draw_line(float x0, float y0, float x1, float y1, float thickness, uint32_t colour,
                         bool screen_space) = 0;
  virtual void draw_polyline(const HostPoint* points, size_t count, float thickness,
                             uint32_t colour, bool screen_space) = 0;
  virtual void fill_rect(float x, float y, float w, float h, float corner_radius, uint32_t colour,
                         bool screen_space) = 0;
  virtual void draw_rect(float x, float y, float w, float h, float corner_radius, float thickness,
                         uint32_t colour, bool screen_space) = 0;
  virtual void fill_circle(float cx, float cy, float radius, uint32_t colour, bool screen_space) = 0;
  virtual void draw_circle(float cx, float cy, float radius, float thickness, uint32_t colour,
                           bool screen_space) = 0;
  // start and end are fractions of a full turn, 0 at twelve o'clock, growing clockwise.
  virtual void draw_arc(float cx, float cy, float radius, float thickness, float start, float end,
                        uint32_t colour, bool screen_space) = 0;
  virtual bool supports_text() const = 0;
  virtual void draw_text(float x, float y, float size, uint32_t colour, const char* text,
                         bool centre, bool screen_space) = 0;
  virtual HostTextSize measure_text(float size, const char* text) const = 0;
};

}  // namespace velmora
