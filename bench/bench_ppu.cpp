// Line renderer speed on a busy mode-1 scene: three BG layers, the sub
// screen added and halved, a window, and sprites on every line (up to the
// per-line limits). Prints ms per 224-line frame and heap allocations per
// frame (the renderer must make none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "ppu/ppu_widescreen.h"
#include "ppu/ppu_internal.h"  // the PPU's own benchmark sees its record

#include "bench/bench_alloc_count.h"

static Ppu* busy_scene() {
    Ppu* p = ppu_create();
    ppu_reset(p);
    std::mt19937 rng(12345);
    for (uint16_t& w : p->vram) w = uint16_t(rng());
    for (uint16_t& w : p->cgram) w = uint16_t(rng()) & 0x7FFF;
    // Maps: random tiles and palettes, about half with the priority bit.
    auto w = [p](uint8_t reg, uint8_t v) { ppu_write_register(p, reg, v); };
    w(0x05, 0x09);                    // mode 1, BG3 priority
    w(0x07, 0x10); w(0x08, 0x14); w(0x09, 0x18);
    w(0x0B, 0x32); w(0x0C, 0x04);
    w(0x01, 0x63);                    // sprites 16/32 at $6000
    // 128 sprites spread over the picture, 16x16 and 32x32.
    for (int i = 0; i < 128; i++) {
        p->oam_low[2 * i] = uint16_t((rng() % 224) << 8 | (rng() & 0xFF));
        p->oam_low[2 * i + 1] = uint16_t(rng());
    }
    for (uint8_t& b : p->oam_high) b = uint8_t(rng() & 0xAA);
    w(0x0D, 0x13); w(0x0D, 0x00); w(0x0E, 0x07); w(0x0E, 0x00);
    w(0x0F, 0x35); w(0x0F, 0x01); w(0x11, 0x05); w(0x11, 0x00);
    w(0x2C, 0x15);                    // main: BG1, BG3, OBJ
    w(0x2D, 0x12);                    // sub: BG2, OBJ
    w(0x2E, 0x01);
    w(0x23, 0x03); w(0x26, 40); w(0x27, 200);
    w(0x30, 0x02);                    // add the sub screen
    w(0x31, 0x57);                    // halved, BG1-BG3 and OBJ
    w(0x32, 0xE4);
    w(0x00, 0x0F);
    return p;
}

// Renders whole frames of `p` into its bound output; one iteration is one
// frame, so the Time column is the time per frame.
static void time_frames(benchmark::State& state, Ppu* p) {
    uint64_t frames = 0;
    const uint64_t allocs_before = g_allocs.load();
    for (auto _ : state) {
        for (int l = 0; l <= 224; l++) ppu_render_line(p, l);
        benchmark::DoNotOptimize(p->out_pixels);
        frames++;
    }
    const uint64_t allocs = g_allocs.load() - allocs_before;
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0.0;
}

