// The netplay mode page: LAN / Direct IP or online play through the lobby
// server, with the state of the optional sign-in under the cards.
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/netplay/netplay_pages.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Lays out two choice cards and, beneath them, a line about the sign-in. Each frame polls the
// netplay table, reads its sign-in state and reduces that to an Online value, which picks the
// second card's text and whether it can be pressed. A press sets browse_mode, 1 for LAN and 2 for
// online, and changes the page. Online play passes through the sign-in page unless the user is
// signed in or the server offers no sign-in.
const char* T(const char* s) { return launcher_text(s); }

constexpr float CARD_H = 150;
// How long a check of the saved sign-in may hold the online card disabled.
constexpr double CHECK_SECONDS = 5.0;

constexpr const char* ONLINE_SIGN_IN_BODY =
    "Find players on the lobby server. Sign in with %s so your name is yours across sessions.";

// The states of the online card. CHECKING alone disables it; CHECK_LATE is the same check after
// the time limit, with the card usable again and the same text as OFFERED.
enum class Online { NOT_OFFERED, CHECKING, CHECK_LATE, OFFERED };

}  // namespace

bool draw_mode_card(const LauncherTheme& theme, const char* id, const char* title, const char* body, bool accent,
                    float width) {
    // Both cards use "##card" for their button, so the pushed id is what keeps them apart.
    ImGui::PushID(id ? id : "card");
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The button draws nothing and only takes the input. It comes before the drawing because the
    // colours depend on whether it is hovered.
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, CARD_H));
    // Focus counts like hovering, so keyboard or gamepad navigation also shows which card is
    // chosen.
    const bool hovered = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + width, at.y + CARD_H);
    dl->AddRectFilled(at, end, ui_colour(hovered ? theme.panel_alt : theme.panel), 10.0f);
    if (hovered) dl->AddRect(at, end, ui_colour(accent ? theme.accent : theme.focus), 10.0f, 0, 2.0f);
    else dl->AddRect(at, end, ui_colour(theme.border), 10.0f, 0, 1.0f);
    // BeginDisabled lowers the style's alpha, but draw-list text uses the colour it is given.
    // Multiplying it in here makes the text of a disabled card fade.
    const float alpha = ImGui::GetStyle().Alpha;
    LauncherColor title_colour = accent ? theme.brand : theme.text;
    LauncherColor body_colour = theme.text_dim;
    title_colour.a *= alpha;
    body_colour.a *= alpha;
    dl->AddText(ImVec2(at.x + 20, at.y + 18), ui_colour(title_colour), title ? title : "");
    // The body wraps 48 pixels short of the card's width, so a 420-pixel card wraps at 372.
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + 20, at.y + 50), ui_colour(body_colour),
                body ? body : "", nullptr, width - 20 - 28);
    // Leaves the cursor 14 pixels below the card, whatever height the text took.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + CARD_H + 14));
    ImGui::PopID();
    return clicked;
}

