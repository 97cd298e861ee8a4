// The launcher's font atlas and Dear ImGui style: a UI font (the asset font, else the
// system's DejaVu Sans, else Dear ImGui's built-in font) with Japanese, symbol and
// monochrome emoji fonts merged in when present, rasterised for the UI scale so text stays
// sharp at the theme's logical font size. Needs a current Dear ImGui context.
#pragma once

#include "imgui.h"
#include "launcher/window/theme.h"

// Builds the atlas and applies the theme to the style. Any path may be null or missing.
// With the OpenGL back-end running, its font texture is made anew.
void fonts_build_atlas(const UiTheme* theme, float scale, const char* ui_font, const char* jp_font,
                       const char* symbols_font, const char* emoji_font);
// Merges a TrueType file into the font added before it when the file opens; false when it
// was not added (null or empty path, null ranges, no file).
bool fonts_add_if_exists(const char* path, float size_px, float density,
                         const ImWchar* glyph_ranges);
// Applies the theme's sizes and colours to Dear ImGui's style (on top of the dark style).
void theme_apply_style(const UiTheme* theme);
