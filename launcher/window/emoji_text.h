// Colour emoji in text: the cluster scanner (keycaps, flag pairs, skin tones, joined
// families, tag flags), the glyph registry that gives each cluster met in text a private
// code point with an RGBA bitmap, the two rewrites (prepare for drawing, restore for
// sending or storing) and the chat edit-box callback. Registered texts never leave the
// launcher in prepared form: whatever is sent or stored goes through emoji_restore_text.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ImFontAtlas;
struct ImFont;
struct ImGuiInputTextCallbackData;

// Registry limits: entries are never removed; bitmaps stop once the pixel budget is spent
// (the bitmap that crosses the line is still kept).
inline constexpr int32_t kEmojiMaxEntries = 1024;
inline constexpr uint64_t kEmojiPixelBudget = 0x800000;

// Decodes one code point: bytes used (0 for an empty input); malformed input gives U+FFFD
// and 1 byte.
size_t utf8_decode_one(const char* text, size_t len, uint32_t* out);
// Standard UTF-8 encoding by value range: 1..4 bytes.
int32_t utf8_put_codepoint(uint32_t codepoint, uint8_t out[4]);

bool emoji_is_presentation(uint32_t codepoint);
bool emoji_is_text_default(uint32_t codepoint);
// Bytes of the emoji sequence starting the text, 0 when none.
size_t emoji_sequence_length(const char* text, size_t len);
// The next cluster (sequences joined by U+200D) at or after byte `from`.
bool emoji_find_cluster(const char* text, size_t len, size_t from, size_t* start, size_t* length);

// The first private code point: the Basic Multilingual Plane's private-use area when the
// toolkit's characters are 16 bits (no glyph id above U+FFFF reaches the atlas), the
// supplementary one otherwise.
uint32_t emoji_codepoint_base();
// The cluster's private code point, 0 when it has no glyph (no atlas built yet, registry
// full, budget spent or the cluster did not render).
uint32_t emoji_register_cluster(const char* cluster, size_t len);
// Text for drawing: clusters become their private code points. Cut to out_size - 1 bytes,
// always terminated.
void emoji_prepare_text(const char* text, char* out, size_t out_size);
// Text for sending or storing: private code points become their clusters again.
void emoji_restore_text(const char* text, char* out, size_t out_size);
// The chat field's edit callback (installed with the edit-callback flag): keeps the field
// showing glyphs, the cursor after the same character. Returns 0.
int emoji_chat_edit_callback(ImGuiInputTextCallbackData* data);
// Called by the atlas build: re-renders every entry when the glyph size changes and adds a
// custom glyph rectangle for every entry with a bitmap.
void emoji_register_atlas_glyphs(ImFontAtlas* atlas, ImFont* font, float font_size_px);
// After the atlas is built: copies each entry's pixels into its rectangle.
void emoji_copy_atlas_glyphs(ImFontAtlas* atlas);

// The rebuild request the back-end loop reads; the atlas build clears it.
bool emoji_atlas_dirty();
void emoji_clear_atlas_dirty();
int32_t emoji_registry_size();
int32_t emoji_glyph_px();
// Tests: empties the registry and sets the glyph size (0: as before the first build).
void emoji_reset_for_test(int32_t glyph_px);
