// The host shell's software drawing: clipping at every edge, no work or
// writes outside the surface for any argument, the glyph choice, and the
// blits' scaling and blending.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "host/host_font.h"
#include "host/overlay_draw.h"

namespace {

constexpr uint32_t C = 0xFF112233;

// A surface with a guard band of pixels around it, so that a write outside
// the drawing area shows.
struct Surface {
    int32_t w, h;
    std::vector<uint32_t> mem;
    static constexpr size_t guard = 64;
    Surface(int32_t width, int32_t height) : w(width), h(height), mem(size_t(width) * height + 2 * guard, 0) {}
    uint32_t* px() { return mem.data() + guard; }
    uint32_t at(int x, int y) const { return mem[guard + size_t(y) * w + x]; }
    bool guard_clean() const {
        for (size_t i = 0; i < guard; ++i)
            if (mem[i] != 0 || mem[mem.size() - 1 - i] != 0) return false;
        return true;
    }
    int count(uint32_t colour) const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += at(x, y) == colour;
        return n;
    }
};

struct RectCase {
    const char* name;
    int32_t x, y, w, h;
    int32_t x0, y0, x1, y1;  // expected filled box, inclusive; x1 < x0 for none
};

TEST(OverlayDraw, FillRectClipsToTheSurface) {
    const RectCase cases[] = {
        {"inside", 2, 3, 4, 5, 2, 3, 5, 7},
        {"left edge", -5, 0, 10, 1, 0, 0, 4, 0},
        {"bottom right", 14, 14, 10, 10, 14, 14, 15, 15},
        {"zero width", 3, 3, 0, 5, 1, 1, 0, 0},
        {"negative height", 3, 3, 5, -1, 1, 1, 0, 0},
        {"far left", INT32_MIN, 0, 5, 5, 1, 1, 0, 0},
        {"huge from the far left", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, 1, 0, 0},
        {"huge from the corner", 0, 0, INT32_MAX, INT32_MAX, 0, 0, 15, 15},
        {"x + w wraps in 32 bits", INT32_MAX - 1, 0, INT32_MAX, 1, 1, 1, 0, 0},
        {"below", 0, 16, 4, 4, 1, 1, 0, 0},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(16, 16);
        host_fill_rect(s.px(), 16, 16, c.x, c.y, c.w, c.h, C);
        EXPECT_TRUE(s.guard_clean());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool in = c.x1 >= c.x0 && x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                ASSERT_EQ(s.at(x, y), in ? C : 0u) << x << "," << y;
            }
    }
}

TEST(OverlayDraw, OutlineDrawsTheBorderOnlyAndNothingWhenEmpty) {
    Surface s(16, 16);
    host_outline_rect(s.px(), 16, 16, 2, 2, 5, 4, C);
    // Perimeter of 5 x 4: 2 * 5 + 2 * 2 pixels.
    EXPECT_EQ(s.count(C), 14);
    EXPECT_EQ(s.at(2, 2), C);
    EXPECT_EQ(s.at(6, 5), C);
    EXPECT_EQ(s.at(3, 3), 0u);

    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {4, INT32_MIN}}) {
        Surface e(16, 16);
        host_outline_rect(e.px(), 16, 16, 2, 2, w, h, C);
        EXPECT_EQ(e.count(C), 0) << w << "x" << h;
    }
    Surface big(16, 16);
    host_outline_rect(big.px(), 16, 16, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, C);
    host_outline_rect(big.px(), 16, 16, -1, -1, 18, 18, C);  // border just outside: nothing inside
    EXPECT_EQ(big.count(C), 0);
    EXPECT_TRUE(big.guard_clean());
}

TEST(OverlayDraw, DiscsFromTheCentrePixelToAHugeRadius) {
    Surface one(16, 16);
    host_fill_disc(one.px(), 16, 16, 5, 5, 0, C);
    EXPECT_EQ(one.count(C), 1);
    EXPECT_EQ(one.at(5, 5), C);

    Surface r2(16, 16);
    host_fill_disc(r2.px(), 16, 16, 8, 8, 2, C);
    EXPECT_EQ(r2.count(C), 13);  // dx^2 + dy^2 <= 4
    EXPECT_EQ(r2.at(10, 8), C);
    EXPECT_EQ(r2.at(10, 9), 0u);

    Surface none(16, 16);
    host_fill_disc(none.px(), 16, 16, 8, 8, -1, C);
    EXPECT_EQ(none.count(C), 0);

    // A radius of 2^30 covers the whole surface; the work stays its size.
    Surface huge(16, 16);
    host_fill_disc(huge.px(), 16, 16, 8, 8, 1 << 30, C);
    EXPECT_EQ(huge.count(C), 256);
    EXPECT_TRUE(huge.guard_clean());

    Surface far(16, 16);
    host_fill_disc(far.px(), 16, 16, INT32_MAX, INT32_MIN, INT32_MAX, C);
    host_fill_disc(far.px(), 16, 16, INT32_MIN, 8, 100, C);
    EXPECT_EQ(far.count(C), 0);
    EXPECT_TRUE(far.guard_clean());
}

