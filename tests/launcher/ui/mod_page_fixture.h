// One page-drawing function framed in a full-display window "page", with
// the draw, settle and click steps the Mods page tests share.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "launcher/imgui_harness.h"
#include "launcher/ui/launcher_pages.h"

class PageDriver {
public:
    PageDriver(ImguiHarness& h, std::function<void()> contents) : h_(h), contents_(std::move(contents)) {}
    void body() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page");
        contents_();
        ImGui::End();
    }
    void draw() {
        h_.frame([this] { body(); });
    }
    // Frames until the queued input is used up, then one more.
    void settle() {
        h_.frames_until_idle([this] { body(); });
        draw();
    }
    // Draws, clicks the nth item labelled so, and settles.
    void click(const char* label, int nth = 0) {
        draw();
        const HarnessItem* it = h_.find(label, nth);
        ASSERT_NE(it, nullptr) << label << " in " << h_.drawn_text();
        h_.click(it->centre());
        settle();
    }

private:
    ImguiHarness& h_;
    std::function<void()> contents_;
};

// The Mods page's body: one of its two views.
inline void draw_mods_view(LauncherModel* m, const LauncherTheme& theme, bool packages) {
    if (packages)
        draw_mod_packages(m, theme);
    else
        draw_mod_features(m, theme);
}
