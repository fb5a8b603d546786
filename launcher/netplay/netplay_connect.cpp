// The small operations behind the netplay buttons: the local player's
// shown name, the lobby server connection, joining the selected lobby and
// joining an automatch queue.
#include <cstring>

#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay/network_settings.h"

namespace {

// Turns button presses into calls on the netplay callback table and writes the outcome into
// LauncherModel, where the pages read it. Each callback is optional and is tested before it is
// called. Connecting sets lobby_connecting, joining fills the lobby fields, and a refused join
// leaves a sentence in the status line.
const char* T(const char* s) { return launcher_text(s); }

// The row's id, terminated within its field.
void row_id(const LobbyRow& row, char (&out)[sizeof(LobbyRow::id) + 1]) {
    // The id may fill its field with no terminator, so out has one byte more and the zero is
    // written there.
    std::memcpy(out, row.id, sizeof row.id);
    out[sizeof row.id] = 0;
}

}  // namespace

const char* online_display_name(const LauncherModel* m) {
    if (!m) return "";
    const LauncherNetplayOps* ops = netplay_table(m);
    // The account's name counts only in sign-in state 2 and when it is not empty; otherwise the
    // local player_name is returned.
    if (ops && ops->sign_in_state && ops->signed_in_name && ops->sign_in_state(ops->user) == 2) {
        const char* name = ops->signed_in_name(ops->user);
        if (name && *name) return name;
    }
    return m->player_name;
}

void lobby_connect(LauncherModel* m) {
    const LauncherNetplayOps* ops = netplay_table(m);
    if (!ops) return;
    // The name is handed over before any connect call below, and an empty one is not sent.
    if (ops->set_player_name && m->player_name[0]) ops->set_player_name(ops->user, m->player_name);
    // With a live connection, connect is still called, but there is no reset and the status line
    // keeps its text.
    if (ops->is_connected && ops->is_connected(ops->user)) {
        if (ops->connect) ops->connect(ops->user);
        m->lobby_connecting = 1;
        return;
    }
    // A table without server_ready counts as not ready, so the connection is reset before
    // connecting.
    if (!ops->server_ready || !ops->server_ready(ops->user)) {
        if (ops->reset_connection) ops->reset_connection(ops->user);
    }
    if (ops->connect) ops->connect(ops->user);
    m->lobby_connecting = 1;
    netplay_set_status(m, T("Connecting to lobby server…"));
}

void automatch_join(LauncherModel* m, const AutomatchQueue& queue) {
    const LauncherNetplayOps* ops = netplay_table(m);
    if (!ops || !ops->join_automatch) return;
    if (ops->join_automatch(ops->user, &queue) == 0) {
        m->netplay_status[0] = 0;
        return;
    }
    // The table's own explanation is preferred; the general sentence covers a missing callback and
    // a null or empty text.
    const char* text = ops->matchmaking_text ? ops->matchmaking_text(ops->user) : nullptr;
    netplay_set_status(m, (text && *text) ? text : T("Could not join the automatch queue."));
}

void lobby_join_selected(LauncherModel* m) {
    const LauncherNetplayOps* ops = netplay_table(m);
    if (!ops) return;
    // A refresh sets selected_lobby to -1, so this also covers a press right after one.
    if (m->selected_lobby < 0) {
        netplay_set_status(m, T("Select a lobby from the server list."));
        return;
    }
    LobbyRow row;
    std::memset(&row, 0, sizeof row);
    if (!ops->get_lobby || !ops->get_lobby(ops->user, m->selected_lobby, &row)) {
        netplay_set_status(m, T("Selected lobby is no longer available."));
        return;
    }
    // A locked lobby is not joined here: the password dialog opens with an empty field, and
    // draw_join_lobby_modal makes the join.
    if (row.locked) {
        m->join_password[0] = 0;
        m->join_password_open = 1;
        return;
    }
    if (!ops->join_lobby) return;
    char local[64];
    if (net_auto_lan_address(local, sizeof local) != 0) {
        netplay_set_status(m, T("No free UDP port near 7778. Try again."));
        return;
    }
    char id[sizeof(LobbyRow::id) + 1];
    row_id(row, id);
    const int r = ops->join_lobby(ops->user, id, "", local);
    if (r == -3) {
        netplay_set_status(m, T("No LAN/Direct IP lobby at that address. If the host is online, join from the server "
                                "list."));
        return;
    }
    if (r != 0) {
        netplay_set_status(m, T("Could not join lobby."));
        return;
    }
    // LAN lobbies are told apart by the id's prefix: "lan:host:7778" stores "host:7778", while an
    // online id stores an empty address.
    const bool lan = std::strncmp(id, "lan:", 4) == 0;
    m->lobby_is_lan = lan;
    netplay_copy(m->lan_lobby_address, sizeof m->lan_lobby_address, lan ? id + 4 : "");
    // A row with max_players 4 gives 4 seats; 0 or 1 falls back to the launcher's count for that
    // kind of lobby.
    m->seat_count = row.max_players > 1 ? row.max_players : launcher_netplay_seat_count(m, lan);
}
