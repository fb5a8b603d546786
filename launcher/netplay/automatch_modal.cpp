// "Automatch" (pick one of the server's queues) and "Match found" (the
// opponent the server paired the user with, to accept or decline before
// the countdown runs out).
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// The titles double as ImGui popup ids, so opening, testing and drawing a dialog must all use the
// same constant.
constexpr const char* QUEUES_POPUP = "Automatch";
constexpr const char* FOUND_POPUP = "Match found";

// The 0.5 pivot puts the window's middle on the viewport centre. With the Appearing condition, a
// dialog the user has dragged stays where it was put.
void centre_next() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

void queues_dialog(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    // automatch_open is the request, the ImGui popup its result. While ui_dialog_may_open refuses,
    // the request stays set and opening is tried again next frame.
    if (m->automatch_open && !ImGui::IsPopupOpen(QUEUES_POPUP) && ui_dialog_may_open(QUEUES_POPUP))
        ImGui::OpenPopup(QUEUES_POPUP);
    centre_next();
    if (!ImGui::BeginPopupModal(QUEUES_POPUP, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    void* u = ops->user;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
    ImGui::TextUnformatted(lobby_t("Pick a queue. The server owns these settings for the whole match -- both players "
                                   "agreed to them by queueing here, so neither side can change them once a pair is "
                                   "found."));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    const int count = ops->automatch_queue_count ? ops->automatch_queue_count(u) : 0;
    if (count == 0) lobby_text(theme.warn, lobby_t("This server has no automatch queues."));
    // A reported count of 5000 walks 1024 records; a negative one walks none.
    const int n = count > LOBBY_MAX_RECORDS ? LOBBY_MAX_RECORDS : count;
    bool closed = false;
    for (int i = 0; i < n && ops->get_automatch_queue && !closed; ++i) {
        AutomatchQueue q;
        std::memset(&q, 0, sizeof q);
        if (!ops->get_automatch_queue(u, i, &q)) continue;
        // The record travels on as the port wrote it, cut at its fields.
        q.id[sizeof q.id - 1] = 0;
        q.name[sizeof q.name - 1] = 0;
        q.description[sizeof q.description - 1] = 0;
        q.release[sizeof q.release - 1] = 0;
        char label[256];
        // A queue without a name is labelled by its id, and the size passed must belong to the
        // field chosen.
        lobby_display(q.name[0] ? q.name : q.id, q.name[0] ? sizeof q.name : sizeof q.id, label, sizeof label);
        // The buttons share the fixed id "##queue", so the row index on the id stack is what tells
        // them apart.
        ImGui::PushID(i);
        if (lobby_button("##queue", label, 280, 34)) {
            automatch_join(m, q);
            m->automatch_open = 0;
            ImGui::CloseCurrentPopup();
            // Ends the loop after this row and hides Cancel. A break here would skip PopID and
            // leave ImGui's id stack unbalanced.
            closed = true;
        }
        ImGui::PopID();
        const std::string description = lobby_field(q.description), release = lobby_field(q.release);
        if (!description.empty()) lobby_text_wrapped(theme.text_dim, description.c_str(), 520);
        if (!release.empty()) {
            char text[96];
            std::snprintf(text, sizeof text, "Release %s", release.c_str());
            lobby_text(theme.text_dim, text);
        }
        ImGui::Spacing();
    }
    if (!closed && ui_button(lobby_t("Cancel"), ImVec2(120, 0))) {
        m->automatch_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The dialog follows the state polled from the port: 2 offers the buttons, 3 shows the wait for
// the other player, and any other value, including the 0 used when the operation is missing,
// closes it.
void found_dialog(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    void* u = ops->user;
    const int state = ops->automatch_state ? ops->automatch_state(u) : 0;
    if (state != 2 && state != 3) {
        m->match_found_open = 0;
        // CloseCurrentPopup acts on the popup being drawn, so the dialog is begun one last time
        // just to close it.
        if (ImGui::IsPopupOpen(FOUND_POPUP) && ImGui::BeginPopupModal(FOUND_POPUP, nullptr, 0)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    // The flag keeps OpenPopup from running again on later frames of the same offer. It is set
    // only once the dialog may open, so a blocked offer is retried.
    if (!m->match_found_open && ui_dialog_may_open(FOUND_POPUP)) {
        m->match_found_open = 1;
        ImGui::OpenPopup(FOUND_POPUP);
    }
    centre_next();
    if (!ImGui::BeginPopupModal(FOUND_POPUP, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    MatchOffer offer;
    std::memset(&offer, 0, sizeof offer);
    const bool answered = ops->match_offer && ops->match_offer(u, &offer) != 0;
    char name[256] = "";
    char text[320];
    if (answered) {
        // One byte beyond the field leaves room for the terminator when the port fills the field
        // completely.
        char flag[sizeof offer.flag + 1];
        lobby_clean(offer.flag, sizeof offer.flag, flag, sizeof flag);
        if (std::strlen(flag) == 2) draw_flag_glyph(theme, flag);
        lobby_display(offer.opponent_name, sizeof offer.opponent_name, name, sizeof name);
        ImGui::TextUnformatted(name[0] ? name : lobby_t("Opponent"));
        const std::string handle = lobby_field(offer.opponent_handle);
        if (!handle.empty()) {
            std::snprintf(text, sizeof text, "@%s", handle.c_str());
            lobby_text(theme.text_dim, text);
        }
        ImGui::Spacing();
        const std::string queue = lobby_field(offer.queue_name);
        if (!queue.empty()) {
            std::snprintf(text, sizeof text, "Queue: %s", queue.c_str());
            lobby_text(theme.text_dim, text);
        }
        if (offer.latency < 0)
            lobby_copy(text, sizeof text, "Estimated latency: unknown");
        else
            std::snprintf(text, sizeof text, "Estimated latency: ~%d ms", int(offer.latency));
        lobby_text(theme.text_dim, lobby_t(text));
        ImGui::Spacing();
    } else {
        ImGui::TextUnformatted(lobby_t("An opponent is ready."));
        ImGui::Spacing();
    }
    if (state == 3) {
        std::snprintf(text, sizeof text, "Waiting for %s to accept...", name[0] ? name : "the other player");
        lobby_text(theme.brand, text);
        ImGui::Spacing();
        lobby_text(theme.text_dim, lobby_t("If they decline you go back to the front of the queue, not the back."));
        ImGui::EndPopup();
        return;
    }
    if (answered) {
        std::snprintf(text, sizeof text, "Auto-declines in %ds", int(offer.seconds_left));
        // At 5 seconds or less the line takes the warning colour. The countdown is display only:
        // nothing here declines when it reaches zero.
        lobby_text(offer.seconds_left <= 5 ? theme.warn : theme.text, text);
    }
    ImGui::Spacing();
    // Answering does not close the dialog; it goes away on a later frame, once the reported state
    // is neither 2 nor 3.
    if (ui_button(lobby_t("Accept"), ImVec2(140, 34)) && ops->answer_match) ops->answer_match(u, 1);
    ImGui::SameLine();
    if (ui_button(lobby_t("Decline"), ImVec2(140, 34)) && ops->answer_match) ops->answer_match(u, 0);
    lobby_text(theme.text_dim, lobby_t("Declining or letting this lapse puts you on a short queue cooldown."));
    ImGui::EndPopup();
}

}  // namespace

void draw_automatch_modal(LauncherModel* m, const LauncherTheme& theme) {
    // Both dialogs read ops->user unchecked, so a missing table has to stop here.
    if (!m || !m->netplay_available || !m->netplay_ops) return;
    queues_dialog(m, theme, m->netplay_ops);
    found_dialog(m, theme, m->netplay_ops);
}
