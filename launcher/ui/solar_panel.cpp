// The solar sensor panel: where the cartridge light sensor's light comes
// from (the live sunlight at the user's place, or a fixed level), with the
// postal code, country and full-sun irradiance of the live reading.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/controller_page_internal.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the light source choice and, below it, the controls that fit it: a level slider when
// fixed, or the postal code, country and full-sun rows when live. The two text rows share
// edit_row, which switches between a read-only view and an input field. Typed text stays in
// s_solar until it is saved, and only then goes to the launcher's setter.
const char* T(const char* s) { return launcher_text(s); }

// Lives across frames because ImGui redraws the panel each time. The sizes include the terminator,
// so 15 and 7 bytes of text fit.
struct {
    char postal[16];
    bool postal_editing;
    char country[8];
    bool country_editing;
} s_solar;

void row_label(const LauncherTheme& t, const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ui_vec(t.text_dim), "%s", text);
    ImGui::SameLine(0, t.space[2]);
}

// Cuts on a character boundary: "abcdefé" is 8 bytes, and with a size of 8 the limit of 7 would
// split the "é", so "abcdef" is kept. The size must be at least 1, as size - 1 would wrap at zero.
void copy_text(char* dst, size_t size, const char* src) {
    const size_t n = utf8_cut(src, std::strlen(src), size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// What differs between the two text rows: the edit buffer and its flag, the stored value, the
// widget labels and the setter.
struct EditRow {
    char* buffer;
    size_t size;
    bool* editing;
    const char* stored;
    const char* field;
    // The smallest width of the input field, used when the panel is narrow.
    float least;
    const char* edit;
    const char* save;
    const char* cancel;
    const char* empty_text;
    void (*store)(LauncherModel*, const char*);
};

void edit_row(LauncherModel* m, const LauncherTheme& t, const EditRow& r) {
    const float small = t.space[1];
    if (!*r.editing) {
        if (r.stored[0])
            ImGui::TextColored(ui_vec(t.text), "%s", r.stored);
        else
            ImGui::TextColored(ui_vec(t.text_dim), "%s", r.empty_text);
        controller_same_line_right(78);
        if (ui_button(r.edit, ImVec2(78, 28))) {
            // Starts from the stored value each time, so text left over from a cancelled edit is
            // not shown again.
            copy_text(r.buffer, r.size, r.stored);
            *r.editing = true;
        }
        return;
    }
    // Reserves two buttons of 78 and their gaps: with 400 available and gaps of 8, the field gets
    // 228.
    ImGui::SetNextItemWidth(std::max(r.least, ImGui::GetContentRegionAvail().x - 156 - 2 * small));
    const bool enter = ImGui::InputText(r.field, r.buffer, r.size, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine(0, small);
    const bool save = ui_button(r.save, ImVec2(78, 28));
    ImGui::SameLine(0, small);
    const bool cancel = ui_button(r.cancel, ImVec2(78, 28));
    // Enter counts as Save. Cancel just leaves editing mode; the stored value was never touched.
    if (enter || save) {
        r.store(m, r.buffer);
        *r.editing = false;
    } else if (cancel) {
        *r.editing = false;
    }
}

}  // namespace

void draw_solar_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    const LauncherTheme& t = theme;
    if (ImGui::BeginChild("solar", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        draw_section_header(T("SOLAR SENSOR"));
        LauncherSettings& s = m->settings;
        // Exactly 1 means fixed; another value is treated as live.
        const bool fixed = s.solar_fixed == 1;
        row_label(t, T("Light source"));
        controller_same_line_right(96 * 2 + t.space[1]);
        if (ui_button(fixed ? "Live" : "Live ✓", ImVec2(96, 28))) launcher_solar_fixed_set(m, 0);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNone))
            ImGui::SetTooltip("%s", T("Read the current sunlight where you are."));
        ImGui::SameLine(0, t.space[1]);
        if (ui_button(fixed ? "Fixed ✓" : "Fixed", ImVec2(96, 28))) launcher_solar_fixed_set(m, 1);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNone))
            ImGui::SetTooltip("%s", T("Hold a chosen level. Makes no network request."));
        ImGui::Dummy(ImVec2(0, 4));
        if (fixed) {
            row_label(t, T("Level"));
            controller_same_line_right(200);
            // Clamps a local copy, so an out-of-range stored level shows as 0 or 8 and is not
            // rewritten until the slider moves.
            int level = std::clamp(s.solar_level, 0, 8);
            ImGui::SetNextItemWidth(200);
            if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) launcher_solar_level_set(m, level);
        } else {
            row_label(t, T("Postal code"));
            edit_row(m, t,
                     EditRow{s_solar.postal, sizeof s_solar.postal, &s_solar.postal_editing, s.solar_postal_code,
                             "##solarzip", 80, "Edit", "Save", "Cancel", T("(not set — sensor stays dark)"),
                             launcher_solar_postal_code_set});
            ImGui::Dummy(ImVec2(0, 4));
            row_label(t, T("Country"));
            // The "##cc" suffixes keep these buttons from sharing ids with the postal code row in
            // the same window. The "us" is the dimmed text shown while no country is stored.
            edit_row(m, t,
                     EditRow{s_solar.country, sizeof s_solar.country, &s_solar.country_editing, s.solar_country,
                             "##solarcc", 60, "Edit##cc", "Save##cc", "Cancel##cc", "us",
                             launcher_solar_country_set});
            ImGui::Dummy(ImVec2(0, 4));
            row_label(t, T("Full sun"));
            controller_same_line_right(200);
            // A stored value below 1 counts as unset and shows as 900.
            int watts = s.solar_full_sun < 1 ? 900 : s.solar_full_sun;
            ImGui::SetNextItemWidth(200);
            if (ImGui::SliderInt("##solarfullsun", &watts, 300, 1200, "%d W/m²")) launcher_solar_full_sun_set(m, watts);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNone))
                ImGui::SetTooltip("%s", T("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
        }
    }
    // Stands outside the if because ImGui requires EndChild even when BeginChild returned false.
    ImGui::EndChild();
}
