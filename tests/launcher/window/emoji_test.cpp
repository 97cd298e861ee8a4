// Colour emoji: the cluster scanner, the glyph registry and its text rewrites, the chat edit
// callback, the atlas glyphs, and the flag sheet with its scaler.
#include <gtest/gtest.h>
#include <stb_image_write.h>

// GCC 12 reports a false overlap in inlined std::string concatenation (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

#include <cstring>
#include <string>
#include <vector>

#include "headless_imgui.h"
#include "launcher/window/emoji_raster.h"
#include "launcher/window/emoji_text.h"
#include "test_support.h"

namespace {

std::string utf8(std::initializer_list<uint32_t> codepoints) {
  std::string out;
  for (uint32_t c : codepoints) {
    uint8_t b[4];
    const int n = utf8_put_codepoint(c, b);
    out.append(reinterpret_cast<const char*>(b), size_t(n));
  }
  return out;
}

std::string flag(char a, char b) {
  return utf8({0x1F1E6u + uint32_t(a - 'A'), 0x1F1E6u + uint32_t(b - 'A')});
}

// A flag sheet of w x h: every cell opaque in a colour of its own, except those `empty`
// names (first letter, second letter).
std::string write_sheet(const test_support::ScratchDir& dir, const char* name, int w, int h,
                        std::vector<std::pair<char, char>> empty = {}) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  const int cw = w / 26, ch = h / 26;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      const int row = ch ? y / ch : 0, col = cw ? x / cw : 0;
      p[0] = uint8_t(row * 9);
      p[1] = uint8_t(col * 9);
      p[2] = 200;
      p[3] = 255;
      for (const auto& e : empty)
        if (row == e.first - 'A' && col == e.second - 'A') p[3] = 0;
    }
  const std::string path = dir.file(name);
  stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
  return path;
}

class EmojiFixture : public ::testing::Test {
 public:
  test_support::ScratchDir scratch{"emoji"};
  void SetUp() override {
    emoji_unload_flag_sheet();
    emoji_reset_for_test(16);
  }
  void TearDown() override {
    emoji_unload_flag_sheet();
    emoji_reset_for_test(0);
  }
  std::string cluster_at(const std::string& text, size_t from = 0) {
    size_t start = 0, length = 0;
    if (!emoji_find_cluster(text.data(), text.size(), from, &start, &length)) return "<none>";
    return text.substr(start, length);
  }
};
class LauncherEmoji : public EmojiFixture {};
class LauncherFlagSheet : public EmojiFixture {};

TEST_F(LauncherEmoji, Clusters) {
  const std::string family = utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
  const std::string black_flag = utf8({0x1F3F4});
  const std::string tags = utf8({0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074});
  const struct {
    const char* what;
    std::string text;
    std::string cluster;
  } cases[] = {
      {"keycap", "a#" + utf8({0x20E3}) + "b", "#" + utf8({0x20E3})},
      {"hash alone", "#1 x", "<none>"},
      {"keycap with FE0F", utf8({'1', 0xFE0F, 0x20E3}), utf8({'1', 0xFE0F, 0x20E3})},
      {"flag pair", "x" + flag('S', 'E'), flag('S', 'E')},
      {"heart alone", utf8({0x2764}), "<none>"},
      {"heart FE0F", utf8({0x2764, 0xFE0F}), utf8({0x2764, 0xFE0F})},
      {"skin tone", utf8({0x1F44B, 0x1F3FD}) + "!", utf8({0x1F44B, 0x1F3FD})},
      {"family", "hi " + family, family},
      {"trailing joiner", utf8({0x1F600, 0x200D}) + "a", utf8({0x1F600})},
      {"tag flag", black_flag + tags + utf8({0xE007F}), black_flag + tags + utf8({0xE007F})},
      {"tags without cancel", black_flag + tags, black_flag},
      {"plain text", "just words", "<none>"},
      {"broken utf-8", "\xF0\x9F" + utf8({0x1F600}), utf8({0x1F600})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cluster_at(c.text), c.cluster);
  }
  // Three regional indicators: a pair, then a single.
  const std::string three = flag('S', 'E') + utf8({0x1F1EB});
  EXPECT_EQ(cluster_at(three), flag('S', 'E'));
  EXPECT_EQ(cluster_at(three, 8), utf8({0x1F1EB}));
  uint32_t cp = 1;
  EXPECT_EQ(utf8_decode_one("", 0, &cp), 0u);
  EXPECT_EQ(cp, 0u);
  EXPECT_EQ(utf8_decode_one("\xE2\x82", 2, &cp), 1u);
  EXPECT_EQ(cp, 0xFFFDu);
}

