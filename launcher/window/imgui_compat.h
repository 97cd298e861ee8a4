// Every difference between the Dear ImGui release the launcher is written for and the one
// Debian ships (1.86) lives here, keyed on IMGUI_VERSION_NUM, so the rest of the launcher
// reads the same against either:
// - version check: IMGUI_CHECKVERSION() instead of comparing a version literal;
// - font density: without ImFontConfig::RasterizerDensity, glyphs are rasterised at
//   size x scale and the font is drawn at 1/scale;
// - characters: ImWchar is 16 bits, so glyph ranges above U+FFFF are left out;
// - input: without the event queue, the SDL back-end reads the OS mouse (only while the
//   window is hovered or focused) and loses a key that goes down and up within one frame,
//   so the run loop sets the mouse position from events after the back-end's NewFrame
//   and holds back the key-up of a same-frame tap;
// - gamepad navigation: the 1.86 back-end opens controller 0 itself every frame (leaking
//   it, and only pad 0), so the loop keeps NavEnableGamepad off around it and fills the
//   navigation inputs from the launcher's own pad slots;
// - the navigation cursor, keyboard focus on an item, auto-height cards, delayed tooltips,
//   key presses and texture ids.
// Include this after imgui.h; only launcher/window and launcher/pages use it.
#pragma once

#include <cstdint>

#include "imgui.h"
#include "imgui_internal.h"

namespace compat {

inline constexpr bool kHasRasterizerDensity = IMGUI_VERSION_NUM >= 19000;
inline constexpr bool kHasInputQueue = IMGUI_VERSION_NUM >= 18700;
inline constexpr uint32_t kMaxCodepoint = IM_UNICODE_CODEPOINT_MAX;

inline void check_version() { IMGUI_CHECKVERSION(); }

// Font density: sets the rasterised size of a font being added at `size` logical pixels.
inline void font_config_density(ImFontConfig& config, float size, float scale) {
#if IMGUI_VERSION_NUM >= 19000
  config.SizePixels = size;
  config.RasterizerDensity = scale;
#else
  config.SizePixels = size * scale;
#endif
}
// After the atlas is built: the fonts draw at their logical size again.
inline void font_finish_density(ImFontAtlas& atlas, float scale) {
#if IMGUI_VERSION_NUM >= 19000
  (void)atlas;
  (void)scale;
#else
  for (ImFont* font : atlas.Fonts) font->Scale = 1.0f / scale;
#endif
}

// Texture ids are GL texture names.
inline ImTextureID texture_id(uint32_t gl_name) {
  return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(gl_name));
}

// The mouse position in logical pixels, from the launcher's own events.
inline void set_mouse_pos(ImGuiIO& io, float x, float y) {
#if IMGUI_VERSION_NUM >= 18700
  io.AddMousePosEvent(x, y);
#else
  io.MousePos = ImVec2(x, y);
#endif
}
inline bool mouse_pos_known(const ImGuiIO& io) { return io.MousePos.x > -1e30f; }

// A press (not a repeat) of Backspace; the SDL back-end indexes keys by scancode in 1.86.
inline bool backspace_pressed() {
#if IMGUI_VERSION_NUM >= 18700
  return ImGui::IsKeyPressed(ImGuiKey_Backspace, false);
#else
  return ImGui::IsKeyPressed(ImGui::GetIO().KeyMap[ImGuiKey_Backspace], false);
#endif
}

// A press of Escape, repeats included.
inline bool escape_pressed() {
#if IMGUI_VERSION_NUM >= 18700
  return ImGui::IsKeyPressed(ImGuiKey_Escape, true);
#else
  return ImGui::IsKeyPressed(ImGui::GetIO().KeyMap[ImGuiKey_Escape], true);
#endif
}

