// "Lobby Mods": the host switches the lobby's mod features on and off with
// their options; a guest sees the host's plan, what is missing here, and
// can fetch the missing mods from the host.
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// ImGui finds a popup by this string, so the open test, OpenPopup and BeginPopupModal must all use
// the same one. It is also the title shown.
constexpr const char* POPUP = "Lobby Mods";

void wrapped(const LauncherColor& c, const char* text, float width) { lobby_text_wrapped(c, text, width); }

// Bounds the counts reported by the port or the provider before they drive a loop; a negative one
// becomes 0.
int capped(int n) { return n < 0 ? 0 : n > LOBBY_MAX_RECORDS ? LOBBY_MAX_RECORDS : n; }

// Puts the provider's last error into mod_status, or a general sentence when there is no provider,
// no last_error operation, or a null or empty text. draw_lobby_mods_modal shows mod_status below
// the view.
void provider_error(LauncherModel* m) {
    const LauncherModProvider* p = m->mod_provider;
    const char* e = p && p->last_error ? p->last_error(p->user) : nullptr;
    const std::string text = e && *e ? lobby_clean_string(e, sizeof m->mod_status) : lobby_t("The mod operation failed.");
    lobby_copy(m->mod_status, sizeof m->mod_status, text.c_str());
}

// Reads the features from the provider again on each call and keeps no copy, so a change made here
// shows its stored state the next time the list is drawn. The provider is used without a null test
// because draw_lobby_mods_modal returns early when there is none.
void host_view(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    const LauncherModProvider* p = m->mod_provider;
    wrapped(theme.text_dim, lobby_t("Everyone in this lobby runs the mods you pick here."), 520);
    ImGui::Spacing();
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520, 300), ImGuiChildFlags_Borders);
    const int count = p->feature_count ? capped(p->feature_count(p->user)) : 0;
    int shown = 0;
    for (int i = 0; i < count && p->get_feature; ++i) {
        VarnLauncherCModFeature f;
        std::memset(&f, 0, sizeof f);
        if (!p->get_feature(p->user, i, &f)) continue;
        // The whole record is passed on to launcher_mod_feature_listed and draw_mod_option_row, so
        // its text fields are terminated here, before either sees them.
        f.feature_id[sizeof f.feature_id - 1] = 0;
        f.package_id[sizeof f.package_id - 1] = 0;
        f.package_version[sizeof f.package_version - 1] = 0;
        f.package_name[sizeof f.package_name - 1] = 0;
        f.feature_name[sizeof f.feature_name - 1] = 0;
        f.status[sizeof f.status - 1] = 0;
        if (!launcher_mod_feature_listed(p, &f)) continue;
        ++shown;
        // Ids go back to the provider exactly as it gave them, cut at their
        // fields; the widget ids are the row index, never a text.
        const std::string package(f.package_id, strnlen(f.package_id, sizeof f.package_id));
        const std::string feature(f.feature_id, strnlen(f.feature_id, sizeof f.feature_id));
        ImGui::PushID(i);
        // The checkbox edits this copy, not the record. If the provider refuses the change, the
        // next draw reads f.enabled again and the box shows the provider's value.
        bool on = f.enabled != 0;
        if (ImGui::Checkbox("##en", &on)) {
            // The lobby is told only after the provider has accepted the change, and missing files
            // are asked for only when switching on. A provider without set_feature_enabled ends in
            // the same error path as a refusal.
            if (p->set_feature_enabled && p->set_feature_enabled(p->user, package.c_str(), feature.c_str(), on ? 1 : 0)) {
                if (ops->mod_plan_changed) ops->mod_plan_changed(ops->user);
                if (on) prompt_missing_mod_resources(m, package, feature, 0);
            } else {
                provider_error(m);
            }
        }
        if (f.needs_attention) {
            ImGui::SameLine();
            lobby_text(theme.warn, "!");
            const std::string why = lobby_field(f.status);
            // IsItemHovered asks about the last item submitted, so this test must stay directly
            // after the mark, before another widget is drawn.
            if (!why.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", why.c_str());
        }
        ImGui::SameLine();
        const std::string name = lobby_field(f.feature_name);
        ImGui::TextUnformatted(name.c_str());
        const std::string pname = lobby_field(f.package_name), version = lobby_field(f.package_version);
        // The package id stands in for a missing name: id "x" with version "1.2" gives "(x 1.2)".
        // With neither name nor version the brackets are left out.
        if (!pname.empty() || !version.empty()) {
            ImGui::SameLine();
            char text[320];
            // The temporary string from lobby_field lives until the end of this statement, so its
            // c_str() is valid for the snprintf call but must not be kept in a pointer beyond it.
            std::snprintf(text, sizeof text, "(%s %s)", pname.empty() ? lobby_field(f.package_id).c_str() : pname.c_str(),
                          version.c_str());
            lobby_text(theme.text_dim, text);
        }
        // Tests the checkbox value, not f.enabled, so the options appear in the same frame in
        // which the box is ticked.
        if (on && f.option_count > 0 && p->get_option) {
            ImGui::Indent(24);
            const int options = capped(f.option_count);
            for (int k = 0; k < options; ++k) {
                VarnLauncherCModOption o;
                std::memset(&o, 0, sizeof o);
                if (!p->get_option(p->user, package.c_str(), feature.c_str(), k, &o)) continue;
                // Nested inside the feature's PushID, so option 0 of one feature does not share
                // widget ids with option 0 of another.
                ImGui::PushID(k);
                draw_mod_option_row(m, &f, &o);
                ImGui::PopID();
            }
            ImGui::Unindent(24);
        }
        ImGui::Separator();
        ImGui::PopID();
    }
    if (!shown)
        lobby_text(theme.text_dim, lobby_t(launcher_mod_feature_listed_count(p) != 0 ? "No mods enabled — vanilla match."
                                                                                     : "No mod features installed."));
    ImGui::EndChild();
}

