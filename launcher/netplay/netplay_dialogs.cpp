// The netplay screens the launcher frame draws itself: the sign-in page,
// the player-name button of the netplay headers, and the "Network
// Settings", "Join Lobby" and "Join Direct" dialogs.
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay/network_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the sign-in page, the player-name button and three dialogs, each rebuilt every frame from
// LauncherModel and the netplay callback table. A dialog shows while its flag in the model is set,
// and close_dialog clears that flag. Presses call the table directly; the return code then decides
// whether the dialog closes or stays open with a status message. The sign-in page follows the
// table's sign-in state and moves on to the lobby browser when that becomes 2.
const char* T(const char* s) { return launcher_text(s); }

// How long the sign-in page waits in state 1 before it offers a retry button.
constexpr double RETRY_AFTER_SECONDS = 10.0;
constexpr const char* NO_FREE_PORT = "No free UDP port near 7778. Try again.";

// Clears the model's flag and closes ImGui's popup together, as the two are kept separately. It
// must run inside the popup, and the caller still has to call EndPopup.
void close_dialog(uint8_t* flag) {
    *flag = 0;
    ImGui::CloseCurrentPopup();
}

// A decimal port in 1..65535 written with digits only.
bool port_text_valid(const char* text) {
    if (!text || !*text) return false;
    long v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
        // Testing after each digit keeps v at 655359 or less, so a long string cannot overflow it.
        // "70000" is refused at its fifth digit.
        if (v > 65535) return false;
    }
    // Zero gets through the loop and is refused here. Leading zeros are accepted, so "07778"
    // counts as 7778.
    return v >= 1;
}

// The port field takes digits only (ImGui's decimal filter would also let
// signs, points and operators through).
int digits_only(ImGuiInputTextCallbackData* data) {
    // ImGui drops the typed character when a filter callback returns nonzero.
    return (data->EventChar >= '0' && data->EventChar <= '9') ? 0 : 1;
}

// What a successful LAN / Direct IP join leaves in the model.
void joined_lan(LauncherModel* m, const char* address_after_prefix) {
    // The caller passes the text after "lan:", so the stored address never carries the prefix. The
    // seat count is left to the caller, since the two joins get it differently.
    m->in_lobby = 1;
    m->lobby_is_lan = 1;
    netplay_copy(m->lan_lobby_address, sizeof m->lan_lobby_address, address_after_prefix);
}

}  // namespace

