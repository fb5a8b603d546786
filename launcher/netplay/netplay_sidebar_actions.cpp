// The lobby browser's row in the sidebar: Host Lobby, Network Settings,
// Refresh, and Join Direct (LAN) or Automatch (online); on a narrow window
// one "Actions" menu holds the same items.
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay/network_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the lobby browser's actions either as a row of buttons or, when the width is too small, as
// one popup menu. Both layouts call the same helpers, so an action behaves alike in each. The
// helpers mostly set flags and text in LauncherModel that open dialogs elsewhere, while connecting
// and queueing go through the netplay callback table. One Automatch snapshot, taken at the start
// of the frame, supplies the label, the tooltip and the meaning of a press.
const char* T(const char* s) { return launcher_text(s); }

// The left buttons end at 500 and the right one starts at width - 190, so at 708 it starts at 518
// and a gap of 18 pixels remains.
constexpr float ROW_MIN_WIDTH = 708;

// What the table says about automatch in this frame, built by automatch_of. The defaults describe
// a launcher with no table: nothing available and an empty label.
struct Automatch {
    bool build = false;   // the table has automatch at all
    bool server = false;  // the lobby server offers it
    int state = 0;        // 1 queued, 2 or 3 an offer waits for the user
    int waiting = 0;
    char label[80] = "";
    // Being queued, state 1, keeps the button usable because the same press then leaves the queue.
    bool enabled() const { return server && state != 2 && state != 3; }
};

Automatch automatch_of(const LauncherNetplayOps* ops) {
    Automatch a;
    if (!ops) return a;
    // The presence of the callback shows whether the build has automatch; its result shows whether
    // the server offers it. The tooltip tells the two cases apart.
    a.build = ops->automatch_available != nullptr;
    a.server = a.build && ops->automatch_available(ops->user) != 0;
    a.state = ops->automatch_state ? ops->automatch_state(ops->user) : 0;
    a.waiting = ops->automatch_waiting ? ops->automatch_waiting(ops->user) : 0;
    const int seconds = ops->automatch_seconds ? ops->automatch_seconds(ops->user) : 0;
    char text[80];
    if (a.state == 1 && ops->automatch_state) {
        // Negative times count as zero. 125 seconds is shown as 2:05.
        const int s = seconds > 0 ? seconds : 0;
        std::snprintf(text, sizeof text, "⚡ %s %d:%02d", T("Queued"), s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "⚡ %s", T("Automatch"));
    }
    emoji_text_to_glyphs(text, a.label, sizeof a.label);
    return a;
}

const char* automatch_tooltip(const Automatch& a) {
    // The order matters: the reasons that disable the button come first, so a disabled button
    // explains itself. The texts are returned in English and translated by tooltip_when_hovered.
    if (!a.build) return "This build has no automatch support yet";
    if (!a.server) return "This lobby server does not offer automatch";
    if (a.state == 2 || a.state == 3) return "Answer the match offer to continue";
    if (a.state == 1)
        return a.waiting > 0 ? "Others are waiting in this queue - click to leave"
                             : "Nobody else is waiting yet - click to leave";
    return "Queue for a match against anyone else waiting";
}

void host_lobby(LauncherModel* m) {
    // A refusal already stored in the model is more specific, so it is shown before the general
    // sentence.
    if (!launcher_netplay_allowed(m)) {
        netplay_set_status(m, m->netplay_refusal[0] ? m->netplay_refusal : T("Mount the supported .cue dump before "
                                                                             "hosting."));
        return;
    }
    const char* name = online_display_name(m);
    // Without a name the prompt opens and hosting stops here; the user presses Host Lobby again
    // afterwards.
    if (!name[0]) {
        m->name_edit[0] = 0;
        m->name_error[0] = 0;
        m->name_prompt_open = 1;
        return;
    }
    // Any browse_mode other than 2 counts as LAN, here and in the other actions.
    const bool lan = m->browse_mode != 2;
    m->host_lan = lan;
    // Only an online lobby needs the server, so LAN hosting makes no connection here.
    if (!lan) lobby_connect(m);
    netplay_local_addresses_refresh(m);
    // A lobby name that is already filled in is kept. An empty one becomes, for the name
    // "Player1", "Player1's Lobby".
    if (!m->lobby_name[0]) {
        // The name may be the port's or the account's: cut at the field.
        char own[64];
        netplay_copy(own, sizeof own, online_display_name(m));
        std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", own);
    }
    // The password starts empty each time, so one from an earlier lobby is not reused unnoticed.
    m->lobby_password[0] = 0;
    m->host_lobby_open = 1;
}

void network_settings(LauncherModel* m) {
    const LauncherNetplayOps* ops = netplay_table(m);
    const char* url = ops && ops->lobby_url ? ops->lobby_url(ops->user) : nullptr;
    // The dialog edits this copy, so it is loaded anew at each opening and unsaved text does not
    // return.
    netplay_copy(m->lobby_url, sizeof m->lobby_url, url);
    m->network_settings_open = 1;
}

