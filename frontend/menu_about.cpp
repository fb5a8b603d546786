// The About window of the Dear ImGui menu: why the port exists, who made it
// and where its source lives. Links open through the menu's browser hook.
#include "frontend/menu_host.h"
#include "frontend/menu_items.h"
#include "frontend/menu_texts.h"
#include "imgui.h"

namespace {
constexpr const char* k_about_family =
    "This port is dedicated to our families, who put up with many late nights spent "
    "counting cycles and staring at tile maps, and who still asked how it was going.";
constexpr const char* k_about_community =
    "It is also for everyone who kept this game alive for decades: the players, the "
    "speedrunners and the people who documented the console so that others could learn.";

ImVec4 v4(OverlayColor c) { return ImVec4(c.r, c.g, c.b, c.a); }

// TextLink is true in the frame of the click. The address is both the visible text and the ImGui
// ID, so two links in this window need different addresses.
void link(const char* url) {
    if (ImGui::TextLink(url)) menu_open_address(url);
}
}  // namespace

void menu_host_about_window(int* about_open) {
    if (!about_open || !ImGui::GetCurrentContext()) return;
    OverlayTheme t;
    runtime_overlay_theme(&t, nullptr);
    const ImGuiIO& io = ImGui::GetIO();
    // The 0.5 pivot puts the window's centre, not its corner, on the middle of the display.
    // ImGuiCond_Always repeats this each frame, so the window follows a resize.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // Fixed width, height from the content.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(520.0f, 1.0e6f));
    // Requested each frame, which keeps the window in front of the settings menu drawn before it.
    ImGui::SetNextWindowFocus();
    // Pushed before Begin, which reads the window's padding, rounding, border and background. The
    // pops at the end count 4 variables and 9 colours, so a push added here needs its count raised
    // there.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, t.rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(1.5f * t.pad, 1.5f * t.pad));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(t.gap, t.pad_small));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, v4(t.panel_bg));
    ImGui::PushStyleColor(ImGuiCol_Border, v4(t.accent));
    ImGui::PushStyleColor(ImGuiCol_Separator, v4(t.border));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, v4(t.text_dim));
    ImGui::PushStyleColor(ImGuiCol_TextLink, v4(t.accent));
    ImGui::PushStyleColor(ImGuiCol_Button, v4(t.button));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(t.header));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(t.active));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("##zep-about", nullptr, flags)) {
        ImGui::TextColored(v4(t.accent), "About");
        ImGui::Separator();
        ImGui::TextWrapped("%s", k_about_family);
        ImGui::TextWrapped("%s", k_about_community);
        ImGui::TextUnformatted(k_menu_author_label);
        ImGui::SameLine();
        link(k_menu_author_url);
        ImGui::TextDisabled("Source:");
        ImGui::SameLine();
        link(k_menu_source_url);
        ImGui::Separator();
        ImGui::TextDisabled("Esc/B  Close");
        ImGui::SameLine();
        // The label plus one pad on each side. With a label of 40 and a pad of 12 the button is 64
        // wide; the window padding is 18, so it starts at 520 - 18 - 64 = 438.
        const float bw = ImGui::CalcTextSize("Close").x + 2.0f * t.pad;
        const float x = ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x - bw;
        // Moves to the right only, so the button cannot slide back over the hint on the same line.
        if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
        if (ImGui::Button("Close", ImVec2(bw, 0.0f))) *about_open = 0;
    }
    // ImGui requires End even when Begin returned false, so it stands outside the block.
    ImGui::End();
    ImGui::PopStyleColor(9);
    ImGui::PopStyleVar(4);
}