// The pixels a glyph sets at scale 1 at (0, 0).
std::vector<uint32_t> glyph_picture(int32_t ch) {
    Surface s(8, 8);
    host_draw_glyph(s.px(), 8, 8, 0, 0, ch, C, 1);
    return {s.mem.begin() + Surface::guard, s.mem.end() - Surface::guard};
}

TEST(OverlayDraw, GlyphChoiceFoldsLowerCaseAndMarksTheRest) {
    EXPECT_EQ(glyph_picture('a'), glyph_picture('A'));
    EXPECT_EQ(glyph_picture('z'), glyph_picture('Z'));
    EXPECT_EQ(glyph_picture('\t'), glyph_picture('?'));
    EXPECT_EQ(glyph_picture(0x7F), glyph_picture('?'));
    EXPECT_EQ(glyph_picture('{'), glyph_picture('?'));
    EXPECT_EQ(glyph_picture(-1), glyph_picture('?'));
    EXPECT_NE(glyph_picture('A'), glyph_picture('?'));
    // Row 0 of "A" is 0x0C: columns 2 and 3.
    const auto a = glyph_picture('A');
    EXPECT_EQ(a[2], C);
    EXPECT_EQ(a[3], C);
    EXPECT_EQ(a[1], 0u);
}

TEST(OverlayDraw, TextAdvancesByScaleAndIsCutAtTheEdge) {
    Surface s(40, 16);
    host_draw_text(s.px(), 40, 16, 0, 0, "AB", C, 2);
    // Row 0 of "B" (0x3F: columns 0-5) starts at pixel 16 in 2 x 2 blocks.
    EXPECT_EQ(s.at(16, 0), C);
    EXPECT_EQ(s.at(27, 1), C);
    EXPECT_EQ(s.at(28, 0), 0u);

    Surface cut(12, 8);
    host_draw_text(cut.px(), 12, 8, 4, 0, "HH", C, 1);
    EXPECT_TRUE(cut.guard_clean());
    EXPECT_EQ(cut.at(4, 0), C);  // "H" row 0 0x33: columns 0, 1, 4, 5

    Surface nothing(12, 8);
    host_draw_text(nothing.px(), 12, 8, 0, 0, nullptr, C, 1);
    host_draw_text(nothing.px(), 12, 8, 0, 0, "A", C, 0);
    host_draw_text(nothing.px(), 12, 8, INT32_MAX - 3, 0, "AAAA", C, INT32_MAX);
    EXPECT_EQ(nothing.count(C), 0);
    EXPECT_TRUE(nothing.guard_clean());
    // From (INT32_MIN, INT32_MIN) at scale INT32_MAX the block of "A"'s row
    // 1, column 1 starts at (-1, -1) and covers the whole surface; with
    // 32-bit sums it would land somewhere else entirely.
    host_draw_text(nothing.px(), 12, 8, INT32_MIN, INT32_MIN, "AAAA", C, INT32_MAX);
    EXPECT_EQ(nothing.count(C), 96);
    EXPECT_TRUE(nothing.guard_clean());
}

TEST(OverlayDraw, BadgeIsARingAroundADarkDiscWithItsLetter) {
    Surface s(19, 19);
    host_draw_badge(s.px(), 19, 19, 0, 0, 'a', C);
    EXPECT_EQ(s.at(9, 0), C);    // ring top: radius 9 only
    EXPECT_EQ(s.at(9, 1), HOST_BADGE_FILL);
    EXPECT_EQ(s.at(0, 0), 0u);   // outside the ring
    EXPECT_EQ(s.at(7, 5), C);    // "A" row 0 at (5, 5): columns 2 and 3
    EXPECT_EQ(s.at(9, 5), HOST_BADGE_FILL);
}

