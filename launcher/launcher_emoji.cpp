// Emoji sequences and runs, and the flag sheet.
#include "launcher/launcher_emoji.h"

#include <cstdlib>
#include <cstring>

#include "core/util/file_io.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_platform.h"

namespace {

// Both ends belong to the range, so a single code point has lo equal to hi.
struct Range {
    uint32_t lo, hi;
};

// Code points that count as emoji with nothing after them. The ranges must stay ascending and must
// not overlap, because in() searches them by halving.
const Range EMOJI_PRESENTATION[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
    {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
    {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
    {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
    {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Code points that count as emoji only when VS16 follows; alone they stay ordinary text. The same
// ordering rule holds, and 0xA9 must remain the lowest entry of both tables for the early exit in
// emoji_sequence_length to be right.
const Range TEXT_PRESENTATION[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139}, {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x2328, 0x2328}, {0x23CF, 0x23CF},
    {0x23ED, 0x23EF}, {0x23F1, 0x23F2}, {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB},
    {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FC}, {0x2600, 0x2604}, {0x260E, 0x260E},
    {0x2611, 0x2611}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620}, {0x2622, 0x2623},
    {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x265F, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668},
    {0x267B, 0x267B}, {0x267E, 0x267E}, {0x2692, 0x2692}, {0x2694, 0x2697}, {0x2699, 0x2699},
    {0x269B, 0x269C}, {0x26A0, 0x26A0}, {0x26A2, 0x26A7}, {0x26B0, 0x26B1}, {0x26C8, 0x26CD},
    {0x26CF, 0x26CF}, {0x26D1, 0x26D1}, {0x26D3, 0x26D3}, {0x26E9, 0x26E9}, {0x26EB, 0x26F1},
    {0x26F4, 0x26F4}, {0x26F7, 0x26F9}, {0x2702, 0x2704}, {0x2708, 0x2709}, {0x270C, 0x270D},
    {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747}, {0x2763, 0x2764},
    {0x27A1, 0x27A1}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

// Binary search over the half-open span lo..hi of table indexes; the table's length comes from its
// type, so adding a range needs no other change.
template <size_t N>
bool in(const Range (&table)[N], uint32_t c) {
    size_t lo = 0, hi = N;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (c < table[mid].lo)
            hi = mid;
        else if (c > table[mid].hi)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

// VS16 asks for the emoji form of the character before it, KEYCAP draws a key around it, ZWJ joins
// two emoji into one picture, and CANCEL_TAG closes a run of tags.
constexpr uint32_t VS16 = 0xFE0F, KEYCAP = 0x20E3, ZWJ = 0x200D, CANCEL_TAG = 0xE007F;

bool keycap_base(uint32_t c) { return c == '#' || c == '*' || (c >= '0' && c <= '9'); }
bool skin_tone(uint32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool regional(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
// Stops one short of CANCEL_TAG, so the end of a tag run can be told from its contents.
bool tag(uint32_t c) { return c >= 0xE0020 && c <= 0xE007E; }

// The step one code point takes, by its lead byte.
size_t step_of(const uint8_t* b, size_t n) {
    uint32_t cp;
    return static_cast<size_t>(utf8_decode(b, n, &cp));
}

// The sheet as loaded, with its pixels owned here and released through image_free. A grid entry is
// nonzero when that cell has something to draw; the first letter picks the row and the second the
// column.
struct FlagAtlas {
    uint8_t* pixels;
    int32_t width;
    int32_t cell_w;
    int32_t cell_h;
    uint8_t grid[26][26];
};
FlagAtlas s_atlas;
bool s_provider_probed = false;

// Either case gives 0..25; -1 marks anything else and must be tested before it is used as an
// index.
int letter(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

}  // namespace

// Needs n of at least 1, since the first byte is read before n is considered. In each branch the
// length test stands before the continuation tests, so a sequence cut off by the end of the text
// isn't read past it.
int utf8_decode(const uint8_t* b, size_t n, uint32_t* cp) {
    const uint8_t c = b[0];
    auto cont = [&](size_t i) { return (b[i] & 0xC0) == 0x80; };
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0 && n >= 2 && cont(1)) {
        *cp = (static_cast<uint32_t>(c & 0x1F) << 6) | (b[1] & 0x3F);
        return 2;
    }
    // For example E2 8C 9A gives 0x2000, 0x300 and 0x1A, together U+231A.
    if ((c & 0xF0) == 0xE0 && n >= 3 && cont(1) && cont(2)) {
        *cp = (static_cast<uint32_t>(c & 0x0F) << 12) | (static_cast<uint32_t>(b[1] & 0x3F) << 6) | (b[2] & 0x3F);
        return 3;
    }
    if ((c & 0xF8) == 0xF0 && n >= 4 && cont(1) && cont(2) && cont(3)) {
        *cp = (static_cast<uint32_t>(c & 0x07) << 18) | (static_cast<uint32_t>(b[1] & 0x3F) << 12) |
              (static_cast<uint32_t>(b[2] & 0x3F) << 6) | (b[3] & 0x3F);
        return 4;
    }
    *cp = 0xFFFD;
    // Taking one byte lets a scan pick up again at the very next one, which may start a good
    // character.
    return 1;
}

// Measures in bytes the one emoji that starts at b, and gives 0 when none does. Joined emoji are
// measured piece by piece; emoji_find_run puts them together.
size_t emoji_sequence_length(const uint8_t* b, size_t n) {
    if (!b || n == 0) return 0;
    uint32_t c, d;
    const size_t L = static_cast<size_t>(utf8_decode(b, n, &c));
    // Must come before the cut-off at 0xA9, since digits, '#' and '*' lie below it. A digit alone
    // is not an emoji: KEYCAP has to follow, with or without VS16 between, so "1" takes 1 + 3 + 3
    // = 7 bytes with it and 4 without.
    if (keycap_base(c)) {
        if (L >= n) return 0;
        size_t at = L;
        size_t k = static_cast<size_t>(utf8_decode(b + at, n - at, &d));
        if (d == VS16) {
            at += k;
            if (at >= n) return 0;
            k = static_cast<size_t>(utf8_decode(b + at, n - at, &d));
        }
        return d == KEYCAP ? at + k : 0;
    }
    if (c < 0xA9) return 0;  // below every base in the tables
    // Neither table holds these letters, so they are handled first. Two are taken together, which
    // splits four in a row into two flags; one without a partner still counts, with its own 4
    // bytes.
    if (regional(c)) {
        if (L >= n) return L;
        const size_t k = static_cast<size_t>(utf8_decode(b + L, n - L, &d));
        return regional(d) ? L + k : L;
    }
    if (in(EMOJI_PRESENTATION, c)) {
        size_t len = L;
        if (len < n) {
            const size_t k = static_cast<size_t>(utf8_decode(b + len, n - len, &d));
            if (d == VS16) len += k;
        }
        if (len < n) {
            const size_t k = static_cast<size_t>(utf8_decode(b + len, n - len, &d));
            // The skin tones lie within the table's own range from 0x1F300, so one can be the base
            // itself; it then takes no second tone.
            if (skin_tone(d) && !skin_tone(c)) len += k;
        }
        if (len < n) {
            // A tag run counts only when the cancel tag ends it.
            size_t at = len;
            // The cursor runs ahead while len stays put, so an unfinished run leaves the length as
            // it was.
            while (at < n) {
                const size_t k = static_cast<size_t>(utf8_decode(b + at, n - at, &d));
                if (tag(d)) {
                    at += k;
                    continue;
                }
                // At least one tag must have passed. A flag base of 4 bytes with five tags and the
                // cancel tag comes to 4 + 20 + 4 = 28 bytes.
                if (d == CANCEL_TAG && at > len) len = at + k;
                break;
            }
        }
        return len;
    }
    if (in(TEXT_PRESENTATION, c)) {
        if (L >= n) return 0;
        size_t k = static_cast<size_t>(utf8_decode(b + L, n - L, &d));
        // Without the selector the character is left to the text font. U+2764 with VS16 measures 3
        // + 3 = 6 bytes.
        if (d != VS16) return 0;
        size_t len = L + k;
        if (len < n) {
            k = static_cast<size_t>(utf8_decode(b + len, n - len, &d));
            if (skin_tone(d)) len += k;
        }
        return len;
    }
    return 0;
}

// Finds the first run at or after start; to walk a text, call again with start at offset plus
// length. The outputs are written only when 1 is returned.
int emoji_find_run(const char* text, size_t n, size_t start, size_t* out_offset, size_t* out_length) {
    if (!text || !out_offset || !out_length) return 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text);
    size_t at = start;
    while (at < n) {
        // Chat text is mostly ASCII, and of ASCII only keycap bases can
        // start a sequence.
        const uint8_t c = b[at];
        if (c < 0x80 && !keycap_base(c)) {
            ++at;
            continue;
        }
        size_t len = emoji_sequence_length(b + at, n - at);
        if (len) {
            size_t end = at + len;
            // Emoji that merely stand side by side stay separate runs; only ZWJ extends one. Two
            // 4-byte emoji joined by it make a run of 4 + 3 + 4 = 11 bytes.
            while (end < n) {
                uint32_t d;
                const size_t k = static_cast<size_t>(utf8_decode(b + end, n - end, &d));
                // A joiner at the end of the text, or one with no emoji after it, is left outside
                // the run.
                if (d != ZWJ || end + k >= n) break;
                const size_t next = emoji_sequence_length(b + end + k, n - end - k);
                if (!next) break;
                end += k + next;
            }
            *out_offset = at;
            *out_length = end - at;
            return 1;
        }
        // The step is at least 1, so the loop ends even on malformed text.
        at += step_of(b + at, n - at);
    }
    return 0;
}

const char* emoji_provider_name() {
    s_provider_probed = true;
    return "none";
}

bool emoji_provider_available() {
    s_provider_probed = true;
    return false;
}

// Takes exactly two regional indicators, 4 bytes each, whose last byte runs from A6 for A to BF
// for Z. Last bytes AB and B7 give 5 and 17, hence 'F' and 'R'. Either output may be null.
int flag_pair_parse(const char* text, size_t n, char* first, char* second) {
    if (!text || n != 8) return 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text);
    for (int i = 0; i < 2; ++i) {
        const uint8_t* p = b + i * 4;
        if (p[0] != 0xF0 || p[1] != 0x9F || p[2] != 0x87 || p[3] < 0xA6 || p[3] > 0xBF) return 0;
    }
    if (first) *first = static_cast<char>('A' + (b[3] - 0xA6));
    if (second) *second = static_cast<char>('A' + (b[7] - 0xA6));
    return 1;
}

// Clears *out before trying, so a failure past the argument check leaves null pixels. Any bitmap
// still held in *out must be freed first, or its pixels are lost.
int emoji_render_flag(const char* text, size_t n, int height, EmojiBitmap* out) {
    if (!text || n == 0 || height < 1 || !out) return 0;
    *out = EmojiBitmap{0, 0, nullptr};
    char a = 0, c = 0;
    if (flag_pair_parse(text, n, &a, &c) && flag_atlas_has(a, c)) return flag_atlas_render(a, c, height, out);
    s_provider_probed = true;
    return 0;
}

// The pixels come from calloc in flag_atlas_render, hence free rather than image_free. Clearing
// the struct makes a second call harmless.
void emoji_bitmap_free(EmojiBitmap* bm) {
    if (!bm) return;
    free(bm->pixels);
    *bm = EmojiBitmap{0, 0, nullptr};
}

namespace {

// Takes ownership of px whether it succeeds or not: a sheet of the wrong shape is freed here, and
// the sheet loaded before stays in use.
int atlas_adopt(uint8_t* px, int w, int h) {
    if (!px) return 0;
    // Both sides must divide evenly into 26 cells; 1300 x 780 gives cells of 50 x 30.
    if (w < 26 || h < 26 || w % 26 || h % 26) {
        image_free(px);
        return 0;
    }
    if (s_atlas.pixels) image_free(s_atlas.pixels);
    s_atlas = FlagAtlas{};
    s_atlas.pixels = px;
    s_atlas.width = w;
    s_atlas.cell_w = w / 26;
    s_atlas.cell_h = h / 26;
    for (int r = 0; r < 26; ++r)
        for (int col = 0; col < 26; ++col) {
            // One pixel with nonzero alpha is enough to mark the flag as present; a wholly
            // transparent cell means there is no such flag.
            uint8_t any = 0;
            for (int y = 0; y < s_atlas.cell_h && !any; ++y) {
                const uint8_t* row = px + (static_cast<size_t>(r * s_atlas.cell_h + y) * static_cast<size_t>(w) +
                                           static_cast<size_t>(col * s_atlas.cell_w)) * 4;
                for (int x = 0; x < s_atlas.cell_w; ++x)
                    if (row[x * 4 + 3]) {
                        any = 1;
                        break;
                    }
            }
            s_atlas.grid[r][col] = any;
        }
    return 1;
}

}  // namespace

// A failed load arrives in atlas_adopt as null pixels and gives 0, without touching the current
// sheet.
int flag_atlas_load(const char* path) {
    if (!path || !*path) return 0;
    int w = 0, h = 0;
    uint8_t* px = image_load_rgba(path, &w, &h);
    return atlas_adopt(px, w, h);
}

int flag_atlas_load_memory(const uint8_t* bytes, size_t size) {
    int w = 0, h = 0;
    uint8_t* px = launcher_image_decode(bytes, size, &w, &h);
    return atlas_adopt(px, w, h);
}

void flag_atlas_unload() {
    if (s_atlas.pixels) image_free(s_atlas.pixels);
    s_atlas = FlagAtlas{};
}

bool flag_atlas_loaded() { return s_atlas.pixels != nullptr; }

bool flag_atlas_has(char first, char second) {
    const int a = letter(first), b = letter(second);
    if (a < 0 || b < 0 || !s_atlas.pixels) return false;
    return s_atlas.grid[a][b] != 0;
}

// Scales one cell to the given height by averaging the source pixels each output pixel covers. On
// success the caller owns the pixels and releases them with emoji_bitmap_free; on failure *out is
// untouched.
int flag_atlas_render(char first, char second, int height, EmojiBitmap* out) {
    const int a = letter(first), b = letter(second);
    if (!out || a < 0 || b < 0 || !s_atlas.pixels || !s_atlas.grid[a][b] || height < 1) return 0;
    const int cw = s_atlas.cell_w, ch = s_atlas.cell_h;
    // Keeps the cell's proportions, rounded to the nearest pixel: a 50 x 30 cell at height 20
    // becomes 33 wide.
    const int width = static_cast<int>(static_cast<float>(cw) * static_cast<float>(height) / static_cast<float>(ch) + 0.5f);
    if (width < 1) return 0;
    // Zeroed memory matters, as fully transparent pixels are skipped below and never written.
    uint8_t* px = static_cast<uint8_t*>(calloc(static_cast<size_t>(width) * static_cast<size_t>(height), 4));
    if (!px) return 0;
    const int x0 = b * cw, y0 = a * ch;
    for (int y = 0; y < height; ++y) {
        // The source rows for this output row, end excluded. From 30 rows to 20, row 0 covers
        // source row 0 and row 1 covers rows 1 and 2.
        const int sy0 = static_cast<int>(static_cast<long long>(y) * ch / height);
        int sy1 = static_cast<int>(static_cast<long long>(y + 1) * ch / height);
        // When enlarging, the span can come out empty, as for row 0 from 30 rows to 60; it then
        // takes one source row.
        if (sy1 < sy0 + 1) sy1 = sy0 + 1;
        if (sy1 > ch) sy1 = ch;
        for (int x = 0; x < width; ++x) {
            const int sx0 = static_cast<int>(static_cast<long long>(x) * cw / width);
            int sx1 = static_cast<int>(static_cast<long long>(x + 1) * cw / width);
            if (sx1 < sx0 + 1) sx1 = sx0 + 1;
            if (sx1 > cw) sx1 = cw;
            double sw = 0, sr = 0, sg = 0, sb = 0;
            int k = 0;
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    const uint8_t* s = s_atlas.pixels + (static_cast<size_t>(y0 + sy) * static_cast<size_t>(s_atlas.width) +
                                                         static_cast<size_t>(x0 + sx)) * 4;
                    // Colours are weighted by alpha so that transparent pixels don't darken the
                    // edges. One opaque red and one clear pixel average to full red at alpha 128.
                    const double w = s[3] / 255.0;
                    sw += w;
                    sr += s[0] * w;
                    sg += s[1] * w;
                    sb += s[2] * w;
                    ++k;
                }
            uint8_t* o = px + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            // Also keeps the divisions below from dividing by zero.
            if (k == 0 || !(sw > 0)) continue;
            o[0] = static_cast<uint8_t>(sr / sw + 0.5);
            o[1] = static_cast<uint8_t>(sg / sw + 0.5);
            o[2] = static_cast<uint8_t>(sb / sw + 0.5);
            o[3] = static_cast<uint8_t>(sw / k * 255.0 + 0.5);
        }
    }
    *out = EmojiBitmap{width, height, px};
    return 1;
}
