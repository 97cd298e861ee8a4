// Host window creation, teardown and the small window controls.
#include "host/host_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"

namespace velmora {

namespace {

bool env_flag(const char* name) { return common::env_on(name); }

// A failure in here is only logged, so window creation goes on without sound, controllers or
// sensors.
void init_subsystems_for_window() {
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "host_window: SDL_InitSubSystem(AUDIO) failed: %s\n", SDL_GetError());
  }
  // SDL_WasInit returns the subset of the asked bits that is running, so the comparison with the
  // full mask also starts the pair when just one of the two is up.
  const Uint32 pads = SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR;
  if (SDL_WasInit(pads) != pads) {
    // These hints must be set before the controller subsystem starts. Default priority lets a
    // value from the environment win.
    SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5", "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(pads) != 0)
      std::fprintf(stderr, "host_window: SDL controller/sensor init failed: %s\n", SDL_GetError());
  }
}

void read_env_insets(HostWindow& w) {
  const auto value = common::env_get("VELMORA_SAFE_INSETS");
  if (!value) return;
  int v[4];
  char tail = 0;
  // The extra %c catches trailing text: "10,20,10,0" converts four fields and is accepted, while
  // "10,20,10,0x" converts five and is refused. A refused value leaves the insets as they were.
  if (std::sscanf(value->c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) return;
  // The order is left, top, right, bottom, as in HostInsets; a negative inset becomes 0.
  w.safe_insets = {std::max(0, v[0]), std::max(0, v[1]), std::max(0, v[2]), std::max(0, v[3])};
}

// Falls back to 96 dpi, which gives 96 / 25.4 = 3.78 pixels per millimetre, the same figure
// HostWindow starts with.
float display_px_per_mm(SDL_Window* win) {
  float dpi = 96.0f;
  const int display = SDL_GetWindowDisplayIndex(win);
  float ddpi = 0;
  // A failed query or a reported density under 40 dpi keeps the fallback.
  if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi >= 40.0f)
    dpi = ddpi;
  const auto forced = common::env_double("VELMORA_TOUCH_DPI");
  // The environment value is applied last and so beats the display's own report: 254 gives 10
  // pixels per millimetre. Out-of-range values are ignored.
  if (forced && *forced >= 40.0 && *forced < 100000.0) dpi = static_cast<float>(*forced);
  return dpi / 25.4f;
}

// Makes up to three attempts, from the most to the least demanding, and returns null when the
// software renderer fails too.
SDL_Renderer* create_renderer(SDL_Window* win) {
  // SDL picks the platform's accelerated driver; SDL_RENDER_DRIVER in the environment wins.
  const bool vsync = env_flag("VELMORA_VSYNC") && !env_flag("VELMORA_NO_VSYNC");
  Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  SDL_Renderer* r = SDL_CreateRenderer(win, -1, flags);
  if (!r && vsync) {
    std::fprintf(stderr,
                 "host_window: synchronized renderer unavailable; falling back to unsynchronized "
                 "presentation: %s\n",
                 SDL_GetError());
    // Retried only after a vsync request, since without one the same flags have just failed.
    r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
  }
  if (!r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  return r;
}

// Leaves device_gyro null when no gyro is found or it does not open; the input source then reports
// no device reading.
void open_device_gyro(HostWindow& w) {
  if (w.device_gyro) return;
  const int count = SDL_NumSensors();
  for (int i = 0; i < count; ++i) {
    if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_GYRO) continue;
    w.device_gyro = SDL_SensorOpen(i);
    if (w.device_gyro) {
      const char* name = SDL_SensorGetName(w.device_gyro);
      std::fprintf(stderr, "host_window: device gyro=%s\n", name ? name : "available");
    }
    return;  // only the first gyro is tried
  }
}

// A name the colour tables do not know leaves the mode as it was; the player is told, as a
// typo would otherwise show another picture without a word.
void apply_screen_name(const char* text, size_t length, const char* source, LcdColourMode* mode) {
  // An empty name counts as no choice and passes without a message.
  if (length == 0 || lcd_colour_mode_parse(text, length, mode)) return;
  std::fprintf(stderr,
               "host_window: unknown screen mode \"%.*s\" from %s (expected raw, unlit, frontlit, "
               "backlit or classic); ignored\n",
               int(std::min<size_t>(length, 64)), text, source);
}

