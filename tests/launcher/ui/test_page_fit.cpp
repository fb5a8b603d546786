// Every labelled item fits its box, and nothing sticks out of a window
// that cannot scroll to it, on the snes, psx and n64 Dashboard, Settings
// and Controller pages, a six-seat lobby with spectators and the lobby
// browser, at the default window size and at 800 x 600, drawn whole
// (header, page, footer) with the fonts the launcher ships.
#include <cstdio>
#include <string>

#include "fit_check.h"
#include "imgui_internal.h"
#include "launcher/lobby_demo_fake.h"
#include "launcher/lobby_test_util.h"
#include "launcher/netplay_ops_fake.h"
#include "launcher/netplay_ui_fixture.h"
#include "launcher/ui/launcher_pages.h"
#include "page_fixture.h"

namespace {

struct Layout {
    float w, h;
};
const Layout k_layouts[] = {
    {1100, 880},  // the window's default size
    {800, 600},   // the smallest the launcher is meant for
};
const char* const k_consoles[] = {"snes", "psx", "n64"};
const struct {
    LauncherPage page;
    const char* name;
} k_pages[] = {
    {LAUNCHER_PAGE_DASHBOARD, "dashboard"},
    {LAUNCHER_PAGE_SETTINGS, "settings"},
    {LAUNCHER_PAGE_CONTROLLER, "controller"},
};

class PageFit : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The atlas the launcher builds, so widths are the real ones.
        ASSERT_TRUE(fit_fonts_build(theme));
    }
    void frames(const Layout& l, int n) {
        ImGui::GetIO().DisplaySize = ImVec2(l.w, l.h);
        for (int i = 0; i < n; ++i) h.frame([&] { draw_launcher_frame(m.get(), theme, int(l.w)); });
    }
    std::string problems() { return fit_problems(h); }
};

TEST_F(PageFit, LabelsFitTheirBoxesOnEveryPage) {
    for (const char* console : k_consoles)
        for (const Layout& l : k_layouts)
            for (const auto& p : k_pages) {
                init(console);
                m->page = p.page;
                frames(l, 3);
                SCOPED_TRACE(std::string(console) + " " + p.name + " " + std::to_string(int(l.w)) + "x" +
                             std::to_string(int(l.h)));
                EXPECT_EQ(problems(), "");
            }
}

// Two memory cards side by side end where the panels above them end.
TEST_F(PageFit, MemoryCardsFillTheirRow) {
    for (const Layout& l : k_layouts) {
        init("psx");
        m->page = LAUNCHER_PAGE_DASHBOARD;
        frames(l, 4);
        ImGuiWindow* card = child("/mcc1_");
        ImGuiWindow* first = child("/mcc0_");
        ASSERT_TRUE(card && first) << l.w;
        ImGuiWindow* column = card->ParentWindow;
        ASSERT_NE(column, nullptr);
        SCOPED_TRACE(int(l.w));
        if (card->Pos.y == first->Pos.y)  // side by side
            EXPECT_NEAR(card->Pos.x + card->Size.x, column->WorkRect.Max.x, 1.0f);
        else
            EXPECT_LE(card->Pos.x + card->Size.x, column->WorkRect.Max.x + 1.0f);
    }
}

// The lobby as the demo's "wide" kind: six seats, four spectator seats.
class LobbyFit : public LobbyFixture {};

TEST_F(LobbyFit, WideLobbyFits) {
    ASSERT_TRUE(fit_fonts_build(theme));
    lobby_demo_setup(f, "wide");
    for (const Layout& l : k_layouts) {
        ImGui::GetIO().DisplaySize = ImVec2(l.w, l.h);
        for (int i = 0; i < 4; ++i) h.frame([&] { draw_launcher_frame(m.get(), theme, int(l.w)); });
        ASSERT_TRUE(h.drew("Dee")) << h.drawn_text();
        EXPECT_EQ(fit_problems(h), "") << int(l.w);
    }
}

// The browser with the demo's five lobbies.
class BrowserFit : public NetplayUi {};

TEST_F(BrowserFit, LobbyListFits) {
    ASSERT_TRUE(fit_fonts_build(theme));
    ConsoleDescriptor console{};
    console.id = "snes";
    m->console = &console;
    m->title = "Test Title";
    m->page = LAUNCHER_PAGE_LOBBY_BROWSER;
    net.connected = net.ready = 1;
    const char* names[] = {"Friday Night Kart", "Chill co-op", "Ranked practice", "", "Speedrun route"};
    for (int i = 0; i < 5; ++i) net.lobbies.push_back(fake_lobby("lobby-" + std::to_string(i), names[i], 1 + i % 3, 4));
    for (const Layout& l : k_layouts) {
        ImGui::GetIO().DisplaySize = ImVec2(l.w, l.h);
        for (int i = 0; i < 4; ++i)
            h.frame([&] {
                net.next_frame();
                draw_launcher_frame(m.get(), theme, int(l.w));
            });
        ASSERT_TRUE(h.drew("Speedrun route")) << h.drawn_text();
        EXPECT_EQ(fit_problems(h), "") << int(l.w);
    }
}

// A font that cannot be loaded is named once, with what draws instead;
// rebuilding the atlas (a scale change) does not say it again.
TEST(FontWarning, MissingFontNamedOnce) {
    ImguiHarness h;
    const LauncherTheme theme = launcher_ui_theme();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(launcher_fonts_build(theme, "/nonexistent/latin.ttf", "/nonexistent/jp.ttf", "/nonexistent/sym.ttf",
                                         "/nonexistent/emoji.ttf", 1.0f + float(i)));
    const std::string err = testing::internal::GetCapturedStderr();
    struct Want {
        const char* line;
    } wants[] = {
        {"[vui] font /nonexistent/latin.ttf could not be loaded; using Dear ImGui's built-in font\n"},
        {"[vui] font /nonexistent/jp.ttf could not be loaded; Japanese text shows as '?'\n"},
        {"[vui] font /nonexistent/sym.ttf could not be loaded; symbols the other fonts lack show as '?'\n"},
        {"[vui] font /nonexistent/emoji.ttf could not be loaded; emoji the other fonts lack show as '?'\n"},
    };
    for (const Want& w : wants) {
        const size_t at = err.find(w.line);
        EXPECT_NE(at, std::string::npos) << w.line << err;
        if (at != std::string::npos) {
            EXPECT_EQ(err.find(w.line, at + 1), std::string::npos) << w.line;
        }
    }
}

// The fonts the build places serve the glyphs the pages draw beyond Latin:
// punctuation, the Automatch bolt, the check mark, and Japanese text.
TEST(FitFonts, ServeThePagesGlyphs) {
    ImguiHarness h;
    const LauncherTheme theme = launcher_ui_theme();
    ASSERT_TRUE(fit_fonts_build(theme));
    h.frame([&] {
        ImFont* font = ImGui::GetFont();
        ASSERT_NE(font, nullptr);
        const struct {
            ImWchar code;
            const char* what;
        } glyphs[] = {
            {0x2026, "ellipsis"},       {0x2014, "em dash"},  {0x26A1, "Automatch bolt"}, {0x2713, "check mark"},
            {0x3042, "hiragana a"},     {0x30AB, "katakana ka"}, {0x6F22, "kanji kan"},
        };
        for (const auto& g : glyphs) EXPECT_TRUE(font->IsGlyphInFont(g.code)) << g.what;
    });
}

}  // namespace
