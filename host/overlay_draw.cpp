/*
 * Draws into caller-owned pixel memory in two ways. Shapes, glyphs and text are cut into
 * rectangles that all end in fill_span, the one place where they are clipped and stored, so
 * callers may pass positions far outside the surface. The blits instead walk the destination
 * pixels and work back to the source pixel for each, which scales by nearest pixel in either
 * direction. Nothing is kept between calls, and later drawing simply covers earlier drawing.
 */
#include "host/overlay_draw.h"

#include <algorithm>
#include <cmath>

#include "host/host_font.h"

namespace {

// Fills the part of [x0, x1) x [y0, y1) inside the surface; the bounds are
// 64-bit so that x + w and the like cannot wrap.
void fill_span(uint32_t* pixels, int32_t width, int32_t height, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
               uint32_t colour) {
    if (!pixels || width <= 0 || height <= 0) return;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, width);
    y1 = std::min<int64_t>(y1, height);
    // A span wholly outside ends up reversed by the clamping: columns 330 to 340 on a width of 320
    // become 330 to 320 and are dropped here.
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t row = y0; row < y1; ++row) {
        uint32_t* line = pixels + row * width;
        std::fill(line + x0, line + x1, colour);
    }
}

// Largest d >= 0 with d * d <= n.
int64_t isqrt(int64_t n) {
    if (n <= 0) return 0;
    // The floating-point root is just an estimate and may round to the wrong side for large n; the
    // two loops move it to the exact integer, for example 4 for 24 and 5 for 25.
    auto d = static_cast<int64_t>(std::sqrt(static_cast<long double>(n)));
    while (d > 0 && d * d > n) --d;
    while ((d + 1) * (d + 1) <= n) ++d;
    return d;
}

void disc64(uint32_t* pixels, int32_t width, int32_t height, int64_t cx, int64_t cy, int64_t r, uint32_t colour) {
    if (!pixels || width <= 0 || height <= 0 || r < 0) return;
    // Rows are clipped before the loop, so a huge radius costs no more than the surface height. It
    // also keeps dy within r, so the value under the root is not negative.
    const int64_t top = std::max<int64_t>(cy - r, 0);
    const int64_t bottom = std::min<int64_t>(cy + r, int64_t(height) - 1);
    for (int64_t row = top; row <= bottom; ++row) {
        const int64_t dy = row - cy;
        // Half the width of the disc on this row. With r = 5 and dy = 3 it is isqrt(16) = 4, so
        // the row covers cx - 4 to cx + 4, nine pixels; the + 1 below makes the end exclusive.
        const int64_t dx = isqrt(r * r - dy * dy);
        fill_span(pixels, width, height, cx - dx, row, cx + dx + 1, row + 1, colour);
    }
}

// The glyph a drawing call uses: capitals for lower case, "?" outside the
// capitals' half of the font.
const uint8_t* glyph_rows(int32_t character) {
    // Folding comes before the range test, because lower-case codes lie above 0x5A and would
    // otherwise all turn into "?".
    if (character >= 0x61 && character <= 0x7A) character -= 0x20;
    if (character < 0x20 || character > 0x5A) character = '?';
    return host_font_glyph(static_cast<unsigned>(character));
}

void glyph64(uint32_t* pixels, int32_t width, int32_t height, int64_t x, int64_t y, int32_t character,
             uint32_t colour, int64_t scale) {
    if (!pixels || width <= 0 || height <= 0 || scale <= 0) return;
    const uint8_t* g = glyph_rows(character);
    for (int64_t row = 0; row < 8; ++row) {
        const int64_t py = y + row * scale;
        if (py >= height || py + scale <= 0) continue;
        for (int64_t col = 0; col < 8; ++col) {
            // Bit 0 of a font row is its leftmost pixel.
            if (!((g[row] >> col) & 1)) continue;
            const int64_t px = x + col * scale;
            fill_span(pixels, width, height, px, py, px + scale, py + scale, colour);
        }
    }
}

// The pitch counts bytes, so the step is made on a byte pointer; adding it to a uint32_t pointer
// would go four times too far.
uint32_t* row_at(uint32_t* base, int32_t pitch, int64_t row) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(base) + row * pitch);
}

// Mixes each colour channel by the source alpha and rounds down: 255 over 0 at alpha 128 gives
// 128. The destination's own alpha is ignored and the result is opaque.
uint32_t blend(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    if (a == 255) return s;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        out |= ((sc * a + dc * (255 - a)) / 255) << shift;
    }
    return out;
}

}  // namespace

void host_fill_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                    uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    fill_span(pixels, width, height, x, y, int64_t(x) + w, int64_t(y) + h, colour);
}

void host_outline_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                       int32_t h, uint32_t colour) {
    // Needed here, since the one-pixel edges below would still be drawn for an empty rectangle.
    if (w <= 0 || h <= 0) return;
    const int64_t right = int64_t(x) + w, bottom = int64_t(y) + h;
    fill_span(pixels, width, height, x, y, right, int64_t(y) + 1, colour);
    fill_span(pixels, width, height, x, bottom - 1, right, bottom, colour);
    // The sides cross the top and bottom rows at the corners, which does no harm because colours
    // are stored, not blended.
    fill_span(pixels, width, height, x, y, int64_t(x) + 1, bottom, colour);
    fill_span(pixels, width, height, right - 1, y, right, bottom, colour);
}