// The game's setting is applied first and VELMORA_SCREEN second, so the environment wins; if its
// name is unknown, the game's choice stays.
void build_lcd(HostWindow& w, const char* screen_mode) {
  LcdColourMode mode = kLcdRaw;
  if (screen_mode) apply_screen_name(screen_mode, std::strlen(screen_mode), "the game's settings", &mode);
  if (const auto env = common::env_get("VELMORA_SCREEN"))
    apply_screen_name(env->c_str(), env->size(), "VELMORA_SCREEN", &mode);
  LcdColourSettings settings;
  settings.mode = mode;
  settings.level = -1.0;
  settings.target = 0;
  w.lcd = std::make_unique<LcdColourLut>(lcd_colour_build_lut(settings));
  // Three bytes per pixel, 115,200 for a 240x160 view. The cast comes first so that the product is
  // computed in size_t. The raw mode gets no scratch buffer.
  if (!w.lcd->raw) w.lcd_scratch.assign(static_cast<size_t>(w.view_w) * w.view_h * 3, 0);
}

// Textures go before the renderer that owns them, and the renderer before its window. Null members
// are skipped, so host_window_create can pass a half-built window. Audio, controller and sensor
// are not closed here; host_window_destroy does that first.
void free_window(HostWindow* w) {
  if (!w) return;
  if (w->sharp_target) SDL_DestroyTexture(w->sharp_target);
  if (w->frame_texture) SDL_DestroyTexture(w->frame_texture);
  if (w->renderer) SDL_DestroyRenderer(w->renderer);
  if (w->sdl_window) SDL_DestroyWindow(w->sdl_window);
  delete w;
}

}  // namespace

void host_window_log_display_mode(SDL_Window* sdl_window, const char* word) {
  if (!sdl_window) return;
  const int display = SDL_GetWindowDisplayIndex(sdl_window);
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return;
  std::fprintf(stderr, "host_window: %s display=%d mode=%dx%d@%dHz\n", word, display, mode.w,
               mode.h, mode.refresh_rate);
  std::fflush(stderr);
}

