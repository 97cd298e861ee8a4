// Finger routing of the on-screen pad: each SDL finger is tracked from down to up in one of
// ten slots and plays one role for its whole life: pressing pad controls, tapping or
// dragging the toggle button, or passing through to the touch service.
#include <algorithm>
#include <cstdio>

#include "host/host_window.h"
#include "host/touch_pad.h"
#include "touch/touch_model.h"

namespace velmora {

namespace {

// Only active slots are compared, since a freed slot holds id 0, which could also be a real
// finger's id.
PadFinger* find_finger(HostWindow& w, int64_t id) {
  for (PadFinger& f : w.fingers)
    if (f.active && f.finger_id == id) return &f;
  return nullptr;
}

PadFinger* take_free_finger(HostWindow& w, int64_t id) {
  for (PadFinger& f : w.fingers) {
    if (f.active) continue;
    // The slot is cleared before it is taken, so no role, bits or drag offset of an earlier finger
    // carries over.
    f = PadFinger{};
    f.active = true;
    f.finger_id = id;
    return &f;
  }
  return nullptr;
}

void forward(const HostWindow& w, const SDL_TouchFingerEvent& tf, float x, float y, uint8_t phase) {
  TouchEvent e{};
  e.t_ms = uint32_t(touch_now_ms());
  // Keeps the low 31 bits of the id, so the pointer number is not negative and stays the same from
  // down to up.
  e.pointer = int32_t(uint64_t(tf.fingerId) & 0x7FFFFFFF);
  e.phase = phase;
  e.source = tf.touchId == SDL_MOUSE_TOUCHID ? kTouchSourceMouse : kTouchSourceFinger;
  e.dx = x;
  e.dy = y;
  const HostLayout& v = w.layout;
  // The size checks guard the divisions. When one fails, the view position stays zero and in_view
  // stays false, but the event is still sent with its drawable position.
  if (v.w > 0 && v.h > 0 && w.view_w > 0 && w.view_h > 0) {
    // Maps window pixels to view pixels: with the viewport at 100, 480 wide, showing a 240 pixel
    // view, x = 340 becomes (340 - 100) * 240 / 480 = 120.
    e.vx = (x - float(v.x)) * float(w.view_w) / float(v.w);
    e.vy = (y - float(v.y)) * float(w.view_h) / float(v.h);
    e.in_view = e.vx >= 0 && e.vy >= 0 && e.vx < float(w.view_w) && e.vy < float(w.view_h);
  }
  touch_push_event(touch_model(), e);
}

bool toggle_available(const HostWindow& w) { return w.game_policy && (w.touch_controls || w.mouse_emulation); }

void toggle_tapped(HostWindow& w) {
  // Without touch controls a tap can only hide the pad, since there would be nothing to draw.
  const bool visible = w.touch_controls && !w.pad_visible;
  if (visible == w.pad_visible && w.pad_visible_saved) return;
  w.pad_visible = visible;
  w.pad_visible_saved = true;
  // Keys held on the pad are let go at once. The fingers keep their pad role, so their next motion
  // works out the bits again.
  for (PadFinger& f : w.fingers)
    if (f.active && f.on_pad) f.bits = 0;
  host_window_save_touch_settings(w);
  std::fprintf(stderr, "host_window: touch pad %s\n", visible ? "shown" : "hidden");
  std::fflush(stderr);
}

// Treats the finger as a tap until it has travelled far enough, and as a drag from then on. Its
// position must be updated before the call.
void toggle_finger(HostWindow& w, PadFinger& f, bool release) {
  const float p = w.px_per_mm;
  if (!f.toggle_moved) {
    const float ex = f.x - f.down_x, ey = f.y - f.down_y;
    // The limit is 2.5 mm, or 25 pixels at 10 pixels per mm. The flag stays set, so dragging back
    // to the start does not turn into a tap.
    if (ex * ex + ey * ey > (2.5f * p) * (2.5f * p)) f.toggle_moved = true;
  }
  if (!f.toggle_moved) {
    if (release && touch_pad_in_toggle(host_window_pad_layout(w), f.x, f.y, p)) toggle_tapped(w);
    return;
  }
  const float Ls = float(w.safe_insets.left), Ts = float(w.safe_insets.top);
  // At least one pixel, so insets that use up the whole window do not cause a division by zero.
  const float span_x = std::max(float(w.drawable_w) - Ls - float(w.safe_insets.right), 1.0f);
  const float span_y = std::max(float(w.drawable_h) - Ts - float(w.safe_insets.bottom), 1.0f);
  // Adding the grab offset keeps the button from jumping to centre itself under the finger. The
  // result is stored as the fraction that touch_pad_layout multiplies out again.
  w.toggle_x = std::clamp((f.x + f.grab_dx - Ls) / span_x, 0.0f, 1.0f);
  w.toggle_y = std::clamp((f.y + f.grab_dy - Ts) / span_y, 0.0f, 1.0f);
  w.toggle_saved = true;
  // The position follows every motion, but the settings are written once, when the finger lifts.
  if (release) host_window_save_touch_settings(w);
}

void finger_down(HostWindow& w, const SDL_TouchFingerEvent& tf, float x, float y) {
  PadFinger* f = find_finger(w, tf.fingerId);
  if (!f) f = take_free_finger(w, tf.fingerId);
  if (!f) return;  // ten fingers already down
  f->x = f->down_x = x;
  f->y = f->down_y = y;
  const TouchPadLayout layout = host_window_pad_layout(w);
  const uint16_t bits = w.pad_visible && w.touch_controls ? touch_pad_hit_test(layout, x, y, w.px_per_mm) : 0;
  // The button is tested before the pad bits are used, so it wins where it has been dragged over a
  // control.
  if (toggle_available(w) && touch_pad_in_toggle(layout, x, y, w.px_per_mm)) {
    f->on_toggle = true;
    f->grab_dx = layout.toggle.x + layout.toggle.w / 2 - x;
    f->grab_dy = layout.toggle.y + layout.toggle.h / 2 - y;
    return;
  }
  if (bits != 0) {
    f->on_pad = true;
    f->bits = bits;
    return;
  }
  // The first event fixes the role: this finger stays with the touch service even if it later
  // slides over the pad.
  f->passthrough = true;
  forward(w, tf, x, y, kTouchDown);
}

}  // namespace

void host_window_route_finger(HostWindow& w, const SDL_Event& event) {
  if (!w.touch_controls && !w.game_policy && !w.mouse_emulation) return;
  if (event.type != SDL_FINGERDOWN && event.type != SDL_FINGERMOTION && event.type != SDL_FINGERUP) return;
  const SDL_TouchFingerEvent& tf = event.tfinger;
  // SDL gives finger positions as fractions of the window, so 0.5 on a drawable 1080 wide is pixel
  // 540.
  const float x = float(w.drawable_w) * tf.x;
  const float y = float(w.drawable_h) * tf.y;
  if (event.type == SDL_FINGERDOWN) {
    finger_down(w, tf, x, y);
    return;
  }
  PadFinger* f = find_finger(w, tf.fingerId);
  if (!f) return;  // motion or release without a down
  const bool release = event.type == SDL_FINGERUP;
  f->x = x;
  f->y = y;
  if (f->on_pad) {
    // A finger that started on the pad keeps pressing what lies under it, even if the pad
    // was hidden meanwhile.
    f->bits = touch_pad_hit_test(host_window_pad_layout(w), x, y, w.px_per_mm);
  } else if (f->passthrough) {
    forward(w, tf, x, y, release ? kTouchUp : kTouchMove);
  } else if (f->on_toggle) {
    toggle_finger(w, *f, release);
  }
  // The slot is freed after its role has run, because the tap, the drag and the final touch event
  // still need its data. For a pad finger this is what lets the keys go.
  if (release) *f = PadFinger{};
}

void touch_pad_release_fingers(HostWindow& w) {
  // A finger still on the glass loses its slot too, so its later motion and release are ignored
  // until it comes down again.
  for (PadFinger& f : w.fingers) f = PadFinger{};
}

}  // namespace velmora
