// The Settings page's audio panel (rate, volume, output device, SPU, MSU-1,
// language) and the disc checklist the game panel and the setup wizard show
// under a disc-based game.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_textures.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the audio and language settings and, separately, the result of checking a disc. The
// setting rows do not write the settings themselves: each hands the click to a launcher function
// and shows the model's value on the next draw. Rows for optional features draw nothing unless the
// model offers them. draw_audio_panel only puts draw_audio_controls in a column, so the controls
// can be used without it. draw_disc_checklist verifies nothing; it turns the disc fields of the
// model into a verdict line, a disc selector and a table.
const char* T(const char* s) { return launcher_text(s); }

const char* const DASH = "\xE2\x80\x94";  // "—"

void volume_row(LauncherModel* m, const LauncherTheme& theme) {
    row_label(T("Volume"), 150, theme);
    // Scopes the ids of the "-" and "+" buttons, which would clash with other buttons of the same
    // label in the window.
    ImGui::PushID("vol");
    // Steps by 5 with no limit applied here; the range is left to launcher_volume_adjust.
    if (ui_button("-", ImVec2(32, 30))) launcher_volume_adjust(m, -5);
    ImGui::SameLine(0, 6);
    char text[16];
    std::snprintf(text, sizeof text, "%d%s", m->settings.volume, "%");
    const float tw = ImGui::CalcTextSize(text).x;
    const float x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    // Centres the number in a slot 74 wide, so a text of 30 starts 22 in. The "+" button is placed
    // from x and not from the text, so it stays put when "5%" grows to "100%".
    ImGui::SetCursorPosX(x + (74.0f - tw) * 0.5f);
    ImGui::TextUnformatted(text);
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(x + 74.0f + 6.0f);
    if (ui_button("+", ImVec2(32, 30))) launcher_volume_adjust(m, 5);
    ImGui::PopID();
}

void device_row(LauncherModel* m, const LauncherTheme& theme) {
    if (!m->audio_devices || m->audio_device_count <= 0) return;
    ImGui::AlignTextToFramePadding();
    text_in(theme.text_dim, T("Output device"));
    ImGui::SameLine(0, theme.space[2]);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginCombo("##audiodev", launcher_audio_output_name(m))) {
        // An empty audio_output stands for the system default, and a null name is how that choice
        // is passed on.
        if (ImGui::Selectable(T("(system default)"), m->settings.audio_output[0] == 0))
            launcher_audio_output_set(m, nullptr);
        for (int i = 0; i < m->audio_device_count; ++i) {
            const char* name = m->audio_devices[i];
            // An empty name would compare equal to an empty audio_output and be marked as selected
            // beside the system default.
            if (!name || !*name) continue;
            // Every row uses the same "##dev" id, so the index is what tells the rows apart, even
            // for two devices with one name.
            ImGui::PushID(i);
            if (id_selectable("##dev", name, std::strcmp(name, m->settings.audio_output) == 0))
                launcher_audio_output_set(m, name);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

void msu1_row(LauncherModel* m, const LauncherTheme& theme) {
    if (!m->msu1_offered) return;
    bool v = m->settings.msu1_enabled != 0;
    // v only feeds the widget; the toggle function changes the setting, so v is not written back.
    if (ImGui::Checkbox(T("Enable MSU-1 music"), &v)) launcher_msu1_toggle(m);
    if (m->msu1_help && *m->msu1_help) {
        ImGui::SameLine(0, 6);
        text_in(theme.accent, "(?)");
        if (ImGui::IsItemHovered()) {
            wrapped_tooltip(m->msu1_help, 360);
        }
    }
    ImGui::SameLine(0, 14);
    // The chosen folder does not come back as a return value; the completion object passed to the
    // picker receives it.
    if (folder_and_browse(m->settings.msu1_dir[0] ? m->settings.msu1_dir : T("(not set)"), "msu1", theme))
        launcher_pick_folder(m, T("Select MSU-1 music folder"), picked_path_completion(m, PICKED_MSU1_DIR));
}

struct VerdictLook {
    const char* text;
    LauncherColor colour;
    int icon;  // ok, warn, bad, none
};

// The missing result is tested first, so a verdict left in the model is not shown without a disc.
// The text is returned in English and translated by the caller, and icon indexes the verdict
// textures.
VerdictLook verdict_look(const LauncherModel* m, const LauncherTheme& theme) {
    if (!m->disc_result_present) return {"No disc selected", theme.text_dim, 3};
    switch (m->disc_verdict) {
        case 1: return {"Disc verified", theme.good, 0};
        case 2: return {"Disc verified (warnings)", theme.warn, 1};
        case 3: return {"Disc verification failed", {0.945f, 0.322f, 0.322f, 1.0f}, 2};
        default: return {"Disc not recognized", theme.warn, 3};
    }
}

// The key is translated here, but the value is drawn as given, so callers translate words such as
// "OK" themselves. A glyph of 1 draws the good mark, 0 the bad one, and a negative number leaves
// the cell empty.
void check_row(const LauncherTheme& theme, const char* key, const char* value, int glyph) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    text_in(theme.text_dim, T(key));
    ImGui::TableNextColumn();
    text_in(theme.text, value);
    ImGui::TableNextColumn();
    if (glyph >= 0) draw_verdict_glyph(glyph == 1, theme);
}

}  // namespace