// Variant 0: the full scene; 1: the same without colour math.
static void BM_LineRendererFrame(benchmark::State& state) {
    Ppu* p = busy_scene();
    if (state.range(0) == 1) ppu_write_register(p, 0x31, 0x00);
    std::vector<uint32_t> fb(256 * 224);
    ppu_set_output(p, fb.data(), 1024, 1);
    time_frames(state, p);
    ppu_free(p);
}
BENCHMARK(BM_LineRendererFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A more typical busy mode-1 level: tile maps of a few dozen real tiles
// (ground, bricks and platforms on BG1 with open sky, scrolled hills on
// BG2, a status bar on BG3 with open tiles below it), 48 sprites of 16x16
// in groups, and half-added colour math on BG1 and OBJ inside a window in
// the middle of the picture.
static void put_char(Ppu* p, uint32_t base, uint32_t n, int bpp, int (*pixel)(uint32_t n, int x, int y)) {
    for (int y = 0; y < 8; y++) {
        uint16_t w[4] = {0, 0, 0, 0};
        for (int x = 0; x < 8; x++) {
            const int c = pixel(n, x, y);
            for (int plane = 0; plane < bpp; plane++)
                if ((c >> plane) & 1) w[plane >> 1] |= uint16_t(1 << ((plane & 1) * 8 + 7 - x));
        }
        // Planes 0-1 in the row's word, 2-3 eight words on.
        const uint32_t row = base + n * 4 * uint32_t(bpp) + uint32_t(y);
        for (int k = 0; k < bpp / 2; k++) p->vram[(row + 8u * uint32_t(k)) & 0x7FFF] = w[k];
    }
}

static int ground_pixel(uint32_t n, int x, int y) {
    if (n == 0) return 0;                              // open sky
    if (n < 8) return ((x + y + int(n)) & 7) == 0 ? 0 : 1 + int((n + uint32_t(x / 2 + y)) % 15);
    return (y == 0 || x == 0) ? 15 : 2 + int((n * 3 + uint32_t(x * y)) % 12); // solid blocks
}
static int hill_pixel(uint32_t n, int x, int y) {
    return n == 0 ? 0 : 1 + int((n + uint32_t(y) + uint32_t(x >> 2)) % 15);
}
static int status_pixel(uint32_t n, int x, int y) {
    if (n == 0) return 0;
    return ((x ^ y ^ int(n)) & 3) == 0 ? 0 : 1 + (x + int(n)) % 3;
}
static int sprite_pixel(uint32_t n, int x, int y) {
    // A round figure per 16x16 sprite, open at its corners.
    const int cx = (n & 1) ? x + 8 : x, cy = (n & 16) ? y + 8 : y;
    const int dx = cx - 8, dy = cy - 8;
    return dx * dx + dy * dy > 56 ? 0 : 1 + (cx + cy) % 15;
}

static Ppu* level_scene() {
    Ppu* p = ppu_create();
    ppu_reset(p);
    auto w = [p](uint8_t reg, uint8_t v) { ppu_write_register(p, reg, v); };
    for (uint32_t n = 0; n < 32; n++) {
        put_char(p, 0x2000, n, 4, ground_pixel);
        put_char(p, 0x3000, n, 4, hill_pixel);
        put_char(p, 0x4000, n, 2, status_pixel);
        put_char(p, 0x6000, n, 4, sprite_pixel);
    }
    // Smooth ramps: palette k, colour c.
    for (int i = 0; i < 256; i++) {
        const int k = i >> 4, c = i & 15;
        const int r = (c * 2 + k * 5) & 31, g = (c + k * 9) & 31, b = (31 - c * 2 + k * 3) & 31;
        p->cgram[i] = uint16_t(r | g << 5 | b << 10);
    }
    p->cgram[0] = 0x7E8C; // sky
    // BG1: 64x32 map, sky above row 14, platforms, ground from row 24 down.
    for (int row = 0; row < 32; row++) {
        for (int col = 0; col < 64; col++) {
            const uint32_t at = 0x1000 + uint32_t(col >= 32) * 0x400 + uint32_t(row) * 32 + uint32_t(col & 31);
            uint16_t tile = 0;
            if (row >= 24) tile = uint16_t(8 + (col + row) % 24);
            else if (row >= 14 && (row % 4 == 2) && (col % 12) < 5) tile = uint16_t(1 + col % 7);
            p->vram[at] = uint16_t(tile | uint16_t((col / 8) & 7) << 10 | (row >= 24 ? 0x2000 : 0));
        }
    }
    // BG2: hills under open sky; BG3: the status bar in rows 0-3.
    for (uint32_t k = 0; k < 1024; k++) {
        const uint32_t row = k >> 5, col = k & 31;
        const bool hill = row >= 9 + (col * 5) % 7;
        p->vram[0x1800 + k] = hill ? uint16_t((1 + (k * 7) % 31) | (2 + (row >> 3)) << 10) : 0;
    }
    for (uint32_t k = 0; k < 1024; k++)
        p->vram[0x1C00 + k] = k < 128 ? uint16_t(1 + k % 31) | 0x2000 | uint16_t((k & 7) << 10) : 0;
    // 48 sprites in six groups of eight, the rest below the picture.
    for (int i = 0; i < 128; i++) {
        const int g = i / 8, k = i % 8;
        const int x = (g * 83 + k * 18) & 0xFF, y = i < 48 ? 40 + g * 27 + (k & 3) * 6 : 240;
        p->oam_low[2 * i] = uint16_t(y << 8 | x);
        p->oam_low[2 * i + 1] = uint16_t(((k & 3) << 1 | 0x20) << 8 | (k & 1) * 2);
    }
    for (int b = 0; b < 32; b++) p->oam_high[b] = 0xAA; // all large: 16x16
    w(0x05, 0x01);                    // mode 1
    w(0x07, 0x11); w(0x08, 0x18); w(0x09, 0x1C); // BG1 two maps wide
    w(0x0B, 0x32); w(0x0C, 0x04);
    w(0x01, 0x03);                    // sprites 8/16 at $6000
    w(0x0D, 37); w(0x0D, 0x00);       // BG1 scrolled
    w(0x0F, 13); w(0x0F, 0x00);       // BG2 scrolled slower
    w(0x2C, 0x17);                    // main: BG1, BG2, BG3, OBJ
    w(0x2D, 0x02);                    // sub: BG2
    w(0x25, 0x20);                    // colour window: window 1
    w(0x26, 64); w(0x27, 191);
    w(0x30, 0x12);                    // math inside the colour window, add the sub screen
    w(0x31, 0x51);                    // halved, BG1 and OBJ
    w(0x00, 0x0F);
    return p;
}

static void BM_LevelFrame(benchmark::State& state) {
    Ppu* p = level_scene();
    std::vector<uint32_t> fb(256 * 224);
    ppu_set_output(p, fb.data(), 1024, 1);
    time_frames(state, p);
    ppu_free(p);
}
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMillisecond);

