// Emoji clusters, the glyph registry and the two text rewrites (see emoji_text.h).
#include "launcher/window/emoji_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "launcher/window/emoji_raster.h"
#include "launcher/window/imgui_compat.h"

namespace {

// Finds emoji clusters in UTF-8 text and swaps those it has a bitmap for with one private-use code
// point each, so that a font can draw them as ordinary glyphs. emoji_prepare_text makes the swap
// and emoji_restore_text undoes it, both through g_registry; the chat callback runs the two on
// each edit. New bitmaps mark the registry dirty. For the atlas, emoji_register_atlas_glyphs sets
// the glyph size and reserves rectangles, and emoji_copy_atlas_glyphs fills them once they are
// packed. Until a size is set, nothing is registered.
struct Range {
  uint32_t lo, hi;
};

// Code points that count as emoji on their own, without a variation selector. Both ends of a range
// are included.
constexpr Range kPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},
    {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Code points that count as emoji only when U+FE0F follows. Where a range overlaps kPresentation,
// as at U+26CE, that table wins because it is tested first.
constexpr Range kTextDefault[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},
    {0x2122, 0x2122},   {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},
    {0x2328, 0x2328},   {0x23CF, 0x23CF},   {0x23ED, 0x23EF},   {0x23F1, 0x23F2},
    {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},   {0x25B6, 0x25B6},
    {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},
    {0x2622, 0x2623},   {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},
    {0x2638, 0x263A},   {0x2640, 0x2640},   {0x2642, 0x2642},   {0x265F, 0x2660},
    {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},   {0x267B, 0x267B},
    {0x267E, 0x267E},   {0x2692, 0x2697},   {0x2699, 0x2699},   {0x269B, 0x269C},
    {0x26A0, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CF},   {0x26D1, 0x26D1},
    {0x26D3, 0x26D3},   {0x26E9, 0x26F1},   {0x26F4, 0x26F4},   {0x26F7, 0x26F9},
    {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},   {0x270F, 0x270F},
    {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},
    {0x2763, 0x2764},   {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},
    {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},
    {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202}, {0x1F237, 0x1F237},
};

