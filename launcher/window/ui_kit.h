// The pages' own small widget kit on top of Dear ImGui: section headers, the large primary
// (PLAY) button, drop shadows, box-art cards with a drawn placeholder, fitted images,
// verdict marks, setting-row labels and text fitting with a leading ellipsis. Everything
// draws immediate-mode into the current window, in logical pixels, with the colours and
// sizes of the theme passed in or of the theme in use (ui_theme_in_use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imgui.h"
#include "launcher/window/textures.h"
#include "launcher/window/theme.h"

// The theme in use lives with the current Dear ImGui context (its user-data slot), so it
// goes when the context goes: backend_run sets it after creating the context. Null without
// a context or before it is set.
void ui_set_theme_in_use(const UiTheme* theme);
const UiTheme* ui_theme_in_use();

// Fits text into max_width: the text itself when it fits, else "…" followed by the longest
// tail that fits (whole UTF-8 characters only), else "…" alone; cut to out_size - 1 bytes
// on a character boundary. Returns out.
char* ui_fit_text(const char* text, float max_width, char* out, size_t out_size);
void ui_section_header(const char* title);
void ui_drop_shadow(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float rounding,
                    const ThemeColor& colour, float strength, int layers);
void ui_draw_boxart(const LauncherTexture& texture, float height, float width);
void ui_image_fit(const LauncherTexture& texture, float box_width, float box_height);
ImU32 ui_color_scaled_alpha(const ThemeColor& colour, float factor);
void ui_verdict_row(const char* label, const char* value, const UiTheme* theme, bool show_mark,
                    bool ok);
void ui_verdict_icon(bool ok, const UiTheme* theme);
// True when pressed while enabled; a disabled button ignores clicks and is never hovered.
bool ui_play_button(const char* id, const char* label, ImVec2 size, bool enabled, bool show_icon);
void ui_row_label(const char* label, const UiTheme* theme, float column);
void ui_row_label_aligned(const char* label, const UiTheme* theme, float control_width);
void ui_center_vertically(float row_height, float item_height);
// The frame padding that keeps a label of text_size centred inside a button of `size`: the
// style's padding, cut on each axis to what the label leaves free (never below 0). Without
// it a button lower than its label plus the padding draws the label low and clipped.
ImVec2 ui_fitted_frame_padding(ImVec2 size, ImVec2 text_size, ImVec2 padding);
// ImGui::Button with that padding (for buttons set lower or narrower than the style's).
bool ui_fitted_button(const char* label, ImVec2 size);

// Byte length of the UTF-8 sequence starting with `lead` (1 for stray bytes).
size_t utf8_sequence_length(unsigned char lead);
