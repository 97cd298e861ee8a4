// The launcher's widget kit (see ui_kit.h).
#include "launcher/window/ui_kit.h"

#include <cstring>

#include "launcher/window/imgui_compat.h"

namespace {

// Draws the launcher's widgets in Dear ImGui's immediate mode, so the drawing calls need a started
// frame and a current window. Colours come from the theme a caller passes, else from the one whose
// pointer is kept in ImGui's IO user data, else from a built-in default. Shapes go directly to the
// window's draw list, which does not move the layout cursor, so most widgets then submit a Dummy
// of the size they used. The theme in use is not copied and must outlive its use.
UiTheme default_theme() {
  UiTheme theme;
  return *theme_default(&theme);
}

// The result may refer to the caller's theme, the one in use or the static fallback, so it is
// meant for use within the current call. The fallback is built once, on the first call.
const UiTheme& theme_or_current(const UiTheme* theme) {
  static const UiTheme kFallback = default_theme();
  if (theme) return *theme;
  const UiTheme* current = ui_theme_in_use();
  return current ? *current : kFallback;
}

ImVec4 vec(const ThemeColor& c, float alpha_factor = 1.0f) {
  return ImVec4(c.r, c.g, c.b, c.a * alpha_factor);
}

// Packed with the style's alpha, so a disabled block dims what the kit draws in it.
ImU32 col(const ThemeColor& c, float alpha_factor = 1.0f) {
  return ImGui::GetColorU32(vec(c, alpha_factor));
}

constexpr const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026

// UTF-8 continuation bytes have the form 10xxxxxx; the mask keeps the top two bits.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Copies at most out_size - 1 bytes, never ending inside a UTF-8 sequence.
void copy_whole_characters(const char* text, char* out, size_t out_size) {
  // out_size must be at least 1, or the subtraction below wraps around. If the first byte left out
  // is a continuation byte, the cut is inside a character and moves back to its lead byte. A
  // two-byte character copied into a buffer of 2 thus gives an empty string.
  size_t n = std::strlen(text);
  if (n > out_size - 1) {
    n = out_size - 1;
    while (n > 0 && is_continuation(static_cast<unsigned char>(text[n]))) --n;
  }
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// The false makes "##" count as ordinary text, as these strings are shown whole and are not widget
// labels.
float text_width(const char* text) { return ImGui::CalcTextSize(text, nullptr, false).x; }

}  // namespace

void ui_set_theme_in_use(const UiTheme* theme) {
  // UserData is a plain void pointer, hence the const_cast; ui_theme_in_use gives it back as
  // const.
  if (ImGui::GetCurrentContext()) ImGui::GetIO().UserData = const_cast<UiTheme*>(theme);
}

const UiTheme* ui_theme_in_use() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  return static_cast<const UiTheme*>(ImGui::GetIO().UserData);
}

// Judges by the lead byte alone and does not check that the following bytes exist. Continuation
// bytes and values that cannot start a sequence (0xC0, 0xC1, 0xF5 and up) give 1, so a caller
// stepping by the result always advances.
size_t utf8_sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

// Shortens from the front, keeping the end of the text: if only the ellipsis and three letters
// fit, "abcdef" becomes "…def". A null text counts as empty.
char* ui_fit_text(const char* text, float max_width, char* out, size_t out_size) {
  if (!out || out_size == 0) return out;
  const char* source = text ? text : "";
  if (text_width(source) <= max_width) {
    copy_whole_characters(source, out, out_size);
    return out;
  }
  const size_t length = std::strlen(source);
  char scratch[320];
  // Drops one more character each round and takes the first tail that fits, which is the longest.
  // It starts at 1 because the whole text has already proved too wide.
  for (size_t i = 1; i < length; ++i) {
    if (is_continuation(static_cast<unsigned char>(source[i]))) continue;
    std::memcpy(scratch, kEllipsis, 3);
    copy_whole_characters(source + i, scratch + 3, sizeof scratch - 3);
    if (text_width(scratch) <= max_width) {
      copy_whole_characters(scratch, out, out_size);
      return out;
    }
  }
  // Not even the last character fits beside the ellipsis, so the ellipsis stands alone, whatever
  // its width. A buffer under 4 bytes receives an empty string.
  copy_whole_characters(kEllipsis, out, out_size);
  return out;
}

