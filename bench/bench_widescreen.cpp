// The game's widescreen renderer on a synthetic level: an image with a
// level table, header and block definitions, work RAM with the camera and
// the map, and VRAM showing the level in mode 1.
//   BM_TrackFrame: the tracking work of one frame (work-RAM copy, 224 line
//     snapshots, two VRAM changes so three slot copies, the capture with its
//     probes and map save); goal 0.3 ms.
//   BM_Compose/W: one wide picture of W columns from the captured level
//     frame (BG1 level, BG2 behind, sprites, colour math); goals 1.5 ms at
//     456 columns, 3 ms at 1024.
// Each prints heap allocations per frame (there must be none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "core/cpu_regs.h"
#include "ppu/widescreen/widescreen_internal.h"

#include "bench/bench_alloc_count.h"

namespace {

constexpr uint32_t k_level = 2, k_header = 0x2000, k_tiles = 0x4000, k_stride = 128, k_rows = 14;

struct Level {
    std::vector<uint8_t> image = std::vector<uint8_t>(0x10000);
    std::vector<uint8_t> wram = std::vector<uint8_t>(WS_WRAM_BYTES);
    std::vector<uint32_t> frame = std::vector<uint32_t>(256 * 224);
    Ppu* ppu = nullptr;
};
Level* g_level;

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t entry_at(uint32_t x, uint32_t y) {
    const uint32_t k = ((x / 16) * 5 + (y / 16) * 3) % 30 + 1;
    return uint16_t(0x0100 + k * 4 + 2 * ((y >> 3) & 1) + ((x >> 3) & 1));
}

Level* level_scene() {
    Level* l = new Level;
    g_level = l;
    uint8_t* im = l->image.data();
    put16(im + 855 + 3 * k_level, k_header);
    im[855 + 3 * k_level + 2] = 0xC0;
    put16(im + k_header + 15, k_tiles);
    im[k_header + 17] = 0;
    put16(im + k_header + 18, k_stride);
    put16(im + k_header + 20, k_rows);
    for (uint32_t k = 1; k <= 30; ++k)
        for (uint32_t q = 0; q < 4; ++q) put16(im + k_tiles + k * 8 + q * 2, 0x0100 + k * 4 + q);
    uint8_t* w = l->wram.data();
    for (uint32_t by = 0; by < k_rows; ++by)
        for (uint32_t bx = 0; bx < k_stride / 2; ++bx)
            put16(w + WS_LEVEL_MAP + by * k_stride + bx * 2, (((bx * 5 + by * 3) % 30) + 1) * 8);
    put16(w + WS_LEVEL_NUMBER, k_level);
    put16(w + WS_CAMERA_X, 200);
    put16(w + WS_CAMERA_Y, 0);
    put16(w + WS_CAMERA_LO, 0);
    put16(w + WS_CAMERA_HI, k_stride * 8 - 256);

    Ppu* p = ppu_create();
    ppu_reset(p);
    std::mt19937 rng(26);
    for (uint16_t& c : p->cgram) c = uint16_t(rng()) & 0x7FFF;
    for (uint32_t i = 0x2000; i < 0x8000; ++i) p->vram[i] = uint16_t(rng());
    // Tile (tx, ty) of the two-screen map at $1000 shows level tile tx, ty.
    for (uint32_t ty = 0; ty < 32; ++ty)
        for (uint32_t tx = 0; tx < 64; ++tx)
            p->vram[0x1000 + ty * 32 + (tx & 31) + ((tx & 32) ? 1024 : 0)] = entry_at(tx * 8, ty * 8);
    p->vram_changes++;
    p->regs.inidisp = 0x0F;
    p->regs.bgmode = 1;
    p->regs.bgsc[0] = 0x11;
    p->regs.bg12nba = 0x02;
    p->regs.tm = 0x11;
    p->regs.bg_hofs[0] = 200;
    for (int i = 0; i < 128; ++i) {
        p->oam_low[2 * i] = uint16_t((rng() % 200) << 8 | (rng() & 0xFF));
        p->oam_low[2 * i + 1] = uint16_t((rng() & 0x0E00) | 0x3000 | (rng() & 0xFF));
    }
    l->ppu = p;
    // The renderer copies the console's work RAM at line 1; no console is
    // booted here, so the scene's stands in.
    g_cpu.ram = l->wram.data();
    widescreen_set_rom(l->image.data(), l->image.size());
    widescreen_set_enabled(true);
    return l;
}

void track_frame(Level* l) {
    for (int line = 1; line <= 224; ++line) {
        if (line == 80 || line == 160) l->ppu->vram_changes++;
        widescreen_line_callback(l->ppu, line, nullptr);
    }
    widescreen_capture_frame(l->frame.data());
}

void BM_TrackFrame(benchmark::State& state) {
    Level* l = level_scene();
    uint64_t frames = 0;
    track_frame(l);
    const uint64_t allocs_before = g_allocs.load();
    for (auto _ : state) {
        track_frame(l);
        frames++;
    }
    const uint64_t allocs = g_allocs.load() - allocs_before;
    state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0.0;
    state.counters["widened"] = ws_track().widen_level;
    widescreen_set_enabled(false);
    ppu_free(l->ppu);
    g_cpu.ram = nullptr;
    delete l;
}
BENCHMARK(BM_TrackFrame)->Unit(benchmark::kMicrosecond);

void BM_Compose(benchmark::State& state) {
    Level* l = level_scene();
    Ppu* p = l->ppu;
    // BG2 behind BG1, added to the main screen and halved.
    p->regs.bgsc[1] = 0x09;
    p->regs.bg12nba = 0x42;
    p->regs.tm = 0x13;
    p->regs.ts = 0x02;
    p->regs.cgwsel = 0x02;
    p->regs.cgadsub = 0x41;
    p->regs.obsel = 0x03;
    track_frame(l);
    const int width = int(state.range(0));
    std::vector<uint32_t> out(size_t(width) * 224);
    uint64_t frames = 0;
    widescreen_compose(out.data(), width, true);
    const uint64_t allocs_before = g_allocs.load();
    for (auto _ : state) {
        widescreen_compose(out.data(), width, true);
        benchmark::DoNotOptimize(out.data());
        frames++;
    }
    const uint64_t allocs = g_allocs.load() - allocs_before;
    state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0.0;
    WidescreenStats st{};
    widescreen_stats(&st);
    state.counters["wide_lines"] = st.wide_lines;
    widescreen_set_enabled(false);
    ppu_free(l->ppu);
    g_cpu.ram = nullptr;
    delete l;
}
BENCHMARK(BM_Compose)->Arg(456)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
