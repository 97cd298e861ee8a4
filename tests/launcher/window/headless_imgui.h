// A Dear ImGui context without a window or renderer, for drawing launcher pages and kit
// widgets frame by frame in a test: the game's theme and font atlas at scale 1, a logical
// display of 1100 x 880, and the mouse placed and pressed by hand.
#pragma once

#include <SDL.h>

#include <cfloat>

#include "imgui.h"
#include "launcher/window/fonts.h"
#include "launcher/window/theme.h"
#include "launcher/window/ui_kit.h"

namespace launcher_test {

class HeadlessImGui {
 public:
  UiTheme theme{};

  explicit HeadlessImGui(float width = 1100.0f, float height = 880.0f) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Keys indexed by SDL scancode, as the SDL back-end maps them.
    const int keys[][2] = {{ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
                           {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
                           {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
                           {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
                           {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE}};
    for (const auto& k : keys) io.KeyMap[k[0]] = k[1];
    theme_for_system(&theme, "gba");
    ui_set_theme_in_use(&theme);
    fonts_build_atlas(&theme, 1.0f, nullptr, nullptr, nullptr, nullptr);
  }
  ~HeadlessImGui() {
    ImGui::DestroyContext();
  }
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // One frame with the mouse at `mouse` (off the display by default), the left button
  // held when `down` and the key with this scancode held when given.
  template <typename Draw>
  void frame(Draw&& draw, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false,
             int held_key = -1) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    for (bool& key : io.KeysDown) key = false;
    if (held_key >= 0) io.KeysDown[held_key] = true;
    ImGui::NewFrame();
    draw();
    ImGui::Render();
  }

  // Text typed into the field that has keyboard focus, then one frame.
  template <typename Draw>
  void type(Draw&& draw, const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame(draw);
  }

  // A whole click at `at`: hover, press, release (and one frame after).
  template <typename Draw>
  void click(Draw&& draw, ImVec2 at) {
    frame(draw, at, false);
    frame(draw, at, true);
    frame(draw, at, false);
    frame(draw, at, false);
  }

  // A full-display window without padding or decoration, for drawing kit widgets.
  template <typename Body>
  static void in_window(Body&& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar();
    body();
    ImGui::End();
  }
};

}  // namespace launcher_test
