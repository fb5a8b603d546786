// The ws_level cart through the whole runtime (booted as the headless
// runner boots a cart, the widescreen renderer reaching the frame runner
// and the hooks by name): the wide picture's extra columns show the level's
// blocks worked
// out from the cart's image, map and camera; the status bar is centred;
// the game's off-screen objects appear beyond the native columns; and with
// a margin the spawn bounds the cart keeps in work RAM move outwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "ppu/ppu.h"
#include "ppu/widescreen/widescreen.h"
#include "tools/headless_runner.h"

namespace {

PortDescriptor g_port = headless_port("ws_level");
std::vector<uint8_t> g_image;
uint32_t g_frame[256 * 224];

Snes* boot() {
    const std::string path = std::string(ZEP_TEST_CARTS_DIR) + "/ws_level.sfc";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    g_image.resize(4 << 20);
    g_image.resize(std::fread(g_image.data(), 1, g_image.size(), f));
    std::fclose(f);
    set_port_descriptor(&g_port);
    Snes* s = runtime_boot(g_image.data(), uint32_t(g_image.size()));
    if (!s) return nullptr;
    widescreen_set_rom(g_image.data(), g_image.size());
    widescreen_set_enabled(true);
    return s;
}

// One frame as the frontend's loop runs it.
int run_frame(Snes* s, int margin) {
    widescreen_set_enemy_margin(margin);
    frame_entry(0);
    ppu_set_output(s->ppu, g_frame, 1024, 1);
    port_render_frame();
    return widescreen_capture_frame(g_frame);
}

uint32_t u16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t u24(const uint8_t* p) { return u16(p) | uint32_t(p[2]) << 16; }

uint32_t rgb(uint16_t c) {
    auto e = [](uint32_t v) { return (v << 3) | (v >> 2); };
    return e(c & 31) << 16 | e((c >> 5) & 31) << 8 | e((c >> 10) & 31);
}

// The colour the level shows at level pixel (x, y): its block's entry from
// the image's tile table, through the map in work RAM. The cart's tiles
// are solid: tile n is colour n of the entry's palette.
uint32_t level_colour(const Snes* s, int x, int y) {
    const uint8_t* im = g_image.data();
    const uint32_t level = u16(s->wram + 0x1FF9E);
    const uint32_t header = u24(im + 855 + 3 * level) & 0x3FFFFF;
    const uint32_t stride = u16(im + header + 18), table = u24(im + header + 15) & 0x3FFFFF;
    const uint32_t block = u16(s->wram + 0x10000 + stride * uint32_t(y / 16) + 2 * uint32_t(x / 16)) & 0xFFF8;
    const uint32_t entry = u16(im + table + block + 2 * (2 * ((y >> 3) & 1) + ((x >> 3) & 1)));
    return rgb(ppu_cgram(s->ppu)[((entry >> 10) & 7) * 16 + (entry & 15)]);
}

}  // namespace

TEST(WidescreenCart, WidePictureOfTheLevelCart) {
    Snes* s = boot();
    if (!s) GTEST_SKIP() << "ws_level cart not built";
    // The cart's start-up (clearing and loading the memories) takes the
    // first few frames.
    int captured = 0;
    for (int i = 0; i < 8; ++i) captured = run_frame(s, 0);
    ASSERT_EQ(captured, 1);
    constexpr int width = 456, w = 100;
    std::vector<uint32_t> out(size_t(width) * 224);
    ASSERT_TRUE(widescreen_compose(out.data(), width, false));
    WidescreenStats st{};
    widescreen_stats(&st);
    EXPECT_EQ(st.widen, 1u);
    EXPECT_EQ(st.offset, uint32_t(w)) << "the camera is mid-level: centred";
    EXPECT_GT(st.native_lines, 0u);
    EXPECT_EQ(st.wide_lines + st.native_lines, 224u);

    const int camx = int(u16(s->wram + 0xB29B)), camy = int(u16(s->wram + 0xB29D));
    ASSERT_EQ(camx, 384);
    // Level rows: every extra column shows its block's colour (row j shows
    // level row camy + j + 1).
    for (int j : {40, 80, 160, 223}) {
        for (int o = 0; o < width; ++o) {
            if (o >= w && o < w + 256) continue;
            const int k = o - w;
            ASSERT_EQ(out[size_t(j) * width + size_t(o)], level_colour(s, camx + k, camy + j + 1)) << j << " " << o;
        }
        for (int x = 0; x < 256; ++x) ASSERT_EQ(out[size_t(j) * width + size_t(w + x)], g_frame[j * 256 + x]);
    }
    // The status bar: native rows, centred, black around.
    for (int j = 0; j < 10; ++j)
        for (int o = 0; o < width; ++o) {
            const uint32_t want = o >= w && o < w + 256 ? g_frame[j * 256 + o - w] : 0u;
            ASSERT_EQ(out[size_t(j) * width + size_t(o)], want) << j << " " << o;
        }
    // The game's objects at x = -40 (rows 100-115) and x = 300 (rows
    // 120-135) are drawn beyond the native columns; the one at x = 100 is
    // not the renderer's to draw.
    EXPECT_EQ(st.objects, 3u);
    EXPECT_EQ(st.object_pixels, 2u * 16 * 16);
    for (int j = 100; j < 116; ++j)
        for (int x = -40; x < -24; ++x) EXPECT_EQ(out[size_t(j) * width + size_t(w + x)], 0xFF00FFu) << j << " " << x;
    for (int j = 120; j < 136; ++j)
        for (int x = 300; x < 316; ++x) EXPECT_EQ(out[size_t(j) * width + size_t(w + x)], 0x00FFFFu) << j << " " << x;
    EXPECT_EQ(out[size_t(62) * width + size_t(w + 102)], g_frame[62 * 256 + 102]);
}

TEST(WidescreenCart, MarginMovesTheSpawnBounds) {
    Snes* s = boot();
    if (!s) GTEST_SKIP() << "ws_level cart not built";
    for (int i = 0; i < 8; ++i) run_frame(s, 0);
    EXPECT_EQ(u16(s->wram + 0x0B00), 0x0100u);
    EXPECT_EQ(u16(s->wram + 0x0B02), 0x0200u);
    // Margin 100 with the camera at 384 inside 0..768: 100 columns each
    // side, 2 * ceil(100 / 16) = 14 more spawn columns on each.
    const int lo = int(u16(s->wram + 0xA6EC)), hi = int(u16(s->wram + 0x00D8)), cam = int(u16(s->wram + 0xB29B));
    ASSERT_LE(lo, hi - 200);
    int edge = cam - 100;
    if (edge < lo) edge = lo;
    if (edge > hi - 200) edge = hi - 200;
    const int left = cam - edge, right = 200 - left;
    run_frame(s, 100);
    EXPECT_EQ(u16(s->wram + 0x0B00), uint32_t(0x0100 - 2 * ((left + 15) / 16)));
    EXPECT_EQ(u16(s->wram + 0x0B02), uint32_t(0x0200 + 2 * ((right + 15) / 16)));
    EXPECT_EQ(left, 100);
}