// The new window reaches the handle only at the very end, so every failure path frees it and
// leaves the handle unchanged. When the handle already holds a window the call succeeds and
// ignores its arguments.
bool host_window_create(HostWindowHandle& handle, int32_t scale, int32_t view_w, int32_t view_h,
                        const char* title, const char* screen_mode, bool linear, bool sharp,
                        bool resize_driven, bool resizable) {
  if (handle.window) return true;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "host_window: SDL_InitSubSystem(VIDEO) failed: %s\n", SDL_GetError());
    return false;
  }
  init_subsystems_for_window();

  scale = std::clamp(scale, 1, 8);
  if (view_w < 1) view_w = 240;
  if (view_h < 1) view_h = 160;
  // Bound the view so sizes and buffers never overflow (the widest real view is far smaller).
  view_w = std::min(view_w, 4096);
  // At both caps and scale 8 the window would be 32,768 pixels a side, and an RGB frame 50,331,648
  // bytes, which still fit in int32_t.
  view_h = std::min(view_h, 4096);

  auto* w = new HostWindow();
  w->view_w = view_w;
  w->view_h = view_h;
  w->extended_view = !(view_w == 240 && view_h == 160);
  w->resize_driven = resize_driven;
  w->resizable = resizable;
  w->sharp = sharp;
  // Sharp scaling takes precedence: when both are asked for, linear is turned off.
  w->linear = linear && !sharp;
  w->scale = scale;
  w->title = title ? title : "velmora";
  w->clock_ms = [] { return SDL_GetTicks(); };
  // The SDL input source keeps a pointer to this HostWindow, so the object must stay at this
  // address. It looks up the controller and sensor at each call, which is why it can be installed
  // before they are opened.
  w->input = host_input_source_sdl(*w);

  // Unset keeps the default, off. An empty value or one starting with '0' means off, anything else
  // on.
  if (const auto tc = common::env_get("VELMORA_TOUCH_CONTROLS"))
    w->touch_controls = !tc->empty() && (*tc)[0] != '0';
  w->pad_visible = w->touch_controls;
  read_env_insets(*w);
  host_window_default_bindings(*w);

  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear ? "linear" : "nearest");
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (w->extended_view || resize_driven || resizable) flags |= SDL_WINDOW_RESIZABLE;
  w->sdl_window = SDL_CreateWindow(w->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   scale * view_w, scale * view_h, flags);
  if (!w->sdl_window) {
    std::fprintf(stderr, "host_window: SDL_CreateWindow failed: %s\n", SDL_GetError());
    free_window(w);
    return false;
  }
  // Needs the window, because the density is that of the display it opened on.
  w->px_per_mm = display_px_per_mm(w->sdl_window);

  w->renderer = create_renderer(w->sdl_window);
  if (!w->renderer) {
    std::fprintf(stderr, "host_window: SDL_CreateRenderer failed: %s\n", SDL_GetError());
    free_window(w);
    return false;
  }
  // Reports what SDL actually granted, so a fallback from vsync shows up in this line.
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(w->renderer, &info) == 0) {
    std::fprintf(stderr, "host_window: renderer=%s flags=0x%08x vsync=%s%s scaler=%s\n",
                 info.name ? info.name : "unknown", info.flags,
                 (info.flags & SDL_RENDERER_PRESENTVSYNC) ? "yes" : "no",
                 resize_driven ? " (adaptive)" : "",
                 w->sharp ? "sharp" : (w->linear ? "linear" : "nearest"));
    std::fflush(stderr);
  }
  host_window_log_display_mode(w->sdl_window, "open");

  if (env_flag("VELMORA_PRESENT_CADENCE")) {
    const auto dump = common::env_get("VELMORA_PRESENT_CADENCE_DUMP");
    present_cadence_enable(w->cadence, SDL_GetPerformanceFrequency(),
                           (dump && !dump->empty()) ? *dump : "_present_cadence.csv");
    // Compositor timing is a Windows service: here the statistics use our own clock only.
    std::fprintf(stderr, "host_window: compositor timing unavailable; cadence from the host clock\n");
  }

  // SDL scales and letterboxes the plain 240x160 view by itself. An extended or resize-driven view
  // keeps the renderer's own pixel coordinates.
  if (!w->extended_view && !resize_driven) {
    SDL_RenderSetLogicalSize(w->renderer, view_w, view_h);
  } else {
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
  }
  // Size and format match the RGB888 frame of the view; streaming access suits pixels that are
  // replaced from the CPU.
  w->frame_texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB24,
                                       SDL_TEXTUREACCESS_STREAMING, view_w, view_h);
  if (!w->frame_texture) {
    std::fprintf(stderr, "host_window: SDL_CreateTexture failed: %s\n", SDL_GetError());
    free_window(w);
    return false;
  }
  SDL_SetTextureScaleMode(w->frame_texture, w->linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);

  // From here on nothing makes creation fail: controller, gyro and audio are optional and their
  // results are not checked.
  host_window_open_first_controller(*w);
  open_device_gyro(*w);
  host_window_open_audio(*w);
  build_lcd(*w, screen_mode);

  handle.window = w;
  handle.created = true;
  return true;
}

