// "Lobby Settings": the room panel, then the match settings the host sets
// and a guest only reads (connection type, manual input delay and
// prediction, the multitap analog hack).
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the settings dialog with the same controls for both roles, disabled for a guest. Values
// travel from the port through read_lobby_values into the model; manual_row edits them there,
// clamps them and sends them back. A guest refreshes each frame, while a host loads once and then
// owns the values until draw_lobby_page clears host_settings_loaded. The model's
// lobby_settings_open says whether the dialog is wanted, and the popup is made to follow it.
constexpr const char* POPUP = "Lobby Settings";

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Tests the item drawn last, so it has to be called directly after the widget it explains.
void wrapped_tooltip(const char* text, ImGuiHoveredFlags flags = ImGuiHoveredFlags_DelayNormal) {
    if (!ImGui::IsItemHovered(flags)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void help_button(const char* id, const char* text) {
    const float h = ImGui::GetFrameHeight();
    // The click result is dropped on purpose: the square button, as high as a normal field, just
    // gives the pointer something to hover.
    ui_button(id, ImVec2(h, h));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// A missing operation leaves the model's value in place, but delay and prediction are clamped
// either way, to the ranges manual_row is given. A port answer of 0 thus becomes 2, and a delay of
// 50 becomes 20.
void read_lobby_values(LauncherModel* m, const LauncherNetplayOps* ops) {
    void* u = ops->user;
    m->input_delay = clamp_int(ops->lobby_input_delay ? ops->lobby_input_delay(u) : m->input_delay, 2, 20);
    m->prediction = clamp_int(ops->lobby_prediction ? ops->lobby_prediction(u) : m->prediction, 2, 16);
    if (ops->lobby_rollback) m->rollback = ops->lobby_rollback(u) != 0;
}

void connection_type_combo(const LauncherNetplayOps* ops) {
    void* u = ops->user;
    // The three reading operations are required for the list to appear. The setter is optional;
    // without it the list opens but a choice has no effect.
    if (!ops->connection_type_count || !ops->connection_type_name || !ops->connection_type) return;
    int count = ops->connection_type_count(u);
    if (count <= 0) return;
    if (count > LOBBY_MAX_RECORDS) count = LOBBY_MAX_RECORDS;
    const int current = ops->connection_type(u);
    std::string preview = lobby_t("Unsupported connection type");
    // Looks for the current id before the combo opens, because the preview is needed even when
    // closed. If no entry matches, the "Unsupported" text stays; if several share the id, the last
    // one names it.
    for (int i = 0; i < count; ++i) {
        int id = -1;
        const char* name = ops->connection_type_name(u, i, &id);
        if (name && id == current) preview = lobby_clean_string(name, 96);
    }
    if (!ImGui::BeginCombo(lobby_t("Connection type"), preview.c_str())) return;
    for (int i = 0; i < count; ++i) {
        int id = -1;
        const char* name = ops->connection_type_name(u, i, &id);
        if (!name) continue;
        const std::string label = lobby_clean_string(name, 96);
        ImGui::PushID(i);
        // The item's identity comes from the pushed index and a fixed string, so two types with
        // the same name remain separate. What is sent is the port's own id, which need not equal
        // the list position.
        if (lobby_selectable("##connection_type", label.c_str(), id == current) && ops->set_connection_type)
            ops->set_connection_type(u, id);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// One "Manual ..." row: the box, the frames field and its help button.
void manual_row(const LauncherTheme& theme, const char* title, const char* box_id, uint8_t* manual,
                const char* box_tip, const char* field_id, int32_t* value, int lo, int hi, void (*send)(void*, int),
                void* u, const char* help_id, const char* help) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(lobby_t(title));
    ImGui::SameLine();
    lobby_text(theme.text_dim, lobby_t("(frames)"));
    ImGui::SameLine();
    bool on = *manual != 0;
    // The box changes just the model's flag and sends nothing. BeginDisabled below reads the flag
    // after this line, so the field unlocks in the frame of the click.
    if (ImGui::Checkbox(box_id, &on)) *manual = on ? 1 : 0;
    wrapped_tooltip(lobby_t(box_tip));
    ImGui::SameLine();
    ImGui::BeginDisabled(!*manual);
    ImGui::SetNextItemWidth(140);
    int v = *value;
    // Works on a copy so that an out-of-range number is never stored: 99 in the delay field is
    // kept and sent as 20. This also applies to half-typed input, where a leading 1 of "12" can be
    // stored and sent as 2 first.
    if (ImGui::InputInt(field_id, &v, 1)) {
        *value = clamp_int(v, lo, hi);
        if (send) send(u, *value);
    }
    // When editing ends, the settled value is sent once more, so the port finishes with the number
    // the field shows.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        *value = clamp_int(*value, lo, hi);
        if (send) send(u, *value);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    help_button(help_id, lobby_t(help));
}

}  // namespace

void lobby_settings_modal(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                          const LobbySnapshot& snap) {
    if (!m || !ops) return;
    // Opening is retried each frame while the flag is set, so a dialog blocked by another one
    // appears as soon as it may.
    if (m->lobby_settings_open && !ImGui::IsPopupOpen(POPUP) && ui_dialog_may_open(POPUP)) ImGui::OpenPopup(POPUP);
    // 520 wide; a font whose rows need more widens it rather than clip them.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, FLT_MAX));
    bool open = true;
    if (!ImGui::BeginPopupModal(POPUP, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The title bar's close box can make BeginPopupModal return false. The flag must be
        // cleared here as well, or the next frame would open the dialog again.
        if (!open) m->lobby_settings_open = 0;
        return;
    }
    // Covers both ways out: the close box, and other code clearing the flag while the popup is
    // still up.
    if (!open || !m->lobby_settings_open) {
        m->lobby_settings_open = 0;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const bool host = snap.local_is_host;
    void* u = ops->user;
    draw_room_panel(m, theme, ops);
    ImGui::Dummy(ImVec2(0, 14));
    lobby_text(theme.brand, lobby_t("MATCH SETTINGS"));
    if (!host) {
        ImGui::SameLine(0, 0);
        lobby_text(theme.text_dim, lobby_t(" (set by the host)"));
    }
    LobbyPageState* st = lobby_page_state();
    // A guest rereads each frame to follow the host. The host reads just once, since rereading
    // would overwrite an edit in progress with the port's earlier value.
    if (!host || !st->host_settings_loaded) {
        read_lobby_values(m, ops);
        if (host) st->host_settings_loaded = 1;
    }

    // Nested BeginDisabled calls can add a lock but not lift one, so a guest's fields stay locked
    // even where manual_row or the rollback test below passes false.
    ImGui::BeginDisabled(!host);
    connection_type_combo(ops);
    manual_row(theme, "Manual Input Delay", "##manual_input_delay", &m->manual_input_delay,
               "Off (default): at match start the host sets input delay from the highest peer latency in the "
               "lobby.\n\nOn: use the frame value to the right for every player.",
               "##lobby_input_delay", &m->input_delay, 2, 20, ops->set_input_delay, u, "?##input_delay_help",
               "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from "
               "max peer RTT (§59/§60 WAN-aware):\n  0–50 ms → 4, 50–80 → 5, 80–120 → 7,\n  120–160 → 8, 160–200 → "
               "9, 200+ → 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
               "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = "
               "ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds "
               "input lag for everyone.");
    ImGui::Spacing();
    // Prediction has a meaning only with rollback, so the row, its checkbox included, is locked
    // while rollback is off.
    ImGui::BeginDisabled(m->rollback == 0);
    manual_row(theme, "Manual Input Prediction", "##manual_input_prediction", &m->manual_prediction,
               "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame "
               "value to the right.\n\nLocked when Disable Rollback is on (delay-sync).",
               "##lobby_input_prediction", &m->prediction, 2, 16, ops->set_prediction, u, "?##input_prediction_help",
               "How far ahead of the remote tip a peer may invent hold-last inputs before stalling "
               "(phase_lock).\n\nTip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped "
               "6..16).\nManual: keep the same relationship unless you are deliberately tuning.\n\nOutside this "
               "window the fast peer freezes until the buffer refills; sustained freezes raise delay.");
    ImGui::EndDisabled();
    if (launcher_multitap_analog_available(m)) {
        // The port's value wins over the saved setting when it can be asked, so a guest sees what
        // applies to the lobby and not their own preference. A change writes both.
        bool on = ops->multitap_analog ? ops->multitap_analog(u) != 0 : m->settings.multitap_analog != 0;
        if (ImGui::Checkbox(lobby_t("Multitap analog (hack)"), &on)) {
            m->settings.multitap_analog = on ? 1 : 0;
            if (ops->set_multitap_analog) ops->set_multitap_analog(u, on ? 1 : 0);
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", lobby_t("Host-enforced DualShock sticks on multitap tap seats for this match "
                                            "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply "
                                            "the host setting at launch."));
    }
    // The lock ends before the Close button, which a guest must still be able to press.
    ImGui::EndDisabled();
    ImGui::Spacing();
    if (ui_button(lobby_t("Close"), ImVec2(120, 0))) {
        m->lobby_settings_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
