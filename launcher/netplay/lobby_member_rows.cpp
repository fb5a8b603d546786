// One seat row of the Lobby page's tables: drag handle and drop target,
// label, flag and name with the player menu, the P2 memory card switch,
// status, latency and kick; and the rules of a dropped row.
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws one seat of a member table and carries out what happens when a row is dropped on it. A
// drag carries the seat number; the target row hands it to lobby_drop_apply, which finds the
// source row, gathers the facts and lets lobby_drop_decide choose an action. That decision calls
// nothing outside itself; the apply step makes the call and writes failures to the status line.
// Seat numbers run across the tables, while the labels count from 1 within each table.
constexpr const char* PAYLOAD = "NETPLAY_MEMBER_SLOT";
// Chosen together with the 34 high kick button, which leaves 4 above and below it.
constexpr float ROW_H = 42;

void status_text(char* out, size_t size, const char* text) { lobby_copy(out, size, text); }

// Refers to the item drawn last, so it has to be called before another item is added. Drawing
// through the draw list adds none.
void tooltip(const char* text, ImGuiHoveredFlags flags = 0) {
    if (ImGui::IsItemHovered(flags)) ImGui::SetTooltip("%s", text);
}

// The three-line grip of a drag handle.
void draw_grip(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour) {
    const float cx = (a.x + b.x) * 0.5f, cy = (a.y + b.y) * 0.5f;
    for (int k = -1; k <= 1; ++k)
        dl->AddLine(ImVec2(cx - 7, cy + 4.0f * float(k)), ImVec2(cx + 7, cy + 4.0f * float(k)), colour, 1.5f);
}

// A small memory card with a cut corner.
void draw_card(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, bool filled) {
    // The cut is at the top right, which is why the outline has five points.
    const float cut = 5;
    const ImVec2 pts[5] = {ImVec2(a.x, a.y), ImVec2(b.x - cut, a.y), ImVec2(b.x, a.y + cut), ImVec2(b.x, b.y),
                           ImVec2(a.x, b.y)};
    if (filled)
        dl->AddConvexPolyFilled(pts, 5, colour);
    else
        dl->AddPolyline(pts, 5, colour, ImDrawFlags_Closed, 1.5f);
}

// The same switch serves two people: the guest in the seat offers or withdraws their card, and the
// host allows or forbids guest cards.
void p2_card_switch(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                    const LobbyMember& mem, const char* name, bool local_is_host) {
    // Without the callback, guest cards count as allowed.
    const bool allowed = !ops->guest_memory_cards_allowed || ops->guest_memory_cards_allowed(ops->user) != 0;
    const bool capable = mem.card_capable != 0, has = mem.has_card != 0, offered = mem.card_offered != 0;
    const bool on = capable && has && allowed && offered;
    const bool own = mem.local != 0;
    // The guest can click when there is a card to bring. The host can click to lift a ban, or to
    // forbid a card that is offered; while the guest has offered nothing, the host has nothing to
    // switch.
    const bool clickable = own ? (capable && has) : (local_is_host && (!allowed || (capable && has && offered)));
    ImGui::SameLine(0, 10);
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Centres the 18 high button on the text line: with a line of 16 it moves up by 1.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (line - 18) * 0.5f));
    const bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(26, 18));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 ca(a.x + 6, a.y + 1), cb(b.x - 6, b.y - 1);
    // Three looks: filled when the card is in use, an outline when a card is there or the host has
    // forbidden them, and a faint outline when there is nothing to bring.
    if (on)
        draw_card(dl, ca, cb, ui_colour(theme.accent, hovered ? 1.0f : 0.8f), true);
    else if (capable && (has || !allowed))
        draw_card(dl, ca, cb, ui_colour(hovered && clickable ? theme.text : theme.text_dim), false);
    else
        draw_card(dl, ca, cb, ui_colour(theme.border), false);
    if (clickable && hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The guest's click flips the offer; the host's click flips the permission.
    // set_local_memory_card is called without a test because draw_member_rows shows the switch
    // only when it exists.
    if (clicked && clickable) {
        if (own)
            ops->set_local_memory_card(ops->user, lobby_local_card_state(m), offered ? 0 : 1);
        else if (ops->set_guest_memory_cards)
            ops->set_guest_memory_cards(ops->user, on ? 0 : 1);
    }
    if (!hovered) return;
    char tip[1024];
    // Each case relies on the ones before it having failed: an allowed, capable member with a card
    // who gets past the first test has not offered it.
    if (on)
        std::snprintf(tip, sizeof tip,
                      "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                      "match. The host's slot-2 card is not used.%s",
                      name, clickable ? "\nClick to turn it off." : "");
    else if (allowed && capable && has && own)
        lobby_copy(tip, sizeof tip, "Bring your slot-1 memory card to this match: it becomes slot 2 for everyone.\n"
                      "Some games need this when each player plays from their own card.\n"
                      "Click to turn it on.");
    else if (allowed && capable && has)
        std::snprintf(tip, sizeof tip, "%s has a memory card but has not offered it. Only %s can turn\nthat on.", name,
                      name);
    else if (allowed && capable && own)
        lobby_copy(tip, sizeof tip, "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match.");
    else if (allowed && capable)
        std::snprintf(tip, sizeof tip, "%s has no slot-1 memory card to bring.", name);
    else if (capable)
        std::snprintf(tip, sizeof tip,
                      "Guest memory cards are turned off by the host — the match uses the\nhost's slot choices only.%s",
                      local_is_host ? "\nClick to allow P2's card." : "");
    else
        std::snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", name);
    // The text goes in as an argument, not as the format, so a percent sign in a player's name is
    // printed as it is.
    ImGui::SetTooltip("%s", lobby_t(tip));
}

