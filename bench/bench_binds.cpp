// The binding labels the launcher pages refill every frame for the SNES
// console (two runtime key rows and two [GamepadMap] reads of a 200-line
// config.ini, on tmpfs), and one rewrite of input.ini holding 16 pad
// profiles, with and without the file syncs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench_scratch.h"
#include "core/util/file_io.h"
#include "launcher/bindings/binds.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/launcher_model.h"

namespace {

const std::string& scratch() { return bench_scratch_dir(); }

// 200 lines: [GamepadMap] with both players, then other sections.
void write_config(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fprintf(f, "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n");
    std::fprintf(f, "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n");
    for (int line = 3; line < 200; ++line) {
        if (line % 20 == 3)
            std::fprintf(f, "[Section%d]\n", line);
        else
            std::fprintf(f, "Key%d = some value %d\n", line, line);
    }
    std::fclose(f);
}

void BM_LoadLabelsAllSnes(benchmark::State& state) {
    static const std::string config = scratch() + "/config.ini";
    write_config(config);
    ConsoleDescriptor desc{};
    desc.id = "snes";
    std::unique_ptr<LauncherModel> m(new LauncherModel{});
    // The runtime key table lives in keybinds.ini of the working folder.
    if (chdir(scratch().c_str()) != 0) std::abort();
    m->console = &desc;
    m->players = 2;
    const int saved = dup(1);
    FILE* devnull = std::freopen("/dev/null", "w", stdout);  // the "[Keybinds]" lines
    binds_load_all(m.get(), config.c_str(), nullptr);
    std::fflush(stdout);
    dup2(saved, 1);
    (void)devnull;
    for (auto _ : state) {
        binds_load_labels_all(m.get());
        benchmark::DoNotOptimize(m->pad_labels[1][11][0]);
    }
    state.counters["config_lines"] = 200;
}
BENCHMARK(BM_LoadLabelsAllSnes)->Unit(benchmark::kMicrosecond);

void save_profiles(benchmark::State& state, bool sync) {
    static const std::string path = scratch() + "/input.ini";
    FileIoSeam seam{};
    seam.skip_sync = sync ? 0 : 1;
    file_io_set_seam(&seam);
    char guid[40];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(guid, sizeof guid, "03000000aabbccdd%016x", i);
        pad_binds_remember(&PAD_SPEC_PSX, path.c_str(), guid, "A pad with a name", 10);
    }
    int n = 0;
    for (auto _ : state) pad_binds_set(&PAD_SPEC_PSX, path.c_str(), guid, 0, 1, (n++ & 1) ? 0 : 1, 0);
    file_io_set_seam(nullptr);
    state.counters["profiles"] = 16;
}

void BM_SaveInputIni16NoSync(benchmark::State& state) { save_profiles(state, false); }
void BM_SaveInputIni16Sync(benchmark::State& state) { save_profiles(state, true); }
BENCHMARK(BM_SaveInputIni16NoSync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveInputIni16Sync)->Unit(benchmark::kMicrosecond);

}  // namespace
