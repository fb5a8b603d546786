// The action strip under the Lobby page: Leave Lobby, Settings or Room
// Info, Mods or View Mods, and the host's PLAY with its gate (or the
// guest's Select or waiting line).
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_mod_plan.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the row of buttons under the Lobby page and acts on presses. Each frame draw_lobby_sidebar
// builds a fresh LobbySnapshot, and the role, PLAY gate and seat count are read from it. A host's
// press runs start_match, which tunes delay and prediction, sets ready and then offers the
// settings; a guest gets the media picker or a waiting line. Leaving clears the lobby fields of
// the model, seat_count included, so the next snapshot works the seat count out anew.
void leave_lobby(LauncherModel* m, const LauncherNetplayOps* ops) {
    lobby_page_state()->rom_prompt_later = 0;
    m->lobby_is_lan = 0;
    m->in_lobby = 0;
    m->lobby_settings_open = 0;
    m->lobby_mods_open = 0;
    m->seat_count = 0;
    if (ops->leave_lobby) ops->leave_lobby(ops->user);
    launcher_set_page(m, LAUNCHER_PAGE_LOBBY_BROWSER);
    m->lobby_connecting = 0;
}

// The highest latency of the other members, never below 0.
int64_t highest_peer_latency(const LauncherNetplayOps* ops) {
    // With either callback unset there is nothing to measure, and the 0 leads start_match to the
    // lowest automatic delay, 4.
    if (!ops->member_count || !ops->get_member) return 0;
    int n = ops->member_count(ops->user);
    if (n > LOBBY_MAX_RECORDS) n = LOBBY_MAX_RECORDS;
    int64_t best = 0;
    for (int i = 0; i < n; ++i) {
        LobbyMember rec;
        std::memset(&rec, 0, sizeof rec);
        // The user's own record is skipped, so only the others count: peers at 40 and 95 give 95.
        if (!ops->get_member(ops->user, i, &rec) || rec.local) continue;
        if (int64_t(rec.latency) > best) best = rec.latency;
    }
    return best;
}

// Order matters here: the delay is settled first because the prediction is derived from it, and
// both are set before offer_settings is called. Failure is reported through netplay_status only;
// nothing is returned to the caller.
void start_match(LauncherModel* m, const LauncherNetplayOps* ops, int seats) {
    void* u = ops->user;
    if (ops->set_match_options) ops->set_match_options(u, m->rollback, seats, LOBBY_PLAYER_SEATS);
    const int64_t latency = highest_peer_latency(ops);
    // A delay the user set by hand is kept. Otherwise a latency of 95 gives 7 with rollback and 6
    // without.
    if (!m->manual_input_delay && ops->set_input_delay) {
        m->input_delay = lobby_auto_delay(latency, m->rollback != 0);
        ops->set_input_delay(u, m->input_delay);
    }
    // Works from input_delay whether it was just computed or set by hand; a delay of 7 gives a
    // prediction of 11.
    if (m->rollback && !m->manual_prediction && ops->set_prediction) {
        m->prediction = lobby_auto_prediction(m->input_delay);
        ops->set_prediction(u, m->prediction);
    }
    // Ready is 1 when no mods are missing, and also when the callback to count them is unset.
    if (ops->set_ready) ops->set_ready(u, !ops->missing_mod_count || ops->missing_mod_count(u) == 0 ? 1 : 0);
    // Any result but 0 counts as a refusal, and so does an unset callback.
    if (!ops->offer_settings || ops->offer_settings(u, &m->settings) != 0) {
        lobby_copy(m->netplay_status, sizeof m->netplay_status, lobby_t("Could not start lobby (need at least two players, or server rejected start)."));
        return;
    }
    // Clears an earlier message, such as a failed start, since the launch gate branch below writes
    // no status here.
    m->netplay_status[0] = 0;
    if (ops->launch_pending && ops->launch_pending(u))
        netplay_launch_gate(m);
    else
        lobby_copy(m->netplay_status, sizeof m->netplay_status, lobby_t("Starting match…"));
}

