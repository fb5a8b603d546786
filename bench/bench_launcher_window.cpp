// One frame of the built-in browser over a folder of 10,000 entries,
// listed, filtered and sorted again as every frame does (goal: at most
// 8 ms), and emoji_find_run over a 256-byte chat line with four emoji
// (goal: at most 1 us for the whole line).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench_scratch.h"
#include "imgui.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_picker.h"

namespace {

const std::string& big_folder() {
    static const std::string dir = [] {
        const std::string d = bench_scratch_dir();
        for (int i = 0; i < 10000; ++i) {
            char name[128];
            // Mixed case and extensions: half pass the filter.
            std::snprintf(name, sizeof name, "%s/%s Game %05d.%s", d.c_str(), i % 3 ? "Some" : "other",
                          (i * 7919) % 10000, i % 2 ? "sfc" : "txt");
            const int fd = open(name, O_CREAT | O_WRONLY, 0644);
            if (fd < 0) std::abort();
            close(fd);
        }
        return d;
    }();
    return dir;
}

void BM_browser_frame_10000(benchmark::State& state) {
    const std::string dir = big_folder();
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 900);
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    const LauncherTheme theme = launcher_theme_for_family(nullptr);
    PickerRequest r;
    r.kind = PICKER_OPEN;
    r.initial_path = dir;
    r.patterns = {"*.sfc", "*.smc"};
    r.label = "SNES images";
    picker_request(nullptr, r);
    double elapsed_ms = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::Begin("host");
        builtin_picker_draw(theme, false);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
        elapsed_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    picker_deliver_result(nullptr);
    ImGui::DestroyContext(ctx);
    state.counters["frame_ms"] = benchmark::Counter(elapsed_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_browser_frame_10000)->Unit(benchmark::kMillisecond);

// The listing alone (the folder read, filtered and sorted), to tell the
// file system's share of a frame from the drawing's.
void BM_browser_list_10000(benchmark::State& state) {
    const std::string dir = big_folder();
    browser_state().patterns = {"*.sfc", "*.smc"};
    std::vector<BrowserEntry> entries;
    for (auto _ : state) {
        browser_list(dir.c_str(), PICKER_OPEN, &entries);
        benchmark::DoNotOptimize(entries.data());
    }
    browser_state().patterns.clear();
    state.counters["entries"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_browser_list_10000)->Unit(benchmark::kMillisecond);

void BM_emoji_line_256(benchmark::State& state) {
    // 256 bytes: text around a thumbs-up with a skin tone, a family joined
    // by U+200D, a keycap and a flag.
    std::string line = "Hello from the lobby \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD and welcome ";
    line += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 join seat ";
    line += "#\xEF\xB8\x8F\xE2\x83\xA3 now, playing from \xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 tonight";
    while (line.size() < 256) line += " gg";
    line.resize(256);
    size_t runs = 0;
    double elapsed_us = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        size_t start = 0, off = 0, len = 0;
        runs = 0;
        while (emoji_find_run(line.data(), line.size(), start, &off, &len)) {
            ++runs;
            start = off + len;
        }
        benchmark::DoNotOptimize(runs);
        elapsed_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    if (runs != 4) state.SkipWithError("expected four emoji runs");
    state.counters["line_us"] = benchmark::Counter(elapsed_us, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_emoji_line_256)->Unit(benchmark::kNanosecond);

}  // namespace
