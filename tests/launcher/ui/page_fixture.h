// A model built the way a port's visit builds it (launcher_model_init over
// a descriptor per console row) in a temp working directory, drawn through
// the headless harness inside a window of a chosen size.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "launcher/bindings/binds.h"
#include "launcher/imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_init.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_test_util.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_textures.h"
#include "launcher/ui/launcher_ui.h"

struct ConsoleRow {
    const char* id;
    const char* platform_name;
};
inline const ConsoleRow CONSOLE_ROWS[] = {
    {"snes", "SUPER NINTENDO"}, {"psx", "PLAYSTATION"},     {"n64", "NINTENDO 64"},
    {"genesis", "SEGA GENESIS"}, {"gba", "GAME BOY ADVANCE"}, {"nes", "NINTENDO ENTERTAINMENT SYSTEM"},
    {"gbc", "GAME BOY COLOR"},  {"gb", "GAME BOY"},          {"nds", "NINTENDO DS"},
    {"smsgg", "MASTER SYSTEM"}, {"vb", "VIRTUAL BOY"},
};

inline const char* platform_of(const char* id) {
    for (const ConsoleRow& r : CONSOLE_ROWS)
        if (!std::strcmp(r.id, id)) return r.platform_name;
    return nullptr;
}

class PageTest : public TempDirTest {
protected:
    ImguiHarness h{ImVec2(1280, 720)};
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    LauncherDescriptor d{};
    LauncherSettings s{};
    LauncherTheme theme = launcher_ui_theme();
    std::string old_cwd, config_file, bindings_file;
    GamepadInfo pads[8]{};
    int pad_count = 0;

    void SetUp() override {
        TempDirTest::SetUp();
        char cwd[1024];
        old_cwd = getcwd(cwd, sizeof cwd) ? cwd : "";
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        launcher_textures() = LauncherTextures{};
        dashboard_state() = DashboardState{};
        launcher_open_gamepads_set(nullptr, 0);
    }
    void TearDown() override {
        // No failed ImGui check (an unbalanced stack, a cursor moved past
        // the content without an item) in any frame the test drew.
        for (const HarnessCheck& c : h.checks()) ADD_FAILURE() << c.expr << " at " << c.file << ":" << c.line;
        launcher_open_gamepads_set(nullptr, 0);
        launcher_textures() = LauncherTextures{};
        if (!old_cwd.empty()) (void)chdir(old_cwd.c_str());
        TempDirTest::TearDown();
    }
    // Builds the model for a console row; `tweak` edits the descriptor first.
    void init(const char* console, const std::function<void(LauncherDescriptor&)>& tweak = nullptr) {
        d = LauncherDescriptor{};
        d.title = "Test Game";
        d.platform_name = platform_of(console);
        // Absolute, so the binding stores (kept by path) never see another
        // test's files.
        config_file = path("config.ini");
        bindings_file = path("keybinds.ini");
        d.config_path = config_file.c_str();
        d.bindings_path = bindings_file.c_str();
        if (tweak) tweak(d);
        launcher_model_init(m.get(), &s, &d, nullptr);
        binds_load_all(m.get(), d.config_path, d.bindings_path);
        ASSERT_NE(m->console, nullptr) << console;
        ASSERT_STREQ(m->console->id, console);
    }
    void add_pad(uint32_t instance, const char* name, const char* guid) {
        GamepadInfo& p = pads[pad_count++];
        p.instance = instance;
        std::snprintf(p.name, sizeof p.name, "%s", name);
        std::snprintf(p.guid, sizeof p.guid, "%s", guid);
        launcher_open_gamepads_set(pads, pad_count);
    }
    // Three frames of `body` inside a borderless window of `size`, no
    // padding, so the body's region is exactly that size (a child region
    // that sizes itself to its contents is hidden on its first frame).
    void draw(const std::function<void()>& body, ImVec2 size = ImVec2(1280, 720)) {
        for (int i = 0; i < 3; ++i) h.frame([&] { window(body, size); });  // nested ones settle in turn
    }
    // Id of an item submitted at the window's top level (or `path` below it).
    static ImGuiID page_id(const char* path) { return ImguiHarness::id_path((std::string("##page/") + path).c_str()); }
    void window(const std::function<void()>& body, ImVec2 size) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::PopStyleVar();
        body();
        ImGui::End();
    }
    // Clicks `label` and draws until the input is used up, then once more.
    void click(const char* label, const std::function<void()>& body, ImVec2 size = ImVec2(1280, 720), int nth = 0) {
        const HarnessItem* it = h.find(label, nth);
        ASSERT_NE(it, nullptr) << label << " / " << h.drawn_text();
        h.click(it->centre());
        h.frames_until_idle([&] { window(body, size); });
        draw(body, size);
    }
    // The first recorded item submitted inside a window whose name holds `part`.
    const HarnessItem* item_in(const char* part, const char* label) const {
        for (const HarnessItem& it : h.items())
            if (it.window.find(part) != std::string::npos &&
                (it.label == label || it.label.rfind(std::string(label) + "#", 0) == 0))
                return &it;
        return nullptr;
    }
    bool window_seen(const char* part) const {
        for (const HarnessItem& it : h.items())
            if (it.window.find(part) != std::string::npos) return true;
        return false;
    }
    ImGuiWindow* child(const char* part) const {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (ImGuiWindow* w : g.Windows)
            if (w->Active && std::strstr(w->Name, part)) return w;
        return nullptr;
    }
    // The colour of the first scraped glyph of `utf8` drawn as a run.
    ImU32 colour_of(const char* text) const {
        const std::vector<ScrapedGlyph>& g = h.glyphs();
        const size_t n = std::strlen(text);
        for (size_t i = 0; i + n <= g.size(); ++i) {
            bool ok = true;
            for (size_t k = 0; k < n && ok; ++k) ok = g[i + k].code == uint32_t(static_cast<unsigned char>(text[k]));
            if (ok) return g[i].colour;
        }
        return 0;
    }
    static ImU32 packed(const LauncherColor& c) {
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
    }
};
