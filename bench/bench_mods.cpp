// The mod system's costs: the plugin hooks the console calls on every
// APU-port write and every frame (with 0, 1 and 4 registered), DEFLATE of
// 64 MiB of mixed data at level 6, the repeat status check of a verified
// 64 MiB ROM (answered from the digest cache), and one conflict analysis
// of a package with 4,096 enabled features and 4,096 required resources.
//
// Figures: ns per hook call, allocs_per_call (global operator new counts),
// bytes_per_second for inflate, us per cached status check, ms per
// analysis.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_alloc_count.h"
#include "core/util/checksum.h"
#include "mods/mods_analysis.h"
#include "mods/mods_plugin.h"
#include "mods/mods_zip.h"

namespace {

int pass_a(uint16_t, uint8_t) { return 0; }
int pass_b(uint16_t, uint8_t) { return 0; }
int pass_c(uint16_t, uint8_t) { return 0; }
int pass_d(uint16_t, uint8_t) { return 0; }
volatile int g_ticks = 0;
void tick_a() { g_ticks = g_ticks + 1; }
void tick_b() { g_ticks = g_ticks + 1; }
void tick_c() { g_ticks = g_ticks + 1; }
void tick_d() { g_ticks = g_ticks + 1; }

// Hooks registered from a clean set (an activation empties them).
void install(int n) {
    mods_runtime().initialised = true;
    mods_activate_plugins();
    ModApuWriteInterceptor icpt[] = {pass_a, pass_b, pass_c, pass_d};
    ModFrameCallback frame[] = {tick_a, tick_b, tick_c, tick_d};
    for (int i = 0; i < n; ++i) {
        mods_register_apu_write_interceptor(icpt[i]);
        mods_register_frame_callback(frame[i]);
    }
}

void BM_InterceptApuWrite(benchmark::State& state) {
    install(int(state.range(0)));
    uint8_t v = 0;
    const uint64_t before = g_allocs.load();
    for (auto _ : state) benchmark::DoNotOptimize(mods_intercept_apu_write(0x2140, v++));
    state.counters["allocs_per_call"] = double(g_allocs.load() - before) / double(state.iterations());
}
BENCHMARK(BM_InterceptApuWrite)->Arg(0)->Arg(1)->Arg(4);

void BM_RunFrameCallbacks(benchmark::State& state) {
    install(int(state.range(0)));
    const uint64_t before = g_allocs.load();
    for (auto _ : state) mods_run_frame_callbacks();
    state.counters["allocs_per_call"] = double(g_allocs.load() - before) / double(state.iterations());
}
BENCHMARK(BM_RunFrameCallbacks)->Arg(0)->Arg(1)->Arg(4);

void BM_RequestedSramSize(benchmark::State& state) {
    install(0);
    for (auto _ : state) benchmark::DoNotOptimize(mods_requested_sram_size());
}
BENCHMARK(BM_RequestedSramSize);

// Runs of text-like words, repeats of earlier data and noise: something
// between a graphics pack and a translation table.
std::vector<uint8_t> mixed(size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n);
    uint32_t x = 0x9E3779B9u;
    auto next = [&] { return x = x * 1664525u + 1013904223u; };
    static const char* k_words[] = {"sword ", "crown ", "amber ", "castle ", "the ", "of ", "\n"};
    while (out.size() < n) {
        const uint32_t r = next();
        switch (r % 3) {
        case 0:
            for (int i = 0; i < 8; ++i)
                for (const char* w = k_words[next() % 7]; *w; ++w) out.push_back(uint8_t(*w));
            break;
        case 1:
            if (out.size() > 1024) {
                const size_t from = out.size() - 1 - next() % 1000;
                for (size_t i = 0; i < 64; ++i) out.push_back(out[from + i % (out.size() - from)]);
            }
            break;
        default:
            for (int i = 0; i < 32; ++i) out.push_back(uint8_t(next() >> 24));
        }
    }
    out.resize(n);
    return out;
}

void BM_Inflate64MiB(benchmark::State& state) {
    const std::vector<uint8_t> data = mixed(64u << 20);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> packed(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!inflate_raw(packed.data(), packed.size(), uint32_t(data.size()), &out)) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["ratio"] = double(data.size()) / double(packed.size());
}
BENCHMARK(BM_Inflate64MiB)->Unit(benchmark::kMillisecond);

void BM_StatusOfVerifiedRom(benchmark::State& state) {
    char path[] = "/tmp/zep_bench_rom_XXXXXX";
    const int fd = mkstemp(path);
    const std::vector<uint8_t> rom = mixed(64u << 20);
    if (fd < 0 || write(fd, rom.data(), rom.size()) != ssize_t(rom.size())) {
        state.SkipWithError("cannot write the ROM file");
        return;
    }
    close(fd);
    uint8_t d[32];
    sha256(rom.data(), rom.size(), d);
    ModResource r;
    r.normalized_sha256 = mods_hex_lower(d);
    std::string text;
    if (!mods_resource_status(r, path, &text)) state.SkipWithError("first check failed");
    for (auto _ : state) benchmark::DoNotOptimize(mods_resource_status(r, path, &text));
    unlink(path);
}
BENCHMARK(BM_StatusOfVerifiedRom)->Unit(benchmark::kMicrosecond);

// One package whose every feature is on and needs one resource of its own,
// none chosen yet: each refresh checks every pair of feature and resource
// it has to, and reports every resource as missing.
void BM_AnalyseConflicts(benchmark::State& state) {
    const int n = int(state.range(0));
    ModRuntime& rt = mods_runtime();
    rt = ModRuntime{};
    rt.target_game_id = "amber";
    rt.target_rom_sha256 = std::string(64, 'a');
    PackageManifest m;
    m.id = "big";
    m.version = "1.0";
    m.targets.push_back({rt.target_game_id, rt.target_rom_sha256});
    for (int i = 0; i < n; ++i) {
        ModFeature f;
        f.id = "feature-" + std::to_string(i);
        f.default_enabled = true;
        m.features.push_back(f);
        ModResource r;
        // Resources listed in the reverse order of their features.
        r.feature = "feature-" + std::to_string(n - 1 - i);
        r.id = "rom-" + std::to_string(i);
        m.resources.push_back(r);
    }
    rt.catalog[m.id][m.version] = m;
    size_t conflicts = 0;
    for (auto _ : state) conflicts = mods_analyse_conflicts(rt).conflicts.size();
    if (conflicts != size_t(n)) state.SkipWithError("every feature should miss its resource");
    state.counters["conflicts"] = double(conflicts);
    rt = ModRuntime{};
}
BENCHMARK(BM_AnalyseConflicts)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