TEST_F(LauncherEmoji, PrepareRestoreAndTheRegistryLimit) {
  write_sheet(scratch, "flags.png", 520, 390, {{'Z', 'Z'}});
  ASSERT_TRUE(emoji_load_flag_sheet(scratch.file("flags.png").c_str()));
  const std::string text =
      "go " + flag('S', 'E') + " and " + utf8({0x1F600}) + " " + flag('F', 'I');
  char prepared[256], restored[256];
  emoji_prepare_text(text.c_str(), prepared, sizeof prepared);
  // Flags have glyphs (private code points); the face has none here and stays as it is.
  const uint32_t base = emoji_codepoint_base();
  EXPECT_EQ(base, sizeof(ImWchar) == 2 ? 0xE000u : 0xF0000u);
  EXPECT_EQ(std::string(prepared),
            "go " + utf8({base}) + " and " + utf8({0x1F600}) + " " + utf8({base + 2}));
  EXPECT_TRUE(emoji_atlas_dirty());
  emoji_restore_text(prepared, restored, sizeof restored);
  EXPECT_EQ(std::string(restored), text);
  // A private code point beyond the registry is left alone; a cut output stays terminated.
  const std::string stranger = utf8({base + 500});
  emoji_restore_text(stranger.c_str(), restored, sizeof restored);
  EXPECT_EQ(std::string(restored), stranger);
  emoji_prepare_text(text.c_str(), prepared, 5);
  EXPECT_STREQ(prepared, "go ");

  // Fill the registry to 1,024 entries; the 1,025th cluster stays text.
  for (char a = 'A'; a <= 'Z'; ++a)
    for (char b = 'A'; b <= 'Z'; ++b) {
      if (emoji_registry_size() >= 1024 - 1 || (a == 'Y' && b == 'Y')) continue;
      const std::string f = flag(a, b);
      emoji_register_cluster(f.data(), f.size());
    }
  for (uint32_t c = 0x1F300; emoji_registry_size() < 1024; ++c) {
    const std::string e = utf8({c});
    emoji_register_cluster(e.data(), e.size());
  }
  EXPECT_EQ(emoji_registry_size(), 1024);
  const std::string late = flag('Y', 'Y');
  EXPECT_EQ(emoji_register_cluster(late.data(), late.size()), 0u);
  emoji_prepare_text(late.c_str(), prepared, sizeof prepared);
  EXPECT_EQ(std::string(prepared), late);
  // An empty cell never renders; a registered flag keeps its code point.
  const std::string se = flag('S', 'E');
  EXPECT_EQ(emoji_register_cluster(se.data(), se.size()), base);
  EXPECT_EQ(emoji_registry_size(), 1024);

  // Before the first atlas build nothing registers.
  emoji_reset_for_test(0);
  EXPECT_EQ(emoji_register_cluster(se.data(), se.size()), 0u);
  EXPECT_EQ(emoji_registry_size(), 0);
}

TEST_F(LauncherEmoji, ChatEditCallbackAndAtlasGlyphs) {
  launcher_test::HeadlessImGui ui;
  write_sheet(scratch, "flags.png", 520, 390);
  ASSERT_TRUE(emoji_load_flag_sheet(scratch.file("flags.png").c_str()));
  emoji_reset_for_test(0);
  ImGuiIO& io = ImGui::GetIO();
  // The atlas build sets the glyph size; then a drawn text registers its flag.
  emoji_register_atlas_glyphs(io.Fonts, io.Fonts->Fonts[0], 18.0f);
  EXPECT_EQ(emoji_glyph_px(), 18);
  const std::string typed = "hi " + flag('S', 'E');
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s", typed.c_str());
  ImGuiInputTextCallbackData data;
  data.EventFlag = ImGuiInputTextFlags_CallbackEdit;
  data.Buf = buffer;
  data.BufSize = sizeof buffer;
  data.BufTextLen = int(std::strlen(buffer));
  data.CursorPos = data.BufTextLen;
  EXPECT_EQ(emoji_chat_edit_callback(&data), 0);
  const std::string shown = "hi " + utf8({emoji_codepoint_base()});
  EXPECT_EQ(std::string(buffer), shown);
  EXPECT_EQ(data.CursorPos, int(shown.size()));
  EXPECT_EQ(data.BufTextLen, int(shown.size()));

  // The registered glyph lands in the atlas with the flag's own pixels.
  io.Fonts->Clear();
  ImFontConfig config;
  config.SizePixels = 18.0f;
  ImFont* font = io.Fonts->AddFontDefault(&config);
  emoji_register_atlas_glyphs(io.Fonts, font, 18.0f);
  ASSERT_TRUE(io.Fonts->Build());
  emoji_copy_atlas_glyphs(io.Fonts);
  emoji_clear_atlas_dirty();
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(emoji_codepoint_base()));
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(int(glyph->X1 - glyph->X0), 24);  // round(18 * 20 / 15)
  unsigned char* tex = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&tex, &w, &h);
  const int x = int(glyph->U0 * float(w) + 0.5f), y = int(glyph->V0 * float(h) + 0.5f);
  const unsigned char* p = tex + (size_t(y) * size_t(w) + size_t(x)) * 4;
  EXPECT_EQ(p[0], ('S' - 'A') * 9);
  EXPECT_EQ(p[1], ('E' - 'A') * 9);
  EXPECT_EQ(p[3], 255);
}

