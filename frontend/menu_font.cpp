// Checks a font file before Dear ImGui sees it. The library stops the
// program on a font it cannot parse, and its TrueType reader trusts the
// table directory, so the file's directory and the tables the reader looks
// up are checked to lie inside the bytes, and a Unicode character map must
// exist, as the reader requires. A file cut anywhere before its last table
// ends is refused as well.
#include "frontend/menu_font.h"

#include <cstring>

namespace {
uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

struct Table {
    uint32_t offset, length;
};

// Least lengths the reader relies on in each required table.
struct Need {
    char tag[5];
    uint32_t min_length;
};
constexpr Need k_required[] = {
    {"cmap", 4}, {"head", 54}, {"hhea", 36}, {"hmtx", 4}, {"maxp", 6}, {"loca", 2}, {"glyf", 1},
};

bool unicode_map(const uint8_t* data, Table cmap) {
    const uint8_t* c = data + cmap.offset;
    const uint32_t count = be16(c + 2);
    if (4ull + 8ull * count > cmap.length) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = c + 4 + 8 * i;
        const uint32_t platform = be16(rec), encoding = be16(rec + 2), sub = be32(rec + 4);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        // A subtable starts with its format and length words.
        if (unicode && sub < cmap.length && cmap.length - sub >= 4) return true;
    }
    return false;
}
}  // namespace

bool menu_font_usable(const uint8_t* data, size_t size, char* why, size_t why_size) {
    auto fail = [&](const char* text) {
        if (why && why_size) {
            strncpy(why, text, why_size - 1);
            why[why_size - 1] = '\0';
        }
        return false;
    };
    if (!data || size < 12) return fail("too short for a font");
    const uint32_t version = be32(data);
    if (version != 0x00010000u && version != 0x74727565u)  // 1.0 or "true"
        return fail("not a TrueType font");
    const uint32_t tables = be16(data + 4);
    if (tables == 0 || 12ull + 16ull * tables > size) return fail("table directory cut short");
    for (uint32_t i = 0; i < tables; ++i) {
        const uint8_t* rec = data + 12 + 16 * i;
        if (static_cast<uint64_t>(be32(rec + 8)) + be32(rec + 12) > size) return fail("a table lies outside the file");
    }
    for (const Need& need : k_required) {
        Table found = {0, 0};
        bool have = false;
        for (uint32_t i = 0; i < tables && !have; ++i) {
            const uint8_t* rec = data + 12 + 16 * i;
            if (memcmp(rec, need.tag, 4)) continue;
            found = {be32(rec + 8), be32(rec + 12)};
            have = true;
        }
        if (!have) return fail("a required table is missing");
        if (static_cast<uint64_t>(found.offset) + found.length > size || found.length < need.min_length)
            return fail("a table lies outside the file");
        if (!strcmp(need.tag, "cmap") && !unicode_map(data, found)) return fail("no Unicode character map");
    }
    return true;
}
