// The Settings page: the video panel in the left column, audio and the
// console's other right-column panels beside or below it, and the hotkeys
// panel at full width (or in the right column for the PS1).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Lays out the settings panels in one or two columns, depending on whether the longest label fits
// in half the width. draw_settings_page takes the console's panel list, places video and then
// audio, stacks the other right-column panels under audio and puts hotkeys last unless the PS1
// branch has drawn them. Positions are carried by hand as the bottom edge of each column. This
// flag is rewritten on each page draw and stays readable through settings_two_columns; it is false
// until the first one.
bool g_two_columns = false;

// Accepts the null that panel_find returns for an unlisted or hidden panel, so the page can pass
// its result straight in.
void draw_panel(const LauncherPanel* p, LauncherModel* m, const LauncherTheme& theme) {
    if (p && p->draw) p->draw(m, theme);
}

}  // namespace

bool settings_two_columns() { return g_two_columns; }

// True as soon as one of these rows or choices is on offer; the page then lets the video column
// grow with its content instead of fixing its height. The model must not be null.
bool video_panel_long(const LauncherModel* m) {
    return m->window_sizes_offered || m->renderer_choice || m->internal_resolution || m->antialiasing_offered ||
           m->texture_filtering_offered || m->screen_model_offered || m->scanlines_offered || m->fmv_filter_offered ||
           m->presentation_target_offered || m->skip_fmv_offered || (m->descriptor && m->descriptor->perspective_textures) ||
           m->rewind_offered || (m->aspect_names && m->aspect_count > 0) || m->aspect_mask || m->vsync_offered ||
           m->scaling_filter_offered || m->affine_smoothing_offered || m->frame_blending_offered ||
           m->run_ahead_offered || m->shader_offered || (m->screen_layouts && m->screen_layout_count > 0) ||
           m->integer_scale_offered || m->hd_textures_offered;
}

// The same test for the audio column: a list counts only when both its pointer and its count are
// set.
bool audio_panel_long(const LauncherModel* m) {
    return m->spu_hq_offered || (m->languages && m->language_count > 0) ||
           (m->audio_devices && m->audio_device_count > 0);
}

void draw_settings_page(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    const float g = theme.space[2];
    const float w = ImGui::GetContentRegionAvail().x;
    // A column must hold the label, 150 more and three gaps. With g at 16 and a label 200 wide
    // that is 398, so two columns start at a page width of 812.
    const float need = ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * g;
    // Decided before the return for a console without panels, so settings_two_columns is current
    // even when nothing is drawn.
    g_two_columns = (w - g) * 0.5f >= need;
    const float col = g_two_columns ? (w - g) * 0.5f : w;
    if (!m->console || !m->console->settings_panels) return;
    if (m->saved_on_exit_notice) {
        // This port keeps its settings in config.ini and writes them only when
        // the visit ends: say so before the user changes anything.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        ImGui::TextColored(ui_vec(theme.text_dim), "%s",
                           launcher_text("Changes are saved when you press Play or close the launcher."));
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, g * 0.5f));
    }
    const char* const* list = m->console->settings_panels;
    const LauncherPanel* video = panel_find(list, "video", m);
    const LauncherPanel* audio = panel_find(list, "audio", m);
    const LauncherPanel* hotkeys = panel_find(list, "hotkeys", m);
    const bool psx = m->console->id && std::strcmp(m->console->id, "psx") == 0;
    const float left_x = ImGui::GetCursorPosX();
    const float top_y = ImGui::GetCursorPosY();

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // In two columns a short panel gets a fixed height of 240; in one column the height follows
    // the content so the next panel comes right below.
    const bool fixed_left = g_two_columns && !video_panel_long(m);
    ImGui::BeginChild("set_l", ImVec2(col, fixed_left ? 240.0f : 0.0f),
                      fixed_left ? ImGuiChildFlags_None : ImGuiChildFlags_AutoResizeY);
    draw_panel(video, m, theme);
    ImGui::EndChild();
    // The item rectangle is in screen coordinates while SetCursorPos wants window ones, hence
    // minus the window position plus the scroll: 500 on screen, a window at 100 and a scroll of 40
    // give 440. It reads the last item, so it must follow EndChild directly.
    float left_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();

    float right_x = left_x;
    // Two columns take right_x from the cursor beside the left child; one column keeps right_x
    // equal to left_x and moves down.
    if (g_two_columns) {
        ImGui::SameLine(0, g);
        right_x = ImGui::GetCursorPosX();
    } else {
        ImGui::SetCursorPos(ImVec2(left_x, left_bottom + g));
    }
    const bool fixed_right = g_two_columns && !audio_panel_long(m);
    float right_bottom = top_y;
    if (audio) {
        ImGui::BeginChild("set_r", ImVec2(col, fixed_right ? 240.0f : 0.0f),
                          fixed_right ? ImGuiChildFlags_None : ImGuiChildFlags_AutoResizeY);
        draw_panel(audio, m, theme);
        ImGui::EndChild();
        right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
    }
    bool hotkeys_done = false;
    bool extra_below_audio = false;
    // Follows the order of the console's list. Video and audio are already drawn, hotkeys joins
    // here only for the PS1, and other panels must belong to the right column.
    for (const char* const* id = list; *id; ++id) {
        if (!**id || !std::strcmp(*id, "video") || !std::strcmp(*id, "audio")) continue;
        const bool is_hotkeys = !std::strcmp(*id, "hotkeys");
        if (is_hotkeys && !psx) continue;
        const LauncherPanel* p = panel_find(list, *id, m);
        if (!p) continue;
        if (!is_hotkeys && p->column != PANEL_RIGHT) continue;
        if (audio) {
            char cid[64];
            // The panel id goes into the child's name, as in "set_r_solar", so stacked children do
            // not share one window.
            std::snprintf(cid, sizeof cid, "set_r_%s", *id);
            ImGui::SetCursorPos(ImVec2(right_x, right_bottom + g));
            ImGui::BeginChild(cid, ImVec2(col, 0), ImGuiChildFlags_AutoResizeY);
            draw_panel(p, m, theme);
            ImGui::EndChild();
            right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
            extra_below_audio = true;
        } else {
            draw_panel(p, m, theme);
        }
        if (is_hotkeys) hotkeys_done = true;
    }
    ImGui::PopStyleColor();
    if (extra_below_audio) {
        // In one column the right bottom is already below the left one; in two the taller column
        // decides where full-width content may start.
        const float bottom = g_two_columns ? std::max(left_bottom, right_bottom) : right_bottom;
        ImGui::SetCursorPos(ImVec2(left_x, bottom + g));
        ImGui::Dummy(ImVec2(0, 0));  // the page's extent reaches the new cursor
    }
    // Drawn after the columns and outside their children, so it gets the full page width.
    if (hotkeys && !hotkeys_done) draw_panel(hotkeys, m, theme);
}