// A download arrow: shaft, filled head and tray.
void draw_arrow(ImDrawList* dl, ImVec2 a, float h, ImU32 colour) {
    // Every position is a fraction of h from the top left corner a. With h = 20 the shaft runs
    // from 3.6 to 11 and the head from 9.6 to 14.4, overlapping so that no gap shows, and the tray
    // lies at 16.8.
    const float cx = a.x + h * 0.5f;
    dl->AddLine(ImVec2(cx, a.y + h * 0.18f), ImVec2(cx, a.y + h * 0.55f), colour, 2.0f);
    dl->AddTriangleFilled(ImVec2(cx - h * 0.22f, a.y + h * 0.48f), ImVec2(cx + h * 0.22f, a.y + h * 0.48f),
                          ImVec2(cx, a.y + h * 0.72f), colour);
    dl->AddLine(ImVec2(a.x + h * 0.2f, a.y + h * 0.84f), ImVec2(a.x + h * 0.8f, a.y + h * 0.84f), colour, 2.0f);
}

// Draws one mod of the host's plan. The index is the mod's place in the port's list, not the
// visible row, because it goes back to mod_download_progress and download_mod; guest_view may skip
// entries in between.
void guest_row(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops, int index,
               const LobbyModInfo& info, bool download_supported) {
    const float h = ImGui::GetTextLineHeight() + 4;
    // 0 to 99 means a download is running and -2 that it failed. Any other value shows the plain
    // arrow, which is also what a port without this operation gets through -1.
    const int progress = ops->mod_download_progress ? ops->mod_download_progress(ops->user, index) : -1;
    const std::string name = lobby_field(info.name), version = lobby_field(info.version);
    const std::string status = lobby_field(info.status);
    ImGui::PushID(index);
    if (info.installed)
        lobby_text(theme.good, "OK");
    else
        lobby_text(theme.warn, "--");
    ImGui::SameLine();
    ImGui::TextUnformatted(name.c_str());
    ImGui::SameLine();
    std::string tail = version;
    // The first match wins: a failed download hides the port's status, and that status hides "not
    // installed". An installed mod without a status gets no word. The pointer may lead into the
    // status string, which therefore has to outlive its use below.
    const char* word = progress == -2        ? "download failed"
                       : !status.empty()     ? status.c_str()
                       : !info.installed     ? "not installed"
                                             : nullptr;
    if (word) {
        tail += "  — ";
        tail += word;
    }
    if (info.built_in) tail += "  [built-in]";
    lobby_text(theme.text_dim, tail.c_str());
    ImGui::SameLine();
    // Leaves room for a square of side h at the right edge. When the text already reaches past
    // that point the cursor stays put, so the button follows the text and does not cover it.
    const float right = ImGui::GetWindowContentRegionMax().x - h;
    if (ImGui::GetCursorPosX() < right) ImGui::SetCursorPosX(right);
    char tip[320];
    if (progress >= 0 && progress <= 99) {
        // Takes the place of the button while the download runs, so the same row cannot be clicked
        // again; 45 fills 0.45 of the bar.
        ImGui::ProgressBar(float(progress) / 100.0f, ImVec2(h, h), "");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Downloading… %d%%", progress);
    } else {
        // Submitted even when downloads are not supported, because the hover area is still needed
        // for the tooltip that says so; the click is then ignored. The rectangle read below
        // belongs to this item, so no other item may come in between.
        const bool clicked = ImGui::InvisibleButton("##get", ImVec2(h, h));
        const bool hovered = ImGui::IsItemHovered();
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        if (download_supported && hovered) dl->AddRectFilled(a, b, ui_colour(theme.accent, 0.18f), 4.0f);
        draw_arrow(dl, a, h, ui_colour(theme.text, download_supported ? 1.0f : 0.35f));
        if (download_supported) {
            // Both formats take the name and then the version, so a reworded text must keep two %s
            // in that order.
            std::snprintf(tip, sizeof tip,
                          info.installed ? "Get %s %s from the host again (replaces your copy — use this if the mod "
                                           "is not working)"
                                         : "Download %s %s from the host",
                          name.c_str(), version.c_str());
            if (clicked) {
                // A result of 0 clears the old message, and -2 tells the player to wait for the
                // running download. Any other value, including the -1 used when the operation is
                // absent, reports that the start failed.
                const int r = ops->download_mod ? ops->download_mod(ops->user, index) : -1;
                if (r == 0)
                    m->mod_status[0] = 0;
                else if (r == -2)
                    std::snprintf(m->mod_status, sizeof m->mod_status,
                                  "Already downloading — let it finish, then get %s.", name.c_str());
                else
                    std::snprintf(m->mod_status, sizeof m->mod_status, "Could not start the download for %s.",
                                  name.c_str());
            }
        } else {
            std::snprintf(tip, sizeof tip, "%s %s cannot be downloaded from the host in this build", name.c_str(),
                          version.c_str());
        }
        if (hovered) ImGui::SetTooltip("%s", tip);
    }
    // One dim line per item the host runs.
    const std::string runs(info.host_runs, strnlen(info.host_runs, sizeof info.host_runs));
    // The test is needed because the loop below makes one pass even over an empty text, which
    // would draw a line with no item.
    if (!runs.empty()) {
        ImGui::Indent(24);
        size_t at = 0;
        while (at <= runs.size()) {
            // "a\nb" gives "a" with at = 2, then "b" up to the end at 3, and at = 4 stops the
            // loop. The piece is passed with its length because it has no terminator of its own.
            size_t nl = runs.find('\n', at);
            if (nl == std::string::npos) nl = runs.size();
            const std::string item = lobby_clean_string(runs.data() + at, nl - at);
            char line[256];
            std::snprintf(line, sizeof line, "host runs: %s", item.c_str());
            lobby_text_wrapped(theme.text_dim, line, 460);
            at = nl + 1;
        }
        ImGui::Unindent(24);
    }
    ImGui::PopID();
}

