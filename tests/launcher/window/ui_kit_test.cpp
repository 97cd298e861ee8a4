// The widget kit in headless Dear ImGui frames: text fitting, section lookup, the PLAY
// button's enabled rule, shadows and box-art placement.
#include "launcher/window/ui_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "headless_imgui.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/sections.h"

namespace launcher_test {
namespace {

// GoogleTest builds a new fixture for each test, so no ImGui state in ui carries over from one
// test to the next.
class LauncherUiKit : public LauncherFixture {
 protected:
  HeadlessImGui ui;
};

// CalcTextSize measures with the current font, so call this inside ui.frame. The false argument
// keeps any text after ## in the measurement.
float width_of(const char* text) { return ImGui::CalcTextSize(text, nullptr, false).x; }

TEST_F(LauncherUiKit, FitTextKeepsTheTailBehindAnEllipsis) {
  const std::string path = "/home/player/games/gba/Morvessa - Lumetide (USA).gba";
  char out[128];
  ui.frame([&] {
    EXPECT_STREQ(ui_fit_text("short", 500.0f, out, sizeof out), "short");
    // The limit is the wanted result's width plus half a pixel of slack for rounding. The next
    // character to the left is a space, which is wider than that, so the cut has to fall right
    // before Lumetide.
    const float limit = width_of("\xE2\x80\xA6Lumetide (USA).gba") + 0.5f;
    ui_fit_text(path.c_str(), limit, out, sizeof out);
    EXPECT_EQ(std::string(out), "\xE2\x80\xA6Lumetide (USA).gba");
    // With room for the ellipsis and one pixel more, the ellipsis stands alone; the result is not
    // empty.
    EXPECT_STREQ(ui_fit_text(path.c_str(), width_of("\xE2\x80\xA6") + 1.0f, out, sizeof out),
                 "\xE2\x80\xA6");
    // Multi-byte characters are dropped whole: the tail never starts inside one.
    const char* accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    for (float w = 5.0f; w < width_of(accents); w += 3.0f) {
      ui_fit_text(accents, w, out, sizeof out);
      const std::string fitted(out);
      ASSERT_EQ(fitted.rfind("\xE2\x80\xA6", 0), 0u) << w;
      // The ellipsis takes three bytes and each accented letter two. Three letters kept make 9
      // bytes, and 9 - 3 = 6 is even; an odd remainder would mean a letter was split.
      EXPECT_EQ((fitted.size() - 3) % 2, 0u) << "whole two-byte characters, width " << w;
    }
    // A small buffer cuts on a character boundary.
    char small[6];
    // Six bytes hold five of text and the terminator. Two letters use four; a third would need
    // six, so the fifth byte stays unused. The width is ample here, so the start of the text is
    // kept and no ellipsis is added.
    EXPECT_STREQ(ui_fit_text(accents, 1000.0f, small, sizeof small), "\xC3\xA9\xC3\xA9");
    EXPECT_STREQ(ui_fit_text(nullptr, 10.0f, out, sizeof out), "");
  });
}

TEST_F(LauncherUiKit, SectionLookupFollowsTheListAndTheTest) {
  auto m = make_model();
  const ConsoleProfile* gba = m->profile;
  // The expectations below depend on the GBA lists, so the test stops here if the fixture's model
  // has another profile.
  ASSERT_STREQ(gba->id, "gba");
  const LauncherSection* game = section_find(gba->dashboard_sections, "game", m.get());
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->page, 0);
  EXPECT_EQ(section_find(gba->dashboard_sections, "save", m.get()), nullptr)
      << "in the table, not in the GBA dashboard list";
  EXPECT_NE(section_find(gba->settings_sections, "system", m.get()), nullptr);
  // The same lookup gave a section a line earlier. Changing the model alone hides it, so the
  // section's test is evaluated on each lookup.
  m->offer.bios_required = 0;
  EXPECT_EQ(section_find(gba->settings_sections, "system", m.get()), nullptr)
      << "listed, but its test is false";
  EXPECT_EQ(section_find(gba->settings_sections, "solar", m.get()), nullptr);
  m->offer.solar_option = 1;
  EXPECT_NE(section_find(gba->settings_sections, "solar", m.get()), nullptr);
  // The null entry ends the list. The id is listed, but no section in the table has it, so being
  // listed is not enough.
  const char* const unknown[] = {"nothing", nullptr};
  EXPECT_EQ(section_find(unknown, "nothing", m.get()), nullptr);
  EXPECT_EQ(section_find(nullptr, "game", m.get()), nullptr);
  EXPECT_EQ(section_find(gba->dashboard_sections, nullptr, m.get()), nullptr);
}

TEST_F(LauncherUiKit, DisabledPlayIgnoresAClick) {
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    int presses = 0;
    // A counter rather than a flag, so that one click reported twice would also fail.
    auto draw = [&] {
      HeadlessImGui::in_window([&] {
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        if (ui_play_button("##play", "PLAY", ImVec2(210, 46), enabled, true)) ++presses;
      });
    };
    // The button covers x 100 to 310 and y 100 to 146, so this point lies inside it. The later
    // click at 20, 20 must leave the count as it is, since presses is not reset in between.
    ui.click(draw, ImVec2(200, 120));
    EXPECT_EQ(presses, enabled ? 1 : 0);
    ui.click(draw, ImVec2(20, 20));  // outside
    EXPECT_EQ(presses, enabled ? 1 : 0);
  }
}

