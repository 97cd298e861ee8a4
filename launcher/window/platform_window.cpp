// The launcher's SDL window and GL context (see platform_window.h).
#include "launcher/window/platform_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "common/text.h"
#include "launcher/window/boot_timing.h"
#include "launcher/window/textures.h"

namespace {

// The window keeps this margin from the usable bounds (logical pixels per side pair).
constexpr int32_t kBoundsMargin = 64;
// Below these sizes the launcher's pages no longer fit; a shrunk window keeps them when the
// display has room for them.
constexpr int32_t kMinHeight = 600;
constexpr int32_t kMinWidth = 820;

// The variable must read as two positive numbers such as "1280x720", which gives {0, 0, 1280,
// 720}. On any other text the function returns false with out untouched, so callers go on to ask
// SDL.
bool forced_usable_bounds(SDL_Rect* out) {
  const std::optional<std::string> text = common::env_get("ZPH_FORCE_USABLE_BOUNDS");
  int w = 0, h = 0;
  if (!text || std::sscanf(text->c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return false;
  *out = SDL_Rect{0, 0, w, h};
  return true;
}

}  // namespace

// Zero stands for "not forced", so callers test for a result above 0. "1.5" gives 1.5, while "1"
// and "5" fall outside the range and give 0.
float platform_forced_scale() {
  const std::optional<std::string> text = common::env_get("ZPH_FORCE_SCALE");
  if (!text) return 0.0f;
  const double v = common::atof_c(text->c_str());
  return (v > 1.0 && v <= 4.0) ? static_cast<float>(v) : 0.0f;
}

// Shrinks by one factor for both axes, taken from the tighter one. 1100 x 880 in bounds of 1280 x
// 724 leaves 1216 x 660 of room; the height gives 0.75, so the result is 825 x 660. A size that
// already fits is left alone.
void platform_fit_to_bounds(int32_t bound_width, int32_t bound_height, int32_t* width,
                            int32_t* height) {
  // Bounds of 64 or less on either axis leave no room after the margin, so the requested size
  // stands.
  if (bound_width < kBoundsMargin + 1 || bound_height < kBoundsMargin + 1) return;
  const int32_t a = bound_width - kBoundsMargin;
  const int32_t b = bound_height - kBoundsMargin;
  if (*width <= a && *height <= b) return;
  const double sa = double(a) / *width;
  const double sb = double(b) / *height;
  const double s = sa < sb ? sa : sb;
  // A negative size makes the factor negative; the size is then left as it came.
  if (!(s > 0.0 && s < 1.0)) return;
  int32_t h = static_cast<int32_t>(*height * s);
  // The lift needs bounds that hold the minimum plus the margin, so a lifted value still fits. In
  // 1280 x 614 the factor is 0.625: the height stays 550 because 614 is below 664, but the width
  // goes from 687 to 820, and the proportions change.
  if (bound_height >= kMinHeight + kBoundsMargin && h < kMinHeight) h = kMinHeight;
  int32_t w = static_cast<int32_t>(*width * s);
  if (bound_width >= kMinWidth + kBoundsMargin && w < kMinWidth) w = kMinWidth;
  *width = w < a ? w : a;
  *height = h < b ? h : b;
}

// Runs before the window exists, so it can ask about display 0 alone; platform_fit_window later
// fits again on the display the window landed on. A failed query leaves the requested size.
void platform_usable_bounds(int32_t* width, int32_t* height) {
  if (!width || !height || *width <= 0 || *height <= 0) return;
  SDL_Rect bounds;
  if (!forced_usable_bounds(&bounds) && SDL_GetDisplayUsableBounds(0, &bounds) != 0) return;
  platform_fit_to_bounds(bounds.w, bounds.h, width, height);
}

// Takes the scale from the drawable-to-window ratio, or from the display's DPI when that ratio
// shows no scaling, then lets a forced scale replace either. The logical size and pointer ratio
// follow from who does the scaling: SDL or the launcher.
void platform_ui_scale(LauncherPlatform* platform) {
  if (!platform || !platform->window) return;
  LauncherPlatform& p = *platform;
  int w = 0, h = 0;
  SDL_GetWindowSize(p.window, &w, &h);
  SDL_GL_GetDrawableSize(p.window, &p.drawable_width, &p.drawable_height);
  float r = (w > 0 && p.drawable_width > 0) ? float(p.drawable_width) / float(w) : 1.0f;
  // A ratio of about 1 means SDL does not scale the window, so the DPI decides: 144 / 96 gives
  // 1.5. A DPI below 96 does not shrink the interface, since the larger value is kept.
  if (r <= 1.001f) {
    float dpi = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(p.window);
    if (display >= 0 && SDL_GetDisplayDPI(display, nullptr, &dpi, nullptr) == 0 && dpi > 0.0f) {
      const float by_dpi = dpi / 96.0f;
      if (by_dpi > r) r = by_dpi;
    }
  }
  if (!(r > 0.0f)) r = 1.0f;
  const float forced = platform_forced_scale();
  if (forced > 0.0f) r = forced;
  p.logical_width = w;
  p.logical_height = h;
  p.pointer_ratio = 1.0f;
  p.ui_scale = r;
  // With the drawable as wide as the window, the launcher scales itself: 1650 pixels at 1.5 lay
  // out as 1100 logical ones. When SDL scales, say a drawable of 2200 for a window of 1100, the
  // logical size stays the window's 1100 and the pointer ratio stays 1.
  if (r > 1.0f && w > 0 && (p.drawable_width == w || forced > 0.0f)) {
    p.logical_width = static_cast<int32_t>(p.drawable_width / r);
    p.logical_height = static_cast<int32_t>(p.drawable_height / r);
    // Uses the truncated logical width rather than r, so the window's right edge maps exactly to
    // the layout's: 1000 pixels at 1.5 give 666 logical ones and a ratio near 1.5015.
    if (p.logical_width > 0) p.pointer_ratio = float(w) / float(p.logical_width);
  }
}

// The size excludes the borders, which are taken off the free space and added back to the
// position. For 1100 x 880 in 1920 x 1040 with borders of 30 on top and 8 elsewhere, free_x is 402
// and free_y 61, which puts the window at 410, 91.
void platform_resize_centered(SDL_Window* window, const SDL_Rect& bounds, int32_t width,
                              int32_t height, int32_t top, int32_t left, int32_t bottom,
                              int32_t right) {
  SDL_SetWindowSize(window, width, height);
  const int32_t free_x = (bounds.w - width - left - right) / 2;
  const int32_t free_y = (bounds.h - height - top - bottom) / 2;
  // Negative free space counts as 0, so an oversized window starts at the corner of the bounds and
  // its title bar stays in reach.
  SDL_SetWindowPosition(window, bounds.x + left + (free_x > 0 ? free_x : 0),
                        bounds.y + top + (free_y > 0 ? free_y : 0));
}

// Takes the size in logical pixels and turns it into window pixels with pointer_ratio, so
// platform_ui_scale must have run before.
void platform_fit_window(LauncherPlatform* platform, int32_t width, int32_t height) {
  if (!platform || !platform->window || width <= 0 || height <= 0) return;
  SDL_Window* window = platform->window;
  const float x = platform->pointer_ratio > 0.0f ? platform->pointer_ratio : 1.0f;
  SDL_Rect bounds;
  const bool have_bounds =
      forced_usable_bounds(&bounds) ||
      SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0;
  // Without bounds there is nothing to fit to. At ratio 1 the window keeps the size it was created
  // with; otherwise it still has to grow from logical to window pixels.
  if (!have_bounds) {
    if (x != 1.0f) {
      SDL_SetWindowSize(window, int(width * x), int(height * x));
      SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      platform_ui_scale(platform);
    }
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
  // 16 logical pixels on both sides; a ratio of 1.5 gives 2 * 24 = 48.
  const int32_t margin = 2 * static_cast<int32_t>(16.0f * x);
  const int32_t avail_w = bounds.w - margin - left - right;
  const int32_t avail_h = bounds.h - margin - top - bottom;
  const int32_t want_w = static_cast<int32_t>(width * x);
  const int32_t want_h = static_cast<int32_t>(height * x);
  if (avail_w <= 0 || avail_h <= 0 || (want_w <= avail_w && want_h <= avail_h)) {
    platform_resize_centered(window, bounds, want_w, want_h, top, left, bottom, right);
  } else {
    // The axes are cut separately here. The cut size is set before maximizing so that the window
    // has a fitting size to return to when restored.
    platform_resize_centered(window, bounds, want_w < avail_w ? want_w : avail_w,
                             want_h < avail_h ? want_h : avail_h, top, left, bottom, right);
    SDL_MaximizeWindow(window);
  }
  // The resize changed the window and drawable sizes, so the logical size and ratio are worked out
  // again.
  platform_ui_scale(platform);
}

void platform_set_minimum_size(LauncherPlatform* platform) {
  if (!platform || !platform->window) return;
  // The smallest size the fitting rule gives, in window pixels; a display too small for it
  // keeps the size the window opened at as its floor.
  const float x = platform->pointer_ratio > 0.0f ? platform->pointer_ratio : 1.0f;
  int w = 0, h = 0;
  SDL_GetWindowSize(platform->window, &w, &h);
  const int min_w = static_cast<int>(kMinWidth * x), min_h = static_cast<int>(kMinHeight * x);
  // The axes are compared separately: at ratio 1.5 the floor is 1230 x 900, and a window of 1400 x
  // 850 gets 1230 x 850. It reads the current size, so it has to follow platform_fit_window.
  SDL_SetWindowMinimumSize(platform->window, w < min_w ? w : min_w, h < min_h ? h : min_h);
}

bool platform_open(LauncherPlatform* platform, const char* title, int32_t width, int32_t height) {
  if (!platform) return false;
  // Cleared before the first step that can fail, so a false return leaves both pointers null.
  std::memset(platform, 0, sizeof *platform);
  boot_mark("hkt:platform_open:begin");
  SDL_SetMainReady();
  // The DPI hints must be set before SDL_Init. With SDL's own scaling off, window sizes on Windows
  // are real pixels, the case platform_ui_scale handles by scaling the interface itself.
  SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
  SDL_SetHint("SDL_WINDOWS_DPI_SCALING", "0");
  // Default priority lets a value already set by the host or the environment win over these.
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5", "1", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT);
  // Buttons are reported by position, not by the letter printed on them.
  SDL_SetHintWithPriority("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
    std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  SDL_version linked;
  SDL_GetVersion(&linked);
  std::fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", linked.major, linked.minor,
               linked.patch, SDL_GetRevision());
  // SDL reads these attributes when it creates the window and context, so they have to come first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  int32_t fit_w = width, fit_h = height;
  platform_usable_bounds(&fit_w, &fit_h);
  const float forced = platform_forced_scale();
  // A forced scale drops the fitted size: 1100 x 880 at 1.5 asks for 1650 x 1320 even on a smaller
  // display, and platform_fit_window cuts it afterwards.
  if (forced > 0.0f) {
    fit_w = static_cast<int32_t>(width * forced);
    fit_h = static_cast<int32_t>(height * forced);
  }
  const bool hidden = common::env_is_set("ZPH_SCRIPT") && common::env_is_set("ZPH_TEST_HIDDEN");
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (hidden) flags |= SDL_WINDOW_HIDDEN;
  platform->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED,
                                      SDL_WINDOWPOS_CENTERED, fit_w, fit_h, flags);
  if (!platform->window) {
    std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
    SDL_Quit();
    return false;
  }
  platform->gl_context = SDL_GL_CreateContext(platform->window);
  if (!platform->gl_context) {
    std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    // Undoes the steps in reverse and clears the pointer, so the caller gets a closed record.
    SDL_DestroyWindow(platform->window);
    platform->window = nullptr;
    SDL_Quit();
    return false;
  }
  SDL_GL_MakeCurrent(platform->window, platform->gl_context);
  SDL_GL_SetSwapInterval(1);
  if (!hidden) SDL_RaiseWindow(platform->window);
  // The order matters: the scale yields the ratio that the fitting needs, and the minimum is taken
  // from the fitted window.
  platform_ui_scale(platform);
  platform_fit_window(platform, width, height);
  platform_set_minimum_size(platform);
  boot_mark("hkt:platform_open:window+gl_ready");
  return true;
}

void platform_close(LauncherPlatform* platform) {
  if (!platform) return;
  if (platform->gl_context) SDL_GL_DeleteContext(platform->gl_context);
  if (platform->window) SDL_DestroyWindow(platform->window);
  platform->gl_context = nullptr;
  platform->window = nullptr;
  // Keeps a host that opens its own GL window later from inheriting the 3.3 core settings.
  SDL_GL_ResetAttributes();
  SDL_Quit();
}

void platform_swap(LauncherPlatform* platform) {
  if (platform && platform->window) SDL_GL_SwapWindow(platform->window);
}

void platform_set_window_icon(LauncherPlatform* platform, const char* path) {
  if (!platform || !platform->window || !path || !*path) return;
  int32_t w = 0, h = 0;
  uint8_t* pixels = image_load_rgba(path, &w, &h);
  if (!pixels) return;
  // The surface borrows the pixels instead of copying them, so they are freed after it. The masks
  // put red in the lowest byte, which matches RGBA byte order on a little-endian machine.
  SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, w * 4, 0x000000FFu,
                                                  0x0000FF00u, 0x00FF0000u, 0xFF000000u);
  if (surface) {
    SDL_SetWindowIcon(platform->window, surface);
    SDL_FreeSurface(surface);
  }
  image_free(pixels);
}
