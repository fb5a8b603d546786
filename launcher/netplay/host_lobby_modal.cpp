// "Host Lobby": name, type and size of the lobby, spectators, the
// advertised address and port, the password, and the create flow that
// checks the UDP port and records what was created.
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay/network_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the dialog from LauncherModel each frame and, when Create Lobby is pressed, turns its
// fields into one host_lobby call. Edits go straight into the model, so create_lobby reads what
// the fields show. It settles the port first, then sends the match options, then hosts, and writes
// the results back to the model only after success. Failures leave the dialog open, with the
// reason in g_error or in the model's lobby_name_error.
constexpr const char* POPUP = "Host Lobby";
// The warning line under the buttons; empty means no line. It outlives a frame because
// create_lobby sets it once and the dialog redraws it until a success, a cancel or a frame in
// which the popup is not shown.
char g_error[160];

// ImGui's character filter drops a character when this returns 1 and keeps it on 0, so "7" stays
// and "-" does not. It looks at one character at a time; the port as a whole is judged by
// lobby_port_text_valid.
int digits_only(ImGuiInputTextCallbackData* data) {
    return data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1;
}

void set_error(const char* text) { lobby_copy(g_error, sizeof g_error, text); }

// The two texts follow the two port rules in create_lobby: a LAN lobby insists on the exact port,
// an online one takes a free port found from it.
void port_error(const LauncherModel* m, const char* port_text) {
    char text[160];
    if (m->host_lan)
        std::snprintf(text, sizeof text, "Port %s is already in use. Choose a different port for this LAN lobby.",
                      port_text);
    else
        std::snprintf(text, sizeof text, "No free UDP port near %s. Try again.", port_text);
    set_error(lobby_t(text));
}

void copy_text(char* out, size_t size, const char* text) { lobby_copy(out, size, text); }

// Each failure returns before the popup is closed, so the player keeps what was typed and can try
// again. The steps that record the lobby stand after the last return.
void create_lobby(LauncherModel* m) {
    const LauncherNetplayOps* ops = m->netplay_ops;
    // An empty name skips the check because a default name replaces it further down. The refusal
    // goes to lobby_name_error, which the dialog shows beside the name field rather than under the
    // buttons.
    if (m->netplay_available && ops && ops->text_refused && m->lobby_name[0] &&
        ops->text_refused(ops->user, m->lobby_name)) {
        copy_text(m->lobby_name_error, sizeof m->lobby_name_error,
                  lobby_t("That lobby name can't be used. Please rename the lobby."));
        return;
    }
    if (!m->netplay_available || !ops || !ops->host_lobby) return;
    void* u = ops->user;
    const bool lan = m->host_lan != 0;
    if (!lan) lobby_connect(m);
    const char* port_text = m->host_port[0] ? m->host_port : "7777";
    char address[96];
    std::snprintf(address, sizeof address, "%s:%s", m->lobby_address[0] ? m->lobby_address : "127.0.0.1", port_text);
    const int port = net_port_of_address(address);
    if (!lan) {
        // Online the port may move: if 7777 is asked for and 7779 is found, the address is
        // rewritten to end in 7779. A negative result, or a rewrite that fails, ends the attempt.
        const int found = net_udp_free_port_find(port, 32);
        if (found < 0 || (found != port && net_address_with_port(address, sizeof address, found) != 0)) {
            port_error(m, port_text);
            return;
        }
    } else if (!net_udp_port_free(port)) {
        // A LAN lobby does not move to another port; a taken one is reported and the choice is
        // left to the player.
        port_error(m, port_text);
        return;
    }
    const char* name = m->lobby_name[0] ? m->lobby_name : "Netplay Lobby";
    // Clamped to 2 to 8, then lowered to what this kind of lobby seats: a stored 12 becomes 8, and
    // with a limit of 4 the lobby gets 4.
    const int want = m->host_max_players < 2 ? 2 : m->host_max_players > 8 ? 8 : m->host_max_players;
    const int limit = launcher_netplay_seat_count(m, lan);
    const int seats = limit < want ? limit : want;
    m->host_max_players = seats;
    // The options are handed over ahead of host_lobby. Each setter is optional and is skipped when
    // its pointer is null.
    if (ops->set_match_options) ops->set_match_options(u, m->rollback, seats, 8);
    if (ops->set_prediction) ops->set_prediction(u, m->prediction);
    if (ops->set_input_delay) ops->set_input_delay(u, m->input_delay);
    const int r = ops->host_lobby(u, name, address, m->lobby_password, &m->settings, lan ? 1 : 0, seats);
    // -4 gets the same port message as the checks above; other nonzero results get the general
    // one.
    if (r == -4) {
        port_error(m, port_text);
        return;
    }
    if (r != 0) {
        set_error(lobby_t("Could not create lobby."));
        return;
    }
    // The port is taken from the final address, so a port that moved shows up in the field.
    // Searching for the last colon keeps this right when the host part contains colons itself.
    const char* colon = std::strrchr(address, ':');
    copy_text(m->host_port, sizeof m->host_port, colon ? colon + 1 : "");
    copy_text(m->lan_lobby_address, sizeof m->lan_lobby_address, address);
    copy_text(m->preferred_ip, sizeof m->preferred_ip, m->lobby_address);
    // Written after the three copies above, so the model already holds the port and address in use
    // when it is saved.
    network_settings_write(m);
    g_error[0] = 0;
    m->seat_count = seats;
    // A lobby asked for as online still counts as LAN when is_connected answers 0 or is missing.
    m->lobby_is_lan = lan ? 1 : (ops->is_connected ? ops->is_connected(u) == 0 : 1);
    // A port without an in_lobby answer: the frame follows this flag.
    if (!ops->in_lobby) m->in_lobby = 1;
    // Both steps are needed: with the flag still set, the next frame would open the popup again.
    m->host_lobby_open = 0;
    ImGui::CloseCurrentPopup();
}

