#include "session/session_touch.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <utility>

#include "gba/bus.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "common/env.h"
#include "runtime/scheduler.h"
#include "session/run_options.h"
#include "session/session_state.h"
#include "session/session_view.h"

namespace velmora {

namespace {

// The stand-in model. Its lock mirrors the touch service's: the mapper may run on the
// thread that runs the guest while the window pushes geometry from the main thread.
struct DefaultTouchModel {
  std::mutex lock;
  uint32_t claims = 0;
  TouchSurfaceGeometry geometry;
  uint32_t sequence = 0;
  TouchKeySample last_sample;
};

DefaultTouchModel& default_model() {
  static DefaultTouchModel m;
  return m;
}

uint64_t steady_ms() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return uint64_t(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

TouchModelSeams& installed() {
  static TouchModelSeams seams = session_touch_default_model();
  return seams;
}

}  // namespace

TouchModelSeams session_touch_default_model() {
  TouchModelSeams t;
  t.set_claims = [](uint32_t claims) {
    std::lock_guard<std::mutex> g(default_model().lock);
    default_model().claims = claims;
  };
  t.set_surface_geometry = [](const TouchSurfaceGeometry& geometry) {
    std::lock_guard<std::mutex> g(default_model().lock);
    default_model().geometry = geometry;
  };
  t.surface_geometry = [] {
    std::lock_guard<std::mutex> g(default_model().lock);
    return default_model().geometry;
  };
  t.frame_snapshot = [](uint64_t, uint64_t) {
    std::lock_guard<std::mutex> g(default_model().lock);
    TouchFrameSnapshot snap;
    snap.sequence = ++default_model().sequence;
    return snap;
  };
  t.now_ms = steady_ms;
  t.record_key_sample = [](const TouchKeySample& sample) {
    std::lock_guard<std::mutex> g(default_model().lock);
    default_model().last_sample = sample;
  };
  return t;
}

void session_install_touch_model(TouchModelSeams model) {
  {
    DefaultTouchModel& m = default_model();
    std::lock_guard<std::mutex> g(m.lock);
    m.claims = 0;
    m.geometry = TouchSurfaceGeometry{};
    m.sequence = 0;
    m.last_sample = TouchKeySample{};
  }
  TouchModelSeams d = session_touch_default_model();
  if (!model.set_claims) model.set_claims = d.set_claims;
  if (!model.set_surface_geometry) model.set_surface_geometry = d.set_surface_geometry;
  if (!model.surface_geometry) model.surface_geometry = d.surface_geometry;
  if (!model.frame_snapshot) model.frame_snapshot = d.frame_snapshot;
  if (!model.now_ms) model.now_ms = d.now_ms;
  if (!model.record_key_sample) model.record_key_sample = d.record_key_sample;
  installed() = std::move(model);
}

const TouchModelSeams& session_touch_model() { return installed(); }

uint32_t session_touch_default_claims() {
  std::lock_guard<std::mutex> g(default_model().lock);
  return default_model().claims;
}

TouchKeySample session_touch_default_last_sample() {
  std::lock_guard<std::mutex> g(default_model().lock);
  return default_model().last_sample;
}

SessionTouchContext& session_touch_context() {
  static SessionTouchContext ctx;
  return ctx;
}

void session_install_touch_mapper(SessionState& s, const RunOptions& options) {
  SessionTouchContext& ctx = session_touch_context();
  ctx = SessionTouchContext{};
  if (!options.touch_mapper_hook) return;
  ctx.ppu = s.ppu.get();
  ctx.bus = s.bus.get();
  ctx.replay_active = &s.replay_active;
  ctx.options = &options;
  ctx.pad_visible = [] {
    const SessionWindowSeams& w = session_window_seams();
    return w.touch_pad_visible && w.touch_pad_visible();
  };
  session_touch_model().set_claims(options.touch_claims);
  session_update_touch_geometry(ctx);
  runtime_set_vblank_hook([] { session_map_touch_to_keys(session_touch_context()); });
  if (!s.cfg.quiet) {
    const auto replay = common::env_get("VELMORA_INPUT_REPLAY");
    std::printf("touch_policy=ENABLED claims=0x%x%s\n", options.touch_claims,
                replay && !replay->empty() ? " (suspended: input replay)" : "");
  }
}

void session_update_touch_geometry(const SessionTouchContext& ctx) {
  if (ctx.window || !ctx.ppu) return;
  const gba::GbaPpu& ppu = *ctx.ppu;
  const uint32_t w = gba::ppu_frame_width(ppu);
  const uint32_t h = gba::ppu_frame_height(ppu);
  TouchSurfaceGeometry g;
  g.drawable_width = 4 * w;
  g.drawable_height = 4 * h;
  g.viewport_width = 4 * w;
  g.viewport_height = 4 * h;
  g.scale = 4;
  g.view_width = w;
  g.view_height = h;
  g.left = ppu.margin_left;
  g.right = ppu.margin_right;
  g.top = ppu.margin_top;
  g.bottom = ppu.margin_bottom;
  g.pixels_per_mm = 16.0f;
  session_touch_model().set_surface_geometry(g);
}

void session_map_touch_to_keys(const SessionTouchContext& ctx) {
  if (!ctx.ppu || !ctx.bus) return;
  const TouchModelSeams& model = session_touch_model();
  const gba::GbaPpu& ppu = *ctx.ppu;
  gba::GbaIo& io = ctx.bus->io;
  const TouchFrameSnapshot snap = model.frame_snapshot(ppu.frame_count, model.now_ms());

  const uint16_t host_keys = uint16_t(io.keys_host & 0x3FF);
  uint16_t touch_keys = 0x3FF;
  const bool replay = ctx.replay_active && *ctx.replay_active;
  if (!replay && ctx.options && ctx.options->touch_mapper_hook) {
    const TouchSurfaceGeometry g = model.surface_geometry();
    TouchSnapshot t{};
    t.frame = ppu.frame_count;
    t.sequence = snap.sequence;
    t.keys = host_keys;
    t.logical_width = g.view_width;
    t.logical_height = g.view_height;
    t.left = ppu.margin_left;
    t.right = ppu.margin_right;
    t.top = ppu.margin_top;
    t.bottom = ppu.margin_bottom;
    t.drawable_width = g.drawable_width;
    t.drawable_height = g.drawable_height;
    t.viewport_x = g.viewport_x;
    t.viewport_y = g.viewport_y;
    t.viewport_width = g.viewport_width;
    t.viewport_height = g.viewport_height;
    t.scale = g.scale;
    t.pixels_per_mm = g.pixels_per_mm;
    t.view_pixels_per_mm = g.viewport_width > 0 ? float(g.view_width) * g.pixels_per_mm / float(g.viewport_width)
                                                : g.pixels_per_mm * 0.25f;
    for (int i = 0; i < 4; ++i) t.safe_insets[i] = g.safe_insets[i];
    t.pad_visible = ctx.window && ctx.pad_visible && ctx.pad_visible() ? 1 : 0;
    t.events = snap.events;
    t.event_count = snap.event_count;
    t.gestures = snap.gestures;
    t.gesture_count = snap.gesture_count;
    t.pointers = snap.pointers;
    t.pointer_count = snap.pointer_count;
    touch_keys = uint16_t(ctx.options->touch_mapper_hook(&t) & 0x3FF);
  }
  gba::io_set_keys_override(io, touch_keys);

  TouchKeySample sample;
  sample.frame = ppu.frame_count;
  sample.host_keys = host_keys;
  sample.touch_keys = touch_keys;
  sample.composed_keys = uint16_t(io.keys_host & io.keys_override & 0x3FF);
  model.record_key_sample(sample);
}

}  // namespace velmora
