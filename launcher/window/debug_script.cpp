// The launcher's debug script (see debug_script.h).
#include "launcher/window/debug_script.h"

#include <SDL_opengl.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/env.h"
#include "launcher/window/imgui_compat.h"
#include "common/text.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/play_readiness.h"
#include "launcher/window/platform_window.h"

namespace {

// Plays a list of commands against the launcher window. Loading copies the text into the script
// and cuts it in place at the semicolons; debug_script_step then runs at most one command per
// call. Clicks, wheel turns, keys and text enter through the SDL event queue as real input does,
// while view, player, capture and quit commands act on the model. Wheel and wait commands leave
// counters in the script, which later steps use up before taking another command. The screenshot
// and the window list are written from the current frame.
bool take_prefix(const char* command, const char* prefix, const char** rest) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(command, prefix, n) != 0) return false;
  *rest = command + n;
  return true;
}

void set_view(LauncherModel* model, const char* name) {
  struct Row {
    const char* name;
    int32_t view;
  };
  // Names must match exactly; one that is not in this table leaves the view unchanged and prints
  // nothing.
  static constexpr Row kViews[] = {
      {"dashboard", kViewDashboard},   {"settings", kViewSettings},
      {"controller", kViewControllerConfig}, {"assist_tools", kViewAssistTools},
      {"credits", kViewCredits},       {"netplay", kViewLobbyBrowser},
      {"lobby", kViewLobbyRoom},       {"netplay_mode", kViewOnlineMode},
      {"mods", kViewMods}};
  for (const Row& row : kViews)
    if (std::strcmp(name, row.name) == 0) model_set_view(model, row.view);
}

// Sends a complete left click at window coordinates: pointer warp, motion, button down, button up.
// The motion goes first so that the interface already has the pointer over the target when the
// press arrives, and the warp keeps the real pointer in agreement with the events.
void push_click(LauncherPlatform* platform, int x, int y) {
  SDL_Window* window = platform->window;
  if (!window) return;
  SDL_WarpMouseInWindow(window, x, y);
  const Uint32 id = SDL_GetWindowID(window);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = id;
  motion.motion.x = x;
  motion.motion.y = y;
  SDL_PushEvent(&motion);
  for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
    SDL_Event button{};
    button.type = type;
    button.button.windowID = id;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    button.button.clicks = 1;
    button.button.x = x;
    button.button.y = y;
    SDL_PushEvent(&button);
  }
}

// The pointer moved to (x, y).
void move_pointer(LauncherPlatform* platform, int x, int y) {
  SDL_Window* window = platform->window;
  if (!window) return;
  SDL_WarpMouseInWindow(window, x, y);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = SDL_GetWindowID(window);
  motion.motion.x = x;
  motion.motion.y = y;
  SDL_PushEvent(&motion);
}

// One event per notch (negative: down): the interface reads each wheel event as one step.
void push_wheel(LauncherPlatform* platform, int notches) {
  if (!platform->window) return;
  // A count of -3 pushes three events with y = -1, and 0 pushes none.
  for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(platform->window);
    wheel.wheel.y = notches > 0 ? 1 : -1;
    // The whole and the precise field carry the same step, so a handler may read either.
    wheel.wheel.preciseY = float(wheel.wheel.y);
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&wheel);
  }
}

void push_text(DebugScript& script, const char* text) {
  common::copy_text(script.text_input, sizeof script.text_input, text);
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // SDL's text event holds 32 bytes, so 31 are left beside the terminator; the copy in the script
  // may be longer.
  common::copy_text(event.text.text, sizeof event.text.text, script.text_input, 31);
  SDL_PushEvent(&event);
}

