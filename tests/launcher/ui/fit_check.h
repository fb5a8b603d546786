// What the layout tests check of a frame the harness drew: every labelled
// item wide enough for its text, and nothing past the right edge of a
// window that cannot scroll to it. Fonts the launcher ships, for real widths.
#pragma once

#include <cstdio>
#include <string>

#include "imgui_internal.h"
#include "launcher/imgui_harness.h"
#include "launcher/ui/launcher_ui.h"

inline bool fit_fonts_build(const LauncherTheme& theme) {
    return launcher_fonts_build(theme, ZEP_TEST_LATIN_FONT, ZEP_TEST_ASSETS "/fonts/NotoSansJP-Subset.ttf",
                                ZEP_TEST_ASSETS "/fonts/NotoSansSymbols2-Regular.ttf",
                                ZEP_TEST_ASSETS "/fonts/Symbola.ttf", 1.0f);
}

// The problems of the harness's last frame, one line each; empty when none.
// Measures inside a frame of its own (the fonts are bound there).
inline std::string fit_problems(ImguiHarness& h) {
    std::string out;
    const std::vector<HarnessItem> items = h.items();
    h.frame([&] {
        for (const HarnessItem& it : items) {
            const size_t cut = it.label.find("##");
            const std::string text = cut == std::string::npos ? it.label : it.label.substr(0, cut);
            const float box = it.rect.GetWidth();
            if (text.empty() || box <= 0) continue;
            char line[320];
            // Text too wide for a framed item starts at its left padding and
            // is cut at the right edge.
            const float need = ImGui::CalcTextSize(text.c_str()).x + ImGui::GetStyle().FramePadding.x;
            if (need > box) {
                std::snprintf(line, sizeof line, "'%s' needs %.0f px in a %.0f px box (window %s)\n", text.c_str(),
                              need, box, it.window.c_str());
                out += line;
            }
            ImGuiWindow* w = ImGui::FindWindowByName(it.window.c_str());
            if (!w || !w->WasActive) continue;
            const float right = w->Pos.x + w->Size.x;
            if (it.rect.Max.x > right + 0.5f && !w->ScrollbarX) {  // no scroll bar to reach it
                std::snprintf(line, sizeof line, "'%s' ends at x %.0f past its window's edge %.0f (window %s)\n",
                              text.c_str(), it.rect.Max.x, right, it.window.c_str());
                out += line;
            }
        }
    });
    return out;
}