void refresh(LauncherModel* m) {
    const LauncherNetplayOps* ops = netplay_table(m);
    if (m->browse_mode != 2) {
        // The mode is set before connect is called, so that the call runs under LAN browsing.
        if (ops && ops->set_browse_mode) ops->set_browse_mode(ops->user, 1);
        if (ops && ops->connect) ops->connect(ops->user);
        m->lobby_connecting = 1;
        m->netplay_status[0] = 0;
    } else {
        lobby_connect(m);
    }
    // The selection is an index into the list, and after a reload the same index could mean
    // another lobby.
    m->selected_lobby = -1;
}

void automatch_pressed(LauncherModel* m, const Automatch& a) {
    const LauncherNetplayOps* ops = netplay_table(m);
    if (!ops) return;
    // One button serves both ways: while queued, a press leaves and nothing else happens.
    if (a.state == 1) {
        if (ops->leave_automatch) ops->leave_automatch(ops->user);
        return;
    }
    // With more than one queue the user chooses in a dialog. Otherwise a zeroed queue is joined
    // directly, which is also what happens when the table cannot count its queues.
    if (ops->automatch_queue_count && ops->automatch_queue_count(ops->user) > 1) {
        m->automatch_open = 1;
        return;
    }
    AutomatchQueue queue;
    std::memset(&queue, 0, sizeof queue);
    automatch_join(m, queue);
}

void tooltip_when_hovered(const char* text) {
    // This asks about the last item submitted, so it must be called right after its button.
    // Disabled items are included because their tooltip says why they cannot be used.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", T(text));
}

}  // namespace

void draw_netplay_sidebar_actions(LauncherModel* m, const LauncherTheme& theme, float x, float y0, float width) {
    if (!m) return;
    const LauncherNetplayOps* ops = netplay_table(m);
    const Automatch a = automatch_of(ops);
    const bool lan = m->browse_mode != 2;

    if (width >= ROW_MIN_WIDTH) {
        ImGui::SetCursorScreenPos(ImVec2(x, y0));
        if (draw_sidebar_button("##np_host", T("Host Lobby"), true, false, ImVec2(190, 46))) host_lobby(m);
        ImGui::SetCursorScreenPos(ImVec2(x + 200, y0));
        if (ui_button(T("Network Settings"), ImVec2(170, 46))) network_settings(m);
        ImGui::SetCursorScreenPos(ImVec2(x + 380, y0));
        if (ui_button(T("Refresh"), ImVec2(120, 46))) refresh(m);
        tooltip_when_hovered("Reload server lobbies and rescan LAN/Direct IP");
        ImGui::SetCursorScreenPos(ImVec2(x + width - 190, y0));
        if (lan) {
            if (ui_button(T("Join Direct"), ImVec2(190, 46))) m->join_direct_open = 1;
        } else {
            if (draw_sidebar_button("##np_automatch", a.label, a.enabled(), false, ImVec2(190, 46)))
                automatch_pressed(m, a);
            tooltip_when_hovered(automatch_tooltip(a));
            // The count appears only while queued, centred under the 190-pixel button: text 60
            // pixels wide starts 65 in from its left edge.
            if (a.state == 1) {
                char text[32];
                std::snprintf(text, sizeof text, "%d waiting", a.waiting);
                const float tw = ImGui::CalcTextSize(text).x;
                ImGui::SetCursorScreenPos(ImVec2(x + width - 190 + (190 - tw) * 0.5f, y0 + 46 + 2));
                netplay_text(theme.text_dim, text);
            }
        }
        return;
    }

    ImGui::SetCursorScreenPos(ImVec2(x, y0));
    if (ui_button(T("Actions##np_footer"), ImVec2(160, 46))) ImGui::OpenPopup("##netplay_footer_menu");
    if (ImGui::BeginPopup("##netplay_footer_menu")) {
        // Items in a child do not close the popup themselves.
        int chosen = 0;
        if (ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168))) {
            if (ImGui::Selectable(T("Host Lobby"))) chosen = 1;
            if (ImGui::Selectable(T("Network Settings"))) chosen = 2;
            if (ImGui::Selectable(T("Refresh"))) chosen = 3;
            if (lan) {
                if (ImGui::Selectable(T("Join Direct"))) chosen = 4;
            } else {
                // The item follows the same enabled() rule as the button in the row.
                ImGui::BeginDisabled(!a.enabled());
                // The label is ours, but keep its id fixed while the clock runs.
                char label[sizeof a.label + 32];
                // The buffer has 32 bytes beyond the label's size, enough for the 20-character
                // suffix after even a full label. A cut suffix would change the id.
                std::snprintf(label, sizeof label, "%s###np_automatch_item", a.label);
                if (ImGui::Selectable(label)) chosen = 5;
                ImGui::EndDisabled();
                tooltip_when_hovered(automatch_tooltip(a));
            }
        }
        // EndChild must be called even when BeginChild returned false, unlike EndPopup, which
        // belongs only to an open popup.
        ImGui::EndChild();
        if (chosen) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        // The choice is carried out after EndPopup, so the actions do not run inside the menu's
        // window. Zero means that nothing was chosen in this frame.
        switch (chosen) {
            case 1: host_lobby(m); break;
            case 2: network_settings(m); break;
            case 3: refresh(m); break;
            case 4: m->join_direct_open = 1; break;
            case 5: automatch_pressed(m, a); break;
            default: break;
        }
    }
}