// Tries the prefixes in turn; rest then points at the argument behind the matching one. Integers
// read with atoi become 0 when missing or unreadable, so "player:" selects player 0.
void run_command(LauncherPlatform* platform, LauncherModel* model, const char* command) {
  const char* rest = nullptr;
  if (take_prefix(command, "view:", &rest)) {
    set_view(model, rest);
  } else if (take_prefix(command, "player:", &rest)) {
    const int n = std::atoi(rest);
    // Clamped to 0..7: -2 becomes 0 and 12 becomes 7.
    model->current_player = n < 0 ? 0 : (n > 7 ? 7 : n);
  } else if (take_prefix(command, "capbtn:", &rest)) {
    model_begin_key_capture(model, std::atoi(rest));
  } else if (take_prefix(command, "caphk:", &rest)) {
    model_begin_hotkey_capture(model, std::atoi(rest));
  } else if (take_prefix(command, "size:", &rest)) {
    // atoi stops at the "x", so "size:1280x720" gives w = 1280 and h = 720. Without an "x" the
    // height stays 0 and nothing is resized.
    const int w = std::atoi(rest);
    const char* x = std::strchr(rest, 'x');
    const int h = x ? std::atoi(x + 1) : 0;
    if (w > 0 && h > 0 && platform->window) {
      SDL_SetWindowSize(platform->window, w, h);
      platform_ui_scale(platform);
    }
  } else if (take_prefix(command, "click:", &rest)) {
    // The casts drop a fraction, and without a comma y is 0.
    const char* comma = std::strchr(rest, ',');
    push_click(platform, static_cast<int>(common::atof_c(rest)),
               comma ? static_cast<int>(common::atof_c(comma + 1)) : 0);
  } else if (take_prefix(command, "wheel:", &rest)) {
    const char* comma = std::strchr(rest, ',');
    const char* second = comma ? std::strchr(comma + 1, ',') : nullptr;
    move_pointer(platform, static_cast<int>(common::atof_c(rest)),
                 comma ? static_cast<int>(common::atof_c(comma + 1)) : 0);
    // For "wheel:200,300,-3" the pointer moves now and -3 is stored for the next step, by which
    // time the interface can have seen what lies under the pointer. Without a second comma only
    // the pointer moves.
    model->window.script.wheel_notches = second ? std::atoi(second + 1) : 0;
  } else if (take_prefix(command, "key:", &rest)) {
    const SDL_Keycode key =
        std::strcmp(rest, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(rest);
    if (key != SDLK_UNKNOWN) debug_push_key(key);
    else std::fprintf(stderr, "[dbg] unknown key: %s\n", rest);
  } else if (take_prefix(command, "text:", &rest)) {
    push_text(model->window.script, rest);
  } else if (take_prefix(command, "wait:", &rest)) {
    const int n = std::atoi(rest);
    // "wait:3" makes the next three steps count down and return; the fourth runs the following
    // command.
    model->window.script.wait_frames = n > 0 ? n : 0;
  } else if (take_prefix(command, "shot:", &rest)) {
    // Takes the drawable size, which is in framebuffer pixels and can differ from the window size
    // on scaled displays.
    debug_screenshot(rest, platform->drawable_width, platform->drawable_height);
  } else if (take_prefix(command, "rects:", &rest)) {
    debug_write_rects(rest);
  } else if (std::strcmp(command, "quit") == 0) {
    model->exit_request = kExitQuit;
  } else {
    std::fprintf(stderr, "[dbg] unknown command: %s\n", command);
  }
}

}  // namespace

// Any earlier script is wiped first, including its position and counters. For "view:mods; wait:2;"
// the stored offsets are 0 and 11 and the count is 2: the blank is skipped and the empty rest
// after the last semicolon takes no slot.
void debug_script_load_text(DebugScript* script, const char* text) {
  if (!script) return;
  DebugScript& s = *script;
  s = DebugScript{};
  if (!text || !*text) return;
  common::copy_text(s.text, sizeof s.text, text, kDebugScriptMaxChars);
  char* cursor = s.text;
  while (*cursor && s.count < kDebugScriptMaxCommands) {
    char* end = std::strchr(cursor, ';');
    // Each semicolon becomes a terminator, so every command is a C string of its own and an
    // argument cannot contain a semicolon.
    if (end) *end = '\0';
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    // Offsets are stored instead of pointers, so they stay right when the struct is copied.
    if (*cursor) s.command_at[s.count++] = int32_t(cursor - s.text);
    if (!end) break;
    cursor = end + 1;
  }
  s.active = s.count > 0;
  if (s.active) std::fprintf(stderr, "[dbg] script: %d commands\n", s.count);
}

void debug_script_load(DebugScript* script) {
  const std::optional<std::string> text = common::env_get("ZPH_SCRIPT");
  debug_script_load_text(script, text ? text->c_str() : nullptr);
}

