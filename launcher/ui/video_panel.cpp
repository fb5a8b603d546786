// The Settings page's video panel: the graphics preset block and every
// display option the port offers, in a compact layout for a few options or
// the full one, with the rows other pages reuse.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the display options from the model's "offered" flags, so a port shows just the rows it
// supports. draw_display_controls puts the preset block first, then picks one of two layouts:
// full_rows if the port has an option that needs it, compact_rows otherwise. Small row helpers
// draw a label with a widget and report a click; the caller then changes the setting through a
// launcher call or, for a few options, directly in the settings. Widgets work on copies, so what
// is shown comes from the settings again on the next frame.
const char* T(const char* s) { return launcher_text(s); }

// Pairs the number kept in the settings with its label. The order of a table is the order on
// screen and need not follow the values.
struct Choice {
    int value;
    const char* label;
};
const Choice FULLSCREEN[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const Choice WINDOW_SCALE[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const Choice RUN_AHEAD[] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// The stored modes are 1 for on, 2 for off and 3 for adaptive, so zero is not an entry here.
const Choice VSYNC[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
// 1 stands for native; the other values are heights in lines.
const Choice LOWEST_RES[] = {{1, "Native"}, {720, "720p"}, {1080, "1080p"}, {1440, "1440p"}};

const char* const FRAME_BLEND_TIP =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";

// Looks the value up one entry at a time, and answers the fallback for a value the table does not
// hold.
template <size_t N>
const char* choice_label(const Choice (&table)[N], int value, const char* fallback) {
    for (const Choice& c : table)
        if (c.value == value) return c.label;
    return fallback;
}

// A combo over a fixed table; the chosen value, or -1 when none was chosen.
template <size_t N>
int choice_pick(const char* id, const Choice (&table)[N], int value, const char* preview, float w) {
    ImGui::SetNextItemWidth(w);
    // -1 marks "nothing picked", which works because the tables hold no negative values. It is the
    // answer on each frame without a click, including those where the list is open.
    int out = -1;
    if (ImGui::BeginCombo(id, T(preview))) {
        for (const Choice& c : table)
            if (ImGui::Selectable(T(c.label), c.value == value)) out = c.value;
        ImGui::EndCombo();
    }
    return out;
}

// As choice_pick, answering the current value when none was chosen.
template <size_t N>
int choice_combo(const char* id, const Choice (&table)[N], int value, const char* preview, float w) {
    // Callers can hand the result straight to a setter, because a frame without a pick gives back
    // the value they passed in.
    const int picked = choice_pick(id, table, value, preview, w);
    return picked >= 0 ? picked : value;
}

// True on the frame of a click. The tick changes a local copy only, so the caller has to flip the
// setting or the box returns to its old state on the next draw.
bool checkbox_row(const char* label, const char* id, bool value, const LauncherTheme& theme) {
    row_label(T(label), ImGui::GetFrameHeight(), theme);
    bool v = value;
    return ImGui::Checkbox(id, &v);
}

bool button_row(const char* label, const char* id, const char* text, float w, const LauncherTheme& theme) {
    row_label(T(label), w, theme);
    ImGui::PushID(id);
    char b[160];
    // ImGui takes the id from "###btn" and ignores the text before it, so the button stays the
    // same widget when a click changes its text. The PushID above keeps the rows apart, as they
    // all end in the same "###btn".
    std::snprintf(b, sizeof b, "%s###btn", text);
    const bool hit = ui_button(b, ImVec2(w, 30));
    ImGui::PopID();
    return hit;
}

// One of these options is enough to choose full_rows. Options that both layouts can draw, such as
// VSync, run-ahead or HD textures, have no say.
bool full_layout(const LauncherModel* m) {
    return m->window_sizes_offered || m->renderer_choice || m->internal_resolution || m->antialiasing_offered ||
           m->texture_filtering_offered || m->screen_model_offered || m->scanlines_offered || m->fmv_filter_offered ||
           m->presentation_target_offered || m->skip_fmv_offered ||
           (m->descriptor && m->descriptor->perspective_textures) || m->rewind_offered;
}

void preset_block(LauncherModel* m, const LauncherTheme& theme) {
    if (!launcher_quality_preset_available(m)) return;
    // Runs before quality_preset is read below, so a change it makes to the preset already shows
    // in this frame.
    launcher_quality_preset_track(m);
    const float s = theme.space[1];
    row_label(T("Graphics preset"), 210, theme);
    const int current = m->settings.quality_preset;
    ImGui::SetNextItemWidth(110);
    // 0 means that no preset has been chosen and reads "Detected"; 1 to 4 are the real presets and
    // 5 is Custom.
    if (ImGui::BeginCombo("##quality_preset", current == 0 ? T("Detected") : T(launcher_quality_preset_name(current)))) {
        for (int n = 1; n <= 4; ++n) {
            // Bit n - 1 of the mask stands for preset n: a mask of 5 (binary 0101) lists presets 1
            // and 3.
            if (!(m->preset_mask & (1u << (n - 1)))) continue;
            char label[64];
            if (n == m->detected_preset)
                std::snprintf(label, sizeof label, "%s (%s)", T(launcher_quality_preset_name(n)), T("detected"));
            else
                std::snprintf(label, sizeof label, "%s", T(launcher_quality_preset_name(n)));
            ImGui::PushID(n);
            if (ImGui::Selectable(label, n == current)) launcher_quality_preset_apply(m, n);
            ImGui::PopID();
        }
        // Custom comes from changing single options, so it is listed greyed to show the current
        // state but cannot be picked.
        if (current == 5) {
            ImGui::BeginDisabled();
            ImGui::Selectable(T("Custom"), true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    item_tooltip(T("Sets every graphics option below for your hardware.\nChange any of them and the preset becomes "
                   "Custom;\nyour choices are then kept until you pick a preset again.\nDynamic resolution still "
                   "steps down if a frame runs late."));
    ImGui::SameLine(0, s);
    // Detection is a callback of the port; without one the button stays visible but greyed.
    ImGui::BeginDisabled(m->preset_detect == nullptr);
    if (ui_button(T("Re-detect"), ImVec2(92, 0))) launcher_quality_preset_redetect(m);
    ImGui::EndDisabled();
    item_tooltip(T("Detect this computer again and apply the preset it suits."), false, true);
    if (m->preset_note && *m->preset_note) {
        ImGui::PushTextWrapPos(0);
        char line[320];
        // Only 1 to 4 have a name worth printing, so with another value the note stands alone.
        if (m->detected_preset >= 1 && m->detected_preset <= 4)
            std::snprintf(line, sizeof line, "%s %s: %s", T("Detected"), T(launcher_quality_preset_name(m->detected_preset)),
                          m->preset_note);
        else
            std::snprintf(line, sizeof line, "%s", m->preset_note);
        text_in(theme.text_dim, line);
        // Tells which preset the changes started from, if the stored base is a real preset.
        if (current == 5 && m->settings.base_preset >= 1 && m->settings.base_preset <= 4) {
            std::snprintf(line, sizeof line, "%s %s", T("Custom, based on"),
                          T(launcher_quality_preset_name(m->settings.base_preset)));
            text_in(theme.text_dim, line);
        }
        ImGui::PopTextWrapPos();
    }
}

void render_thread_rows(LauncherModel* m, const LauncherTheme& theme) {
    if (!launcher_render_thread_available(m)) return;
    LauncherSettings& st = m->settings;
    row_label(T("Render thread"), 150, theme);
    // These options are written straight into the settings; they have no toggle call, and their
    // tooltips say that they apply at the next launch.
    bool v = st.render_thread != 0;
    if (ImGui::Checkbox("##render_thread", &v)) st.render_thread = v;
    item_tooltip(T("Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see "
                   "stutter or glitches. Applies at next launch."));
    // Asked after the checkbox above has written its value, since the two rows below depend on the
    // render thread.
    const bool on = launcher_render_thread_enabled(m);
    row_label(T("Present thread"), 150, theme);
    // Greying the box leaves the stored value alone, so the choice is still there when the render
    // thread is turned on again.
    ImGui::BeginDisabled(!on);
    v = st.present_thread != 0;
    if (ImGui::Checkbox("##present_thread", &v)) st.present_thread = v;
    ImGui::EndDisabled();
    item_tooltip(T("Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds "
                   "Render thread. Applies at next launch."),
                 false, true);
    row_label(T("Smooth motion"), 150, theme);
    ImGui::BeginDisabled(!on);
    v = st.smooth_motion != 0;
    if (ImGui::Checkbox("##frame_generation", &v)) st.smooth_motion = v;
    ImGui::EndDisabled();
    item_tooltip(T("Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to "
                   "one frame of delay. Needs Render thread. Applies at next launch."),
                 false, true);
}

void screen_layout_row(LauncherModel* m, const LauncherTheme& theme) {
    // Needs both a list of layouts and a positive count before there is something to cycle
    // through.
    if (!m->screen_layouts || m->screen_layout_count <= 0) return;
    // The button shows the current layout's name, and a click moves on to another one; there is no
    // list to open.
    if (button_row("Screen layout", "screen_layout", T(launcher_screen_layout_name(m)), 180, theme))
        launcher_screen_layout_cycle(m);
}

void frame_blend_row(LauncherModel* m, const LauncherTheme& theme) {
    if (!m->frame_blending_offered) return;
    if (checkbox_row("Frame blending", "##frame_blend", m->settings.frame_blend != 0, theme))
        launcher_frame_blend_toggle(m);
    item_tooltip(T(FRAME_BLEND_TIP));
}

void affine_row(LauncherModel* m, const LauncherTheme& theme) {
    if (!m->affine_smoothing_offered) return;
    if (checkbox_row("Affine background smoothing", "##affine_filter", m->settings.affine_smoothing != 0, theme))
        launcher_affine_smoothing_toggle(m);
}

void hd_pack_browse(LauncherModel* m) {
    // The dialog's answer is handled by the completion made here, not by this function;
    // PICKED_HD_PACK tells it which setting the path is for.
    launcher_pick_folder(m, T("Select HD pack folder (contains hires.txt)"), picked_path_completion(m, PICKED_HD_PACK));
}

// The short layout, for ports without any of the options tested in full_layout. Unlike full_rows
// it gives VSync as a plain on/off box.
void compact_rows(LauncherModel* m, const LauncherTheme& theme) {
    draw_window_scale_combo(m, theme);
    render_thread_rows(m, theme);
    draw_fullscreen_combo(m, theme);
    screen_layout_row(m, theme);
    draw_aspect_ratio_row(m, theme);
    // The row is drawn by the second operand, so the offered test has to come first; swapped, the
    // box would show on ports that do not offer it.
    if (m->integer_scale_offered &&
        checkbox_row("Integer scaling", "##intscale", m->settings.integer_scale != 0, theme))
        launcher_integer_scale_toggle(m);
    // A port with named scaling filters gets a cycling button in place of the linear filtering
    // box; the two are never shown together.
    if (m->scaling_filter_offered) {
        if (button_row("Scaling filter", "scaling_filter", T(launcher_scaling_filter_name(m)), 180, theme))
            launcher_scaling_filter_cycle(m);
    } else if (checkbox_row("Linear filtering", "##filter", m->settings.linear_filtering != 0, theme)) {
        launcher_linear_filter_toggle(m);
    }
    affine_row(m, theme);
    frame_blend_row(m, theme);
    if (m->run_ahead_offered) draw_run_ahead_combo(m, theme);
    if (m->vsync_offered) {
        // Mode 2 is off, so the box is ticked for every other mode, adaptive included.
        if (checkbox_row("VSync", "##vsync", m->settings.vsync_mode != 2, theme)) launcher_vsync_toggle(m);
        item_tooltip(T("On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 "
                       "lowest display latency, may tear.\n\nThe runtime still paces frames to the console's own rate "
                       "either way, so Off does not run the game fast."));
    }
    draw_shader_row(m, theme);
    if (m->hd_textures_offered) {
        bool v = m->settings.hd_textures != 0;
        if (ImGui::Checkbox(T("HD texture pack"), &v)) launcher_hd_textures_toggle(m);
        ImGui::SameLine(0, 14);
        // Shows the folder, or "(not set)", and is true when the user asks to choose another one.
        if (folder_and_browse(m->settings.hd_pack_dir[0] ? m->settings.hd_pack_dir : T("(not set)"), "hdpack", theme))
            hd_pack_browse(m);
    }
}

void renderer_rows(LauncherModel* m, const LauncherTheme& theme) {
    if (launcher_renderer_available(m)) {
        row_label(T("Renderer"), 150, theme);
        ImGui::SetNextItemWidth(150);
        if (ImGui::BeginCombo("##renderer", launcher_renderer_current_label(m))) {
            const int n = launcher_renderer_count(m);
            for (int i = 0; i < n; ++i) {
                const char* label = launcher_renderer_label(m, i);
                // An entry without a label is skipped, but i still counts it, so the index handed
                // to the launcher is the entry's own place and not its place on screen.
                if (!label || !*label) continue;
                ImGui::PushID(i);
                if (id_selectable("##r", label, i == m->settings.renderer_index)) launcher_renderer_select(m, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        item_tooltip(launcher_renderer_current_label(m));
        const char* note = launcher_renderer_note(m);
        if (note && *note) text_in(theme.text_dim, note);
    }
    // A port with a list of resolutions gets the combo; the supersampling button is the fallback
    // for ports that offer internal resolution without that list.
    if (launcher_resolution_available(m)) {
        row_label(T("Internal resolution"), 150, theme);
        ImGui::SetNextItemWidth(150);
        if (ImGui::BeginCombo("##internal_resolution", launcher_resolution_current_label(m))) {
            const int n = launcher_resolution_count(m);
            // Fetched once before the loop, so the entries are compared with the same index.
            const int cur = launcher_resolution_index(m);
            for (int i = 0; i < n; ++i) {
                const char* label = launcher_resolution_label(m, i);
                if (!label || !*label) continue;
                ImGui::PushID(i);
                if (id_selectable("##res", label, i == cur)) launcher_resolution_select(m, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        item_tooltip(T("Renders the game at this height, not an upscale.\nCost grows with the square of the "
                       "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
                       "starts.\nNetplay: your view only; other players are unaffected."));
        const char* note = launcher_resolution_note(m);
        if (note && *note) {
            ImGui::PushTextWrapPos(0);
            text_in(theme.text_dim, note);
            ImGui::PopTextWrapPos();
        }
    } else if (m->internal_resolution) {
        if (button_row("Supersampling", "supersampling", launcher_supersampling_text(m), 150, theme))
            launcher_supersampling_cycle(m);
        item_tooltip(T("Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present "
                       "quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests."));
    }
    LauncherSettings& st = m->settings;
    // Offered only with renderer 1 and a resolution id other than 1; with another choice the row
    // disappears and its stored values stay as they are.
    if (m->dynamic_resolution_offered && st.renderer_index == 1 && st.resolution_id != 1) {
        if (checkbox_row("Dynamic resolution", "##dynamic_resolution", st.dynamic_resolution != 0, theme))
            st.dynamic_resolution = !st.dynamic_resolution;
        item_tooltip(T("Steps down when the game misses frame budgets, then returns to full resolution when there is "
                       "room."));
        if (st.dynamic_resolution) {
            row_label(T("Lowest resolution"), 150, theme);
            const int v = st.lowest_resolution;
            // A value missing from the table is shown as 720p: 900 gives 720, while 1440 stays
            // 1440.
            const int shown = (v == 1 || v == 1080 || v == 1440) ? v : 720;
            // Uses choice_pick rather than choice_combo, so the -1 of an idle frame leaves a
            // stored value such as 900 untouched until the user picks.
            const int picked =
                choice_pick("##dynamic_resolution_min", LOWEST_RES, shown, choice_label(LOWEST_RES, shown, "720p"), 150);
            if (picked >= 0) st.lowest_resolution = picked;
        }
    }
}

// The long layout. Rows that replace one another are chosen here by if/else chains, and rows that
// depend on another option are hidden or greyed.
void full_rows(LauncherModel* m, const LauncherTheme& theme) {
    LauncherSettings& st = m->settings;
    // Ports with a choice of window sizes cycle through those; the others get the whole-number
    // scale combo.
    if (m->window_sizes_offered) {
        if (button_row("Window size", "window_size", launcher_window_size_text(m), 150, theme))
            launcher_window_width_cycle(m);
    } else {
        draw_window_scale_combo(m, theme);
    }
    if (m->integer_scale_offered && checkbox_row("Integer scaling", "##intscale", st.integer_scale != 0, theme))
        launcher_integer_scale_toggle(m);
    renderer_rows(m, theme);
    draw_fullscreen_combo(m, theme);
    screen_layout_row(m, theme);
    draw_aspect_ratio_row(m, theme);
    // One filter control is drawn, in this order of preference: named scaling filters, texture
    // filtering, the plain linear box.
    if (m->scaling_filter_offered) {
        if (button_row("Scaling filter", "scaling_filter", T(launcher_scaling_filter_name(m)), 150, theme))
            launcher_scaling_filter_cycle(m);
    } else if (m->texture_filtering_offered) {
        if (button_row("Texture filtering", "texture_filter", T(launcher_texture_filter_name(m)), 150, theme))
            launcher_texture_filter_cycle(m);
    } else if (checkbox_row("Linear filtering", "##filter", st.linear_filtering != 0, theme)) {
        launcher_linear_filter_toggle(m);
    }
    frame_blend_row(m, theme);
    if (m->antialiasing_offered &&
        button_row("Antialiasing", "antialiasing", T(launcher_antialiasing_name(m)), 150, theme))
        launcher_antialiasing_cycle(m);
    if (m->fmv_filter_offered) {
        // With antialiasing offered but off, video is shown with hard pixels. The row then reads
        // "Nearest" and is greyed, and the filter in the settings is not changed, so it returns
        // once antialiasing is on.
        const bool hard = m->antialiasing_offered && st.antialiasing == 0;
        ImGui::BeginDisabled(hard);
        if (button_row("FMV filtering", "fmv_filter", hard ? T("Nearest") : T(launcher_fmv_filter_name(m)), 150, theme) &&
            !hard)
            launcher_fmv_filter_cycle(m);
        ImGui::EndDisabled();
        if (hard) item_tooltip(T("Antialiasing is off, so video is presented with hard pixels."), false, true);
    }
    affine_row(m, theme);
    draw_shader_row(m, theme);
    // This option comes from the game's descriptor, which may be null, and not from a flag in the
    // model.
    if (m->descriptor && m->descriptor->perspective_textures) {
        if (checkbox_row("Perspective textures", "##persptex", st.perspective_textures != 0, theme))
            launcher_persp_textures_toggle(m);
        item_tooltip(T("Interpolates textures with perspective, which stops large floors and walls from warping as "
                       "the camera moves.\n\nApplied only to polygons the runtime can prove came from the 3D "
                       "pipeline, so 2D art and menus are left alone."),
                     true);
    }
    if (m->screen_model_offered &&
        button_row("Screen model", "screen_model", T(launcher_screen_model_name(m)), 220, theme))
        launcher_screen_model_cycle(m);
    if (m->scanlines_offered) {
        ImGui::AlignTextToFramePadding();
        text_in(theme.text_dim, T("Scanlines"));
        ImGui::SameLine(0, theme.space[2]);
        // A copy for the widget; the setting itself is changed by the toggle call.
        bool v = st.scanlines != 0;
        if (ImGui::Checkbox("##scanlines", &v)) launcher_scanlines_toggle(m);
        item_tooltip(T("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own "
                       "scanline pitch; cleanest when the\nwindow is at least twice the console's line count tall."));
        // The strength matters only while scanlines are drawn, so its slider is left out when they
        // are off.
        if (st.scanlines) {
            ImGui::AlignTextToFramePadding();
            text_in(theme.text_dim, T("Scanline strength"));
            ImGui::SameLine(0, theme.space[2]);
            ImGui::PushID("scanline_strength");
            int s = launcher_scanline_strength(m);
            ImGui::SetNextItemWidth(150);
            // The doubled percent sign prints one, so a strength of 35 reads "35%".
            if (ImGui::SliderInt("##scanline_strength", &s, 1, 100, "%d%%")) launcher_scanline_strength_set(m, s);
            ImGui::PopID();
        }
    }
    // Not drawn for renderer 0. The target row below appears only while interpolation is on.
    if (m->presentation_target_offered && st.renderer_index != 0) {
        if (checkbox_row("Frame interpolation", "##fi", st.frame_interpolation != 0, theme))
            launcher_frame_interp_toggle(m);
        if (st.frame_interpolation &&
            button_row("Presentation target", "presentation_target", T(launcher_presentation_target_text(m)), 150,
                       theme))
            launcher_presentation_target_cycle(m);
    }
    if (m->vsync_offered) {
        row_label(T("VSync"), 150, theme);
        const int mode = choice_combo("##vsync_mode", VSYNC, st.vsync_mode, launcher_vsync_mode_name(m), 150);
        // choice_combo gives back the current mode when nothing was picked, so the setter is
        // called on a real change only.
        if (mode != st.vsync_mode) launcher_vsync_mode_set(m, mode);
        item_tooltip(T("On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 "
                       "lowest display latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it "
                       "drops below the refresh rate.\n\nThe runtime still paces frames to the console's own rate "
                       "either way, so Off does not run the game fast."));
    }
    if (m->skip_fmv_offered && checkbox_row("Skip FMVs", "##skipfmv", st.skip_fmv != 0, theme))
        launcher_skip_fmv_toggle(m);
    if (m->rewind_offered) {
        if (checkbox_row("Rewind", "##rewind_enabled", st.rewind_enabled != 0, theme)) launcher_rewind_toggle(m);
        item_tooltip(T("Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps "
                       "whole-machine snapshots in memory,\nwhich costs hundreds of MB and a capture every few "
                       "frames.\nTurning it off frees that immediately."));
        // Read after the toggle row above. The depth and interval buttons are greyed while rewind
        // is off, and keep showing their stored values.
        const bool off = !st.rewind_enabled;
        ImGui::BeginDisabled(off);
        if (button_row("Rewind buffer", "rewind_depth", launcher_rewind_depth_text(m), 150, theme))
            launcher_rewind_depth_cycle(m);
        item_tooltip(T("How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of "
                       "machine state.\nTakes effect on the next launch."));
        if (button_row("Rewind interval", "rewind_interval", launcher_rewind_interval_text(m), 150, theme))
            launcher_rewind_interval_cycle(m);
        item_tooltip(T("Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when "
                       "this is sparser.\nTakes effect on the next launch."));
        ImGui::EndDisabled();
    }
    if (m->run_ahead_offered) draw_run_ahead_combo(m, theme);
    if (m->hd_textures_offered) {
        bool v = st.hd_textures != 0;
        if (ImGui::Checkbox(T("HD textures"), &v)) launcher_hd_textures_toggle(m);
        ImGui::SameLine(0, 14);
        const char* dir = st.hd_pack_dir;
        const char* shown_src = T("(none selected)");
        if (dir[0]) {
            // The last component that has text after its slash.
            shown_src = dir;
            // Moves the start forward at each slash that has text after it: "/packs/hd/" ends at
            // "hd/", since the last slash has nothing behind it, and "/packs//hd" ends at "hd".
            // Both kinds of slash count, so Windows paths work too.
            for (const char* c = dir; *c; ++c)
                if ((*c == '/' || *c == '\\') && c[1] && c[1] != '/' && c[1] != '\\') shown_src = c + 1;
        }
        char shown[192];
        // The name is still cut if it is wider than the row; the tooltip below gives the whole
        // path.
        ellipsize_front(shown_src, shown, sizeof shown, ImGui::GetContentRegionAvail().x);
        ImGui::AlignTextToFramePadding();
        text_in(theme.text_dim, shown);
        if (dir[0]) item_tooltip(dir, true);
    }
}

}  // namespace

void draw_window_scale_combo(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    row_label(T("Window scale"), 150, theme);
    const int v = m->settings.window_scale;
    // Anything below 2 counts as 1x, so an unset 0 shows as 1x.
    const int shown = v < 2 ? 1 : v;
    const int chosen = choice_combo("##window_scale", WINDOW_SCALE, shown, choice_label(WINDOW_SCALE, shown, "1x"), 150);
    // Called on each draw and not just after a pick, so a stored 0 is handed back as 1.
    launcher_window_scale_set(m, chosen);
}

void draw_fullscreen_combo(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    row_label(T("Fullscreen"), 150, theme);
    const int v = m->settings.fullscreen;
    // Brings the value into the table's range: -1 becomes 0 and 7 becomes 2. The result goes to
    // the setter on each draw, picked or not.
    const int shown = v < 0 ? 0 : v > 2 ? 2 : v;
    launcher_fullscreen_set(m, choice_combo("##fullscreen", FULLSCREEN, shown, choice_label(FULLSCREEN, shown, "Off"), 150));
}

void draw_run_ahead_combo(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    row_label(T("Run-ahead"), 150, theme);
    const int v = m->settings.run_ahead;
    // Limits the depth to the five entries of the table, so 9 becomes 4; as with fullscreen, the
    // limited value is passed on even without a pick.
    const int shown = v < 0 ? 0 : v > 4 ? 4 : v;
    launcher_run_ahead_set(m, choice_combo("##run_ahead", RUN_AHEAD, shown, choice_label(RUN_AHEAD, shown, "Off"), 150));
    item_tooltip(T("Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame "
                   "of depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off "
                   "during netplay,\nwhere a peer's input cannot be predicted."));
}

void draw_aspect_ratio_row(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    // The port can describe its aspect ratios as a list of names or as a mask; with neither, the
    // row is left out.
    if (!((m->aspect_names && m->aspect_count > 0) || m->aspect_mask)) return;
    const bool experimental = m->aspect_help != 0;
    // The row has to hold the button, a gap of 8 and the tag: a tag 90 wide makes 278 in place of
    // 180.
    const float w = experimental ? 180.0f + 8.0f + ImGui::CalcTextSize(T("EXPERIMENTAL")).x : 180.0f;
    // A port can supply its own label text; the standard one is used when that is null or empty.
    const char* label = m->aspect_note_text && *m->aspect_note_text ? m->aspect_note_text : T("Aspect ratio");
    row_label(label, w, theme);
    ImGui::PushID("aspect_ratio");
    char b[160];
    // The "###btn" keeps the button's id fixed while a click changes the name in front of it.
    std::snprintf(b, sizeof b, "%s###btn", launcher_aspect_name(m));
    if (ui_button(b, ImVec2(180, 30))) launcher_aspect_cycle(m);
    ImGui::PopID();
    if (experimental) {
        ImGui::SameLine(0, 8);
        ImGui::AlignTextToFramePadding();
        text_in(theme.warn, T("EXPERIMENTAL"));
    }
    if (m->aspect_help_text && *m->aspect_help_text) item_tooltip(m->aspect_help_text);
}

// The rows without a frame around them, for use inside another container; draw_video_panel adds
// the panel.
void draw_display_controls(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    draw_section_header(T("DISPLAY"));
    preset_block(m, theme);
    if (full_layout(m))
        full_rows(m, theme);
    else
        compact_rows(m, theme);
}

void draw_video_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    // Opens the child window that the EndChild below closes. The second argument is true for a
    // long panel or when the page is not in two columns.
    begin_column_panel("disp", video_panel_long(m) || !settings_two_columns());
    draw_display_controls(m, theme);
    ImGui::EndChild();
}
