// One headless launcher frame per page (header, body, sidebar, dialogs),
// 600 frames each, with the 99th-percentile frame time printed per page
// (goal: p99 at most 2 ms; the pages' own issues add their panels).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_launcher_headless.h"

namespace {

void BM_launcher_frame(benchmark::State& state) {
    const int page = int(state.range(0));
    HeadlessLauncher ui("snes");
    std::unique_ptr<LauncherModel> m(new LauncherModel());
    ConsoleDescriptor console{};
    m->console = &console;
    m->title = "Bench";
    m->platform_name = "SUPER NINTENDO";
    m->credits_text = "Credits line one\nCredits line two";
    m->rom_patch_offered = 1;
    std::vector<double> times;
    for (auto _ : state) {
        for (int f = 0; f < 600; ++f) {
            m->page = page;
            times.push_back(ui.frame(m.get()));
        }
    }
    std::sort(times.begin(), times.end());
    const double p99 = times.empty() ? 0 : times[size_t(double(times.size() - 1) * 0.99)];
    std::printf("page=%d frames=%zu p99_ms=%.3f goal_ms=2\n", page, times.size(), p99);
}
BENCHMARK(BM_launcher_frame)->DenseRange(0, 9)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
