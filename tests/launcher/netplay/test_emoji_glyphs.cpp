// Emoji glyphs over a synthetic flag sheet: the conversion of outside
// text, the process-wide cache and its limits, flags drawn through the
// harness, and the font build copying bitmaps into the atlas. The cache
// lives for the whole process, so each test states what it expects of it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/imgui_harness.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_test_util.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/ui/launcher_ui.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace {

const std::string US = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";  // regional U, S
const std::string FR = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // regional F, R (not on the sheet)
const std::string SMILE = "\xF0\x9F\x98\x80";
const std::string GLYPH0 = "\xF3\xB0\x80\x80";  // U+F0000

class EmojiGlyphs : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // 520 x 390: cells of 20 x 15; only (U, S) is painted, solid red.
        std::vector<uint8_t> px(520 * 390 * 4, 0);
        const int x0 = ('S' - 'A') * 20, y0 = ('U' - 'A') * 15;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 20; ++x) {
                uint8_t* p = &px[size_t(((y0 + y) * 520 + x0 + x) * 4)];
                p[0] = 255;
                p[3] = 255;
            }
        const std::string file = path("flags.png");
        ASSERT_TRUE(stbi_write_png(file.c_str(), 520, 390, 4, px.data(), 520 * 4));
        ASSERT_EQ(flag_atlas_load(file.c_str()), 1);
    }
    void TearDown() override {
        flag_atlas_unload();
        TempDirTest::TearDown();
    }
    static std::string conv(const std::string& in, size_t cap = 256) {
        std::vector<char> out(cap, 'x');
        emoji_text_to_glyphs(in.c_str(), out.data(), cap);
        return std::string(out.data());
    }
};

TEST_F(EmojiGlyphs, ConversionCacheAndLimits) {
    EmojiGlyphCache& c = emoji_glyph_cache();
    ASSERT_TRUE(c.entries.empty());
    // Before the fonts exist nothing is looked up or created.
    EXPECT_EQ(conv("Hi " + US + "!"), "Hi " + US + "!");
    EXPECT_TRUE(c.entries.empty());

    c.rendered_size = 15;
    EXPECT_EQ(conv("Hi " + US + "!"), "Hi " + GLYPH0 + "!");
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_TRUE(c.entries[0].ready);
    EXPECT_EQ(c.entries[0].code_point, 0xF0000);
    EXPECT_EQ(c.entries[0].height, 15);
    EXPECT_EQ(c.entries[0].pixels.size(), size_t(c.entries[0].width) * 15 * 4);
    EXPECT_TRUE(c.new_glyphs);
    // A flag the sheet lacks and a plain emoji stay text, recorded once.
    EXPECT_EQ(conv(FR + SMILE + US), FR + SMILE + GLYPH0);
    EXPECT_EQ(c.entries.size(), 3u);
    EXPECT_FALSE(c.entries[1].ready);
    EXPECT_EQ(conv(FR + SMILE), FR + SMILE);
    EXPECT_EQ(c.entries.size(), 3u);

    struct Cut {
        std::string in;
        size_t cap;
        std::string want;
    } cuts[] = {
        {"ab" + US + "cd", 1, ""},
        {"ab" + US + "cd", 3, "ab"},
        {"ab" + US + "cd", 6, "ab"},           // the glyph needs 4 bytes and the NUL
        {"ab" + US + "cd", 7, "ab" + GLYPH0},  // whole glyph, the rest cut
        {"ab" + US + "cd", 9, "ab" + GLYPH0 + "cd"},
        {"abcdef", 4, "abc"},
        {"", 8, ""},
        {FR, 6, FR.substr(0, 5)},  // a text run is cut at the byte limit
    };
    for (const Cut& k : cuts) EXPECT_EQ(conv(k.in, k.cap), k.want) << k.cap;
    char one[1] = {'x'};
    emoji_text_to_glyphs(nullptr, one, 1);
    EXPECT_EQ(one[0], 0);

    // The entry limit: new sequences beyond it stay text and are not kept.
    while (c.entries.size() < EMOJI_GLYPH_MAX_ENTRIES) {
        EmojiGlyphEntry e;
        e.key = "filler" + std::to_string(c.entries.size());
        e.code_point = EMOJI_GLYPH_FIRST + int32_t(c.entries.size());
        c.index_of.emplace(e.key, int32_t(c.entries.size()));
        c.entries.push_back(e);
    }
    const std::string fresh = "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7";  // G, B
    EXPECT_EQ(conv(fresh), fresh);
    EXPECT_EQ(c.entries.size(), EMOJI_GLYPH_MAX_ENTRIES);
    EXPECT_EQ(conv(US), GLYPH0);  // known entries still resolve
    c.entries.resize(3);
    for (auto it = c.index_of.begin(); it != c.index_of.end();)
        it = it->second >= 3 ? c.index_of.erase(it) : std::next(it);
}

