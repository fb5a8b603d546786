// One whole launcher frame: the header band with its page buttons, the
// page body, the sidebar, then every dialog in a fixed order; the frame
// also keeps the netplay pages in step with the host's lobby state.
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/launch_prepare.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/launcher_textures.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Used for the launcher's own wording. Text supplied by the host or a mod provider, such as the
// title, the credits and feature names, is drawn as it comes.
const char* T(const char* s) { return launcher_text(s); }

// header_right places its buttons by arithmetic on these sizes, so the drawn size and the computed
// positions must keep using the same constants.
constexpr float HEADER_BUTTON_W = 110, HEADER_BUTTON_H = 34, HEADER_GAP = 6;

// The host's callback decides when there is one; the model's own in_lobby field counts only
// without it.
bool in_lobby(const LauncherModel* m) {
    const LauncherNetplayOps* ops = m->netplay_ops;
    if (ops && ops->in_lobby) return ops->in_lobby(ops->user) != 0;
    return m->in_lobby != 0;
}

// Keeps the netplay pages in step with whether the host is in a lobby.
void track_lobby(LauncherModel* m) {
    if (!m->netplay_available) return;
    // While the host is in a lobby, any other page is switched back to the lobby page on the next
    // frame. The page test makes this happen once per entry, so lobby_page_primed is cleared on
    // arrival and not on every frame.
    if (in_lobby(m)) {
        if (m->page != LAUNCHER_PAGE_LOBBY) {
            launcher_set_page(m, LAUNCHER_PAGE_LOBBY);
            m->lobby_page_primed = 0;
        }
    } else if (m->page == LAUNCHER_PAGE_LOBBY) {
        // The host has left while the lobby page is still showing. The model's field may be stale
        // when the callback gave the answer, so it is cleared along with the lobby's open panels
        // before the browser page is shown.
        m->in_lobby = 0;
        m->lobby_settings_open = 0;
        m->lobby_mods_open = 0;
        m->lobby_page_primed = 0;
        launcher_set_page(m, LAUNCHER_PAGE_LOBBY_BROWSER);
        m->lobby_connecting = 0;
    }
}

void header_left(LauncherModel* m, const LauncherTheme& theme) {
    const LauncherTextures& tx = launcher_textures();
    const float top = ImGui::GetCursorPosY();
    // Estimated height of the text beside the logo: one title line at 1.55 times the font, plus 22
    // for the gap of 2 and the wordmark's 20. A line height of 18 gives 27.9 + 22 = 49.9.
    const float title_block = ImGui::GetTextLineHeight() * 1.55f + 22.0f;
    if (tx.brand_mark.name && tx.brand_mark.width > 0) {
        float bw = 44, bh = 33;
        const char* brand = m->console ? m->console->brand_image : nullptr;
        if (brand && *brand && tx.brand_mark.height > 0) {
            bh = 32;
            // A console's own brand image is 32 high with its width in proportion, capped at 130:
            // 256 x 64 gives 128, while 512 x 64 would give 256 and is held to 130. The height
            // test above keeps this from dividing by zero.
            const float w = float(tx.brand_mark.width) * 32.0f / float(tx.brand_mark.height);
            bw = w < 130 ? w : 130;
        }
        // Centres the logo on the text block, 8.95 below the top for a block of 49.9 and a logo of
        // 32, and never places it above the header's top.
        ImGui::SetCursorPosY(top + (title_block - bh) * 0.5f > top ? top + (title_block - bh) * 0.5f : top);
        draw_image_fit(tx.brand_mark.name, tx.brand_mark.width, tx.brand_mark.height, bw, bh);
        ImGui::SameLine(0, 12);
        // SameLine returns to the logo's lowered line, so the cursor is moved back up for the
        // title to start at the header's top.
        ImGui::SetCursorPosY(top);
    }
    // The group holds the left edge to the right of the logo, so the line under the title starts
    // at the title's x and not at the window's.
    ImGui::BeginGroup();
    // A null font keeps the current one and changes only its size.
    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 1.55f);
    char title[192];
    std::snprintf(title, sizeof title, "%s", m->title ? m->title : "(null)");
    ImGui::TextUnformatted(title);
    ImGui::PopFont();
    if (tx.wordmark.name) {
        ImGui::Dummy(ImVec2(0, 2));
        draw_image_fit(tx.wordmark.name, tx.wordmark.width, tx.wordmark.height, 240, 20);
    } else if (m->platform_name && *m->platform_name) {
        ImGui::TextColored(ui_vec(theme.text_dim), "%s", m->platform_name);
    }
    ImGui::EndGroup();
}

