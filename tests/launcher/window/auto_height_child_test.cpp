// The 1.86 stand-in for a child whose height follows its content: it takes the height its
// content had the frame before, and a child scrolled wholly out of sight (which lays out
// nothing) keeps that height, so the region holding it keeps its length and its scroll.
#include <gtest/gtest.h>

#include "headless_imgui.h"
#include "item_locator.h"
#include "launcher/window/imgui_compat.h"

namespace launcher_test {
namespace {

TEST(AutoHeightChild, KeepsItsHeightWhileScrolledOutOfSight) {
  HeadlessImGui ui(400.0f, 300.0f);
  float scroll = -1.0f;  // negative: leave the scroll alone
  auto draw = [&] {
    HeadlessImGui::in_window([&] {
      ImGui::BeginChild("outer", ImVec2(300.0f, 200.0f));
      if (scroll >= 0.0f) ImGui::SetScrollY(scroll);
      for (const char* id : {"first", "second"}) {
        compat::begin_auto_height_child(id, 280.0f, true);
        ImGui::Dummy(ImVec2(10.0f, 300.0f));
        compat::end_auto_height_child();
      }
      ImGui::EndChild();
    });
  };
  for (int i = 0; i < 4; ++i) ui.frame(draw);
  ImGuiWindow* outer = find_window("outer");
  ImGuiWindow* first = find_window("first");
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(first, nullptr);
  const float height = first->Size.y;
  EXPECT_GT(height, 300.0f) << "the content's height";
  const float scroll_max = outer->ScrollMax.y;
  ASSERT_GT(scroll_max, height) << "the first card can be scrolled wholly out of sight";

  // Turned to the end: the first card is out of sight; the region stays as long.
  scroll = scroll_max;
  ui.frame(draw);
  scroll = -1.0f;
  for (int i = 0; i < 4; ++i) ui.frame(draw);
  EXPECT_FLOAT_EQ(first->Size.y, height);
  EXPECT_FLOAT_EQ(outer->ScrollMax.y, scroll_max);
  EXPECT_FLOAT_EQ(outer->Scroll.y, scroll_max) << "the scroll stays where it was turned to";
}

}  // namespace
}  // namespace launcher_test