TEST_F(EmojiGlyphs, FlagsDrawAsGlyphsOrBracketedLetters) {
    ImguiHarness h;
    const LauncherTheme t = launcher_ui_theme();
    struct Case {
        const char* code;
        const char* drawn;  // scraped text, null for nothing
        bool same_line;
    } cases[] = {{"FR", "[FR]", true}, {"de", "[DE]", true}, {"a", nullptr, false}, {"1A", nullptr, false},
                 {"", nullptr, false}, {nullptr, nullptr, false}};
    for (const Case& c : cases) {
        float after_x = 0, start_x = 0;
        for (int f = 0; f < 2; ++f)  // a new window shows from its second frame
            h.frame([&] {
                ImGui::SetNextWindowSize(ImVec2(300, 200));
                ImGui::Begin("w");
                start_x = ImGui::GetCursorPosX();
                draw_flag_glyph(t, c.code);
                after_x = ImGui::GetCursorPosX();
                ImGui::End();
            });
        if (c.drawn) {
            EXPECT_TRUE(h.drew(c.drawn)) << c.drawn << " / " << h.drawn_text();
        }
        EXPECT_EQ(after_x != start_x, c.same_line) << (c.code ? c.code : "(null)");
    }
}

TEST_F(EmojiGlyphs, FontBuildCopiesTheBitmapIntoTheAtlas) {
    ImguiHarness h;
    EmojiGlyphCache& c = emoji_glyph_cache();
    LauncherTheme t = launcher_ui_theme();
    t.metric[3] = 18;
    if (c.entries.empty()) {  // run on its own: make the flag's entry first
        c.rendered_size = 15;
        EXPECT_EQ(conv(US), GLYPH0);
    }
    ASSERT_TRUE(launcher_fonts_build(t, "", "", "", "", 1.0f));
    EXPECT_EQ(c.rendered_size, 18);
    EXPECT_FALSE(c.new_glyphs);
    ASSERT_FALSE(c.entries.empty());
    const EmojiGlyphEntry& e = c.entries[0];
    ASSERT_TRUE(e.ready);
    EXPECT_EQ(e.height, 18);  // re-rendered at the font size
    ASSERT_GE(e.atlas_glyph_id, 0);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFontAtlasRect r;
    ASSERT_TRUE(atlas->GetCustomRect(e.atlas_glyph_id, &r));
    ASSERT_EQ(int(r.w), e.width);
    ASSERT_EQ(int(r.h), e.height);
    for (int y = 0; y < e.height; ++y)
        EXPECT_EQ(std::memcmp(atlas->TexData->GetPixelsAt(r.x, r.y + y), e.pixels.data() + size_t(y * e.width * 4),
                              size_t(e.width) * 4),
                  0)
            << "row " << y;
    // A rebuild at another display scale keeps the size and the bitmaps.
    const std::vector<uint8_t> before = e.pixels;
    ASSERT_TRUE(launcher_fonts_build(t, "", "", "", "", 2.0f));
    EXPECT_EQ(c.rendered_size, 18);
    EXPECT_EQ(c.entries[0].pixels, before);
    // The glyph draws where the text names it.
    h.frame([] {
        ImGui::Begin("w");
        ImGui::TextUnformatted(GLYPH0.c_str());
        ImGui::End();
    });
    EXPECT_TRUE(h.checks().empty());
}

}  // namespace