// Asks about the item submitted last, so a call must directly follow its button. The "%s" keeps a
// percent sign in the text from being read as a format.
void hover_tooltip(const char* text, ImGuiHoveredFlags flags = ImGuiHoveredFlags_DelayNormal) {
    if (ImGui::IsItemHovered(flags)) ImGui::SetTooltip("%s", text);
}

}  // namespace

void draw_lobby_sidebar(LauncherModel* m, const LauncherTheme& theme, float x, float y, float width) {
    if (!m || !m->netplay_available || !m->netplay_ops) return;
    const LauncherNetplayOps* ops = m->netplay_ops;
    LobbySnapshot snap;
    lobby_snapshot_build(m, ops, &snap);
    const bool host = snap.local_is_host;

    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool leave = ui_button(lobby_t("Leave Lobby"), ImVec2(150, 46));
    // The pop must match the four pushes above and come before the early return, or the red style
    // would leak into later widgets.
    ImGui::PopStyleColor(4);
    if (leave) {
        leave_lobby(m, ops);
        // The snapshot still describes the lobby just left, so the rest of the strip is not drawn
        // from it this frame.
        return;
    }

    ImGui::SetCursorScreenPos(ImVec2(x + 160, y));
    if (ui_button(lobby_t(host ? "Settings" : "Room Info"), ImVec2(130, 46))) {
        lobby_page_state()->host_settings_loaded = 0;
        m->lobby_settings_open = 1;
    }
    hover_tooltip(lobby_t(host ? "Room address, match settings, and the mod plan"
                               : "Room address and the settings the host chose"));

    if (m->mod_provider) {
        ImGui::SetCursorScreenPos(ImVec2(x + 300, y));
        if (ui_button(lobby_t(host ? "Mods" : "View Mods"), ImVec2(130, 46))) m->lobby_mods_open = 1;
        hover_tooltip(lobby_t(host ? "Pick the mods everyone in this lobby will run"
                                   : "See the mods the host has enabled for this lobby"));
    }

    // Left edge of the 210 wide slot that ends at the strip's right edge: x 20 and width 700 give
    // 510.
    const float right = x + width - 210;
    if (host) {
        // Null means the match may start. Otherwise the same text both disables PLAY and explains
        // why in the tooltip.
        const char* reason = lobby_play_block_reason(snap);
        ImGui::SetCursorScreenPos(ImVec2(right, y));
        if (draw_sidebar_button("##lobby_play", lobby_t("PLAY"), reason == nullptr, true, ImVec2(210, 46)))
            start_match(m, ops, snap.seat_count);
        // ImGui does not report a disabled item as hovered without this flag, so the reason would
        // never show.
        if (reason) hover_tooltip(lobby_t(reason), ImGuiHoveredFlags_AllowWhenDisabled);
    } else if (snap.local_not_ready) {
        const char* noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
        char label[64];
        std::snprintf(label, sizeof label, "Select %s…", noun);
        ImGui::SetCursorScreenPos(ImVec2(right, y));
        if (draw_sidebar_button("##lobby_select_rom", lobby_t(label), true, true, ImVec2(210, 46))) request_media_picker(m);
        // Flags of 0 replace the default delay, so this hint shows as soon as the button is
        // hovered.
        hover_tooltip(lobby_t("The match cannot start until you select your copy of the game."), 0);
    } else {
        const char* text = lobby_t("Waiting for the host to start…");
        // A line wider than the PLAY slot moves left so it ends at the edge.
        const float tw = ImGui::CalcTextSize(text).x;
        // With x 20 and width 700, a text 260 wide starts at 460, while one 180 wide starts at the
        // slot's left edge, 510.
        const float tx = x + width - tw < right ? x + width - tw : right;
        ImGui::SetCursorScreenPos(ImVec2(tx, y + (46 - ImGui::GetTextLineHeight()) * 0.5f));
        lobby_text(theme.text_dim, text);
    }
}
