/*
 * Replaces emoji sequences in UTF-8 text with single private-use code points whose bitmaps sit in
 * one process-wide cache. Text is split into runs, each run is looked up or rendered once, and its
 * code point is written in place of its bytes; a run without a bitmap keeps its own bytes. Flags
 * are built as two-character sequences and take the same path. Nothing is rendered until the
 * cache's rendered_size is above 0, and an entry's position must not change, because its code
 * point is derived from it.
 */
#include "launcher/netplay/emoji_glyphs.h"

#include <cstring>

#include "imgui.h"
#include "launcher/launcher_emoji.h"

EmojiGlyphCache& emoji_glyph_cache() {
    static EmojiGlyphCache cache;
    return cache;
}

namespace {

// Appends up to the room left (capacity - 1 - n); answers the new length.
size_t append(char* out, size_t capacity, size_t n, const char* src, size_t len) {
    const size_t room = capacity - 1 - n;
    const size_t k = len < room ? len : room;
    std::memcpy(out + n, src, k);
    return n + k;
}

int32_t resolve(const char* bytes, size_t len) {
    EmojiGlyphCache& c = emoji_glyph_cache();
    // Returns before anything is recorded, so a sequence met too early gets its chance once a size
    // is set.
    if (c.rendered_size <= 0) return 0;
    const std::string key(bytes, len);
    const auto found = c.index_of.find(key);
    if (found != c.index_of.end()) {
        const EmojiGlyphEntry& e = c.entries[size_t(found->second)];
        return e.ready ? e.code_point : 0;
    }
    // A sequence refused here is not cached and shows as its own bytes. The last entry that fits
    // has index 1023 and code point 0xF03FF.
    if (c.entries.size() > EMOJI_GLYPH_MAX_ENTRIES - 1 || c.pixel_bytes > EMOJI_GLYPH_PIXEL_BUDGET) return 0;
    EmojiGlyphEntry e;
    e.key = key;
    e.code_point = EMOJI_GLYPH_FIRST + int32_t(c.entries.size());
    EmojiBitmap bm{};
    if (emoji_render_flag(bytes, len, c.rendered_size, &bm) && bm.pixels && bm.width > 0 && bm.height > 0) {
        const size_t size = size_t(bm.width) * size_t(bm.height) * 4;
        e.width = bm.width;
        e.height = bm.height;
        e.pixels.assign(bm.pixels, bm.pixels + size);
        e.ready = true;
        c.new_glyphs = true;
        c.pixel_bytes += size;
    }
    emoji_bitmap_free(&bm);
    // A failed rendering is stored too, with ready false, so it is not attempted again on each
    // frame. The index is taken before push_back, which makes it the new entry's position.
    c.index_of.emplace(key, int32_t(c.entries.size()));
    c.entries.push_back(std::move(e));
    return c.entries.back().ready ? c.entries.back().code_point : 0;
}

}  // namespace

void emoji_text_to_glyphs(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    const char* s = text ? text : "";
    const size_t len = std::strlen(s);
    size_t p = 0, n = 0;
    while (p < len && n + 1 < capacity) {
        size_t start = 0, run = 0;
        if (!emoji_find_run(s, len, p, &start, &run) || start < p) {
            n = append(out, capacity, n, s + p, len - p);
            break;
        }
        n = append(out, capacity, n, s + p, (start < len ? start : len) - p);
        if (start >= len) break;
        if (run > len - start) run = len - start;
        const int32_t c = resolve(s + start, run);
        if (c) {
            // The four-byte UTF-8 form: 0xF0002 becomes F3 B0 80 82.
            const char enc[4] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                                 char(0x80 | (c & 0x3F))};
            if (n + 4 >= capacity) break;  // a glyph only whole, and nothing after it
            std::memcpy(out + n, enc, 4);
            n += 4;
        } else {
            n = append(out, capacity, n, s + start, run);
        }
        if (run == 0) run = 1;  // never stall on an empty run
        p = start + run;
    }
    out[n] = 0;
}

void draw_flag_glyph(const LauncherTheme& theme, const char* code) {
    if (!code || !code[0] || !code[1]) return;
    auto upper = [](char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch; };
    const char a = upper(code[0]), b = upper(code[1]);
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
    const char* provider = emoji_provider_name();
    // With the "directwrite" provider, or with none available, a flag is drawn only if the flag
    // atlas has it.
    const bool glyph = (emoji_provider_available() && !(provider && !std::strcmp(provider, "directwrite"))) ||
                       flag_atlas_has(a, b);
    if (glyph) {
        char seq[9];
        // Each letter maps to its regional indicator: "DE" gives U+1F1E9 and U+1F1EA, 8 bytes in
        // all.
        const int ra = 0x1F1E6 + (a - 'A'), rb = 0x1F1E6 + (b - 'A');
        const int cps[2] = {ra, rb};
        for (int i = 0; i < 2; ++i) {
            seq[i * 4 + 0] = char(0xF0 | (cps[i] >> 18));
            seq[i * 4 + 1] = char(0x80 | ((cps[i] >> 12) & 0x3F));
            seq[i * 4 + 2] = char(0x80 | ((cps[i] >> 6) & 0x3F));
            seq[i * 4 + 3] = char(0x80 | (cps[i] & 0x3F));
        }
        seq[8] = 0;
        char shown[32];
        emoji_text_to_glyphs(seq, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
    } else {
        ImGui::TextColored(ImVec4(theme.text_dim.r, theme.text_dim.g, theme.text_dim.b, theme.text_dim.a), "[%c%c]", a,
                           b);
    }
    ImGui::SameLine(0, 6);
}
