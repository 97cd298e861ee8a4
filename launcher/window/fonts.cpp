// Font atlas and style (see fonts.h).
#include "launcher/window/fonts.h"

#include <cstdio>

#include "backends/imgui_impl_opengl3.h"
#include "launcher/window/emoji_raster.h"
#include "launcher/window/emoji_text.h"
#include "launcher/window/imgui_compat.h"
#include "platform/system_fonts.h"

namespace {

// Pairs of inclusive bounds closed by a 0, as Dear ImGui expects. The atlas keeps the pointer
// rather than a copy, so these arrays need static lifetime. The second pair covers typographic
// dashes, quotes and the ellipsis (U+2026).
const ImWchar kUiRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
// Overlaps the UI ranges at U+2010 to U+2027. In a merge, a glyph the font already has stays, so
// punctuation keeps the UI font's look and the symbols font fills the gaps.
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF,
                                 0x25A0, 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF,
                                 0};
#ifdef IMGUI_USE_WCHAR32
const ImWchar kEmojiRanges[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680,
                                0x1F6FF, 0x1F900, 0x1F9FF, 0};
#else
// 16-bit characters: the emoji planes cannot be named (see imgui_compat.h).
const ImWchar* const kEmojiRanges = nullptr;
#endif

// Probes the path first because Dear ImGui asserts on a font file it cannot open. Null and empty
// paths count as missing.
bool file_opens(const char* path) {
  if (!path || !*path) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Callers pass config.SizePixels on to the atlas instead of their own size, since the size may
// already be multiplied by the scale here: without rasteriser density, 18 at scale 1.5 becomes 27.
ImFontConfig base_config(float size, float scale) {
  ImFontConfig config;
  config.OversampleH = 2;
  config.OversampleV = 2;
  compat::font_config_density(config, size, scale);
  return config;
}

// Leaves MergeMode off, so success starts a new font that later merges extend. False lets the
// caller try its next candidate.
bool add_ui_font(ImFontAtlas& atlas, const char* path, float size, float scale) {
  if (!file_opens(path)) return false;
  ImFontConfig config = base_config(size, scale);
  return atlas.AddFontFromFileTTF(path, config.SizePixels, &config, kUiRanges) != nullptr;
}

ImVec4 colour(const ThemeColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

}  // namespace

bool fonts_add_if_exists(const char* path, float size_px, float density,
                         const ImWchar* glyph_ranges) {
  // Null ranges must stop here, because Dear ImGui would read them as its default Latin set. With
  // 16-bit characters kEmojiRanges is null, so this test is what skips the monochrome emoji font.
  if (!glyph_ranges || !file_opens(path)) return false;
  ImFontConfig config = base_config(size_px, density > 0.0f ? density : 1.0f);
  // Merging targets the font added last, so a base font must already be in the atlas.
  config.MergeMode = true;
  config.PixelSnapH = true;
  return ImGui::GetIO().Fonts->AddFontFromFileTTF(path, config.SizePixels, &config,
                                                  glyph_ranges) != nullptr;
}

// Starts from a fresh ImGuiStyle and replaces the context's style whole at the end, so repeated
// calls do not build on earlier values. A null theme leaves the plain dark style.
void theme_apply_style(const UiTheme* theme) {
  ImGuiStyle style;
  ImGui::StyleColorsDark(&style);
  if (theme) {
    const UiTheme& t = *theme;
    style.WindowPadding = ImVec2(t.space_l, t.space_l);
    style.WindowRounding = t.radius_l;
    style.ChildRounding = t.radius_l;
    style.ChildBorderSize = 1.0f;
    style.FramePadding = ImVec2(t.space_m, t.space_s);
    style.FrameRounding = t.radius_s;
    style.FrameBorderSize = 1.0f;
    style.ItemSpacing = ImVec2(t.space_m, t.space_s);
    style.GrabRounding = t.radius_s;
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = colour(t.window_bg);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = colour(t.panel_bg);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = colour(t.control_bg);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ButtonHovered] =
        c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = c[ImGuiCol_ScrollbarGrabHovered] =
            colour(t.control_hover);
    c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_ScrollbarGrab] = colour(t.border);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] =
        colour(t.accent);
    c[ImGuiCol_Text] = colour(t.text);
    c[ImGuiCol_TextDisabled] = colour(t.text_dim);
    c[ImGuiCol_NavHighlight] = colour(t.focus);
  }
  ImGui::GetStyle() = style;
}

// Order matters: base font, merges, emoji rectangles, packing, emoji pixels, then texture upload.
// Call it outside a frame, as Dear ImGui locks the atlas between NewFrame and Render, and drop
// ImFont pointers taken earlier, because Clear destroys those fonts.
void fonts_build_atlas(const UiTheme* theme, float scale, const char* ui_font, const char* jp_font,
                       const char* symbols_font, const char* emoji_font) {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas& atlas = *io.Fonts;
  atlas.Clear();
  // Written as a negation so that NaN also becomes 1; the scale is later used as a divisor.
  if (!(scale > 0.0f)) scale = 1.0f;
  const float size = theme ? theme->font_size : 18.0f;
  const std::string system_font = platform::system_ui_font_path();

  // Stops at the first font that loads. The built-in font is the last resort, so the merges below
  // have a font to join.
  if (!add_ui_font(atlas, ui_font, size, scale) &&
      !add_ui_font(atlas, system_font.c_str(), size, scale)) {
    ImFontConfig config = base_config(size, scale);
    atlas.AddFontDefault(&config);
  }
  if (file_opens(jp_font)) {
    ImFontConfig config = base_config(size, scale);
    config.MergeMode = true;
    atlas.AddFontFromFileTTF(jp_font, config.SizePixels, &config, atlas.GetGlyphRangesJapanese());
  }
  // The system font stands in for a missing symbols font ("✓", arrows, shapes).
  if (!fonts_add_if_exists(symbols_font, size, scale, kSymbolRanges))
    fonts_add_if_exists(system_font.c_str(), size, scale, kSymbolRanges);
  fonts_add_if_exists(emoji_font, size, scale, kEmojiRanges);
  // Colour emoji glyphs join the UI font at its rasterised size; their pixels go in once
  // the atlas is packed.
  const float glyph_px = compat::kHasRasterizerDensity ? size : size * scale;
  // Must precede Build, which packs the custom rectangles along with the glyphs. Merged fonts add
  // no entry to Fonts, so index 0 is still the UI font.
  emoji_register_atlas_glyphs(&atlas, atlas.Fonts.empty() ? nullptr : atlas.Fonts[0], glyph_px);
  atlas.Build();
  // Runs after packing, when the rectangles have positions, and before the upload below, so the
  // texture includes the colour pixels.
  emoji_copy_atlas_glyphs(&atlas);
  emoji_clear_atlas_dirty();
  static bool backend_logged = false;
  if (!backend_logged) {
    backend_logged = true;
    emoji_probe_provider();
    std::fprintf(stderr, "[hkt] color emoji backend: %s; flags: %s\n", emoji_backend_name(),
                 emoji_flag_sheet_loaded() ? "bundled sheet" : "provider");
  }
  // Without rasteriser density this undoes the enlargement: glyphs made at 27 pixels for scale 1.5
  // draw at 18 logical pixels.
  compat::font_finish_density(atlas, scale);

  // Null until the renderer back-end is initialised; before that there is no texture to replace.
  if (io.BackendRendererUserData) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  theme_apply_style(theme);
}
