// Every labelled item fits its box, and nothing sticks out of a window
// that cannot scroll to it, on the snes, psx and n64 Dashboard, Settings
// and Controller pages at the default window size and at 800 x 600, drawn
// whole (header, page, footer) with the fonts the launcher ships.
#include <cstdio>
#include <string>

#include "imgui_internal.h"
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

std::string visible(const std::string& label) {
    const size_t cut = label.find("##");
    return cut == std::string::npos ? label : label.substr(0, cut);
}

class PageFit : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The atlas the launcher builds, so widths are the real ones.
        ASSERT_TRUE(launcher_fonts_build(theme, ZEP_TEST_LATIN_FONT, ZEP_TEST_ASSETS "/fonts/NotoSansJP-Subset.ttf",
                                         ZEP_TEST_ASSETS "/fonts/NotoSansSymbols2-Regular.ttf",
                                         ZEP_TEST_ASSETS "/fonts/Symbola.ttf", 1.0f));
    }
    void frames(const Layout& l, int n) {
        ImGui::GetIO().DisplaySize = ImVec2(l.w, l.h);
        for (int i = 0; i < n; ++i) h.frame([&] { draw_launcher_frame(m.get(), theme, int(l.w)); });
    }
    // The problems of the last frame, one line each.
    std::string problems() {
        std::string out;
        ImGuiContext& g = *ImGui::GetCurrentContext();
        h.frame([&] {
            for (const HarnessItem& it : h.items()) {
                const std::string text = visible(it.label);
                const float box = it.rect.GetWidth();
                if (!text.empty() && box > 0) {
                    // Text too wide for a framed item starts at its left padding
                    // and is cut at the right edge.
                    const float need = ImGui::CalcTextSize(text.c_str()).x + ImGui::GetStyle().FramePadding.x;
                    if (need > box) {
                        char line[256];
                        std::snprintf(line, sizeof line, "'%s' needs %.0f px in a %.0f px box (window %s)\n",
                                      text.c_str(), need, box, it.window.c_str());
                        out += line;
                    }
                }
                ImGuiWindow* w = ImGui::FindWindowByName(it.window.c_str());
                if (!w || !w->WasActive || it.rect.GetWidth() <= 0) continue;
                const float right = w->Pos.x + w->Size.x;
                if (it.rect.Max.x > right + 0.5f && w->ScrollMax.x <= 0 && !text.empty()) {
                    char line[256];
                    std::snprintf(line, sizeof line, "'%s' ends at x %.0f past its window's edge %.0f (window %s)\n",
                                  text.c_str(), it.rect.Max.x, right, it.window.c_str());
                    out += line;
                }
            }
        });
        (void)g;
        return out;
    }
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

}  // namespace