void draw_audio_controls(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    draw_section_header(T("AUDIO"));
    // The rate is hidden only when a console is set and its rate is fixed; without a console the
    // button is shown.
    if (!(m->console && m->console->fixed_sample_rate)) {
        row_label(T("Sample rate"), 150, theme);
        char b[48];
        // ImGui takes the id from the part starting at "###", so the button keeps its identity
        // while the text before it changes with each click. The language button does the same.
        std::snprintf(b, sizeof b, "%s###rate", launcher_audio_rate_text(m));
        if (ui_button(b, ImVec2(150, 30))) launcher_audio_rate_cycle(m);
    }
    volume_row(m, theme);
    device_row(m, theme);
    if (m->spu_hq_offered) {
        row_label(T("High-quality SPU"), ImGui::GetFrameHeight(), theme);
        bool v = m->settings.spu_hq != 0;
        if (ImGui::Checkbox("##spuhq", &v)) launcher_spu_hq_toggle(m);
    }
    msu1_row(m, theme);
    if (m->languages && m->language_count > 0) {
        ImGui::Dummy(ImVec2(0, 6));
        draw_section_header(T("LOCALIZATION"));
        row_label(T("Language"), 150, theme);
        char b[160];
        std::snprintf(b, sizeof b, "%s###language", launcher_language_name(m));
        if (ui_button(b, ImVec2(150, 30))) launcher_language_cycle(m);
    }
}

void draw_audio_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    begin_column_panel("audio", audio_panel_long(m) || !settings_two_columns());
    draw_audio_controls(m, theme);
    ImGui::EndChild();
}

