// The font atlas without asset fonts: the system font stands in, so the launcher's
// ellipsis, multiplication sign, check mark and dash draw; the theme reaches the style.
#include "launcher/window/fonts.h"

#include <gtest/gtest.h>

#include "headless_imgui.h"
#include "platform/system_fonts.h"

namespace launcher_test {
namespace {

// Builds the launcher's font atlas in a windowless Dear ImGui context and reads back the glyphs,
// sizes and style values left there. HeadlessImGui has already built one atlas at scale 1, so each
// test builds again over it with its own arguments. The checks read the current context, so the
// HeadlessImGui object has to outlive them.
TEST(LauncherFonts, MissingAssetFontsFallBackToTheSystemFont) {
  ASSERT_FALSE(platform::system_ui_font_path().empty())
      << "DejaVu Sans (fonts-dejavu-core) is a dependency";
  HeadlessImGui ui;
  fonts_build_atlas(&ui.theme, 1.0f, "/nonexistent/Lato.ttf", nullptr, "", "/nonexistent/emoji.ttf");
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_TRUE(atlas.IsBuilt());
  // Still one font after two builds, the constructor's and this one: a rebuild replaces the font
  // instead of adding another.
  ASSERT_EQ(atlas.Fonts.Size, 1);
  ImFont* font = atlas.Fonts[0];
  for (ImWchar c : {ImWchar(0x2026), ImWchar(0x00D7), ImWchar(0x2713), ImWchar(0x2014), ImWchar('A')}) {
    SCOPED_TRACE(int(c));
    // FindGlyph would return the fallback glyph for a missing character and hide the gap.
    EXPECT_NE(font->FindGlyphNoFallback(c), nullptr);
  }
  EXPECT_FLOAT_EQ(font->FontSize * font->Scale, 18.0f);

  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_FLOAT_EQ(style.WindowPadding.x, 24.0f);
  EXPECT_FLOAT_EQ(style.FrameRounding, 6.0f);
  EXPECT_FLOAT_EQ(style.ItemSpacing.x, 16.0f);
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_CheckMark].x, ui.theme.accent.r);
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TextDisabled].z, ui.theme.text_dim.b);
}

TEST(LauncherFonts, ScaleRasterisesLargerAndDrawsAtTheLogicalSize) {
  HeadlessImGui ui;
  fonts_build_atlas(&ui.theme, 2.0f, nullptr, nullptr, nullptr, nullptr);
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  EXPECT_FLOAT_EQ(font->FontSize * font->Scale, 18.0f);
  // At scale 2 the 18 pixel font is rasterised near 36, and a Scale near 0.5 brings it back to 18.
  EXPECT_GE(font->FontSize, 35.0f) << "glyphs rasterised for the scale";
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  unsigned char* pixels = nullptr;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w2, &h2);
  fonts_build_atlas(&ui.theme, 0.0f, nullptr, nullptr, nullptr, nullptr);  // 0 counts as 1
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w1, &h1);
  EXPECT_GT(w2 * h2, w1 * h1);
  EXPECT_FALSE(fonts_add_if_exists(nullptr, 18.0f, 1.0f, ImGui::GetIO().Fonts->GetGlyphRangesDefault()));
  EXPECT_FALSE(fonts_add_if_exists(platform::system_ui_font_path().c_str(), 18.0f, 1.0f, nullptr));
}

}  // namespace
}  // namespace launcher_test
