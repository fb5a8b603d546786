// Emoji sequences and runs, and the flag sheet with hand-worked pixels.
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_emoji.h"
#include "launcher_test_util.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Encodes each code point by its size: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// anything larger four. 0xE9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9. Nothing is validated, so
// a surrogate would be encoded like any other value.
std::string u8(std::initializer_list<uint32_t> cps) {
    std::string s;
    for (uint32_t c : cps) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Measures only the sequence that begins at the first byte. The explicit size bounds the read, so
// a cut-off string is a fair input.
size_t seq(const std::string& s) { return emoji_sequence_length(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(Emoji, Decode) {
    // `len` is how many bytes the decoder consumed. Malformed input gives U+FFFD and a length of
    // 1, which lets a caller step one byte on and try again.
    struct Case {
        std::string bytes;
        uint32_t cp;
        int len;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x9D\xA4", 0x2764, 3},
        {"\xF0\x9F\x91\x8D", 0x1F44D, 4},
        {"\xF0\x9F\x91", 0xFFFD, 1},      // truncated
        {"\x80", 0xFFFD, 1},              // a lone continuation
        {"\xC3(", 0xFFFD, 1},             // no continuation
        {"\xC0\x80", 0, 2},               // overlong forms are not rejected
        {"\xED\xA0\x80", 0xD800, 3},      // nor surrogates
        {"\xF8\x88\x80\x80", 0xFFFD, 1},
    };
    for (const Case& c : cases) {
        uint32_t cp = 0;
        // The byte count goes in with the data because the truncated row has three bytes behind a
        // lead byte that announces four.
        EXPECT_EQ(utf8_decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &cp), c.len);
        EXPECT_EQ(cp, c.cp);
    }
}

TEST(Emoji, SequenceLengths) {
    // A black flag, five tag characters and the cancel tag: seven code points of four bytes each,
    // hence the 28 below.
    const std::string england = u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F});
    // Lengths are in bytes, and 0 means that the text does not open with an emoji. '#' FE0F 20E3
    // is 1 + 3 + 3 = 7. U+2764 is plain text until FE0F follows it, while U+231A counts on its
    // own. Where a modifier, tag run or second flag letter does not fit, the length falls back to
    // the first code point.
    struct Case {
        std::string text;
        size_t len;
    } cases[] = {
        {u8({'#', 0xFE0F, 0x20E3}), 7},
        {"#", 0},
        {u8({'#', 0xFE0F}), 0},
        {u8({'#', 0x20E3}), 4},
        {u8({'7', 'x'}), 0},
        {u8({0x2764}), 0},
        {u8({0x2764, 0xFE0F}), 6},
        {u8({0x261D, 0xFE0F, 0x1F3FD}), 10},
        {u8({0x1F44D, 0x1F3FD}), 8},
        {u8({0x1F3FD, 0x1F3FD}), 4},
        {u8({0x1F44D, 0xFE0F, 0x1F3FD}), 11},
        {england, 28},
        {england.substr(0, england.size() - 4), 4},  // no cancel tag
        {u8({0x1F3F4, 0xE0067, 'x', 0xE007F}), 4},  // a broken tag run
        {u8({0x1F1FA, 0x1F1F8}), 8},
        {u8({0x1F1FA}), 4},
        {u8({0x1F1FA, 'x'}), 4},
        {u8({0x231A}), 3},
        {"a", 0},
        {"", 0},
    };
    // The byte size is printed on failure to tell the rows apart.
    for (const Case& c : cases) EXPECT_EQ(seq(c.text), c.len) << c.text.size();
}

