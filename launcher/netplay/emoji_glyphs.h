// Colour glyphs for emoji in outside text (player and lobby names, chat).
// Each sequence the launcher can render in colour gets a private-use code
// point (U+F0000 + its index) and a bitmap kept for the whole process; the
// font build places the bitmaps into the atlas. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/launcher_theme.h"

struct EmojiGlyphEntry {
    std::string key;  // the sequence's UTF-8 bytes
    int32_t code_point = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA, rows top to bottom
    bool ready = false;
    int32_t atlas_glyph_id = -1;
};

struct EmojiGlyphCache {
    std::vector<EmojiGlyphEntry> entries;
    std::unordered_map<std::string, int32_t> index_of;
    int32_t rendered_size = 0;  // pixel height of the last rendering; 0 before the fonts exist
    uint64_t pixel_bytes = 0;
    bool new_glyphs = false;
};

constexpr size_t EMOJI_GLYPH_MAX_ENTRIES = 1024;
constexpr uint64_t EMOJI_GLYPH_PIXEL_BUDGET = 8388607;  // bytes; the entry crossing it is kept
constexpr int32_t EMOJI_GLYPH_FIRST = 0xF0000;

EmojiGlyphCache& emoji_glyph_cache();

// Copies `text` into `out` (capacity at least 1), each emoji sequence with
// a ready glyph replaced by its code point; always terminated.
void emoji_text_to_glyphs(const char* text, char* out, size_t capacity);
// The flag of a two-letter country code at the cursor, then SameLine(0, 6);
// "[AB]" in the dim colour when no flag can be drawn; nothing for a bad code.
void draw_flag_glyph(const LauncherTheme& theme, const char* code);