// "Mods: ..." over the enabled, listed features of the provider.
void lobby_mods_label(const LauncherModel* m, char* out, size_t size) {
    const LauncherModProvider* p = m->mod_provider;
    if (!p) {
        std::snprintf(out, size, "%s", T("LOBBY"));
        return;
    }
    // Counts every enabled, listed feature but keeps only the first name: one feature A gives
    // "Mods: A", and three starting with A give "Mods: A +2 more". A provider lacking either
    // callback counts as having no features.
    int listed = 0;
    char first[128] = "";
    const int n = p->feature_count && p->get_feature ? p->feature_count(p->user) : 0;
    for (int i = 0; i < n; ++i) {
        VarnLauncherCModFeature f;
        // Cleared for each feature, so a field the provider leaves unset reads as zero and not as
        // the previous feature's value.
        std::memset(&f, 0, sizeof f);
        if (!p->get_feature(p->user, i, &f)) continue;
        // The name comes from the provider, so its last byte is forced to zero before it is used
        // as a string.
        f.feature_name[sizeof f.feature_name - 1] = 0;
        if (!f.enabled || !launcher_mod_feature_listed(p, &f)) continue;
        if (listed++ == 0) std::snprintf(first, sizeof first, "%s", f.feature_name);
    }
    if (listed == 0)
        std::snprintf(out, size, "%s", T("Mods: vanilla match"));
    else if (listed == 1)
        std::snprintf(out, size, "Mods: %s", first);
    else
        std::snprintf(out, size, "Mods: %s +%d more", first, listed - 1);
}

