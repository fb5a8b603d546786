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

#include "ppu/ppu.h"

// Counts every heap allocation made through operator new.
static std::atomic<uint64_t> g_allocs{0};

// The replacement pair is malloc/free underneath, matched on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocs++;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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

// Variant 0: the full scene; 1: the same without colour math.
static void BM_LineRendererFrame(benchmark::State& state) {
    Ppu* p = busy_scene();
    if (state.range(0) == 1) ppu_write_register(p, 0x31, 0x00);
    std::vector<uint32_t> fb(256 * 224);
    ppu_set_output(p, fb.data(), 1024, 1);
    uint64_t frames = 0;
    const uint64_t allocs_before = g_allocs.load();
    for (auto _ : state) {
        for (int l = 0; l <= 224; l++) ppu_render_line(p, l);
        benchmark::DoNotOptimize(fb.data());
        frames++;
    }
    const uint64_t allocs = g_allocs.load() - allocs_before;
    // One iteration is one frame: the Time column is the time per frame.
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0.0;
    ppu_free(p);
}
BENCHMARK(BM_LineRendererFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
