// Themes by console id, the asset path rule, image decoding and corner keying.
#include "launcher/window/theme.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "launcher/window/textures.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// Alpha is checked as 1 along with the three channels, so pass only opaque colours. The shadow,
// with its alpha of 0.18, is checked by a line of its own.
void expect_rgb(const ThemeColor& c, float r, float g, float b) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
}

TEST(LauncherTheme, ConsoleIdsPickTheirPalettes) {
  struct Case {
    const char* id;
    float accent[3];
    float window_bg[3];
  };
  // Besides the colours, the rows pin three rules: letter case does not matter (PSX, GBA),
  // playstation selects the psx palette, and a null or empty id gives the same colours as snes.
  const Case cases[] = {
      {"psx", {0.180f, 0.490f, 1.000f}, {0.039f, 0.047f, 0.078f}},
      {"PSX", {0.180f, 0.490f, 1.000f}, {0.039f, 0.047f, 0.078f}},
      {"playstation", {0.180f, 0.490f, 1.000f}, {0.039f, 0.047f, 0.078f}},
      {"GBA", {0.463f, 0.427f, 0.945f}, {0.047f, 0.043f, 0.090f}},
      {"gb", {0.545f, 0.675f, 0.059f}, {0.043f, 0.055f, 0.031f}},
      {"gbc", {0.859f, 0.239f, 0.616f}, {0.055f, 0.039f, 0.063f}},
      {"genesis", {0.090f, 0.635f, 0.902f}, {0.035f, 0.047f, 0.075f}},
      {"n64", {0.878f, 0.227f, 0.184f}, {0.075f, 0.078f, 0.086f}},
      {"nds", {0.078f, 0.788f, 0.886f}, {0.035f, 0.043f, 0.055f}},
      {"nes", {0.898f, 0.196f, 0.153f}, {0.051f, 0.055f, 0.063f}},
      {"snes", {0.604f, 0.361f, 1.000f}, {0.039f, 0.051f, 0.086f}},
      {nullptr, {0.604f, 0.361f, 1.000f}, {0.039f, 0.051f, 0.086f}},
      {"", {0.604f, 0.361f, 1.000f}, {0.039f, 0.051f, 0.086f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id ? c.id : "(null)");
    UiTheme t;
    // A float made of 0x7F bytes is about 3.4e38, which no expected value matches. A checked field
    // that theme_for_system left unset therefore fails instead of passing on stale stack contents.
    std::memset(&t, 0x7F, sizeof t);
    ASSERT_EQ(theme_for_system(&t, c.id), &t);
    expect_rgb(t.accent, c.accent[0], c.accent[1], c.accent[2]);
    expect_rgb(t.window_bg, c.window_bg[0], c.window_bg[1], c.window_bg[2]);
    // The same fixed tones, sizes and flags in every theme.
    expect_rgb(t.ok, 0.275f, 0.890f, 0.608f);
    expect_rgb(t.focus, 0.220f, 0.882f, 0.902f);
    EXPECT_FLOAT_EQ(t.shadow.a, 0.18f);
    EXPECT_FLOAT_EQ(t.font_size, 18.0f);
    EXPECT_FLOAT_EQ(t.focus_width, 2.5f);
    EXPECT_FLOAT_EQ(t.space_l, 24.0f);
    EXPECT_EQ(t.style_flags, 1);
  }
  UiTheme gb, gbc, def;
  theme_for_system(&gb, "gb");
  theme_for_system(&gbc, "gbc");
  theme_default(&def);
  expect_rgb(gb.link, def.link.r, def.link.g, def.link.b);  // both keep the default link
  expect_rgb(gbc.link, def.link.r, def.link.g, def.link.b);
  // The text drawn on gb's light accent is dark: the same numbers as window_bg in the gb row.
  expect_rgb(gb.accent_text, 0.043f, 0.055f, 0.031f);
}

TEST(LauncherThemeImages, AssetPathsResolveBesideTheProgram) {
  // A null path gives the base folder itself. Its trailing slash lets a relative path be joined by
  // plain concatenation.
  const std::string base = assets_resolve_path(nullptr);
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base.back(), '/');
  EXPECT_EQ(assets_resolve_path(""), base);
  EXPECT_EQ(assets_resolve_path("assets\\img\\pad.tga"), base + "assets/img/pad.tga");
  // Rooted paths get no base: a leading slash, a drive letter or a leading backslash all count as
  // rooted. Backslashes are still turned into slashes.
  EXPECT_EQ(assets_resolve_path("/opt/art/box.png"), "/opt/art/box.png");
  EXPECT_EQ(assets_resolve_path("C:/art/box.png"), "C:/art/box.png");
  EXPECT_EQ(assets_resolve_path("C:\\art\\box.png"), "C:/art/box.png");
  EXPECT_EQ(assets_resolve_path("\\srv\\box.png"), "/srv/box.png");
}