void header_right(LauncherModel* m, const LauncherTheme& theme, float header_y) {
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float y = header_y + 6;
    // Read once, so the branches and the Back button judge by the page the header began with even
    // after a click changes it. body reads m->page afresh later in the same frame.
    const int page = m->page;
    auto back = [&](float x) {
        ImGui::SetCursorPos(ImVec2(x, y));
        if (ui_button(T("< Back"), ImVec2(HEADER_BUTTON_W, HEADER_BUTTON_H))) {
            // Back goes up one level: the lobby browser and sign-in pages return to the mode page,
            // the others to the dashboard.
            const bool to_mode = page == LAUNCHER_PAGE_LOBBY_BROWSER || page == LAUNCHER_PAGE_SIGN_IN;
            launcher_set_page(m, to_mode ? LAUNCHER_PAGE_NETPLAY_MODE : LAUNCHER_PAGE_DASHBOARD);
        }
    };
    if (page == LAUNCHER_PAGE_DASHBOARD) {
        // Room for exactly the four possible buttons; Settings is always present and the other
        // three depend on the model. A fifth needs a larger array.
        struct Btn {
            const char* label;
            int page;
        } row[4];
        int n = 0;
        row[n++] = {"Settings", LAUNCHER_PAGE_SETTINGS};
        if (m->mod_provider) row[n++] = {"Mods", LAUNCHER_PAGE_MODS};
        if (m->assist_tools_offered) row[n++] = {"Assist Tools", LAUNCHER_PAGE_ASSIST_TOOLS};
        if (m->credits_text && *m->credits_text) row[n++] = {"Credits", LAUNCHER_PAGE_CREDITS};
        // Right-aligns the row: with the right edge at 1000 and three buttons, x is 1000 - 330 -
        // 12 = 658, and the last button runs from 890 to 1000.
        float x = right - float(n) * HEADER_BUTTON_W - float(n - 1) * HEADER_GAP;
        for (int i = 0; i < n; ++i) {
            ImGui::SetCursorPos(ImVec2(x, y));
            if (ui_button(T(row[i].label), ImVec2(HEADER_BUTTON_W, HEADER_BUTTON_H))) launcher_set_page(m, row[i].page);
            x += HEADER_BUTTON_W + HEADER_GAP;
        }
    } else if ((page == LAUNCHER_PAGE_LOBBY_BROWSER || page == LAUNCHER_PAGE_NETPLAY_MODE) && m->netplay_available) {
        // Leaves 170 for the player name button and a gap before Back: with the right edge at 1000
        // it starts at 714 and Back at 890. Without netplay these pages fall through to the last
        // branch and get Back alone.
        ImGui::SetCursorPos(ImVec2(right - HEADER_BUTTON_W - 170 - HEADER_GAP, y));
        draw_player_name_button(m, theme);
        back(right - HEADER_BUTTON_W);
    } else if (page == LAUNCHER_PAGE_LOBBY) {
        // The lobby page has no Back button, since track_lobby would return to it while the host
        // is still in the lobby. The label is measured first so that it can end at the right edge
        // and sit level with where buttons would be.
        char label[192];
        lobby_mods_label(m, label, sizeof label);
        const ImVec2 ts = ImGui::CalcTextSize(label);
        ImGui::SetCursorPos(ImVec2(right - ts.x, y + (HEADER_BUTTON_H - ts.y) * 0.5f));
        ImGui::TextColored(ui_vec(theme.brand), "%s", label);
    } else {
        back(right - HEADER_BUTTON_W);
    }
}

void underline(const LauncherTheme& theme) {
    ImGui::Dummy(ImVec2(0, 8));
    // Draw list calls take screen coordinates, not the window-relative ones that SetCursorPos
    // uses.
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Glow under the left half of the line, widest and faintest first: spreads of 6, 4 and 2 with
    // opacities of about 0.017, 0.033 and 0.05. The layers overlap, so the glow is strongest next
    // to the line.
    for (int i = 3; i >= 1; --i) {
        const float g = 2.0f * float(i);
        dl->AddRectFilled(ImVec2(a.x - g, a.y - g), ImVec2(a.x + w * 0.5f + g, a.y + 2 + g),
                          ui_colour(theme.brand, 0.05f * float(4 - i) / 3.0f), g);
    }
    const ImU32 l = ui_colour(theme.brand, 0.9f), r = ui_colour(theme.brand, 0.15f);
    // Corner colours run clockwise from the top left, so l, r, r, l fades from left to right with
    // no vertical change.
    dl->AddRectFilledMultiColor(a, ImVec2(a.x + w, a.y + 2), l, r, r, l);
    // Drawing through the draw list does not move the layout, so the line's 2 pixels are reserved
    // here.
    ImGui::Dummy(ImVec2(w, 2));
    ImGui::Dummy(ImVec2(0, 12));
}

