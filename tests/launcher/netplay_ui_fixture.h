// What the netplay page, chat and dialog tests share: a harness with one
// full-screen window to draw into, a model wired to the scripted lobby
// server, a moderation list in a temp folder, and glyphs placed in the
// process-wide emoji cache by hand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "held_port.h"
#include "imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/moderation.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher_test_util.h"
#include "netplay_ops_fake.h"

// The UTF-8 of one code point.
inline std::string utf8_of(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

// The two regional indicators of a flag, e.g. "FR".
inline std::string flag_sequence(const char* code) {
    return utf8_of(0x1F1E6 + uint32_t(code[0] - 'A')) + utf8_of(0x1F1E6 + uint32_t(code[1] - 'A'));
}

// A ready glyph for `sequence` in the process-wide cache, as if the font
// build had rendered it; its code point.
inline uint32_t cached_glyph(const std::string& sequence) {
    EmojiGlyphCache& c = emoji_glyph_cache();
    if (c.rendered_size <= 0) c.rendered_size = 18;
    auto found = c.index_of.find(sequence);
    if (found != c.index_of.end()) {
        c.entries[size_t(found->second)].ready = true;
        return uint32_t(c.entries[size_t(found->second)].code_point);
    }
    EmojiGlyphEntry e;
    e.key = sequence;
    e.code_point = EMOJI_GLYPH_FIRST + int32_t(c.entries.size());
    e.width = e.height = 1;
    e.pixels.assign(4, 0xFF);
    e.ready = true;
    c.index_of[sequence] = int32_t(c.entries.size());
    c.entries.push_back(e);
    return uint32_t(e.code_point);
}

class NetplayUi : public TempDirTest {
protected:
    ImguiHarness h{ImVec2(1280, 720)};
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    NetplayFake net;
    LauncherTheme theme = launcher_ui_theme();
    float width = 1280, height = 720;
    std::unique_ptr<TestAutoPorts> ports{new TestAutoPorts};

    void SetUp() override {
        TempDirTest::SetUp();
        moderation_load(dir_.c_str());
        net.with_all();
        m->netplay_available = 1;
        m->netplay_ops = &net.table;
        m->browse_mode = 2;
        m->selected_lobby = -1;
    }

    // One frame of `body` inside a window of the fixture's size; the fake's
    // frame script advances first.
    void draw(const std::function<void()>& body) {
        h.frame([&] { in_window(body); });
    }
    void settle(const std::function<void()>& body) {
        h.frames_until_idle([&] { in_window(body); });
        draw(body);
    }
    void click(const char* label, const std::function<void()>& body) {
        ASSERT_TRUE(h.click(label)) << label;
        settle(body);
    }
    void in_window(const std::function<void()>& body) {
        net.next_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, height));
        ImGui::Begin("##t", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
    }
    // Items whose window name contains `window` (popups are windows).
    const HarnessItem* find_in(const char* window, const char* label) const {
        for (const HarnessItem& it : h.items())
            if (it.window.find(window) != std::string::npos &&
                (it.label == label || it.label.rfind(std::string(label) + "##", 0) == 0))
                return &it;
        return nullptr;
    }
};