// Gamepad navigation from the launcher's pads: face and D-pad buttons and the left stick
// (values 0..1), in SDL game-controller button numbering.
struct PadNavState {
  bool a, b, x, y, left_shoulder, right_shoulder, dpad_up, dpad_down, dpad_left, dpad_right;
  float stick_left, stick_right, stick_up, stick_down;
};
inline void feed_gamepad_nav(ImGuiIO& io, const PadNavState& s) {
#if IMGUI_VERSION_NUM >= 18700
  io.AddKeyEvent(ImGuiKey_GamepadFaceDown, s.a);
  io.AddKeyEvent(ImGuiKey_GamepadFaceRight, s.b);
  io.AddKeyEvent(ImGuiKey_GamepadFaceLeft, s.x);
  io.AddKeyEvent(ImGuiKey_GamepadFaceUp, s.y);
  io.AddKeyEvent(ImGuiKey_GamepadL1, s.left_shoulder);
  io.AddKeyEvent(ImGuiKey_GamepadR1, s.right_shoulder);
  io.AddKeyEvent(ImGuiKey_GamepadDpadUp, s.dpad_up);
  io.AddKeyEvent(ImGuiKey_GamepadDpadDown, s.dpad_down);
  io.AddKeyEvent(ImGuiKey_GamepadDpadLeft, s.dpad_left);
  io.AddKeyEvent(ImGuiKey_GamepadDpadRight, s.dpad_right);
  io.AddKeyAnalogEvent(ImGuiKey_GamepadLStickLeft, s.stick_left > 0, s.stick_left);
  io.AddKeyAnalogEvent(ImGuiKey_GamepadLStickRight, s.stick_right > 0, s.stick_right);
  io.AddKeyAnalogEvent(ImGuiKey_GamepadLStickUp, s.stick_up > 0, s.stick_up);
  io.AddKeyAnalogEvent(ImGuiKey_GamepadLStickDown, s.stick_down > 0, s.stick_down);
#else
  auto set = [&](ImGuiNavInput n, float v) { io.NavInputs[n] = v; };
  set(ImGuiNavInput_Activate, s.a);
  set(ImGuiNavInput_Cancel, s.b);
  set(ImGuiNavInput_Menu, s.x);
  set(ImGuiNavInput_Input, s.y);
  set(ImGuiNavInput_DpadLeft, s.dpad_left);
  set(ImGuiNavInput_DpadRight, s.dpad_right);
  set(ImGuiNavInput_DpadUp, s.dpad_up);
  set(ImGuiNavInput_DpadDown, s.dpad_down);
  set(ImGuiNavInput_FocusPrev, s.left_shoulder);
  set(ImGuiNavInput_FocusNext, s.right_shoulder);
  set(ImGuiNavInput_TweakSlow, s.left_shoulder);
  set(ImGuiNavInput_TweakFast, s.right_shoulder);
  set(ImGuiNavInput_LStickLeft, s.stick_left);
  set(ImGuiNavInput_LStickRight, s.stick_right);
  set(ImGuiNavInput_LStickUp, s.stick_up);
  set(ImGuiNavInput_LStickDown, s.stick_down);
#endif
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
}

// Keeps the keyboard/gamepad navigation cursor visible this frame (call after NewFrame).
inline void keep_nav_cursor_visible() {
#if IMGUI_VERSION_NUM >= 19100
  ImGui::SetNavCursorVisible(true);
#else
  GImGui->NavDisableHighlight = false;
#endif
}
// Whether the navigation cursor is showing (a focused item draws its ring only then).
inline bool nav_cursor_visible() {
#if IMGUI_VERSION_NUM >= 19100
  return GImGui->NavCursorVisible;
#else
  return !GImGui->NavDisableHighlight;
#endif
}

// Keyboard focus for the next item. 1.86 only focuses text fields that way, so the request
// is held and taken by take_focus_request() right after the item is submitted.
inline bool& focus_request() {
  static bool pending = false;
  return pending;
}
inline void request_focus_next_item() {
#if IMGUI_VERSION_NUM >= 18700
  ImGui::SetKeyboardFocusHere();
#else
  focus_request() = true;
#endif
}
inline void take_focus_request() {
  if (!focus_request()) return;
  focus_request() = false;
  ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
  GImGui->NavDisableHighlight = false;
  GImGui->NavDisableMouseHover = true;
}

// A child region as wide as given whose height follows its content (a card when bordered):
// 1.86 has no auto-resizing child, so it takes the height its content had the frame before.
#if IMGUI_VERSION_NUM < 19000
inline ImVector<ImGuiID>& auto_height_keys() {
  static ImVector<ImGuiID> keys;
  return keys;
}
#endif
inline bool begin_auto_height_child(const char* id, float width, bool border,
                                    ImGuiWindowFlags flags = 0) {
#if IMGUI_VERSION_NUM >= 19000
  return ImGui::BeginChild(
      id, ImVec2(width, 0),
      (border ? ImGuiChildFlags_Border : ImGuiChildFlags_None) | ImGuiChildFlags_AutoResizeY, flags);
#else
  const ImGuiID key = ImGui::GetID(id);
  auto_height_keys().push_back(key);
  const float height = ImGui::GetStateStorage()->GetFloat(key, ImGui::GetFrameHeightWithSpacing());
  return ImGui::BeginChild(id, ImVec2(width, height), border, flags | ImGuiWindowFlags_NoScrollbar);
#endif
}
inline void end_auto_height_child() {
#if IMGUI_VERSION_NUM < 19000
  ImGuiWindow* child = ImGui::GetCurrentWindow();
  // A child wholly out of sight lays nothing out: it keeps the height last measured, or
  // the region holding it would shrink (and its scroll jump back) while it is away.
  const bool measured = !child->SkipItems;
  const float content = child->DC.CursorMaxPos.y - child->Pos.y + child->WindowPadding.y;
  ImGui::EndChild();
  ImVector<ImGuiID>& keys = auto_height_keys();
  IM_ASSERT(!keys.empty());
  if (measured) ImGui::GetStateStorage()->SetFloat(keys.back(), content > 1.0f ? content : 1.0f);
  keys.pop_back();
#else
  ImGui::EndChild();
#endif
}

// Hovered for at least `seconds` (disabled items count), with the launcher's own timer:
// 1.86 has no delayed-hover flags.
inline bool item_hovered_for(float seconds) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return false;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetItemID() ^ 0x5A17u;
  const float now = static_cast<float>(ImGui::GetTime());
  const int frame = ImGui::GetFrameCount();
  const int last_frame = storage->GetInt(key + 1, -10);
  if (last_frame < frame - 1) storage->SetFloat(key, now);  // hover started this frame
  storage->SetInt(key + 1, frame);
  return now - storage->GetFloat(key, now) >= seconds;
}

}  // namespace compat