TEST(OverlayDraw, BlitScaledTakesTheNearestPixel) {
    const uint32_t src[4] = {1, 2, 3, 4};  // 2 x 2
    std::vector<uint32_t> dst(4 * 4, 0);
    host_blit_scaled(dst.data(), 16, 4, 4, src, 8, 2, 2);
    const uint32_t want[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], want[i]) << i;

    // A destination pitch wider than its row leaves the gap alone.
    std::vector<uint32_t> wide(3 * 2, 9);
    host_blit_scaled(wide.data(), 12, 2, 2, src, 8, 2, 2);
    EXPECT_EQ(wide[2], 9u);
    EXPECT_EQ(wide[3], 3u);

    std::vector<uint32_t> untouched(4, 9);
    host_blit_scaled(untouched.data(), 0, 2, 2, src, 8, 2, 2);
    host_blit_scaled(untouched.data(), 8, 2, 2, src, 0, 2, 2);
    host_blit_scaled(untouched.data(), 8, 2, 2, nullptr, 8, 2, 2);
    host_blit_scaled(untouched.data(), 8, 2, -2, src, 8, 2, 2);
    EXPECT_EQ(untouched, std::vector<uint32_t>(4, 9));
}

TEST(OverlayDraw, BlitAlphaBlendsAndClips) {
    const uint32_t src[1] = {0x80FF0000};  // red at alpha 0x80
    std::vector<uint32_t> dst(4 * 4, 0xFFFFFFFF);
    host_blit_alpha(dst.data(), 16, 4, 4, src, 1, 1, 1, 1, 2, 2);
    const uint32_t mixed = (255u * 128 + 255 * 127) / 255;  // red channel
    const uint32_t other = (0u * 128 + 255 * 127) / 255;    // green and blue
    EXPECT_EQ(dst[5], 0xFF000000u | mixed << 16 | other << 8 | other);
    EXPECT_EQ(dst[0], 0xFFFFFFFFu);

    const uint32_t clear[1] = {0x00123456};
    std::vector<uint32_t> kept(4, 0xFF000001);
    host_blit_alpha(kept.data(), 8, 2, 2, clear, 1, 1, 0, 0, 2, 2);
    EXPECT_EQ(kept, std::vector<uint32_t>(4, 0xFF000001));

    // Off every edge and with extreme sizes nothing outside is touched.
    Surface s(8, 8);
    const uint32_t opaque[1] = {0xFF00FF00};
    host_blit_alpha(s.px(), 32, 8, 8, opaque, 1, 1, -4, -4, 8, 8);
    EXPECT_EQ(s.count(0xFF00FF00), 16);
    host_blit_alpha(s.px(), 32, 8, 8, opaque, 1, 1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    host_blit_alpha(s.px(), 32, 8, 8, opaque, 1, 1, INT32_MIN, INT32_MIN, INT32_MAX, 3);
    host_blit_alpha(s.px(), 32, 8, 8, opaque, 1, 1, 0, 0, 0, 8);
    EXPECT_EQ(s.count(0xFF00FF00), 16);
    EXPECT_TRUE(s.guard_clean());
}

TEST(OverlayDraw, BlitFitCentresTheLargestFittingSize) {
    std::vector<uint32_t> src(128 * 112, 0xFF0000FF);
    std::vector<uint32_t> dst(512 * 448, 0);
    host_blit_fit(dst.data(), 512 * 4, 512, 448, src.data(), 128, 112);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0xFF0000FFu), 512 * 448);

    // A wide source in a square: full width, centred vertically.
    std::vector<uint32_t> wide(4 * 2, 0xFF0000FF);
    std::vector<uint32_t> square(8 * 8, 0);
    host_blit_fit(square.data(), 32, 8, 8, wide.data(), 4, 2);
    EXPECT_EQ(square[1 * 8], 0u);
    EXPECT_EQ(square[2 * 8], 0xFF0000FFu);
    EXPECT_EQ(square[5 * 8 + 7], 0xFF0000FFu);
    EXPECT_EQ(square[6 * 8], 0u);
}

TEST(OverlayDraw, FontTableIsTheOverlayFont) {
    // Spot checks of rows given in the font's own table.
    EXPECT_EQ(HOST_FONT_8X8['!' - 0x20][0], 0x18);
    EXPECT_EQ(HOST_FONT_8X8['~' - 0x20][1], 0x3B);
    EXPECT_EQ(host_font_glyph(0x19), host_font_glyph('?'));
    EXPECT_EQ(host_font_glyph('a'), HOST_FONT_8X8['a' - 0x20]);
}

}  // namespace
