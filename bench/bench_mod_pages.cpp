// The Mods page's features view, headless, 600 frames each: over an
// in-memory provider of 100 packages x 10 features (goal: p99 at most
// 2 ms), and over the mod runtime's own table with a 100-package root on
// disk (figure only). Prints the 99th-percentile frame time.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_launcher_headless.h"
#include "core/util/checksum.h"
#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "mods/mod_ops.h"
#include "mods/mods_catalog.h"

namespace {

// 100 packages of 10 features, two options each.
struct MemoryProvider {
    LauncherModProvider table{};
    // Rows are stored package by package, so feature f of package p is at index p * 10 + f.
    std::vector<VarnLauncherCModFeature> features;
    MemoryProvider() {
        static const char* const groups[] = {"", "Audio", "Visual", "Gameplay"};
        for (int p = 0; p < 100; ++p)
            for (int f = 0; f < 10; ++f) {
                VarnLauncherCModFeature r{};
                std::snprintf(r.package_id, sizeof r.package_id, "package%03d", p);
                std::snprintf(r.package_name, sizeof r.package_name, "Package %d", p);
                std::snprintf(r.package_version, sizeof r.package_version, "1.%d", f);
                std::snprintf(r.feature_id, sizeof r.feature_id, "feature%d", f);
                std::snprintf(r.feature_name, sizeof r.feature_name, "Feature %d of %d", f, p);
                // Spreads features over the four groups: package 3, feature 2 gives 5 % 4 = 1,
                // "Audio". The parity of the same sum switches half of the features on.
                std::snprintf(r.group, sizeof r.group, "%s", groups[(p + f) % 4]);
                std::snprintf(r.description, sizeof r.description, "What feature %d of package %d does.", f, p);
                r.enabled = (p + f) % 2;
                r.option_count = 2;
                features.push_back(r);
            }
        // The callbacks find the rows through this pointer, so the object must stay where it was
        // built: a copy's table would still point at the original.
        table.user = this;
        table.feature_count = [](void* u) { return int(static_cast<MemoryProvider*>(u)->features.size()); };
        table.get_feature = [](void* u, int i, VarnLauncherCModFeature* out) {
            auto& f = static_cast<MemoryProvider*>(u)->features;
            // The sign is tested before the cast, since a negative index would turn into a huge
            // size_t. Out of range returns 0 and leaves out untouched.
            if (i < 0 || size_t(i) >= f.size()) return 0;
            *out = f[size_t(i)];
            return 1;
        };
        // The same two options serve all features: index 0 has type 0 and the value "true", index
        // 1 has type 2 and the value "5" with a maximum of 10 and a step of 1.
        table.get_option = [](void*, const char*, const char*, int i, VarnLauncherCModOption* out) {
            std::snprintf(out->option_id, sizeof out->option_id, "o%d", i);
            std::snprintf(out->label, sizeof out->label, "Option %d", i);
            std::snprintf(out->current_value, sizeof out->current_value, i ? "5" : "true");
            out->type = i ? 2 : 0;
            out->max = 10;
            out->step = 1;
            return 1;
        };
        // Both setters report success but store nothing, so the rows stay the same from frame to
        // frame.
        table.set_feature_enabled = [](void*, const char*, const char*, int) { return 1; };
        table.set_option_text = [](void*, const char*, const char*, const char*, const char*) { return 1; };
    }
};

// Builds a new launcher and model per call, so runs share no interface state. The provider is only
// pointed to and must outlive the call. Setup is left out of the samples, which come from
// page_frame alone.
FrameFigures features_times(const LauncherModProvider* provider, int frames) {
    HeadlessLauncher ui("snes");
    std::unique_ptr<LauncherModel> m(new LauncherModel());
    m->mod_provider = provider;
    m->page = 4;
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) times.push_back(ui.page_frame([&] { draw_mod_features(m.get(), ui.theme); }));
    return frame_figures(times);
}

void BM_mod_features_memory(benchmark::State& state) {
    MemoryProvider provider;
    FrameFigures f{0, 0};
    for (auto _ : state) f = features_times(&provider.table, 600);
    std::printf("view=features provider=memory packages=100 features=1000 frames=600 p50_ms=%.3f p99_ms=%.3f "
                "goal_ms=2\n",
                f.p50, f.p99);
}
BENCHMARK(BM_mod_features_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A mods root of 100 packages (10 features each) for a made-up image.
void BM_mod_features_modops(benchmark::State& state) {
    // mkdtemp replaces the X's in place and returns this same buffer, so it must be a writable
    // array and live until the folder is removed at the end.
    char tmpl[] = "/tmp/zep_bench_mods_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) {
        state.SkipWithError("no temp folder");
        return;
    }
    const std::string root = std::string(dir) + "/mods";
    // The image is never written to disk; only its digest is used, so that the manifests and
    // mods_init name the same ROM.
    const std::string image(32768, 'z');
    uint8_t digest[32];
    sha256(image.data(), image.size(), digest);
    char sha[65];
    // Size 3 allows two hex digits and a terminator, which the next pair overwrites. The last pair
    // lands at 62 and 63 with its terminator at 64, filling the 65 bytes exactly.
    for (int i = 0; i < 32; ++i) std::snprintf(sha + i * 2, 3, "%02x", digest[i]);
    for (int p = 0; p < 100; ++p) {
        char id[32];
        std::snprintf(id, sizeof id, "package%03d", p);
        // Package 7 goes to packages/package007/1.0 under the root; create_directories makes the
        // missing parents too, the root included.
        const std::string folder = root + "/packages/" + id + "/1.0";
        std::filesystem::create_directories(folder);
        // game_id and rom_sha256 repeat the values passed to mods_init below; change them
        // together.
        std::string text = "format_version = 1\nid = \"" + std::string(id) + "\"\nversion = \"1.0\"\nname = \"Package " +
                           std::to_string(p) + "\"\n[[target]]\ngame_id = \"bench\"\nrom_sha256 = \"" + sha + "\"\n";
        for (int f = 0; f < 10; ++f)
            text += "[[feature]]\nid = \"feature" + std::to_string(f) + "\"\nname = \"Feature " + std::to_string(f) +
                    "\"\n";
        // The temporary stream closes at the end of this statement, so the manifest is flushed
        // before mods_init runs.
        std::ofstream(folder + "/manifest.toml") << text;
    }
    // Stays at -1 if initialisation fails, because the figures are printed in that case too.
    FrameFigures f{-1, -1};
    if (mods_init(root.c_str(), "bench", sha) == 1 && mods_get_ops())
        for (auto _ : state) f = features_times(mods_get_ops(), 600);
    else
        state.SkipWithError("mods_init failed");
    std::printf("view=features provider=modops packages=100 features=1000 frames=600 p50_ms=%.3f p99_ms=%.3f\n", f.p50,
                f.p99);
    // With an error_code, a failed removal is reported there instead of being thrown out of the
    // benchmark.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
// A single iteration, since one pass already gives 600 samples and a further pass would replace f,
// not add to it.
BENCHMARK(BM_mod_features_modops)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