void status_cell(const LauncherModel* m, const LauncherTheme& theme, const SeatTable& table, const LobbyMember& mem,
                 bool occupied) {
    if (!occupied) {
        lobby_text(theme.text_dim, lobby_t("Waiting"));
        return;
    }
    const bool reported = mem.mods_reported != 0;
    // The first match wins, so problems come before readiness: a ready player who reported
    // files_needed 2 and no missing mods shows "Needs files", not "Connected". The mod counts are
    // used only when mods_reported is set.
    if (mem.host)
        lobby_text(theme.good, lobby_t("Host"));
    else if (table.spectator_table)
        lobby_text(theme.text_dim, lobby_t("Watching"));
    else if (reported && mem.missing_mods > 0)
        lobby_text(theme.warn, lobby_t("Needs mods"));
    else if (reported && mem.files_needed > 0)
        lobby_text(theme.warn, lobby_t("Needs files"));
    else if (mem.ready)
        lobby_text(theme.good, lobby_t("Connected"));
    else
        lobby_text(theme.warn, lobby_t("Not ready"));
    if (!ImGui::IsItemHovered()) return;
    const bool mod_trouble = reported && (mem.missing_mods > 0 || mem.files_needed > 0);
    // Left to players who are not ready and have no mod or file trouble to explain it.
    if (!mem.host && !table.spectator_table && !mem.ready && !mod_trouble) {
        ImGui::SetTooltip("%s", lobby_t("Has not selected their copy of the game yet."));
    } else if (!mem.host && !table.spectator_table && reported && mem.missing_mods <= 0 && mem.files_needed > 0) {
        // The feature list may fill its array, so it gets a terminator before it is read as text.
        char features[sizeof mem.features + 1];
        std::memcpy(features, mem.features, sizeof mem.features);
        features[sizeof mem.features] = 0;
        const std::string list = lobby_feature_list_text(m, features);
        ImGui::SetTooltip("Has to select: %s", list.c_str());
    } else if (table.spectator_table) {
        ImGui::SetTooltip("%s", lobby_t("Runs the match in sync. Its controllers do not reach the game."));
    } else if (mem.bios_reported) {
        // Reached by the host and by players whom none of the cases above describes, provided
        // their BIOS was reported.
        ImGui::SetTooltip("BIOS: %s%s", mem.bios_open ? "OpenBIOS" : "SCPH-1001",
                          mem.bios_scph1001 ? "" : " (no SCPH dump)");
    }
}

