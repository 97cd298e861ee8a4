// Where a frame draws a button, found the way the pointer finds it: frames are drawn with
// the pointer at the points of a grid over the window that holds the button until Dear
// ImGui reports that button as hovered. The headless frames draw the same window a test
// host process shows, so the point found is where a script clicks in the real window.
#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "headless_imgui.h"
#include "imgui_internal.h"

namespace launcher_test {

// The window named `name`, or the child window of that name (Dear ImGui names children
// "<parent>/<name>_<id>").
inline ImGuiWindow* find_window(const char* name) {
  if (ImGuiWindow* window = ImGui::FindWindowByName(name)) return window;
  const std::string part = std::string("/") + name + "_";
  for (ImGuiWindow* window : GImGui->Windows)
    if (window->Active && std::strstr(window->Name, part.c_str())) return window;
  return nullptr;
}

// The point (in display pixels) of button `label`, submitted directly in window
// `window_name` (or inside the one ID scope `scope` pushed by name); nullopt when no point
// of the window hovers it.
inline std::optional<ImVec2> locate_item(HeadlessImGui& ui, const std::function<void()>& draw,
                                         const char* window_name, const char* label,
                                         const char* scope = nullptr) {
  // Cards that follow their content take their height from the frame before: the layout
  // settles after a few frames.
  for (int i = 0; i < 3; ++i) ui.frame(draw);
  ImGuiWindow* window = find_window(window_name);
  if (!window) return std::nullopt;
  const ImGuiID seed = scope ? ImHashStr(scope, 0, window->ID) : window->ID;
  const ImGuiID id = ImHashStr(label, 0, seed);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 from = window->Pos;
  const ImVec2 to(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
  constexpr float kStep = 4.0f;
  for (float fx : {0.5f, 0.1f, 0.3f, 0.7f, 0.9f, 0.2f, 0.4f, 0.6f, 0.8f, 0.95f}) {
    const float x = from.x + fx * (to.x - from.x);
    if (x < 0 || x >= display.x) continue;
    for (float y = from.y + 2.0f; y < to.y && y < display.y; y += kStep) {
      ui.frame(draw, ImVec2(x, y));
      if (GImGui->HoveredId == id) return ImVec2(x, y);
    }
  }
  return std::nullopt;
}

}  // namespace launcher_test
