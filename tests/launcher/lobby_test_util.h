// The fixture of the Lobby page tests: a model whose media is ready, the
// scripted netplay fake, a harness window as wide as a test asks, and
// helpers that draw the page, the sidebar or a dialog for some frames.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "host_table_fakes.h"
#include "imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "lobby_ops_fake.h"

// The working directory moved into a fresh temp folder while it lives, for
// tests whose screens write the network settings file (a relative path).
struct TempWorkingDir {
    std::string dir;
    char old[4096] = "";
    bool ok = false;
    TempWorkingDir() {
        char tmpl[] = "/tmp/zep_lobby_XXXXXX";
        if (!mkdtemp(tmpl) || !getcwd(old, sizeof old)) return;
        dir = tmpl;
        ok = chdir(dir.c_str()) == 0;
    }
    ~TempWorkingDir() {
        if (ok && chdir(old) == 0) std::system(("rm -rf '" + dir + "'").c_str());
    }
};

class LobbyFixture : public ::testing::Test {
protected:
    ImguiHarness h{ImVec2(1400, 900)};
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    ConsoleDescriptor console{};
    LobbyOpsFake f;
    LauncherTheme theme = launcher_ui_theme();
    float width = 1300;

    void SetUp() override {
        console.id = "snes";
        m->console = &console;
        m->title = "Test Title";
        m->media_noun = "ROM";
        m->netplay_available = 1;
        m->netplay_ops = &f.t;
        m->media_selected = 1;
        std::strcpy(m->media_path, "/games/test.sfc");
        std::strcpy(m->size_text, "1.00 MB (8 Mbit)");
        m->input_delay = 6;
        m->prediction = 10;
        m->rollback = 1;
        m->page = LAUNCHER_PAGE_LOBBY;
        m->lobby_page_primed = 1;
        f.with_all();
        *lobby_page_state() = LobbyPageState{};
    }
    void TearDown() override { *lobby_page_state() = LobbyPageState{}; }

    void psx() {
        console.id = "psx";
        m->disc.verdict = 1;
    }
    void not_ready() { m->media_selected = 0; }

    // One window of `width` pixels holding whatever `body` draws.
    void in_window(const std::function<void()>& body) {
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width + 2 * ImGui::GetStyle().WindowPadding.x, 860));
            ImGui::Begin("##launcher", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
            body();
            ImGui::End();
        });
    }
    void page(int frames = 1) {
        for (int i = 0; i < frames; ++i) in_window([&] { draw_lobby_page(m.get(), theme); });
    }
    void sidebar(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            in_window([&] {
                const ImVec2 at = ImGui::GetCursorScreenPos();
                draw_lobby_sidebar(m.get(), theme, at.x, at.y, width);
            });
    }
    void both(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            in_window([&] {
                ImGui::BeginChild("body", ImVec2(0, 700));
                draw_lobby_page(m.get(), theme);
                ImGui::EndChild();
                const ImVec2 at = ImGui::GetCursorScreenPos();
                draw_lobby_sidebar(m.get(), theme, at.x, at.y, width);
            });
    }
    // Runs queued input through `draw`, then one settling frame.
    void settle(const std::function<void()>& draw) {
        while (!h.idle()) draw();
        draw();
    }
    void click_page(const char* label, int nth = 0) {
        const HarnessItem* it = h.find(label, nth);
        ASSERT_NE(it, nullptr) << label;
        h.click(it->centre());
        settle([&] { page(); });
    }
    void click_sidebar(const char* label) {
        ASSERT_TRUE(h.click(label)) << label;
        settle([&] { sidebar(); });
    }
    bool shows(const char* text) const { return h.drew(text); }
    // The colour of the first glyph of the first drawn occurrence of `text`.
    ImU32 colour_of(const char* text) const {
        const std::string all = h.drawn_text();
        std::string needle;
        for (const char* p = text; *p; ++p)
            if (*p != ' ') needle += *p;
        const size_t at = all.find(needle);
        if (at == std::string::npos) return 0;
        // Count code points before `at` to index the glyph list.
        size_t cps = 0;
        for (size_t i = 0; i < at; ++i) cps += (static_cast<unsigned char>(all[i]) & 0xC0) != 0x80;
        return cps < h.glyphs().size() ? h.glyphs()[cps].colour : 0;
    }
    // The smallest item under the glyph `offset` code points after the
    // start of the drawn `text` (spaces ignored).
    const HarnessItem* item_under(const char* text, int offset) const {
        const std::string all = h.drawn_text();
        const size_t at = all.find(text);
        if (at == std::string::npos) return nullptr;
        size_t cps = 0;
        for (size_t i = 0; i < at; ++i) cps += (static_cast<unsigned char>(all[i]) & 0xC0) != 0x80;
        cps += size_t(offset);
        if (cps >= h.glyphs().size()) return nullptr;
        const ImVec2 p = h.glyphs()[cps].pos;
        const HarnessItem* best = nullptr;
        for (const HarnessItem& it : h.items()) {
            if (!it.rect.Contains(ImVec2(p.x + 1, p.y + 1))) continue;
            if (!best || it.rect.GetArea() < best->rect.GetArea()) best = &it;
        }
        return best;
    }
    static ImU32 packed(const LauncherColor& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }
};