void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    netplay_view_combo(m);
    const LauncherNetplayOps* ops = netplay_table(m);
    if (ops && ops->poll) ops->poll(ops->user);

    const float avail = ImGui::GetContentRegionAvail().x;
    // A width of 1000 gives cards of 420; a width of 800 gives 385 each, which with the 24-pixel
    // gap makes 794.
    const float card_w = avail > 900 ? 420.0f : (avail - 30) * 0.5f;
    netplay_text(theme.brand, T("NETPLAY"));
    netplay_wrapped(theme.text_dim, T("How do you want to play? You can change this any time by coming back here."),
                    avail < 760 ? avail : 760);
    ImGui::Dummy(ImVec2(0, 18));

    // draw_mode_card moves the cursor below the card, so the start is kept to place the second
    // card beside the first.
    const float left_x = ImGui::GetCursorPosX();
    const float top_y = ImGui::GetCursorPosY();
    if (draw_mode_card(theme, "lan", T("LAN / Direct IP"),
                       T("Play with someone on your network, or connect straight to an address they give you. No "
                         "account, no lobby server."),
                       false, card_w)) {
        m->lobby_connecting = 0;
        m->browse_mode = 1;
        m->netplay_status[0] = 0;
        launcher_set_page(m, LAUNCHER_PAGE_LOBBY_BROWSER);
    }

    // The second card's state.
    const int state = (ops && ops->sign_in_state) ? ops->sign_in_state(ops->user) : 0;
    // Sign-in counts as offered only if it can also be started, since the next page needs
    // start_sign_in for its button.
    const bool offered = ops && ops->sign_in_state && ops->start_sign_in && ops->sign_in_offered &&
                         ops->sign_in_offered(ops->user) != 0;
    // This clock is kept between frames, and -1 means it is not running. Every state but a running
    // check resets it, so the next check gets its full time.
    double* clock = netplay_sign_in_check_clock();
    Online online = Online::OFFERED;
    if (!offered) {
        online = Online::NOT_OFFERED;
        *clock = -1;
    } else if (state == 1) {
        const double now = ImGui::GetTime();
        if (*clock < 0) *clock = now;
        // A check first seen at 20 seconds is CHECKING until 25 and CHECK_LATE from then on.
        online = now - *clock < CHECK_SECONDS ? Online::CHECKING : Online::CHECK_LATE;
    } else {
        *clock = -1;
    }
    char body[192];
    netplay_service_text(body, sizeof body,
                         online == Online::NOT_OFFERED
                             ? "Find players on the lobby server. This server does not offer sign-in, so you will "
                               "play as a guest."
                         : online == Online::CHECKING ? "Checking your saved sign-in…"
                                                      : ONLINE_SIGN_IN_BODY);
    ImGui::SetCursorPos(ImVec2(left_x + card_w + 24, top_y));
    // After the limit the card works again, so a check that never ends cannot lock the user out of
    // online play.
    ImGui::BeginDisabled(online == Online::CHECKING);
    const bool online_clicked = draw_mode_card(theme, "online", T("Online Netplay"), body, true, card_w);
    ImGui::EndDisabled();
    if (online_clicked) {
        if (state == 2 || online == Online::NOT_OFFERED) {
            m->lobby_connecting = 0;
            m->browse_mode = 2;
            netplay_set_status(m, T("Connecting to lobby server…"));
            launcher_set_page(m, LAUNCHER_PAGE_LOBBY_BROWSER);
        } else {
            launcher_set_page(m, LAUNCHER_PAGE_SIGN_IN);
        }
    }

    // Placed from top_y, 40 pixels below the 150-pixel cards, so the line does not depend on where
    // the last card left the cursor.
    ImGui::SetCursorPos(ImVec2(left_x, top_y + 190));
    ImGui::Dummy(ImVec2(0, 0));  // the line below may be empty
    if (state == 2) {
        netplay_text(theme.text_dim, T("Signed in as"));
        ImGui::SameLine(0, 6);
        const char* name = ops && ops->signed_in_name ? ops->signed_in_name(ops->user) : nullptr;
        char shown[128];
        netplay_outside_text(name ? name : "", name ? 64 : 0, shown, sizeof shown);
        netplay_text(theme.good, shown);
    } else if (state == 1 && offered) {
        netplay_text(theme.text_dim, T(online == Online::CHECK_LATE
                                           ? "Still checking your saved sign-in — you can continue as a guest."
                                           : "Checking your saved sign-in…"));
    } else if (state == 3) {
        const char* error = ops && ops->sign_in_error ? ops->sign_in_error(ops->user) : nullptr;
        char sentence[192];
        char cut[160];
        netplay_outside_text(error ? error : "", error ? 159 : 0, cut, sizeof cut);
        netplay_copy(sentence, sizeof sentence, T("Not signed in"));
        if (cut[0]) {
            const size_t n = std::strlen(sentence);
            // Each append starts at the current terminator and is given only the bytes left of the
            // 192, so a long error is cut at the end of the buffer.
            netplay_copy(sentence + n, sizeof sentence - n, " — ");
            const size_t k = std::strlen(sentence);
            netplay_copy(sentence + k, sizeof sentence - k, cut);
        }
        netplay_wrapped(theme.warn, sentence, 760);
    }
}
