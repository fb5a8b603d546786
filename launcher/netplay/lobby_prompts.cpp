// The Lobby page's two prompts: "Swap seats?" when a peer asks to trade
// seats (with the 30-second decline after "Keep my seat"), and "Game ROM
// needed" while the local copy of the game is missing (held by "Later").
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Decides each frame whether two modal prompts should be open, and draws them. Both work alike:
// test the condition, open the popup if ui_dialog_may_open agrees, draw it, and close it from
// inside once the condition has gone. The swap prompt follows the port's pending request and
// answers with 1 or 0. The ROM prompt follows local_not_ready from the snapshot. Their memory
// between frames is in LobbyPageState, whose decline time also feeds the countdown in the seat
// area.
constexpr const char* SWAP_POPUP = "Swap seats?";
constexpr const char* ROM_POPUP = "Game ROM needed";
constexpr double DECLINE_SECONDS = 30.0;

void wrapped(const char* text, float width) {
    // ImGui takes the wrap position as an x coordinate in the window, not as a width, so the
    // cursor's x is added.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
}

}  // namespace

void lobby_swap_prompt(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                       const LobbySnapshot& snap) {
    if (!m || !ops || !ops->incoming_seat_swap) return;
    char raw[64];
    // The zeroed buffer and the seat of -1 are the defaults when the port fills in nothing: an
    // empty name becomes "Another player", and a negative seat omits the line about where they
    // sit.
    std::memset(raw, 0, sizeof raw);
    int seat = -1;
    const bool pending = ops->incoming_seat_swap(ops->user, raw, int(sizeof raw), &seat) != 0;
    LobbyPageState* st = lobby_page_state();
    if (!pending) {
        // The request went away without an answer: its prompt goes too.
        if (ImGui::IsPopupOpen(SWAP_POPUP) && ImGui::BeginPopupModal(SWAP_POPUP, nullptr, 0)) {
            // ImGui closes a popup only from within it, so the modal is begun this one last time
            // just to be closed.
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    // Until the decline time has passed, a pending request is answered with 0 and no prompt
    // appears, whoever sent it.
    if (lobby_now() < st->swap_decline_until) {
        if (ops->answer_seat_swap) ops->answer_seat_swap(ops->user, 0);
        return;
    }
    // If another dialog keeps this one from opening, the request is left unanswered and the next
    // frame tries again.
    if (!ImGui::IsPopupOpen(SWAP_POPUP) && ui_dialog_may_open(SWAP_POPUP)) ImGui::OpenPopup(SWAP_POPUP);
    if (!ImGui::BeginPopupModal(SWAP_POPUP, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    char name[256], text[400];
    lobby_display(raw, sizeof raw, name, sizeof name);
    std::snprintf(text, sizeof text, "%s wants to swap seats with you.", name[0] ? name : "Another player");
    ImGui::TextUnformatted(text);
    if (seat >= 0) {
        const int64_t first = snap.first_spectator_seat;
        // Seats count from 0 and labels from 1: seat 1 reads P2, and with the first spectator seat
        // at 4, seat 5 reads S2 (5 - 4 + 1). The 64-bit sums keep the +1 from overflowing on an
        // extreme seat number.
        if (snap.spectator_count <= 0 || int64_t(seat) < first)
            std::snprintf(text, sizeof text, "They are in P%lld; you would move there.", (long long)(int64_t(seat) + 1));
        else
            std::snprintf(text, sizeof text,
                          "They are watching from S%lld; you would move there and they would take your seat.",
                          (long long)(int64_t(seat) - first + 1));
        lobby_text(theme.text_dim, text);
    }
    if (ui_button(lobby_t("Swap"), ImVec2(120, 0))) {
        if (ops->answer_seat_swap) ops->answer_seat_swap(ops->user, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ui_button(lobby_t("Keep my seat"), ImVec2(140, 0))) {
        if (ops->answer_seat_swap) ops->answer_seat_swap(ops->user, 0);
        // Only this button starts the 30 seconds; accepting a swap leaves later requests free to
        // prompt at once.
        st->swap_decline_until = lobby_now() + DECLINE_SECONDS;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void lobby_rom_prompt(LauncherModel* m, const LauncherTheme& theme, const LobbySnapshot& snap) {
    if (!m) return;
    LobbyPageState* st = lobby_page_state();
    if (snap.local_not_ready) {
        // "Later" holds the prompt back until the game is ready, when the flag is reset, so losing
        // the file afterwards prompts again. An open built-in picker also blocks it, or the prompt
        // would reopen over the file choice.
        if (!st->rom_prompt_later && !builtin_picker_open() && !ImGui::IsPopupOpen(ROM_POPUP) &&
            ui_dialog_may_open(ROM_POPUP))
            ImGui::OpenPopup(ROM_POPUP);
    } else {
        st->rom_prompt_later = 0;
    }
    if (!ImGui::BeginPopupModal(ROM_POPUP, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Closes the prompt by itself once a usable copy has been selected, without a further click.
    if (!snap.local_not_ready) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const char* title = m->title && *m->title ? m->title : "this game";
    const char* noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    char text[512];
    std::snprintf(text, sizeof text,
                  "Every player runs the match from their own copy of %s. Select your %s so the match can start.",
                  title, noun);
    wrapped(lobby_t(text), 520);
    if (m->media_path[0]) {
        const char* path = m->media_path;
        const char* file = path;
        // Leaves `file` just past the last separator of either kind, so "games/a.bin" gives
        // "a.bin". A path that ends in a separator gives an empty name and no warning.
        for (const char* p = path; *p && p < path + sizeof m->media_path; ++p)
            if (*p == '/' || *p == '\\') file = p + 1;
        if (*file) {
            ImGui::Spacing();
            char name[256];
            // The size passed is what remains of the media_path array from `file` on, not the
            // whole array.
            lobby_clean(file, sizeof m->media_path - size_t(file - path), name, sizeof name);
            std::snprintf(text, sizeof text, "%s is not a recognized copy of %s.", name, title);
            lobby_text(theme.warn, text);
        }
    }
    char label[96];
    std::snprintf(label, sizeof label, "Select %s…", noun);
    if (ui_button(lobby_t(label), ImVec2(180, 0))) request_media_picker(m);
    ImGui::SameLine();
    if (ui_button(lobby_t("Later"), ImVec2(120, 0))) {
        st->rom_prompt_later = 1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