// The level with 272 extra columns a side: BG1 and sprites widened, BG3's
// status bar kept in place by an edge stretch list over its rows, BG2's
// hills reflected at the level's edges, colour math as above. The figure
// to hold against BM_LevelFrame: at most 3.5 times its time per frame.
static void BM_WideLevelFrame(benchmark::State& state) {
    Ppu* p = level_scene();
    ppu_ws_configure(p, PPU_WS_MAX);
    ppu_ws_set_bg3_wide_line(p, 1);
    ppu_ws_set_layer_edges(p, 0, 2, 1, 33, 0, 48, 208, 256);
    ppu_ws_set_mirror(p, 1, 33, 225, 0, 512);
    const size_t w = 256 + 2 * PPU_WS_MAX;
    std::vector<uint32_t> fb(w * 224);
    ppu_set_output(p, fb.data(), uint32_t(w * 4), 1);
    time_frames(state, p);
    ppu_free(p);
}
BENCHMARK(BM_WideLevelFrame)->Unit(benchmark::kMillisecond);

static void BM_PerPixelFrame(benchmark::State& state) {
    Ppu* p = busy_scene();
    std::vector<uint32_t> fb(256 * 224);
    ppu_set_output(p, fb.data(), 1024, 0);
    for (auto _ : state) {
        for (int l = 0; l <= 224; l++) ppu_render_line(p, l);
        benchmark::DoNotOptimize(fb.data());
    }
    ppu_free(p);
}
BENCHMARK(BM_PerPixelFrame)->Unit(benchmark::kMillisecond);