// The kick button's boot, drawn here: no font the launcher ships has the
// boot emoji. A side view facing right in a box `size` pixels square.
void draw_boot(ImDrawList* dl, ImVec2 min, float size, ImU32 colour) {
    // The shape is laid out on a 16 by 16 grid and scaled: at size 18 one unit is 1.125 pixels, so
    // the strokes and corners grow with it.
    const float u = size / 16.0f;
    auto p = [&](float x, float y) { return ImVec2(min.x + x * u, min.y + y * u); };
    dl->AddRectFilled(p(4, 2), p(9, 10), colour, 1.0f * u);                      // the shaft
    dl->AddRectFilled(p(4, 8.5f), p(14, 13), colour, 2.0f * u);                  // the foot
    dl->AddRectFilled(p(3.5f, 13.5f), p(14.5f, 15), colour, 0.6f * u);           // the sole
    // The laces are lines in the frame background colour, drawn after the shaft so that they lie
    // over it.
    dl->AddLine(p(4.5f, 4), p(8.5f, 4), ImGui::GetColorU32(ImGuiCol_FrameBg), u);  // the laces
    dl->AddLine(p(4.5f, 6.5f), p(8.5f, 6.5f), ImGui::GetColorU32(ImGuiCol_FrameBg), u);
}

void kick_cell(const LauncherNetplayOps* ops, const SeatTable& table,
               const LobbyMember& mem, bool occupied, int seat, bool local_is_host) {
    const float cw = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Centres the 34 wide box: a cell 50 wide puts it 8 in, and one narrower than 34 starts it at
    // the left edge.
    ImGui::SetCursorScreenPos(ImVec2(at.x + (cw > 34 ? (cw - 34) * 0.5f : 0), at.y + 4));
    const float glyph = 18.0f;
    const float inset = (34 - glyph) * 0.5f;
    if (occupied && local_is_host && !mem.host && ops->kick_member) {
        // The button has no visible label; the boot is painted over it at the rectangle ImGui
        // reports. The kick is addressed by seat number, not by the row in this table.
        if (ui_button("##kick", ImVec2(34, 34))) ops->kick_member(ops->user, seat);
        const ImVec2 a = ImGui::GetItemRectMin();
        draw_boot(ImGui::GetWindowDrawList(), ImVec2(a.x + inset, a.y + inset), glyph,
                  ImGui::GetColorU32(ImGuiCol_Text));
        tooltip(lobby_t("Kick player"));
        return;
    }
    // A dummy of the same size keeps the column's layout when there is no button to press.
    ImGui::Dummy(ImVec2(34, 34));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding);
    draw_boot(dl, ImVec2(a.x + inset, a.y + inset), glyph, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    // The reasons are tried from general to particular: not being the host explains it for the
    // whole table, then comes the occupied seat, then the empty one.
    const char* why = !local_is_host ? "Only the host can kick"
                      : occupied     ? (mem.host ? "Cannot kick the host" : "Kick unavailable")
                      : table.spectator_table ? "Open seat"
                                              : "Open slot";
    tooltip(lobby_t(why), ImGuiHoveredFlags_AllowWhenDisabled);
}

}  // namespace

// Works from the given facts alone and makes no calls, so the rules can be followed without a
// lobby. A row dropped on itself does nothing, whatever else is true.
LobbyDropAction lobby_drop_decide(const LobbyDropFacts& f) {
    if (f.same_seat) return DROP_NOTHING;
    // An occupied seat needs a swap and a free one a plain request. When the matching callback is
    // missing, the result is a refusal that lobby_drop_apply can put into words.
    const auto request = [&f] {
        if (f.dest_occupied) return f.has_request_swap ? DROP_REQUEST_SWAP : DROP_SEAT_TAKEN;
        return f.has_request_seat ? DROP_REQUEST_SEAT : DROP_SEAT_REFUSED;
    };
    // Somebody else's row can be moved only by the host, and only when move_member exists.
    if (!f.source_local) return f.local_is_host && f.has_move ? DROP_MOVE : DROP_NOTHING;
    // The host's own row going to or from the spectators is moved directly if the host may watch.
    // If not, the spectator table is refused, while leaving it is still treated as a request.
    if (f.local_is_host && (f.source_spectator || f.dest_spectator)) {
        if (f.host_may_spectate) return f.has_move ? DROP_MOVE : request();
        return f.dest_spectator ? DROP_HOST_CANNOT_WATCH : request();
    }
    // A spectator swapping with the host would put the host among the spectators, so the host's
    // permission to watch decides here too.
    if (!f.local_is_host && f.source_spectator && f.dest_occupied && f.dest_host)
        return f.host_may_spectate ? request() : DROP_HOST_CANNOT_WATCH;
    return request();
}

