// The HD Mode 7 surface: the block-copy path, the resampled Mode 7 path
// against the line renderer and against a model of the sampling formula,
// and the geometry checks that turn rows black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ppu_random_scene.h"
#include "ppu_scene.h"

namespace {

// A surface of `factor` times the bound frame, prefilled so that unwritten
// pixels show.
struct Hd {
    int f, width;
    std::vector<uint32_t> px;
    Hd(Ppu* p, int factor, int native_width = 256) : f(factor), width(native_width) {
        px.assign(size_t(width) * f * 224 * f, 0xDEADBEEF);
        EXPECT_TRUE(ppu_bind_hd_surface(p, px.data(), px.size() * 4, uint64_t(width) * f * 4, uint32_t(width), 224,
                                        uint32_t(f)));
    }
    // Surface pixel of native column c (0 = the row's first), line row r,
    // sub-sample (k, j).
    uint32_t at(int c, int r, int k = 0, int j = 0) const {
        return px[size_t(r * f + j) * size_t(width * f) + size_t(c * f + k)];
    }
};

// Every f x f block equals its frame pixel.
::testing::AssertionResult blocks_match(const Scene& s, const Hd& hd) {
    for (int r = 0; r < 224; r++)
        for (int c = 0; c < hd.width; c++)
            for (int j = 0; j < hd.f; j++)
                for (int k = 0; k < hd.f; k++) {
                    const uint32_t want = s.frame()[size_t(r) * size_t(s.row_width()) + size_t(c)];
                    if (hd.at(c, r, k, j) != want)
                        return ::testing::AssertionFailure()
                               << "column " << c << " row " << r << " sub " << k << "," << j << ": "
                               << std::hex << hd.at(c, r, k, j) << " != " << want;
                }
    return ::testing::AssertionSuccess();
}

// Tile n (1-255) holds texels 1 + (n * 8 + x + y) % 250: neighbouring texels
// all differ. The map is tile 1 + (tx + ty) % 200.
void texel_scene(Scene& s) {
    for (int ty = 0; ty < 128; ty++)
        for (int tx = 0; tx < 128; tx++) {
            const uint32_t w = uint32_t(ty * 128 + tx);
            s.ppu()->vram[w] = uint16_t((s.ppu()->vram[w] & 0xFF00) | (1 + (tx + ty) % 200));
        }
    for (int t = 0; t < 256; t++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const uint32_t w = uint32_t(t * 64 + y * 8 + x);
                s.ppu()->vram[w] = uint16_t((s.ppu()->vram[w] & 0x00FF) | (1 + (t * 8 + x + y) % 250) << 8);
            }
    for (int i = 0; i < 256; i++) s.color(i, uint16_t((i * 37 + 11) & 0x7FFF));
    s.color(0, bgr(3, 5, 7));
    s.hide_sprites();
    s.regs({{0x05, 0x07}, {0x2C, 0x01}});
}

void matrix(Scene& s, int a, int b, int c, int d) {
    s.reg16(0x1B, uint16_t(a));
    s.reg16(0x1C, uint16_t(b));
    s.reg16(0x1D, uint16_t(c));
    s.reg16(0x1E, uint16_t(d));
}

// The sampling formula written out on its own: the texel (0 transparent)
// of the sample at native column x + k / f, sub-row j of line L.
uint8_t model_texel(const Ppu* p, double X0, double Y0, double dxx, double dyx, double dxy, double dyy, int f,
                    int x, int k, int j) {
    const double u = x + double(k) / f;
    double X = X0 + dxx * u + dxy * j / f, Y = Y0 + dyx * u + dyy * j / f;
    bool outside = false;
    if (std::fabs(X) > 2147483647.0) X = std::fmod(X, 1024.0), outside = true;
    if (std::fabs(Y) > 2147483647.0) Y = std::fmod(Y, 1024.0), outside = true;
    const long long ix = (long long)std::floor(X), iy = (long long)std::floor(Y);
    outside |= ix < 0 || ix > 1023 || iy < 0 || iy > 1023;
    const uint8_t sel = p->regs.m7sel;
    int tile;
    if ((sel & 0x80) && outside) {
        if (!(sel & 0x40)) return 0;
        tile = 0;
    } else {
        tile = p->vram[((iy & 1023) / 8) * 128 + (ix & 1023) / 8] & 0xFF;
    }
    return uint8_t(p->vram[tile * 64 + (iy & 7) * 8 + (ix & 7)] >> 8);
}

// The line's parameters from the registers, as the formula states them.
void model_line(const Ppu* p, int L, double* X0, double* Y0, double* dxx, double* dyx, double* dxy,
                double* dyy) {
    const PpuRegs& r = p->regs;
    auto sext = [](int v) { return (v & 0x1000) ? v - 0x2000 : v; };
    auto clip = [](int n) { return (n & 0x2000) ? (n | ~1023) : (n & 1023); };
    const double cx = sext(r.m7x), cy = sext(r.m7y);
    const double dh = clip(sext(r.m7hofs) - sext(r.m7x)), dv = clip(sext(r.m7vofs) - sext(r.m7y));
    const double y = (r.m7sel & 2) ? 255 - L : L;
    const double A = r.m7a, B = r.m7b, C = r.m7c, D = r.m7d;
    *X0 = cx + (dh * A + (dv + y) * B) / 256;
    *Y0 = cy + (dh * C + (dv + y) * D) / 256;
    *dxx = A / 256, *dyx = C / 256, *dxy = B / 256, *dyy = D / 256;
    if (r.m7sel & 1) *X0 += 255 * A / 256, *Y0 += 255 * C / 256, *dxx = -*dxx, *dyx = -*dyx;
    if (r.m7sel & 2) *dxy = -*dxy, *dyy = -*dyy;
}

// Every sample of line L against colour(x, texel) for the model's texel.
template <class Colour>
::testing::AssertionResult line_matches(const Ppu* p, const Hd& hd, int L, Colour colour) {
    double X0, Y0, dxx, dyx, dxy, dyy;
    model_line(p, L, &X0, &Y0, &dxx, &dyx, &dxy, &dyy);
    for (int j = 0; j < hd.f; j++)
        for (int x = 0; x < 256; x++)
            for (int k = 0; k < hd.f; k++) {
                const uint8_t t = model_texel(p, X0, Y0, dxx, dyx, dxy, dyy, hd.f, x, k, j);
                const uint32_t want = colour(x, t), got = hd.at(x, L - 1, k, j);
                if (got != want)
                    return ::testing::AssertionFailure()
                           << "line " << L << " column " << x << " sub " << k << "," << j << " texel " << int(t)
                           << ": " << std::hex << got << " != " << want;
            }
    return ::testing::AssertionSuccess();
}

// BG1 alone on the main screen, no math: every sample is its texel's
// CGRAM colour or the backdrop.
::testing::AssertionResult matches_model(const Scene& s, const Hd& hd) {
    const Ppu* p = const_cast<Scene&>(s).ppu();
    for (int L = 1; L <= 224; L++) {
        auto r = line_matches(p, hd, L, [p](int, uint8_t t) { return scene_rgb(p->cgram[t]); });
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

TEST(PpuHdMode7, FactorOneIsTheFrame) {
    Scene s;
    texel_scene(s);
    matrix(s, 200, -90, 90, 200);
    Hd hd(s.ppu(), 1);
    s.render();
    EXPECT_EQ(hd.px, s.frame());
}

TEST(PpuHdMode7, CopyPathBlocks) {
    // A non-Mode-7 line at factor 3, forced blank on a Mode 7 line, and the
    // features the resampler leaves to the line renderer all give the
    // frame's pixels enlarged.
    struct Case {
        const char* name;
        int mode;
        uint8_t reg, value;
    };
    static const Case k_cases[] = {
        {"mode 1", 1, 0x00, 0x0F},     {"forced blank", 7, 0x00, 0x8F}, {"EXTBG", 7, 0x33, 0x40},
        {"direct colour", 7, 0x30, 0x01}, {"BG1 mosaic", 7, 0x06, 0x31},
    };
    for (const Case& c : k_cases) {
        Rng rng(77);
        Scene s;
        random_scene(s.ppu(), c.mode, rng);
        s.reg(0x00, 0x0F);
        s.reg(c.reg, c.value);
        Hd hd(s.ppu(), 3);
        s.render();
        EXPECT_TRUE(blocks_match(s, hd)) << c.name;
    }
    // Forced blank: the blocks are black.
    Scene s;
    texel_scene(s);
    matrix(s, 256, 0, 0, 256);
    s.reg(0x00, 0x80);
    Hd hd(s.ppu(), 2);
    s.render();
    EXPECT_EQ(hd.at(10, 10, 1, 1), 0u);
}

TEST(PpuHdMode7, GeometryChangeGivesBlackRows) {
    Scene s;
    texel_scene(s);
    matrix(s, 256, 0, 0, 256);
    Hd hd(s.ppu(), 2);
    ppu_ws_configure(s.ppu(), 16); // the surface is still 256 columns wide
    s.render();
    for (uint32_t v : hd.px) ASSERT_EQ(v, 0u);
    // A frame buffer whose rows are narrower than the surface: black too.
    ppu_ws_configure(s.ppu(), 0);
    std::fill(hd.px.begin(), hd.px.end(), 0xDEADBEEF);
    std::vector<uint32_t> narrow(200 * 224);
    ppu_set_output(s.ppu(), narrow.data(), 200 * 4, 1);
    ppu_render_hd_mode7(s.ppu(), 5);
    EXPECT_EQ(hd.at(0, 4, 0, 0), 0u);
    EXPECT_EQ(hd.at(255, 4, 1, 1), 0u);
    EXPECT_EQ(hd.at(0, 5, 0, 0), 0xDEADBEEFu); // only the line asked for
}

TEST(PpuHdMode7, IdentityAndScaleAtFactorTwo) {
    // Surface columns per new texel along a row: identity 2 (2x2 blocks),
    // A = 128 (half a texel per native column) 4, A = 512 one.
    struct Case {
        int a, run;
    };
    for (const Case c : {Case{256, 2}, Case{128, 4}, Case{512, 1}}) {
        Scene s;
        texel_scene(s);
        matrix(s, c.a, 0, 0, 256);
        Hd hd(s.ppu(), 2);
        s.render();
        for (int r : {0, 100, 223}) {
            for (int sc = 0; sc < 512; sc++) {
                const uint32_t v = hd.px[size_t(r * 2) * 512 + size_t(sc)];
                const uint32_t prev = sc ? hd.px[size_t(r * 2) * 512 + size_t(sc - 1)] : ~0u;
                EXPECT_EQ(v != prev, sc % c.run == 0) << "A " << c.a << " row " << r << " column " << sc;
            }
            if (c.a == 256) {
                // Sub-row 1 samples half a line further: the same texel.
                for (int x = 0; x < 256; x++) ASSERT_EQ(hd.at(x, r, 0, 1), hd.at(x, r, 0, 0));
            }
        }
        if (c.a == 256) {
            EXPECT_TRUE(blocks_match(s, hd));
        }
    }
}

TEST(PpuHdMode7, OutsideThePlane) {
    // A = -1: columns 1 and up read texels below 0.
    for (uint8_t sel : {uint8_t(0x80), uint8_t(0xC0)}) {
        Scene s;
        texel_scene(s);
        matrix(s, -256, 0, 0, 256);
        s.reg(0x1A, sel);
        // A sprite of colour 129 over columns 40-47 of lines 20-27.
        s.solid_tile(0, 0, 4, 1);
        s.sprite(0, 40, 19, 0, 0x30, false);
        s.reg(0x2C, 0x11);
        Hd hd(s.ppu(), 2);
        s.render();
        const Ppu* p = s.ppu();
        // Column 10, line 10: X = -10 + 0.5 k, texel (X & 7, 10 & 7) of tile 0.
        const uint32_t tile0 = scene_rgb(p->cgram[p->vram[2 * 8 + (-10 & 7)] >> 8]);
        const uint32_t backdrop = scene_rgb(p->cgram[0]);
        EXPECT_EQ(hd.at(10, 9, 0, 0), sel == 0xC0 ? tile0 : backdrop);
        EXPECT_EQ(hd.at(44, 22, 1, 1), scene_rgb(p->cgram[129])) << "the sprite over the outside";
        // Column 0 reads texel 0 of the plane, which is inside.
        EXPECT_EQ(hd.at(0, 9, 0, 0), s.pixel(0, 9));
    }
}

TEST(PpuHdMode7, RotatedPlaneMatchesModel) {
    struct Case {
        int a, b, c, d;
        uint8_t sel;
        int hofs, vofs, cx, cy;
    };
    static const Case k_cases[] = {
        {181, -181, 181, 181, 0x00, 100, 50, 128, 112},    // 45 degrees
        {222, -128, 128, 222, 0xC0, -300, 700, 500, -200}, // 30 degrees, corners outside
        {-97, 300, -410, 33, 0x83, 17, -5, 3, 9},          // flips, outside transparent
        {32767, -32768, -32768, 32767, 0x00, 4095, -4096, -4096, 4095}, // extreme registers
    };
    for (int f = 2; f <= 4; f++)
        for (const Case& c : k_cases) {
            Scene s;
            texel_scene(s);
            matrix(s, c.a, c.b, c.c, c.d);
            s.reg(0x1A, c.sel);
            s.reg16(0x0D, uint16_t(c.hofs & 0x1FFF));
            s.reg16(0x0E, uint16_t(c.vofs & 0x1FFF));
            s.reg16(0x1F, uint16_t(c.cx & 0x1FFF));
            s.reg16(0x20, uint16_t(c.cy & 0x1FFF));
            Hd hd(s.ppu(), f);
            s.render();
            EXPECT_TRUE(matches_model(s, hd)) << "factor " << f << " A " << c.a;
        }
}

TEST(PpuHdMode7, HugeCoordinatesWrapExactly) {
    // Coordinates far past the 32-bit range (no register reaches them):
    // reduced by 1024, they still wrap to the exact texel, and count as
    // outside the plane.
    Scene s;
    texel_scene(s);
    const double big[] = {3.0e12 + 0.25, -7.5e15, 1.0e9};
    for (uint8_t sel : {uint8_t(0x00), uint8_t(0x80), uint8_t(0xC0)}) {
        s.ppu()->regs.m7sel = sel;
        for (double x0 : big)
            for (double step : {0.75, -130.0, 1.0e7}) {
                PpuHdM7Params m{x0, -x0 / 3, step, -step / 2, 0.5, 1.25};
                for (int f = 2; f <= 4; f++) {
                    std::vector<uint8_t> t(size_t(300) * f);
                    ppu_hd_m7_sample_row(s.ppu(), m, f, f - 1, -20, 280, t.data());
                    for (int x = -20; x < 280; x++)
                        for (int k = 0; k < f; k++)
                            ASSERT_EQ(t[size_t(x + 20) * f + k],
                                      model_texel(s.ppu(), m.x0, m.y0, m.dxx, m.dyx, m.dxy, m.dyy, f, x, k, f - 1))
                                << "sel " << int(sel) << " x0 " << x0 << " step " << step << " x " << x;
                }
            }
    }
}

// Sub-row j of columns x_first..x_end - 1 sampled with the vector loop
// allowed or not, against the model.
::testing::AssertionResult row_matches_model(const Ppu* p, const PpuHdM7Params& m, int f, int j, int x_first,
                                             int x_end) {
    for (bool vector : {false, true}) {
        std::vector<uint8_t> t(size_t(x_end - x_first) * size_t(f) + 1, 0xEE);
        ppu_hd_m7_sample_row_with(p, m, f, j, x_first, x_end, t.data(), vector);
        if (t.back() != 0xEE) return ::testing::AssertionFailure() << "wrote past the row";
        for (int x = x_first; x < x_end; x++)
            for (int k = 0; k < f; k++) {
                const uint8_t want = model_texel(p, m.x0, m.y0, m.dxx, m.dyx, m.dxy, m.dyy, f, x, k, j);
                const uint8_t got = t[size_t(x - x_first) * size_t(f) + size_t(k)];
                if (got != want)
                    return ::testing::AssertionFailure() << (vector ? "vector" : "portable") << " column " << x
                                                         << " sub " << k << "," << j << ": " << int(got)
                                                         << " != " << int(want);
            }
    }
    return ::testing::AssertionSuccess();
}

TEST(PpuHdMode7, SamplingPathsMatchModel) {
    // Rows whose values sit on the 1/256 grid step by integers at factors
    // 2 and 4; values just off that grid or past its size limits take the
    // double lanes. Either way, and for the portable loop, each sample is
    // the formula's texel, including short rows and ragged ends.
    const double q = 1.0 / 256, e = 1.0 / 1024;
    struct Case {
        const char* name;
        PpuHdM7Params m;
    };
    const Case k_cases[] = {
        {"rotation on the grid", {300.5 + 3 * q, -77.25, 222 * q, 128 * q, -128 * q, 222 * q}},
        {"negative positions", {-900.0 - 5 * q, -3.0 + q, -181 * q, 97 * q, 33 * q, -256 * q}},
        {"largest grid values", {524288.0 - q, -524288.0 + q, 256.0, -256.0, 256.0, -256.0}},
        {"past the size limit", {524288.0 + 1, 10.0, 1.0, 0.5, 0.0, 1.0}},
        {"step past 256", {100.0, 100.0, 256.0 + q, 1.0, 1.0, 1.0}},
        {"finer than the grid", {100.0 + e, 50.0 - e, 1.0 + e, -0.5, 0.25, 1.0}},
        {"third-texel steps", {1.0 / 3, 2.0 / 3, 1.0 / 3, -1.0 / 3, 0.1, 0.7}},
    };
    struct Span {
        int first, end;
    };
    const Span k_spans[] = {{0, 256}, {-272, 528}, {-20, 280}, {3, 250}, {5, 8}, {0, 1}};
    for (uint8_t sel : {uint8_t(0x00), uint8_t(0x80), uint8_t(0xC0)}) {
        Scene s;
        texel_scene(s);
        s.ppu()->regs.m7sel = sel;
        for (const Case& c : k_cases)
            for (int f = 2; f <= 4; f++)
                for (const Span& sp : k_spans)
                    for (int j = 0; j < f; j++)
                        ASSERT_TRUE(row_matches_model(s.ppu(), c.m, f, j, sp.first, sp.end))
                            << c.name << " sel " << int(sel) << " factor " << f << " columns " << sp.first << ".."
                            << sp.end;
    }
}

TEST(PpuHdMode7, FirstSubPixelMatchesLineRenderer) {
    // Matrices in steps of 1/4 texel make the line renderer's products
    // exact, so the sample at each block's corner is its pixel; sprites,
    // windows and colour math come from random scenes.
    int finer = 0; // sub-samples that differ from their block's corner
    for (uint32_t seed = 1; seed <= 40; seed++) {
        Rng rng(seed);
        Scene s;
        random_scene(s.ppu(), 7, rng);
        Ppu* p = s.ppu();
        p->regs.m7a &= ~63;
        p->regs.m7b &= ~63;
        p->regs.m7c &= ~63;
        p->regs.m7d &= ~63;
        p->regs.mosaic &= 0xFE;
        if (p->regs.inidisp & 0x80) p->regs.inidisp = 0x0F;
        const int f = 2 + int(seed % 3);
        Hd hd(p, f);
        s.render();
        for (int r = 0; r < 224; r++)
            for (int x = 0; x < 256; x++)
                ASSERT_EQ(hd.at(x, r), s.pixel(x, r)) << "seed " << seed << " line " << r + 1 << " column " << x;
        for (int r = 0; r < 224; r++)
            for (int x = 0; x < 256; x++) finer += hd.at(x, r, f - 1, f - 1) != hd.at(x, r);
    }
    EXPECT_GT(finer, 0) << "the resampled path never ran";
}

// The colour of one sample with texel t at native column x of the line
// just drawn, for scenes without layer or colour windows (CGWSEL rules
// "always" and "never" only) and without HUD regions: BG1 and the line's
// sprite entry on each screen, CGRAM, clip to black, colour math with the
// fixed colour or the sub screen, halving, brightness.
uint32_t model_colour(const Ppu* p, int x, uint8_t t) {
    const PpuRegs& r = p->regs;
    const uint16_t backdrop = 0x0500;
    const uint16_t bg = t ? uint16_t(0x5000 | t) : backdrop;
    const uint16_t obj = p->obj_line[x + PPU_LINE_ORIGIN];
    auto winner = [&](uint8_t layers) {
        const uint16_t b = (layers & 1) ? bg : backdrop;
        return ((layers & 0x10) && obj > b) ? obj : b;
    };
    const uint16_t me = winner(r.tm), se = winner(r.ts);
    // Entry kinds by bits 8-11: 0 BG1, 4 sprite of palettes 4-7, 5
    // backdrop, 6 sprite of palettes 0-3 (no colour math).
    const int kind = (me >> 8) & 15;
    const int math_bit = kind == 0 ? 0x01 : kind == 4 ? 0x10 : kind == 5 ? 0x20 : 0;
    const bool keep = ((r.cgwsel >> 6) & 3) == 0, math_ok = ((r.cgwsel >> 4) & 3) == 0;
    const uint16_t mc = keep ? p->cgram[me & 0xFF] : 0;
    int c[3] = {mc & 31, (mc >> 5) & 31, (mc >> 10) & 31};
    bool halve = false;
    if (math_ok && (r.cgadsub & math_bit)) {
        const bool sub_colour = (r.cgwsel & 2) && (se & 0xFF) != 0;
        const uint16_t op = sub_colour ? p->cgram[se & 0xFF] : r.coldata;
        const int o[3] = {op & 31, (op >> 5) & 31, (op >> 10) & 31};
        for (int i = 0; i < 3; i++) c[i] = (r.cgadsub & 0x80) ? std::max(c[i] - o[i], 0) : c[i] + o[i];
        halve = (r.cgadsub & 0x40) && !((r.cgwsel & 2) && !sub_colour);
    }
    uint16_t out = 0;
    for (int i = 0; i < 3; i++) out = uint16_t(out | std::min(halve ? c[i] >> 1 : c[i], 31) << (5 * i));
    return scene_rgb(out, r.inidisp & 15);
}

// Every sample of line L (just drawn) against the model, sprites included.
::testing::AssertionResult line_matches_model(const Ppu* p, const Hd& hd, int L) {
    return line_matches(p, hd, L, [p](int x, uint8_t t) { return model_colour(p, x, t); });
}

TEST(PpuHdMode7, EverySampleMatchesModelWithSpritesAndMath) {
    // Random rotated scenes with sprites, both screens and colour math: every
    // sub-pixel is the model's colour for the model's texel.
    for (uint32_t seed = 1; seed <= 24; seed++) {
        Rng rng(seed * 7919);
        Scene s;
        random_scene(s.ppu(), 7, rng);
        Ppu* p = s.ppu();
        s.regs({{0x06, 0x00}, {0x2E, 0x00}, {0x2F, 0x00}});
        if (p->regs.inidisp & 0x80) s.reg(0x00, 0x0F);
        // Clip and math rules "always" (0) or "never" (3), sub screen or not.
        s.reg(0x30, uint8_t((rng.chance(50) ? 0xC0 : 0) | (rng.chance(50) ? 0x30 : 0) | (rng.byte() & 2)));
        const int f = 2 + int(seed % 3);
        Hd hd(p, f);
        s.begin();
        ppu_render_line(p, 0);
        for (int L = 1; L <= 224; L++) {
            ppu_render_line(p, L);
            ASSERT_TRUE(line_matches_model(p, hd, L)) << "seed " << seed;
        }
    }
}

TEST(PpuHdMode7, ColourInputsChangedBetweenLines) {
    // Colours worked out for earlier lines must not outlive a change of any
    // of their inputs halfway down the frame.
    struct Case {
        const char* name;
        std::vector<RegWrite> writes;
    };
    const Case k_cases[] = {
        {"fixed colour", {{0x32, 0x9F}}},
        {"CGRAM colour", {{0x21, 0x05}, {0x22, 0x1F}, {0x22, 0x7C}}},
        {"brightness", {{0x00, 0x07}}},
        {"clip rule", {{0x30, 0xC0}}},
        {"sub screen operand", {{0x30, 0x02}}},
        {"math layers", {{0x31, 0x20}}},
        {"subtract", {{0x31, 0x81}}},
    };
    for (const Case& c : k_cases) {
        Scene s;
        texel_scene(s);
        matrix(s, 181, -181, 181, 181);
        // BG1 on both screens, adding the fixed colour, halved.
        s.regs({{0x2D, 0x01}, {0x30, 0x00}, {0x31, 0x41}, {0x32, 0x2A}});
        Ppu* p = s.ppu();
        Hd hd(p, 2);
        s.begin();
        ppu_render_line(p, 0);
        for (int L = 1; L <= 224; L++) {
            if (L == 112)
                for (const RegWrite& w : c.writes) s.reg(w.reg, w.value);
            ppu_render_line(p, L);
            ASSERT_TRUE(line_matches_model(p, hd, L)) << c.name;
        }
    }
}

TEST(PpuHdMode7, WidescreenColumns) {
    // With extra columns the surface is 256 + 2 * extra wide and the Mode 7
    // plane continues past the native edges, as in the frame.
    Scene s;
    texel_scene(s);
    matrix(s, 256, 0, 0, 256);
    ppu_ws_configure(s.ppu(), 32);
    Hd hd(s.ppu(), 2, 256 + 64);
    s.render();
    EXPECT_TRUE(blocks_match(s, hd));
}

} // namespace
