// The panel registry and its predicates, asset paths, the shared widgets
// drawn through the headless harness, and the picked-path completions.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// A model and its console record kept side by side. The constructor points the model at the member
// of the same box, so a box has to stay where it was built: a moved one would leave the model
// pointing into the old box.
struct ModelBox {
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    ConsoleDescriptor console{};
    ModelBox() { m->console = &console; }
    // The arrow goes through to the model, so `m->players` is a model field while `m.console` is
    // the record beside it. The tests below mix the two forms on purpose.
    LauncherModel* operator->() { return m.get(); }
    LauncherModel* get() { return m.get(); }
};

// ---- registry ------------------------------------------------------------

TEST(PanelRegistry, RowsInOrderWithTheirPagesAndColumns) {
    // The expected table in registry order. `predicate` says only whether the row carries a
    // visibility function, not what that function answers.
    struct Row {
        const char* id;
        int page, column;
        bool predicate;
    } want[] = {
        {"game", 0, 0, false},   {"controller", 0, 1, false}, {"identity", 0, 1, true}, {"save", 0, 2, true},
        {"tpak", 0, 1, true},    {"video", 1, 0, false},      {"audio", 1, 1, false},   {"input", 1, 1, true},
        {"system", 1, 1, true},  {"solar", 1, 1, true},       {"hotkeys", 1, 2, false}, {"controller_config", 2, 2, false},
    };
    const LauncherPanel* t = launcher_panel_table();
    size_t n = 0;
    // A row with a null id ends the table. The bound check comes before `want[n]` is read, so a
    // row too many stops the test instead of reading past the expected rows.
    for (; t[n].id; ++n) {
        ASSERT_LT(n, std::size(want));
        EXPECT_STREQ(t[n].id, want[n].id);
        EXPECT_EQ(t[n].page, want[n].page) << want[n].id;
        EXPECT_EQ(t[n].column, want[n].column) << want[n].id;
        EXPECT_EQ(t[n].visible != nullptr, want[n].predicate) << want[n].id;
        EXPECT_NE(t[n].draw, nullptr) << want[n].id;
        // Lookup has to hand back the address of the table's own row, not an equal copy.
        EXPECT_EQ(launcher_panel_lookup(want[n].id), &t[n]);
    }
    // The loop catches a table that is too long; this catches one that ends early.
    EXPECT_EQ(n, std::size(want));
    EXPECT_EQ(launcher_panel_lookup(nullptr), nullptr);
    // Ids are matched with their case, so "Game" finds nothing although "game" is registered.
    EXPECT_EQ(launcher_panel_lookup("Game"), nullptr);
    EXPECT_STREQ(launcher_ui_backend_name(), "Dear ImGui");
}