void ui_section_header(const char* title) {
  const UiTheme& t = theme_or_current(nullptr);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float s = ImGui::GetFontSize();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(ImVec2(origin.x, origin.y + 0.12f * s),
                      ImVec2(origin.x + 3.0f, origin.y + 0.9f * s), col(t.link), 1.5f);
  float x = origin.x + 10.0f;
  char glyph[2] = {0, 0};
  // Each byte is drawn as its own string to add 2.2 pixels between letters, so titles are expected
  // to be plain ASCII.
  for (const char* p = title ? title : ""; *p; ++p) {
    glyph[0] = *p;
    draw->AddText(ImVec2(x, origin.y), col(t.link), glyph);
    x += text_width(glyph) + 2.2f;
  }
  ImGui::Dummy(ImVec2(x - origin.x, s));
  ImGui::Spacing();
}

void ui_drop_shadow(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float rounding,
                    const ThemeColor& colour, float strength, int layers) {
  if (!draw_list || layers < 1) return;
  // The widest and faintest layer goes first, and the overlap darkens towards the rectangle. With
  // 6 layers and strength 1, the first grows by 12 pixels at a factor of about 0.017, the last by
  // 2 at 0.1. The factor multiplies the colour's own alpha.
  for (int n = layers; n >= 1; --n) {
    const float grow = 2.0f * n;
    const float alpha = 0.1f * strength * float(layers - n + 1) / float(layers);
    draw_list->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                             col(colour, alpha), rounding + grow);
  }
}

void ui_draw_boxart(const LauncherTexture& texture, float height, float width) {
  const UiTheme& t = theme_or_current(nullptr);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (texture.id != 0 && texture.width > 0 && texture.height > 0) {
    float card_h = height;
    // Fits by height first, then by width if the card is too wide. A 200 by 100 picture in height
    // 150 and width 200 would be 300 wide, so it becomes 200 by 100.
    float card_w = height * texture.width / texture.height;
    if (card_w > width) {
      card_w = width;
      card_h = width * texture.height / texture.width;
    }
    // Centre before reading the screen position below, or the card would be drawn at the left
    // edge.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - card_w) / 2.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + card_w, p.y + card_h);
    draw->AddImageRounded(compat::texture_id(texture.id), p, q, ImVec2(0, 0), ImVec2(1, 1),
                          IM_COL32_WHITE, 4.0f);
    draw->AddRect(p, q, col(t.border), 4.0f, 0, 1.0f);
    ImGui::Dummy(ImVec2(card_w, card_h));
    return;
  }
  // Without a usable picture, a portrait card takes its place: height 100 in width 200 gives a
  // card 72 wide, moved 64 to the right.
  const float w = width < 0.72f * height ? width : 0.72f * height;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - w) / 2.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  draw->AddRectFilled(p, ImVec2(p.x + w, p.y + height), col(t.panel_alt), 6.0f);
  draw->AddRect(p, ImVec2(p.x + w, p.y + height), col(t.border), 6.0f, 0, 1.0f);
  const float f = 0.52f * w;
  const float block_h = 1.04f * f;
  const ImVec2 b0(p.x + (w - f) / 2.0f, p.y + (height - block_h) / 2.0f);
  const ImVec2 b1(b0.x + f, b0.y + block_h);
  draw->AddRectFilled(b0, b1, col(t.accent_dim), 0.1f * f);
  for (int i = 0; i < 3; ++i) {
    // The three tabs start at 0.2, 0.44 and 0.68 of the block's width and are 0.12 wide, so the
    // last ends at 0.8 and the margins match.
    const float x = b0.x + (0.2f + 0.24f * i) * f;
    draw->AddRectFilled(ImVec2(x, b0.y - 0.05f * block_h), ImVec2(x + 0.12f * f, b0.y + 0.1f * block_h),
                        col(t.accent), 0.03f * f);
  }
  draw->AddRectFilled(ImVec2(b0.x + 0.16f * f, b0.y + 0.3f * block_h),
                      ImVec2(b1.x - 0.16f * f, b1.y - 0.16f * block_h), col(t.panel_bg), 0.04f * f);
  ImGui::Dummy(ImVec2(w, height));
}