void draw_disc_checklist(LauncherModel* m, const LauncherTheme& theme, float width) {
    if (!m) return;
    const VerdictLook look = verdict_look(m, theme);
    const char* text = T(look.text);
    const LauncherTexture& icon = launcher_textures().verdict[look.icon];
    const float h = 1.35f * ImGui::GetTextLineHeight();
    const bool has_icon = icon.name && icon.width > 0 && icon.height > 0;
    // Keeps the texture's proportions: at a line height of 20, a 64 by 32 image becomes 40 wide.
    // Without a texture a square is assumed.
    const float iw = has_icon ? h * float(icon.width) / float(icon.height) : h;
    const float line_w = iw + 6.0f + ImGui::CalcTextSize(text).x;
    const float x0 = ImGui::GetCursorPosX();
    // Centres icon and text within width: a line of 120 in 200 moves 40 to the right. A line wider
    // than the space gives a negative offset, raised to 0 so that it starts at the left edge.
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (width - line_w) * 0.5f));
    // Read after the shift, because AddImage needs the final screen position. AddImage does not
    // move the cursor, so the Dummy below reserves the space for SameLine.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (has_icon) {
        ImGui::GetWindowDrawList()->AddImage(ImTextureRef(ImTextureID(icon.name)), at, ImVec2(at.x + iw, at.y + h));
        ImGui::Dummy(ImVec2(iw, h));
    } else if (m->disc_result_present) {
        draw_verdict_glyph(m->disc_verdict == 1, theme);
    } else {
        ImGui::Dummy(ImVec2(iw, h));
    }
    ImGui::SameLine(0, 6);
    text_in(look.colour, text);
    ImGui::Dummy(ImVec2(0, 8));
    if (launcher_disc_count(m) > 1) {
        text_in(theme.text_dim, T("Disc Selection"));
        ImGui::Dummy(ImVec2(0, 4));
        // Read once before the list, so the highlight stays consistent within this frame even when
        // a click selects another disc. A negative value gives an empty preview.
        const int cur = launcher_disc_current(m);
        ImGui::SetNextItemWidth(width);
        if (ImGui::BeginCombo("##disc_selection", cur >= 0 ? launcher_disc_label(m, cur) : "")) {
            const int n = launcher_disc_count(m);
            for (int i = 0; i < n; ++i) {
                ImGui::PushID(i);
                const bool sel = i == cur;
                const char* label = launcher_disc_label(m, i);
                if (id_selectable("##disc", label, sel)) launcher_disc_select(m, i);
                if (sel) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0, 10));
    }
    // Without a result the rows show a dash and no mark, whatever the disc fields still hold.
    const bool res = m->disc_result_present != 0;
    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0))) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                                std::max(96.0f, ImGui::CalcTextSize(T("ISO header")).x + 18.0f));
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
        char serial[40], region[40];
        std::snprintf(serial, sizeof serial, "%s", m->disc_serial[0] ? m->disc_serial : DASH);
        std::snprintf(region, sizeof region, "%s", m->region[0] ? m->region : DASH);
        // With a result, a known serial is shown with the good mark and an empty one as a dash
        // with the bad mark. The region works the same way.
        check_row(theme, "Serial", res ? serial : DASH, res ? (m->disc_serial[0] ? 1 : 0) : -1);
        check_row(theme, "Region", res ? region : DASH, res ? (m->region[0] ? 1 : 0) : -1);
        check_row(theme, "ISO header", res ? T(m->disc_iso_header_ok ? "OK" : "Mismatch") : DASH,
                  res ? (m->disc_iso_header_ok ? 1 : 0) : -1);
        const int sbi = m->disc_sbi_state;
        // State 2 is "OK" with the good mark and 1 is "Missing" with the bad one. Any other value
        // is "N/A" with no mark, since it is neither a pass nor a failure.
        check_row(theme, "SBI File", res ? T(sbi == 2 ? "OK" : sbi == 1 ? "Missing" : "N/A") : DASH,
                  res ? (sbi == 2 ? 1 : sbi == 1 ? 0 : -1) : -1);
        if (m->netplay_available) {
            char tracks[16];
            bool row = true;
            // A count of 12 is shown as "12"; no result, or a note in place of a count, gives a
            // dash. A result with neither drops the row, and tracks is then never written, so row
            // must be tested before it is used.
            if (res && m->disc_track_count >= 1)
                std::snprintf(tracks, sizeof tracks, "%d", m->disc_track_count);
            else if (!res || m->disc_tracks_note[0])
                std::snprintf(tracks, sizeof tracks, "%s", DASH);
            else
                row = false;
            if (res && m->disc_track_count < 1 && !m->disc_tracks_note[0]) row = false;
            if (row) check_row(theme, "Tracks", tracks, res ? (m->disc_tracks_good ? 1 : 0) : -1);
        }
        ImGui::EndTable();
    }
    // The note explains a bad track mark, so it is left out when the tracks are good or there is
    // no result.
    if (m->netplay_available && res && m->disc_tracks_note[0] && !m->disc_tracks_good) {
        ImGui::Dummy(ImVec2(0, 4));
        // The wrap position is a window coordinate and not a width, so the cursor's x is added to
        // keep the note within the caller's width.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        text_in(theme.warn, m->disc_tracks_note);
        ImGui::PopTextWrapPos();
    }
}
