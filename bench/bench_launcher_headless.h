// A headless ImGui for the launcher benchmarks: a context with the
// launcher's theme published and no platform or renderer, and one timed
// launcher frame whose textures are served the way a renderer would.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_ui.h"

// Serves the frame's texture requests the way a renderer would.
inline void headless_serve_textures() {
    if (ImDrawData* dd = ImGui::GetDrawData(); dd && dd->Textures)
        for (ImTextureData* t : *dd->Textures)
            if (t->Status == ImTextureStatus_WantCreate || t->Status == ImTextureStatus_WantUpdates) {
                t->SetTexID(1);
                t->SetStatus(ImTextureStatus_OK);
            }
}

struct HeadlessLauncher {
    ImGuiContext* ctx;
    LauncherTheme theme;

    explicit HeadlessLauncher(const char* family, float width = 1280, float height = 800)
        : ctx(ImGui::CreateContext()), theme(launcher_theme_for_family(family)) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        launcher_ui_set_theme(&theme);
    }
    ~HeadlessLauncher() {
        launcher_ui_set_theme(nullptr);
        ImGui::DestroyContext(ctx);
    }
    HeadlessLauncher(const HeadlessLauncher&) = delete;
    HeadlessLauncher& operator=(const HeadlessLauncher&) = delete;

    // One whole launcher frame of `m`; its time in milliseconds.
    double frame(LauncherModel* m) {
        const auto t0 = std::chrono::steady_clock::now();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        draw_launcher_frame(m, theme, 1280);
        ImGui::Render();
        headless_serve_textures();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }

    // One frame drawing `draw()` inside a full-screen window, as the frame
    // holds a page; its time in milliseconds.
    template <typename Draw>
    double page_frame(Draw&& draw) {
        const auto t0 = std::chrono::steady_clock::now();
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##launcher", nullptr, ImGuiWindowFlags_NoDecoration);
        draw();
        ImGui::End();
        ImGui::Render();
        headless_serve_textures();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
};

// The median and the 99th percentile of frame times (sorts them).
struct FrameFigures {
    double p50, p99;
};
inline FrameFigures frame_figures(std::vector<double>& times) {
    if (times.empty()) return {0, 0};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[size_t(double(times.size() - 1) * 0.99)]};
}