// Teardown runs in dependency order, and the handle is cleared last. A second call stops at the
// null check.
void host_window_destroy(HostWindowHandle& handle) {
  HostWindow* w = handle.window;
  handle.created = false;
  if (!w) return;
  present_cadence_dump_csv(w->cadence);
  // Closing the device ends its callback, so this must come before the resampler and the mutex are
  // freed.
  if (w->audio_device) SDL_CloseAudioDevice(w->audio_device);
  w->audio_device = 0;
  if (w->resampler_ready) resampler_free(&w->resampler);
  w->resampler_ready = false;
  if (w->audio_mutex) SDL_DestroyMutex(w->audio_mutex);
  w->audio_mutex = nullptr;
  if (w->controller) {
    if (w->controller_gyro) SDL_GameControllerSetSensorEnabled(w->controller, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(w->controller);
  }
  if (w->device_gyro) SDL_SensorClose(w->device_gyro);
  free_window(w);
  handle.window = nullptr;
}

// Works only in windowed mode and keeps the scale within 1 to 8. At scale 8, a delta of 1 clamps
// back to 8 and returns without touching the window.
void host_window_step_scale(HostWindowHandle& handle, int32_t delta) {
  HostWindow* w = handle.window;
  if (!w || w->fullscreen_mode != 0) return;
  // Summed in 64 bits so that an extreme delta cannot overflow before the clamp.
  const int64_t wanted = static_cast<int64_t>(w->scale) + delta;
  const int32_t next = static_cast<int32_t>(std::clamp<int64_t>(wanted, 1, 8));
  if (next == w->scale) return;
  w->scale = next;
  SDL_SetWindowSize(w->sdl_window, next * w->view_w, next * w->view_h);
  SDL_SetWindowPosition(w->sdl_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void host_window_set_fullscreen_mode(HostWindowHandle& handle, int32_t mode) {
  HostWindow* w = handle.window;
  if (!w) return;
  mode = std::clamp(mode, 0, 2);
  if (mode == w->fullscreen_mode) return;
  const Uint32 flags = mode == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : mode == 2 ? SDL_WINDOW_FULLSCREEN : 0;
  // The mode is recorded only after SDL accepts the switch, so a failed one can be asked for
  // again.
  if (SDL_SetWindowFullscreen(w->sdl_window, flags) != 0) return;
  w->fullscreen_mode = mode;
  static const char* kWords[] = {"windowed", "fullscreen-borderless", "fullscreen-exclusive"};
  host_window_log_display_mode(w->sdl_window, kWords[mode]);
}

int32_t host_window_fullscreen_mode(const HostWindowHandle& handle) {
  return handle.window ? handle.window->fullscreen_mode : 0;
}

void host_window_set_volume(HostWindowHandle& handle, int32_t percent) {
  if (handle.window) handle.window->volume = std::clamp(percent, 0, 100);
}

int32_t host_window_volume(const HostWindowHandle& handle) {
  return handle.window ? handle.window->volume : 100;
}

void host_window_set_fps_in_title(HostWindowHandle& handle, bool on) {
  HostWindow* w = handle.window;
  // Repeating the current state returns early and leaves the running frame count alone.
  if (!w || w->fps_in_title == on) return;
  w->fps_in_title = on;
  w->fps_last_ms = 0;
  w->fps_frames = 0;
  // Puts the plain title back, as the last frame rate text would otherwise stay in it.
  if (!on) SDL_SetWindowTitle(w->sdl_window, w->title.c_str());
}

bool host_window_fps_in_title(const HostWindowHandle& handle) {
  return handle.window ? handle.window->fps_in_title : false;
}

bool host_window_assist_tools_enabled(const HostWindowHandle& handle) {
  return handle.window ? handle.window->assist_tools : true;
}

int32_t host_window_fast_forward_multiplier(const HostWindowHandle& handle) {
  return handle.window ? handle.window->fast_forward_multiplier : 4;
}

float host_window_px_per_mm(const HostWindowHandle& handle) {
  return handle.window ? handle.window->px_per_mm : 3.7795277f;
}

// The order is left, right, top, bottom, unlike HostInsets, which has top second. Values are
// stored as given, without clamping.
void host_window_set_view_margins(HostWindowHandle& handle, int32_t left, int32_t right,
                                  int32_t top, int32_t bottom) {
  if (!handle.window) return;
  int32_t* m = handle.window->view_margins;
  m[0] = left;
  m[1] = right;
  m[2] = top;
  m[3] = bottom;
}

void host_window_set_portrait_top_anchor(HostWindowHandle& handle, bool on) {
  if (handle.window) handle.window->portrait_top_anchor = on;
}

void host_window_set_overlay_hook(HostWindowHandle& handle, HostOverlayHook hook) {
  if (handle.window) handle.window->overlay_hook = std::move(hook);
}

// Replaces the whole source, including members left empty. The poll tests each member before
// calling it, so an empty one counts as no input.
void host_window_set_input_source(HostWindowHandle& handle, HostInputSource source) {
  if (handle.window) handle.window->input = std::move(source);
}

}  // namespace velmora
