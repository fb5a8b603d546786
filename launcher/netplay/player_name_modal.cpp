// The "Player Name" dialog: the guest name kept in the settings (and the
// default lobby name that follows it), or, once signed in through the
// account service, the display name that goes to the server only.
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the dialog for changing the player's name, with a sign-in block above the field when the
// account service is offered. On each draw sign_in_block runs first, and its result decides both
// the field's label and which path save takes. A signed-in name is handed to the set_player_name
// slot alone, while a guest name is also stored in the model and may rename the lobby. Refused
// names and failed sign-in starts share name_error, which is cleared as soon as the user edits the
// field. Each ops slot is optional and is tested before it is called.
const char* T(const char* s) { return launcher_text(s); }

constexpr const char* TITLE = "Player Name";
constexpr const char* REFUSED = "That name can't be used. Please pick another one.";

// "<name>'s Lobby", the name cut so that the suffix always fits.
void default_lobby_name(const char* name, char (&out)[96]) {
    // 63 characters of name plus the 8 of "'s Lobby" and the terminator make 72 bytes, within the
    // 96 of out. save rebuilds this text to recognise an unchanged default, so with a new format,
    // lobby names stored in the old one would count as chosen by the user.
    char own[64];
    netplay_copy(own, sizeof own, name);
    std::snprintf(out, sizeof out, "%s's Lobby", own);
}

// Draws the sign-in block; true when the dialog counts as signed in.
bool sign_in_block(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    if (!ops || !ops->sign_in_state || !ops->sign_in_offered || !ops->sign_in_offered(ops->user)) return false;
    const int state = ops->sign_in_state(ops->user);
    // State 2 is signed in and 1 is waiting for the browser. Other values show the sign-in button,
    // and 3 adds the error of the failed attempt.
    if (state == 2) {
        const char* name = ops->signed_in_name ? ops->signed_in_name(ops->user) : nullptr;
        const char* handle = ops->signed_in_handle ? ops->signed_in_handle(ops->user) : nullptr;
        netplay_text(theme.text_dim, T("Signed in as"));
        ImGui::SameLine(0, 6);
        char shown[128];
        if (name && *name) netplay_outside_text(name, std::strlen(name), shown, sizeof shown);
        else netplay_copy(shown, sizeof shown, T("Signed in"));
        netplay_text(theme.good, shown);
        if (handle && *handle) {
            ImGui::SameLine(0, 6);
            // The cleaned handle is written after the "@", with one byte less to fill, so "ana"
            // becomes "@ana" and the prefix is never overwritten.
            char at[128] = "@";
            netplay_outside_text(handle, std::strlen(handle), at + 1, sizeof at - 1);
            netplay_text(theme.text_dim, at);
        }
        // The block still returns true in the frame of the click; the state is asked again on the
        // next draw, and the dialog changes to its guest form once the slot reports it.
        if (ui_button(T("Sign out"), ImVec2(120, 0))) {
            if (ops->sign_out) ops->sign_out(ops->user);
            m->name_error[0] = 0;
        }
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        return true;
    }
    // No button is drawn while waiting, so a second sign-in cannot be started from here.
    if (state == 1) {
        char text[192];
        netplay_service_text(text, sizeof text, "Waiting for %s…");
        netplay_text(theme.brand, text);
        netplay_wrapped(theme.text_dim,
                        T("Finish signing in on the page that opened in your browser, then come back here."), 360);
    } else {
        char text[192];
        netplay_service_text(text, sizeof text,
                             "Sign in with %s so your name is yours across sessions. Optional — you can play as a "
                             "guest.");
        netplay_wrapped(theme.text_dim, text, 360);
        netplay_service_text(text, sizeof text, "Sign in with %s");
        if (ui_button(text, ImVec2(200, 0))) {
            // A nonzero result means the sign-in did not start. The service's own explanation is
            // preferred, cleaned like other outside text, with a general message when there is
            // none.
            if (ops->start_sign_in && ops->start_sign_in(ops->user) != 0) {
                const char* error = ops->sign_in_error ? ops->sign_in_error(ops->user) : nullptr;
                if (error && *error)
                    netplay_outside_text(error, std::strlen(error), m->name_error, sizeof m->name_error);
                else
                    netplay_copy(m->name_error, sizeof m->name_error, T("Could not start the sign-in."));
            } else {
                m->name_error[0] = 0;
            }
        }
        // This error is read from the slot on each draw and not kept in name_error, so editing the
        // name does not remove it.
        const char* error = (state == 3 && ops->sign_in_error) ? ops->sign_in_error(ops->user) : nullptr;
        if (error && *error) {
            char shown[256];
            netplay_outside_text(error, std::strlen(error), shown, sizeof shown);
            netplay_wrapped(theme.warn, shown, 360);
        }
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    return false;
}

// Clears the model's open flag together with the popup so that the two agree. CloseCurrentPopup
// acts on the popup being drawn, so this must run before the dialog's EndPopup.
void close_after_save(LauncherModel* m) {
    m->name_prompt_open = 0;
    m->name_error[0] = 0;
    ImGui::CloseCurrentPopup();
}

// Both refusal checks come before anything is stored or sent: a refused name leaves the dialog
// open with the message and the old name in place. The text check applies to guests and signed-in
// players alike, check_player_name only to the latter.
void save(LauncherModel* m, const LauncherNetplayOps* ops, bool signed_in) {
    if (ops && ops->text_refused && ops->text_refused(ops->user, m->name_edit) != 0) {
        netplay_copy(m->name_error, sizeof m->name_error, T(REFUSED));
        return;
    }
    // Returns without touching player_name or lobby_name, so the guest name survives a signed-in
    // session.
    if (signed_in) {
        if (ops && ops->check_player_name && ops->check_player_name(ops->user, m->name_edit) != 0) {
            netplay_copy(m->name_error, sizeof m->name_error, T(REFUSED));
            return;
        }
        if (ops && ops->set_player_name) ops->set_player_name(ops->user, m->name_edit);
        close_after_save(m);
        return;
    }
    char old_default[96];
    // The old default has to be built before player_name is overwritten, or the comparison below
    // would use the new name. With "Ana" stored, a lobby called "Ana's Lobby" or an empty one gets
    // a fresh default, while "Friday games" is kept.
    default_lobby_name(m->player_name, old_default);
    netplay_copy(m->player_name, sizeof m->player_name, m->name_edit);
    if (!m->lobby_name[0] || std::strcmp(m->lobby_name, old_default) == 0) {
        char fresh[96];
        default_lobby_name(online_display_name(m), fresh);
        netplay_copy(m->lobby_name, sizeof m->lobby_name, fresh);
    }
    if (ops && ops->set_player_name) ops->set_player_name(ops->user, m->player_name);
    close_after_save(m);
}

}  // namespace

