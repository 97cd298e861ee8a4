// Drawing the touch pad and its toggle button over the presented picture, in drawable
// pixels. Colours pack as R | G << 8 | B << 16 | A << 24.
#include <algorithm>

#include "host/host_window.h"
#include "host/touch_pad.h"

namespace velmora {

namespace {

// Alpha is the top byte: 0x961C100C unpacks to red 12, green 16, blue 28 and alpha 150, a dark,
// partly transparent body.
constexpr uint32_t kBody = 0x961C100Cu;
constexpr uint32_t kPressed = 0xE64AD6FFu;
constexpr uint32_t kOutline = 0xD2FCF4F0u;
constexpr uint32_t kLabel = 0xEBFFFFFFu;
constexpr uint32_t kABody = 0xBE4034C4u;
constexpr uint32_t kBBody = 0xBEC87828u;
constexpr uint32_t kToggleHeld = 0xAAFFD250u;
constexpr uint32_t kToggleShown = 0x784AD6FFu;
constexpr uint32_t kToggleHidden = 0x6E261A14u;
constexpr uint32_t kToggleOutline = 0x96F8EEE6u;
constexpr uint32_t kToggleGlyph = 0xBEF8EEE6u;

// Builds the cross from two bars and lights the held arms over it. The outlines come last, so a
// lit arm does not cover them.
void draw_dpad(HostOverlay& o, const TouchPadLayout& L, uint16_t held, float t) {
  const float x = L.dpad_x, y = L.dpad_y, r = L.dpad_r, a = L.dpad_arm;
  const float corner = 0.2f * a;
  o.fill_rect(x - a / 2, y - r, a, 2 * r, corner, kBody, true);
  o.fill_rect(x - r, y - a / 2, 2 * r, a, corner, kBody, true);
  // An arm is what remains outside the centre square. With a radius of 11.5 mm and a width of 9 mm
  // it is 7 mm long, and 7 + 9 + 7 makes the full 23 mm.
  const float arm = r - a / 2;
  if (held & kPadUp) o.fill_rect(x - a / 2, y - r, a, arm, corner, kPressed, true);
  if (held & kPadDown) o.fill_rect(x - a / 2, y + a / 2, a, arm, corner, kPressed, true);
  if (held & kPadLeft) o.fill_rect(x - r, y - a / 2, arm, a, corner, kPressed, true);
  if (held & kPadRight) o.fill_rect(x + a / 2, y - a / 2, arm, a, corner, kPressed, true);
  o.draw_rect(x - a / 2, y - r, a, 2 * r, corner, t, kOutline, true);
  o.draw_rect(x - r, y - a / 2, 2 * r, a, corner, t, kOutline, true);
}

void draw_round_button(HostOverlay& o, float cx, float cy, float r, bool held, uint32_t body, const char* label,
                       float t, float p) {
  o.fill_circle(cx, cy, r, held ? kPressed : body, true);
  o.draw_circle(cx, cy, r, t, kOutline, true);
  // The text starts half its height above the centre, so the letter sits in the middle of the
  // disc. At 10 pixels per mm it is 52 pixels high and starts 26 above.
  if (o.supports_text()) o.draw_text(cx, cy - 2.6f * p, 5.2f * p, kLabel, label, true, true);
}

void draw_labelled_rect(HostOverlay& o, const PadRect& r, float corner, bool held, const char* label, float t,
                        float p) {
  o.fill_rect(r.x, r.y, r.w, r.h, corner, held ? kPressed : kBody, true);
  o.draw_rect(r.x, r.y, r.w, r.h, corner, t, kOutline, true);
  if (!o.supports_text()) return;
  // The label height is capped by the box. At full scale L and R are 7.5 mm high and get 3.4 mm
  // text, while SELECT and START are 4.5 mm high and get 0.62 * 4.5 = 2.79 mm.
  const float c = std::min(3.4f * p, 0.62f * r.h);
  o.draw_text(r.x + r.w / 2, r.y + (r.h - c) / 2, c, kLabel, label, true, true);
}

}  // namespace

void touch_pad_draw(HostWindow& w, HostOverlay& o) {
  if (!w.pad_visible || !w.touch_controls) return;
  // The layout is worked out anew for each frame from the same function the finger routing uses,
  // so the drawn controls and their touch areas move together.
  const TouchPadLayout L = host_window_pad_layout(w);
  const uint16_t held = touch_pad_held_bits(w);
  const float p = w.px_per_mm;
  // Outlines are 0.45 mm thick but at least 2 pixels, so they stay visible on a coarse screen: 3
  // pixels per mm would give only 1.35.
  const float t = std::max(0.45f * p, 2.0f);
  draw_dpad(o, L, held, t);
  draw_round_button(o, L.a_x, L.a_y, L.a_r, held & kPadA, kABody, "A", t, p);
  draw_round_button(o, L.b_x, L.b_y, L.b_r, held & kPadB, kBBody, "B", t, p);
  draw_labelled_rect(o, L.l, 2 * p, held & kPadL, "L", t, p);
  draw_labelled_rect(o, L.r, 2 * p, held & kPadR, "R", t, p);
  // A corner radius of half the height gives SELECT and START fully rounded ends.
  draw_labelled_rect(o, L.select, L.select.h / 2, held & kPadSelect, "SELECT", t, p);
  draw_labelled_rect(o, L.start, L.start.h / 2, held & kPadStart, "START", t, p);
}

void touch_pad_draw_toggle(HostWindow& w, HostOverlay& o) {
  // This does not ask whether the pad is visible: the button has to stay on screen while the pad
  // is hidden, or a tap could not bring it back.
  if (!w.game_policy || !(w.touch_controls || w.mouse_emulation)) return;
  const PadRect r = host_window_pad_layout(w).toggle;
  bool grabbed = false;
  // A finger that began on the button keeps it lit until release, even when dragging has taken it
  // elsewhere.
  for (const PadFinger& f : w.fingers) grabbed = grabbed || (f.active && f.on_toggle);
  const uint32_t fill = grabbed ? kToggleHeld : (w.pad_visible ? kToggleShown : kToggleHidden);
  const float corner = 0.3f * r.h;
  o.fill_rect(r.x, r.y, r.w, r.h, corner, fill, true);
  o.draw_rect(r.x, r.y, r.w, r.h, corner, 1.5f, kToggleOutline, true);
  // A small pad glyph: a cross and two discs.
  const float u = 0.18f * r.h;
  // The glyph is placed by fractions of the button's size, so it follows the button wherever it is
  // dragged.
  const float gx = r.x + 0.32f * r.w, gy = r.y + r.h / 2;
  o.fill_rect(gx - 0.4f * u, gy - 1.2f * u, 0.8f * u, 2.4f * u, 0, kToggleGlyph, true);
  o.fill_rect(gx - 1.2f * u, gy - 0.4f * u, 2.4f * u, 0.8f * u, 0, kToggleGlyph, true);
  // The two discs sit half a unit above and below the middle line, so they slant like a pair of
  // round buttons.
  o.fill_circle(r.x + 0.68f * r.w, gy - 0.5f * u, 0.55f * u, kToggleGlyph, true);
  o.fill_circle(r.x + 0.8f * r.w, gy + 0.5f * u, 0.55f * u, kToggleGlyph, true);
}

}  // namespace velmora