// A 64 KiB VRAM upload through $2118/$2119 (word steps from $0000), the
// path every VRAM byte takes past the world map's feed. Variant 0: no world
// layer; 1: BG1's world layer active on a one-screen map at $1000.
static void BM_VramUpload(benchmark::State& state) {
    Ppu* p = ppu_create();
    ppu_reset(p);
    ppu_write_register(p, 0x05, 0x01);
    ppu_write_register(p, 0x07, 0x10);
    ppu_write_register(p, 0x15, 0x80); // step after the high byte, by 1
    if (state.range(0) == 1) {
        ws_world_set_scroll(0, 800, 0);
        ws_ylog(p);
    }
    uint8_t v = 0;
    for (auto _ : state) {
        ppu_write_register(p, 0x16, 0x00);
        ppu_write_register(p, 0x17, 0x00);
        for (int i = 0; i < 32768; i++) {
            ppu_write_register(p, 0x18, v++);
            ppu_write_register(p, 0x19, v++);
        }
        benchmark::DoNotOptimize(p->vram);
    }
    state.counters["kib_per_s"] = benchmark::Counter(double(state.iterations()) * 64.0, benchmark::Counter::kIsRate);
    ws_world_clear_all();
    ppu_free(p);
}
BENCHMARK(BM_VramUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A rotated Mode 7 floor (30 degrees, a perspective-like scale that grows
// down the picture) with 32 sprites and colour math on BG1, drawn with an
// HD surface bound. Variant 0: no surface (the line renderer alone); 2-4:
// the factor. The HD path's cost is the figure less variant 0's; targets
// 2 ms a frame at factor 2 and 8 ms at factor 4.
static void BM_HdMode7Frame(benchmark::State& state) {
    Ppu* p = ppu_create();
    ppu_reset(p);
    std::mt19937 rng(777);
    for (uint16_t& w : p->vram) w = uint16_t(rng());
    for (uint16_t& w : p->cgram) w = uint16_t(rng()) & 0x7FFF;
    for (int i = 0; i < 128; i++) {
        const int y = i < 32 ? int(rng() % 200) : 240;
        p->oam_low[2 * i] = uint16_t(y << 8 | (rng() & 0xFF));
        p->oam_low[2 * i + 1] = uint16_t((rng() & 0x0E00) | 0x3000 | (rng() & 0xFF));
    }
    for (uint8_t& b : p->oam_high) b = 0;
    auto w = [p](uint8_t reg, uint8_t v) { ppu_write_register(p, reg, v); };
    auto w16 = [&](uint8_t reg, int v) {
        w(reg, uint8_t(v));
        w(reg, uint8_t(v >> 8));
    };
    w(0x05, 0x07);
    w(0x01, 0x02);
    w(0x1A, 0x00);
    w16(0x0D, 300);
    w16(0x0E, 200);
    w16(0x1F, 428);
    w16(0x20, 312);
    w(0x2C, 0x11);
    w(0x30, 0x00);
    w(0x31, 0x41); // BG1 plus the fixed colour, halved
    w(0x32, 0xE4);
    w(0x00, 0x0F);
    std::vector<uint32_t> fb(256 * 224);
    ppu_set_output(p, fb.data(), 1024, 1);
    const int f = int(state.range(0));
    std::vector<uint32_t> hd(f ? size_t(256 * f) * size_t(224 * f) : 0);
    if (f) ppu_bind_hd_surface(p, hd.data(), hd.size() * 4, uint64_t(256 * f) * 4, 256, 224, uint32_t(f));
    uint64_t frames = 0;
    const uint64_t allocs_before = g_allocs.load();
    for (auto _ : state) {
        for (int l = 0; l <= 224; l++) {
            // The matrix changes every line, as an HDMA table would set it.
            const double s = 0.5 + l / 224.0;
            const int cs = int(222 * s), sn = int(128 * s);
            p->regs.m7a = int16_t(cs);
            p->regs.m7b = int16_t(-sn);
            p->regs.m7c = int16_t(sn);
            p->regs.m7d = int16_t(cs);
            ppu_render_line(p, l);
        }
        benchmark::DoNotOptimize(hd.data());
        frames++;
    }
    const uint64_t allocs = g_allocs.load() - allocs_before;
    state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0.0;
    ppu_free(p);
}
BENCHMARK(BM_HdMode7Frame)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
