// run_window_drawing and backend_run: the launcher window and its frame loop (see run_loop.h).
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "common/env.h"
#include "common/text.h"
#include "launcher/bindings/bind_capture.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/console_profiles.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/model_init.h"
#include "launcher/launcher_storage.h"
#include "launcher/mods/mod_ops.h"
#include "launcher/online/moderation.h"
#include "launcher/pickers.h"
#include "launcher/play_readiness.h"
#include "launcher/rom_patch.h"
#include "launcher/window/boot_timing.h"
#include "launcher/window/debug_script.h"
#include "launcher/window/emoji_raster.h"
#include "launcher/window/emoji_text.h"
#include "launcher/window/fonts.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/bindings/snes_controller.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/window/gamepads.h"
#include "launcher/bindings/snes_config.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/run_loop.h"
#include "launcher/window/textures.h"
#include "launcher/window/ui_kit.h"

namespace {

// The paths are resolved once in open_backend and kept, because keep_fonts needs them again at
// each atlas rebuild.
struct FontPaths {
  std::string ui, jp, symbols, emoji;
};

std::string asset(const std::string& relative) { return assets_resolve_path(relative.c_str()); }

// Needs the window's GL context current. A name from the offer or the console profile wins over
// the default image; slots with no image for this console stay as the reset left them.
void load_textures(LauncherModel* model) {
  LauncherTextureSet& t = model->window.textures;
  t = LauncherTextureSet{};
  const ConsoleProfile* profile = model->profile;
  const char* boxart =
      model->offer.boxart_path ? model->offer.boxart_path : "assets/img/boxart.tga";
  t.boxart = texture_load(asset(boxart).c_str());
  const std::string pad = asset(std::string("assets/img/") +
                                ((profile && profile->pad_image) ? profile->pad_image : "pad.tga"));
  // An image with an alpha channel is loaded as it is; one without goes through the keyed loader.
  t.pad = tga_has_alpha(pad.c_str()) ? texture_load(pad.c_str()) : texture_load_keyed(pad.c_str(), 24);
  if (profile && profile->pad_image_analog)
    t.pad_analog = texture_load(asset(std::string("assets/img/") + profile->pad_image_analog).c_str());
  if (profile && profile->pad_image_digital)
    t.pad_digital =
        texture_load(asset(std::string("assets/img/") + profile->pad_image_digital).c_str());
  const char* brand = (profile && profile->brand_image) ? profile->brand_image : "brand_mark.tga";
  // A profile without a brand image gets the default mark, while an empty name means no mark at
  // all.
  if (brand[0]) t.brand = texture_load(asset(std::string("assets/img/") + brand).c_str());
  if (profile && profile->wordmark_image && profile->wordmark_image[0])
    t.wordmark = texture_load(asset(std::string("assets/img/") + profile->wordmark_image).c_str());
  // The cartridge and empty-slot images are loaded just for models that have pak slots.
  if (model_pak_slot_count(model) > 0) {
    static constexpr const char* kCarts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga",
                                              "cart_yellow.tga", "cart_green.tga"};
    for (int i = 0; i < 5; ++i)
      t.carts[i] = texture_load(asset(std::string("assets/img/") + kCarts[i]).c_str());
    t.tpak_empty = texture_load(asset("assets/img/tpak_empty.tga").c_str());
  }
  static constexpr const char* kVerdicts[4] = {"verdict_ok.tga", "verdict_warn.tga",
                                               "verdict_bad.tga", "verdict_none.tga"};
  for (int i = 0; i < 4; ++i)
    t.verdict[i] = texture_load(asset(std::string("assets/img/") + kVerdicts[i]).c_str());
  t.memcard = texture_load(asset("assets/img/memcard.tga").c_str());
}

