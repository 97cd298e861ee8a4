// Touch pad layout and hit test: pure functions of the window geometry. Every size is in
// millimetres times the density, so a control keeps its physical size on any screen; a tall
// (portrait) window shrinks the controls to fit the width and the room under the picture.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/host_window.h"
#include "host/touch_pad.h"

namespace velmora {

namespace {

PadRect rect(float x, float y, float w, float h) { return PadRect{x, y, w, h}; }

// Edges count as inside. Grow is in pixels and widens the rectangle on all four sides, so
// neighbouring controls can both match one point.
bool in_grown_rect(const PadRect& r, float x, float y, float grow) {
  return x >= r.x - grow && x <= r.x + r.w + grow && y >= r.y - grow && y <= r.y + r.h + grow;
}

}  // namespace

TouchPadGeometry touch_pad_geometry_of(const HostWindow& w) {
  TouchPadGeometry g;
  g.px_per_mm = w.px_per_mm;
  g.insets = w.safe_insets;
  g.drawable_w = w.drawable_w;
  g.drawable_h = w.drawable_h;
  g.view = w.layout;
  g.toggle_saved = w.toggle_saved;
  g.toggle_x = w.toggle_x;
  g.toggle_y = w.toggle_y;
  return g;
}

// Finds the safe area's edges, picks a scale, then places the controls for a wide or a tall
// window. Sizes times sd shrink with the scale; those times d keep their full physical size.
TouchPadLayout touch_pad_layout(const TouchPadGeometry& g) {
  // A floor of one pixel per mm keeps the divisions by d below valid when the density is zero or
  // not yet known.
  const float d = std::max(g.px_per_mm, 1.0f);
  const float W = float(g.drawable_w), H = float(g.drawable_h);
  const float Ls = float(g.insets.left), Ts = float(g.insets.top);
  const float rx = W - float(g.insets.right), by = H - float(g.insets.bottom);
  const float uw = rx - Ls;
  const float VX = float(g.view.x), VY = float(g.view.y), VW = float(g.view.w), VH = float(g.view.h);
  // A square window counts as landscape.
  const bool landscape = H <= W;

  float s = 1.0f;
  if (!landscape) {
    // The scale that fits the width: 63.95 mm or more gives 1, 50 mm gives about 0.78, and
    // anything under about 41.6 mm stops at 0.65.
    const float s0 = std::clamp((uw / d) / 63.95f, 0.65f, 1.0f);
    const float room_mm = (by - (VY + VH)) / d;  // under the game view
    // Full-size controls need 50 mm of height, so 40 mm of room gives 0.8 unless the width asks
    // for less. The 32.5 mm limit is 0.65 * 50, so this branch does not go below the smallest
    // scale either. With less room the height is ignored and the controls overlap the picture.
    s = room_mm >= 32.5f ? std::min(room_mm / 50.0f, s0) : s0;
  }
  const float sd = s * d;
  const float m = 4 * sd;
  const float rD = 11.5f * sd;
  const float rA = 6.5f * sd;
  const float lr_w = 18 * sd, lr_h = 7.5f * sd;
  const float ss_w = 11 * sd, ss_h = 4.5f * sd;

  TouchPadLayout L;
  L.dpad_r = rD;
  L.dpad_arm = 9 * sd;
  L.a_r = L.b_r = rA;
  float ss_y = 0;
  if (landscape) {
    const float left_free = std::max(VX - Ls, 0.0f);
    const float right_free = std::max(rx - (VX + VW), 0.0f);
    // A side bar of at least 31 mm, twice the margin plus radius, gets the d-pad in its middle. In
    // a narrower one the d-pad stays a margin away from the safe edge and may cover the picture.
    L.dpad_x = left_free >= 2 * (m + rD) ? Ls + left_free / 2 : Ls + m + rD;
    L.dpad_y = by - m - rD - 6 * d;
    // 13.975 mm is half the width of the A and B pair: 1.15 * 6.5 to a button's centre plus its
    // 6.5 radius. It has to change along with either of those numbers.
    const float bx = right_free >= 2 * (m + 13.975f * d) ? rx - right_free / 2 : rx - m - 13.975f * d;
    L.a_x = bx + 1.15f * rA;
    L.b_x = bx - 1.15f * rA;
    L.l = rect(Ls + m, Ts + m, lr_w, lr_h);
    L.r = rect(rx - m - lr_w, Ts + m, lr_w, lr_h);
    ss_y = by - m - ss_h;
  } else {
    float band = VY + VH;  // top of the control band
    // If the space under the picture is shorter than the controls need, the band moves up over the
    // picture so that its foot stays inside the safe area.
    if (50 * sd > by - band) band = by - 50 * sd;
    ss_y = by - 0.75f * m - ss_h;
    L.dpad_x = Ls + m + rD;
    // Centres the d-pad between the bottom of the L and R row and the top of the SELECT row.
    L.dpad_y = (band + 7.5f * sd + ss_y) / 2;
    L.a_x = rx - m - rA;
    L.b_x = L.a_x - 2.3f * rA;
    L.l = rect(Ls + m, band, lr_w, lr_h);
    L.r = rect(rx - m - lr_w, band, lr_w, lr_h);
  }
  // A sits higher than B. At full scale their centres are about 19 mm apart, more than two touch
  // radii of 8.45 mm, so one point cannot press both.
  L.a_y = L.dpad_y - 0.9f * rA;
  L.b_y = L.dpad_y + 0.9f * rA;
  const float mid = (Ls + rx) / 2;
  L.select = rect(mid - ss_w - 3 * d, ss_y, ss_w, ss_h);
  L.start = rect(mid + 3 * d, ss_y, ss_w, ss_h);

  // The toggle keeps its size (not scaled) and stays inside the safe area; the lower bound
  // wins when the area is too small.
  const float tw = 8 * d, th = 5.76f * d;
  // The default leaves 3 mm between the button and the right and bottom safe edges: 7 is 3 plus
  // half the 8 mm width, 5.88 is 3 plus half the 5.76 mm height.
  float cx = rx - 7 * d, cy = by - 5.88f * d;
  if (g.toggle_saved) {
    // The saved position is a fraction of the safe area, so it still makes sense after a resize or
    // rotation: 0.5 is the middle in either.
    cx = Ls + g.toggle_x * uw;
    cy = Ts + g.toggle_y * (by - Ts);
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  cx = std::clamp(cx, Ls + 4 * d, std::max(Ls + 4 * d, rx - 4 * d));
  cy = std::clamp(cy, Ts + 2.88f * d, std::max(Ts + 2.88f * d, by - 2.88f * d));
  L.toggle = rect(cx - tw / 2, cy - th / 2, tw, th);
  return L;
}

TouchPadLayout host_window_pad_layout(const HostWindow& window) {
  return touch_pad_layout(touch_pad_geometry_of(window));
}

// Gathers the bits of every control the point touches, so a point in two grown areas presses both.
// Zero means the point missed the pad, and a new finger there is passed on as a game touch.
uint16_t touch_pad_hit_test(const TouchPadLayout& L, float x, float y, float p) {
  uint16_t bits = 0;
  const float ex = x - L.dpad_x, ey = y - L.dpad_y;
  const float reach = 1.35f * L.dpad_r;
  if (std::fabs(ex) <= reach && std::fabs(ey) <= reach) {  // a square, not a circle
    // At full scale the pad reacts within about 15.5 mm of its centre on either axis and ignores
    // the inner 2 mm, where the direction would be unclear.
    const float dead = 0.18f * L.dpad_r;
    // The longer axis wins, so one finger gives one direction and no diagonal: 5 mm right and 3 mm
    // up presses Right alone. A tie goes to the vertical axis.
    if (std::fabs(ex) > std::fabs(ey)) {
      if (ex > dead) bits |= kPadRight;
      else if (ex < -dead) bits |= kPadLeft;
    } else {
      if (ey < -dead) bits |= kPadUp;
      else if (ey > dead) bits |= kPadDown;
    }
  }
  const auto in_disc = [x, y](float cx, float cy, float r) {
    // The touch disc is 30 percent wider than the drawn one. Comparing squares avoids a square
    // root.
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= (1.3f * r) * (1.3f * r);
  };
  if (in_disc(L.a_x, L.a_y, L.a_r)) bits |= kPadA;
  if (in_disc(L.b_x, L.b_y, L.b_r)) bits |= kPadB;
  const float grow = 2 * p;
  if (in_grown_rect(L.select, x, y, grow)) bits |= kPadSelect;
  if (in_grown_rect(L.start, x, y, grow)) bits |= kPadStart;
  if (in_grown_rect(L.r, x, y, grow)) bits |= kPadR;
  if (in_grown_rect(L.l, x, y, grow)) bits |= kPadL;
  return bits;
}

bool touch_pad_in_toggle(const TouchPadLayout& layout, float x, float y, float p) {
  return in_grown_rect(layout.toggle, x, y, 2 * p);
}

// Joins the bits of all fingers on the pad, so one finger can hold a direction while another
// presses A, and two on the same key keep it down until both have left.
uint16_t touch_pad_held_bits(const HostWindow& window) {
  uint16_t bits = 0;
  for (const PadFinger& f : window.fingers)
    if (f.active && f.on_pad) bits |= f.bits;
  return bits;
}

void touch_pad_log_layout(const HostWindow& w) {
  const TouchPadLayout L = host_window_pad_layout(w);
  // Positions are logged as centres, so SELECT and START have half their size added to their
  // corners.
  std::fprintf(stderr,
               "host_window: pad insets=%d,%d,%d,%d dpad=%.0f,%.0f r=%.0f a=%.0f,%.0f b=%.0f,%.0f r=%.0f "
               "select=%.0f,%.0f start=%.0f,%.0f\n",
               w.safe_insets.left, w.safe_insets.top, w.safe_insets.right, w.safe_insets.bottom, L.dpad_x,
               L.dpad_y, L.dpad_r, L.a_x, L.a_y, L.b_x, L.b_y, L.a_r, L.select.x + L.select.w / 2,
               L.select.y + L.select.h / 2, L.start.x + L.start.w / 2, L.start.y + L.start.h / 2);
  std::fflush(stderr);
}

}  // namespace velmora