template <size_t N>
bool in_ranges(const Range (&ranges)[N], uint32_t c) {
  for (const Range& r : ranges)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

// The emoji variation selector, the combining keycap, the zero-width joiner and the tag that
// closes a tag sequence.
constexpr uint32_t kVs16 = 0xFE0F, kKeycap = 0x20E3, kZwj = 0x200D, kCancelTag = 0xE007F;
// The five skin tone modifiers.
bool is_modifier(uint32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool is_regional(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool is_keycap_base(uint32_t c) { return c == '#' || c == '*' || (c >= '0' && c <= '9'); }
bool is_tag(uint32_t c) { return c >= 0xE0020 && c <= 0xE007E; }

// The code point at byte `at` (0 past the end) and its size.
uint32_t peek(const char* text, size_t len, size_t at, size_t* used) {
  // The 0 returned past the end belongs to none of the classes tested here, so callers can look
  // ahead without bounds checks.
  uint32_t c = 0;
  *used = at < len ? utf8_decode_one(text + at, len - at, &c) : 0;
  return c;
}

// One cluster with its bitmap at the current size. An entry whose rendering failed is kept without
// a bitmap, so the same cluster is not rendered again for every text.
struct EmojiGlyph {
  std::string cluster;
  uint32_t codepoint = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  bool has_bitmap = false;
  // Rectangle reserved in the atlas, or -1 when there is none.
  int32_t rect_id = -1;
};

// Entries are only ever appended, and index maps a cluster's bytes to its slot. A slot must not
// move, because the code point is the base plus the slot and text rewritten earlier still contains
// it.
struct Registry {
  std::vector<EmojiGlyph> entries;
  std::unordered_map<std::string, int32_t> index;
  int32_t px = 0;
  // Pixel bytes counted for the current size, compared with kEmojiPixelBudget.
  uint64_t bytes = 0;
  bool dirty = false;
};
Registry g_registry;

bool render_into(EmojiGlyph& glyph, int32_t px) {
  EmojiBitmap bitmap{};
  if (!emoji_render(glyph.cluster.data(), glyph.cluster.size(), px, &bitmap)) return false;
  const size_t size = size_t(bitmap.width) * size_t(bitmap.height) * 4;
  // The pixels are copied into the glyph, so the raster's own buffer can be freed below.
  glyph.pixels.assign(bitmap.pixels, bitmap.pixels + size);
  glyph.width = bitmap.width;
  glyph.height = bitmap.height;
  glyph.has_bitmap = true;
  g_registry.bytes += size;
  emoji_bitmap_free(&bitmap);
  return true;
}

// Appends `bytes` when it fits with room for the terminator.
bool append_bytes(char* out, size_t out_size, size_t* used, const char* bytes, size_t n) {
  // The piece goes in whole or not at all, so a character is never split. With out_size 8 and 4
  // bytes used, 3 more fit beside the terminator and 4 do not.
  if (*used + n + 1 > out_size) return false;
  std::memcpy(out + *used, bytes, n);
  *used += n;
  out[*used] = '\0';
  return true;
}

}  // namespace

// Returns the bytes consumed, which is at least 1 for non-empty input, so a scanning loop always
// advances. A bad lead byte, a cut-off sequence or a wrong continuation byte gives U+FFFD and
// consumes one byte. E2 82 AC decodes as 0x2, then 0x82, then 0x20AC, and returns 3.
size_t utf8_decode_one(const char* text, size_t len, uint32_t* out) {
  uint32_t dummy;
  if (!out) out = &dummy;
  *out = 0;
  if (!text || len == 0) return 0;
  const auto* b = reinterpret_cast<const uint8_t*>(text);
  size_t n;
  uint32_t c;
  if (b[0] < 0x80) {
    *out = b[0];
    return 1;
  } else if ((b[0] & 0xE0) == 0xC0) {
    n = 2, c = b[0] & 0x1F;
  } else if ((b[0] & 0xF0) == 0xE0) {
    n = 3, c = b[0] & 0x0F;
  } else if ((b[0] & 0xF8) == 0xF0) {
    n = 4, c = b[0] & 0x07;
  } else {
    *out = 0xFFFD;
    return 1;
  }
  // Tested before the loop, which would otherwise read past the end of the text.
  if (len < n) {
    *out = 0xFFFD;
    return 1;
  }
  for (size_t i = 1; i < n; ++i) {
    if ((b[i] & 0xC0) != 0x80) {
      *out = 0xFFFD;
      return 1;
    }
    c = (c << 6) | (b[i] & 0x3F);
  }
  *out = c;
  return n;
}

// Returns the number of bytes written and adds no terminator. U+E000 becomes EE 80 80, and U+F0000
// becomes F3 B0 80 80.
int32_t utf8_put_codepoint(uint32_t c, uint8_t out[4]) {
  if (c < 0x80) {
    out[0] = uint8_t(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = uint8_t(0xC0 | (c >> 6));
    out[1] = uint8_t(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = uint8_t(0xE0 | (c >> 12));
    out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = uint8_t(0xF0 | ((c >> 18) & 0x07));
  out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
  out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
  out[3] = uint8_t(0x80 | (c & 0x3F));
  return 4;
}

bool emoji_is_presentation(uint32_t c) { return in_ranges(kPresentation, c); }
bool emoji_is_text_default(uint32_t c) { return in_ranges(kTextDefault, c); }

// Returns the byte length of the single emoji at the start of text, or 0 when none starts there.
// Throughout, at is the end of what is accepted, next the code point behind it and n that code
// point's size. Joiners are left to emoji_find_cluster.
size_t emoji_sequence_length(const char* text, size_t len) {
  if (!text || len == 0) return 0;
  size_t n0 = 0, n = 0;
  const uint32_t c = peek(text, len, 0, &n0);
  size_t at = n0;
  uint32_t next = peek(text, len, at, &n);
  // A digit, # or * counts only with the keycap mark behind it, the selector between them being
  // optional: "1", U+FE0F, U+20E3 is 1 + 3 + 3 = 7 bytes. A bare digit gives 0 and stays text.
  if (is_keycap_base(c)) {
    if (next == kVs16) {
      at += n;
      next = peek(text, len, at, &n);
    }
    return next == kKeycap ? at + n : 0;
  }
  // Two indicators form one flag of 8 bytes and a lone one is taken by itself, so three in a row
  // give a pair and a single.
  if (is_regional(c)) return is_regional(next) ? at + n : at;
  // The heart U+2764 alone gives 0; with the selector it is 3 + 3 = 6 bytes, and a skin tone may
  // follow.
  if (!emoji_is_presentation(c) && !is_modifier(c)) {
    if (!emoji_is_text_default(c) || next != kVs16) return 0;
    at += n;
    next = peek(text, len, at, &n);
    if (is_modifier(next)) at += n;
    return at;
  }
  if (next == kVs16) {
    at += n;
    next = peek(text, len, at, &n);
  }
  // A modifier attaches to a base but not to another modifier, so two in a row are separate emoji.
  if (!is_modifier(c) && is_modifier(next)) {
    at += n;
    next = peek(text, len, at, &n);
  }
  if (is_tag(next)) {
    // Tags are walked with a cursor of their own and accepted only when the cancel tag closes
    // them; otherwise the emoji ends before the first tag.
    size_t tags = at;
    while (is_tag(next)) {
      tags += n;
      next = peek(text, len, tags, &n);
    }
    if (next == kCancelTag) at = tags + n;
  }
  return at;
}

bool emoji_find_cluster(const char* text, size_t len, size_t from, size_t* start, size_t* length) {
  if (!text) return false;
  size_t at = from;
  while (at < len) {
    const size_t seq = emoji_sequence_length(text + at, len - at);
    if (seq) {
      size_t end = at + seq;
      // Extends the cluster over each joiner that has another emoji behind it: two 4-byte emoji
      // around a joiner make 4 + 3 + 4 = 11 bytes. A joiner with no emoji after it stays outside.
      for (;;) {
        size_t n = 0;
        if (peek(text, len, end, &n) != kZwj) break;
        const size_t more =
            end + n < len ? emoji_sequence_length(text + end + n, len - end - n) : 0;
        if (!more) break;
        end += n + more;
      }
      if (start) *start = at;
      if (length) *length = end - at;
      return true;
    }
    uint32_t c;
    // Moves on by a whole character, so the search does not start in the middle of one.
    at += utf8_decode_one(text + at, len - at, &c);
  }
  return false;
}

// A 16-bit ImWchar cannot hold plane 15, so the private-use area of the basic plane is used
// instead.
uint32_t emoji_codepoint_base() { return sizeof(ImWchar) == 2 ? 0xE000u : 0xF0000u; }

// Returns the code point that replaces the cluster, or 0 when the caller should keep the original
// bytes.
uint32_t emoji_register_cluster(const char* cluster, size_t len) {
  if (g_registry.px <= 0 || !cluster || len == 0) return 0;
  const std::string key(cluster, len);
  const auto found = g_registry.index.find(key);
  if (found != g_registry.index.end()) {
    const EmojiGlyph& glyph = g_registry.entries[size_t(found->second)];
    return glyph.has_bitmap ? glyph.codepoint : 0;
  }
  // Checked before rendering, so the last bitmap admitted may take the total past the budget. A
  // cluster turned away here is not stored and can be tried again later.
  if (int32_t(g_registry.entries.size()) >= kEmojiMaxEntries ||
      g_registry.bytes >= kEmojiPixelBudget)
    return 0;
  const auto slot = int32_t(g_registry.entries.size());
  EmojiGlyph glyph;
  glyph.cluster = key;
  // Slot 5 becomes U+E005 with a 16-bit ImWchar and U+F0005 otherwise.
  glyph.codepoint = emoji_codepoint_base() + uint32_t(slot);
  if (render_into(glyph, g_registry.px)) g_registry.dirty = true;
  g_registry.entries.push_back(std::move(glyph));
  g_registry.index.emplace(key, slot);
  const EmojiGlyph& kept = g_registry.entries.back();
  return kept.has_bitmap ? kept.codepoint : 0;
}

// Copies the text piece by piece, a plain run and then a cluster, and keeps out terminated after
// each piece. When out is full the result ends there.
void emoji_prepare_text(const char* text, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  out[0] = '\0';
  if (!text) return;
  const size_t len = std::strlen(text);
  size_t used = 0, at = 0, start = 0, length = 0;
  while (at <= len) {
    const bool found = emoji_find_cluster(text, len, at, &start, &length);
    const size_t plain_end = found ? start : len;
    // One byte is always held back for the terminator.
    const size_t plain = std::min(plain_end - at, out_size - 1 - used);
    std::memcpy(out + used, text + at, plain);
    used += plain;
    out[used] = '\0';
    if (!found || plain < plain_end - at) return;
    const uint32_t cp = emoji_register_cluster(text + start, length);
    if (cp) {
      uint8_t bytes[4];
      const int32_t n = utf8_put_codepoint(cp, bytes);
      if (!append_bytes(out, out_size, &used, reinterpret_cast<const char*>(bytes), size_t(n)))
        return;
    } else {
      // A cluster without a bitmap keeps its own bytes, so the font shows it as it can.
      const size_t keep = std::min(length, out_size - 1 - used);
      std::memcpy(out + used, text + start, keep);
      used += keep;
      out[used] = '\0';
      if (keep < length) return;
    }
    at = start + length;
  }
}

void emoji_restore_text(const char* text, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  out[0] = '\0';
  if (!text) return;
  const size_t len = std::strlen(text);
  const uint32_t base = emoji_codepoint_base();
  // Only code points already handed out lie in base..end; other private-use characters in the text
  // are copied unchanged.
  const uint32_t end = base + uint32_t(g_registry.entries.size());
  size_t used = 0, at = 0;
  while (at < len) {
    const auto lead = uint8_t(text[at]);
    size_t n = lead < 0x80             ? 1
               : (lead & 0xE0) == 0xC0 ? 2
               : (lead & 0xF0) == 0xE0 ? 3
               : (lead & 0xF8) == 0xF0 ? 4
                                       : 0;
    uint32_t c = 0;
    // A stray byte, or a sequence that the end of the text cuts off, is copied as one byte, with c
    // left at 0 so it cannot match.
    if (n == 0 || n > len - at) {
      n = 1;
    } else if (n > 1) {
      // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
      c = lead & (0xFF >> (n + 1));
      for (size_t i = 1; i < n; ++i) c = (c << 6) | (uint8_t(text[at + i]) & 0x3F);
    }
    bool ok;
    if (n > 1 && c >= base && c < end) {
      const std::string& cluster = g_registry.entries[c - base].cluster;
      ok = append_bytes(out, out_size, &used, cluster.data(), cluster.size());
    } else {
      ok = append_bytes(out, out_size, &used, text + at, n);
    }
    if (!ok) return;
    at += n;
  }
}

int emoji_chat_edit_callback(ImGuiInputTextCallbackData* data) {
  if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit || !data->Buf) return 0;
  // Scratch sized from the field's capacity, so a long field is never cut by the rewrite.
  const size_t capacity = size_t(std::max(data->BufSize, 1));
  std::vector<char> restored(capacity * 4 + 1), prepared(capacity + 1);
  // Restoring before preparing lets a skin tone or joiner typed after an emoji that was already
  // replaced join it as one larger cluster.
  emoji_restore_text(data->Buf, restored.data(), restored.size());
  emoji_prepare_text(restored.data(), prepared.data(), prepared.size());
  const size_t prepared_len = std::strlen(prepared.data());
  // The field is left alone when nothing changes, or when the result and its terminator would not
  // fit.
  if (std::strcmp(prepared.data(), data->Buf) == 0 || prepared_len >= capacity) return 0;
  const int cursor = std::clamp(data->CursorPos, 0, data->BufTextLen);
  // The new cursor position is the length of the text before it after the same rewrite. A 7-byte
  // keycap that becomes a 3-byte code point moves a cursor behind it from 7 to 3.
  std::string prefix(data->Buf, size_t(cursor));
  std::vector<char> prefix_restored(capacity * 4 + 1), prefix_prepared(capacity + 1);
  emoji_restore_text(prefix.c_str(), prefix_restored.data(), prefix_restored.size());
  emoji_prepare_text(prefix_restored.data(), prefix_prepared.data(), prefix_prepared.size());
  // The edit goes through ImGui's own calls, which keep the text length and the changed flag in
  // step with the buffer.
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, prepared.data());
  // The prefix is rewritten apart from the rest and may come out differently, so the position is
  // capped at the end of the text.
  const int at = int(std::min(std::strlen(prefix_prepared.data()), prepared_len));
  data->CursorPos = data->SelectionStart = data->SelectionEnd = at;
  return 0;
}

void emoji_register_atlas_glyphs(ImFontAtlas* atlas, ImFont* font, float font_size_px) {
  const auto px = int32_t(std::lround(font_size_px));
  // On a new size every known cluster is rendered again in its old slot, so code points in
  // existing text stay valid. The byte count restarts, and entries beyond the budget are left
  // without a bitmap.
  if (px != g_registry.px) {
    g_registry.px = px;
    g_registry.bytes = 0;
    for (EmojiGlyph& glyph : g_registry.entries) {
      glyph.pixels.clear();
      glyph.has_bitmap = false;
      if (g_registry.bytes < kEmojiPixelBudget && px > 0) render_into(glyph, px);
    }
  }
  // Old ids refer to an earlier set of rectangles and must not reach the copy step.
  for (EmojiGlyph& glyph : g_registry.entries) glyph.rect_id = -1;
  if (!atlas || !font) return;
  for (EmojiGlyph& glyph : g_registry.entries) {
    if (!glyph.has_bitmap || glyph.codepoint > compat::kMaxCodepoint) continue;
    // Advances one pixel more than the bitmap's width and centres it in the line: a 17-pixel
    // bitmap in a 17.4-pixel font starts 0.2 down.
    glyph.rect_id = atlas->AddCustomRectFontGlyph(
        font, ImWchar(glyph.codepoint), glyph.width, glyph.height, float(glyph.width + 1),
        ImVec2(0.0f, (font_size_px - float(glyph.height)) / 2.0f));
  }
}

void emoji_copy_atlas_glyphs(ImFontAtlas* atlas) {
  if (!atlas) return;
  bool any = false;
  for (const EmojiGlyph& glyph : g_registry.entries) any = any || glyph.rect_id >= 0;
  // Leaves before asking for the RGBA texture, which would make ImGui convert the atlas for
  // nothing.
  if (!any) return;
  unsigned char* tex = nullptr;
  int tex_w = 0, tex_h = 0;
  atlas->GetTexDataAsRGBA32(&tex, &tex_w, &tex_h);
  if (!tex) return;
  for (const EmojiGlyph& glyph : g_registry.entries) {
    if (glyph.rect_id < 0) continue;
    const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(glyph.rect_id);
    // A rectangle has no position until the atlas is packed, so copying has to follow the build.
    if (!rect || !rect->IsPacked()) continue;
    // Rows and columns are clipped at the texture's edges, so the copy stays inside it.
    for (int32_t y = 0; y < glyph.height && rect->Y + y < tex_h; ++y)
      std::memcpy(tex + (size_t(rect->Y + y) * size_t(tex_w) + rect->X) * 4,
                  glyph.pixels.data() + size_t(y) * size_t(glyph.width) * 4,
                  size_t(std::min<int32_t>(glyph.width, tex_w - rect->X)) * 4);
  }
}

bool emoji_atlas_dirty() { return g_registry.dirty; }
// The atlas functions do not clear the flag; whoever rebuilds the atlas does so through this call.
void emoji_clear_atlas_dirty() { g_registry.dirty = false; }
int32_t emoji_registry_size() { return int32_t(g_registry.entries.size()); }
int32_t emoji_glyph_px() { return g_registry.px; }

// Forgets every cluster, so text prepared before this can no longer be restored.
void emoji_reset_for_test(int32_t glyph_px) {
  g_registry = Registry{};
  g_registry.px = glyph_px;
}
