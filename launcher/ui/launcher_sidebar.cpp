// The action strip under the page body: the page's own controls and the
// PLAY area with its launch gate.
#include <cstdio>

#include "imgui.h"
#include "imgui_internal.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_patch_cache.h"
#include "launcher/ui/launch_prepare.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

const char* T(const char* s) { return launcher_text(s); }

// A null noun and an empty one both fall back to "ROM", so the tooltips never print a gap.
const char* media_noun(const LauncherModel* m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }

// Names the first piece PLAY is waiting for.
void play_blocked_tooltip(const LauncherModel* m, char* out, size_t size) {
    const bool uses_bios = m->bios_name && *m->bios_name;
    // The first test that holds wins, so the order sets which missing piece is named: BIOS before
    // media, media before a running job. With both the BIOS and the media missing, the user is
    // told about the BIOS only.
    if (uses_bios && launcher_bios_missing(m))
        std::snprintf(out, size, "Select the %s first", m->bios_name);
    else if (m->bios_required && !m->bios_ok)
        std::snprintf(out, size, "%s", T("Select a valid BIOS first (or Use OpenBIOS when this build allows it)."));
    else if (!m->media_verified || (m->media_check[0] == '-' && m->media_check[1] == '-'))
        std::snprintf(out, size, "Select a valid %s first", media_noun(m));
    else if (m->console && m->console->disc_identity && (m->disc_verdict == 0 || m->disc_verdict == 3))
        std::snprintf(out, size, "Select a verified %s first", media_noun(m));
    else if (m->job_running)
        std::snprintf(out, size, "%s", T("Wait for the current setup job to finish"));
    else
        std::snprintf(out, size, "Select a valid %s first", media_noun(m));
}

// Runs the steps before a launch in order, and each may end the press. A BIOS that still needs
// preparing opens the prompt and nothing else happens.
void play_pressed(LauncherModel* m) {
    if (launcher_play_needs_bios_prepare(m)) {
        launcher_bios_prompt_open(m);
        return;
    }
    // A launch needs the patched ROM cache to succeed first. On failure the Mods page opens, but
    // only if a patch is both offered and switched on; otherwise the page stays as it is.
    if (!patched_rom_cache_build(m)) {
        if (m->rom_patch_offered && m->settings.rom_patch_enabled) launcher_set_page(m, LAUNCHER_PAGE_MODS);
        return;
    }
    launch_road(m);
}

// Lays the buttons out from the right edge: PLAY is 210 wide and the second button sits 12 to its
// left. With x = 20 and w = 1000, r is 820 - 10 = 810 and the second button starts at 810 - 170 -
// 12 = 628.
void play_area(LauncherModel* m, float x, float y0, float w) {
    // The focus keys count only while nothing is being typed, held or shown as a popup. Without
    // this, Backspace in a text field would also pull focus down here.
    const bool idle = !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
                      !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    const bool focus_key = idle && (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false) ||
                                    ImGui::IsKeyPressed(ImGuiKey_GamepadStart, false) ||
                                    ImGui::IsKeyPressed(ImGuiKey_Backspace, false));
    // SetKeyboardFocusHere acts on the next item submitted, so the first button drawn takes the
    // request and clears it. PLAY gets it only when neither QUIT GAME nor NETPLAY was drawn.
    bool focus_pending = focus_key;
    const float r = x + w - 210;
    if (m->in_game) {
        ImGui::SetCursorScreenPos(ImVec2(r - 170 - 12, y0));
        if (focus_pending) {
            ImGui::SetKeyboardFocusHere();
            focus_pending = false;
        }
        if (ui_button(T("QUIT GAME"), ImVec2(170, 46))) m->launch_state = 2;
    } else if (m->netplay_available && m->page >= 0 && m->page <= 2) {
        ImGui::SetCursorScreenPos(ImVec2(r - 170 - 12, y0));
        if (focus_pending) {
            ImGui::SetKeyboardFocusHere();
            focus_pending = false;
        }
        if (ui_button(T("NETPLAY"), ImVec2(170, 46))) launcher_set_page(m, LAUNCHER_PAGE_NETPLAY_MODE);
        // The page is read again after the button, so if the press has already changed it, PLAY is
        // left out of this frame.
        if (m->page == LAUNCHER_PAGE_NETPLAY_MODE) return;
    }
    // A BIOS awaiting preparation still leaves PLAY enabled, because the press is what opens its
    // prompt.
    const bool enabled = launcher_play_ready(m) || launcher_play_needs_bios_prepare(m);
    ImGui::SetCursorScreenPos(ImVec2(r, y0));
    if (focus_pending) ImGui::SetKeyboardFocusHere();
    const bool pressed = draw_sidebar_button("##play", T(m->in_game ? "RESUME" : "PLAY"), enabled, true, ImVec2(210, 46));
    if (enabled) ImGui::SetItemDefaultFocus();
    if (pressed) play_pressed(m);
    if (!enabled) {
        // A disabled item normally reports no hover, so without this flag the reason would never
        // appear.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            char tip[192];
            play_blocked_tooltip(m, tip, sizeof tip);
            ImGui::SetTooltip("%s", tip);
        }
        if (m->toolchain_setup && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
            ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows))
            m->setup_wizard = 1;
    }
}

}  // namespace

void draw_launcher_sidebar(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float x = at.x, y = at.y, w = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 left = ui_colour(theme.border, 0.2f), right = ui_colour(theme.brand, 0.7f);
    // Corner colours run clockwise from the top left, so this order fades from left to right only.
    dl->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, y + 1.5f), left, right, right, left);
    const float y0 = y + 1.5f + 22.25f;
    switch (m->page) {
        case LAUNCHER_PAGE_DASHBOARD: {
            // Centres the checkbox on the 46-pixel buttons: a frame height of 26 moves it down by
            // 10.
            ImGui::SetCursorScreenPos(ImVec2(x, y0 + (46 - ImGui::GetFrameHeight()) * 0.5f));
            bool skip = m->settings.skip_launcher != 0;
            if (ImGui::Checkbox(T("Skip launcher on boot"), &skip)) launcher_skip_launcher_toggle(m);
            break;
        }
        case LAUNCHER_PAGE_SETTINGS:
            if (launcher_has_defaults(m)) {
                ImGui::SetCursorScreenPos(ImVec2(x, y0 + 6));
                if (ui_button(T("Restore Defaults"), ImVec2(150, 34))) launcher_restore_defaults_request(m);
            }
            break;
        // Both lobby pages draw their whole strip themselves and return, so play_area is not
        // reached for them.
        case LAUNCHER_PAGE_LOBBY: draw_lobby_sidebar(m, theme, x, y0, w); return;
        case LAUNCHER_PAGE_LOBBY_BROWSER: draw_netplay_sidebar_actions(m, theme, x, y0, w); return;
        default: break;
    }
    play_area(m, x, y0, w);
}
