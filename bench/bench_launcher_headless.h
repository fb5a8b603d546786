// A headless ImGui for the launcher benchmarks: a context with the
// launcher's theme published and no platform or renderer, and one timed
// launcher frame whose textures are served the way a renderer would.
#pragma once

#include <chrono>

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

    explicit HeadlessLauncher(const char* family) : ctx(ImGui::CreateContext()), theme(launcher_theme_for_family(family)) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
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
};
