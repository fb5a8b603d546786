// The Lobby page's "ROOM" panel: the addresses others need to reach the
// user's lobby, each in a read-only field the user can select and copy.
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Shows how others reach the current lobby: IP addresses and port for a LAN lobby, the server and
// match relay for an online one. draw_room_panel chooses between the two by lobby_is_lan, and both
// put their addresses in draw_copyable_field. The public address is asked for once and kept in the
// model, while the lobby URL and relay text are asked for again on every draw. What the public
// address and relay slots write goes through answered_text, which ends the buffer before it is
// read.
const char* T(const char* s) { return launcher_text(s); }

constexpr const char* PORT_FORWARD_HELP =
    "Direct IP over the internet needs UDP port forwarding on your router.\n"
    "\n"
    "1. On your router, forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n"
    "2. Remote friends Join Direct with your Public IP and that Port.\n"
    "3. Players on your local network can keep using the LAN IP Address.\n"
    "\n"
    "Router menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";

// A text a slot answered, terminated within `size`; false when it is
// missing or empty.
bool answered_text(int ok, char* buf, size_t size) {
    // The terminator is written before the result is looked at, so the buffer is a valid string
    // even when the slot failed or filled it completely. size must be at least 1.
    buf[size - 1] = 0;
    return ok && buf[0];
}

void lan_room(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    char ip[64] = "";
    char port[16] = "7777";
    if (m->lan_lobby_address[0]) {
        // The split below writes a NUL over the colon, so it works on a copy and leaves the
        // model's address whole.
        char address[sizeof m->lan_lobby_address];
        netplay_copy(address, sizeof address, m->lan_lobby_address);
        // Cuts at the last colon: "host:9000" gives "host" and "9000". Without a colon the whole
        // text is the address and the port stays 7777.
        char* colon = std::strrchr(address, ':');
        if (colon) {
            *colon = 0;
            netplay_copy(port, sizeof port, colon + 1);
        }
        netplay_copy(ip, sizeof ip, address);
    }
    if (!m->public_ip_asked) {
        // Set before the slot is called, so a failed request is not repeated on every frame;
        // "Unavailable" then stays until something clears the flag.
        m->public_ip_asked = 1;
        // Removes any earlier answer, so a slot that writes nothing is seen as empty.
        std::memset(m->public_address, 0, sizeof m->public_address);
        const bool ok = m->netplay_available && ops && ops->public_address &&
                        answered_text(ops->public_address(ops->user, m->public_address, int(sizeof m->public_address)),
                                      m->public_address, sizeof m->public_address);
        if (!ok) netplay_copy(m->public_address, sizeof m->public_address, "Unavailable");
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    // Position and width are taken before the first label moves the cursor. With 400 available,
    // the IP field is 400 - 96 - 8 = 296 wide and the port field starts at 304, directly under its
    // label.
    const float x0 = ImGui::GetCursorPosX();
    netplay_text(theme.text_dim, T("LAN IP Address"));
    ImGui::SameLine(x0 + avail - 96);
    netplay_text(theme.text_dim, T("Port"));
    ImGui::SetNextItemWidth(avail - 96 - 8);
    draw_copyable_field("##lobby_ip", ip, sizeof ip, theme);
    ImGui::SameLine(0, 8);
    ImGui::SetNextItemWidth(96);
    draw_copyable_field("##lobby_port", port, sizeof port, theme);

    ImGui::Spacing();
    netplay_text(theme.text_dim, T("Public IP Address"));
    const float fh = ImGui::GetFrameHeight();
    // Leaves room for the square help button, one frame height wide, and the gap of 8 before it.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - fh - 8);
    draw_copyable_field("##lobby_public_ip", m->public_address, sizeof m->public_address, theme);
    ImGui::SameLine(0, 8);
    // The click result is ignored; the button exists to be hovered for the help text.
    ui_button("?", ImVec2(fh, fh));
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(360);
        ImGui::TextUnformatted(T(PORT_FORWARD_HELP));
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

void online_room(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    char server[256];
    // The slot's URL comes first, then the one in the model, then a plain placeholder, so the
    // field is not left empty.
    const char* url = ops && ops->lobby_url ? ops->lobby_url(ops->user) : nullptr;
    if (url && *url) netplay_copy(server, sizeof server, url);
    else if (m->lobby_url[0]) netplay_copy(server, sizeof server, m->lobby_url);
    else netplay_copy(server, sizeof server, "lobby server");
    netplay_text(theme.text_dim, T("Lobby Server"));
    ImGui::SetNextItemWidth(-1);
    draw_copyable_field("##lobby_server", server, sizeof server, theme);
    if (ops && ops->match_relay_text) {
        // The buffer is reused on every draw, so it is cleared first; otherwise old relay text
        // could remain when the slot reports success without writing.
        std::memset(m->match_relay_info, 0, sizeof m->match_relay_info);
        const int ok = ops->match_relay_text(ops->user, m->match_relay_info, int(sizeof m->match_relay_info));
        if (answered_text(ok, m->match_relay_info, sizeof m->match_relay_info)) {
            ImGui::Spacing();
            netplay_text(theme.text_dim, T("Match Relay"));
            char shown[200];
            netplay_outside_text(m->match_relay_info, sizeof m->match_relay_info, shown, sizeof shown);
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(shown);
            ImGui::PopTextWrapPos();
        }
    }
}

}  // namespace

// A read-only InputText lets the user select and copy but not type. ImGui still takes a writable
// buffer, so text cannot be const. label_id must be unique within its ID scope, and the fallback
// id suits only one field there.
void draw_copyable_field(const char* label_id, char* text, size_t size, const LauncherTheme& theme) {
    if (!text || size == 0) return;
    // Scales the colour but keeps its alpha, so 0.8 becomes 0.52. Using the same shade for normal,
    // hovered and active stops the field from reacting like an editable one.
    auto dimmed = [](const LauncherColor& c) { return ImVec4(c.r * 0.65f, c.g * 0.65f, c.b * 0.65f, c.a); };
    ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(theme.text_dim));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, dimmed(theme.control));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, dimmed(theme.control));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, dimmed(theme.control));
    ImGui::InputText(label_id ? label_id : "##copyable", text, size, ImGuiInputTextFlags_ReadOnly);
    // The count must match the four pushes above, or the colours leak into later widgets or ImGui
    // asserts.
    ImGui::PopStyleColor(4);
}

void draw_room_panel(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    if (!m) return;
    netplay_text(theme.brand, T("ROOM"));
    ImGui::Spacing();
    if (m->lobby_is_lan) lan_room(m, theme, ops);
    else online_room(m, theme, ops);
}
