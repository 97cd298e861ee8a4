// A Dear ImGui context without a window or renderer, for drawing launcher pages and kit
// widgets frame by frame in a test: the game's theme and font atlas at scale 1, a logical
// display of 1100 x 880, and the mouse placed and pressed by hand.
#pragma once

#include <cfloat>

#include "imgui.h"
#include "launcher/window/fonts.h"
#include "launcher/window/theme.h"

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
    theme_for_system(&theme, "gba");
    g_ui_theme = &theme;
    fonts_build_atlas(&theme, 1.0f, nullptr, nullptr, nullptr, nullptr);
  }
  ~HeadlessImGui() {
    ImGui::DestroyContext();
    g_ui_theme = nullptr;
  }
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // One frame with the mouse at `mouse` (off the display by default), the left button
  // held when `down`.
  template <typename Draw>
  void frame(Draw&& draw, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    draw();
    ImGui::Render();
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