// Each call does one thing: send the pending wheel turn, count down a wait, ask to quit, or run a
// command. The order matters, as a command must not start before the effects of the one before it
// are worked off.
void debug_script_step(LauncherPlatform* platform, LauncherModel* model) {
  if (!platform || !model) return;
  DebugScript& s = model->window.script;
  if (!s.active || model->exit_request != kExitNone) return;
  if (s.wheel_notches != 0) {
    push_wheel(platform, s.wheel_notches);
    s.wheel_notches = 0;
    return;
  }
  if (s.wait_frames > 0) {
    --s.wait_frames;
    return;
  }
  // Reached one step after the last command at the earliest, so a closing wheel turn or wait is
  // still carried out before the quit.
  if (s.next >= s.count) {
    model->exit_request = kExitQuit;
    return;
  }
  run_command(platform, model, s.text + s.command_at[s.next++]);
}

bool debug_screenshot(const char* path, int32_t width, int32_t height) {
  const char* shown = path ? path : "";
  if (width <= 0 || height <= 0 || !path || !*path) {
    std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", shown);
    return false;
  }
  std::vector<uint8_t> rgba, rgb;
  try {
    // Widened to size_t before multiplying, so a large picture does not overflow 32-bit
    // arithmetic.
    rgba.resize(size_t(width) * size_t(height) * 4);
    rgb.resize(size_t(width) * size_t(height) * 3);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", shown);
    return false;
  }
  // Rows are read without padding, to match the exact size of rgba.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL rows run bottom to top; the picture is written top to bottom.
  for (int32_t y = 0; y < height; ++y) {
    // With a height of 720, output row 0 comes from source row 719.
    const uint8_t* src = rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
    uint8_t* dst = rgb.data() + size_t(y) * size_t(width) * 3;
    for (int32_t x = 0; x < width; ++x) {
      // Alpha is left out, since what the framebuffer holds there could make the picture partly
      // transparent.
      dst[x * 3 + 0] = src[x * 4 + 0];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
  if (!stbi_write_png(path, width, height, 3, rgb.data(), width * 3)) {
    std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", shown);
    return false;
  }
  std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", shown, width, height);
  return true;
}

bool debug_write_rects(const char* path) {
  const char* shown = path ? path : "";
  // A null or empty path leaves file null and so takes the same failure branch as a file that
  // cannot be opened.
  std::FILE* file = path && *path ? std::fopen(path, "w") : nullptr;
  if (!file) {
    std::fprintf(stderr, "[dbg] rects FAILED -> %s\n", shown);
    return false;
  }
  // In the screenshot's pixels: the framebuffer scale turns window units into pixels.
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  // A scale that is zero or negative counts as 1, so the output then stays in window units.
  const float sx = scale.x > 0.0f ? scale.x : 1.0f;
  const float sy = scale.y > 0.0f ? scale.y : 1.0f;
  ImGuiContext& g = *GImGui;
  // ImGui's own list also holds child windows and popups, so these get lines of their own.
  for (ImGuiWindow* w : g.Windows) {
    if (!w->Active || w->Hidden) continue;
    // Tables report their columns' full width as the ideal extent, clipped or not.
    const float content = w->DC.CursorMaxPos.x > w->DC.IdealMaxPos.x ? w->DC.CursorMaxPos.x
                                                                      : w->DC.IdealMaxPos.x;
    // Edges are cut to whole pixels while the content extent is rounded: at scale 1, 100.6 prints
    // as 100 for an edge and 101 for the content.
    std::fprintf(file, "%s\t%d %d %d %d %d %d %d %d %d\n", w->Name, int(w->Pos.x * sx),
                 int(w->Pos.y * sy), int((w->Pos.x + w->Size.x) * sx),
                 int((w->Pos.y + w->Size.y) * sy), int(w->WorkRect.Max.x * sx),
                 int(content * sx + 0.5f), int(w->WindowPadding.x * sx), int(w->Scroll.y * sy),
                 int(w->ScrollMax.y * sy));
  }
  // Buffered output may fail only when it is flushed, so the result of closing decides success.
  const bool ok = std::fclose(file) == 0;
  std::fprintf(stderr, "[dbg] rects %s-> %s\n", ok ? "" : "FAILED ", shown);
  return ok;
}

void debug_push_key(SDL_Keycode key) {
  for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    // The scancode is looked up from the keycode, so handlers that read either one see the same
    // key.
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
  }
}

bool debug_script_active(const DebugScript* script) { return script && script->active; }
int32_t debug_script_command_count(const DebugScript* script) {
  return script ? script->count : 0;
}
