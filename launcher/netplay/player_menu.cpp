// The right-click menu on another player (ignore, block, report a chat
// line, the moderation list) and the "Report Message" modal.
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the right-click menu for another player and the dialog that reports one of their messages.
// The menu applies ignore and block at once through moderation_set, while a report travels through
// the model: the menu item fills the report fields and raises report_open, and the dialog draws
// from those fields afterwards. Both look up the optional report_message slot, the menu to decide
// whether to offer a report and the dialog to enable its send button. Player names go through
// netplay_outside_text before they are drawn.
const char* T(const char* s) { return launcher_text(s); }

struct ReportReason {
    const char* id;
    const char* label;
};
// An entry's position is its value: report_reason holds the index and report_message receives it,
// so 4 means "spam" only while the order stays as it is.
constexpr ReportReason REASONS[] = {
    {"harassment", "Harassment"},   {"hate_speech", "Hate speech"},         {"threats", "Threats"},
    {"sexual_content", "Sexual content"}, {"spam", "Spam"}, {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};
constexpr int REASON_COUNT = int(sizeof REASONS / sizeof REASONS[0]);

// Tooltip on the item just drawn, also while it is disabled.
void item_tooltip(const char* text) {
    // Ignore Player is greyed out for a blocked player, and its tooltip is what explains why,
    // hence the flag. Callers pass the English text, which is translated here, and "%s" keeps a
    // percent sign in it from being read as a format.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", T(text));
}

}  // namespace

// Call this directly after drawing the player's item, because BeginPopupContextItem attaches to
// the last item. The popup id is fixed, so a list of players needs a separate ImGui ID scope for
// each row.
void draw_player_menu(LauncherModel* m, const LauncherTheme& theme, const char* account_id, const char* display_name,
                      const char* message_id) {
    if (!m || m->browse_mode != 2) return;
    if (!ImGui::BeginPopupContextItem("##player_menu")) return;
    const char* id = account_id ? account_id : "";
    const char* name = display_name ? display_name : "";

    char header[96];
    // Cleaning can leave nothing to draw, so the fallback to "Player" tests the cleaned header and
    // not the raw name.
    netplay_outside_text(name, std::strlen(name), header, sizeof header);
    netplay_text(theme.text_dim, header[0] ? header : T("Player"));
    ImGui::Separator();

    // Moderation marks are keyed by account id, so without one there is nothing to set. The popup
    // has already begun, so this early return must end it as well.
    if (!id[0]) {
        netplay_text(theme.text_dim, T("Signed-out players cannot be ignored:"));
        netplay_text(theme.text_dim, T("there is no account to remember."));
        ImGui::EndPopup();
        return;
    }
    const int kind = moderation_kind(id);
    // Any nonzero kind shows the tick, so a blocked player appears as ignored too, with the item
    // disabled so that it cannot replace the block. For the rest, kind 0 becomes
    // MODERATION_IGNORED and an ignored player goes back to 0.
    if (ImGui::MenuItem(T("Ignore Player"), nullptr, kind != 0, kind != MODERATION_BLOCKED))
        moderation_set(id, name, kind == 0 ? MODERATION_IGNORED : 0);
    item_tooltip(kind == MODERATION_BLOCKED ? "Already blocked, which includes this"
                                            : "Hide their chat. They can still be in your lobby.");
    // Blocking replaces an ignore mark, and unblocking sets 0; the earlier ignore does not come
    // back.
    if (ImGui::MenuItem(T("Block Player"), nullptr, kind == MODERATION_BLOCKED))
        moderation_set(id, name, kind == MODERATION_BLOCKED ? 0 : MODERATION_BLOCKED);
    item_tooltip("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");

    const LauncherNetplayOps* ops = netplay_table(m);
    if (ops && ops->report_message && message_id && message_id[0]) {
        ImGui::Separator();
        if (ImGui::MenuItem(T("Report Message..."))) {
            // The dialog is drawn by a separate call, so it needs its own copies of the id and
            // name. The name is stored uncleaned and is cleaned when the dialog draws it.
            netplay_copy(m->report_message_id, sizeof m->report_message_id, message_id);
            netplay_copy(m->report_player_name, sizeof m->report_player_name, name[0] ? name : "Player");
            m->report_note[0] = 0;
            m->report_error[0] = 0;
            m->report_reason = 0;
            m->report_open = 1;
        }
        item_tooltip("Send this line to the server's moderation queue. The server records what IT relayed, not "
                     "text from here.");
    }
    ImGui::Separator();
    if (ImGui::MenuItem(T("Moderation list..."))) m->moderation_list_open = 1;
    ImGui::EndPopup();
}

void draw_report_message_modal(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    if (!netplay_begin_dialog("Report Message", m->report_open, 520)) return;
    netplay_text(theme.text_dim, T("Reporting a message from"));
    ImGui::SameLine(0, 5);
    char who[96];
    netplay_outside_text(m->report_player_name, sizeof m->report_player_name, who, sizeof who);
    ImGui::TextUnformatted(who);

    // Brings the index into range before it is used on REASONS and sent: -1 or 7 becomes 0, the
    // first reason.
    if (m->report_reason < 0 || m->report_reason >= REASON_COUNT) m->report_reason = 0;
    netplay_text(theme.text_dim, T("Reason"));
    ImGui::SetNextItemWidth(260);
    if (ImGui::BeginCombo("##report_reason", T(REASONS[m->report_reason].label))) {
        for (int i = 0; i < REASON_COUNT; ++i)
            if (ImGui::Selectable(T(REASONS[i].label), i == m->report_reason)) m->report_reason = i;
        ImGui::EndCombo();
    }
    netplay_text(theme.text_dim, T("Anything to add (optional)"));
    ImGui::SetNextItemWidth(460);
    ImGui::InputTextWithHint("##report_note", T("What happened, in a sentence"), m->report_note,
                             sizeof m->report_note);
    netplay_wrapped(theme.text_dim,
                    T("The server already has the message and records its own copy, along with a little of the "
                      "conversation around it. Nothing is sent from here except the reason and your note."),
                    460);
    if (m->report_error[0]) netplay_text(theme.warn, m->report_error);

    // There is no return after cancelling; the rest of the dialog is still drawn this frame, so
    // EndDisabled and EndPopup stay paired with their begins.
    if (ui_button(T("Cancel"), ImVec2(120, 0))) {
        m->report_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const LauncherNetplayOps* ops = netplay_table(m);
    const bool can_send = ops && ops->report_message && m->report_message_id[0];
    ImGui::BeginDisabled(!can_send);
    // can_send is tested again because the slot is called through ops, which may be null.
    if (ui_button(T("Send Report"), ImVec2(150, 0)) && can_send) {
        // Only the line's id, the reason and the note leave here: the
        // server reports what it relayed itself. The table's slot takes the
        // reason as its index into the fixed table above.
        char message_id[sizeof m->report_message_id];
        netplay_copy(message_id, sizeof message_id, m->report_message_id);
        char note[sizeof m->report_note];
        netplay_copy(note, sizeof note, m->report_note);
        // The slot receives pointers to stack buffers, valid only until it returns.
        const char* ids[1] = {message_id};
        const int r = ops->report_message(ops->user, ids, 1, m->report_reason, note);
        // Any nonzero result counts as a failure. The dialog then stays open with the reason and
        // note intact, so the user can try again.
        if (r != 0) {
            netplay_copy(m->report_error, sizeof m->report_error,
                         T("Could not send the report. Are you still connected?"));
        } else {
            m->report_open = 0;
            netplay_set_status(m, T("Report sent to the moderation queue."));
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}
