// The extra columns drawn: every fill mode, the strips, edge shifts and
// hook clips, the output decisions, the pixel capture and the extension
// planes, on scenes whose native columns can be told apart by their CGRAM
// index.
#include <gtest/gtest.h>

#include <vector>

#include "ppu_scene.h"

namespace {

constexpr int O = PPU_LINE_ORIGIN;

// Native column c of the id layer shows CGRAM index 16 * palette + pixel with
// palette (c >> 3) & 7 and pixel (c & 7) + 1 (repeats every 64 columns).
int col_id(int c) {
    c &= 255;
    return 16 * ((c >> 3) & 7) + (c & 7) + 1;
}

// Mode 1; BG1 (and, with `bg2`, BG2 too) is the id layer at hofs 0: map
// 0x1000 (64x32: the right-hand map repeats the left, or with
// `solid_right` shows tile 1 of colour 12, an index no id column has),
// characters at 0. CGRAM index i holds colour i, so pixels name indexes.
void id_scene(Scene& s, bool solid_right = false, bool bg2 = false) {
    s.regs({{0x05, 0x01}, {0x07, 0x11}, {0x08, 0x11}, {0x0B, 0x00}, {0x2C, uint8_t(bg2 ? 0x03 : 0x01)}});
    s.tile(0, 0, 4, [](int x, int) { return x + 1; });
    s.solid_tile(0, 1, 4, 12);
    for (int row = 0; row < 32; row++)
        for (int t = 0; t < 32; t++) {
            s.map_entry(0x1000, t, row, uint16_t((t & 7) << 10));
            s.map_entry(0x1400, t, row, solid_right ? uint16_t(1) : uint16_t((t & 7) << 10));
        }
    for (int i = 0; i < 256; i++) s.color(i, uint16_t(i));
}

// The id scene (colour 12 past the native map) under `extra` extra
// columns with the given sides.
void wide_id_scene(Scene& s, int extra, int left, int right) {
    id_scene(s, true);
    ppu_ws_configure(s.ppu(), extra);
    ppu_ws_set_sides(s.ppu(), left, right);
}

uint16_t entry_at(Scene& s, int x) { return s.ppu()->main_line[x + O]; }
int index_at(Scene& s, int x) { return s.ppu()->main_line[x + O] & 0xFF; }

// Renders only `line` and checks the main line's index at every column of
// -E..255 + E against want(x) (-1: the backdrop entry).
template <class F>
void expect_line(Scene& s, int line, F want, const char* what) {
    s.render_lines(line, line);
    const int e = s.ppu()->ws_extra;
    for (int x = -e; x < 256 + e; x++) {
        const int w = want(x);
        if (w < 0) {
            EXPECT_EQ(entry_at(s, x), PPU_BACKDROP_ENTRY) << what << " x=" << x;
        } else {
            EXPECT_EQ(index_at(s, x), w) << what << " x=" << x;
        }
    }
}

TEST(WsFill, MirrorAndWrapAtTheNativeEdges) {
    struct Case { bool wrap; int minus1, at256; const char* why; };
    const Case k_cases[] = {
        {false, 1, 254, "mirror: -k shows k, 255 + k shows 255 - k"},
        {true, 255, 0, "wrap: -k shows 256 - k, 255 + k shows k - 1"},
    };
    for (const Case& c : k_cases) {
        Scene s;
        id_scene(s, true); // native extension would show colour 12
        ppu_ws_configure(s.ppu(), 16);
        if (c.wrap) ppu_ws_set_bg_wrap_mask(s.ppu(), 1);
        else ppu_ws_set_bg_mirror_mask(s.ppu(), 1);
        s.render_lines(50, 50);
        EXPECT_EQ(index_at(s, -1), col_id(c.minus1)) << c.why;
        EXPECT_EQ(index_at(s, 256), col_id(c.at256)) << c.why;
        expect_line(s, 50, [&c](int x) {
            if (x >= 0 && x < 256) return col_id(x);
            if (x < 0) return col_id(c.wrap ? 256 + x : -x);
            return col_id(c.wrap ? x - 256 : 510 - x);
        }, c.why);
    }
}

TEST(WsFill, WrapBandFillsAllExtraColumns) {
    Scene s;
    wide_id_scene(s, 32, 8, 4);
    ppu_ws_set_rows_wrap(s.ppu(), 0, 40, 41);
    // On the band the wrap covers ws_extra on both sides, not the sides.
    expect_line(s, 40, [](int x) { return col_id(x & 255); }, "wrap band");
    // Off the band the layer extends natively over the sides only.
    expect_line(s, 41, [](int x) { return x < -8 || x > 259 ? -1 : x < 0 || x > 255 ? 12 : col_id(x); },
                "next line");
}

TEST(WsFill, StretchBandSpreadsTheNativeLine) {
    Scene s;
    id_scene(s, true);
    ppu_ws_configure(s.ppu(), 32);
    ppu_ws_set_rows_stretch(s.ppu(), 0, 60, 70);
    s.render_lines(65, 65);
    EXPECT_EQ(index_at(s, -32), col_id(0));
    EXPECT_EQ(index_at(s, 287), col_id(255));
    EXPECT_EQ(index_at(s, 0), col_id(25)); // j = 32: floor(32 * 256 / 320)
    expect_line(s, 65, [](int x) { return col_id((x + 32) * 256 / 320); }, "stretch K=32");
}

TEST(WsFill, StretchRectangleRepeatsSourceColumns) {
    Scene s;
    id_scene(s, true);
    ppu_ws_configure(s.ppu(), 40);
    const PpuStretchRect r[1] = {{0, 16, -40, 0}};
    ppu_ws_set_stretch(s.ppu(), 0, 1, 224, r, 1);
    s.render_lines(30, 30);
    // Forty columns for sixteen sources: each shown 2 or 3 times, in order,
    // sampled at the pixel centres.
    int counts[16] = {};
    int last = -1;
    for (int x = -40; x < 0; x++) {
        int src = -1;
        for (int k = 0; k < 16; k++)
            if (index_at(s, x) == col_id(k)) src = k;
        ASSERT_GE(src, last) << "x=" << x;
        last = src;
        counts[src]++;
    }
    for (int k = 0; k < 16; k++) EXPECT_TRUE(counts[k] == 2 || counts[k] == 3) << k << ": " << counts[k];
    EXPECT_EQ(index_at(s, -40), col_id(0));
    EXPECT_EQ(index_at(s, -1), col_id(15));
    // The list covers only its outputs: the native columns stay empty.
    EXPECT_EQ(entry_at(s, 0), PPU_BACKDROP_ENTRY);
    EXPECT_EQ(entry_at(s, 255), PPU_BACKDROP_ENTRY);
}

TEST(WsFill, LevelEdgeReflection) {
    struct Row { int x, src; }; // src -1: no source, the column stays empty
    struct Case { uint16_t hofs, x0, x1; std::vector<Row> rows; };
    // a = x0 - hofs, b = x1 - hofs; sources only inside [a, b).
    const Case k_cases[] = {
        {0, 8, 200, {{-16, 31}, {7, 8}, {8, 8}, {199, 199}, {200, 199}, {271, 128}}},
        {16, 8, 200, {{-16, -1 + 16}, {-9, -8 + 16}, {-8, -8 + 16}, {183, 183 + 16}, {184, 183 + 16}, {271, 96 + 16}}},
        // Four columns wide: each side reflects them once, then nothing.
        {0, 40, 44, {{35, -1}, {36, 43}, {39, 40}, {40, 40}, {43, 43}, {44, 43}, {47, 40}, {48, -1}}},
    };
    for (const Case& c : k_cases) {
        Scene s;
        id_scene(s, true);
        s.reg16(0x0D, c.hofs);
        ppu_ws_configure(s.ppu(), 16);
        ppu_ws_set_mirror(s.ppu(), 0, 100, 101, c.x0, c.x1);
        s.render_lines(100, 100);
        for (const Row& r : c.rows) {
            if (r.src < 0) {
                EXPECT_EQ(entry_at(s, r.x), PPU_BACKDROP_ENTRY) << "x0 " << c.x0 << " x " << r.x;
            } else {
                EXPECT_EQ(index_at(s, r.x), col_id(r.src)) << "hofs " << c.hofs << " x " << r.x;
            }
        }
        const int a = c.x0 - c.hofs, b = c.x1 - c.hofs;
        expect_line(s, 100, [&](int x) {
            const int src = x < a ? 2 * a - 1 - x : x < b ? x : 2 * b - 1 - x;
            return src >= a && src < b && src >= -16 && src <= 271 ? col_id(src + c.hofs) : -1;
        }, "reflection");
    }
}

// Strip with left 32, right 224 under ws_left = ws_right = 16.
int strip_want(int x) {
    if (x < 16) return col_id(x + 16);
    if (x < 32) return -1;
    if (x < 224) return col_id(x);
    if (x < 240) return -1;
    return col_id(x - 16);
}

TEST(WsStrips, SideStripsInBothRenderers) {
    Scene s;
    id_scene(s);
    ppu_ws_configure(s.ppu(), 16);
    ppu_ws_set_strip_in(s.ppu(), 1, 0, 70, 80, 32, 224); // set 1 when set 0 is empty
    expect_line(s, 75, strip_want, "line renderer");
    for (uint32_t flags : {1u, 0u}) {
        Scene t;
        id_scene(t);
        ppu_ws_configure(t.ppu(), 16);
        ppu_ws_set_strip_in(t.ppu(), 1, 0, 70, 80, 32, 224);
        t.render(flags);
        for (int x = -16; x < 272; x++) {
            const int w = strip_want(x);
            EXPECT_EQ(t.pixel(x, 74), scene_rgb(uint16_t(w < 0 ? 0 : w))) << "flags " << flags << " x " << x;
            // Off the strip's lines the layer extends natively.
            const int n = x < 0 ? x + 512 : x; // the 64-wide map: -1 is column 511
            EXPECT_EQ(t.pixel(x, 90), scene_rgb(uint16_t(col_id(n)))) << "flags " << flags << " x " << x;
        }
    }
}

TEST(WsStrips, Bg3TopStrips) {
    Scene s;
    // BG3 (2bpp) alone: map 0x1800, characters 0x3000; pixel 1 + x % 3.
    s.regs({{0x05, 0x01}, {0x09, 0x18}, {0x0C, 0x03}, {0x2C, 0x04}});
    s.tile(0x3000, 0, 2, [](int x, int) { return 1 + x % 3; });
    for (int row = 0; row < 32; row++)
        for (int t = 0; t < 32; t++) s.map_entry(0x1800, t, row, uint16_t((t & 7) << 10));
    auto id3 = [](int c) { c &= 255; return 4 * ((c >> 3) & 7) + 1 + (c & 7) % 3; };
    ppu_ws_configure(s.ppu(), 16);
    ppu_ws_set_hud_anchor(s.ppu(), 20, 40, 200);
    expect_line(s, 10, [&id3](int x) {
        if (x < 24) return id3(x + 16);
        if (x < 40) return -1;
        if (x < 200) return id3(x);
        if (x < 216) return -1;
        return id3(x - 16);
    }, "top line");
    // From line 20 on BG3 stays native (bg3_wide_line is 0).
    expect_line(s, 20, [&id3](int x) { return x < 0 || x > 255 ? -1 : id3(x); }, "below the HUD");
}

TEST(WsStrips, EdgeShiftsScrollTheSides) {
    Scene s;
    id_scene(s);
    s.reg16(0x0D, 64);
    ppu_ws_configure(s.ppu(), 16);
    ppu_ws_set_edge_shift(s.ppu(), 0, 8, 16);
    expect_line(s, 5, [](int x) { return col_id(x < 0 ? x + 56 : x < 256 ? x + 64 : x + 80); }, "shifts");
    // Without extra columns the shifts do nothing.
    ppu_ws_configure_max(s.ppu(), 16);
    ppu_ws_set_edge_shift(s.ppu(), 0, 8, 16);
    expect_line(s, 5, [](int x) { return x < 0 || x > 255 ? -1 : col_id(x + 64); }, "no sides");
}

struct HookCall { Ppu* ppu; int line, screen; };
void record_hook(Ppu* ppu, int line, int screen, void* user) {
    static_cast<std::vector<HookCall>*>(user)->push_back(HookCall{ppu, line, screen});
}

TEST(WsHook, ClipsAndCalls) {
    struct Case { uint8_t left, right; int bg1_from, bg1_to; const char* why; };
    const Case k_cases[] = {
        {0, 0, 0, 256, "no clip values: BG1 (even) keeps 0-255, BG2 fills the sides"},
        {8, 16, 8, 240, "clip: BG1 keeps source columns 8..239"},
    };
    for (const Case& c : k_cases) {
        Scene s;
        id_scene(s, false, true);
        std::vector<HookCall> calls;
        ppu_set_wide_line_hook(s.ppu(), record_hook, &calls);
        ppu_ws_configure(s.ppu(), 16);
        ppu_ws_set_hook_clip(s.ppu(), 0, c.left, c.right);
        s.render();
        ASSERT_EQ(calls.size(), 224u) << c.why << ": main screen only (no colour math)";
        for (size_t i = 0; i < calls.size(); i++) {
            EXPECT_EQ(calls[i].ppu, s.ppu());
            EXPECT_EQ(calls[i].line, int(i) + 1);
            EXPECT_EQ(calls[i].screen, 0);
        }
        for (int x = -16; x < 272; x++) {
            const bool bg1 = x >= c.bg1_from && x < c.bg1_to;
            EXPECT_EQ(entry_at(s, x) >> 8, bg1 ? 0x80 : 0x71) << c.why << " x=" << x;
        }
    }
    // Without sides the hook has nothing to own and is not called.
    Scene s;
    id_scene(s);
    std::vector<HookCall> calls;
    ppu_set_wide_line_hook(s.ppu(), record_hook, &calls);
    ppu_ws_configure_max(s.ppu(), 16);
    s.render();
    EXPECT_TRUE(calls.empty());
}

constexpr uint32_t k_sentinel = 0xDEADBEEF;

TEST(WsOutput, OrdinaryLinesWriteOnlyTheSides) {
    Scene s;
    wide_id_scene(s, 32, 8, 8);
    s.render();
    for (int x = -32; x < 288; x++) {
        const bool drawn = x >= -8 && x < 264;
        if (drawn) EXPECT_NE(s.pixel(x, 100), k_sentinel) << x;
        else EXPECT_EQ(s.pixel(x, 100), k_sentinel) << x;
    }
}

TEST(WsOutput, WrapLinesAreWidenedAndBlackPastTheSides) {
    Scene s;
    wide_id_scene(s, 32, 8, 8);
    ppu_ws_set_rows_wrap(s.ppu(), 0, 100, 101);
    s.render();
    for (int x = -32; x < 288; x++) {
        const uint32_t want = x < -8 || x > 263 ? 0 : scene_rgb(uint16_t(col_id(x & 255)));
        EXPECT_EQ(s.pixel(x, 99), want) << x;
    }
}

TEST(WsOutput, StripLinesKeepTheStripLayerEverywhere) {
    Scene s;
    id_scene(s, false, true);
    // Column 7 of every tile open: the backdrop shows there, and past the
    // sides only the strip's layer is kept, so those columns turn black.
    s.tile(0, 0, 4, [](int x, int) { return x == 7 ? 0 : x + 1; });
    ppu_ws_configure(s.ppu(), 32);
    ppu_ws_set_sides(s.ppu(), 8, 8);
    ppu_ws_set_hud_anchor_full(s.ppu(), 1);
    ppu_ws_set_strip(s.ppu(), 0, 100, 101, 32, 224);
    s.render();
    auto bg1 = [](int native) { return (native & 7) == 7 ? 0u : scene_rgb(uint16_t(col_id(native))); };
    // Line 100 (row 99): BG1's strip moved out by ws_extra on both sides.
    for (int x = -32; x < -8; x++) EXPECT_EQ(s.pixel(x, 99), bg1(x + 32)) << x;
    for (int x = 264; x < 288; x++) EXPECT_EQ(s.pixel(x, 99), bg1(x - 32)) << x;
    // Inside the sides BG2 shows where BG1's strip leaves the gap open.
    EXPECT_EQ(s.pixel(0, 99), scene_rgb(uint16_t(col_id(0))));
    EXPECT_EQ(s.pixel(-8, 99), bg1(24)) << "the strip's left part runs to column -1";
    // Other lines are not widened: the outer columns are not written.
    EXPECT_EQ(s.pixel(-32, 100), k_sentinel);
    EXPECT_EQ(s.pixel(287, 100), k_sentinel);
}

TEST(WsOutput, ForcedBlankClearsTheWholeRow) {
    Scene s;
    id_scene(s);
    ppu_ws_configure(s.ppu(), 24);
    s.reg(0x00, 0x80);
    s.render();
    for (int x = -24; x < 280; x++) EXPECT_EQ(s.pixel(x, 0), 0u) << x;
}

TEST(WsOutput, NarrowRowsAreClearedNotOverrun) {
    for (uint32_t flags : {1u, 0u}) {
        Ppu* p = ppu_create();
        ppu_reset(p);
        ppu_write_register(p, 0x00, 0x0F);
        ppu_ws_configure(p, 16);
        // Exactly 224 rows of 256 pixels: any wider row runs past the end.
        std::vector<uint32_t> fb(256 * 224, k_sentinel);
        ::testing::internal::CaptureStderr();
        ppu_set_output(p, fb.data(), 1024, flags);
        for (int l = 0; l <= 224; l++) ppu_render_line(p, l);
        const std::string err = ::testing::internal::GetCapturedStderr();
        for (uint32_t v : fb) ASSERT_EQ(v, 0u);
        const std::string msg = "[ppu] output rows of 256 pixels cannot hold 288 widescreen columns\n";
        EXPECT_EQ(err, flags ? msg : "") << "printed once per process";
        ppu_free(p);
    }
}

TEST(WsCapture, Mode1Bg1IntoBothPlanes) {
    Scene s;
    id_scene(s);
    s.tile(0, 0, 4, [](int x, int) { return x == 7 ? 0 : x + 1; }); // column 7 of each tile open
    // Window 1 over columns 100-149 masks BG1 on the main screen.
    s.regs({{0x23, 0x02}, {0x26, 100}, {0x27, 149}, {0x2E, 0x01}});
    ppu_set_pixel_plane_mode(s.ppu(), 0);
    s.render();
    const uint8_t* a = ppu_pixel_plane_a(s.ppu());
    const uint8_t* b = ppu_pixel_plane_b(s.ppu());
    ASSERT_NE(a, nullptr);
    for (int row : {0, 77, 223})
        for (int x = 0; x < 256; x++) {
            const bool masked = x >= 100 && x <= 149;
            const int pal = (x >> 3) & 7;
            const int pix = (x & 7) == 7 ? 0 : (x & 7) + 1;
            EXPECT_EQ(a[row * 256 + x], masked || !pix ? 0 : (pix | pal << 4)) << row << "," << x;
            EXPECT_EQ(b[row * 256 + x], masked ? 0 : pal << 4) << row << "," << x << ": transparent included";
        }
}

TEST(WsCapture, Mode2Bg2IntoPlaneA) {
    Scene s;
    id_scene(s, false, true);
    // BG2 with its own palettes (7 - t & 7) on map 0x1800; BG3's map (all 0,
    // no enable bits) leaves both layers their own scroll.
    s.regs({{0x05, 0x02}, {0x08, 0x18}, {0x09, 0x1C}});
    for (int row = 0; row < 32; row++)
        for (int t = 0; t < 32; t++) s.map_entry(0x1800, t, row, uint16_t((7 - (t & 7)) << 10));
    ppu_set_pixel_plane_mode(s.ppu(), 1);
    s.render();
    const uint8_t* a = ppu_pixel_plane_a(s.ppu());
    const uint8_t* b = ppu_pixel_plane_b(s.ppu());
    for (int x = 0; x < 256; x++) {
        EXPECT_EQ(a[40 * 256 + x], ((x & 7) + 1) | (7 - ((x >> 3) & 7)) << 4) << x;
        EXPECT_EQ(b[40 * 256 + x], ((x >> 3) & 7) << 4) << x;
    }
}

TEST(WsPlanes, Bg2PlaneCutsTheLayerOut) {
    Scene s;
    id_scene(s, false, true);
    s.reg(0x2C, 0x02); // BG2 only
    std::vector<uint32_t> plane(224 * 256, k_sentinel);
    ASSERT_EQ(ppu_bind_plane(s.ppu(), 1, plane.data(), 1024), 1);
    ASSERT_EQ(ppu_set_plane_rect(s.ppu(), 1, 64, 0, 64, 224, 1), 1);
    s.render();
    for (int x = 0; x < 256; x++) {
        const bool in = x >= 64 && x < 128;
        EXPECT_EQ(s.pixel(x, 10), in ? scene_rgb(0) : scene_rgb(uint16_t(col_id(x)))) << x;
        EXPECT_EQ(plane[10 * 256 + size_t(x)], in ? 0xFF000000u | scene_rgb(uint16_t(col_id(x))) : 0u) << x;
    }
}

TEST(WsPlanes, ObjPlaneTakesItsSpriteRange) {
    Scene s;
    id_scene(s);
    s.regs({{0x01, 0x01}, {0x2C, 0x10}}); // OBJ only, characters at 0x2000
    s.solid_tile(0x2000, 0, 4, 5);
    s.sprite(0, 20, 50, 0, 0x30, false);
    s.sprite(1, 100, 50, 0, 0x30, false);
    std::vector<uint32_t> plane(224 * 256, k_sentinel);
    ASSERT_EQ(ppu_bind_plane(s.ppu(), 4, plane.data(), 1024), 1);
    ASSERT_EQ(ppu_set_plane_rect(s.ppu(), 4, 0, 0, 256, 224, 1), 1);
    ASSERT_EQ(ppu_set_plane_obj_range(s.ppu(), 1, 1), 1);
    s.render();
    const uint32_t obj = scene_rgb(133); // palette 0, pixel 5
    EXPECT_EQ(s.pixel(20, 50), obj) << "sprite 0 stays in the picture";
    EXPECT_EQ(s.pixel(100, 50), scene_rgb(0)) << "sprite 1 goes to the plane only";
    EXPECT_EQ(plane[50 * 256 + 100], 0xFF000000u | obj);
    EXPECT_EQ(plane[50 * 256 + 20], 0u);
}

} // namespace
