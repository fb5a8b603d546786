// emoji_text_to_glyphs over random bytes at capacities 1..1024 with a
// synthetic flag sheet: the output is terminated within its capacity, no
// byte past the input is read (the input is copied to an exact-size heap
// block) and the cache stays within its entry and pixel limits.
#include <cstdlib>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "fuzz/fuzz_entry.h"
#include "launcher/launcher_emoji.h"
#include "launcher/netplay/emoji_glyphs.h"

namespace {

// A 52 x 52 sheet: a 26 x 26 grid of 2 x 2 cells, every flag painted.
void load_sheet() {
    if (flag_atlas_loaded()) return;
    std::vector<uint8_t> px(52 * 52 * 4, 0xC0);
    int len = 0;
    unsigned char* png = stbi_write_png_to_mem(px.data(), 52 * 4, 52, 52, 4, &len);
    if (!png || !flag_atlas_load_memory(png, size_t(len))) std::abort();
    STBIW_FREE(png);
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    load_sheet();
    if (size < 2) return 0;
    EmojiGlyphCache& c = emoji_glyph_cache();
    if (c.rendered_size == 0) c.rendered_size = 1 + data[0] % 32;
    const size_t cap = 1 + ((size_t(data[0]) << 8 | data[1]) % 1024);
    const size_t n = size - 2;
    char* text = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(text, data + 2, n);
    text[n] = 0;
    std::vector<char> out(cap, '\x7f');
    emoji_text_to_glyphs(text, out.data(), cap);
    if (std::memchr(out.data(), 0, cap) == nullptr) std::abort();
    if (c.entries.size() > EMOJI_GLYPH_MAX_ENTRIES) std::abort();
    for (const EmojiGlyphEntry& e : c.entries)
        if (e.ready && e.pixels.size() != size_t(e.width) * size_t(e.height) * 4) std::abort();
    std::free(text);
    return 0;
}
