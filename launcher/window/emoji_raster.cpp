// Flag sheet, flag scaler and the render dispatch (see emoji_raster.h).
#include "launcher/window/emoji_raster.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "launcher/window/textures.h"

namespace {

// Makes an RGBA bitmap of a country flag by scaling its cell from the sheet image in g_sheet.
// Loading checks the sheet's size, replaces the previous sheet and records which cells have
// visible pixels; the queries and the scaler rely on that record. emoji_render ties the parts
// together: it reads the letter pair from the text, looks it up and scales the cell. The caller
// owns the returned pixels and releases them with emoji_bitmap_free.
struct FlagSheet {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t cell_w = 0;
  int32_t cell_h = 0;
  bool present[26][26] = {};
};
FlagSheet g_sheet;

int letter_index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

// One pixel with non-zero alpha is enough; a fully transparent cell means that the sheet has no
// flag for the pair.
bool cell_has_alpha(const FlagSheet& s, int row, int col) {
  for (int32_t y = 0; y < s.cell_h; ++y) {
    const uint8_t* line =
        s.pixels + (size_t(row * s.cell_h + y) * size_t(s.width) + size_t(col * s.cell_w)) * 4;
    for (int32_t x = 0; x < s.cell_w; ++x)
      if (line[x * 4 + 3]) return true;
  }
  return false;
}

// The covered source span of output index i of n over a source of `size`.
void box_span(int32_t i, int32_t n, int32_t size, int32_t* from, int32_t* to) {
  // Shrinking 10 pixels to 3 gives the spans 0-3, 3-6 and 6-10. When enlarging, a span can come
  // out empty, as 0-0 for i = 0 of 20 over 10, and is then widened to one pixel so there is
  // something to sample.
  const int32_t a = int32_t(float(i) * float(size) / float(n));
  int32_t b = int32_t(float(i + 1) * float(size) / float(n));
  if (b < a + 1) b = a + 1;
  if (b > size) b = size;
  *from = a;
  *to = b;
}

}  // namespace

void emoji_bitmap_free(EmojiBitmap* bitmap) {
  if (!bitmap) return;
  std::free(bitmap->pixels);
  *bitmap = EmojiBitmap{};
}

// No colour emoji font interface on this platform: the provider is never available.
void emoji_probe_provider() {}
bool emoji_has_provider() { return false; }
const char* emoji_backend_name() { return "none"; }

// Writes out only on success; on false it holds what the caller put there.
bool emoji_render(const char* text, size_t len, int32_t height_px, EmojiBitmap* out) {
  if (!text || len == 0 || height_px <= 0 || !out) return false;
  char a = 0, b = 0;
  if (emoji_parse_flag_pair(text, len, &a, &b) && emoji_flag_sheet_has(a, b))
    return emoji_scale_flag(a, b, height_px, out);
  return false;
}

bool emoji_load_flag_sheet(const char* path) {
  if (!path || !*path) return false;
  int32_t w = 0, h = 0;
  uint8_t* pixels = image_load_rgba(path, &w, &h);
  if (!pixels) return false;
  // A 1040 x 780 sheet has cells of 40 x 30; 1000 x 780 is refused because 1000 does not divide by
  // 26.
  if (w <= 25 || h <= 25 || w % 26 != 0 || h % 26 != 0) {
    image_free(pixels);
    return false;
  }
  // Must come before the assignments, since it resets the whole of g_sheet.
  emoji_unload_flag_sheet();
  g_sheet.pixels = pixels;
  g_sheet.width = w;
  g_sheet.height = h;
  g_sheet.cell_w = w / 26;
  g_sheet.cell_h = h / 26;
  for (int row = 0; row < 26; ++row)
    for (int col = 0; col < 26; ++col)
      g_sheet.present[row][col] = cell_has_alpha(g_sheet, row, col);
  return true;
}

void emoji_unload_flag_sheet() {
  // The sheet came from image_load_rgba and goes back through image_free, whereas EmojiBitmap
  // pixels come from malloc.
  if (g_sheet.pixels) image_free(g_sheet.pixels);
  g_sheet = FlagSheet{};
}

bool emoji_flag_sheet_loaded() { return g_sheet.pixels != nullptr; }
int32_t emoji_flag_cell_width() { return g_sheet.cell_w; }
int32_t emoji_flag_cell_height() { return g_sheet.cell_h; }

bool emoji_flag_sheet_has(char letter1, char letter2) {
  const int row = letter_index(letter1), col = letter_index(letter2);
  // The index tests stand before the table read because letter_index gives -1 for anything but a
  // letter.
  return g_sheet.pixels && row >= 0 && col >= 0 && g_sheet.present[row][col];
}

bool emoji_parse_flag_pair(const char* text, size_t len, char* letter1, char* letter2) {
  if (!text || len != 8) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(text);
  for (int i = 0; i < 2; ++i) {
    const uint8_t* p = b + i * 4;
    // A regional indicator is F0 9F 87 and a last byte from A6 (A) to BF (Z). A pair ending in A9
    // and AA therefore gives D and E.
    if (p[0] != 0xF0 || p[1] != 0x9F || p[2] != 0x87 || p[3] < 0xA6 || p[3] > 0xBF) return false;
  }
  if (letter1) *letter1 = char('A' + (b[3] - 0xA6));
  if (letter2) *letter2 = char('A' + (b[7] - 0xA6));
  return true;
}

bool emoji_scale_flag(char letter1, char letter2, int32_t height_px, EmojiBitmap* out) {
  if (!out || height_px <= 0 || !emoji_flag_sheet_has(letter1, letter2)) return false;
  const int32_t cw = g_sheet.cell_w, ch = g_sheet.cell_h;
  const int32_t h = height_px;
  // Keeps the cell's proportions: a 40 x 30 cell at height 15 becomes 20 wide.
  const int32_t w = int32_t(std::lround(double(h) * double(cw) / double(ch)));
  if (w <= 0) return false;
  auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h) * 4));
  if (!pixels) return false;
  const int32_t ox = letter_index(letter2) * cw, oy = letter_index(letter1) * ch;
  for (int32_t i = 0; i < h; ++i) {
    int32_t y0, y1;
    box_span(i, h, ch, &y0, &y1);
    for (int32_t j = 0; j < w; ++j) {
      int32_t x0, x1;
      box_span(j, w, cw, &x0, &x1);
      // Colours are weighted by alpha, so the hidden colour of transparent pixels does not tint
      // the edges. One opaque pixel of value 255 beside a clear one gives colour 255 / 1 = 255 and
      // alpha 1 / 2 * 255, rounded to 128.
      double weight = 0, sum[3] = {0, 0, 0};
      int32_t n = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          const uint8_t* p =
              g_sheet.pixels + (size_t(oy + y) * size_t(g_sheet.width) + size_t(ox + x)) * 4;
          const double a = p[3] / 255.0;
          weight += a;
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * a;
          ++n;
        }
      uint8_t* o = pixels + (size_t(i) * size_t(w) + size_t(j)) * 4;
      // With no visible source pixel there is no colour to divide out, so the output is clear.
      if (n == 0 || weight <= 0) {
        std::memset(o, 0, 4);
        continue;
      }
      for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::lround(sum[c] / weight));
      o[3] = uint8_t(std::lround(weight / n * 255.0));
    }
  }
  out->width = w;
  out->height = h;
  out->pixels = pixels;
  return true;
}