void address_cell(LauncherModel* m) {
    // Limited to 8 because labels below has eight slots. With fewer than two addresses there is
    // nothing to choose, so a read-only field is drawn instead of the list.
    const int count = m->local_address_count < 0 ? 0 : m->local_address_count > 8 ? 8 : m->local_address_count;
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (count < 2) {
        ImGui::InputText("##host_ip", m->lobby_address, sizeof m->lobby_address, ImGuiInputTextFlags_ReadOnly);
        return;
    }
    int current = 0;
    char labels[8][144];
    for (int i = 0; i < count; ++i) {
        const NetplayAddressEntry& e = m->local_addresses[i];
        const std::string address = lobby_field(e.address), label = lobby_field(e.label);
        if (!label.empty())
            std::snprintf(labels[i], sizeof labels[i], "%s (%s)", label.c_str(), address.c_str());
        else
            lobby_copy(labels[i], sizeof labels[i], address.c_str());
    }
    // Running downwards makes the lowest matching index win when an address occurs twice; without
    // a match, 0 stays. The compare is bounded because an entry may fill its array with no
    // terminator.
    for (int i = count - 1; i >= 0; --i)
        if (strncmp(m->local_addresses[i].address, m->lobby_address, sizeof m->local_addresses[i].address) == 0)
            current = i;
    if (!ImGui::BeginCombo("##host_ip", labels[current])) return;
    for (int i = 0; i < count; ++i) {
        ImGui::PushID(i);
        if (lobby_selectable("##address", labels[i], i == current)) {
            const NetplayAddressEntry& e = m->local_addresses[i];
            // The model gets the entry's own address, not the cleaned label text. The extra byte
            // terminates an entry that fills its array.
            char address[sizeof e.address + 1];
            std::memcpy(address, e.address, sizeof e.address);
            address[sizeof e.address] = 0;
            copy_text(m->lobby_address, sizeof m->lobby_address, address);
            copy_text(m->preferred_ip, sizeof m->preferred_ip, address);
            network_settings_write(m);
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

}  // namespace

// Called every frame. The host_lobby_open flag asks for the popup, and ImGui then keeps it open
// until Cancel or a created lobby closes it.
void draw_host_lobby_modal(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    // Tried again each frame while the flag is set, so a dialog held back by ui_dialog_may_open
    // appears once that allows it.
    if (m->host_lobby_open && !ImGui::IsPopupOpen(POPUP) && ui_dialog_may_open(POPUP)) ImGui::OpenPopup(POPUP);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // 520 wide; a font whose rows need more widens it rather than clip them.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, FLT_MAX));
    // When BeginPopupModal returns false, EndPopup must not be called. Clearing the error here
    // keeps an old message out of the next opening.
    if (!ImGui::BeginPopupModal(POPUP, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        g_error[0] = 0;
        return;
    }
    const LauncherNetplayOps* ops = m->netplay_ops;
    void* u = ops ? ops->user : nullptr;

    lobby_text(theme.text_dim, lobby_t("Lobby name"));
    ImGui::SetNextItemWidth(430);
    // Editing the name withdraws the refusal at once, since it was about the earlier text.
    if (ImGui::InputText("##host_lobby_name", m->lobby_name, sizeof m->lobby_name))
        m->lobby_name_error[0] = 0;
    else if (m->lobby_name_error[0])
        lobby_text_wrapped(theme.warn, lobby_field(m->lobby_name_error).c_str(), 430);
    ImGui::Spacing();

    const bool type_row = m->netplay_available && ops && ops->lobby_type_offered && ops->lobby_type_offered(u) != 0;
    bool zud = false;
    if (type_row) {
        lobby_text(theme.text_dim, lobby_t("Lobby Type"));
        const char* standard = lobby_t("Standard — 1 console, 2 players");
        const char* linked = lobby_t("ZUD-Ozuv — 2 consoles, 4 players");
        const int type = ops->lobby_type ? ops->lobby_type(u) : 0;
        ImGui::SetNextItemWidth(220);
        if (ImGui::BeginCombo("##host_lobby_kind", type == 1 ? linked : standard)) {
            if (ImGui::Selectable(standard, type != 1) && ops->set_lobby_type) ops->set_lobby_type(u, 0);
            if (ImGui::Selectable(linked, type == 1) && ops->set_lobby_type) ops->set_lobby_type(u, 1);
            ImGui::EndCombo();
        }
        // Read again after the combo, so a type picked in this frame already sets the seat count
        // below.
        zud = ops->lobby_type && ops->lobby_type(u) == 1;
        if (zud) {
            ImGui::SameLine();
            lobby_text(theme.text_dim, lobby_t("P1/P2 on console A, P3/P4 on console B"));
        }
        // The lobby type dictates the seats, 4 or 2, whatever was chosen before. The limits below
        // can still lower it.
        m->host_max_players = zud ? 4 : 2;
        ImGui::Spacing();
    }

    int limit = launcher_netplay_seat_count(m, m->host_lan);
    if (limit > 8) limit = 8;
    int online = launcher_netplay_seat_count(m, 0);
    if (online > 8) online = 8;
    if (m->host_max_players < 2) m->host_max_players = 2;
    if (m->host_max_players > 8) m->host_max_players = 8;
    if (m->host_max_players > limit) m->host_max_players = limit;
    const bool fixed = limit <= 2 || type_row;

    lobby_text(theme.text_dim, lobby_t("Max Players"));
    char preview[16];
    std::snprintf(preview, sizeof preview, "%d", int(m->host_max_players));
    // A fixed count is still shown, but greyed. EndDisabled stands outside the combo's if because
    // it has to pair with this call whether or not the list is open.
    ImGui::BeginDisabled(fixed);
    ImGui::SetNextItemWidth(140);
    if (ImGui::BeginCombo("##host_max_players", preview)) {
        for (int n = 2; n <= limit; ++n) {
            char item[16];
            std::snprintf(item, sizeof item, "%d", n);
            if (ImGui::Selectable(item, n == m->host_max_players)) {
                m->host_max_players = n;
                if (ops && ops->rollback_for_players) {
                    const int answer = ops->rollback_for_players(u, n);
                    // A negative answer leaves the rollback setting alone; 0 turns it off and a
                    // positive one turns it on.
                    if (answer >= 0) m->rollback = answer != 0;
                }
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    char note[96];
    // With a LAN limit of 2 and an online limit of 4, the notes say that LAN rooms are 2-player
    // and that hosting online seats up to 4. This branch comes before the fixed one, which would
    // otherwise hide that hint.
    if (m->host_lan && !type_row && limit < online) {
        ImGui::SameLine();
        std::snprintf(note, sizeof note, "(LAN / Direct IP rooms are %d-player)", limit);
        lobby_text(theme.text_dim, lobby_t(note));
        std::snprintf(note, sizeof note, "Host online for up to %d players.", online);
        lobby_text(theme.text_dim, lobby_t(note));
    } else if (fixed) {
        ImGui::SameLine();
        lobby_text(theme.text_dim, lobby_t(zud        ? "(set by lobby type)"
                                           : type_row ? "(one console seats 2)"
                                                      : "(this game is 2-player)"));
    }

    if (!m->host_lan && ops && ops->spectators_allowed && ops->set_spectators_allowed) {
        bool on = ops->spectators_allowed(u) != 0;
        if (ImGui::Checkbox(lobby_t("Allow Spectators"), &on)) ops->set_spectators_allowed(u, on ? 1 : 0);
        ImGui::SameLine();
        std::snprintf(note, sizeof note, "up to %d, on top of the players", 4);
        lobby_text(theme.text_dim, lobby_t(note));
    }

    if (ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
        ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        lobby_text(theme.text_dim, lobby_t("Advertised IP Address"));
        ImGui::TableSetColumnIndex(1);
        lobby_text(theme.text_dim, lobby_t("Port"));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        address_cell(m);
        ImGui::TableSetColumnIndex(1);
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputText("##host_port", m->host_port, sizeof m->host_port, ImGuiInputTextFlags_CallbackCharFilter,
                         digits_only);
        // Saved when the field is left after a change, not on each keystroke.
        if (ImGui::IsItemDeactivatedAfterEdit()) network_settings_write(m);
        ImGui::EndTable();
    }

    lobby_text(theme.text_dim, lobby_t("Password (optional)"));
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_password", m->lobby_password, sizeof m->lobby_password, ImGuiInputTextFlags_Password);

    // The early return needs its own EndPopup, and the flag must be cleared or the dialog would
    // open again.
    if (ui_button(lobby_t("Cancel"), ImVec2(120, 0))) {
        m->host_lobby_open = 0;
        g_error[0] = 0;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::SameLine();
    const bool allowed = launcher_netplay_allowed(m);
    const std::string address = lobby_field(m->lobby_address);
    // "Unavailable" and "Detecting..." are texts that can stand in the address field without being
    // addresses, so they block creation just as an empty field does.
    const bool ready = lobby_port_text_valid(m->host_port, sizeof m->host_port) && !address.empty() &&
                       address != "Unavailable" && address != "Detecting..." && allowed;
    ImGui::BeginDisabled(!ready);
    const bool create = ui_button(lobby_t("Create Lobby"), ImVec2(150, 0));
    ImGui::EndDisabled();
    // Still asks about the Create button, the last item drawn. A disabled item reports no hover
    // without AllowWhenDisabled, and this tooltip is wanted exactly when the button is disabled.
    if (!allowed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        const std::string why = lobby_field(m->netplay_refusal);
        ImGui::SetTooltip("%s", why.empty() ? lobby_t("Mount the supported .cue dump for netplay.") : why.c_str());
    }
    if (create && ready) create_lobby(m);
    if (g_error[0]) lobby_text(theme.warn, g_error);
    ImGui::EndPopup();
}
