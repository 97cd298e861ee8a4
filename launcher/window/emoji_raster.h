// Emoji bitmaps for the glyph registry: country flags scaled from the bundled flag sheet (a
// 26 x 26 grid of cells, row = first letter, column = second letter), and the colour emoji
// rasteriser of the platform. This build has no colour rasteriser ("none"): flags come from
// the sheet and every other emoji stays text.
#pragma once

#include <cstddef>
#include <cstdint>

// Straight-alpha RGBA, rows top to bottom; pixels null when empty.
struct EmojiBitmap {
  int32_t width;
  int32_t height;
  uint8_t* pixels;
};

bool emoji_render(const char* text, size_t len, int32_t height_px, EmojiBitmap* out);
void emoji_bitmap_free(EmojiBitmap* bitmap);
void emoji_probe_provider();
bool emoji_has_provider();
const char* emoji_backend_name();

// Loads a sheet whose sides are multiples of 26 above 25; a refused file keeps the sheet
// loaded before.
bool emoji_load_flag_sheet(const char* path);
bool emoji_flag_sheet_loaded();
bool emoji_flag_sheet_has(char letter1, char letter2);
int32_t emoji_flag_cell_width();
int32_t emoji_flag_cell_height();
// Exactly two regional indicators; the letters are upper case.
bool emoji_parse_flag_pair(const char* text, size_t len, char* letter1, char* letter2);
bool emoji_scale_flag(char letter1, char letter2, int32_t height_px, EmojiBitmap* out);
// Tests: forget the sheet.
void emoji_unload_flag_sheet();