TEST(LauncherThemeImages, CornerKeyingWithTolerance24) {
  // Four RGBA pixels, keyed on the first one (10, 10, 10). The tolerance applies per channel and
  // is inclusive: 30, 30, 30 is off by 20 in each channel and goes although the sum is 60, 34 is
  // off by exactly 24 and goes, 35 is off by 25 and stays.
  uint8_t px[16] = {10, 10, 10, 255, 30, 30, 30, 255, 34, 10, 10, 255, 35, 10, 10, 255};
  image_key_corner(px, 2, 2, 24);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 0);
  EXPECT_EQ(px[11], 0);
  EXPECT_EQ(px[15], 255);
  // With tolerance 0 a blue value one step away is enough to survive, and the surviving pixel
  // keeps its alpha of 200 rather than becoming opaque.
  uint8_t exact[8] = {5, 6, 7, 200, 5, 6, 8, 200};
  image_key_corner(exact, 2, 1, -3);  // negative counts as 0
  EXPECT_EQ(exact[3], 0);
  EXPECT_EQ(exact[7], 200);
}

TEST(LauncherThemeImages, DecodingAndTruncatedFiles) {
  test_support::ScratchDir dir("launcher_images");
  const uint8_t rgb[2 * 3 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 8, 8, 8, 7, 7, 7};
  const std::string png = dir.file("pic.png");
  ASSERT_TRUE(stbi_write_png(png.c_str(), 3, 2, 3, rgb, 9));
  int32_t w = 0, h = 0;
  uint8_t* pixels = image_load_rgba(png.c_str(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(pixels[4 * 1 + 1], 255);  // second pixel green
  EXPECT_EQ(pixels[3], 255);          // alpha added
  image_free(pixels);

  // A 24-bit TGA: header byte 16 says 24; a 32-bit one keeps its alpha.
  std::vector<uint8_t> tga(18 + 4 * 4, 0);
  tga[2] = 2;  // uncompressed true colour
  tga[12] = 2;
  tga[14] = 2;
  tga[16] = 32;
  const std::string tga32 = dir.file("pad32.tga");
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // tga_has_alpha opens the file.
  std::ofstream(tga32, std::ios::binary).write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
  EXPECT_TRUE(tga_has_alpha(tga32.c_str()));
  tga[16] = 24;
  const std::string tga24 = dir.file("pad24.tga");
  std::ofstream(tga24, std::ios::binary).write(reinterpret_cast<const char*>(tga.data()), 18 + 12);
  EXPECT_FALSE(tga_has_alpha(tga24.c_str()));

  struct Bad {
    const char* name;
    size_t keep;  // bytes of the good file kept
    const std::string* source;
  };
  // The cuts fall at different depths: 30 bytes end inside the PNG's first chunk, which runs to
  // byte 33; 10 bytes end before TGA header byte 16; 0 bytes leave no header at all.
  const Bad bad[] = {{"short.png", 30, &png}, {"short.tga", 10, &tga32}, {"empty.png", 0, &png}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const std::vector<uint8_t> whole = test_support::read_binary(*b.source);
    const std::string path = dir.file(b.name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), std::streamsize(b.keep));
    EXPECT_EQ(image_load_rgba(path.c_str(), &w, &h), nullptr);
    // w still holds 3 from the good picture when the first row runs, so this shows that a failed
    // load resets it.
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(tga_has_alpha(path.c_str()));
  }
  EXPECT_EQ(image_load_rgba(nullptr, &w, &h), nullptr);
  EXPECT_EQ(image_load_rgba("", &w, &h), nullptr);
  EXPECT_EQ(image_load_rgba(dir.file("missing.png").c_str(), &w, &h), nullptr);
  // A file that does not decode never reaches GL: an all-zero texture.
  const LauncherTexture none = texture_load(dir.file("short.png").c_str());
  EXPECT_EQ(none.id, 0u);
  EXPECT_EQ(none.width, 0);
  LauncherTexture zero{};
  texture_delete(&zero);  // nothing to delete
  EXPECT_STREQ(str_or_empty(nullptr), "");
}

}  // namespace