void draw_player_name_button(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    static_cast<void>(theme);
    char label[96];
    const char* name = online_display_name(m);
    netplay_outside_text(name, std::strlen(name), label, sizeof label);
    // The placeholder stands in when no visible name is left. It goes into the label alone, so it
    // never reaches the edit field below.
    if (!label[0]) netplay_copy(label, sizeof label, T("Set player name"));
    // The name is outside text: the button's id is fixed and its face drawn
    // apart, so that "##" or "%" in a name are only characters.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(170, 34);
    const bool clicked = ui_button("###np_player_name", size);
    const ImVec2 ts = ImGui::CalcTextSize(label);
    // Text narrower than 158 pixels is centred: 100 pixels start at 35. Wider text starts at 6 and
    // the clip rectangle cuts its right end.
    const ImVec2 text_at(at.x + (ts.x < size.x - 12 ? (size.x - ts.x) * 0.5f : 6), at.y + (size.y - ts.y) * 0.5f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(ImVec2(at.x + 4, at.y), ImVec2(at.x + size.x - 4, at.y + size.y), true);
    dl->AddText(text_at, ImGui::GetColorU32(ImGuiCol_Text), label);
    dl->PopClipRect();
    if (!clicked) return;
    const LauncherNetplayOps* ops = netplay_table(m);
    const char* signed_in = (ops && ops->sign_in_state && ops->signed_in_name && ops->sign_in_state(ops->user) == 2)
                                ? ops->signed_in_name(ops->user)
                                : nullptr;
    // The edit field starts from the unconverted name, not from the label drawn on the button.
    netplay_copy(m->name_edit, sizeof m->name_edit, (signed_in && *signed_in) ? signed_in : m->player_name);
    m->name_error[0] = 0;
    m->name_prompt_open = 1;
}

void draw_netplay_sign_in_page(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    const LauncherNetplayOps* ops = netplay_table(m);
    // Polling comes before the state is read, so the page is drawn from what the poll left behind.
    if (ops && ops->poll) ops->poll(ops->user);
    // Without a table or the callback the state is 0, which draws the ordinary sign-in button.
    const int state = (ops && ops->sign_in_state) ? ops->sign_in_state(ops->user) : 0;
    // The clock lives outside this function because it must last across frames. A negative value
    // means that no wait is running.
    double* wait = netplay_sign_in_wait_clock();
    if (state == 2) {
        *wait = -1;
        m->lobby_connecting = 0;
        m->browse_mode = 2;
        netplay_set_status(m, T("Connecting to lobby server…"));
        // Leaving returns at once, so nothing of the sign-in page is drawn in this frame.
        launcher_set_page(m, LAUNCHER_PAGE_LOBBY_BROWSER);
        return;
    }
    char text[256];
    netplay_text(theme.brand, T("SIGN IN"));
    ImGui::Spacing();
    netplay_service_text(text, sizeof text,
                         "Signing in with %s gives you a name that is yours across sessions and devices, on this "
                         "server and any other that uses it.");
    netplay_wrapped(theme.text, text, 640);
    ImGui::Spacing();
    netplay_wrapped(theme.text_dim,
                    T("Online play on this server needs an account. LAN and Direct IP do not — go back and pick those "
                      "to play without signing in."),
                    640);
    ImGui::Dummy(ImVec2(0, 16));
    if (state == 1) {
        const double now = ImGui::GetTime();
        // The first frame in state 1 starts the clock; later frames leave it alone, otherwise the
        // retry would never come due.
        if (*wait < 0) *wait = now;
        netplay_service_text(text, sizeof text, "Waiting for %s…");
        netplay_text(theme.brand, text);
        netplay_wrapped(theme.text_dim,
                        T("Finish signing in on the page that opened in your browser. This screen will move on by "
                          "itself."),
                        640);
        // A wait that began at 100 offers the retry once the time passes 110. Pressing it restarts
        // the clock, which hides the button for another ten seconds.
        if (now - *wait > RETRY_AFTER_SECONDS) {
            ImGui::Spacing();
            netplay_text(theme.text_dim,
                         T("Still waiting. If the browser never opened, or you closed the page, start again:"));
            ImGui::Spacing();
            netplay_service_text(text, sizeof text, "Retry %s Sign In");
            if (ui_button(text, ImVec2(240, 36))) {
                *wait = now;
                if (ops && ops->start_sign_in) ops->start_sign_in(ops->user);
            }
        }
    } else {
        *wait = -1;
        netplay_service_text(text, sizeof text, "Sign in with %s");
        // The button comes first in the condition so that it is drawn even when there is no table
        // to act on the press.
        if (ui_button(text, ImVec2(240, 40)) && ops && ops->start_sign_in) ops->start_sign_in(ops->user);
        // An error is asked for in state 3 alone, so a page that has not tried yet shows none.
        const char* error = (state == 3 && ops && ops->sign_in_error) ? ops->sign_in_error(ops->user) : nullptr;
        if (error && *error) {
            ImGui::Spacing();
            char shown[256];
            // The error is outside text too, so it is converted before it is drawn.
            netplay_outside_text(error, std::strlen(error), shown, sizeof shown);
            netplay_wrapped(theme.warn, shown, 640);
        }
    }
    ImGui::Dummy(ImVec2(0, 20));
    if (ui_button(T("Back"), ImVec2(120, 34))) launcher_set_page(m, LAUNCHER_PAGE_NETPLAY_MODE);
}

void draw_network_settings_modal(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || !netplay_begin_dialog("Network Settings", m->network_settings_open, 520)) return;
    const LauncherNetplayOps* ops = netplay_table(m);
    netplay_text(theme.text_dim, T("Lobby server URL"));
    ImGui::SetNextItemWidth(440);
    // With this flag the field reports true on Enter rather than on every edit, so typing alone
    // never saves.
    const bool enter = ImGui::InputText("##lobby_server_url", m->lobby_url, sizeof m->lobby_url,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (ui_button(T("Cancel"), ImVec2(120, 0))) {
        // The field edits m->lobby_url in place, so Cancel has to put back the address the table
        // holds.
        const char* url = ops && ops->lobby_url ? ops->lobby_url(ops->user) : nullptr;
        netplay_copy(m->lobby_url, sizeof m->lobby_url, url);
        close_dialog(&m->network_settings_open);
        ImGui::EndPopup();
        // Returning here keeps the Save handling below from running on the frame that cancels.
        return;
    }
    ImGui::SameLine();
    // Taken once, so that the disabled state and the test below agree within the frame.
    const bool empty = m->lobby_url[0] == 0;
    ImGui::BeginDisabled(empty);
    const bool pressed = ui_button(T("Save"), ImVec2(120, 0));
    ImGui::EndDisabled();
    // Enter comes from the text field, which the disabled button does not cover, so emptiness is
    // tested here as well.
    if ((pressed || enter) && !empty) {
        // The new address is set before lobby_connect runs, so that the connection is made with
        // it.
        if (ops && ops->set_lobby_url) ops->set_lobby_url(ops->user, m->lobby_url);
        // A settings file that cannot be written keeps the dialog open and
        // says so; the server change itself applies for this visit.
        const bool written = network_settings_write(m) == 0;
        lobby_connect(m);
        if (written) close_dialog(&m->network_settings_open);
        else netplay_set_status(m, T("Could not save the network settings."));
    }
    // After a successful save the flag is already clear, and the status line is left out of the
    // closing frame.
    if (m->network_settings_open) netplay_status_line(theme, m);
    ImGui::EndPopup();
}

void draw_join_lobby_modal(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || !netplay_begin_dialog("Join Lobby", m->join_password_open, 0)) return;
    const LauncherNetplayOps* ops = netplay_table(m);
    ImGui::SetNextItemWidth(320);
    ImGui::InputText(T("Password"), m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
    netplay_status_line(theme, m);
    if (ui_button(T("Cancel"), ImVec2(120, 0))) {
        close_dialog(&m->join_password_open);
        ImGui::EndPopup();
        return;
    }
    ImGui::SameLine();
    // The button stands first in the condition so that it is drawn whether or not the callbacks
    // exist.
    if (ui_button(T("Join"), ImVec2(120, 0)) && ops && ops->get_lobby && ops->join_lobby) {
        LobbyRow row;
        std::memset(&row, 0, sizeof row);
        // The dialog may have been open for many frames, so the row is read again instead of
        // relying on what it was when the dialog opened.
        if (ops->get_lobby(ops->user, m->selected_lobby, &row)) {
            char local[64];
            // A nonzero result means no local address could be prepared, so join_lobby is not
            // tried and the dialog stays open for another press.
            if (net_auto_lan_address(local, sizeof local) != 0) {
                netplay_set_status(m, T(NO_FREE_PORT));
            } else {
                char id[sizeof row.id + 1];
                // The row's id may lack a terminator, so it is copied into a buffer one byte
                // longer and closed there.
                std::memcpy(id, row.id, sizeof row.id);
                id[sizeof row.id] = 0;
                const int r = ops->join_lobby(ops->user, id, m->join_password, local);
                // The prefix decides which model fields a successful join sets and which default
                // seat count applies.
                const bool lan = std::strncmp(id, "lan:", 4) == 0;
                if (r == 0) {
                    if (lan) {
                        joined_lan(m, id + 4);
                    } else {
                        // An online join does not set in_lobby here. It also clears the LAN
                        // fields, so that no address from an earlier LAN lobby remains.
                        m->in_lobby = 0;
                        m->lobby_is_lan = 0;
                        m->lan_lobby_address[0] = 0;
                    }
                    // The row's own size wins when it is above 1: 8 gives 8 seats, while 0 or 1
                    // asks the launcher for its count.
                    m->seat_count = row.max_players > 1 ? row.max_players : launcher_netplay_seat_count(m, lan);
                    m->netplay_status[0] = 0;
                    close_dialog(&m->join_password_open);
                } else if (r == -2) {
                    netplay_set_status(m, T("Incorrect password."));
                } else if (r == -3) {
                    netplay_set_status(m, T("No LAN/Direct IP lobby at that address."));
                } else {
                    netplay_set_status(m, T("Could not join lobby."));
                }
            }
        }
    }
    ImGui::EndPopup();
}

void draw_join_direct_modal(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || !netplay_begin_dialog("Join Direct", m->join_direct_open, 0)) return;
    const LauncherNetplayOps* ops = netplay_table(m);
    netplay_wrapped(theme.text,
                    T("Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh — hosts "
                      "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the "
                      "waiting room open. Use their LAN IP on the same network, or their Public IP with UDP "
                      "port-forwarded to the host PC. Online (Pell) lobbies: join from the server list instead."),
                    520);
    ImGui::Spacing();
    ImGui::SetNextItemWidth(280);
    ImGui::InputText(T("Host IP"), m->direct_address, sizeof m->direct_address);
    ImGui::SetNextItemWidth(160);
    // The filter looks at single characters; whether the whole number is in range is checked by
    // port_text_valid below.
    ImGui::InputText(T("Port"), m->direct_port, sizeof m->direct_port, ImGuiInputTextFlags_CallbackCharFilter,
                     digits_only);
    ImGui::SetNextItemWidth(280);
    // This is the same buffer the Join Lobby dialog uses, so the two dialogs share whatever it
    // holds.
    ImGui::InputText(T("Password (optional)"), m->join_password, sizeof m->join_password,
                     ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    netplay_status_line(theme, m);
    if (ui_button(T("Cancel"), ImVec2(120, 0))) {
        close_dialog(&m->join_direct_open);
        ImGui::EndPopup();
        return;
    }
    ImGui::SameLine();
    // Worked out anew each frame, so the button follows the typing. The address only has to be
    // non-empty; the port must be 1 to 65535.
    const bool ready = m->direct_address[0] && port_text_valid(m->direct_port);
    ImGui::BeginDisabled(!ready);
    const bool pressed = ui_button(T("Join Direct"), ImVec2(140, 0));
    ImGui::EndDisabled();
    if (pressed && ready && ops && ops->join_lobby) {
        char address[96];
        // Builds the same id form that LAN rows use: "host" and "7778" become "lan:host:7778".
        // snprintf cuts an overlong result at the buffer's end.
        std::snprintf(address, sizeof address, "lan:%s:%s", m->direct_address, m->direct_port);
        char local[64];
        if (net_auto_lan_address(local, sizeof local) != 0) {
            netplay_set_status(m, T(NO_FREE_PORT));
        } else {
            const int r = ops->join_lobby(ops->user, address, m->join_password, local);
            if (r == 0) {
                // Skips the four characters of "lan:", leaving "host:7778" as the stored address.
                joined_lan(m, address + 4);
                // A direct join has no lobby row to read a size from, so the launcher's count for
                // LAN is used.
                m->seat_count = launcher_netplay_seat_count(m, 1);
                m->netplay_status[0] = 0;
                close_dialog(&m->join_direct_open);
            } else if (r == -2) {
                netplay_set_status(m, T("Incorrect password."));
            } else if (r == -3) {
                netplay_set_status(m, T("No response from that IP:port. Check the host is in the LAN waiting room, "
                                        "UDP is forwarded, and the firewall allows the game port."));
            } else {
                netplay_set_status(m, T("Could not join (lobby full, already started, or game/version mismatch)."));
            }
        }
    }
    ImGui::EndPopup();
}