void failed_packages(LauncherModel* m, const LauncherTheme& theme) {
    // Used without a null test: mods_page returns before calling this when there is no provider.
    const LauncherModProvider* p = m->mod_provider;
    if (!p->failed_package_count || !p->get_failed_package) return;
    const int n = p->failed_package_count(p->user);
    if (n <= 0) return;
    char head[96];
    // The text is also the header's ImGui identity, so a different count is a new header with its
    // own open or closed state.
    std::snprintf(head, sizeof head, n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded",
                  n);
    if (ImGui::CollapsingHeader(head)) {
        ImGui::TextColored(ui_vec(theme.text_dim), "%s",
                           T("These are not installed. Fix the manifest and restart, or run: vedude validate <path>"));
        for (int i = 0; i < n; ++i) {
            // The record is 900 bytes with texts at offsets 4 and 164.
            alignas(8) char rec[900];
            // Cleared for each package, so a text the provider does not fill in is empty rather
            // than left over from the last one.
            std::memset(rec, 0, sizeof rec);
            if (!p->get_failed_package(p->user, i, reinterpret_cast<VarnLauncherCModFailedPackage*>(rec))) continue;
            // Bytes 4 to 163 hold the first text and 164 to 899 the second; ending both by force
            // keeps the prints below inside the record.
            rec[163] = 0;
            rec[sizeof rec - 1] = 0;
            ImGui::PushID(i);
            // The second text is the row's heading; the first follows as wrapped detail, and only
            // when it is not empty.
            ImGui::TextColored(ui_vec(theme.warn), "%s", rec + 164);
            if (rec[4]) {
                ImGui::PushTextWrapPos(0);
                ImGui::TextUnformatted(rec + 4);
                ImGui::PopTextWrapPos();
            }
            ImGui::PopID();
        }
        ImGui::Spacing();
    }
    ImGui::Separator();
    ImGui::Spacing();
}

void mods_page(LauncherModel* m, const LauncherTheme& theme) {
    const LauncherModProvider* p = m->mod_provider;
    if (!p) {
        if (m->rom_patch_offered) draw_rom_patch(m, theme);
        return;
    }
    if (m->rom_patch_offered) draw_rom_patch(m, theme);
    ImGui::Dummy(ImVec2(0, 2));
    failed_packages(m, theme);
    // The features view needs all five callbacks. If one is missing, mods_view is forced to the
    // package list and the choice between views is not offered.
    const bool features = p->feature_count && p->get_feature && p->get_option && p->set_feature_enabled &&
                          p->set_option_text;
    if (!features) {
        m->mods_view = 1;
        draw_mod_packages(m, theme);
        return;
    }
    // The view is tested after both radio buttons, so a click shows the other list in the same
    // frame.
    if (ImGui::RadioButton(T("Features"), m->mods_view == 0)) m->mods_view = 0;
    ImGui::SameLine(0, 8);
    if (ImGui::RadioButton(T("Installed packages"), m->mods_view == 1)) m->mods_view = 1;
    ImGui::Spacing();
    if (m->mods_view == 1)
        draw_mod_packages(m, theme);
    else
        draw_mod_features(m, theme);
}

void credits_page(const LauncherModel* m, const LauncherTheme& theme) {
    // The child grows with its text, so long credits scroll in the surrounding body child.
    ImGui::BeginChild("credits_page", ImVec2(0, 0), ImGuiChildFlags_AutoResizeY);
    draw_section_header("CREDITS");
    ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(theme.text));
    ImGui::PushTextWrapPos(0);
    const char* text = m->credits_text && *m->credits_text ? m->credits_text
                                                           : T("Credits have not been supplied for this title.");
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::EndChild();
}