// Draws the host's plan and, below it, what the guest can do about missing mods. Each port
// operation is optional: without them there are no mods, none missing, no transfer running and no
// download offered.
void guest_view(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops) {
    void* u = ops->user;
    wrapped(theme.text_dim, lobby_t("The host picks this lobby's mods. You will run this set when the match starts."),
            520);
    ImGui::Spacing();
    const int n = ops->lobby_mod_count ? capped(ops->lobby_mod_count(u)) : 0;
    const int missing = ops->missing_mod_count ? ops->missing_mod_count(u) : 0;
    const int transfer = ops->mod_transfer_progress ? ops->mod_transfer_progress(u) : -1;
    const bool download = ops->mod_download_supported && ops->mod_download_supported(u) != 0;
    const LauncherModProvider* p = m->mod_provider;
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520, 260), ImGuiChildFlags_Borders);
    if (n == 0) lobby_text(theme.text_dim, lobby_t("The host has not enabled any mods — vanilla match."));
    for (int i = 0; i < n && ops->get_lobby_mod; ++i) {
        LobbyModInfo info;
        std::memset(&info, 0, sizeof info);
        if (!ops->get_lobby_mod(u, i, &info)) continue;
        char id[sizeof info.package_id + 1];
        // The buffer is one byte longer than the field, so an id that fills the field completely
        // still ends in a terminator.
        std::memcpy(id, info.package_id, sizeof info.package_id);
        id[sizeof info.package_id] = 0;
        // Only an installed mod can be hidden here. One that is not installed keeps its row even
        // if its package is not listed, since the player has to get it.
        if (info.installed && !launcher_mod_package_listed(p, id)) continue;
        guest_row(m, theme, ops, i, info, download);
    }
    ImGui::EndChild();
    // This number comes from the port and is not counted from the rows above, so hidden rows do
    // not change it. When the plan is empty as well, nothing is said.
    if (missing <= 0) {
        if (n > 0) {
            ImGui::Spacing();
            lobby_text(theme.good, lobby_t("You have every mod this lobby needs."));
        }
    } else {
        ImGui::Spacing();
        char text[400];
        std::snprintf(text, sizeof text, "%d mod(s) unavailable. The match cannot start until they are.", missing);
        lobby_text_wrapped(theme.warn, text, 520);
        bool other_dump = false;
        // Looks through the mods that are not installed for the word "image" in the port's status
        // text and stops at the first hit. The match is case-sensitive and depends on that
        // wording, so a changed status text in the port changes when this hint appears.
        for (int i = 0; i < n && ops->get_lobby_mod && !other_dump; ++i) {
            LobbyModInfo info;
            std::memset(&info, 0, sizeof info);
            if (!ops->get_lobby_mod(u, i, &info) || info.installed) continue;
            other_dump = lobby_field(info.status).find("image") != std::string::npos;
        }
        if (other_dump)
            lobby_text_wrapped(theme.warn,
                               lobby_t("One or more mods target a different dump of this game than yours. Downloading "
                                       "will not help — the host and you need the same disc image."),
                               520);
        if (download) {
            std::snprintf(text, sizeof text,
                          "Download All fetches the %d missing mod(s) one after another; the arrow beside a row "
                          "fetches just that one. Downloading runs the host's code on your machine — only accept "
                          "mods from a host you trust.",
                          missing);
            lobby_text_wrapped(theme.text_dim, text, 520);
            // Progress of the transfer as a whole, unlike the number per row in guest_row. Outside
            // 0 to 99 the start button is shown in place of the bar.
            if (transfer >= 0 && transfer <= 99) {
                ImGui::ProgressBar(float(transfer) / 100.0f, ImVec2(320, 0));
                ImGui::SameLine();
                // The button comes first in the condition so that it is drawn even when the port
                // has no cancel operation; with the operands swapped it would disappear.
                if (ui_button(lobby_t("Cancel"), ImVec2(100, 0)) && ops->cancel_mod_transfer)
                    ops->cancel_mod_transfer(u);
            } else if (ui_button(lobby_t(missing == 1 ? "Download" : "Download All"), ImVec2(200, 0))) {
                // Only 0 counts as started, and it clears any older message. A missing operation
                // and any other result both leave the advice in mod_status.
                if (ops->download_mods && ops->download_mods(u) == 0)
                    m->mod_status[0] = 0;
                else
                    lobby_copy(m->mod_status, sizeof m->mod_status, lobby_t("The download did not start. Leave and re-join to be offered these mods, "
                                          "or install them yourself."));
            }
        } else {
            lobby_text_wrapped(theme.text_dim,
                               lobby_t("This build cannot download mods from the host yet. Install them yourself to "
                                       "play. You can stay in the lobby — the match simply will not start until every "
                                       "player has them."),
                               520);
        }
        // Stands outside the download test, so an error is shown whether or not downloads are
        // supported, but only while mods are missing. The text is used only if the port reports
        // one and has written at least one character.
        if (ops->mod_transfer_error) {
            char err[256];
            std::memset(err, 0, sizeof err);
            if (ops->mod_transfer_error(u, err, int(sizeof err)) && err[0]) {
                const std::string why = lobby_clean_string(err, sizeof err);
                std::snprintf(text, sizeof text, "Transfer failed: %s", why.c_str());
                lobby_text(theme.warn, text);
            }
        }
    }
}

}  // namespace