void draw_player_name_modal(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    if (!netplay_begin_dialog(TITLE, m->name_prompt_open, 0)) return;
    const LauncherNetplayOps* ops = netplay_table(m);
    const bool signed_in = sign_in_block(m, theme, ops);
    netplay_text(theme.text_dim, T(signed_in ? "Display name (other players see this)" : "Player name"));
    ImGui::SetNextItemWidth(320);
    // With this flag InputText returns true on Enter and not on each edit, which is why edits are
    // detected separately through IsItemEdited.
    const bool enter = ImGui::InputText("##player_name", m->name_edit, sizeof m->name_edit,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::IsItemEdited()) m->name_error[0] = 0;
    else if (m->name_error[0]) {
        // The server's refusals land here too.
        char shown[256];
        netplay_outside_text(m->name_error, sizeof m->name_error, shown, sizeof shown);
        netplay_wrapped(theme.warn, shown, 320);
    }

    if (ui_button(T("Cancel"), ImVec2(120, 0))) {
        const char* name = online_display_name(m);
        // With a name already set, the field goes back to it, so an abandoned edit does not
        // reappear at the next opening. Without one, the prompt state is reset and the user is
        // taken to the dashboard.
        if (name[0]) {
            netplay_copy(m->name_edit, sizeof m->name_edit, name);
            m->name_prompt_open = 0;
            m->name_error[0] = 0;
        } else {
            m->name_edit[0] = 0;
            m->name_error[0] = 0;
            m->name_prompt_open = 0;
            m->name_prompted = 0;
            launcher_set_page(m, LAUNCHER_PAGE_DASHBOARD);
        }
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        // Returning here keeps an Enter from the same frame from saving what was just cancelled.
        return;
    }
    ImGui::SameLine();
    // Disabling the button does not stop Enter in the text field, so the same test guards the call
    // to save.
    const bool empty = m->name_edit[0] == 0;
    ImGui::BeginDisabled(empty);
    const bool pressed = ui_button(T("Save"), ImVec2(120, 0));
    ImGui::EndDisabled();
    if ((pressed || enter) && !empty) save(m, ops, signed_in);
    ImGui::EndPopup();
}
