// The launcher's look: one UiTheme value chosen by console id, applied to Dear ImGui's style
// (fonts.cpp) and read by the pages and the UI kit for their own drawing. Pure data.
#pragma once

#include <cstdint>

struct ThemeColor {
  float r, g, b, a;
};

struct UiTheme {
  ThemeColor window_bg;      // window background, GL clear colour
  ThemeColor sidebar_bg;     // second background tone
  ThemeColor panel_bg;       // child, popup and scrollbar background
  ThemeColor panel_alt;      // raised panel tone
  ThemeColor control_bg;     // frames and buttons
  ThemeColor control_hover;  // hovered and active frames, headers, grab hovered
  ThemeColor border;         // borders, separators, scrollbar grab
  ThemeColor accent;         // check marks, active buttons, filled primary buttons
  ThemeColor accent_dim;     // primary button hover and gradient
  ThemeColor accent_text;    // text on the accent colour
  ThemeColor link;           // links, section header bar
  ThemeColor text;
  ThemeColor text_dim;  // disabled text, hints, secondary labels
  ThemeColor ok;
  ThemeColor warn;
  ThemeColor focus;   // navigation cursor, focus ring of primary buttons
  ThemeColor shadow;  // drop shadows, scan lines
  float space_xs;
  float space_s;
  float space_m;
  float space_l;
  float radius_s;
  float radius_l;
  float size_large;
  float font_size;
  float size_row;
  float font_size_small;
  float focus_width;
  int32_t style_flags;  // non-zero: the backdrop draws scan lines
};

UiTheme* theme_default(UiTheme* theme);
// By the leading characters of the console id, ignoring ASCII case: "ps" (and
// "playstation"), "gba", "nds", "n64", "nes", "gbc", other "gb", "ge"; anything else (or
// null) the default.
UiTheme* theme_for_system(UiTheme* theme, const char* system_id);