void lobby_drop_apply(LauncherModel* m, const LauncherNetplayOps* ops, const SeatTable* tables, int table_count,
                      const SeatTable& dest, int row, const void* payload, int size, bool local_is_host) {
    // The payload must be exactly the 4 bytes of the int32 seat number that draw_member_rows
    // packs; other sizes and rows outside the target table are ignored.
    if (!m || !ops || !tables || !payload || size != 4 || row < 0 || row >= dest.count) return;
    int32_t source = 0;
    std::memcpy(&source, payload, sizeof source);
    const SeatTable* src = nullptr;
    int64_t src_row = 0;
    for (int i = 0; i < table_count && !src; ++i) {
        // Finds the table that holds the seat: seat 5 in a table starting at 4 is row 1. The
        // 64-bit subtraction cannot overflow, whatever number the payload holds.
        const int64_t r = int64_t(source) - int64_t(tables[i].first_seat);
        if (r >= 0 && r < tables[i].count) {
            src = &tables[i];
            src_row = r;
        }
    }
    // A seat that lies in none of the tables has no member to act on, so the drop is ignored.
    if (!src) return;
    const LobbyMember& sm = src->members[src_row];
    const int64_t dest_seat = int64_t(dest.first_seat) + row;
    const bool dest_occupied = dest.occupied[row] != 0;
    LobbyDropFacts f{};
    f.same_seat = int64_t(source) == dest_seat;
    f.source_local = sm.local != 0;
    f.source_spectator = src->spectator_table;
    f.dest_spectator = dest.spectator_table;
    f.dest_occupied = dest_occupied;
    // The host flag counts only in an occupied seat, so an entry left in an empty one has no
    // effect.
    f.dest_host = dest_occupied && dest.members[row].host != 0;
    f.local_is_host = local_is_host;
    f.has_move = ops->move_member != nullptr;
    f.has_request_seat = ops->request_seat != nullptr;
    f.has_request_swap = ops->request_seat_swap != nullptr;
    // Asked only where the answer matters, so a plain move never queries it.
    const bool spectate_matters = local_is_host ? (f.source_spectator || f.dest_spectator)
                                                : (f.source_spectator && f.dest_host);
    if (!f.same_seat && f.source_local && spectate_matters && ops->host_may_spectate)
        f.host_may_spectate = ops->host_may_spectate(ops->user) != 0;
    const LobbyDropAction final_action = lobby_drop_decide(f);
    const int to = int(dest_seat);
    const std::string src_name = lobby_field(sm.name);
    const std::string dest_name = lobby_field(dest.members[row].name);
    const char* prefix = dest.prefix ? dest.prefix : "";
    char* st = m->netplay_status;
    const size_t n = sizeof m->netplay_status;
    switch (final_action) {
        case DROP_NOTHING: break;
        case DROP_MOVE:
            // A nonzero result is a failure and is the only case that writes to the status line.
            // The pointer needs no test: DROP_MOVE is chosen only when has_move was set.
            if (ops->move_member(ops->user, source, to) != 0)
                std::snprintf(st, n, "Could not move %s to %s%d.", src_name.c_str(), prefix, row + 1);
            break;
        case DROP_REQUEST_SWAP:
            if (ops->request_seat_swap(ops->user, to) != 0)
                std::snprintf(st, n, "Could not ask %s to swap seats.", dest_name.c_str());
            break;
        case DROP_REQUEST_SEAT:
            // A request that fails falls through to the refusal message, so both outcomes read the
            // same to the player.
            if (ops->request_seat(ops->user, to) == 0) break;
            [[fallthrough]];
        case DROP_SEAT_REFUSED:
            // Rows count from 0 and labels from 1: row 0 under the prefix "P" is reported as P1,
            // matching the label in the table.
            std::snprintf(st, n, "Could not move to %s%d (seat refused by the host).", prefix, row + 1);
            break;
        case DROP_HOST_CANNOT_WATCH:
            status_text(st, n, lobby_t("This room cannot run the match with the host in the spectator table."));
            break;
        case DROP_SEAT_TAKEN: std::snprintf(st, n, "%s%d is taken.", prefix, row + 1); break;
    }
}

