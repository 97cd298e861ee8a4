// The row helpers the settings pages and cards share: a label in the theme's dim colour
// with its control right-aligned at the content's edge, buttons 30 high, and tooltips that
// open at once or after the normal hover delay (also over disabled controls).
#pragma once

#include "imgui.h"
#include "launcher/window/theme.h"

inline constexpr float kRowButtonHeight = 30.0f;
// Dear ImGui's normal hover delay, for the delayed tooltips.
inline constexpr float kTooltipDelay = 0.40f;

inline ImVec4 theme_colour(const ThemeColor& c, float alpha_factor = 1.0f) {
  return ImVec4(c.r, c.g, c.b, c.a * alpha_factor);
}

// The last item's tooltip, at once.
void row_tooltip(const char* text);
// The last item's tooltip after the hover delay.
void row_delayed_tooltip(const char* text);
// A label, then a button of `width` x 30 showing `value`, ending at the right edge.
bool row_button(const UiTheme* theme, const char* label, const char* value, float width);
// A label, then a checkbox `id` ending at the right edge; true when clicked.
bool row_checkbox(const UiTheme* theme, const char* label, const char* id, bool ticked);
// A label, then a combo of `width` ending at the right edge over `count` items; the chosen
// index this frame, else -1.
int row_combo(const UiTheme* theme, const char* label, const char* id, float width,
              const char* preview, const char* const* items, int count, int selected);