TEST(PanelRegistry, FindNeedsTheListTheRowAndThePredicate) {
    ModelBox m;
    const char* dashboard[] = {"game", "controller", "save", "ghost", nullptr};
    const char* controller_page[] = {"controller", nullptr};
    const char* empty[] = {nullptr};
    // A null `want` means no panel may come back. For the save panel, mode 1 depends on a battery
    // save being present, mode 2 shows without one, and mode 0 stays hidden even with one.
    struct Case {
        const char* const* list;
        const char* id;
        int save_mode;
        bool battery;
        const char* want;
    } cases[] = {
        {dashboard, "game", 0, false, "game"},
        {dashboard, "video", 0, false, nullptr},                  // not listed
        {dashboard, "ghost", 0, false, nullptr},                  // listed, not registered
        {controller_page, "controller_config", 0, false, nullptr},  // the Controller list lacks it
        {dashboard, "save", 1, false, nullptr},                   // battery mode, no battery save
        {dashboard, "save", 1, true, "save"},
        {dashboard, "save", 2, false, "save"},
        {dashboard, "save", 0, true, nullptr},
        {empty, "game", 0, false, nullptr},
        {nullptr, "game", 0, false, nullptr},
        {dashboard, nullptr, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        // Both inputs are written for each case, so the single shared model carries nothing over
        // from the case before.
        m.console.save_panel = c.save_mode;
        m->battery_save_present = c.battery;
        const LauncherPanel* p = panel_find(c.list, c.id, m.get());
        if (c.want) {
            // Fatal, because the next line reads through the pointer.
            ASSERT_NE(p, nullptr) << c.id;
            EXPECT_STREQ(p->id, c.want);
        } else {
            EXPECT_EQ(p, nullptr) << (c.id ? c.id : "(null)");
        }
    }
}

TEST(PanelRegistry, Predicates) {
    ModelBox m;
    const char* psx = "psx";
    // The setters capture nothing, so they convert to plain function pointers. They take the whole
    // box because some conditions lie in the model and others in the console record. The three
    // tpak rows drop one condition at a time: the grid flag, then the chosen pak, then nothing; in
    // the last row the pak sits in the second slot and still counts.
    struct Case {
        const char* what;
        void (*set)(ModelBox&);
        int (*pred)(const LauncherModel*);
        int want;
    } cases[] = {
        {"solar off", [](ModelBox&) {}, panel_visible_solar, 0},
        {"solar on", [](ModelBox& b) { b->solar_offered = 1; }, panel_visible_solar, 1},
        {"identity off", [](ModelBox&) {}, panel_visible_identity, 0},
        {"identity on", [](ModelBox& b) { b->console_nickname_offered = 1; }, panel_visible_identity, 1},
        {"save memory cards", [](ModelBox& b) { b.console.save_panel = 2; }, panel_visible_save, 1},
        {"save none", [](ModelBox& b) { b->battery_save_present = 1; }, panel_visible_save, 0},
        {"input two pads", [](ModelBox& b) { b->players = 2; }, panel_visible_input, 0},
        {"tpak without the grid flag", [](ModelBox& b) { b.console.pak_support = 1; b->players = 2; b->settings.pak_kind[0] = 1; },
         panel_visible_tpak, 0},
        {"tpak grid, no pak chosen", [](ModelBox& b) { b->controller_paks_offered = 1; b.console.pak_support = 1; b->players = 2; },
         panel_visible_tpak, 0},
        {"tpak grid, a Transfer Pak", [](ModelBox& b) { b->controller_paks_offered = 1; b.console.pak_support = 1; b->players = 2; b->settings.pak_kind[1] = 1; },
         panel_visible_tpak, 1},
    };
    for (const Case& c : cases) {
        // A new box per case: the setters only add values, so a reused model would keep the flags
        // of earlier cases.
        ModelBox fresh;
        c.set(fresh);
        // Compared as truth values, so a predicate is free to answer with a nonzero number other
        // than 1.
        EXPECT_EQ(c.pred(fresh.get()) != 0, c.want != 0) << c.what;
    }
    // Multitap: a PSX console with more than two players.
    m.console.id = psx;
    // The same predicate refused two players above; the console id and the count of 4 together
    // make it answer yes.
    m->players = 4;
    EXPECT_TRUE(panel_visible_input(m.get()));
    for (auto pred : {panel_visible_save, panel_visible_solar, panel_visible_identity, panel_visible_tpak,
                      panel_visible_system, panel_visible_input})
        EXPECT_EQ(pred(nullptr), 0);
    EXPECT_FALSE(launcher_panel_visible(nullptr, m.get()));
    // A row without a predicate is visible with no model at all, since there is nothing to ask.
    EXPECT_TRUE(launcher_panel_visible(launcher_panel_lookup("game"), nullptr));
    int kinds = 0;
    const LauncherPakKind* k = launcher_pak_kinds(&kinds);
    // Fatal, because both entries are read by index below. Index 1 is also the value the tpak case
    // stored in `pak_kind`.
    ASSERT_EQ(kinds, 2);
    EXPECT_STREQ(k[0].label, "None");
    EXPECT_EQ(k[0].body, nullptr);
    EXPECT_STREQ(k[1].label, "Transfer Pak");
    EXPECT_NE(k[1].body, nullptr);
}

TEST(AssetPath, RelativeGoesBesideTheProgramAbsolutePasses) {
    // The result may be null, and a `std::string` cannot be built from null, hence the empty
    // fallback and the fatal check. The raw pointer is kept for the last two cases, which expect
    // the folder exactly as SDL gives it.
    const char* b = SDL_GetBasePath();
    std::string base = b ? b : "";
    ASSERT_FALSE(base.empty());
    if (base.back() != '/') base += '/';
    // Backslashes become slashes in relative and drive paths alike. A drive path needs a letter, a
    // colon and a separator: "c:/x" passes through, while "C:" and "1:/x" are treated as relative
    // names and get the base in front.
    struct Case {
        const char* in;
        std::string want;
    } cases[] = {
        {"assets/img/pad.tga", base + "assets/img/pad.tga"},
        {"assets\\fonts\\a.ttf", base + "assets/fonts/a.ttf"},
        {"/usr/share/x.png", "/usr/share/x.png"},
        {"C:\\games\\x.png", "C:/games/x.png"},
        {"c:/x", "c:/x"},
        {"C:", base + "C:"},        // too short to be a drive path
        {"1:/x", base + "1:/x"},    // not a drive letter
        {nullptr, b},  // the folder alone
        {"", b},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_asset_path(c.in), c.want) << (c.in ? c.in : "(null)");
}

// ---- widgets through the harness ----------------------------------------

class Widgets : public ::testing::Test {
protected:
    ImguiHarness h;
    // Runs one frame with a single undecorated window of fixed place and size, so widget sizes and
    // cursor positions do not depend on earlier frames. Tests read variables set by the body as
    // soon as this returns.
    void in_window(const std::function<void()>& body) {
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 600));
            ImGui::Begin("##w", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
        });
    }
    // Reads the sequence length from the lead byte: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14,
    // so three. A stray continuation byte gets length 0 and fails. Overlong forms are not looked
    // for; the point is to notice a character cut in half.
    static bool valid_utf8(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (!n || i + n > s.size()) return false;
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
            i += n;
        }
        return true;
    }
};