// The list names the fields load_textures can fill, including those it skipped for this console. A
// texture added there must be added here too, and this must run while the GL context exists.
void delete_textures(LauncherModel* model) {
  LauncherTextureSet& t = model->window.textures;
  for (LauncherTexture* texture :
       {&t.boxart, &t.pad, &t.pad_analog, &t.pad_digital, &t.brand, &t.wordmark, &t.carts[0],
        &t.carts[1], &t.carts[2], &t.carts[3], &t.carts[4], &t.tpak_empty, &t.verdict[0],
        &t.verdict[1], &t.verdict[2], &t.verdict[3], &t.memcard})
    texture_delete(texture);
}

// Text that is not a number reads as 0, and a negative number is turned into 0, so both mean no
// limit.
int32_t smoke_frame_limit() {
  const std::optional<std::string> text = common::env_get("ZPH_SMOKE_FRAMES");
  const int n = text ? std::atoi(text->c_str()) : 0;
  return n > 0 ? n : 0;
}

// Where the loop last saw the pointer, in logical pixels, from the window's own events.
struct PointerTrack {
  bool known = false;
  // True from a motion or button event until take_events starts the next frame; it lets the
  // event's position win over the system pointer.
  bool moved_this_frame = false;
  float x = 0.0f, y = 0.0f;
};

// Button events carry a position too, so a click that comes without any motion still places the
// pointer. Leaving the window makes the position unknown, and fix_display_and_pointer then stops
// using it.
void track_pointer(PointerTrack& pointer, const SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION) {
    pointer = PointerTrack{true, true, float(e.motion.x), float(e.motion.y)};
  } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    pointer = PointerTrack{true, true, float(e.button.x), float(e.button.y)};
  } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE) {
    pointer.known = false;
  }
}

void handle_event(LauncherPlatform* platform, LauncherModel* model, SDL_Event& e,
                  FrameTaps& taps, SDL_Event* held, int& held_count, PointerTrack& pointer) {
  // Scaling comes first, so the tracker, the capture and Dear ImGui all see logical pixels.
  if (platform->pointer_ratio != 1.0f) launcher_scale_pointer_event(&e, platform->pointer_ratio);
  // Noted before the capture gets its turn, so a running capture cannot swallow a request to
  // close.
  if (e.type == SDL_QUIT || e.type == kLauncherCloseEvent) platform->close_requested = 1;
  // A pad counts as used for navigation once any of its buttons was pressed in this run.
  if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN)
    model->window.gamepad_used = true;
  track_pointer(pointer, e);
  // A running capture takes the event before the user interface sees it.
  if (bind_capture_event(model, e)) return;
  // When the buffer is full, the key-up goes straight to Dear ImGui instead of being dropped. The
  // limit must match the size of LoopState::held.
  if (frame_taps_hold(&taps, e) && held_count < 64) {
    held[held_count++] = e;
    return;
  }
  ImGui_ImplSDL2_ProcessEvent(&e);
}

// The sign picks the half of the axis, and what lies past the dead zone is spread over 0 to 1. A
// value of -20000 with sign -1 gives 12000 / 24767, about 0.48, and with sign 1 it gives 0.
float stick_past_dead_zone(int32_t value, int32_t sign) {
  constexpr float kDeadZone = 8000.0f;
  const float v = float(value) * float(sign);
  if (v <= kDeadZone) return 0.0f;
  const float n = (v - kDeadZone) / (32767.0f - kDeadZone);
  // An axis reaches -32768, one step past 32767, which would come out just above 1.
  return n > 1.0f ? 1.0f : n;
}