void ui_image_fit(const LauncherTexture& texture, float box_width, float box_height) {
  if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) {
    // Holds the full box open so that the layout does not shift. A loaded picture takes only its
    // scaled size.
    ImGui::Dummy(ImVec2(box_width, box_height));
    return;
  }
  const float sx = box_width / texture.width;
  const float sy = box_height / texture.height;
  // The smaller scale keeps both sides inside the box: 320 by 240 in 160 by 160 scales by 0.5 to
  // 160 by 120. Small pictures are enlarged.
  const float s = sx < sy ? sx : sy;
  ImGui::Image(compat::texture_id(texture.id), ImVec2(texture.width * s, texture.height * s));
}

ImU32 ui_color_scaled_alpha(const ThemeColor& colour, float factor) { return col(colour, factor); }

void ui_verdict_row(const char* label, const char* value, const UiTheme* theme, bool show_mark,
                    bool ok) {
  const UiTheme& t = theme_or_current(theme);
  // Needs an open table with at least three columns.
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::TextColored(vec(t.text_dim), "%s", str_or_empty(label));
  ImGui::TableSetColumnIndex(1);
  ImGui::TextUnformatted(str_or_empty(value));
  ImGui::TableSetColumnIndex(2);
  if (show_mark) ui_verdict_icon(ok, &t);
}

void ui_verdict_icon(bool ok, const UiTheme* theme) {
  const UiTheme& t = theme_or_current(theme);
  const float s = ImGui::GetFontSize();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 c = col(ok ? t.ok : t.warn);
  const float y0 = p.y + 0.5f * s;
  if (ok) {
    const ImVec2 points[3] = {ImVec2(p.x + 0.16f * s, y0), ImVec2(p.x + 0.4f * s, y0 + 0.26f * s),
                              ImVec2(p.x + 0.84f * s, y0 - 0.26f * s)};
    draw->AddPolyline(points, 3, c, 0, 2.0f);
  } else {
    draw->AddLine(ImVec2(p.x + 0.22f * s, y0 - 0.24f * s), ImVec2(p.x + 0.78f * s, y0 + 0.24f * s), c, 2.0f);
    draw->AddLine(ImVec2(p.x + 0.78f * s, y0 - 0.24f * s), ImVec2(p.x + 0.22f * s, y0 + 0.24f * s), c, 2.0f);
  }
  ImGui::Dummy(ImVec2(s, s));
}