void draw_member_rows(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                      const SeatTable& table, int row, const SeatTable* tables, float line_height, int table_count,
                      bool local_is_host) {
    if (!m || !ops || row < 0 || row >= table.count || !table.members || !table.occupied) return;
    const int64_t seat64 = int64_t(table.first_seat) + row;
    // The drag payload and the callbacks take the seat as a 32-bit number, so a seat beyond that
    // range is not drawn.
    if (seat64 > INT32_MAX) return;
    const int seat = int(seat64);
    const LobbyMember& mem = table.members[row];
    const bool occupied = table.occupied[row] != 0;
    const bool own = occupied && mem.local != 0;
    const char* prefix = table.prefix ? table.prefix : "";
    char label[24];
    std::snprintf(label, sizeof label, "%s%d", prefix, row + 1);
    char name[256];
    lobby_display(mem.name, sizeof mem.name, name, sizeof name);
    // Centres one text line in the row: 42 high with a 16 high line gives 13. The kick column does
    // its own placing.
    const float pad = (ROW_H - line_height) * 0.5f;

    // The seat number serves as the id, so the first rows of two tables differ as long as their
    // seats do.
    ImGui::PushID(seat);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, ROW_H);

    // Column 0: the row's drop target under the drag handle.
    ImGui::TableSetColumnIndex(0);
    // Kept because the selectable moves the cursor; it is set back below so that the handle is
    // drawn over the same cell.
    const ImVec2 cell = ImGui::GetCursorScreenPos();
    // Spans the row so that a drop anywhere on it counts. AllowOverlap leaves the handle, the menu
    // and the kick button usable on top, and its own click is ignored.
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap, ImVec2(0, ROW_H));
    if (ImGui::BeginDragDropTarget()) {
        // ImGui returns a payload here only when the mouse is released over the row with a drag of
        // this type.
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(PAYLOAD))
            lobby_drop_apply(m, ops, tables, table_count, table, row, p->Data, p->DataSize, local_is_host);
        ImGui::EndDragDropTarget();
    }
    ImGui::SetCursorScreenPos(cell);
    const bool host_moves = local_is_host && ops->move_member;
    // The host can drag any occupied row when move_member exists. Other players can drag just
    // their own, and need a seat or swap request to do it.
    const bool live = occupied && (own ? (host_moves || ops->request_seat || ops->request_seat_swap) : host_moves);
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, ROW_H));
    draw_grip(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
              ui_colour(live ? theme.text_dim : theme.border));
    if (live) {
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
            // Must stay an int32 because lobby_drop_apply checks for 4 bytes. ImGui keeps its own
            // copy, so a local variable is enough.
            const int32_t payload = seat;
            ImGui::SetDragDropPayload(PAYLOAD, &payload, sizeof payload);
            ImGui::TextUnformatted(label);
            ImGui::SameLine(0, 28);
            ImGui::TextUnformatted(name);
            ImGui::SameLine(0, 28);
            lobby_text(theme.good, lobby_t(mem.host ? "Host" : table.spectator_table ? "Watching" : "Connected"));
            ImGui::EndDragDropSource();
        }
    }

    // Column 1: the seat label.
    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
    ImGui::TextUnformatted(label);

    // Column 2: flag, name, player menu and the P2 card switch.
    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
    if (occupied) {
        char country[sizeof mem.country + 1];
        lobby_clean(mem.country, sizeof mem.country, country, sizeof country);
        // A flag is drawn only for a code of exactly two bytes; anything else leaves the name
        // without one.
        if (std::strlen(country) == 2) draw_flag_glyph(theme, country);
        ImGui::TextUnformatted(name);
        if (!own) {
            const std::string id = lobby_field(mem.id);
            draw_player_menu(m, theme, id.c_str(), name, nullptr);
        }
        // Seats count from 0, so seat 1 is P2. The test for set_local_memory_card is the one
        // p2_card_switch relies on.
        if (lobby_is_psx(m) && !table.spectator_table && seat == 1 && ops->set_local_memory_card)
            p2_card_switch(m, theme, ops, mem, name, local_is_host);
    } else {
        lobby_text(theme.text_dim, lobby_t(table.spectator_table ? "Open seat" : "Open slot"));
    }

    // Column 3: status.
    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
    status_cell(m, theme, table, mem, occupied);

    // Column 4: latency.
    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
    // A dash stands for an empty seat, for the player's own row and for a negative latency, which
    // carries no measurement.
    if (!occupied || own || mem.latency < 0) {
        lobby_text(theme.text_dim, "—");
    } else {
        char ms[24];
        std::snprintf(ms, sizeof ms, "%d ms", int(mem.latency));
        ImGui::TextUnformatted(ms);
    }

    // Column 5: kick.
    ImGui::TableSetColumnIndex(5);
    kick_cell(ops, table, mem, occupied, seat, local_is_host);
    ImGui::PopID();
}
