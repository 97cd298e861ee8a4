// The theme tables (see theme.h).
#include "launcher/window/theme.h"

#include <cstddef>

#include "common/text.h"

namespace {

// Colours 0..12 of one console theme, RGB (alpha 1).
struct Palette {
  // The row number is the only link between a colour and its UiTheme field: apply_palette maps row
  // 0 to window_bg, row 7 to accent and row 12 to text_dim. Components run from 0 to 1, so 0.604
  // is about 154 of 255.
  float rgb[13][3];
};

// Serves twice: as the palette for null or unmatched ids, and as the colours theme_default writes
// before a console palette replaces them. Accent (row 7) and link (row 10) are the same violet
// here.
constexpr Palette kDefault = {{{0.039f, 0.051f, 0.086f}, {0.071f, 0.090f, 0.145f},
                               {0.078f, 0.102f, 0.157f}, {0.125f, 0.165f, 0.243f},
                               {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f},
                               {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.000f},
                               {0.431f, 0.247f, 0.812f}, {1.000f, 1.000f, 1.000f},
                               {0.604f, 0.361f, 1.000f}, {0.925f, 0.933f, 0.965f},
                               {0.529f, 0.565f, 0.659f}}};
constexpr Palette kPlayStation = {{{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f},
                                   {0.071f, 0.094f, 0.149f}, {0.110f, 0.153f, 0.251f},
                                   {0.086f, 0.114f, 0.180f}, {0.129f, 0.176f, 0.271f},
                                   {0.157f, 0.196f, 0.282f}, {0.180f, 0.490f, 1.000f},
                                   {0.102f, 0.353f, 0.839f}, {1.000f, 1.000f, 1.000f},
                                   {0.180f, 0.490f, 1.000f}, {0.910f, 0.925f, 0.961f},
                                   {0.494f, 0.541f, 0.639f}}};
constexpr Palette kGameBoyAdvance = {{{0.047f, 0.043f, 0.090f}, {0.082f, 0.075f, 0.145f},
                                      {0.094f, 0.086f, 0.165f}, {0.145f, 0.133f, 0.247f},
                                      {0.118f, 0.110f, 0.200f}, {0.161f, 0.149f, 0.271f},
                                      {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f},
                                      {0.325f, 0.290f, 0.741f}, {1.000f, 1.000f, 1.000f},
                                      {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f},
                                      {0.525f, 0.510f, 0.647f}}};
// The accent is bright, so the text on it (row 9) is nearly black where most other tables use
// white. The link colour is a separate blue.
constexpr Palette kNintendoDs = {{{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f},
                                  {0.075f, 0.086f, 0.102f}, {0.114f, 0.133f, 0.157f},
                                  {0.094f, 0.110f, 0.129f}, {0.133f, 0.165f, 0.192f},
                                  {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f},
                                  {0.047f, 0.553f, 0.667f}, {0.020f, 0.043f, 0.055f},
                                  {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
                                  {0.557f, 0.596f, 0.639f}}};
// Links (row 10) are blue while the accent is red, so the two rows cannot be merged into one
// value.
constexpr Palette kNintendo64 = {{{0.075f, 0.078f, 0.086f}, {0.106f, 0.110f, 0.122f},
                                  {0.098f, 0.102f, 0.114f}, {0.145f, 0.153f, 0.169f},
                                  {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f},
                                  {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f},
                                  {0.686f, 0.145f, 0.114f}, {1.000f, 1.000f, 1.000f},
                                  {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f},
                                  {0.541f, 0.557f, 0.596f}}};
constexpr Palette kNes = {{{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f},
                           {0.098f, 0.106f, 0.118f}, {0.149f, 0.161f, 0.180f},
                           {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f},
                           {0.200f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f},
                           {0.659f, 0.118f, 0.090f}, {1.000f, 1.000f, 1.000f},
                           {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f},
                           {0.541f, 0.557f, 0.588f}}};
// Row 10 repeats the link violet of kDefault, although the accent is pink.
constexpr Palette kGameBoyColor = {{{0.055f, 0.039f, 0.063f}, {0.090f, 0.063f, 0.102f},
                                    {0.102f, 0.071f, 0.114f}, {0.157f, 0.106f, 0.176f},
                                    {0.129f, 0.090f, 0.145f}, {0.180f, 0.125f, 0.204f},
                                    {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f},
                                    {0.643f, 0.157f, 0.451f}, {1.000f, 1.000f, 1.000f},
                                    {0.604f, 0.361f, 1.000f}, {0.937f, 0.918f, 0.945f},
                                    {0.596f, 0.541f, 0.620f}}};
// Text on the accent (row 9) repeats the window background of row 0, dark on a light green. Row 10
// repeats the link violet of kDefault; a change to that violet has to be made in each table that
// holds it.
constexpr Palette kGameBoy = {{{0.043f, 0.055f, 0.031f}, {0.071f, 0.090f, 0.051f},
                               {0.082f, 0.102f, 0.059f}, {0.122f, 0.153f, 0.086f},
                               {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f},
                               {0.180f, 0.220f, 0.125f}, {0.545f, 0.675f, 0.059f},
                               {0.376f, 0.510f, 0.098f}, {0.043f, 0.055f, 0.031f},
                               {0.604f, 0.361f, 1.000f}, {0.914f, 0.929f, 0.878f},
                               {0.545f, 0.573f, 0.475f}}};
constexpr Palette kGenesis = {{{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f},
                               {0.067f, 0.094f, 0.149f}, {0.106f, 0.153f, 0.235f},
                               {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f},
                               {0.149f, 0.204f, 0.298f}, {0.090f, 0.635f, 0.902f},
                               {0.055f, 0.451f, 0.702f}, {1.000f, 1.000f, 1.000f},
                               {0.090f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f},
                               {0.498f, 0.545f, 0.643f}}};

// Only `text` is lowered, so a prefix must be written in lower case or it can never match. A text
// shorter than the prefix fails at its terminator, which differs from the prefix character there,
// so nothing is read beyond the end.
bool starts_with(const char* text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (common::lower_ascii(text[i]) != prefix[i]) return false;
  return true;
}

// Returns a reference to one of the constant tables above, which live as long as the program, so a
// caller may keep it. The first matching prefix wins. An empty id matches none of them and ends at
// kDefault.
const Palette& palette_for(const char* id) {
  if (!id) return kDefault;
  // "ps" covers every id that starts with those two letters; "playstation" starts with "pl" and
  // needs its own test.
  if (starts_with(id, "ps") || starts_with(id, "playstation")) return kPlayStation;
  if (starts_with(id, "gba")) return kGameBoyAdvance;
  if (starts_with(id, "nds")) return kNintendoDs;
  if (starts_with(id, "n64")) return kNintendo64;
  if (starts_with(id, "nes")) return kNes;
  if (starts_with(id, "gbc")) return kGameBoyColor;
  // Must stay after "gba" and "gbc", since this shorter prefix matches both. Tested earlier, it
  // would give "gba" the kGameBoy table.
  if (starts_with(id, "gb")) return kGameBoy;
  if (starts_with(id, "ge")) return kGenesis;
  return kDefault;
}

// Writes the thirteen table colours and nothing else; ok, warn, focus, shadow and all sizes keep
// what they held. The theme must therefore have been filled by theme_default at some point.
void apply_palette(UiTheme& t, const Palette& p) {
  // The order here is the row order of Palette: the eighth pointer, index 7, receives row 7 as the
  // accent. A new colour needs a pointer here, a larger count in Palette, this array and the loop,
  // and a new row in each table; a table left without the row would get zeros, which is black.
  ThemeColor* colours[13] = {&t.window_bg,  &t.sidebar_bg, &t.panel_bg,   &t.panel_alt,
                             &t.control_bg, &t.control_hover, &t.border,  &t.accent,
                             &t.accent_dim, &t.accent_text, &t.link,      &t.text,
                             &t.text_dim};
  for (int i = 0; i < 13; ++i) *colours[i] = ThemeColor{p.rgb[i][0], p.rgb[i][1], p.rgb[i][2], 1.0f};
}

}  // namespace

// Sets every field of UiTheme, so the caller may pass an uninitialised one. Null is handed
// straight back; otherwise the same pointer is returned, which lets a call be used inside an
// expression.
UiTheme* theme_default(UiTheme* theme) {
  if (!theme) return theme;
  UiTheme& t = *theme;
  apply_palette(t, kDefault);
  t.ok = ThemeColor{0.275f, 0.890f, 0.608f, 1.0f};
  t.warn = ThemeColor{0.961f, 0.698f, 0.235f, 1.0f};
  t.focus = ThemeColor{0.220f, 0.882f, 0.902f, 1.0f};
  // The low alpha is part of the colour: drawing code that scales alpha multiplies this 0.18, so a
  // factor of 0.5 gives 0.09.
  t.shadow = ThemeColor{0.0f, 0.0f, 0.0f, 0.18f};
  t.space_xs = 4.0f;
  t.space_s = 8.0f;
  t.space_m = 16.0f;
  t.space_l = 24.0f;
  t.radius_s = 6.0f;
  t.radius_l = 14.0f;
  t.size_large = 44.0f;
  t.font_size = 18.0f;
  t.size_row = 34.0f;
  t.font_size_small = 13.0f;
  t.focus_width = 2.5f;
  t.style_flags = 1;
  return theme;
}

UiTheme* theme_for_system(UiTheme* theme, const char* system_id) {
  if (!theme) return theme;
  // The defaults go first because the palette covers only part of the theme. In the other order
  // the default colours would overwrite the console's. Sizes and style_flags are therefore the
  // same for every console.
  theme_default(theme);
  apply_palette(*theme, palette_for(system_id));
  return theme;
}
