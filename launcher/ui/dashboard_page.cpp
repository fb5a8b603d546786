// The Dashboard page: the console's Dashboard panels laid out in one
// stacked column below 820 pixels, or a 400-wide game column beside the
// controller, Transfer Pak, identity and save panels.
#include <algorithm>

#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// Picks one of three page layouts each frame and draws the console's panels in it.
// draw_dashboard_page looks the panels up by id into a set of pointers, any of which may be null,
// then either stacks them or sets them in two columns. The layouts steer the panels through the
// shared dashboard_state: window_height is stored before any panel draws, while game_column and
// compact_saves are raised just around the draw that needs them and lowered after it.
struct DashPanels {
    const LauncherPanel* game;
    const LauncherPanel* controller;
    const LauncherPanel* save;
    const LauncherPanel* tpak;
    const LauncherPanel* identity;
};

void draw_panel(const LauncherPanel* p, LauncherModel* m, const LauncherTheme& theme) {
    if (p && p->draw) p->draw(m, theme);
}

void begin_clear_child(const char* id, const ImVec2& size, ImGuiChildFlags flags, ImGuiWindowFlags wflags = 0) {
    // The clear ChildBg stays pushed until end_clear_child, so child windows a panel opens inside
    // the column are clear too unless they push a colour of their own. Each begin needs its end,
    // whatever BeginChild returns.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(id, size, flags, wflags);
}

void end_clear_child() {
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Each of the optional right-column panels after a gap-high spacer.
void right_extras(const DashPanels& p, LauncherModel* m, const LauncherTheme& theme, float gap, bool with_save) {
    for (const LauncherPanel* x : {p.tpak, p.identity}) {
        if (!x) continue;
        ImGui::Dummy(ImVec2(0, gap));
        draw_panel(x, m, theme);
    }
    if (with_save && p.save) {
        ImGui::Dummy(ImVec2(0, gap));
        draw_panel(p.save, m, theme);
    }
}

void wide_with_save(const DashPanels& p, LauncherModel* m, const LauncherTheme& theme, float gap) {
    DashboardState& s = dashboard_state();
    const float avail_h = ImGui::GetContentRegionAvail().y;
    const int players = launcher_player_count(m);
    if (p.game) {
        // This column grows with its content, so the game panel has to size itself the same way
        // instead of filling the height.
        s.game_column = false;
        begin_clear_child("dash_l", ImVec2(400, 0), ImGuiChildFlags_AutoResizeY);
        draw_panel(p.game, m, theme);
        end_clear_child();
        // The right column hangs on the controller panel: with none, drawing ends after the game
        // column.
        if (!p.controller) return;
        ImGui::SameLine(0, gap);
    } else if (!p.controller) {
        return;
    }
    if (players <= 2) {
        begin_clear_child("dash_r", ImVec2(0, 0), ImGuiChildFlags_AutoResizeY);
        draw_panel(p.controller, m, theme);
        right_extras(p, m, theme, gap, true);
        end_clear_child();
        return;
    }
    // With three or more players the right column has a fixed height. The floor matters because
    // ImGui takes a child height of 0 as "fill the rest" and a negative one as an offset from the
    // bottom edge.
    begin_clear_child("dash_r", ImVec2(0, std::max(avail_h, 80.0f)), ImGuiChildFlags_None,
                      ImGuiWindowFlags_NoScrollbar);
    const float inner = ImGui::GetContentRegionAvail().y;
    // The controller rows scroll in their own child, leaving 300 pixels plus the gap for the
    // panels below: 700 inside with a gap of 10 gives 390.
    ImGui::BeginChild("dash_ctrl", ImVec2(0, std::max(100.0f, inner - 300.0f - gap)), ImGuiChildFlags_None);
    draw_panel(p.controller, m, theme);
    ImGui::EndChild();
    // The save panel is held back here so that compact_saves covers its draw alone.
    right_extras(p, m, theme, gap, false);
    if (p.save) {
        ImGui::Dummy(ImVec2(0, gap));
        s.compact_saves = true;
        draw_panel(p.save, m, theme);
        s.compact_saves = false;
    }
    end_clear_child();
}

void wide_without_save(const DashPanels& p, LauncherModel* m, const LauncherTheme& theme, float gap) {
    DashboardState& s = dashboard_state();
    if (p.game) {
        // The left child takes all the remaining height, and this flag makes draw_game_panel fill
        // it.
        s.game_column = true;
        begin_clear_child("dash_l", ImVec2(400, 0), ImGuiChildFlags_None);
        draw_panel(p.game, m, theme);
        end_clear_child();
        s.game_column = false;
        if (!p.controller) return;
        ImGui::SameLine(0, gap);
    } else if (!p.controller) {
        return;
    }
    begin_clear_child("dash_r", ImVec2(0, 0), ImGuiChildFlags_None);
    draw_panel(p.controller, m, theme);
    right_extras(p, m, theme, gap, false);
    end_clear_child();
}

void narrow(const DashPanels& p, LauncherModel* m, const LauncherTheme& theme) {
    dashboard_state().game_column = false;
    bool first = true;
    for (const LauncherPanel* x : {p.game, p.controller, p.tpak, p.identity, p.save}) {
        if (!x) continue;
        if (!first) ImGui::Spacing();
        first = false;
        draw_panel(x, m, theme);
    }
}

}  // namespace

void draw_dashboard_page(LauncherModel* m, const LauncherTheme& theme, int window_width) {
    DashboardState& s = dashboard_state();
    s.window_height = ImGui::GetWindowHeight();
    if (!m || !m->console || !m->console->dashboard_panels) return;
    const char* const* list = m->console->dashboard_panels;
    DashPanels p = {panel_find(list, "game", m), panel_find(list, "controller", m), panel_find(list, "save", m),
                    panel_find(list, "tpak", m), panel_find(list, "identity", m)};
    const float gap = theme.space[2];
    // A width of exactly 820 already gets two columns.
    if (window_width < 820)
        narrow(p, m, theme);
    else if (p.save)
        wide_with_save(p, m, theme, gap);
    else
        wide_without_save(p, m, theme, gap);
    s.compact_saves = false;
}
