// The lobby browser page: keeps the lobby server connection (or the LAN
// discovery) going, lists the lobbies, the players online and the server
// chat, and joins lobbies.
#include <cstdio>
#include <cstring>
#include <vector>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/lobby_mod_plan.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_texts.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay/network_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Runs the lobby browser as one pass per frame: first-time setup, starting the connection or LAN
// discovery, polling, then drawing from what the poll left behind. The lists are read through the
// optional callbacks of LauncherNetplayOps, copied into the vectors of s_page, and only the rows
// in view are drawn. Rows carry the index they had in the source table, because some are left out
// on the way. Joining goes through m->selected_lobby, which has to be set before
// lobby_join_selected is called.
const char* T(const char* s) { return launcher_text(s); }

// Position and index can differ: if entry 1 cannot be fetched, entry 2 sits at position 1 but must
// still be joined as 2.
struct ListedLobby {
    LobbyRow row;
    int index;  // the table's own index, for selecting and joining
};
// The index serves as the row's ImGui id, so a row keeps its id when a player above it is filtered
// out.
struct ListedPlayer {
    OnlinePlayer player;
    int index;
};

struct {
    bool settings_read = false;  // the first display in the process ran
    // This frame's rows; kept so that their storage is reused frame after frame.
    std::vector<ListedLobby> lobbies;
    std::vector<ListedPlayer> players;
} s_page;

// The row heights are also used by the list clippers, which add the cell padding; drawing and
// clipping have to agree on them.
constexpr float ROW_H = 32;
constexpr float PLAYER_ROW_H = 26;

// A record's flag code, terminated.
void flag_of(const char (&field)[4], char (&out)[5]) {
    std::memcpy(out, field, 4);
    out[4] = 0;
}

// Puts the cursor so that one text line sits in the middle of a row.
void centre_text_in_row(float row_top, float row_h) {
    // In a 32 high row with 16 high text this moves the cursor down by 8.
    ImGui::SetCursorPosY(row_top + (row_h - ImGui::GetTextLineHeight()) * 0.5f);
}

// out must already hold a terminated text shorter than size. With 90 characters in a 96 byte
// buffer, the copy is told of the 6 bytes that remain.
void append(char* out, size_t size, const char* text) {
    const size_t n = std::strlen(out);
    netplay_copy(out + n, size - n, text);
}

// Runs once, until netplay_page_first_display_reset clears the flag. The page calls it before it
// connects, so a saved server URL is already in place by then.
void first_display(LauncherModel* m, const LauncherNetplayOps* ops) {
    if (s_page.settings_read) return;
    s_page.settings_read = true;
    // The URL is passed on only when the settings could be read and it is not empty; otherwise the
    // ops table keeps the one it has.
    if (network_settings_read(m) && ops->set_lobby_url && m->lobby_url[0]) ops->set_lobby_url(ops->user, m->lobby_url);
    if (ops->set_lan_announce) ops->set_lan_announce(ops->user, 1);
    if (ops->set_lan_discovery) ops->set_lan_discovery(ops->user, 1);
    netplay_local_addresses_refresh(m);
}

