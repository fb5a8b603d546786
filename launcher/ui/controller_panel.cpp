// The Dashboard's controller panel (a tab per player and the player's
// card), the pak slot cards and the Transfer Pak panel that lays them out
// in columns.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_ops.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_textures.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the player cards and pak cards, and works out which player number the local user has in
// netplay. The controller panel keeps the selected tab in the shared dashboard state, draws that
// player's card and puts the pak card beside or below it as the width allows. The Transfer Pak
// panel reuses the same pak card for several players in a grid. Both choose a pak's contents
// through one row lookup, and a kind without a body gets no card in either.
const char* T(const char* s) { return launcher_text(s); }

// Holds the count to 1..8, so 0 becomes 1 and 12 becomes 8. The tab index derived from it indexes
// the per-player settings, and the tab width is divided by it.
int clamp_players(const LauncherModel* m) {
    const int n = launcher_player_count(m);
    return n < 1 ? 1 : n > 8 ? 8 : n;
}

// Returns row 1 for a nonzero kind when the table has more than one row, otherwise row 0. The
// table therefore has to hold at least one row.
const LauncherPakKind& pak_kind_row(const LauncherModel* m, int player) {
    int count = 0;
    const LauncherPakKind* kinds = launcher_pak_kinds(&count);
    return kinds[launcher_pak_kind(m, player) && count > 1 ? 1 : 0];
}

struct KindChoice {
    int kind;
    const char* label;
};

// Uses the general pad picture unless the console has a separate analog one. In that case a
// keyboard player without a console-specific device list gets the digital picture, in line with
// draw_kind_row locking Analog; for others, device kind 2 selects digital and any other kind
// analog.
void draw_pad_picture(const LauncherModel* m, int player) {
    const ConsoleDescriptor* c = m->console;
    const LauncherTextures& tx = launcher_textures();
    const LauncherTexture* pic = &tx.pad;
    if (c && c->pad_image_analog) {
        const bool keyboard = m->settings.input_source[player] == 1;
        const bool has_list = c->device_kind_list && c->device_kind_count > 0;
        if (keyboard && !has_list)
            pic = &tx.pad_digital;
        else
            pic = m->settings.device_kind[player] == 2 ? &tx.pad_digital : &tx.pad_analog;
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    if (pic->name && pic->width > 0 && pic->height > 0) {
        // The smaller ratio fits the picture into 120 x 78 without distortion: a 240 x 100 image
        // scales by 0.5 to 120 x 50.
        const float s = std::min(120.0f / float(pic->width), 78.0f / float(pic->height));
        const ImVec2 size(float(pic->width) * s, float(pic->height) * s);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - size.x) * 0.5f));
        ImGui::Image(ImTextureRef(ImTextureID(pic->name)), size);
    } else {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - 120.0f) * 0.5f));
        // Holds the picture's place when no texture is loaded, so the controls below do not slide
        // up.
        ImGui::Dummy(ImVec2(120, 78));
    }
    ImGui::Dummy(ImVec2(0, 6));
}

// One button per device kind, from the console's own list (at most 8 entries) or else the built-in
// pair. Clicking stores the entry's kind number, not its position in the row.
void draw_kind_row(LauncherModel* m, const LauncherTheme& theme, int player) {
    static const KindChoice BUILT_IN[] = {{1, "Analog"}, {2, "D-Pad"}};
    KindChoice choices[8];
    int n = 0;
    const ConsoleDescriptor* c = m->console;
    const bool own_list = c && c->device_kind_list && c->device_kind_count > 0;
    if (own_list) {
        for (int i = 0; i < c->device_kind_count && n < 8; ++i)
            choices[n++] = {c->device_kind_list[i].id, c->device_kind_list[i].name ? c->device_kind_list[i].name : ""};
    } else {
        choices[n++] = BUILT_IN[0];
        choices[n++] = BUILT_IN[1];
    }
    const bool keyboard = m->settings.input_source[player] == 1;
    // The buttons share the width left after the gaps of 4: two buttons in 200 get 98 each. Here n
    // is at least 1, because an own list is used only when its count is positive.
    const float w = (ImGui::GetContentRegionAvail().x - 4.0f * float(n - 1)) / float(n);
    for (int i = 0; i < n; ++i) {
        if (i) ImGui::SameLine(0, 4);
        ImGui::PushID(i);
        // A keyboard player cannot pick the built-in Analog kind. A console that supplies its own
        // list decides for itself, so nothing in it is locked.
        const bool locked = keyboard && !own_list && choices[i].kind == 1;
        if (locked) {
            ImGui::PushStyleColor(ImGuiCol_Button, ui_vec(theme.control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui_vec(theme.control));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui_vec(theme.control));
            ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(theme.text_dim));
            ImGui::BeginDisabled();
        } else {
            // Both branches have to leave exactly four colours pushed, because the single
            // PopStyleColor(4) below serves them both.
            push_choice_colours(theme, m->settings.device_kind[player] == choices[i].kind);
        }
        if (ui_button(T(choices[i].label), ImVec2(w, 28)) && !locked)
            launcher_player_device_set(m, player, choices[i].kind);
        if (locked) ImGui::EndDisabled();
        ImGui::PopStyleColor(4);
        ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0, 6));
}

