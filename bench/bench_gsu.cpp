// The SuperFX hot paths. BM_SuperFxCartFrames: whole frames of the
// superfx_plot cart past its picture, where the S-CPU keeps restarting a
// fast-clock GSU job (a plot-heavy fill and a cache-resident ALU loop), run
// as zep_cart_run drives them with the CPU running and rendering off:
// frames_per_s, speed_x (frames/s / 60.0988), gsu_steps_per_frame and
// frames_ending_idle (frames whose end found the GSU stopped).
// The image is ZEP_BENCH_GSU_IMAGE or carts/superfx_plot.sfc of the build
// tree. BM_GsuStepAlu / BM_GsuStepPlot: ns_per_step of gsu_step on a cached
// ALU loop and on a plotting loop.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_cart_image.h"
#include "coproc/gsu.h"
#include "core/cart.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"

namespace {

constexpr double k_console_fps = 60.098811862348406;

PortDescriptor s_port = bench_port("bench_gsu", false);

std::string image_path() { return bench_cart_image("ZEP_BENCH_GSU_IMAGE", "superfx_plot"); }

Snes* boot() {
    static int state = -1;
    static std::vector<uint8_t> image;
    static Snes* snes = nullptr;
    if (state >= 0) return snes;
    state = 0;
    FILE* f = std::fopen(image_path().c_str(), "rb");
    if (!f) return nullptr;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + got);
    std::fclose(f);
    set_port_descriptor(&s_port);
    snes = runtime_boot(image.data(), uint32_t(image.size()));
    if (!snes || !snes->cart->gsu) return snes = nullptr;
    for (int i = 0; i < 20; ++i) frame_entry(0);  // past the picture
    state = 1;
    return snes;
}

void BM_SuperFxCartFrames(benchmark::State& state) {
    Snes* s = boot();
    if (!s) {
        state.SkipWithError("superfx_plot cart not found (set ZEP_BENCH_GSU_IMAGE)");
        return;
    }
    Gsu* g = s->cart->gsu;
    int64_t frames = 0;
    const uint64_t steps0 = g->steps, time0 = s->time;
    uint64_t idle = 0;
    for (auto _ : state) {
        frame_entry(0);
        ++frames;
        idle += gsu_running(g) ? 0 : 1;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["speed_x"] = benchmark::Counter(double(frames) / k_console_fps, benchmark::Counter::kIsRate);
    state.counters["gsu_steps_per_frame"] = double(g->steps - steps0) / double(frames ? frames : 1);
    state.counters["frames_ending_idle"] = double(idle);
    state.counters["master_per_frame"] = double(s->time - time0) / double(frames ? frames : 1);
}
BENCHMARK(BM_SuperFxCartFrames)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void run_steps(benchmark::State& state, const std::vector<uint8_t>& code) {
    std::vector<uint8_t> rom(0x10000, 0), ram(0x10000, 0);
    for (size_t i = 0; i < code.size(); ++i) rom[i] = code[i];
    Gsu* g = gsu_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
    gsu_write_register(g, 0x3039, 1);
    gsu_write_register(g, 0x303A, 0x01);
    g->st.colr = 1;
    gsu_write_register(g, 0x301E, 0x00);
    gsu_write_register(g, 0x301F, 0x80);
    int64_t steps = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) gsu_step(g);
        steps += 10000;
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(double(steps) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    gsu_free(g);
}

void BM_GsuStepAlu(benchmark::State& state) {
    // CACHE; loop: WITH R3; ADD R4; MULT #3; BRA loop; NOP
    run_steps(state, {0x02, 0x23, 0x54, 0x3E, 0x83, 0x05, 0xFA, 0x01});
}
BENCHMARK(BM_GsuStepAlu);

void BM_GsuStepPlot(benchmark::State& state) {
    // CACHE; loop: PLOT; BRA loop; NOP (along a row: a flush every 8 plots)
    run_steps(state, {0x02, 0x4C, 0x05, 0xFD, 0x01});
}
BENCHMARK(BM_GsuStepPlot);

}  // namespace
