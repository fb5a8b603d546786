// The translation patcher's costs: the VRAM hook the picture unit calls on
// every byte written through the data ports (enabled, so it stores), and
// one apply with 1,000 RAM patches that are compared on every call, half
// of them raw bytes and half texts encoded through the glyphs each time.
//
// Figures: ns per call, allocs_per_call (global operator new counts after
// the first call has grown the scratch buffers).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench_alloc_count.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "mods/xlate.h"

namespace {

void BM_MarkVramDirty(benchmark::State& state) {
    xlate_shutdown();
    xlate_state()->enabled = 1;
    xlate_mark_vram_dirty();
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        xlate_mark_vram_dirty();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_call"] = double(g_allocs.load() - before) / double(state.iterations());
    xlate_shutdown();
}
BENCHMARK(BM_MarkVramDirty);

void BM_ApplyThousandRamPatches(benchmark::State& state) {
    static Snes* s = runtime_boot(nullptr, 0);
    if (!s || !s->wram) {
        state.SkipWithError("no console");
        return;
    }
    xlate_shutdown();
    XlateState* st = xlate_state();
    st->enabled = 1;
    st->language = "fr";
    st->fallbacks["fr"] = "en";
    for (char c = 'A'; c <= 'Z'; ++c) st->glyphs.push_back({std::string(1, c), std::string(1, char(c + 0x40))});
    for (uint32_t i = 0; i < 1000; ++i) {
        XlatePatch p;
        p.kind = "ram_patch";
        p.address = 0x7E0000 + i * 16;
        p.source = std::string(8, char(i));
        if (i % 2) p.lang_bytes["en"] = std::string(8, char(0x80 ^ i));
        else p.lang_texts["en"] = "ABCDEFGH";
        for (size_t k = 0; k < 8; ++k) s->wram[(i * 16 + k) & 0x1FFFF] = uint8_t(i);
        st->ram_patches.push_back(std::move(p));
    }
    xlate_apply_patches();   // writes the translations, grows the scratch
    const uint64_t written = st->ram_applies;
    const uint64_t before = g_allocs.load();
    for (auto _ : state) xlate_apply_patches();
    state.counters["allocs_per_call"] = double(g_allocs.load() - before) / double(state.iterations());
    state.counters["first_call_writes"] = double(written);
    state.counters["later_writes"] = double(st->ram_applies - written);
    xlate_shutdown();
}
BENCHMARK(BM_ApplyThousandRamPatches)->Unit(benchmark::kMicrosecond);

}  // namespace
