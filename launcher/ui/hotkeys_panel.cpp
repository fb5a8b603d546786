// The Settings page's "hotkeys" panel (the port's hotkey actions with
// their capture buttons) and its "input" panel (multitap and stylus).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws two settings panels, one listing hotkeys with capture buttons and one with input switches.
// launcher_hotkey_mask decides which actions exist for the current port, and draw_hotkeys_panel
// lays out a cell for each set bit. Both panels hold no state of their own: they read the model
// every frame and pass a click on to the launcher's capture or toggle calls.
const char* T(const char* s) { return launcher_text(s); }

// Action i is bit i of the 32-bit mask and also the index into hotkey_labels, so this count must
// fit both.
constexpr int HOTKEY_ACTIONS = 18;

}  // namespace

uint32_t launcher_hotkey_mask(const LauncherModel* m) {
    if (!m) return 0;
    uint32_t mask = console_hotkey_mask(m->console);
    // 0x3800 is bits 11, 12 and 13, so three actions appear together; the launcher hotkey is bit
    // 16. Both add to the console's own set and never remove from it.
    if (m->solar_offered) mask |= 0x3800u;
    if (m->open_launcher_hotkey) mask |= 1u << 16;
    return mask;
}

int hotkey_columns(float available) {
    // One column per full 280 pixels, held between 1 and 3: 500 gives 1, 600 gives 2 and 1200
    // would give 4 but stops at 3.
    const int n = int(available / 280.0f);
    return n < 1 ? 1 : n > 3 ? 3 : n;
}

void draw_hotkeys_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    ImGui::BeginChild("hotkeys", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    draw_section_header(T("HOTKEYS"));
    const uint32_t mask = launcher_hotkey_mask(m);
    float widest = 0;
    // Only offered actions are measured, so a long name that is not shown does not widen the
    // columns.
    for (int i = 0; i < HOTKEY_ACTIONS; ++i)
        if (mask & (1u << i)) widest = std::max(widest, ImGui::CalcTextSize(T(launcher_hotkey_name(i))).x);
    const float name_w = widest + 16;
    const int columns = hotkey_columns(ImGui::GetContentRegionAvail().x);
    // A console with no hotkeys keeps the header but opens no table.
    if (mask && ImGui::BeginTable("hk", columns)) {
        for (int i = 0; i < HOTKEY_ACTIONS; ++i) {
            if (!(mask & (1u << i))) continue;
            ImGui::TableNextColumn();
            // Every button has the same "###hkbtn" id, so the pushed index is what tells them
            // apart.
            ImGui::PushID(i);
            const char* name = T(launcher_hotkey_name(i));
            ImGui::AlignTextToFramePadding();
            text_in(theme.text_dim, name);
            // The spacing makes up for the name's length so the buttons line up. If the widest
            // name is 120, name_w is 136, and a name 50 wide gets 86 pixels after it.
            ImGui::SameLine(0, name_w - ImGui::CalcTextSize(name).x);
            const bool listening = m->hotkey_capture && m->hotkey_action == i;
            const char* label = listening ? T("[ press... ]")
                                          : (m->hotkey_labels[i][0] ? m->hotkey_labels[i] : T("(unbound)"));
            if (listening) ImGui::PushStyleColor(ImGuiCol_Button, ui_vec(theme.accent));
            char id[80];
            std::snprintf(id, sizeof id, "%s###hkbtn", label);
            // A click can change the capture state, but listening was worked out before it, so the
            // colour push and pop still match.
            if (ui_button(id, ImVec2(130, 0))) launcher_hotkey_capture_start(m, i);
            if (listening) ImGui::PopStyleColor();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

void draw_input_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    ImGui::BeginChild("input", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    draw_section_header(T("INPUT"));
    // Tracks whether a switch has been drawn already, so the gap appears between switches and not
    // above the first.
    bool above = false;
    if (launcher_multitap_available(m)) {
        bool on = launcher_multitap_enabled(m);
        // Checkbox flips only the local copy. The model offers a toggle instead of a setter, so it
        // is called only when its value really differs from the box.
        if (ImGui::Checkbox(T("Multitap"), &on) && on != launcher_multitap_enabled(m)) launcher_multitap_toggle(m);
        // IsItemHovered asks about the last item drawn, so this has to stay right after its
        // checkbox.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
            wrapped_tooltip(T("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native "
                              "controller ports. Netplay lobbies with 3 or more players always use multitap."),
                            320);
        above = true;
    }
    if (launcher_multitap_analog_available(m)) {
        if (above) ImGui::Dummy(ImVec2(0, theme.space[1]));
        bool on = launcher_multitap_analog_enabled(m);
        if (ImGui::Checkbox(T("Multitap analog (hack)"), &on) && on != launcher_multitap_analog_enabled(m))
            launcher_multitap_analog_toggle(m);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
            wrapped_tooltip(T("Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles "
                              "expect digital taps). Saved to game.toml / settings. Netplay hosts can enforce this "
                              "for the lobby."),
                            320);
        above = true;
    }
    if (launcher_stylus_available(m)) {
        if (above) ImGui::Dummy(ImVec2(0, theme.space[1]));
        bool on = launcher_stylus_enabled(m);
        if (ImGui::Checkbox(T("Virtual Stylus"), &on) && on != launcher_stylus_enabled(m)) launcher_stylus_toggle(m);
    }
    ImGui::EndChild();
}
