// Headless launcher frames of the Dashboard (eight players, four Transfer
// Paks, a battery save) and of the Settings page with 20 and with 500
// shader presets beside the program, 600 frames each: the 99th-percentile
// frame time (goal: at most 2 ms for the Dashboard and for 20 presets) and
// the file-layer opens per frame, counted through the file layer's seam.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/util/file_io.h"
#include "bench_launcher_headless.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_init.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_ui.h"

namespace {

long g_opens = 0;
// Hooked into the seam by frames(); it returns 0 on each call, so it counts and reports no error
// of its own.
int count_open(void*, const char*) {
    ++g_opens;
    return 0;
}

// Starts from an emptied root, so presets left by an earlier case cannot add to the count. Odd
// numbers go to crt and even ones to the root, while multiples of 3 get .glsl: with 20 files that
// makes 10 in each folder, 7 of them .glsl and 13 .glslp. The _lib folder stays empty.
void make_tree(const std::string& root, int files) {
    std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/crt' '" + root + "/_lib'").c_str());
    for (int i = 0; i < files; ++i) {
        const std::string p = root + (i % 2 ? "/crt/" : "/") + "preset-" + std::to_string(i) + (i % 3 ? ".glslp" : ".glsl");
        if (FILE* f = std::fopen(p.c_str(), "w")) {
            std::fputs("// shader\n", f);
            std::fclose(f);
        }
    }
}

// p99 and median are in milliseconds, as HeadlessLauncher::frame returns them.
struct Run {
    double p99, median;
    double opens_per_frame;
    size_t frames;
};

// Draws count frames of one page with no warm-up, so the cost of the first frame is part of both
// the times and the opens.
Run frames(HeadlessLauncher& ui, LauncherModel* m, int page, int count) {
    std::vector<double> times;
    FileIoSeam seam{};
    seam.read_errno = count_open;
    file_io_set_seam(&seam);
    g_opens = 0;
    for (int f = 0; f < count; ++f) {
        // Set again before each frame, so a page change made while drawing cannot carry over into
        // the next one.
        m->page = page;
        times.push_back(ui.frame(m));
    }
    // The seam is a local, so it has to be unhooked before this function returns.
    file_io_set_seam(nullptr);
    std::sort(times.begin(), times.end());
    Run r;
    // For 600 frames the index is 599 * 0.99 = 593.01, cut to 593: six frames may be slower
    // without moving the figure. The empty check also keeps size() - 1 from wrapping.
    r.p99 = times.empty() ? 0 : times[size_t(double(times.size() - 1) * 0.99)];
    r.median = times.empty() ? 0 : times[times.size() / 2];
    r.opens_per_frame = count ? double(g_opens) / count : 0;
    r.frames = times.size();
    return r;
}

void BM_dashboard_settings(benchmark::State& state) {
    // 0 Dashboard with the Transfer Pak grid, 1 Settings with 20 presets,
    // 2 Settings with 500, 3 Dashboard with the controller tabs.
    const int which = int(state.range(0));
    HeadlessLauncher ui("snes");
    const std::string root = shader_presets_root();
    const std::string save = "/tmp/zep_bench_dashboard.srm";
    if (FILE* f = std::fopen(save.c_str(), "w")) std::fclose(f);
    LauncherDescriptor d{};
    d.title = "Bench";
    d.config_path = "/tmp/zep_bench_dashboard_config.ini";
    d.bindings_path = "/tmp/zep_bench_dashboard_keybinds.ini";
    const bool dash = which == 0 || which == 3;
    if (dash) {
        d.platform_name = "NINTENDO 64";
        d.players = 8;
        // The only input that differs between cases 0 and 3, and so what selects the grid or the
        // tabs.
        d.controller_paks = which == 0 ? 1 : 0;
        d.battery_save_path = save.c_str();
    } else {
        d.platform_name = "SUPER NINTENDO";
        d.shader = 1;
        d.integer_scale = 1;
        d.scaling_filter = 1;
        d.run_ahead = 1;
        d.frame_blending = 1;
        d.vsync = 1;
        d.msu1 = 1;
        make_tree(root, which == 1 ? 20 : 500);
    }
    LauncherSettings s{};
    // Declared after the save path and the descriptor, so the model is destroyed before the
    // strings it points to.
    std::unique_ptr<LauncherModel> m(new LauncherModel());
    launcher_model_init(m.get(), &s, &d, nullptr);
    if (dash) {
        // Filled in after launcher_model_init, directly in the model's own settings; players 4 to
        // 7 keep what the init gave them.
        for (int p = 0; p < 4; ++p) {
            m->settings.pak_kind[p] = 1;
            std::snprintf(m->settings.tpak_rom[p], sizeof m->settings.tpak_rom[p], "/carts/game%d.gbc", p);
        }
        m->battery_save_present = 1;
        m->battery_save_path = save.c_str();
        m->players = 8;
    }
    Run r{};
    for (auto _ : state) r = frames(ui, m.get(), dash ? 0 : 1, 600);
    // Indexed by the benchmark argument, so the order must follow the case numbers.
    const char* const NAMES[] = {"dashboard_8_players_tpak_grid", "settings_20_shaders", "settings_500_shaders",
                                 "dashboard_8_players_tabs"};
    const char* name = NAMES[which];
    std::printf("case=%s frames=%zu median_ms=%.3f p99_ms=%.3f goal_ms=%s file_opens_per_frame=%.2f\n", name,
                r.frames, r.median, r.p99, which == 2 ? "none" : "2", r.opens_per_frame);
    if (!dash) std::system(("rm -rf '" + root + "'").c_str());
    std::remove(save.c_str());
}
// DenseRange includes both ends, giving four cases; one iteration is enough because it already
// draws 600 frames.
BENCHMARK(BM_dashboard_settings)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