void draw_status(LauncherModel* m, const LauncherTheme& theme, int player) {
    // Tells only whether a source is assigned. A chosen gamepad that is currently unplugged still
    // counts as connected here.
    const bool connected = m->settings.input_source[player] != 0;
    const char* text = T(connected ? "connected" : "not assigned");
    const float half = ImGui::GetContentRegionAvail().x;
    const float tw = ImGui::CalcTextSize(text).x;
    const float lh = ImGui::GetTextLineHeight();
    ImVec2 at = ImGui::GetCursorPos();
    at.x += std::max(0.0f, (half - (tw + 18.0f)) * 0.5f);
    at.y += (32.0f - lh) * 0.5f;
    ImGui::SetCursorPos(at);
    const ImVec2 scr = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 dot(scr.x + 5.0f, scr.y + lh * 0.5f);
    const LauncherColor& colour = connected ? theme.good : theme.text_dim;
    if (connected)
        dl->AddCircleFilled(dot, 5.0f, ui_colour(colour));
    else
        dl->AddCircle(dot, 5.0f, ui_colour(colour), 0, 1.5f);
    ImGui::Dummy(ImVec2(10, lh));
    ImGui::SameLine(0, 8);
    text_in(colour, text);
}

}  // namespace

// Tries the active session's slot first, then looks for the local name among the lobby members,
// and falls back to 1 when neither gives an answer. Slots and seats count from 0, so slot 2 is
// returned as 3.
int netplay_local_seat_number(LauncherModel* m) {
    if (!m) return 1;
    const LauncherNetplayOps* ops = m->netplay_ops;
    if (!ops || !ops->user) return 1;
    if (ops->session_info) {
        NetplayMatchInfo info;
        std::memset(&info, 0, sizeof info);
        if (ops->session_info(ops->user, &info) && info.active != 0 && info.local_slot >= 0)
            return info.local_slot + 1;
    }
    char local[64];
    // A name set in the launcher takes precedence; the netplay service's own name is asked for
    // only when that one is empty.
    if (m->player_name[0]) {
        std::snprintf(local, sizeof local, "%s", m->player_name);
    } else {
        const char* n = ops->local_player_name ? ops->local_player_name(ops->user) : nullptr;
        if (!n || !*n) return 1;
        std::snprintf(local, sizeof local, "%s", n);
    }
    if (!ops->member_count || !ops->get_member) return 1;
    const int count = ops->member_count(ops->user);
    for (int i = 0; i < count; ++i) {
        LobbyMember mem;
        std::memset(&mem, 0, sizeof mem);
        if (!ops->get_member(ops->user, i, &mem)) continue;
        // The port fills the record: its name is read within its array.
        mem.name[sizeof mem.name - 1] = 0;
        // A member without a seat (negative) is numbered by list position instead, so index 1
        // gives 2. The first matching name wins.
        if (std::strcmp(mem.name, local) == 0) return (mem.seat >= 0 ? mem.seat : i) + 1;
    }
    return 1;
}

// Draws one player's card: heading, picture, device kinds, input source, Configure button with
// status, and the pak choice if the player has a slot. The player number in the ids keeps the
// widgets of different cards apart.
void draw_controller_tab(LauncherModel* m, const LauncherTheme& theme, int player, float width) {
    if (!m) return;
    char id[16];
    std::snprintf(id, sizeof id, "player%d", player);
    ImGui::BeginChild(id, ImVec2(width, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    ImGui::PushID(player);
    char header[96];
    // With netplay available, the first card shows the seat the local user holds in the match,
    // which need not be 1. The other cards keep their local number.
    if (player == 0 && m->netplay_available)
        std::snprintf(header, sizeof header, "%s %d / %s", T("PLAYER"), netplay_local_seat_number(m), T("NETPLAY"));
    else
        std::snprintf(header, sizeof header, "%s %d", T("PLAYER"), player + 1);
    draw_section_header(header);
    draw_pad_picture(m, player);
    if (m->device_kinds_offered && m->multitap_offered) draw_kind_row(m, theme, player);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginCombo("##src", launcher_player_source_name(m, player))) {
        draw_input_source_combo(m, player);
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 4));
    const float inner = ImGui::GetContentRegionAvail().x;
    // The button takes half of what remains after the gap, and draw_status centres itself in the
    // other half. An inner width of 208 with a gap of 8 gives 100 each.
    if (ui_button(T("Configure"), ImVec2((inner - theme.space[1]) * 0.5f, 32)))
        launcher_open_controller_config(m, player);
    ImGui::SameLine(0, theme.space[1]);
    draw_status(m, theme, player);
    if (player < launcher_pak_slot_count(m)) {
        ImGui::Dummy(ImVec2(0, 6));
        draw_pak_kind_combo(m, player, ImGui::GetContentRegionAvail().x);
    }
    ImGui::PopID();
    ImGui::EndChild();
}

