// The fonts merged into the launcher's text font are drawn at its em: a
// symbol, a kana or an ideograph is as large beside a capital as the two
// fonts' designs make it, whatever line height each font declares.
#include <cstdio>
#include <string>
#include <vector>

#include "fit_check.h"
#include "imgui_internal.h"
#include "launcher/launcher_test_util.h"

// The glyphs' design boxes, read from the font files with the rasterizer
// ImGui itself uses (a private copy in this test).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <assert.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
namespace tt {  // apart from ImGui's own copy and its rectangle packer
#include "imstb_truetype.h"
}  // namespace tt
#pragma GCC diagnostic pop
using tt::stbtt_fontinfo;
using tt::stbtt_InitFont;
using tt::stbtt_GetFontOffsetForIndex;
using tt::stbtt__find_table;
using tt::stbtt_FindGlyphIndex;
using tt::stbtt_GetGlyphBox;
using tt::stbtt_uint32;

namespace {

struct FontFile {
    std::string path, bytes;
    stbtt_fontinfo info{};
    int upm = 0;
    bool ok = false;
};

bool open_font(FontFile& f) {
    f.bytes = slurp(f.path);
    if (f.bytes.empty()) return false;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(f.bytes.data());
    if (!stbtt_InitFont(&f.info, data, stbtt_GetFontOffsetForIndex(data, 0))) return false;
    const unsigned char* head = nullptr;
    const stbtt_uint32 off = stbtt__find_table(const_cast<unsigned char*>(data), 0, "head");
    if (!off) return false;
    head = data + off;
    f.upm = head[18] << 8 | head[19];
    f.ok = f.upm > 0;
    return f.ok;
}

// Design height of a code point's glyph in ems; 0 when the font lacks it.
float design_em(const FontFile& f, uint32_t cp) {
    const int g = stbtt_FindGlyphIndex(&f.info, int(cp));
    if (!g) return 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!stbtt_GetGlyphBox(&f.info, g, &x0, &y0, &x1, &y1)) return 0;
    return float(y1 - y0) / float(f.upm);
}

TEST(LauncherFonts, MergedGlyphsStandAtTheTextsEm) {
    // In the launcher's merge order: the Latin font, then Japanese,
    // symbols and the outline emoji; a code point is drawn by the first
    // that has it.
    std::vector<FontFile> fonts(4);
    fonts[0].path = ZEP_TEST_LATIN_FONT;
    fonts[1].path = ZEP_TEST_ASSETS "/fonts/NotoSansJP-Subset.ttf";
    fonts[2].path = ZEP_TEST_ASSETS "/fonts/NotoSansSymbols2-Regular.ttf";
    fonts[3].path = ZEP_TEST_ASSETS "/fonts/Symbola.ttf";
    ASSERT_TRUE(open_font(fonts[0]));
    ImguiHarness h;
    LauncherTheme theme = launcher_ui_theme();
    // Large, so that a pixel of rounding is a small share of a glyph.
    theme.metric[3] = 200;
    ASSERT_TRUE(fit_fonts_build(theme));
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    ImFontBaked* baked = font->GetFontBaked(theme.metric[3]);
    ASSERT_NE(baked, nullptr);
    auto pixel_height = [&](uint32_t cp) {
        const ImFontGlyph* g = baked->FindGlyphNoFallback(ImWchar(cp));
        return g ? g->Y1 - g->Y0 : 0.0f;
    };
    // The capital's em in pixels: its drawn height over its design height.
    const float h_px = pixel_height('H');
    ASSERT_GT(h_px, 0);
    const float em_px = h_px / design_em(fonts[0], 'H');
    struct Probe {
        uint32_t cp;
        int font;  // which merged font should serve it
        const char* what;
    } probes[] = {
        {0xFF28, 1, "full-width H (Japanese)"},
        {0x65E5, 1, "an ideograph (Japanese)"},
        {0x26A1, 2, "the high-voltage sign of \"Automatch\" (symbols)"},
        {0x2714, 2, "a heavy check mark (symbols)"},
        {0x1F600, 3, "a face (outline emoji)"},
    };
    int measured = 0;
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        FontFile& f = fonts[size_t(p.font)];
        if (!f.ok && !open_font(f)) continue;  // this machine made no such font
        bool earlier = false;
        for (int i = 0; i < p.font; ++i) earlier |= fonts[size_t(i)].ok && design_em(fonts[size_t(i)], p.cp) > 0;
        ASSERT_FALSE(earlier) << "served by an earlier font";
        const float want = design_em(f, p.cp) * em_px;
        ASSERT_GT(want, 0);
        EXPECT_NEAR(pixel_height(p.cp), want, want * 0.025f) << "capital H " << h_px << " px";
        ++measured;
    }
    if (!measured) GTEST_SKIP() << "no merged fonts were made on this machine";
}

}  // namespace