TEST_F(LauncherFlagSheet, LoadScaleAndRefuse) {
  EXPECT_FALSE(emoji_flag_sheet_loaded());
  EXPECT_FALSE(emoji_load_flag_sheet(scratch.file("missing.png").c_str()));
  EXPECT_FALSE(emoji_load_flag_sheet(""));
  ASSERT_TRUE(emoji_load_flag_sheet(write_sheet(scratch, "a.png", 520, 390, {{'Q', 'Q'}}).c_str()));
  EXPECT_EQ(emoji_flag_cell_width(), 20);
  EXPECT_EQ(emoji_flag_cell_height(), 15);
  EXPECT_TRUE(emoji_flag_sheet_has('S', 'E'));
  EXPECT_TRUE(emoji_flag_sheet_has('s', 'e'));
  EXPECT_FALSE(emoji_flag_sheet_has('Q', 'Q'));
  EXPECT_FALSE(emoji_flag_sheet_has('1', 'E'));
  // 500 x 500 is refused and the earlier sheet stays.
  EXPECT_FALSE(emoji_load_flag_sheet(write_sheet(scratch, "b.png", 500, 500).c_str()));
  EXPECT_EQ(emoji_flag_cell_width(), 20);

  EmojiBitmap bitmap{};
  ASSERT_TRUE(emoji_scale_flag('S', 'E', 16, &bitmap));
  EXPECT_EQ(bitmap.width, 21);
  EXPECT_EQ(bitmap.height, 16);
  EXPECT_EQ(bitmap.pixels[0], ('S' - 'A') * 9);
  EXPECT_EQ(bitmap.pixels[2], 200);
  EXPECT_EQ(bitmap.pixels[3], 255);
  emoji_bitmap_free(&bitmap);
  EXPECT_EQ(bitmap.pixels, nullptr);
  EXPECT_FALSE(emoji_scale_flag('Q', 'Q', 16, &bitmap));
  EXPECT_FALSE(emoji_scale_flag('S', 'E', 0, &bitmap));

  // Render: a flag pair from the sheet; anything else fails with no colour rasteriser.
  const std::string se = flag('S', 'E');
  ASSERT_TRUE(emoji_render(se.data(), se.size(), 16, &bitmap));
  emoji_bitmap_free(&bitmap);
  const std::string face = utf8({0x1F600});
  EXPECT_FALSE(emoji_render(face.data(), face.size(), 16, &bitmap));
  EXPECT_STREQ(emoji_backend_name(), "none");
  EXPECT_FALSE(emoji_has_provider());
  char a, b;
  EXPECT_FALSE(emoji_parse_flag_pair(face.data(), face.size(), &a, &b));
  EXPECT_TRUE(emoji_parse_flag_pair(se.data(), se.size(), &a, &b));
  EXPECT_EQ(a, 'S');
}

// The sheet the build lays beside the programs (from the public-domain flag set) loads, in
// 16 x 12 cells, with the flags of real countries and empty cells for codes that are none.
TEST_F(LauncherFlagSheet, ShippedSheetHoldsCountryFlags) {
  const std::string shipped = std::string(VELMORA_BUILD_DIR) + "/bin/assets/img/flags.png";
  ASSERT_TRUE(emoji_load_flag_sheet(shipped.c_str())) << shipped;
  EXPECT_EQ(emoji_flag_cell_width(), 16);
  EXPECT_EQ(emoji_flag_cell_height(), 12);
  for (const char* code : {"SE", "FI", "US", "JP", "BR", "ZA", "ME", "NP"})
    EXPECT_TRUE(emoji_flag_sheet_has(code[0], code[1])) << code;
  for (const char* code : {"ZZ", "AA", "QQ"}) EXPECT_FALSE(emoji_flag_sheet_has(code[0], code[1])) << code;
  EmojiBitmap bitmap{};
  ASSERT_TRUE(emoji_scale_flag('S', 'E', 24, &bitmap));
  EXPECT_EQ(bitmap.height, 24);
  emoji_bitmap_free(&bitmap);
}

}  // namespace