TEST(Emoji, Runs) {
    // Three four-byte people and two three-byte joiners, 18 bytes in all.
    const std::string family = u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    // `start` and `off` are both byte positions from the beginning of the text, so `off` is not
    // relative to `start`. In the row that starts at 1, the search begins inside the first emoji,
    // passes its three continuation bytes and two spaces, and reports 4 + 2 = 6.
    struct Case {
        std::string text;
        size_t start;
        int found;
        size_t off, len;
    } cases[] = {
        {"hi " + family + "!", 0, 1, 3, family.size()},
        {"x" + u8({0x1F600, 0x200D}), 0, 1, 1, 4},  // a trailing joiner is not part of it
        {u8({0x1F600, 0x200D, 'a'}), 0, 1, 0, 4},
        {"plain text", 0, 0, 0, 0},
        {"\xFF\xFE" + u8({0x1F600}), 0, 1, 2, 4},  // invalid bytes step by one
        {u8({0x1F600}) + "  " + u8({0x1F601}), 1, 1, 6, 4},
        {"abc\xF0\x9F", 0, 0, 0, 0},  // truncated at the end
    };
    for (const Case& c : cases) {
        // No row expects 99, so a hit that leaves an output unwritten fails the comparison.
        size_t off = 99, len = 99;
        EXPECT_EQ(emoji_find_run(c.text.data(), c.text.size(), c.start, &off, &len), c.found) << c.text;
        // The outputs are compared only on a hit; a miss promises nothing about them.
        if (c.found) {
            EXPECT_EQ(off, c.off);
            EXPECT_EQ(len, c.len);
        }
    }
    size_t off, len;
    // A null text with a non-zero length and a null output pointer must both come back as "not
    // found" instead of being dereferenced.
    EXPECT_EQ(emoji_find_run(nullptr, 4, 0, &off, &len), 0);
    EXPECT_EQ(emoji_find_run("a", 1, 0, nullptr, &len), 0);
    // A long joiner chain stays one run.
    std::string chain = u8({0x1F600});
    // Each link adds a three-byte joiner and a four-byte face, so the run is 4 + 200 * 7 = 1404
    // bytes.
    for (int i = 0; i < 200; ++i) chain += u8({0x200D, 0x1F600});
    EXPECT_EQ(emoji_find_run(chain.data(), chain.size(), 0, &off, &len), 1);
    EXPECT_EQ(len, chain.size());
}

TEST(Emoji, NoProvider) {
    // These hold only in a build without an emoji provider; one that has a provider would need
    // other expectations.
    EXPECT_STREQ(emoji_provider_name(), "none");
    EXPECT_FALSE(emoji_provider_available());
}

// ---- the flag sheet -------------------------------------------------------------------

class FlagSheet : public TempDirTest {
protected:
    // The loaded sheet is shared by all flag_atlas_* calls and outlives the fixture object.
    // Without the unload, FlagEmoji could find a sheet where it expects none.
    void TearDown() override {
        flag_atlas_unload();
        TempDirTest::TearDown();
    }
    // A w x h RGBA sheet, transparent but for what `paint` sets.
    std::string sheet(int w, int h, void (*paint)(std::vector<uint8_t>&, int w)) {
        // Zero bytes mean alpha 0, so an unpainted cell counts as having no flag.
        std::vector<uint8_t> px(static_cast<size_t>(w * h * 4), 0);
        if (paint) paint(px, w);
        // The name is the same on each call, so a later sheet replaces an earlier one on disk.
        const std::string file = path("flags.png");
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(stbi_write_png(file.c_str(), w, h, 4, px.data(), w * 4));
        return file;
    }
};

