// The Settings page's system panel: the BIOS choice in its named-BIOS or
// generic form, the way back to the bundled open BIOS, and the FMV
// optimisation offer.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Chooses between two forms of the BIOS setting: named_form when the model gives a BIOS name,
// generic_form otherwise. Both put a status line and a picker button on top through
// bios_status_line, and both drop a choice by selecting an empty path. The generic form then
// varies by console, and on the PSX it also carries the FMV optimisation button. The forms change
// nothing themselves; pickers, selection and jobs are requested through the model.
const char* T(const char* s) { return launcher_text(s); }

// False when the model has no console or the console has no id, so callers need no check of their
// own.
bool console_is(const LauncherModel* m, const char* id) {
    return m->console && m->console->id && std::strcmp(m->console->id, id) == 0;
}

// "BIOS", the status cut to fit before a button `bw` wide at the right edge,
// then the cursor at the button's place.
void bios_status_line(const LauncherTheme& theme, const char* status, const LauncherColor& colour, float bw) {
    const float start = ImGui::GetCursorPosX();
    // Measured before the label is drawn, since the available width shrinks as the cursor moves
    // right.
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    text_in(theme.text_dim, T("BIOS"));
    ImGui::SameLine(0, theme.space[2]);
    const float after = ImGui::GetContentRegionAvail().x;
    char shown[192];
    // Keeps at least 50 for the status in a narrow panel, even if the button then has to move
    // right.
    ellipsize_front(status, shown, sizeof shown, std::max(50.0f, after - bw - theme.space[1]));
    ImGui::AlignTextToFramePadding();
    text_in(colour, shown);
    ImGui::SameLine();
    // With a start of 8, 400 available and a button of 120, the button begins at 288. The max
    // keeps it from being placed over a longer status.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), start + avail - bw));
}

// Needs a non-null bios_name, which draw_system_controls checks before calling.
void named_form(LauncherModel* m, const LauncherTheme& theme) {
    const char* path = m->settings.bios_path;
    const bool stored = path[0] != 0;
    // A stored path takes precedence over the automatic result, which is worded only when nothing
    // is stored.
    const char* status = stored ? path : T(m->bios_found_auto ? "Found automatically" : "Not selected");
    bios_status_line(theme, status, stored ? theme.text : theme.text_dim, 120);
    if (ui_button(T("Select BIOS..."), ImVec2(120, 34))) {
        char title[160];
        std::snprintf(title, sizeof title, "%s %s", T("Select"), m->bios_name);
        request_bios_picker(m, title, 0);
    }
    char line[192];
    ImGui::PushTextWrapPos(0);
    // A message from the model replaces the standard "OK" or "required" line. A found BIOS can
    // still show in the warning colour; one that was not found does so in both cases.
    if (m->bios_found_auto) {
        if (m->bios_message[0])
            std::snprintf(line, sizeof line, "%s", m->bios_message);
        else
            std::snprintf(line, sizeof line, "%s %s", m->bios_name, T("OK"));
        text_in(m->bios_message_warning ? theme.warn : theme.good, line);
    } else {
        if (m->bios_message[0])
            std::snprintf(line, sizeof line, "%s", m->bios_message);
        else
            std::snprintf(line, sizeof line, "%s %s", m->bios_name, T("required"));
        text_in(theme.warn, line);
    }
    ImGui::PopTextWrapPos();
    if (stored) {
        // The empty path removes the stored choice. The button appears only with a stored path, as
        // there is nothing to forget otherwise.
        if (ui_button(T("Clear"), ImVec2(0, 34))) bios_select(m, "");
        char tip[256];
        std::snprintf(tip, sizeof tip, "%s %s %s", T("Forget this file and look for"), m->bios_name,
                      T("automatically (beside the game, then in bios/)."));
        item_tooltip(tip, true);
    }
}

// Needs a disc result, a path and an id other than the "--" placeholder.
bool disc_usable(const LauncherModel* m) {
    return m->disc_result_present && m->media_path[0] && std::strcmp(m->disc_id, "--") != 0;
}

void generic_form(LauncherModel* m, const LauncherTheme& theme) {
    const bool gba = console_is(m, "gba"), psx = console_is(m, "psx");
    const char* path = m->settings.bios_path;
    const bool stored = path[0] != 0;
    const char* status = stored ? path : T(gba ? "Retail GBA BIOS required" : "OpenBIOS");
    bios_status_line(theme, status, stored ? theme.text : theme.text_dim, 96);
    if (ui_button(T("Browse##bios"), ImVec2(96, 34)))
        request_bios_picker(m, T(gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file"), 0);
    // On other consoles the second line holds just the Clear button, so it is left out while
    // nothing is stored.
    if (!psx && !stored) return;
    // Moves the next button under the status text, past the "BIOS" label and its gap.
    const float indent = theme.space[2] + ImGui::CalcTextSize(T("BIOS")).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    if (psx) {
        // Greyed rather than hidden while OpenBIOS is in use, so that its tooltip can say so.
        ImGui::BeginDisabled(!stored);
        if (ui_button(T("Use OpenBIOS"), ImVec2(0, 34)) && stored) bios_select(m, "");
        ImGui::EndDisabled();
        if (stored)
            item_tooltip(T("Switch to bundled OpenBIOS (no rebuild)."), true);
        else
            item_tooltip(T("OpenBIOS is already selected."), true, true);
        // The rest of the PSX branch is the optimisation offer, made only when the game's
        // descriptor asks for it.
        if (!(m->descriptor && m->descriptor->fmv_optimize)) return;
        ImGui::Dummy(ImVec2(0, 14));
        ImGui::PushTextWrapPos(0);
        text_in(theme.text_dim, T("Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe "
                                  "for rollback netplay \xE2\x80\x94 each peer may optimize independently."));
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 8));
        const bool busy = m->job_running != 0;
        // Blocked while a job runs or without a usable disc. When both apply, the tooltip names
        // the running job.
        const bool off = busy || !disc_usable(m);
        ImGui::BeginDisabled(off);
        if (ui_button(T("Optimize FMV Playback"), ImVec2(0, 34)) && !off) launcher_fmv_optimize_request(m);
        ImGui::EndDisabled();
        if (off)
            item_tooltip(T(busy ? "A build job is already running." : "Select a disc image first."), true, true);
        else
            item_tooltip(T("Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing "
                           "generated C (no setup wizard)."),
                         true);
        return;
    }
    // Reached only off the PSX and with a stored path, so the button has something to clear.
    if (ui_button(T("Clear##bios"), ImVec2(0, 34))) bios_select(m, "");
    item_tooltip(T(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                       : "Stop using this BIOS and go back to the one included with this build."),
                 true);
}

}  // namespace

void draw_system_controls(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    draw_section_header(T("SYSTEM"));
    // The forms return early in places, so the push and pop stay here, where they balance on each
    // path.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
    if (m->bios_name && *m->bios_name)
        named_form(m, theme);
    else
        generic_form(m, theme);
    ImGui::PopStyleVar();
}

// The same controls in a bordered box of their own; draw_system_controls serves callers that
// already have a container.
void draw_system_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    ImGui::BeginChild("system", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    draw_system_controls(m, theme);
    ImGui::EndChild();
}
