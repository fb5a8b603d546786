// The Controller page's panels drawn headless through the harness inside
// a full-size launcher window, over the capture fixture's binding files
// and virtual pads, with helpers that read back what a section drew.
#pragma once

#include <functional>
#include <string>

#include "capture_fixture.h"
#include "launcher/imgui_harness.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

class PageFixture : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        h_.reset(new ImguiHarness(ImVec2(1280, 900)));
    }
    void TearDown() override {
        h_.reset();
        CaptureFixture::TearDown();
    }
    ImguiHarness& h() { return *h_; }
    void window(const std::function<void()>& body) {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width_ > 0 ? width_ : size.x, size.y));
        ImGui::Begin("##launcher", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
    }
    // Two frames: a child that sizes itself to its contents shows them
    // from its second frame on.
    void panel() {
        for (int i = 0; i < 2; ++i) h().frame([this] { window([this] { draw_controller_config_panel(m(), theme_); }); });
    }
    // Clicks (or right-clicks) the item and runs the frames the click takes.
    void press(const char* label, int nth = 0, ImGuiMouseButton button = ImGuiMouseButton_Left) {
        const HarnessItem* it = h().find(label, nth);
        ASSERT_NE(it, nullptr) << label;
        h().click(it->centre(), button);
        h().frames_until_idle([this] { window([this] { draw_controller_config_panel(m(), theme_); }); });
        panel();
    }
    // A section child window ("cfg_src", ...) submitted items.
    bool section(const char* id) const {
        const std::string want = std::string("/") + id + "_";
        for (const HarnessItem& it : h_->items())
            if (it.window.find(want) != std::string::npos) return true;
        return false;
    }
    // The glyphs drawn inside a rectangle, as text without spaces.
    std::string text_in(const ImRect& r) const {
        std::string out;
        for (const ScrapedGlyph& g : h_->glyphs()) {
            if (!r.Contains(ImVec2(g.pos.x + 1, g.pos.y + 1))) continue;
            char buf[5] = {};
            ImTextCharToUtf8(buf, g.code);
            out += buf;
        }
        return out;
    }
    // The colour of the first glyph drawn inside the item.
    ImU32 text_colour(const HarnessItem* it) const {
        for (const ScrapedGlyph& g : h_->glyphs())
            if (it->rect.Contains(ImVec2(g.pos.x + 1, g.pos.y + 1))) return g.colour;
        return 0;
    }

    std::unique_ptr<ImguiHarness> h_;
    LauncherTheme theme_ = launcher_ui_theme();
    float width_ = 0;
};
