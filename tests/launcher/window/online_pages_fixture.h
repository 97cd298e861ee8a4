// The online pages' test fixture: a launcher model with online play on over a fake lobby
// server, drawn in headless frames of the main frame at 1100 x 880, with helpers that find
// and click items by label or id.
#pragma once

#include <cfloat>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "headless_imgui.h"
#include "imgui_internal.h"
#include "item_locator.h"
#include "launcher/fake_netplay.h"
#include "launcher/launcher_fixture.h"
#include "launcher/online/moderation.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pages/online_pages.h"

namespace launcher_test {

class OnlinePagesFixture : public LauncherFixture {
 public:
  HeadlessImGui ui;
  FakeLobbyServer server;
  NetplayOps ops{};
  std::unique_ptr<LauncherModel> model;

  void SetUp() override {
    LauncherFixture::SetUp();
    ops = fake_netplay_ops(&server);
    descriptor.netplay_option = 1;
    descriptor.netplay_ops = &ops;
    std::snprintf(settings.player_name, sizeof settings.player_name, "Tester");
    model = make_model();
    moderation_load(&model->moderation, exe.string().c_str());
    ASSERT_TRUE(model->offer.netplay_option);
  }
  void draw() { page_main_frame(model.get(), &ui.theme, 1100, 880); }
  void frame(ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
    ui.frame([&] { draw(); }, mouse, down);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  static bool shown(const char* title) {
    ImGuiWindow* w = find_window(title);
    return w && w->Active;
  }
  // The point of the item with this id in window `window_name` (the id from the window's).
  template <typename Draw>
  std::optional<ImVec2> locate_id_in(Draw&& draw, const char* window_name,
                                     const std::function<ImGuiID(ImGuiID)>& id_of) {
    for (int i = 0; i < 3; ++i) ui.frame(draw);
    ImGuiWindow* window = find_window(window_name);
    if (!window) return std::nullopt;
    const ImGuiID id = id_of(window->ID);
    for (float fy = 0.01f; fy < 1.0f; fy += 0.01f)
      for (float fx : {0.5f, 0.1f, 0.3f, 0.7f, 0.9f, 0.95f, 0.05f}) {
        const ImVec2 at(window->Pos.x + fx * window->Size.x, window->Pos.y + fy * window->Size.y);
        ui.frame(draw, at);
        if (GImGui->HoveredId == id) return at;
      }
    return std::nullopt;
  }
  std::optional<ImVec2> locate_id(const char* window_name, ImGuiID id) {
    return locate_id_in([&] { draw(); }, window_name, [&](ImGuiID) { return id; });
  }
  std::optional<ImVec2> locate(const char* window_name, const char* label) {
    return locate_item(
        ui, [&] { draw(); }, window_name, label);
  }
  void click_at(ImVec2 at) {
    ui.click([&] { draw(); }, at);
  }
  bool click(const char* window_name, const char* label) {
    const auto at = locate(window_name, label);
    if (at) click_at(*at);
    return at.has_value();
  }
  // The id of the mode chooser's card `name` ("lan", "online") in the body window.
  static ImGuiID chooser_card_id(const ImGuiWindow* body, const char* name) {
    return ImHashStr("##card", 0, ImHashStr(name, 0, body->ID));
  }
  // Where the chooser's online card lies: beside the LAN card, found by its place because a
  // disabled card is never hovered.
  std::optional<ImVec2> online_card_point(const ImGuiWindow* body) {
    const auto lan_at = locate_id("body", chooser_card_id(body, "lan"));
    if (!lan_at) return std::nullopt;
    return ImVec2(lan_at->x + (body->Size.x > 900.0f ? 420.0f : (body->Size.x - 30.0f) / 2.0f) + 24.0f, lan_at->y);
  }
  // The local player hosts a two-seat room that a guest joins.
  void host_room_with_guest() {
    server.guest_joins_on_host = true;
    server.max_players = 2;
    LauncherSettings unused{};
    fake_netplay::host_lobby(&server, "Room", "1.2.3.4:7777", "", &unused, 1, 2);
  }
};

}  // namespace launcher_test