// An outer borderless child fixes the width and an inner bordered one grows with the pak's
// contents. Both EndChild calls run unconditionally.
void draw_pak_slot_panel(LauncherModel* m, const LauncherTheme& theme, int player, float width) {
    if (!m) return;
    const LauncherPakKind& kind = pak_kind_row(m, player);
    char id[16];
    std::snprintf(id, sizeof id, "pk%d", player);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(width, 0), ImGuiChildFlags_AutoResizeY);
    // Popped right after the outer child begins, so the inner box gets the background that was in
    // force before this call.
    ImGui::PopStyleColor();
    std::snprintf(id, sizeof id, "pak%d", player);
    ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    ImGui::PushID(player);
    char title[64];
    std::snprintf(title, sizeof title, "%s %d - %s", T("PLAYER"), player + 1, T(kind.label));
    // Changes ASCII letters only. The bytes of multi-byte UTF-8 characters fall outside a..z, so a
    // translated title stays valid, though an accented letter keeps its case.
    for (char* c = title; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    draw_section_header(title);
    if (kind.body) kind.body(m, theme, player);
    ImGui::PopID();
    ImGui::EndChild();
    ImGui::EndChild();
}

void draw_controller_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || m->controller_paks_offered) return;
    const int n = clamp_players(m);
    int& tab = dashboard_state().controller_tab;
    // The stored tab can outlive a change in player count: tab 3 falls back to the first when only
    // two players remain.
    if (tab >= n || tab < 0) tab = 0;
    if (n > 1) {
        const float avail = ImGui::GetContentRegionAvail().x;
        // Tabs shrink to fit but never exceed 120. Four tabs in 300 get (300 - 12) / 4 = 72 each.
        const float w = std::min(120.0f, (avail - 4.0f * float(n - 1)) / float(n));
        for (int i = 0; i < n; ++i) {
            if (i) ImGui::SameLine(0, 4);
            char label[48];
            // ImGui takes the id from "###" onward, so the tab keeps its identity when the visible
            // text changes with the language.
            std::snprintf(label, sizeof label, "%s %d###ptab%d", T("PLAYER"), i + 1, i);
            push_choice_colours(theme, i == tab, m->settings.input_source[i] == 0);
            if (ui_button(label, ImVec2(w, 30))) tab = i;
            pop_choice_colours();
        }
        ImGui::Dummy(ImVec2(0, theme.space[1]));
    }
    // Read after the tab loop, so a click switches the card within the same frame.
    const int player = tab;
    const float w = ImGui::GetContentRegionAvail().x;
    const float g = theme.space[2];
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (player < launcher_pak_slot_count(m)) {
        const bool body = pak_kind_row(m, player).body != nullptr;
        // Side by side needs at least 300 for each half: with a gap of 16 that means a width of
        // 616 or more. The card stays at half width even when the pak has no body to put beside
        // it.
        if (w >= g + 600.0f) {
            const float half = (w - g) * 0.5f;
            ImGui::BeginChild("pc", ImVec2(half, 0), ImGuiChildFlags_AutoResizeY);
            draw_controller_tab(m, theme, player, ImGui::GetContentRegionAvail().x);
            ImGui::EndChild();
            if (body) {
                ImGui::SameLine(0, g);
                draw_pak_slot_panel(m, theme, player, half);
            }
        } else {
            ImGui::BeginChild("pc", ImVec2(w, 0), ImGuiChildFlags_AutoResizeY);
            draw_controller_tab(m, theme, player, ImGui::GetContentRegionAvail().x);
            ImGui::EndChild();
            if (body) {
                ImGui::Dummy(ImVec2(0, g));
                draw_pak_slot_panel(m, theme, player, w);
            }
        }
    } else {
        ImGui::BeginChild("pc", ImVec2(w, 0), ImGuiChildFlags_AutoResizeY);
        draw_controller_tab(m, theme, player, ImGui::GetContentRegionAvail().x);
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
}

// Collects up to four players whose pak kind has a body and lays their cards out row by row. With
// none found it draws nothing.
void draw_tpak_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    int kept[4];
    int n = 0;
    const int slots = launcher_pak_slot_count(m);
    for (int p = 0; p < slots && n < 4; ++p)
        if (pak_kind_row(m, p).body) kept[n++] = p;
    if (n == 0) return;
    const float g = theme.space[2];
    const float w = ImGui::GetContentRegionAvail().x;
    // Counts how many columns of at least 300 fit, gaps included. A width of 1000 with a gap of 16
    // gives 1016 / 316, cut to 3 columns of about 322; with only two cards the count drops to 2
    // and each is 492 wide.
    int cols = int((g + w) / (300.0f + g));
    cols = cols < 1 ? 1 : cols > n ? n : cols;
    float cw = (w - float(cols - 1) * g) / float(cols);
    if (cw < 1) cw = w;
    for (int k = 0; k < n; ++k) {
        // Cards after the first in a row continue on its line, while a card that starts a row gets
        // a vertical gap above it, the first row included.
        if (k % cols != 0)
            ImGui::SameLine(0, g);
        else
            ImGui::Dummy(ImVec2(0, g));
        draw_pak_slot_panel(m, theme, kept[k], cw);
    }
}