// lobby_mods_open is the request to show the modal, and the ImGui popup follows it. Both views
// write their messages to mod_status, which is drawn here for host and guest alike.
void draw_lobby_mods_modal(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                           bool local_is_host) {
    if (!m || !ops || !m->lobby_mods_open || !m->mod_provider) return;
    // If the picker or another dialog prevents opening now, lobby_mods_open stays set and the next
    // call tries again.
    if (!builtin_picker_open() && !ImGui::IsPopupOpen(POPUP) && ui_dialog_may_open(POPUP)) ImGui::OpenPopup(POPUP);
    // ImGui sets this to false when the title bar's close button is pressed.
    bool open = true;
    if (!ImGui::BeginPopupModal(POPUP, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        // When BeginPopupModal returns false, EndPopup must not be called, hence the early return.
        // The request is dropped only if the popup was closed, not if it merely could not be
        // shown.
        if (!open) m->lobby_mods_open = 0;
        return;
    }
    if (local_is_host)
        host_view(m, theme, ops);
    else
        guest_view(m, theme, ops);
    // Drawn after the view, so a message set by a click in this frame is visible at once.
    if (m->mod_status[0]) {
        const std::string status = lobby_clean_string(m->mod_status, sizeof m->mod_status);
        lobby_text_wrapped(theme.warn, status.c_str(), 520);
    }
    ImGui::Spacing();
    // The button is evaluated first, so it is drawn even when the title bar has closed the modal.
    // Both ways must clear lobby_mods_open, otherwise the next call would open the popup again.
    if (ui_button(lobby_t("Close"), ImVec2(120, 0)) || !open) {
        m->lobby_mods_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