TEST_F(Widgets, EllipsizeFrontCutsWholeCharactersFromTheFront) {
    const std::string text = "/home/zoë/Spiele/Ünïcödé/ßpiel-ñame.sfc";
    in_window([&] {
        // Widths are given in multiples of one measured letter, so the cases follow the font in
        // use.
        const float ch = ImGui::CalcTextSize("a").x;
        // `width` is the room in pixels and `size` the buffer in bytes; they limit the result
        // independently. 1e6 is wide enough for the whole text, so there only the buffer can cut
        // it.
        struct Case {
            float width;
            size_t size;
        } cases[] = {{ch * 10, 384}, {ch * 14, 384}, {ch * 3, 384}, {ch * 10, 8}, {0, 384}, {1e6f, 384}, {1e6f, 6}};
        for (const Case& c : cases) {
            char out[384];
            // With the buffer filled, only a terminator written by the call can end the string;
            // leftover zeros cannot stand in for it.
            std::memset(out, 'x', sizeof out);
            ellipsize_front(text.c_str(), out, c.size, c.width);
            const std::string got = out;
            ASSERT_LT(got.size(), c.size);
            EXPECT_TRUE(valid_utf8(got)) << got;
            if (c.width >= 1e6f && c.size > text.size()) {
                EXPECT_EQ(got, text);
                continue;
            }
            if (c.width >= 1e6f) continue;  // fits but the buffer is small: a cut prefix
            // The three bytes are the UTF-8 form of the ellipsis. Searching backwards from
            // position 0 can match only at the start, which makes this a prefix test.
            ASSERT_EQ(got.rfind("\xE2\x80\xA6", 0), 0u) << got;
            if (c.size < 384) continue;  // a short buffer keeps the front of the fitted text
            const std::string tail = got.substr(3);
            ASSERT_TRUE(text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0);
            if (c.size < 384) continue;
            // The ellipsis alone is allowed to be wider than the room, as with width 0. Longer
            // results must fit, with a small allowance for float rounding.
            if (got != "\xE2\x80\xA6") {
                EXPECT_LE(ImGui::CalcTextSize(got.c_str()).x, c.width + 0.01f);
            }
            // One more character from the front would not fit.
            if (!tail.empty() && tail.size() < text.size()) {
                // Starts at the last byte that was cut away and steps back over continuation bytes
                // to the lead byte. If the tail begins after "ë" (C3 AB), this starts on AB and
                // moves to C3, so a whole character is put back.
                size_t start = text.size() - tail.size() - 1;
                while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
                const std::string longer = "\xE2\x80\xA6" + text.substr(start);
                EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, c.width) << got;
            }
        }
        // Exactly the three bytes of the ellipsis and a terminator.
        char small[4];
        ellipsize_front("ab", small, sizeof small, 0);
        EXPECT_STREQ(small, "\xE2\x80\xA6");
        ellipsize_front(nullptr, small, sizeof small, 100);
        EXPECT_STREQ(small, "");
        ellipsize_front("\xC3\xBC", small, 2, 1e6f);  // "ü" does not fit in one byte
        EXPECT_STREQ(small, "");
    });
}

TEST_F(Widgets, ImageFitKeepsTheAspect) {
    // The smaller of the two scales wins. 64x32 in 44x33 gives 44/64 = 0.6875 against 33/32, so
    // 44x22; 32x64 gives 33/64, so 16.5x33. Small images are enlarged, as 10x10 to 30x30. Texture
    // 0 or a size of zero or less takes up the whole box.
    struct Case {
        unsigned tex;
        int tw, th;
        float bw, bh, want_w, want_h;
    } cases[] = {
        {7, 64, 32, 44, 33, 44, 22}, {7, 32, 64, 44, 33, 16.5f, 33}, {7, 10, 10, 30, 30, 30, 30},
        {0, 64, 32, 44, 33, 44, 33}, {7, 0, 32, 44, 33, 44, 33},     {7, 64, -1, 44, 33, 44, 33},
    };
    for (const Case& c : cases) {
        ImVec2 got;
        in_window([&] {
            draw_image_fit(c.tex, c.tw, c.th, c.bw, c.bh);
            // This describes the item submitted last, so it has to be read inside the frame,
            // straight after the draw.
            got = ImGui::GetItemRectSize();
        });
        EXPECT_FLOAT_EQ(got.x, c.want_w) << c.tw << "x" << c.th;
        EXPECT_FLOAT_EQ(got.y, c.want_h) << c.tw << "x" << c.th;
    }
}

