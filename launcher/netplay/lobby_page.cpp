// The Lobby page: the per-frame preamble, the seat area with its tables
// and notes, the chat column, and the modals in their fixed order.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_mod_plan.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/netplay/netplay_texts.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/launcher_pages.h"

namespace {

// Runs one frame of the joined lobby. draw_lobby_page polls the port, reports local state to it
// through the ops table, and leaves early when the player is no longer in a lobby. Otherwise it
// builds one LobbySnapshot and hands it to the seat area and then to the dialogs, so both describe
// the same moment. The seat area wraps the snapshot arrays in SeatTable views, and seat_table
// passes their rows on to draw_member_rows. LobbyPageState carries values between frames and is
// shared with the prompts and the settings dialog.
const char* const BIOS_NOTE_TAIL = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";

// Draws rows row_from up to but not including row_to, stopping at table.count, so a caller may ask
// for rows 2..4 of a two-seat room and get just the header. The complete `tables` array travels
// along to each row because a row can be dropped on the other table too.
void seat_table(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops, const char* id,
                const SeatTable& table, int row_from, int row_to, const SeatTable* tables, int table_count,
                bool local_is_host) {
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
    // EndTable may be called only after BeginTable returned true, hence the bare return. The 6
    // here must match the number of TableSetupColumn calls below.
    if (!ImGui::BeginTable(id, 6, flags)) return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
    ImGui::TableSetupColumn(lobby_t("Slot"), ImGuiTableColumnFlags_WidthFixed, 40);
    ImGui::TableSetupColumn(lobby_t(table.spectator_table ? "Spectator" : "Player"),
                            ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(lobby_t("Status"), ImGuiTableColumnFlags_WidthFixed, 100);
    ImGui::TableSetupColumn(lobby_t("Latency"), ImGuiTableColumnFlags_WidthFixed, 72);
    ImGui::TableSetupColumn(lobby_t("Kick"), ImGuiTableColumnFlags_WidthFixed, 56);
    ImGui::TableHeadersRow();
    const float line = ImGui::GetTextLineHeight();
    for (int r = row_from; r < row_to && r < table.count; ++r)
        draw_member_rows(m, theme, ops, table, r, tables, line, table_count, local_is_host);
    ImGui::EndTable();
}

// Makes one pass over the occupied player seats to find the host and to test whether each member
// reported SCPH1001. Spectator seats are not looked at, so a host who is watching leaves `host`
// null and no note is drawn. An occupied seat that has not reported yet counts as lacking the
// BIOS.
void bios_note(const LauncherTheme& theme, const LobbySnapshot& s) {
    const LobbyMember* host = nullptr;
    bool all_scph = true;
    for (int i = 0; i < s.seat_count; ++i) {
        if (!s.seat_occupied[i]) continue;
        const LobbyMember& r = s.seats[i];
        if (r.host && !host) host = &r;
        if (!r.bios_reported || !r.bios_scph1001) all_scph = false;
    }
    if (!host) return;
    ImGui::Spacing();
    char text[256];
    // The host's choice is tested before the others' files: a host on OpenBIOS, or one with no
    // report yet, gives the OpenBIOS note even when the other seats have SCPH1001. With the host
    // on SCPH1001 and P2 unreported, the last branch warns instead.
    if (!host->bios_reported || host->bios_open) {
        std::snprintf(text, sizeof text, "Host has selected OpenBIOS for this session.%s", BIOS_NOTE_TAIL);
        lobby_text_wrapped(theme.good, lobby_t(text));
    } else if (all_scph) {
        std::snprintf(text, sizeof text, "All users agree on proprietary BIOS SCPH1001.bin for this session.%s",
                      BIOS_NOTE_TAIL);
        lobby_text_wrapped(theme.good, lobby_t(text));
    } else {
        std::snprintf(text, sizeof text,
                      "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.%s",
                      BIOS_NOTE_TAIL);
        lobby_text_wrapped(theme.warn, lobby_t(text));
    }
}

// Shows how the local player's own swap request stands. State 1 is still waiting, -1 was refused
// and stays on screen until OK is pressed, and 2 is cleared at once without a message. Other
// values draw nothing.
void swap_state_note(const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    if (!ops->seat_swap_state) return;
    const int state = ops->seat_swap_state(ops->user);
    if (state == 1) {
        lobby_text(theme.text_dim, lobby_t("Waiting for the other player to accept the seat swap…"));
    } else if (state == -1) {
        lobby_text(theme.warn, lobby_t("That player kept their seat."));
        ImGui::SameLine();
        // SmallButton comes first in the condition because the call also draws the button; with
        // the operands swapped, a port without the clear operation would show none.
        if (ImGui::SmallButton("OK##swapres") && ops->clear_seat_swap_state) ops->clear_seat_swap_state(ops->user);
    } else if (state == 2 && ops->clear_seat_swap_state) {
        ops->clear_seat_swap_state(ops->user);
    }
}

// Chat needs the count, get and send operations together; if one is absent, a notice takes its
// place. The typed text, the last seen serial and the refocus flag live in the model because they
// must outlast the frame.
void side_column(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    if (ops->lobby_chat_count && ops->get_lobby_chat && ops->send_lobby_chat) {
        ChatOps chat{ops->user, ops->send_lobby_chat, ops->lobby_chat_count, ops->get_lobby_chat};
        draw_chat(m, theme, chat, "lobby_chat", "CHAT", "Say hello — everyone in the room sees this.",
                  "Message the lobby…", "Chat is not available in this room.", m->chat_input, &m->chat_seen_serial,
                  &m->chat_refocus);
        return;
    }
    lobby_text(theme.brand, lobby_t("CHAT"));
    ImGui::Spacing();
    lobby_text_wrapped(theme.text_dim, lobby_t("This build does not have lobby chat."));
}

void preamble_view_combo(LauncherModel* m) {
    if (!m->netplay_view_labels || m->netplay_view_count <= 1) return;
    const int count = m->netplay_view_count > LOBBY_MAX_RECORDS ? LOBBY_MAX_RECORDS : m->netplay_view_count;
    const uint32_t cur = m->settings.netplay_view;
    // The saved view index may lie beyond the current list. With 3 views and a saved 5 the preview
    // is blank and no row is marked, and the setting keeps its 5 until the player picks a row.
    const char* preview = cur < uint32_t(count) && m->netplay_view_labels[cur] ? m->netplay_view_labels[cur] : "";
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo(lobby_t("Your display##netplay_view"), preview)) {
        for (int i = 0; i < count; ++i) {
            // The pushed index keeps rows with identical labels apart, since ImGui derives an
            // item's identity from its label.
            ImGui::PushID(i);
            const char* label = m->netplay_view_labels[i] ? m->netplay_view_labels[i] : "";
            if (ImGui::Selectable(label, cur == uint32_t(i))) m->settings.netplay_view = uint32_t(i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", lobby_t("Only changes your view. Other players can use a different size."));
    ImGui::Spacing();
}

}  // namespace

// Draws the heading, the tables and then the notes below them. Seats, counts and roles come from
// the snapshot, while the card permission and the swap state are asked from the port here.
void draw_lobby_seat_area(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                          const LobbySnapshot& s) {
    if (!m || !ops) return;
    const bool host = s.local_is_host;
    lobby_text(theme.brand, lobby_t("PLAYERS"));
    ImGui::SameLine(0, 0);
    char seated[48];
    std::snprintf(seated, sizeof seated, "  %d / %d seated", int(s.seated), int(s.seat_count));
    lobby_text(theme.text_dim, seated);
    if (m->netplay_status[0]) {
        const std::string status = lobby_clean_string(m->netplay_status, sizeof m->netplay_status);
        lobby_text_wrapped(theme.warn, status.c_str());
    }

    // These views point into the snapshot and must not outlive it. tables[1] is filled only when
    // there are spectator seats, so table_count has to stay 1 otherwise. Its first_seat turns a
    // row into a lobby seat: with a first spectator seat of 4, row 1 is seat 5.
    SeatTable tables[2];
    tables[0] = SeatTable{s.seats, s.seat_occupied, s.seat_count, 0, false, "P"};
    int table_count = 1;
    if (s.spectator_count > 0) {
        tables[1] = SeatTable{s.spectators, s.spectator_occupied, s.spectator_count, s.first_spectator_seat, true, "S"};
        table_count = 2;
    }
    if (s.psx_link) {
        lobby_text(theme.accent, lobby_t("ZUD-Ozuv lobby"));
        ImGui::SameLine(0, 0);
        lobby_text(theme.text_dim, lobby_t(" — two linked consoles, 2 players each"));
        lobby_text(theme.text_dim, lobby_t("Console A — Players 1 & 2"));
        // Both consoles show slices of the same tables[0], not two separate tables. Row numbers
        // therefore stay equal to seat numbers, and the first row of console B is still P3.
        seat_table(m, theme, ops, "lobby_players_a", tables[0], 0, 2, tables, table_count, host);
        ImGui::Spacing();
        lobby_text(theme.text_dim, lobby_t("Console B — Players 3 & 4"));
        seat_table(m, theme, ops, "lobby_players_b", tables[0], 2, 4, tables, table_count, host);
        // Tests the seat count before it reads seats 2 and 3. Two seats mean console B is empty at
        // once; three seats make seat 2 decide alone; with four, both must be free, so an occupied
        // seat 3 by itself suppresses the note.
        const bool b_empty = s.seat_count < 3 || (!s.seat_occupied[2] && (s.seat_count == 3 || !s.seat_occupied[3]));
        if (b_empty)
            lobby_text(theme.text_dim,
                       lobby_t("Console B is empty — the match will start as a standard 2-player race."));
    } else {
        if (s.spectator_count > 0) lobby_text(theme.text_dim, lobby_t("Players"));
        seat_table(m, theme, ops, "lobby_players", tables[0], 0, s.seat_count, tables, table_count, host);
    }

    if (lobby_is_psx(m) && s.seat_count > 1 && s.seat_occupied[1] && ops->set_local_memory_card) {
        const LobbyMember& p2 = s.seats[1];
        // A port without this query counts as allowing guest cards. The note still needs P2 to be
        // capable of it, to have a card and to offer it.
        const bool allowed = !ops->guest_memory_cards_allowed || ops->guest_memory_cards_allowed(ops->user) != 0;
        if (p2.card_capable && p2.has_card && p2.card_offered && allowed) {
            char name[256], text[400];
            lobby_display(p2.name, sizeof p2.name, name, sizeof name);
            std::snprintf(text, sizeof text, "P2 (%s) brings their memory card — it is slot 2 for everyone this match.",
                          name);
            lobby_text(theme.text_dim, text);
        }
    }

    if (s.spectator_count > 0) {
        ImGui::Spacing();
        lobby_text(theme.text_dim, lobby_t("Spectators"));
        seat_table(m, theme, ops, "lobby_spectators", tables[1], 0, s.spectator_count, tables, table_count, host);
        bool host_watches = false;
        // The occupied flag is checked along with the host flag, so a record in a free seat cannot
        // count as a watching host.
        for (int i = 0; i < s.spectator_count; ++i) host_watches = host_watches || (s.spectator_occupied[i] && s.spectators[i].host);
        if (host_watches)
            lobby_text_wrapped(theme.text_dim,
                               lobby_t(host ? "You are hosting from the spectator table: you keep save states and the "
                                              "host controls; your controller is not in the game."
                                            : "The host is spectating and still runs the match."));
    }

    if (lobby_is_psx(m)) bios_note(theme, s);
    swap_state_note(theme, ops);

    const double left = lobby_page_state()->swap_decline_until - lobby_now();
    if (left > 0) {
        char text[64];
        // Rounds up to whole seconds: 12.3 left shows 13 and 0.2 shows 1, so the countdown never
        // reads 0 while requests are still being declined.
        std::snprintf(text, sizeof text, "Declining seat requests for another %d s.", int(std::floor(left)) + 1);
        lobby_text(theme.text_dim, text);
    }
    if (host && (ops->move_member || ops->kick_member)) {
        ImGui::Spacing();
        lobby_text(theme.text_dim,
                   lobby_t(s.spectator_count > 0
                               ? "Drag a row to move a player; drag between the tables to move somebody in or out of play."
                               : "Drag a row to move a player to another seat."));
    }
}

void draw_lobby_page(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || !m->netplay_available || !m->netplay_ops) return;
    const LauncherNetplayOps* ops = m->netplay_ops;
    void* u = ops->user;
    LobbyPageState* st = lobby_page_state();
    // Whenever the model's flag is 0, the first frame makes Lobby Settings fetch the host's values
    // from the port again instead of keeping those of an earlier visit.
    if (!m->lobby_page_primed) {
        st->host_settings_loaded = 0;
        m->lobby_page_primed = 1;
    }

    preamble_view_combo(m);
    // Polling precedes the membership test and the snapshot, so both read the port after it has
    // been updated for this frame.
    if (ops->poll) ops->poll(u);
    lobby_error_text(m, ops);
    // Card and media state are reported each frame, before the membership test, so a change on the
    // local side reaches the port without the player doing anything on this page.
    if (lobby_is_psx(m) && ops->set_local_memory_card) ops->set_local_memory_card(u, lobby_local_card_state(m), -1);
    if (ops->set_media_ready) ops->set_media_ready(u, launcher_play_ready(m) ? 1 : 0);
    // A pending launch is handled before the test below, so it is not skipped on a frame where the
    // port already says the player is outside the lobby.
    if (ops->launch_pending && ops->launch_pending(u)) netplay_launch_gate(m);
    // Without an in_lobby operation, the model's LAN flag decides. When the answer is no, the
    // function returns before the snapshot, so no table or dialog is drawn.
    const bool inside = ops->in_lobby ? ops->in_lobby(u) != 0 : m->lobby_is_lan != 0;
    if (!inside) {
        lobby_text(theme.text_dim, lobby_t("Leaving lobby…"));
        return;
    }

    LobbySnapshot snap;
    lobby_snapshot_build(m, ops, &snap);

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float w = avail.x;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // The wide layout adds up to the full width: w - 400 for the seats, a gap of 20 and 380 for
    // the chat. At the 920 threshold the seats get 520. Changing one of these numbers means
    // changing the others.
    if (w >= 920) {
        ImGui::BeginChild("lobby_seats", ImVec2(w - 400, avail.y));
        draw_lobby_seat_area(m, theme, ops, snap);
        ImGui::EndChild();
        ImGui::SameLine(0, 20);
        ImGui::BeginChild("lobby_side", ImVec2(380, avail.y));
        side_column(m, theme, ops);
        ImGui::EndChild();
    } else {
        // In a narrow window the columns stack. The seat area grows to the height of its rows,
        // while the chat below keeps a fixed 320.
        ImGui::BeginChild("lobby_seats", ImVec2(w, 0), ImGuiChildFlags_AutoResizeY);
        draw_lobby_seat_area(m, theme, ops, snap);
        ImGui::EndChild();
        ImGui::Dummy(ImVec2(0, 12));
        ImGui::BeginChild("lobby_side", ImVec2(w, 320));
        side_column(m, theme, ops);
        ImGui::EndChild();
    }
    // Popped before the dialogs so that the transparent child background does not reach the child
    // windows inside them.
    ImGui::PopStyleColor();

    lobby_settings_modal(m, theme, ops, snap);
    lobby_swap_prompt(m, theme, ops, snap);
    lobby_rom_prompt(m, theme, snap);
    // While the mods dialog is wanted, the missing-files dialog below is held back, also when
    // there is no provider to draw it with. The flag is read again after drawing because the
    // dialog may have cleared it, in which case this frame goes on.
    if (m->lobby_mods_open) {
        if (!m->mod_provider) return;
        draw_lobby_mods_modal(m, theme, ops, snap.local_is_host);
        if (m->lobby_mods_open) return;
    }
    // A missing game comes first: local_not_ready is the same flag that raises the ROM prompt, so
    // the mod files are not asked for until it clears.
    if (!snap.local_not_ready) draw_mod_files_needed_modal(m, theme, ops, snap.local_is_host);
}