// i is the lobby's index in the source table, not its place on screen; it serves both as the id
// and as the selection.
void lobby_row(LauncherModel* m, const LauncherTheme& theme, const LobbyRow& row, int i) {
    ImGui::TableNextRow(ImGuiTableRowFlags_None, ROW_H);
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(i);
    // Kept because drawing moves the cursor; the later columns are placed from this same top so
    // that their texts line up.
    const float top = ImGui::GetCursorPosY();
    const float left = ImGui::GetCursorPosX();
    // The selectable covers the whole row, and AllowOverlap lets the Join button on top of it
    // receive its own clicks.
    if (ImGui::Selectable("##lobby_row", m->selected_lobby == i,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                              ImGuiSelectableFlags_AllowOverlap,
                          ImVec2(0, ROW_H))) {
        // The selection is set and the old status cleared before the join, so a message written by
        // the join is not wiped.
        m->selected_lobby = i;
        m->netplay_status[0] = 0;
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) lobby_join_selected(m);
    }
    // Over the row, on a line of its own so that the texts keep their own
    // baseline rather than the selectable's.
    ImGui::SetCursorPos(ImVec2(left, top + (ROW_H - ImGui::GetTextLineHeight()) * 0.5f));
    char flag[5];
    flag_of(row.flag, flag);
    draw_flag_glyph(theme, flag);
    char label[96];
    netplay_outside_text(row.name, sizeof row.name, label, sizeof label);
    if (!label[0]) netplay_copy(label, sizeof label, T("Unnamed lobby"));
    const bool linked = row.lobby_type == 1;
    if (linked && row.locked) append(label, sizeof label, "  [ZUD-Ozuv] [locked]");
    else if (linked) append(label, sizeof label, "  [ZUD-Ozuv]");
    else if (row.locked) append(label, sizeof label, "  [locked]");
    ImGui::TextUnformatted(label);

    char text[32];
    ImGui::TableSetColumnIndex(1);
    centre_text_in_row(top, ROW_H);
    std::snprintf(text, sizeof text, "%d/%d", row.players, row.max_players);
    ImGui::TextUnformatted(text);

    ImGui::TableSetColumnIndex(2);
    centre_text_in_row(top, ROW_H);
    // "No" covers both a lobby that refuses spectators and one that allows them with a maximum of
    // 0.
    if (row.spectators_allowed && row.spectator_max > 0) {
        std::snprintf(text, sizeof text, "%d/%d", row.spectators, row.spectator_max);
        ImGui::TextUnformatted(text);
    } else {
        netplay_text(theme.text_dim, T("No"));
    }

    ImGui::TableSetColumnIndex(3);
    centre_text_in_row(top, ROW_H);
    // A negative latency means there is no value. An estimate is dimmed and marked, as in "~48
    // ms", to set it apart from a measured "48 ms".
    if (row.latency < 0) {
        netplay_text(theme.text_dim, "—");
    } else if (row.latency_estimate) {
        std::snprintf(text, sizeof text, "~%d ms", row.latency);
        netplay_text(theme.text_dim, text);
    } else {
        std::snprintf(text, sizeof text, "%d ms", row.latency);
        ImGui::TextUnformatted(text);
    }

    ImGui::TableSetColumnIndex(4);
    // The 24 high button in a 32 high row leaves 4 above and below. Across, an 80 wide cell puts
    // the 64 wide button 8 in.
    ImGui::SetCursorPosY(top + 4);
    const float cell = ImGui::GetContentRegionAvail().x;
    if (cell > 64) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (cell - 64) * 0.5f);
    // Fits the label into the fixed height: 16 high text gets 4 of padding. A font taller than 24
    // would make this negative, hence the floor of 0.
    const float pad_y = (24 - ImGui::GetTextLineHeight()) * 0.5f;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad_y > 0 ? pad_y : 0));
    ImGui::BeginDisabled(!launcher_netplay_allowed(m));
    if (ui_button(T("Join"), ImVec2(64, 24))) {
        // lobby_join_selected is given just the model, so the button has to select its row first.
        m->selected_lobby = i;
        m->netplay_status[0] = 0;
        lobby_join_selected(m);
    }
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void lobby_table(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    const ImGuiTableFlags flags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg |
                                  ImGuiTableFlags_BordersInnerH;
    // The vertical 3 is part of the row height that the clipper is given below; change both
    // together.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
    if (ImGui::BeginTable("netplay_lobby_table", 5, flags)) {
        ImGui::TableSetupColumn(T("Lobby"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(T("Players"), ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn(T("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82);
        ImGui::TableSetupColumn(T("Latency"), ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn(T("Join"), ImGuiTableColumnFlags_WidthFixed, 80);
        ImGui::TableHeadersRow();
        // A missing lobby_count is treated as an empty list, which shows the placeholder row.
        const int count = ops->lobby_count ? ops->lobby_count(ops->user) : 0;
        if (count < 1) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, ROW_H);
            ImGui::TableSetColumnIndex(0);
            centre_text_in_row(ImGui::GetCursorPosY(), ROW_H);
            ImGui::TextUnformatted(T("No lobbies yet - host one."));
            for (int c = 1; c < 5; ++c) ImGui::TableSetColumnIndex(c);
        } else {
            // Every row is fetched (a row that cannot be is left out), but
            // only the rows in view are drawn.
            std::vector<ListedLobby>& rows = s_page.lobbies;
            rows.clear();
            for (int i = 0; i < count; ++i) {
                ListedLobby l;
                // Zeroed first, so a field that get_lobby does not fill reads as 0 rather than as
                // leftover memory.
                std::memset(&l.row, 0, sizeof l.row);
                l.index = i;
                if (!ops->get_lobby || !ops->get_lobby(ops->user, i, &l.row)) continue;
                rows.push_back(l);
            }
            ImGuiListClipper clip;
            // 32 for the row plus 3 of padding above and below makes 38. The clipper works out the
            // visible range from this number, so a wrong one would skip or misplace rows when
            // scrolling.
            clip.Begin(int(rows.size()), ROW_H + 2 * 3);
            while (clip.Step())
                for (int k = clip.DisplayStart; k < clip.DisplayEnd; ++k)
                    lobby_row(m, theme, rows[size_t(k)].row, rows[size_t(k)].index);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// The account id may fill its array without a terminator, so it is copied into a buffer one byte
// longer before the lookup.
bool blocked(const OnlinePlayer& p) {
    char account[sizeof p.account_id + 1];
    std::memcpy(account, p.account_id, sizeof p.account_id);
    account[sizeof p.account_id] = 0;
    return moderation_is_blocked(account);
}

void player_row(LauncherModel* m, const LauncherTheme& theme, const OnlinePlayer& p, int i) {
    char account[sizeof p.account_id + 1];
    std::memcpy(account, p.account_id, sizeof p.account_id);
    account[sizeof p.account_id] = 0;
    ImGui::TableNextRow(ImGuiTableRowFlags_None, PLAYER_ROW_H);
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(i);
    const float top = ImGui::GetCursorPosY();
    centre_text_in_row(top, PLAYER_ROW_H);
    char flag[5];
    flag_of(p.flag, flag);
    draw_flag_glyph(theme, flag);
    char name[96];
    netplay_outside_text(p.name, sizeof p.name, name, sizeof name);
    if (!name[0]) netplay_copy(name, sizeof name, T("Player"));
    // The player's own row is coloured and gets no menu.
    if (p.is_self) {
        netplay_text(theme.brand, name);
        ImGui::SameLine(0, 4);
        netplay_text(theme.text_dim, T("(you)"));
    } else {
        ImGui::TextUnformatted(name);
        // The menu receives the name as it came, terminated, not the display version that may have
        // been replaced by "Player".
        char raw[sizeof p.name + 1];
        std::memcpy(raw, p.name, sizeof p.name);
        raw[sizeof p.name] = 0;
        draw_player_menu(m, theme, account, raw, nullptr);
        // players_column has already dropped blocked players, so this tag appears on accounts that
        // are listed but not blocked.
        if (moderation_is_listed(account)) {
            ImGui::SameLine();
            netplay_text(theme.text_dim, T("(ignored)"));
        }
    }
    ImGui::TableSetColumnIndex(1);
    centre_text_in_row(top, PLAYER_ROW_H);
    if (p.in_lobby) {
        if (p.hosting) netplay_text(theme.good, T("Hosting"));
        else netplay_text(theme.text, T("In lobby"));
        char lobby[96];
        netplay_outside_text(p.lobby_name, sizeof p.lobby_name, lobby, sizeof lobby);
        // The hover test refers to the "Hosting" or "In lobby" text above, the last item drawn.
        // Without a lobby name there is no tooltip.
        if (lobby[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", lobby);
    } else {
        netplay_text(theme.text_dim, T("Browsing"));
    }
    ImGui::PopID();
}

// The count and fetch callbacks are called unchecked here; draw_netplay_page draws this column
// only when both exist.
void players_column(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops, float height) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (ImGui::BeginChild("netplay_online", ImVec2(300, height))) {
        netplay_text(theme.brand, T("PLAYERS ONLINE"));
        const int count = ops->online_player_count(ops->user);
        ImGui::SameLine();
        char text[16];
        // This is the count as reported, before unreadable and blocked entries are left out: a 5
        // with one blocked player stands above four rows.
        std::snprintf(text, sizeof text, "%d", count);
        netplay_text(theme.text_dim, text);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Players on the lobby server for this game."));
        if (count < 1) {
            netplay_text(theme.text_dim, T("Nobody else is online for this game."));
        } else {
            ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
            const ImGuiTableFlags flags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg;
            if (ImGui::BeginTable("netplay_online_table", 2, flags)) {
                ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
                ImGui::TableSetupColumn(T("Where"), ImGuiTableColumnFlags_WidthFixed, 72);
                std::vector<ListedPlayer>& rows = s_page.players;
                rows.clear();
                for (int i = 0; i < count; ++i) {
                    ListedPlayer l;
                    std::memset(&l.player, 0, sizeof l.player);
                    l.index = i;
                    if (!ops->get_online_player(ops->user, i, &l.player)) continue;
                    // The own entry is exempt, so the player stays in the list whatever the block
                    // list says.
                    if (!l.player.is_self && blocked(l.player)) continue;
                    rows.push_back(l);
                }
                ImGuiListClipper clip;
                clip.Begin(int(rows.size()), PLAYER_ROW_H + 2 * 3);
                while (clip.Step())
                    for (int k = clip.DisplayStart; k < clip.DisplayEnd; ++k)
                        player_row(m, theme, rows[size_t(k)].player, rows[size_t(k)].index);
                ImGui::EndTable();
            }
            ImGui::PopStyleVar();
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace

// Makes the next drawn page read the settings and start LAN announcing and discovery again.
void netplay_page_first_display_reset() { s_page.settings_read = false; }

// The order matters: view choice and first setup come before connecting, and polling comes before
// anything that shows the connection state or the lists.
void draw_netplay_page(LauncherModel* m, const LauncherTheme& theme) {
    const LauncherNetplayOps* ops = netplay_table(m);
    if (!ops) return;
    netplay_view_combo(m);
    first_display(m, ops);

    // name_prompted remembers that the question was asked, so closing the prompt without a name
    // does not bring it back on the next frame.
    if (!online_display_name(m)[0] && !m->name_prompt_open && !m->name_prompted) {
        m->name_prompted = 1;
        m->name_edit[0] = 0;
        m->name_error[0] = 0;
        m->name_prompt_open = 1;
    }
    const bool online = m->browse_mode == 2;
    // lobby_connecting marks an attempt as started, so this block does not run again until the
    // flag is cleared. A browse_mode other than 2 takes the LAN path, which sets the mode before
    // it connects.
    if (!m->lobby_connecting) {
        if (!online) {
            if (ops->set_browse_mode) ops->set_browse_mode(ops->user, 1);
            if (ops->connect) ops->connect(ops->user);
            m->lobby_connecting = 1;
            m->netplay_status[0] = 0;
        } else {
            lobby_connect(m);
        }
        // An index from the previous list could point at a different lobby in the new one.
        m->selected_lobby = -1;
    }

    if (ops->poll) ops->poll(ops->user);
    lobby_error_text(m, ops);
    if (ops->launch_pending && ops->launch_pending(ops->user)) netplay_launch_gate(m);

    const bool connected = ops->is_connected && ops->is_connected(ops->user);
    if (connected) {
        if (ops->server_ready) ops->server_ready(ops->user);
        // Only a status that begins with "Connecting" is cleared; other messages, such as a failed
        // join, stay readable.
        if (std::strncmp(m->netplay_status, "Connecting", 10) == 0) m->netplay_status[0] = 0;
    } else if ((!ops->server_ready || !ops->server_ready(ops->user)) && m->lobby_connecting &&
               std::strncmp(m->netplay_status, "Connecting", 10) == 0) {
        // The new text no longer begins with "Connecting", so this branch does not repeat on the
        // next frame.
        netplay_set_status(m, T("Could not reach lobby server."));
    }

    // Layout.
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // At the minimum width of 880 the lobby list gets 560, followed by a gap of 20 and the 300
    // wide player column.
    const bool players = online && ops->online_player_count && ops->get_online_player && avail.x >= 880;
    const bool chat = online && ops->server_chat_count && ops->get_server_chat && ops->send_server_chat && connected;
    const float spacing_y = ImGui::GetStyle().ItemSpacing.y;
    const float gap = 2 * spacing_y > 10 ? 2 * spacing_y : 10;
    const float list_w = players ? avail.x - 320 : avail.x;
    // Leaves room for the 230 high chat: 600 of height with a gap of 10 gives 600 - 230 - 10 - 2 =
    // 358. A height of 0 tells ImGui to use what remains.
    const float list_h = (chat && avail.y > 430) ? avail.y - 230 - gap - 2 : 0;

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const bool list_shown = ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h));
    if (list_shown) {
        netplay_text(theme.brand, T("LOBBIES"));
        netplay_status_line(theme, m);
        ImGui::Spacing();
    }
    // Every frame, even while the list is clipped away.
    moderation_push_blocked(m);
    // Repeated each frame, so the ops table follows the view chosen in the combo.
    if (ops->set_browse_mode) ops->set_browse_mode(ops->user, online ? 2 : 1);
    if (list_shown) lobby_table(m, theme, ops);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    if (players) {
        ImGui::SameLine(0, 20);
        players_column(m, theme, ops, list_h);
    }
    if (chat) {
        // ImGui adds its item spacing before and after the dummy. With a spacing of 4 the gap is
        // 10, so the dummy is 2 high and 4 + 2 + 4 gives the 10.
        ImGui::Dummy(ImVec2(0, gap - 2 * spacing_y));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        if (ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230))) {
            // Bundles the chat callbacks so that draw_chat needs no knowledge of the ops table.
            // The test for chat has already found all three present.
            const ChatOps source{ops->user, ops->send_server_chat, ops->server_chat_count, ops->get_server_chat};
            draw_chat(m, theme, source, "server_chat", T("SERVER CHAT"),
                      T("Everyone online for this game sees this — no history, only what is said while you are here."),
                      T("Message everyone playing this game…"), T("Server chat is not available right now."),
                      m->server_chat_input, &m->server_chat_seen_serial, &m->server_chat_refocus);
        }
        ImGui::EndChild();
        ImGui::PopStyleColor();
    }
}