// Navigation inputs merged over every open pad.
compat::PadNavState pad_nav_state(const LauncherModel* model) {
  compat::PadNavState s{};
  const uint32_t held = model->window.pad_buttons_held;
  // Bit n of the mask stands for SDL button number n.
  auto down = [&](SDL_GameControllerButton b) { return (held & (1u << b)) != 0; };
  s.a = down(SDL_CONTROLLER_BUTTON_A);
  s.b = down(SDL_CONTROLLER_BUTTON_B);
  s.x = down(SDL_CONTROLLER_BUTTON_X);
  s.y = down(SDL_CONTROLLER_BUTTON_Y);
  s.left_shoulder = down(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  s.right_shoulder = down(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  s.dpad_up = down(SDL_CONTROLLER_BUTTON_DPAD_UP);
  s.dpad_down = down(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  s.dpad_left = down(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  s.dpad_right = down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  for (const LauncherGamepadSlot& slot : g_gamepad_slots) {
    if (!slot.controller) continue;
    const int32_t lx = SDL_GameControllerGetAxis(slot.controller, SDL_CONTROLLER_AXIS_LEFTX);
    const int32_t ly = SDL_GameControllerGetAxis(slot.controller, SDL_CONTROLLER_AXIS_LEFTY);
    // Keeps the strongest push of all pads, so a resting pad does not cancel the one in use.
    auto raise = [](float& target, float v) { target = v > target ? v : target; };
    raise(s.stick_left, stick_past_dead_zone(lx, -1));
    raise(s.stick_right, stick_past_dead_zone(lx, 1));
    // SDL's vertical axis grows downwards, so up is the negative half.
    raise(s.stick_up, stick_past_dead_zone(ly, -1));
    raise(s.stick_down, stick_past_dead_zone(ly, 1));
  }
  return s;
}

// While this holds, new_backend_frame keeps the pads from navigating, so a button pressed to be
// bound does not also move through the page.
bool capture_running(const LauncherModel* m) {
  return m->capture_mode != kCaptureNone || m->auto_map;
}

// Dear ImGui's SDL back-end frame, with gamepad navigation from the launcher's own pads.
void new_backend_frame(LauncherModel* model) {
  ImGuiIO& io = ImGui::GetIO();
  // Cleared before the back-end's frame so that it does not read the pads itself; the flag comes
  // back below once the launcher feeds its own merged state.
  io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
  ImGui_ImplSDL2_NewFrame();
  if (!capture_running(model) && model->window.gamepad_used) {
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    compat::feed_gamepad_nav(io, pad_nav_state(model));
  } else {
    io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
  }
}

// Names the video drivers, compared by prefix, on which SDL can tell the pointer's place on the
// whole desktop. On others, Wayland for one, the positions from window events stand.
bool driver_has_global_mouse() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  for (const char* name : {"windows", "cocoa", "x11", "DIVE", "VMAN"})
    if (std::strncmp(driver, name, std::strlen(name)) == 0) return true;
  return false;
}

// Must run between the SDL back-end's frame, which sets the display size in window pixels, and
// ImGui::NewFrame, which reads it.
void fix_display_and_pointer(const LauncherPlatform* platform, const PointerTrack& pointer) {
  ImGuiIO& io = ImGui::GetIO();
  const float ratio = platform->pointer_ratio;
  if (ratio != 1.0f && platform->logical_width > 0 && platform->logical_height > 0) {
    if (SDL_GetWindowFlags(platform->window) & SDL_WINDOW_MINIMIZED) {
      // A zero display size gives a minimized window nothing to draw.
      io.DisplaySize = ImVec2(0, 0);
    } else {
      io.DisplaySize = ImVec2(float(platform->logical_width), float(platform->logical_height));
      // Brings logical pixels back to drawable ones when rendering: 1100 at a scale of 1.5 fills
      // 1650.
      io.DisplayFramebufferScale = ImVec2(platform->ui_scale, platform->ui_scale);
    }
    if (driver_has_global_mouse() && SDL_GetKeyboardFocus() == platform->window) {
      int gx = 0, gy = 0, wx = 0, wy = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      SDL_GetWindowPosition(platform->window, &wx, &wy);
      // From desktop to window to logical pixels: pointer at 900, window at 300 and a ratio of 1.5
      // give 400.
      compat::set_mouse_pos(io, float(gx - wx) / ratio, float(gy - wy) / ratio);
    }
  }
  // The window's own events win: the back-end reads the system pointer only while the
  // window is hovered or focused, which a scripted or hidden window never is.
  if (pointer.known && (pointer.moved_this_frame || !compat::mouse_pos_known(io)))
    compat::set_mouse_pos(io, pointer.x, pointer.y);
}

void render(const LauncherPlatform* platform, const UiTheme& theme) {
  // The viewport is in drawable pixels, not in the logical ones the pages use.
  glViewport(0, 0, platform->drawable_width, platform->drawable_height);
  glClearColor(theme.window_bg.r, theme.window_bg.g, theme.window_bg.b, theme.window_bg.a);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// Gives a run that ended without a choice, by a closed window or the frame limit, its exit
// request. A choice the player already made is kept.
void finish_exit(LauncherPlatform* platform, LauncherModel* model) {
  if (!platform->close_requested || model->exit_request != kExitNone) return;
  if (model->offer.in_game) {
    // Closing the window resumes the running game.
    const ModOps* mods = model->mod_ops;
    // A result of 0 counts as failure; it is reported, but the game resumes all the same.
    if (mods && mods->apply_for_play &&
        mods->apply_for_play(mods->user_data, model_play_media_path(model)) == 0)
      mods_report_failure(model);
    model->exit_request = kExitPlay;
  } else {
    model->exit_request = kExitQuit;
  }
}

}  // namespace

void launcher_scale_pointer_event(SDL_Event* event, float pointer_ratio) {
  // The negated test also turns away a ratio that is not a number, besides zero and negative ones.
  if (!event || !(pointer_ratio > 0.0f) || pointer_ratio == 1.0f) return;
  // Truncates towards zero: 301 at a ratio of 1.5 becomes 200.
  auto scale = [&](Sint32& v) { v = static_cast<Sint32>(float(v) / pointer_ratio); };
  if (event->type == SDL_MOUSEMOTION) {
    scale(event->motion.x);
    scale(event->motion.y);
    scale(event->motion.xrel);
    scale(event->motion.yrel);
  } else if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) {
    scale(event->button.x);
    scale(event->button.y);
  }
}

void frame_taps_begin(FrameTaps* taps) {
  if (taps) std::memset(taps->down, 0, sizeof taps->down);
}

bool frame_taps_hold(FrameTaps* taps, const SDL_Event& event) {
  // Dear ImGui versions with an input queue spread a quick tap over two frames themselves, so
  // nothing needs holding back.
  if (compat::kHasInputQueue || !taps) return false;
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
  const int code = event.key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return false;
  if (event.type == SDL_KEYDOWN) {
    taps->down[code] = 1;
    return false;
  }
  // A key-up is held just when its key-down came in the same frame. A key pressed in an earlier
  // frame has no mark here, and its release passes at once.
  return taps->down[code] != 0;
}

// The flag sheet for country flags and the moderation list, both beside the executable.
// Loading the list writes nothing; the file appears only when the player changes it.
static void load_online_assets(LauncherModel* model) {
  // A missing sheet is logged and the launcher carries on.
  if (!emoji_load_flag_sheet(asset("assets/img/flags.png").c_str())) {
    std::fprintf(stderr,
                 "[hkt] no flag sheet at assets/img/flags.png; flags fall back to the emoji "
                 "provider\n");
  }
  moderation_load(&model->moderation, assets_resolve_path(nullptr).c_str());
}

Uint32 launcher_frame_wait_ms(const FrameActivity& a) {
  // The settling frames wait 16 ms at most, so 30 of them keep the full rate for about half a
  // second after the last event.
  if (a.capture || a.job || a.scripted || a.text_input || a.mouse_down ||
      a.frames_since_input < kSettleFrames)
    return kFrameWaitMs;
  return a.online ? kOnlineWaitMs : kIdleWaitMs;
}

namespace {

// What the loop keeps from one frame to the next.
struct LoopState {
  FontPaths fonts;
  int32_t frame_limit = 0;  // ZPH_SMOKE_FRAMES; 0 none
  bool nav_always = false;  // ZPH_NAV_ALWAYS: the nav cursor stays drawn
  // No real scale is 0, so the first keep_fonts call builds the atlas.
  float fonts_scale = 0.0f;
  int32_t frames = 0;
  // Set after the first presented frame, so the boot marks for fonts and first swap concern the
  // start-up alone.
  bool swapped = false;
  FrameTaps taps{};
  // Holds as many events as handle_event allows for; change both numbers together.
  SDL_Event held[64];  // key-ups held back to the next frame
  int held_count = 0;
  PointerTrack pointer;
  FrameActivity activity;
};

// The Dear ImGui context on the window's GL context, the textures, the online assets, the
// fonts' paths and the debug script.
void open_backend(LauncherPlatform* platform, LauncherModel* model, const UiTheme& theme,
                  LoopState* loop) {
  // The order is fixed by what each step needs: the context before the back-ends, and the
  // back-ends and GL before the textures.
  compat::check_version();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.IniFilename = nullptr;  // the window layout is never saved
  // True when the value begins with 1; an unset variable reads as empty and gives false.
  loop->nav_always = common::env_get("ZPH_NAV_ALWAYS").value_or("").rfind('1', 0) == 0;
  model->window.gamepad_used = false;
  ui_set_theme_in_use(&theme);
  ImGui_ImplSDL2_InitForOpenGL(platform->window, platform->gl_context);
  // The shader version matches the 3.3 core context that platform_open asks for.
  ImGui_ImplOpenGL3_Init("#version 330");
  boot_mark("hkt:imgui_gl_ready");
  load_textures(model);
  boot_mark("hkt:textures_loaded");
  load_online_assets(model);
  loop->fonts = FontPaths{asset("assets/fonts/LatoLatin-Regular.ttf"),
                          asset("assets/fonts/NotoSansJP-Subset.ttf"),
                          asset("assets/fonts/NotoSansSymbols2-Regular.ttf"),
                          asset("assets/fonts/OpenMoji-black-glyf.ttf")};
  debug_script_load(&model->window.script);
  loop->frame_limit = smoke_frame_limit();
}

// A smoke run's frame limit closes the window once reached.
bool frame_limit_reached(LauncherPlatform* platform, const LoopState& loop) {
  if (loop.frame_limit <= 0 || loop.frames < loop.frame_limit) return false;
  // Ends the run like a closed window, so finish_exit gives it an exit request.
  platform->close_requested = 1;
  return true;
}

void note_activity(const LauncherModel* model, LoopState* loop) {
  // Fills in what the model can tell. The text-input and mouse flags were left by draw_and_present
  // from the previous frame.
  FrameActivity& a = loop->activity;
  a.capture = model_capturing_row(model);
  a.job = model->job_running != 0;
  a.scripted = loop->frame_limit > 0 || debug_script_active(&model->window.script);
  a.online = model->view == kViewLobbyBrowser || model->view == kViewLobbyRoom ||
             model->view == kViewOnlineMode || model->view == kViewSignInWait ||
             model->netplay_mode == kNetplayModeOnline;
}

// Replays last frame's held key-ups, then waits for events as long as the activity allows
// and handles every one that is queued.
void take_events(LauncherPlatform* platform, LauncherModel* model, LoopState* loop) {
  frame_taps_begin(&loop->taps);
  // These go straight to Dear ImGui, since the capture and the tap check saw them last frame. The
  // tap marks are cleared first, so each frame judges its own key-downs.
  for (int i = 0; i < loop->held_count; ++i) ImGui_ImplSDL2_ProcessEvent(&loop->held[i]);
  loop->held_count = 0;
  loop->pointer.moved_this_frame = false;
  note_activity(model, loop);
  const Uint32 wait_ms = loop->held_count > 0 ? 0 : launcher_frame_wait_ms(loop->activity);
  // Counted before waiting, so a wait that times out adds one quiet frame; an event sets the count
  // back to 0.
  ++loop->activity.frames_since_input;
  SDL_Event e;
  // Returning on a timeout still lets the loop draw, which is how pages are refreshed without
  // input.
  if (!SDL_WaitEventTimeout(&e, int(wait_ms))) return;
  loop->activity.frames_since_input = 0;
  // Handles the event that ended the wait and then the rest of the queue, so a burst of mouse
  // motion costs one frame, not one each.
  do handle_event(platform, model, e, loop->taps, loop->held, loop->held_count, loop->pointer);
  while (SDL_PollEvent(&e));
}

// The font atlas follows the window's UI scale and new emoji.
void keep_fonts(LauncherPlatform* platform, const UiTheme& theme, LoopState* loop) {
  // Read every frame, so a resize or a move to another display reaches the layout, the pointer
  // ratio and the fonts without an event of its own.
  platform_ui_scale(platform);
  if (platform->ui_scale == loop->fonts_scale && !emoji_atlas_dirty()) return;
  const FontPaths& f = loop->fonts;
  // Rebuilt before the frame begins, because Dear ImGui must not have its atlas changed between
  // NewFrame and Render.
  fonts_build_atlas(&theme, platform->ui_scale, f.ui.c_str(), f.jp.c_str(), f.symbols.c_str(),
                    f.emoji.c_str());
  loop->fonts_scale = platform->ui_scale;
  if (!loop->swapped) boot_mark("hkt:fonts_built");
}

// The connected pads, the consoles' pad records that follow them, and a binding capture.
void poll_pads(LauncherModel* model) {
  // The list comes first, as the steps below read its rows; the capture runs last and so sees this
  // frame's pads.
  model->gamepads.count = gamepad_refresh_list(model->gamepads.rows, kLauncherGamepadCapacity,
                                               model->offer.gyro_sensitivity_option);
  gamepad_frame_update(&model->window);
  bind_sync_pads_psx(model, model->gamepads.rows, model->gamepads.count);
  bind_sync_pads_snes(model, model->gamepads.rows, model->gamepads.count);
  bind_capture_frame_step(model);
}

void draw_and_present(LauncherPlatform* platform, LauncherModel* model, const UiTheme& theme,
                      LauncherFrameFn draw_frame, LoopState* loop) {
  // Both back-ends start their frame, the launcher corrects size and pointer, and then
  // ImGui::NewFrame takes those values in. The pages may draw from there until ImGui::Render.
  ImGui_ImplOpenGL3_NewFrame();
  new_backend_frame(model);
  fix_display_and_pointer(platform, loop->pointer);
  ImGui::NewFrame();
  if (loop->nav_always) compat::keep_nav_cursor_visible();
  draw_frame(model, &theme, platform->logical_width, platform->logical_height);
  // Read after the pages have drawn; the next note_activity round uses both flags to choose the
  // wait.
  loop->activity.text_input = ImGui::GetIO().WantTextInput;
  loop->activity.mouse_down = ImGui::IsAnyMouseDown();
  ImGui::Render();
  render(platform, theme);
  // The script steps after rendering and before the swap, while the finished frame is still in the
  // back buffer.
  debug_script_step(platform, model);
  platform_swap(platform);
  ++loop->frames;
  if (loop->swapped) return;
  loop->swapped = true;
  boot_mark("hkt:first_swap");
}

// The pads closed (the disc console's gamepad players keep theirs in input.ini for the game
// to read), then the textures, the back-ends and the context.
void close_backend(LauncherModel* model) {
  boot_mark("hkt:action_requested");
  // Uses the pad rows, so it comes before the pads are closed and the count is cleared. Leaving by
  // Quit does not commit them.
  if (model->exit_request == kExitPlay || model->exit_request == kExitRestart)
    bind_commit_pads_psx(model, model->gamepads.rows, model->gamepads.count);
  gamepad_close_all();
  model->gamepads.count = 0;
  boot_mark("hkt:input_closed");
  // Textures and the renderer go while the GL context is alive; platform_close deletes it after
  // backend_run returns.
  delete_textures(model);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  // A request still waiting for the built-in browser belongs to this run's model.
  picker_drop_pending();
  boot_mark("hkt:backend_closed");
}

}  // namespace

// A frame runs in a fixed order: events, then sizes and fonts, then pads, then drawing. Events are
// therefore scaled with the ratio of the frame before, while drawing uses the new sizes. The exit
// request is settled after the back-end is closed.
int32_t backend_run(LauncherPlatform* platform, LauncherModel* model, const UiTheme& theme,
                    LauncherFrameFn draw_frame) {
  boot_mark("hkt:backend_run:begin");
  LoopState loop;
  open_backend(platform, model, theme, &loop);
  while (model->exit_request == kExitNone && !platform->close_requested &&
         !frame_limit_reached(platform, loop)) {
    take_events(platform, model, &loop);
    keep_fonts(platform, theme, &loop);
    poll_pads(model);
    draw_and_present(platform, model, theme, draw_frame, &loop);
  }
  close_backend(model);
  finish_exit(platform, model);
  return model->exit_request;
}

// The platform, model and theme live here and outlast the loop that borrows them. A failure before
// the model is built returns with the settings and the output path untouched.
int32_t run_window_drawing(LauncherFrameFn draw_frame, const char* title,
                           LauncherSettings* settings, const LauncherDescriptor* descriptor,
                           const char* base_dir, const char* initial_media_path,
                           char* out_media_path, size_t out_capacity) {
  (void)base_dir;  // the executable's folder comes from the platform layer
  if (picker_selftest()) return kRunWindowFailed;
  boot_mark("hkt:run_window:enter");
  LauncherPlatform platform;
  if (!platform_open(&platform, title ? title : "Launcher", 1100, 880)) return kRunWindowFailed;
  if (descriptor && descriptor->icon_path)
    platform_set_window_icon(&platform, assets_resolve_path(descriptor->icon_path).c_str());
  // The model is large (two settings blocks and the label caches): on the heap.
  auto model = std::make_unique<LauncherModel>();
  // The SUPER NINTENDO host keeps its settings in its own config.ini sections: read before
  // the model is built, and only the keys the user changed written back after.
  snes_config_load(settings, descriptor);
  model_init(model.get(), settings, descriptor, initial_media_path);
  // Taken once the model has its settings and before the pages can change them; snes_config_save
  // compares against it at the end.
  const LauncherSettings snes_snapshot = model->settings;
  model->is_snes = descriptor_is_snes(descriptor) != 0;
  // The capture handler reads the pads this window opens.
  model->bindings.pad_reader = {&gamepad_is_idle, &gamepad_button_mask};
  bind_load_for_console(model.get(), descriptor ? descriptor->config_path : nullptr,
                        descriptor ? descriptor->keybinds_path : nullptr);
  boot_mark("hkt:model+binds_ready");
  UiTheme theme;
  theme_for_system(&theme, descriptor ? descriptor->system_id : nullptr);
  const int32_t choice = backend_run(&platform, model.get(), theme, draw_frame);
  platform_close(&platform);
  boot_mark("hkt:platform_closed");
  // The settings go back to the caller on Quit as well, so changes made in the pages are kept.
  model_store_settings(model.get(), settings);
  if (settings) snes_config_save(settings, &snes_snapshot, descriptor);
  if (choice != kExitPlay && choice != kExitRestart) {
    // A player who quits joins no match, so the match record handed to the host is cleared.
    if (settings) std::memset(settings->netplay_match, 0, sizeof settings->netplay_match);
    return kRunWindowQuit;
  }
  if (out_media_path && out_capacity > 0) {
    const char* play = model_play_media_path(model.get());
    // The model's path comes first, then the path the caller passed in, and an empty string when
    // there is neither.
    const char* chosen = (play && play[0]) ? play : (initial_media_path ? initial_media_path : "");
    common::copy_text(out_media_path, out_capacity, chosen);
  }
  return choice == kExitRestart ? kRunWindowRestart : kRunWindowPlay;
}