TEST_F(Widgets, SidebarButtonAnswersOnlyWhenEnabled) {
    int enabled_hits = 0, disabled_hits = 0;
    auto draw = [&] {
        in_window([&] {
            if (draw_sidebar_button("##play", "PLAY", true, true, ImVec2(200, 56))) ++enabled_hits;
            if (draw_sidebar_button("##quit", "QUIT", false, false, ImVec2(200, 56))) ++disabled_hits;
        });
    };
    // The items can be looked up only once a frame has submitted them.
    draw();
    const HarnessItem* play = h.find("##play");
    const HarnessItem* quit = h.find("##quit");
    ASSERT_NE(play, nullptr);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(play->rect.GetWidth(), 200.0f);
    EXPECT_EQ(play->rect.GetHeight(), 56.0f);
    EXPECT_TRUE(quit->disabled());
    EXPECT_TRUE(h.drew("PLAY")) << h.drawn_text();
    h.click(play->centre());
    h.click(quit->centre());
    // The counters move only while the buttons are being drawn, so the clicks need frames after
    // them. Eight frames also show that one click counts once and not once per frame.
    for (int i = 0; i < 8; ++i) draw();
    EXPECT_EQ(enabled_hits, 1);
    EXPECT_EQ(disabled_hits, 0);
}

TEST_F(Widgets, HeaderAndGlyphTakeTheirPlace) {
    LauncherTheme t = launcher_ui_theme();
    in_window([&] {
        const float y0 = ImGui::GetCursorPosY();
        draw_section_header("ROM PATCH");
        EXPECT_GT(ImGui::GetCursorPosY(), y0 + ImGui::GetTextLineHeight() - 0.5f);
        // Inside this body the name hides the harness member; after the closing brace `h` is the
        // harness again.
        const float h = ImGui::GetTextLineHeight();
        draw_verdict_glyph(true, t);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, h);
        draw_verdict_glyph(false, t);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, h);
    });
    // Spaces leave no glyph in the scraped text, so the title is looked for without its space.
    EXPECT_TRUE(h.drew("ROMPATCH"));
    // The header is drawn in the brand colour.
    bool brand = false;
    for (const ScrapedGlyph& g : h.glyphs())
        if (g.code == 'R') brand = g.colour == ImGui::ColorConvertFloat4ToU32(ImVec4(t.brand.r, t.brand.g, t.brand.b, t.brand.a));
    EXPECT_TRUE(brand);
}

// ---- picked-path completions ---------------------------------------------

TEST(PickedPaths, CancelKeepsEverythingAPathLandsOnTheCapturedTarget) {
    ModelBox a, b;
    LauncherDescriptor d{};
    d.rom_patch = 1;
    a->descriptor = &d;
    b->descriptor = &d;
    std::snprintf(a->job_message, sizeof a->job_message, "%s", "Choose a toolchain zip");
    // Both completions exist before either runs, and their calls are interleaved below, so a
    // target kept in shared state would show up as a path in the wrong model.
    PickerCompletion zip = picked_path_completion(a.get(), PICKED_TOOLCHAIN_ZIP);
    PickerCompletion patch = picked_path_completion(b.get(), PICKED_ROM_PATCH);
    zip(nullptr);
    patch(nullptr);
    EXPECT_STREQ(a->toolchain_zip, "");
    EXPECT_STREQ(a->job_message, "Choose a toolchain zip");
    EXPECT_STREQ(b->settings.rom_patch_path, "");
    // 3 + 600 + 4 = 607 characters go in; 511 are kept, leaving the last byte of the field for the
    // terminator. A path that arrives also clears the job message, which the cancel above left
    // alone.
    const std::string long_zip = "/t/" + std::string(600, 'z') + ".zip";
    zip(long_zip.c_str());
    EXPECT_EQ(std::strlen(a->toolchain_zip), 511u);
    EXPECT_STREQ(a->job_message, "");
    patch("/p/fix.ips");
    EXPECT_STREQ(b->settings.rom_patch_path, "/p/fix.ips");
    EXPECT_STREQ(a->settings.rom_patch_path, "");  // only the captured model
    PickerCompletion orphan = picked_path_completion(nullptr, PICKED_ROM);
    orphan("/x.sfc");  // no model: nothing to do, no crash
}

}  // namespace
