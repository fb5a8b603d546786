// The menu font check: the shipped font passes; cut, mangled and foreign
// bytes are refused before Dear ImGui's reader could run past them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/menu_font.h"

namespace {
std::vector<uint8_t> lato() {
    std::vector<uint8_t> v;
    FILE* f = fopen((std::string(ZEP_SOURCE_DIR) + "/assets/fonts/LatoLatin-Regular.ttf").c_str(), "rb");
    if (!f) return v;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x >> 24);
    v[at + 1] = static_cast<uint8_t>(x >> 16);
    v[at + 2] = static_cast<uint8_t>(x >> 8);
    v[at + 3] = static_cast<uint8_t>(x);
}

bool usable(const std::vector<uint8_t>& v) {
    char why[128];
    return menu_font_usable(v.data(), v.size(), why, sizeof why);
}

TEST(MenuFont, TheShippedFontPassesAndDamagedCopiesDoNot) {
    const std::vector<uint8_t> font = lato();
    ASSERT_GT(font.size(), 1000u);
    EXPECT_TRUE(usable(font));
    // Every cut short of the last table's end is refused.
    for (size_t len : {size_t{0}, size_t{4}, size_t{11}, size_t{12}, size_t{100}, size_t{1000}, font.size() / 2,
                       font.size() - 1}) {
        SCOPED_TRACE(len);
        std::vector<uint8_t> cut(font.begin(), font.begin() + static_cast<long>(len));
        EXPECT_FALSE(usable(cut));
    }
    // A table record pointing past the end.
    std::vector<uint8_t> bad = font;
    put32(bad, 12 + 8, 0xFFFFFF00u);
    EXPECT_FALSE(usable(bad));
    // A huge table count.
    bad = font;
    bad[4] = 0xFF;
    bad[5] = 0xFF;
    EXPECT_FALSE(usable(bad));
    // Another format's signature.
    bad = font;
    put32(bad, 0, 0x4F54544Fu);  // "OTTO"
    EXPECT_FALSE(usable(bad));
    const std::string text = "plain words, not a font, but long enough to read a header";
    EXPECT_FALSE(usable(std::vector<uint8_t>(text.begin(), text.end())));
    char why[8];
    EXPECT_FALSE(menu_font_usable(nullptr, 0, why, sizeof why));
    EXPECT_STREQ(why, "too sho") << "the reason is cut to the caller's buffer";
}
}  // namespace
