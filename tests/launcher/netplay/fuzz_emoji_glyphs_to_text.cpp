// The chat box's conversions over random bytes, with a few flags placed in
// the glyph cache as the font build would have rendered them:
// emoji_glyphs_to_text stays terminated and inside its buffer, text without
// glyph code points comes back unchanged through display and back, and the
// live re-encoding at a random cursor leaves the buffer terminated within
// its capacity and the cursor on a code-point boundary. Outside text made
// safe to draw holds no control byte and no private-use code point but the
// glyphs the conversion itself placed.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "launcher/netplay/chat_widget.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/netplay_ui_internal.h"

namespace {

// Ready glyphs for the flags of "FR", "DE", "JP" and "US" (other emoji stay
// text: there is no flag sheet to render them).
void place_glyphs() {
    EmojiGlyphCache& c = emoji_glyph_cache();
    if (c.rendered_size > 0) return;
    c.rendered_size = 8;
    for (const char* code : {"FR", "DE", "JP", "US"}) {
        std::string seq;
        for (int i = 0; i < 2; ++i) {
            const uint32_t cp = 0x1F1E6 + uint32_t(code[i] - 'A');
            seq += char(0xF0 | (cp >> 18));
            seq += char(0x80 | ((cp >> 12) & 0x3F));
            seq += char(0x80 | ((cp >> 6) & 0x3F));
            seq += char(0x80 | (cp & 0x3F));
        }
        EmojiGlyphEntry e;
        e.key = seq;
        e.code_point = EMOJI_GLYPH_FIRST + int32_t(c.entries.size());
        e.width = e.height = 1;
        e.pixels.assign(4, 0xFF);
        e.ready = true;
        c.index_of[seq] = int32_t(c.entries.size());
        c.entries.push_back(e);
    }
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    place_glyphs();
    if (size < 3) return 0;
    const int cursor_seed = data[0] | data[1] << 8;
    const size_t capacity = 8 + data[2] % 249;  // 8..256, the chat line's 256 at most
    const size_t n = size - 3;
    std::vector<char> text(n + 1);
    std::memcpy(text.data(), data + 3, n);
    text[n] = 0;
    const size_t len = std::strlen(text.data());

    // Back to plain text: terminated, never past the buffer.
    std::vector<char> plain(EMOJI_PLAIN_TEXT_SIZE, '\x7f');
    emoji_glyphs_to_text(text.data(), plain.data(), plain.size());
    if (!std::memchr(plain.data(), 0, plain.size())) std::abort();

    // Without a byte that can start a glyph code point (U+F0000 and up need
    // the lead 0xF3), display and back give the text again.
    if (len < 256 && !std::memchr(text.data(), 0xF3, len)) {
        if (std::strcmp(plain.data(), text.data()) != 0) std::abort();
        std::vector<char> display(EMOJI_PLAIN_TEXT_SIZE);
        emoji_text_to_glyphs(text.data(), display.data(), display.size());
        std::vector<char> again(EMOJI_PLAIN_TEXT_SIZE);
        emoji_glyphs_to_text(display.data(), again.data(), again.size());
        if (std::strcmp(again.data(), text.data()) != 0) std::abort();
    }

    // The edit callback's work on a buffer of the chat line's kind.
    std::vector<char> buffer(capacity + 1, '\x7f');
    const size_t held = len < capacity - 1 ? len : capacity - 1;
    std::memcpy(buffer.data(), text.data(), held);
    buffer[held] = 0;
    int length = int(std::strlen(buffer.data()));
    int cursor = cursor_seed % (length + 3) - 1;  // also one before and past the ends
    const int before = cursor;
    if (chat_reencode(buffer.data(), capacity, &length, &cursor)) {
        if (buffer[capacity] != '\x7f') std::abort();  // nothing written past the capacity
        if (std::strlen(buffer.data()) != size_t(length) || size_t(length) >= capacity) std::abort();
        if (cursor < 0 || cursor > length) std::abort();
        if (cursor > 0 && cursor < length && continuation(buffer[size_t(cursor)])) std::abort();
    } else if (cursor != before) {
        std::abort();
    }
    // The same bytes as a peer's record field of the chat line's size.
    std::vector<char> field(256, 0);
    std::memcpy(field.data(), data + 3, n < field.size() ? n : field.size());
    std::vector<char> safe(1 + data[2] % 640, '\x7f');
    netplay_outside_text(field.data(), field.size(), safe.data(), safe.size());
    if (!std::memchr(safe.data(), 0, safe.size())) std::abort();
    const size_t safe_len = std::strlen(safe.data());
    const EmojiGlyphCache& cache = emoji_glyph_cache();
    for (size_t i = 0; i < safe_len; ++i) {
        const unsigned char b = static_cast<unsigned char>(safe[i]);
        if (b < 0x20 || b == 0x7F) std::abort();
        // A code point as ImGui decodes it: only with real continuation bytes.
        if ((b == 0xF3 || b == 0xF4) && i + 3 < safe_len && continuation(safe[i + 1]) && continuation(safe[i + 2]) &&
            continuation(safe[i + 3])) {
            const uint32_t cp = (uint32_t(b & 0x07) << 18) | (uint32_t(safe[i + 1] & 0x3F) << 12) |
                                (uint32_t(safe[i + 2] & 0x3F) << 6) | uint32_t(safe[i + 3] & 0x3F);
            if (cp >= 0xF0000 && cp - uint32_t(EMOJI_GLYPH_FIRST) >= cache.entries.size()) std::abort();
        }
    }
    return 0;
}