// A disabled PLAY must not look pressable: no vertex carries the accent tones (fill, glow,
// gradient, outline), while the enabled button is drawn in them.
TEST_F(LauncherUiKit, DisabledPlayDrawsNoAccent) {
  // The top byte of a packed colour is its alpha. Masking it off here and on the vertices lets
  // translucent layers such as the glow match the accent too.
  const auto rgb = [](const ThemeColor& c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, 1.0f)) & 0x00FFFFFFu;
  };
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    int accent_vertices = 0;
    ui.frame([&] {
      HeadlessImGui::in_window([&] {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        // The window has already put vertices of its own in the list; counting starts after them.
        const int before = draw->VtxBuffer.Size;
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        ui_play_button("##play", "PLAY", ImVec2(210, 46), enabled, true);
        for (int i = before; i < draw->VtxBuffer.Size; ++i) {
          const ImU32 c = draw->VtxBuffer[i].col & 0x00FFFFFFu;
          if (c == rgb(ui.theme.accent) || c == rgb(ui.theme.accent_dim)) ++accent_vertices;
        }
      });
    });
    // The enabled pass also guards the disabled one: if the colour comparison could match nothing,
    // a count of 0 would prove nothing.
    if (enabled) EXPECT_GT(accent_vertices, 0);
    else EXPECT_EQ(accent_vertices, 0);
  }
}

TEST_F(LauncherUiKit, ShadowLayersAndBoxArtPlacement) {
  ui.frame([&] {
    HeadlessImGui::in_window([&] {
      ImDrawList* draw = ImGui::GetWindowDrawList();
      const int before = draw->VtxBuffer.Size;
      ui_drop_shadow(draw, ImVec2(10, 10), ImVec2(50, 50), 6.0f, ui.theme.accent, 1.0f, 0);
      EXPECT_EQ(draw->VtxBuffer.Size, before) << "no layers, nothing drawn";
      ui_drop_shadow(draw, ImVec2(10, 10), ImVec2(50, 50), 0.0f, ui.theme.accent, 1.0f, 1);
      const int one = draw->VtxBuffer.Size - before;
      EXPECT_GT(one, 0);
      ui_drop_shadow(draw, ImVec2(10, 10), ImVec2(50, 50), 0.0f, ui.theme.accent, 1.0f, 3);
      // Three layers must add more than twice the vertices of one: if one layer took 8, three
      // would need over 16. The exact count is left open.
      EXPECT_GT(draw->VtxBuffer.Size - before - one, 2 * one) << "one grown shape per layer";

      const LauncherTexture tall{1, 200, 300};  // 2:3
      ImGui::SetCursorScreenPos(ImVec2(0, 100));
      // The arguments are height, then available width. At height 300 the 2:3 picture is 200 wide,
      // leaving (400 - 200) / 2 = 100 on the left. The cursor starts at x = 0, so the item's left
      // edge is that margin.
      ui_draw_boxart(tall, 300.0f, 400.0f);
      EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, 100.0f) << "centred in the wide area";
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 200.0f);
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 300.0f);
      ImGui::SetCursorScreenPos(ImVec2(0, 500));
      // At height 100 * 300 / 200 = 150 the picture fits the width of 100 with its proportions
      // kept.
      ui_draw_boxart(tall, 300.0f, 100.0f);
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 100.0f) << "shrunk to the narrow width";
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 150.0f);
      ImGui::SetCursorScreenPos(ImVec2(0, 700));
      ui_draw_boxart(LauncherTexture{}, 100.0f, 400.0f);
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 72.0f) << "placeholder 0.72 x height";
      // The placeholder is centred by the same rule: (400 - 72) / 2 = 164.
      EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, 164.0f);
    });
  });
}

// A label keeps the style's padding where it fits and is centred where it does not: the
// lobby list's 64 x 24 Join button holds its label whole in the theme's font.
TEST_F(LauncherUiKit, FittedPaddingKeepsALowButtonsLabelInside) {
  // Each axis takes the smaller of the style's padding and half the free space, but at least 0.
  // For 64 x 24 that is min(16, 17) = 16 across and min(8, 3) = 3 down; for 20 x 10 the halves are
  // -5 and -4, so both become 0.
  const struct {
    ImVec2 size, text, padding, expected;
  } rows[] = {
      {ImVec2(200, 40), ImVec2(40, 18), ImVec2(16, 8), ImVec2(16, 8)},  // room: style's own
      {ImVec2(64, 24), ImVec2(30, 18), ImVec2(16, 8), ImVec2(16, 3)},   // low: centred
      {ImVec2(40, 24), ImVec2(30, 18), ImVec2(16, 8), ImVec2(5, 3)},    // narrow too
      {ImVec2(20, 10), ImVec2(30, 18), ImVec2(16, 8), ImVec2(0, 0)},    // never below 0
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size.x);
    const ImVec2 got = ui_fitted_frame_padding(row.size, row.text, row.padding);
    EXPECT_FLOAT_EQ(got.x, row.expected.x);
    EXPECT_FLOAT_EQ(got.y, row.expected.y);
  }
  ui.frame([&] {
    HeadlessImGui::in_window([&] {
      const ImVec2 size(64, 24);
      const ImVec2 text = ImGui::CalcTextSize("Join");
      // This is a copy, so the last check compares the style after the button with its value
      // before it.
      const ImVec2 style = ImGui::GetStyle().FramePadding;
      // Without this precondition the checks below would pass even if the padding were never
      // reduced. A failed ASSERT leaves only this lambda.
      ASSERT_GT(text.y + 2.0f * style.y, size.y) << "the theme's padding alone would clip it";
      const ImVec2 pad = ui_fitted_frame_padding(size, text, style);
      EXPECT_LE(text.y + 2.0f * pad.y, size.y);
      EXPECT_LE(text.x + 2.0f * pad.x, size.x);
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ui_fitted_button("Join", size);
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 24.0f);
      EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.y, style.y) << "the style is restored";
    });
  });
}

}  // namespace
}  // namespace launcher_test