bool ui_play_button(const char* id, const char* label, ImVec2 size, bool enabled, bool show_icon) {
  const UiTheme& t = theme_or_current(nullptr);
  // Matched by EndDisabled at the end under the same condition, so no return may come between
  // them. It also lowers the style alpha, which col applies to everything drawn here.
  if (!enabled) ImGui::BeginDisabled(true);
  // Supplies only the interaction; the look is drawn below. The hover, focus and rectangle queries
  // refer to the last item, so no other item may be submitted before them.
  const bool pressed = ImGui::InvisibleButton(id, size);
  compat::take_focus_request();
  const bool hovered = enabled && ImGui::IsItemHovered();
  const bool focused = ImGui::IsItemFocused() && compat::nav_cursor_visible();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList* draw = ImGui::GetWindowDrawList();

  if (enabled) {
    ui_drop_shadow(draw, min, max, t.radius_s, t.accent, hovered ? 1.6f : 1.0f, 6);
    draw->AddRectFilled(min, max, col(t.accent_dim), t.radius_s);
    // The vertical gradient on a rounded shape: fill, then shade its vertices top to bottom.
    const int first_vertex = draw->VtxBuffer.Size;
    // The white is a placeholder: the shading replaces the colour of these new vertices and keeps
    // their alpha, so the rounded edges stay smooth.
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImVec4(1, 1, 1, 1)), t.radius_s);
    ImGui::ShadeVertsLinearColorGradientKeepAlpha(draw, first_vertex, draw->VtxBuffer.Size, min,
                                                  ImVec2(min.x, max.y), col(t.accent),
                                                  col(t.accent_dim));
    draw->AddRect(min, max, col(t.accent, hovered ? 0.9f : 0.5f), t.radius_s, 0, 1.0f);
  } else {
    // Disabled reads at a glance: a flat control tone with no accent, glow or gradient, and a
    // dim label (the hover tooltip still says why).
    draw->AddRectFilled(min, max, col(t.control_bg), t.radius_s);
    draw->AddRect(min, max, col(t.border), t.radius_s, 0, 1.0f);
  }
  if (focused)
    draw->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2), col(t.focus),
                  t.radius_s + 2.0f, 0, t.focus_width);

  constexpr float kIcon = 11.0f;
  constexpr float kGap = 10.0f;
  const ImU32 label_colour = enabled ? col(t.accent_text) : col(t.text_dim);
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  // Icon, gap and text are centred as one group: a 60 wide text with the icon makes 81, which
  // starts 59.5 into a 200 wide button.
  const float group = text.x + (show_icon ? kIcon + kGap : 0.0f);
  float x = min.x + (size.x - group) / 2.0f;
  const float mid = min.y + size.y / 2.0f;
  if (show_icon) {
    draw->AddTriangleFilled(ImVec2(x, mid - 0.55f * kIcon), ImVec2(x, mid + 0.55f * kIcon),
                            ImVec2(x + kIcon, mid), label_colour);
    x += kIcon + kGap;
  }
  draw->AddText(ImVec2(x, mid - text.y / 2.0f), label_colour, label,
                ImGui::FindRenderedTextEnd(label));
  if (!enabled) ImGui::EndDisabled();
  return pressed && enabled;
}

void ui_row_label(const char* label, const UiTheme* theme, float column) {
  const UiTheme& t = theme_or_current(theme);
  const float x = ImGui::GetCursorPosX();
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(vec(t.text_dim), "%s", str_or_empty(label));
  // A positive column puts the control at a fixed distance from the label's start, so that
  // controls line up across rows whatever the label widths.
  if (column > 0.0f) ImGui::SameLine(x + column);
  else ImGui::SameLine(0.0f, t.space_m);
}

void ui_row_label_aligned(const char* label, const UiTheme* theme, float control_width) {
  const UiTheme& t = theme_or_current(theme);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(vec(t.text_dim), "%s", str_or_empty(label));
  // Moves the cursor to the label's end, so the available width read next is the room right of it.
  // With 300 left and a control of 120 the gap is 180; with 130 left it would be 10, so space_m is
  // used instead.
  ImGui::SameLine(0.0f, 0.0f);
  const float gap = ImGui::GetContentRegionAvail().x - control_width;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (gap > t.space_m ? gap : t.space_m));
}

void ui_center_vertically(float row_height, float item_height) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // An item taller than the row gives a negative offset and moves up, staying centred.
  ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + (row_height - item_height) / 2.0f));
}

ImVec2 ui_fitted_frame_padding(ImVec2 size, ImVec2 text_size, ImVec2 padding) {
  const auto fit = [](float room, float text, float pad) {
    // Padding shrinks only as far as the text needs: room 30, text 20 and pad 8 give 5; room 60
    // gives the full 8; text wider than the room gives 0.
    const float free = (room - text) / 2.0f;
    return free < 0.0f ? 0.0f : (free < pad ? free : pad);
  };
  return ImVec2(fit(size.x, text_size.x, padding.x), fit(size.y, text_size.y, padding.y));
}

bool ui_fitted_button(const char* label, ImVec2 size) {
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  // Button clips its label to the area inside the frame padding, so the padding is reduced for
  // this one button. The pop below must match this push.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ui_fitted_frame_padding(size, text, ImGui::GetStyle().FramePadding));
  const bool pressed = ImGui::Button(label, size);
  ImGui::PopStyleVar();
  return pressed;
}

