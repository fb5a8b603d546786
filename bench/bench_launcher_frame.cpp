// One headless launcher frame per page (header, body, sidebar, dialogs),
// 600 frames each, with the 99th-percentile frame time printed per page
// (goal: p99 at most 2 ms; the pages' own issues add their panels).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_ui.h"

namespace {

void BM_launcher_frame(benchmark::State& state) {
    const int page = int(state.range(0));
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    const LauncherTheme theme = launcher_theme_for_family("snes");
    launcher_ui_set_theme(&theme);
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
            const auto t0 = std::chrono::steady_clock::now();
            io.DeltaTime = 1.0f / 60.0f;
            ImGui::NewFrame();
            draw_launcher_frame(m.get(), theme, 1280);
            ImGui::Render();
            // Serve the atlas the way a renderer would.
            if (ImDrawData* dd = ImGui::GetDrawData(); dd && dd->Textures)
                for (ImTextureData* t : *dd->Textures)
                    if (t->Status == ImTextureStatus_WantCreate || t->Status == ImTextureStatus_WantUpdates) {
                        t->SetTexID(1);
                        t->SetStatus(ImTextureStatus_OK);
                    }
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    std::sort(times.begin(), times.end());
    const double p99 = times.empty() ? 0 : times[size_t(double(times.size() - 1) * 0.99)];
    std::printf("page=%d frames=%zu p99_ms=%.3f goal_ms=2\n", page, times.size(), p99);
    launcher_ui_set_theme(nullptr);
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_launcher_frame)->DenseRange(0, 9)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
