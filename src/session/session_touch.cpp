/*
 * Connects the touch service to the emulated keypad. Start-up fills the session's touch context,
 * then installs a VBlank hook that holds a pointer to it. At each VBlank the hook snapshots the
 * touch input, asks the game's mapper for keys and writes them as an override beside the host
 * keys. Key masks are active low: a clear bit is a held key, and 0x3FF means none.
 */
#include "session/session_touch.h"

#include <algorithm>
#include <cstdio>

#include "common/env.h"
#include "diagnostics/session_diagnostics.h"
#include "gba/bus.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "runtime/scheduler.h"
#include "session/run_options.h"
#include "session/session_seams.h"
#include "session/session_state.h"
#include "touch/touch_model.h"
#include "touch/touch_reports.h"

namespace velmora {

namespace {

// Clamps negatives to 0, since a plain cast would turn -1 into 4294967295.
uint32_t non_negative(int32_t v) { return v > 0 ? uint32_t(v) : 0u; }

template <typename T>
uint32_t count_of(const std::vector<T>& list) {
  return uint32_t(std::min<size_t>(list.size(), UINT32_MAX));
}

}  // namespace

// Needs s.ppu and s.bus to exist already. The hook and pad_visible keep pointers into s, so s must
// not move while they are in use; options must live as long too.
void session_install_touch_mapper(SessionState& s, const RunOptions& options) {
  SessionTouchContext& ctx = s.touch;
  ctx = SessionTouchContext{};
  // Comes before the early return, so diagnostics can show touch state even for a game without a
  // mapper.
  session_diagnostics_set_touch_source([] { return touch_state_json(touch_model()); });
  if (!options.touch_mapper_hook) return;
  ctx.ppu = s.ppu.get();
  ctx.bus = s.bus.get();
  ctx.replay_active = &s.replay_active;
  ctx.options = &options;
  const SessionWindowSeams* window = &s.seams.window;
  ctx.pad_visible = [window] { return window->touch_pad_visible && window->touch_pad_visible(); };
  touch_set_claims(touch_model(), options.touch_claims);
  // The context was just reset, so ctx.window is false here and the synthetic surface is applied.
  // A 240x160 view gives a 960x640 surface.
  session_update_touch_geometry(ctx);
  const SessionTouchContext* mapper = &ctx;
  runtime_set_vblank_hook([mapper] { session_map_touch_to_keys(*mapper); });
  if (!s.cfg.quiet) {
    const auto replay = common::env_get("VELMORA_INPUT_REPLAY");
    std::printf("touch_policy=ENABLED claims=0x%x%s\n", options.touch_claims,
                replay && !replay->empty() ? " (suspended: input replay)" : "");
  }
}

void session_update_touch_geometry(const SessionTouchContext& ctx) {
  if (ctx.window || !ctx.ppu) return;
  const gba::GbaPpu& ppu = *ctx.ppu;
  const int32_t w = int32_t(gba::ppu_frame_width(ppu));
  const int32_t h = int32_t(gba::ppu_frame_height(ppu));
  TouchSurfaceGeometry g;
  g.drawable_w = 4 * w;
  g.drawable_h = 4 * h;
  g.layout_w = 4 * w;
  g.layout_h = 4 * h;
  g.integer_scale = 4;
  g.view_w = w;
  g.view_h = h;
  g.margins[0] = ppu.margin_left;
  g.margins[1] = ppu.margin_right;
  g.margins[2] = ppu.margin_top;
  g.margins[3] = ppu.margin_bottom;
  g.px_per_mm = 16.0f;
  touch_set_surface_geometry(touch_model(), g);
}

void session_map_touch_to_keys(const SessionTouchContext& ctx) {
  if (!ctx.ppu || !ctx.bus) return;
  TouchModel& model = touch_model();
  const gba::GbaPpu& ppu = *ctx.ppu;
  gba::GbaIo& io = ctx.bus->io;
  const TouchFrame frame = touch_frame_snapshot(model, ppu.frame_count, touch_now_ms());

  const uint16_t host_keys = uint16_t(io.keys_host & 0x3FF);
  // Starts with no touch key held. During replay the mapper is skipped and this value is still
  // written below, which releases whatever the mapper held before.
  uint16_t touch_keys = 0x3FF;
  const bool replay = ctx.replay_active && *ctx.replay_active;
  if (!replay && ctx.options && ctx.options->touch_mapper_hook) {
    const TouchSurfaceGeometry g = touch_surface_geometry(model);
    TouchSnapshot t{};
    t.frame = ppu.frame_count;
    t.sequence = frame.sequence;
    t.keys = host_keys;
    t.logical_width = non_negative(g.view_w);
    t.logical_height = non_negative(g.view_h);
    t.left = ppu.margin_left;
    t.right = ppu.margin_right;
    t.top = ppu.margin_top;
    t.bottom = ppu.margin_bottom;
    t.drawable_width = non_negative(g.drawable_w);
    t.drawable_height = non_negative(g.drawable_h);
    t.viewport_x = non_negative(g.layout_x);
    t.viewport_y = non_negative(g.layout_y);
    t.viewport_width = non_negative(g.layout_w);
    t.viewport_height = non_negative(g.layout_h);
    t.scale = non_negative(g.integer_scale);
    t.pixels_per_mm = g.px_per_mm;
    // Converts drawable density to view pixels: 240 * 16 / 960 = 4 per mm on the synthetic
    // surface. The fallback avoids dividing by zero and assumes the same fourfold scale.
    t.view_pixels_per_mm = g.layout_w > 0 ? float(g.view_w) * g.px_per_mm / float(g.layout_w)
                                          : g.px_per_mm * 0.25f;
    for (int i = 0; i < 4; ++i) t.safe_insets[i] = non_negative(g.insets[i]);
    t.pad_visible = ctx.window && ctx.pad_visible && ctx.pad_visible() ? 1 : 0;
    // The list pointers refer to the local frame, so they are valid only during the hook call;
    // empty lists are passed as null.
    t.events = frame.events.empty() ? nullptr : frame.events.data();
    t.event_count = count_of(frame.events);
    t.gestures = frame.gestures.empty() ? nullptr : frame.gestures.data();
    t.gesture_count = count_of(frame.gestures);
    t.pointers = frame.pointers.empty() ? nullptr : frame.pointers.data();
    t.pointer_count = count_of(frame.pointers);
    touch_keys = uint16_t(ctx.options->touch_mapper_hook(&t) & 0x3FF);
  }
  gba::io_set_keys_override(io, touch_keys);

  KeySynthSample sample;
  sample.frame = ppu.frame_count;
  sample.host = host_keys;
  sample.synth = touch_keys;
  // Read after the override is set, so the sample has this frame's keys. ANDing active-low masks
  // merges presses: host 0x3FE and touch 0x3EF give 0x3EE, both keys held.
  sample.composed = uint16_t(io.keys_host & io.keys_override & 0x3FF);
  touch_record_key_sample(model, sample);
}

}  // namespace velmora