void host_fill_disc(uint32_t* pixels, int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t r,
                    uint32_t colour) {
    disc64(pixels, width, height, cx, cy, r, colour);
}

void host_draw_glyph(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t character,
                     uint32_t colour, int32_t scale) {
    glyph64(pixels, width, height, x, y, character, colour, scale);
}

void host_draw_text(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, const char* text,
                    uint32_t colour, int32_t scale) {
    if (!text || scale <= 0) return;
    const int64_t advance = int64_t(8) * scale;
    int64_t at = x;
    // Stops at the right edge however long the text is, while characters left of the surface are
    // still stepped over. Text goes byte by byte, so a multi-byte UTF-8 character shows as one "?"
    // per byte.
    for (const char* c = text; *c && at < width; ++c, at += advance)
        glyph64(pixels, width, height, at, y, static_cast<unsigned char>(*c), colour, scale);
}

void host_draw_badge(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t letter,
                     uint32_t colour) {
    // Radius 9 around x + 9 covers x to x + 18, the 19 columns of the badge. The smaller disc must
    // come second: it leaves a ring one pixel wide.
    const int64_t cx = int64_t(x) + 9, cy = int64_t(y) + 9;
    disc64(pixels, width, height, cx, cy, 9, colour);
    disc64(pixels, width, height, cx, cy, 8, HOST_BADGE_FILL);
    glyph64(pixels, width, height, int64_t(x) + 5, int64_t(y) + 5, letter, colour, 1);
}

void host_blit_scaled(uint32_t* dst, int32_t dst_pitch, int32_t dst_w, int32_t dst_h, const uint32_t* src,
                      int32_t src_pitch, int32_t src_w, int32_t src_h) {
    if (!dst || !src || dst_pitch <= 0 || src_pitch < 1 || dst_w <= 0 || dst_h <= 0 || src_w <= 0 || src_h <= 0)
        return;
    for (int64_t i = 0; i < dst_h; ++i) {
        // Rounds down, so the index stays below src_h: from 224 rows to 448, row 3 reads 1 and row
        // 447 reads 223.
        const int64_t sy = i * src_h / dst_h;
        const auto* s = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) + sy * src_pitch);
        uint32_t* d = row_at(dst, dst_pitch, i);
        for (int64_t j = 0; j < dst_w; ++j) d[j] = s[j * src_w / dst_w];
    }
}

void host_blit_alpha(uint32_t* dst, int32_t dst_pitch, int32_t dst_w, int32_t dst_h, const uint32_t* src,
                     int32_t src_w, int32_t src_h, int32_t x, int32_t y, int32_t out_w, int32_t out_h) {
    if (!dst || !src || dst_pitch <= 0 || dst_w <= 0 || dst_h <= 0 || src_w <= 0 || src_h <= 0 || out_w < 1)
        return;
    if (out_h < 1) return;
    // Only the output rows and columns that land inside the destination.
    const int64_t i0 = std::max<int64_t>(0, -int64_t(y)), i1 = std::min<int64_t>(out_h, int64_t(dst_h) - y);
    // At x = -10 the loop starts at output column 10; with x = 300, out_w = 100 and dst_w = 320 it
    // ends before column 20.
    const int64_t j0 = std::max<int64_t>(0, -int64_t(x)), j1 = std::min<int64_t>(out_w, int64_t(dst_w) - x);
    for (int64_t i = i0; i < i1; ++i) {
        const uint32_t* s = src + (i * src_h / out_h) * src_w;
        uint32_t* d = row_at(dst, dst_pitch, y + i);
        for (int64_t j = j0; j < j1; ++j) {
            const uint32_t p = s[j * src_w / out_w];
            // Fully transparent pixels leave the destination as it is, its alpha included, where
            // blend would force it opaque.
            if ((p >> 24) == 0) continue;
            d[x + j] = blend(p, d[x + j]);
        }
    }
}

void host_blit_fit(uint32_t* dst, int32_t dst_pitch, int32_t dst_w, int32_t dst_h, const uint32_t* src,
                   int32_t src_w, int32_t src_h) {
    if (dst_w <= 0 || dst_h <= 0 || src_w <= 0 || src_h <= 0) return;
    const int64_t W = dst_w, H = dst_h, w = src_w, h = src_h;
    // The wider side gets the bars. For 256 x 224 into 1920 x 1080 the height limits: out_w =
    // 276480 / 224 = 1234, out_h = 1079, left = 343. The bars are not cleared here. A very thin
    // source can round to a size of 0, which host_blit_alpha then ignores.
    int64_t out_w = W * h >= H * w ? H * w / h : W;
    int64_t out_h = out_w * h / w;
    int64_t top;
    if (out_h > H) {
        out_h = H;
        out_w = H * w / h;
        top = 0;
    } else {
        top = (H - out_h) / 2;
    }
    const int64_t left = (W - out_w) / 2;
    host_blit_alpha(dst, dst_pitch, dst_w, dst_h, src, src_w, src_h, int32_t(left), int32_t(top), int32_t(out_w),
                    int32_t(out_h));
}