// Rows are stored top to bottom, four bytes a pixel. The coordinates are not checked, so the
// caller must keep them inside the sheet.
void set_px(std::vector<uint8_t>& px, int w, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// Cell (U, S) of a 520 x 390 sheet (20 x 15 cells): column 0 opaque red,
// column 1 half-transparent blue, pixel (5, 7) opaque green; the rest clear.
void paint_us(std::vector<uint8_t>& px, int w) {
    // The second letter picks the column and the first the row: S is 18, so x0 = 360, and U is 20,
    // so y0 = 300.
    const int x0 = ('S' - 'A') * 20, y0 = ('U' - 'A') * 15;
    for (int y = 0; y < 15; ++y) {
        set_px(px, w, x0, y0 + y, 255, 0, 0, 255);
        set_px(px, w, x0 + 1, y0 + y, 0, 0, 255, 128);
    }
    set_px(px, w, x0 + 5, y0 + 7, 0, 255, 0, 255);
    // This is x = 19, y = 375 + 14 = 389, the last pixel of its cell and on the last row of the
    // sheet. An alpha of 1 in one corner is enough for the cell to count as a flag.
    set_px(px, w, ('A' - 'A') * 20 + 19, ('Z' - 'A') * 15 + 14, 1, 2, 3, 1);  // (Z, A): one faint pixel
}

TEST_F(FlagSheet, LoadsAndRefuses) {
    EXPECT_EQ(flag_atlas_load(nullptr), 0);
    EXPECT_EQ(flag_atlas_load(""), 0);
    // A sheet must divide into 26 x 26 cells. 520 does (20 each) but 400 does not, and a width of
    // 25 cannot give each column even one pixel.
    EXPECT_EQ(flag_atlas_load(sheet(520, 400, nullptr).c_str()), 0);
    EXPECT_EQ(flag_atlas_load(sheet(25, 26, nullptr).c_str()), 0);
    spit(path("junk.png"), "not a picture");
    EXPECT_EQ(flag_atlas_load(path("junk.png").c_str()), 0);
    // None of the refusals above may leave a half-loaded sheet behind.
    EXPECT_FALSE(flag_atlas_loaded());
    ASSERT_EQ(flag_atlas_load(sheet(520, 390, paint_us).c_str()), 1);
    EXPECT_TRUE(flag_atlas_loaded());
    EXPECT_TRUE(flag_atlas_has('U', 'S'));
    // Lower-case letters find the same cell.
    EXPECT_TRUE(flag_atlas_has('u', 's'));
    EXPECT_TRUE(flag_atlas_has('z', 'a'));
    // The order of the letters matters: (S, U) is a different cell, and an empty one.
    EXPECT_FALSE(flag_atlas_has('S', 'U'));
    EXPECT_FALSE(flag_atlas_has('1', 'S'));
    // A refused sheet leaves the loaded one.
    EXPECT_EQ(flag_atlas_load(sheet(52, 50, nullptr).c_str()), 0);
    EXPECT_TRUE(flag_atlas_has('U', 'S'));
}

TEST_F(FlagSheet, ChunkLongerThanTheFileIsRefusedBeforeDecoding) {
    // 52 x 52 is the valid size here, with cells of 2 x 2 pixels.
    std::string png = slurp(sheet(52, 52, nullptr));
    const size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // Loading the untouched bytes first shows that the later refusal comes from the edit alone,
    // and provides the sheet that must survive it.
    ASSERT_EQ(flag_atlas_load_memory(reinterpret_cast<const uint8_t*>(png.data()), png.size()), 1);
    // A PNG chunk stores its length as four big-endian bytes just before its type name, so these
    // two are the high half of the IDAT length.
    png[idat - 4] = '\x7F';  // the chunk now claims about 2 GiB
    png[idat - 3] = '\xFF';
    EXPECT_EQ(flag_atlas_load_memory(reinterpret_cast<const uint8_t*>(png.data()), png.size()), 0);
    EXPECT_TRUE(flag_atlas_loaded());  // the earlier sheet stays
}

TEST_F(FlagSheet, RenderScalesTheCell) {
    ASSERT_EQ(flag_atlas_load(sheet(520, 390, paint_us).c_str()), 1);
    EmojiBitmap bm = {};
    // 20 x 15 to height 30: every output pixel is one source pixel, twice.
    ASSERT_EQ(flag_atlas_render('U', 'S', 30, &bm), 1);
    EXPECT_EQ(bm.width, 40);
    EXPECT_EQ(bm.height, 30);
    // Captures `bm` by reference, so after the second render it reads the new pixels with the new
    // width. It returns ints so that a mismatch prints as numbers.
    auto at = [&](int x, int y) {
        const uint8_t* p = bm.pixels + (y * bm.width + x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(1, 29), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(2, 3), (std::vector<int>{0, 0, 255, 128}));
    // Source pixel (5, 7) covers output columns 10 and 11 and rows 14 and 15. Column 12 comes from
    // source column 6, which is clear.
    EXPECT_EQ(at(10, 14), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(at(11, 15), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(at(12, 14), (std::vector<int>{0, 0, 0, 0}));
    // The pixels must be released before `bm` is used for another render.
    emoji_bitmap_free(&bm);
    EXPECT_EQ(bm.pixels, nullptr);
    EXPECT_EQ(bm.width, 0);

    // Down to height 5: width trunc(20 * 5 / 15 + 0.5) = 7. Pixel (0, 0)
    // boxes rows 0..2 and columns 0..1: three red at alpha 1 and three blue
    // at 128/255, so R = 765 / (3 + 384/255) = 169.7, B = 84.9, and alpha =
    // (3 + 384/255) / 6 * 255 = 191.5.
    ASSERT_EQ(flag_atlas_render('U', 'S', 5, &bm), 1);
    EXPECT_EQ(bm.width, 7);
    EXPECT_EQ(at(0, 0), (std::vector<int>{170, 0, 85, 192}));
    emoji_bitmap_free(&bm);

    EXPECT_EQ(flag_atlas_render('S', 'U', 30, &bm), 0);  // an empty cell
    EXPECT_EQ(flag_atlas_render('U', 'S', 0, &bm), 0);
    EXPECT_EQ(flag_atlas_render('#', 'S', 30, &bm), 0);
}

TEST_F(FlagSheet, FlagEmoji) {
    const std::string us = u8({0x1F1FA, 0x1F1F8});
    char a = 0, b = 0;
    // Regional indicators count up from U+1F1E6: 0x1F1FA is 20 past it, giving 'U', and 0x1F1F8 is
    // 18 past it, giving 'S'.
    EXPECT_EQ(flag_pair_parse(us.data(), us.size(), &a, &b), 1);
    EXPECT_EQ(a, 'U');
    EXPECT_EQ(b, 'S');
    // Seven bytes cut the second indicator short, so there is no pair.
    EXPECT_EQ(flag_pair_parse(us.data(), 7, &a, &b), 0);
    const std::string not_pair = u8({0x1F1FA, 0x1F600});
    EXPECT_EQ(flag_pair_parse(not_pair.data(), not_pair.size(), &a, &b), 0);
    // The stale width of 5 shows that a failed render resets the bitmap. The pixels start null
    // because there is nothing to free.
    EmojiBitmap bm = {5, 5, nullptr};
    EXPECT_EQ(emoji_render_flag(us.data(), us.size(), 30, &bm), 0);  // no sheet
    EXPECT_EQ(bm.width, 0);
    ASSERT_EQ(flag_atlas_load(sheet(520, 390, paint_us).c_str()), 1);
    EXPECT_EQ(emoji_render_flag(us.data(), us.size(), 30, &bm), 1);
    EXPECT_EQ(bm.width, 40);
    emoji_bitmap_free(&bm);
    EXPECT_EQ(emoji_render_flag(nullptr, 8, 30, &bm), 0);
    EXPECT_EQ(emoji_render_flag(us.data(), 0, 30, &bm), 0);
    EXPECT_EQ(emoji_render_flag(us.data(), us.size(), 0, &bm), 0);
    EXPECT_EQ(emoji_render_flag(us.data(), us.size(), 30, nullptr), 0);
    emoji_bitmap_free(nullptr);
}

}  // namespace