void body(LauncherModel* m, const LauncherTheme& theme, int window_width) {
    // Keeps 92 below the body for the sidebar, which is drawn after it: 600 available leaves 508.
    // The floor of 80 also matters because ImGui reads a zero or negative child height as relative
    // to the space left.
    float h = ImGui::GetContentRegionAvail().y - 92;
    if (h < 80) h = 80;
    // Lets the backdrop show through. The colour stays pushed until after EndChild, so child
    // windows opened by the pages are transparent too unless they set their own.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("body", ImVec2(0, h), ImGuiChildFlags_None);
    switch (m->page) {
        case LAUNCHER_PAGE_DASHBOARD: draw_dashboard_page(m, theme, window_width); break;
        case LAUNCHER_PAGE_SETTINGS: draw_settings_page(m, theme); break;
        case LAUNCHER_PAGE_CONTROLLER: {
            // The console supplies this page through its panel list; without a matching panel that
            // can draw, the body stays empty.
            const LauncherPanel* p =
                panel_find(m->console ? m->console->controller_panels : nullptr, "controller_config", m);
            if (p && p->draw) p->draw(m, theme);
            break;
        }
        case LAUNCHER_PAGE_LOBBY_BROWSER: draw_netplay_page(m, theme); break;
        case LAUNCHER_PAGE_MODS: mods_page(m, theme); break;
        case LAUNCHER_PAGE_ASSIST_TOOLS: draw_assist_tools_page(m, theme); break;
        case LAUNCHER_PAGE_CREDITS: credits_page(m, theme); break;
        case LAUNCHER_PAGE_LOBBY: draw_lobby_page(m, theme); break;
        case LAUNCHER_PAGE_NETPLAY_MODE: draw_netplay_mode_page(m, theme); break;
        case LAUNCHER_PAGE_SIGN_IN: draw_netplay_sign_in_page(m, theme); break;
        default: break;
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void builtin_picker_popup(const LauncherTheme& theme) {
    const BrowserState& b = browser_state();
    // An embedded picker is not drawn as a popup.
    if (!b.open || b.embedded) return;
    // The request's title in the title bar; the id after "###" stays the
    // same whatever the title, so the dialog is one popup for every request.
    char title[sizeof b.title + 32];
    // The 32 spare bytes hold the 23-character id suffix even after a title that fills its buffer;
    // a cut suffix would change the popup's identity.
    std::snprintf(title, sizeof title, "%s###builtin_picker_modal", b.title[0] ? b.title : "Select file");
    ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centred every frame, not just on appearing, because the height follows the contents and may
    // change while the picker is open.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(720, 0));
    if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) {
        builtin_picker_draw(theme, true);
        ImGui::EndPopup();
    }
}

}  // namespace

void draw_launcher_frame(LauncherModel* m, const LauncherTheme& theme, int window_width) {
    if (!m) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // Comes after the position and size for the next window are set, so draw_backdrop must not
    // begin a window of its own: that window would use them up.
    draw_backdrop(vp->Pos, vp->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    // The window is the whole viewport: no frame line or rounded corner
    // over the backdrop's edges.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Begin has already taken these values, so they are popped at once and do not reach the
    // dialogs and child windows inside.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    // Runs before the header and body, so both are drawn for the page that matches the host's
    // lobby state.
    track_lobby(m);
    const float header_y = ImGui::GetCursorPosY();
    header_left(m, theme);
    const float after_left = ImGui::GetCursorPosY();
    header_right(m, theme, header_y);
    const float after_right = ImGui::GetCursorPosY();
    // header_right places its items by absolute position and may end higher than the logo and
    // title, so the layout resumes below the lower of the two halves.
    ImGui::SetCursorPosY(after_left > after_right ? after_left : after_right);
    underline(theme);
    body(m, theme, window_width);
    draw_launcher_sidebar(m, theme);
    // Dialogs wait while the commit job runs; the order is fixed.
    if (!launch_prepare_job_active()) {
        // The dialog_ functions are called whether or not their flag is set: begin_dialog needs
        // the call to close a popup whose flag has been cleared. They stay inside the launcher
        // window, whose ID stack the popup names are resolved against.
        draw_setup_wizard_modal(m, theme);
        dialog_switch_bios(m, theme);
        dialog_bios_not_ready(m, theme);
        dialog_fmv_optimize(m, theme);
        dialog_fmv_timing(m, theme);
        builtin_picker_popup(theme);
        dialog_skip_launcher(m, theme);
        draw_player_name_modal(m, theme);
        draw_network_settings_modal(m, theme);
        draw_host_lobby_modal(m, theme);
        draw_join_lobby_modal(m, theme);
        draw_join_direct_modal(m, theme);
        draw_automatch_modal(m, theme);
        draw_moderation_modal(m, theme);
        draw_report_message_modal(m, theme);
        dialog_restore_defaults(m, theme);
    }
    ImGui::End();
}
