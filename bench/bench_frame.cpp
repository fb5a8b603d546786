// Whole frames of the demo cart on the interpreter, without rendering: the
// frame runner, the fiber, the bridge, the bus and the console timing as
// zep_cart_run drives them. Prints frames per second (frames_per_s) and the
// emulated speed relative to the console (speed_x = frames/s / 60.0988).
// The image is ZEP_BENCH_IMAGE or carts/demo.sfc of the build tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_cart_image.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"

namespace {

constexpr double k_console_fps = 60.098811862348406;

PortDescriptor s_port = bench_port("bench_frame", false);

std::string image_path() { return bench_cart_image("ZEP_BENCH_IMAGE", "demo"); }

// Boots once per process; later calls reuse the running console.
bool boot() {
    static int state = -1;
    static std::vector<uint8_t> image;
    if (state >= 0) return state == 1;
    state = 0;
    const std::string path = image_path();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + got);
    std::fclose(f);
    set_port_descriptor(&s_port);
    if (!runtime_boot(image.data(), uint32_t(image.size()))) return false;
    for (int i = 0; i < 10; ++i) frame_entry(0);  // past the set-up frames
    state = 1;
    return true;
}

void BM_DemoFrames(benchmark::State& state) {
    if (!boot()) {
        state.SkipWithError("demo cart not found (set ZEP_BENCH_IMAGE)");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        frame_entry(0);
        ++frames;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["speed_x"] =
        benchmark::Counter(double(frames) / k_console_fps, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoFrames)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
