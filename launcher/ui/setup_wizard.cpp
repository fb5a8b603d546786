// "First-run setup": the modal between a fresh install and the first
// launch. The toolchain page (ports that build sources), then the media
// page: BIOS, discs or the single game file, the optional disc step and
// the footer that hands the media over. Its pickers draw inside it.
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/setup_wizard.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Page drawing fetches these once from the theme and passes them down. colours() fills the fields
// by position, so a field added or moved here must change place there too.
struct Colours {
    ImVec4 accent, text, dim, good, warn;
};

Colours colours(const LauncherTheme& t) {
    return {ui_vec(t.accent), ui_vec(t.text), ui_vec(t.text_dim), ui_vec(t.good), ui_vec(t.warn)};
}

void wrapped(const ImVec4& colour, const char* text) { mod_text_wrapped(colour, text); }

// The spacer counts as an item for ImGui, so a hover test placed after a gap would ask about the
// empty space and not about the widget above it.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// The test looks at the last item drawn, so the call must come straight after its widget.
// AllowWhenDisabled is needed because several callers explain a button that is greyed out. Null or
// empty text shows nothing, which lets a caller pass on a reason that may be absent.
void tooltip_when_hovered(const char* text) {
    if (text && *text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Null and empty both fall back to a literal, so title_of and noun_of can go straight into a %s.
const char* title_of(const LauncherModel* m) { return m->title && *m->title ? m->title : "this game"; }
const char* noun_of(const LauncherModel* m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }

// Plain substring search: the caller lowers the text first and gives the word in lower case,
// otherwise a match is missed.
bool contains_lower(const std::string& lowered, const char* word) { return lowered.find(word) != std::string::npos; }

// Ends with SameLine, so whatever the caller draws next lands beside the badge. The text is
// aligned to frame padding because a button follows on the same row.
void ok_or_needed(bool ok, const Colours& c) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ok ? c.good : c.warn, "%s", ok ? "OK" : "Needed");
    ImGui::SameLine();
}

// A path cut from the front to `width`, in `colour`, or `empty` muted.
void path_text(const char* path, const char* empty, float width, const ImVec4& colour, const Colours& c) {
    // Null and empty are treated alike. The text goes through "%s" because a path may itself
    // contain percent signs.
    if (path && *path) {
        char cut[512];
        ellipsize_front(path, cut, sizeof cut, width);
        ImGui::TextColored(colour, "%s", cut);
    } else {
        ImGui::TextColored(c.dim, "%s", empty);
    }
}

// The label of a repository link: the last two parts of its address.
std::string repository_name(const char* url) {
    std::string u = url;
    while (!u.empty() && u.back() == '/') u.pop_back();
    // With "host/owner/repo/" the trailing slash is gone by now, last is 10 and owner is 4, which
    // gives "owner/repo". "owner/repo" has a single slash and gives "repo".
    const size_t last = u.rfind('/');
    // The test for 0 protects the next search: last - 1 would wrap round to the largest size_t.
    // Text without a slash, or with its last one at the front, comes back whole.
    if (last == std::string::npos || last == 0) return u;
    const size_t owner = u.rfind('/', last - 1);
    return owner == std::string::npos ? u.substr(last + 1) : u.substr(owner + 1);
}

// Null label and initial become empty strings. embedded is set to 1 so that the browser takes the
// place of the page inside this modal; the result arrives later through the completion, not as a
// return value.
void dispatch(LauncherModel* m, const char* title, std::vector<std::string> patterns, const char* label,
              const char* initial, PickerCompletion done) {
    PickerRequest r;
    r.kind = PICKER_OPEN;
    r.title = title;
    r.patterns = std::move(patterns);
    r.label = label ? label : "";
    r.initial_path = initial ? initial : "";
    r.embedded = 1;
    r.completion = std::move(done);
    picker_dispatch(m, r);
}

// ---- toolchain page ----------------------------------------------------------
//
// The back end keeps the step in its own words: the port builds sources
// when its setup group requires the toolchain; the step is passed once
// toolchain_step is set (a finished job, "Skip for now" or nothing to do
// at start, toolchain_state 1); a kept install is toolchain_kept.

bool builds_sources(const LauncherModel* m) {
    // A port without a setup group counts as one that builds nothing. The answer decides both
    // whether the toolchain page can appear and whether the media page has a Back button.
    const LauncherDescriptor* g = launcher_setup_group(m);
    return g && g->toolchain_required;
}

// Either value is enough to pass, so going back to the toolchain page means clearing both, as Back
// in media_footer does.
bool toolchain_passed(const LauncherModel* m) { return m->toolchain_step || m->toolchain_state != 0; }

// A skip or a kept install silences the offer for as long as its flag stays set. Back clears both
// flags, so the update wording can return after it.
bool update_offered(const LauncherModel* m) {
    const bool checked = m->toolchain_update_checked || m->toolchain_update_available;
    const bool skipped = m->toolchain_update_skipped || m->toolchain_kept;
    return checked && m->toolchain_update_available && !skipped;
}

// An empty string means that no version is known; callers test the first character. The recorded
// install wins over toolchain_version, which is used only while its known flag is set.
const char* installed_version(const LauncherModel* m) {
    if (m->toolchain_installed[0]) return m->toolchain_installed;
    return m->toolchain_version_known ? m->toolchain_version : "";
}

// The page is drawn from the model on each frame and has no state of its own. It never moves on by
// itself: it disappears once toolchain_passed() turns true or a job starts, both of which
// draw_setup_wizard_modal checks on a later frame.
void toolchain_page(LauncherModel* m, const LauncherTheme& theme) {
    const Colours c = colours(theme);
    const bool update = update_offered(m);
    const char* installed = installed_version(m);
    ImGui::TextColored(c.accent, "%s", update ? "Toolchain update" : "Build tools");
    char text[512];
    if (update)
        std::snprintf(text, sizeof text,
                      "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current install "
                      "for this session, or install from an offline zip.",
                      title_of(m));
    else
        std::snprintf(text, sizeof text,
                      "%s builds game sources on your machine. Install the portable cmake/clang pack (cmake-clang-v1), "
                      "or provide a matching zip for offline setup.",
                      title_of(m));
    wrapped(c.dim, text);
    gap(12);
    ImGui::TextUnformatted("1. Portable toolchain");
    // The pointer to "the repo below" only where the port gives its address.
    const bool repo = m->toolchain_repo_url && *m->toolchain_repo_url;
    wrapped(c.dim, repo ? "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across "
                          "titles (no per-game version pin). Uncheck to browse a local zip instead (for offline "
                          "machines, grab a release asset from the repo below)."
                        : "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across "
                          "titles (no per-game version pin). Uncheck to browse a local zip instead.");
    // One known version is enough to show the line, and the unknown one is drawn as a dash. An
    // offered update shows it in the warning colour.
    if (update || installed[0] || m->toolchain_latest[0]) {
        char versions[160];
        std::snprintf(versions, sizeof versions, "Installed: %s   Latest: %s",
                      installed[0] ? installed : "\xE2\x80\x94",
                      m->toolchain_latest[0] ? m->toolchain_latest : "\xE2\x80\x94");
        ImGui::TextColored(update ? c.warn : c.good, "%s", versions);
    }
    if (repo) {
        ImGui::TextColored(c.dim, "%s", "Source / manual download:");
        ImGui::SameLine();
        mod_draw_link(repository_name(m->toolchain_repo_url).c_str(), m->toolchain_repo_url, theme);
    }
    // ImGui wants a bool to point at while the model keeps an integer, so the value is copied out
    // and written back only when the box changes.
    bool automatic = m->toolchain_auto_download != 0;
    // Text after ## is not drawn but is part of the widget's id. The visible words count too, so
    // the two wordings are two separate widgets to ImGui.
    if (ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc", &automatic)) {
        m->toolchain_auto_download = automatic ? 1 : 0;
        if (automatic) m->status_line[0] = 0;
    }
    if (!m->toolchain_auto_download) {
        ImGui::TextUnformatted("Toolchain zip");
        wrapped(c.dim, "Select a cmake-clang-v1 zip downloaded from the toolchain channel's releases.");
        if (m->toolchain_release_url && *m->toolchain_release_url)
            mod_draw_link("Open quillet-toolchains releases", m->toolchain_release_url, theme);
        // OK here means only that a path has been chosen; the zip is not opened for this badge.
        ok_or_needed(m->toolchain_zip[0] != 0, c);
        path_text(m->toolchain_zip, "(none selected)", 320, c.text, c);
        ImGui::SameLine();
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
        if (ui_button("Browse zip\xE2\x80\xA6##tc", ImVec2(128, 32)))
            dispatch(m, "Select cmake-clang-v1 toolchain zip", {"*.zip"}, "Toolchain zip archives", m->toolchain_zip,
                     [m](const char* path) {
                         // A null path leaves the earlier zip and the status line as they were.
                         // The callback holds only the pointer m and runs after this function has
                         // returned, so the model must outlive a pending pick.
                         if (!path) return;
                         mod_copy_cut(m->toolchain_zip, sizeof m->toolchain_zip, path);
                         m->status_line[0] = 0;
                     });
        ImGui::PopStyleVar();
    }
    if (m->job_message[0]) ImGui::TextColored(c.good, "%s", m->job_message);
    if (m->status_line[0]) wrapped(c.warn, m->status_line);

    const bool ready = launcher_toolchain_ready(m);
    ImGui::BeginDisabled(!ready);
    if (ui_button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34))) {
        job_start_toolchain(m);
        // The popup closes only if the job really started; the progress modal then takes over on
        // the next frame. After a failed start the page stays, and the user can try again.
        if (m->job_running) ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    // EndDisabled draws no item, so the hover test still refers to the button above.
    if (!ready) tooltip_when_hovered("Enable automatic download or select a toolchain zip");
    if (update) {
        ImGui::SameLine();
        if (ui_button("Skip for now##tc_skip", ImVec2(140, 34))) launcher_toolchain_keep(m);
        tooltip_when_hovered("Keep the installed toolchain for this session.");
    }
    ImGui::SameLine();
    if (ui_button("Quit", ImVec2(100, 34))) m->launch_state = 2;
}

// ---- media page --------------------------------------------------------------

struct MediaPage {
    LauncherModel* m;
    // Held by reference: a MediaPage lives for one draw of the page and must not be stored.
    const LauncherTheme& theme;
    Colours c;
    SetupFamily family;
    bool bios, generate, prepare, disc_prepare;
    // Numbers shown in the headings. The BIOS row takes 1 when there is one, so media and disc
    // step are 2 and 3 with a BIOS and 1 and 2 without.
    int step_media, step_disc;
};

// The order of the branches is a ranking: a BIOS that still needs preparing outranks an already
// generated build, which outranks the plain first setup. With both prepare and generate set, only
// the prepare text appears.
void media_header(const MediaPage& p) {
    LauncherModel* m = p.m;
    char text[512];
    if (p.prepare) {
        if (launcher_bios_prepare_available(m)) {
            ImGui::TextColored(p.c.accent, "%s", launcher_bios_prepare_title(m));
            wrapped(p.c.dim, launcher_bios_prepare_text(m));
        } else {
            ImGui::TextColored(p.c.accent, "%s", "Rebuild required for this BIOS");
            std::snprintf(text, sizeof text,
                          "%s was built against a different BIOS. Keep your selection below and choose Generate & "
                          "rebuild to compile this one in (you need a disc image for that), or switch back to "
                          "OpenBIOS to play now.",
                          title_of(m));
            wrapped(p.c.dim, text);
        }
    } else if (p.generate) {
        char heading[128];
        if (p.bios)
            std::snprintf(heading, sizeof heading, "Confirm BIOS and %s", noun_of(m));
        else
            std::snprintf(heading, sizeof heading, "Confirm %s", noun_of(m));
        ImGui::TextColored(p.c.accent, "%s", heading);
        if (p.family == SETUP_PSX && p.bios)
            std::snprintf(text, sizeof text,
                          "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                          "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks "
                          "were cleared from settings.",
                          title_of(m));
        else if (p.bios)
            std::snprintf(text, sizeof text,
                          "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                          "previous picks were cleared from settings.",
                          noun_of(m));
        else
            std::snprintf(text, sizeof text,
                          "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick "
                          "was cleared from settings.",
                          noun_of(m));
        wrapped(p.c.dim, text);
    } else {
        ImGui::TextColored(p.c.accent, "%s", "Setup required");
        // The first match wins. The Super Nintendo wording is picked before the BIOS test, and the
        // next branch takes the other ports without a BIOS, so the PlayStation, GBA and general
        // texts below may all speak of one.
        if (p.family == SETUP_SNES)
            std::snprintf(text, sizeof text,
                          "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you "
                          "must legally own this dump).",
                          title_of(m), noun_of(m));
        else if (!p.bios)
            std::snprintf(text, sizeof text,
                          "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                          "this dump).",
                          title_of(m), noun_of(m));
        else if (p.family == SETUP_PSX)
            std::snprintf(text, sizeof text, "%s needs a %s to launch. You must legally own the dumps.", title_of(m),
                          noun_of(m));
        else if (p.family == SETUP_GBA)
            std::snprintf(text, sizeof text,
                          "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both "
                          "below (you must legally own these dumps).",
                          title_of(m), noun_of(m));
        else
            std::snprintf(text, sizeof text,
                          "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must "
                          "legally own these dumps).",
                          title_of(m), noun_of(m));
        wrapped(p.c.dim, text);
    }
    gap(10);
}

void bios_row(const MediaPage& p) {
    LauncherModel* m = p.m;
    // The default for a missing path. The PlayStation branch replaces it, because there an empty
    // path stands for the bundled OpenBIOS and not for a choice still to be made.
    const char *picker, *heading, *help, *empty = "(none selected)";
    if (p.family == SETUP_GBA) {
        picker = "Select GBA BIOS (gba_bios.bin)";
        heading = "1. GBA BIOS (required)";
        help = "Browse for your own gba_bios.bin dump (16 KB, SHA-1 beginning 300c20df). Setup packages do not ship "
               "a redistributable GBA BIOS.";
    } else if (p.family == SETUP_PSX) {
        picker = "Select PlayStation BIOS (SCPH1001.BIN)";
        heading = "1. PlayStation BIOS (optional)";
        help = "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
        empty = "OpenBIOS";
    } else {
        picker = "Select BIOS file";
        heading = "1. BIOS";
        help = "Browse for a BIOS image required by this console.";
    }
    ImGui::TextUnformatted(heading);
    wrapped(p.c.dim, help);
    // The badge follows bios_ok and not the path, so a file can be listed on this row and still
    // read "Needed".
    ok_or_needed(m->bios_ok != 0, p.c);
    path_text(m->settings.bios_path, empty, 300, p.c.text, p.c);
    ImGui::SameLine();
    if (ui_button("Browse BIOS##setup", ImVec2(120, 32))) request_bios_picker(m, picker, 1);
    if (p.family == SETUP_PSX) {
        ImGui::SameLine();
        const bool chosen = m->settings.bios_path[0] != 0;
        ImGui::BeginDisabled(!chosen);
        // Selecting the empty path is how OpenBIOS is chosen. The button is off while the path is
        // already empty, and the tooltip changes with it.
        if (ui_button("Use OpenBIOS##setup", ImVec2(128, 32))) bios_select(m, "");
        ImGui::EndDisabled();
        tooltip_when_hovered(chosen ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
    }
    if (m->bios_message[0]) wrapped(m->bios_rejected || m->bios_needs_rebuild ? p.c.warn : p.c.dim, m->bios_message);
    gap(12);
}

// Filter for the per-disc picker. disc_step passes lists of its own, so a new format may have to
// be added there as well.
const char* const DISC_PATTERNS[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};

// Used when the game has more than one disc, with one row for each. present is counted before the
// rows are drawn and serves both the counter at the top and the search button at the bottom.
void discs_block(const MediaPage& p, int count) {
    LauncherModel* m = p.m;
    const int present = launcher_disc_present_count(m);
    ImGui::Text("%d. Disc images (%d)", p.step_media, count);
    ImGui::SameLine();
    ImGui::TextColored(present < count ? p.c.warn : p.c.good, "%d of %d located", present, count);
    ImGui::SameLine();
    ImGui::TextColored(p.c.dim, "%s", "- all discs are required.");
    ImGui::SameLine();
    ImGui::TextColored(p.c.dim, "%s", "(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        // A tooltip grows with its text, so without a wrap position these long sentences would run
        // on in one line. The limit is 32 times the font size.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        ImGui::TextUnformatted("psxvarn games require a .cue + .bin dump of the disc, a .chd compressed dump, or an "
                               "official re-release image (.car, e.g. from the Steam Special Edition).");
        std::string redump = "A single-track .bin or .iso cannot be converted to multitrack. Redump-style dumps are "
                             "the usual source; you can make one from your own disc with the redumper tool";
        if (m->dump_tool_url && *m->dump_tool_url) redump += std::string(" (") + m->dump_tool_url + ")";
        redump += ".";
        ImGui::TextUnformatted(redump.c_str());
        ImGui::TextUnformatted("Always point Generate at the .cue when one exists.");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const ImGuiStyle& st = ImGui::GetStyle();
    // The child has no scrollbar, so it must be tall enough for all its rows. With a padding of 8,
    // a row height of 27 and 4 discs this gives 16 + 108 = 124.
    const float height = st.WindowPadding.y * 2 + ImGui::GetFrameHeightWithSpacing() * float(count);
    ImGui::BeginChild("##setup_discs", ImVec2(0, height), ImGuiChildFlags_Borders, ImGuiWindowFlags_NoScrollbar);
    for (int i = 0; i < count; ++i) {
        // Each row has a button labelled "Browse"; without the pushed index they would share one
        // id and clicks would be mixed up.
        ImGui::PushID(i);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(p.c.text, "%s", launcher_disc_label(m, i));
        ImGui::SameLine(72);
        // Leaves room for the 88 wide button and a gap of 8. If the content ends at 600, the path
        // starts at 72 with 528 available and may take 432, so it ends at 504 and the button
        // starts at 512.
        const float path_width = ImGui::GetContentRegionAvail().x - 96;
        const char* path = launcher_disc_path(m, i);
        const char* name = launcher_disc_default_name(m, i);
        // A path is shown only if the launcher reports the disc as present. Otherwise the row
        // names the file to look for, if a default name is known. Hovering gives the whole path,
        // since the row may show it cut.
        if (launcher_disc_present(m, i) && path && *path) {
            path_text(path, "", path_width, p.c.text, p.c);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path);
        } else if (name && *name) {
            ImGui::TextColored(p.c.dim, "%s", name);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", name);
        } else {
            ImGui::TextColored(p.c.dim, "%s", "(not selected)");
        }
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 88);
        if (ui_button("Browse", ImVec2(88, 0))) request_disc_slot_picker(m, i, 1);
        ImGui::PopID();
    }
    ImGui::EndChild();
    const bool some = present > 0, all = present >= count;
    // The search starts from a disc already picked and is pointless once all are there: with 4
    // discs the button works at 1 to 3 located and is off at 0 and 4. Only the case of 0 gets a
    // tooltip.
    ImGui::BeginDisabled(!some || all);
    if (ui_button("Find other discs", ImVec2(150, 28))) {
        // The outcome goes into job_message, which media_footer draws later in the same frame.
        const int found = launcher_discs_autolocate(m);
        if (found > 0)
            std::snprintf(m->job_message, sizeof m->job_message, "Located %d more disc image(s).", found);
        else
            mod_copy_cut(m->job_message, sizeof m->job_message,
                         "No sibling disc images found next to the one you picked -- browse for them.");
    }
    ImGui::EndDisabled();
    if (!some) tooltip_when_hovered("Pick one disc first, then this looks for the rest.");
}

bool track_image(const char* path) {
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot before the last slash belongs to a folder: in "/dumps.bin/game" the dot is at 6 and
    // the slash at 10, so the file has no extension. The comparison below ignores case, so ".BIN"
    // counts.
    if (!dot || (slash && slash > dot)) return false;
    return strcasecmp(dot, ".bin") == 0 || strcasecmp(dot, ".img") == 0;
}

// Used when the game lists at most one disc, which includes cartridge games. The disc checklist
// and the verdict apply only if launcher_disc_console() says so.
void single_file_block(const MediaPage& p) {
    LauncherModel* m = p.m;
    ImGui::Text("%d. %s image", p.step_media, noun_of(m));
    if (p.family == SETUP_PSX) {
        std::string note =
            "NOTE: psxvarn games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official "
            "re-release image (.car, e.g. from the Steam Special Edition). Note the number of tracks required by this "
            "project; multitrack discs are often Redump-formatted dumps. Make one from your own disc with the "
            "redumper tool";
        if (m->dump_tool_url && *m->dump_tool_url) note += std::string(" (") + m->dump_tool_url + ")";
        note += "; a single-track .bin or .iso cannot be converted to multitrack.";
        wrapped(p.c.dim, note.c_str());
        if (m->dump_tool_url && *m->dump_tool_url) mod_draw_link("Open redumper", m->dump_tool_url, p.theme);
    } else {
        wrapped(p.c.dim, p.family == SETUP_GBA    ? "Select your verified Game Boy Advance ROM (.gba)."
                         : p.family == SETUP_SNES ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                                  : "Select your game ROM file.");
    }
    const bool chosen = m->media_selected && m->media_path[0];
    // disc_verdict is read only for disc consoles; for the others it cannot turn the badge to
    // "Needed".
    const bool rejected = launcher_disc_console(m) && (m->disc_verdict == 0 || m->disc_verdict == 3);
    ok_or_needed(chosen && std::strcmp(m->media_check, "--") != 0 && !rejected, p.c);
    // The path is blanked unless the selection flag is set too, so text left in media_path is not
    // shown as a choice.
    path_text(chosen ? m->media_path : "", "(none selected)", 360, p.c.text, p.c);
    ImGui::SameLine();
    char button[96];
    std::snprintf(button, sizeof button, "Browse %s##setup", noun_of(m));
    if (ui_button(button, ImVec2(128, 32))) {
        char title[96];
        if (p.family == SETUP_PSX)
            std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", noun_of(m));
        else
            std::snprintf(title, sizeof title, "Select %s", noun_of(m));
        const ConsoleDescriptor* con = m->console;
        // The port's own patterns come first, then those of the console, then no filter at all.
        // Each list travels with its own label, so the two must be changed together.
        if (m->media_pattern_count > 0 && m->media_patterns)
            request_rom_picker(m, title, m->media_patterns, m->media_pattern_count, m->media_filter_label, 1);
        else if (con && con->pattern_count > 0)
            request_rom_picker(m, title, con->patterns, con->pattern_count, con->filter_label, 1);
        else
            request_rom_picker(m, title, nullptr, 0, nullptr, 1);
    }
    if (launcher_disc_console(m)) draw_disc_checklist(m, p.theme, ImGui::GetContentRegionAvail().x);
    // track_image() is true only if the name has a dot, so the strrchr in the message below cannot
    // return null. The test for chosen comes first so that a leftover path raises no warning.
    if (p.family == SETUP_PSX && chosen && track_image(m->media_path)) {
        char warn[256];
        std::snprintf(warn, sizeof warn,
                      "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs "
                      "are handled correctly.",
                      std::strrchr(m->media_path, '.'));
        wrapped(p.c.warn, warn);
    }
}

// Works in one of two ways: either it starts the job at once on the media already selected, or it
// opens a picker whose completion carries PICKED_DISC_PREPARE. Title, text and button label set in
// the model replace the built-in wording one by one.
void disc_step(const MediaPage& p) {
    LauncherModel* m = p.m;
    gap(12);
    if (m->generate_title[0])
        ImGui::TextColored(p.c.accent, "%d. %s", p.step_disc, m->generate_title);
    else
        ImGui::TextColored(p.c.accent, "%d. %s", p.step_disc,
                           p.family == SETUP_PSX ? "Generate from disc" : "Convert raw dump (optional)");
    wrapped(p.c.dim, m->generate_text[0]   ? m->generate_text
                     : p.family == SETUP_PSX ? "Uses the selected disc image (.cue + track .bin files, or a single-file "
                                               ".bin/.car) with the local SDK, then verifies digests against the game "
                                               "identity. Always point Generate at the .cue when one exists."
                                             : "If your disc image is a raw dump that this game cannot boot directly, "
                                               "convert it here. Output is written next to the game.");
    // First match wins: the label from the model, then the rebuild wording, which needs both the
    // flag and a descriptor that has a rebuild entry, then the wording for the console family.
    const char* label = m->generate_label[0]                                      ? m->generate_label
                        : m->generate_rebuilds && m->descriptor && m->descriptor->rebuild ? "Generate & rebuild\xE2\x80\xA6"
                        : p.family == SETUP_PSX                                      ? "Prepare disc\xE2\x80\xA6"
                                                                                     : "Convert raw dump\xE2\x80\xA6";
    if (m->prepare_uses_selected_media) {
        const bool ok = m->media_selected && m->media_path[0] && std::strcmp(m->media_check, "--") != 0;
        ImGui::BeginDisabled(!ok);
        if (ui_button(label, ImVec2(240, 32))) {
            job_start_disc_prepare(m, m->media_path);
            if (m->job_running) ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        if (!ok) {
            char tip[96];
            std::snprintf(tip, sizeof tip, "Select a verified %s first", noun_of(m));
            tooltip_when_hovered(tip);
        }
        // Ends the step here, so a port that uses the selected media never reaches the picker
        // below.
        return;
    }
    if (!ui_button(label, ImVec2(240, 32))) return;
    if (p.family == SETUP_PSX)
        dispatch(m, "Select disc (.cue/.bin/.car)", {"*.cue", "*.bin", "*.car"}, "PlayStation disc (.cue/.bin/.car)",
                 nullptr, picked_path_completion(m, PICKED_DISC_PREPARE));
    else
        dispatch(m, "Select raw disc dump to convert", {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"},
                 "Disc dump", nullptr, picked_path_completion(m, PICKED_DISC_PREPARE));
}

// The first reason the confirm button is off, or null.
const char* confirm_blocker(const MediaPage& p, char* buffer, size_t size) {
    // The order of the tests is the order in which the user can put things right. Only the first
    // message is written to buffer, the others are literals, so the result is valid only as long
    // as the caller's buffer.
    LauncherModel* m = p.m;
    if (!m->media_selected || !m->media_path[0]) {
        std::snprintf(buffer, size, "Select a %s first", noun_of(m));
        return buffer;
    }
    if (m->job_running) return "Wait for the current job to finish";
    // Asked before bios_ok: if both apply, the user reads what to do about the BIOS and not just
    // that a check is required.
    if (p.bios && m->bios_needs_rebuild)
        return launcher_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                  : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
    if (p.bios && !m->bios_ok) return "BIOS check required";
    // The track layout holds the user back only when netplay is available on a disc console.
    if (m->netplay_available && launcher_disc_console(m) && !m->disc_layout_ok)
        return "Disc mount / track layout not accepted";
    return nullptr;
}

// Draws one of three endings: preparing the BIOS, handing the media over without a click, or a
// confirm button. The messages come first, so one written by the blocks above shows in the same
// frame.
void media_footer(const MediaPage& p) {
    LauncherModel* m = p.m;
    if (m->job_message[0]) {
        gap(8);
        ImGui::TextColored(p.c.good, "%s", m->job_message);
    }
    if (m->status_line[0]) {
        gap(6);
        wrapped(p.c.warn, m->status_line);
    }
    gap(14);
    if (builds_sources(m)) {
        if (ui_button("Back", ImVec2(100, 34))) {
            // Clears what toolchain_passed() and update_offered() read as passed, kept or skipped,
            // so the next frame shows the toolchain page again. A new flag that lets the user pass
            // that page must be reset here too.
            m->toolchain_step = 0;
            m->toolchain_state = 0;
            m->toolchain_passed = 0;
            m->toolchain_kept = 0;
            m->toolchain_update_skipped = 0;
            // Both pages print these two lines, so a message about media would otherwise turn up
            // on the toolchain page.
            m->job_message[0] = 0;
            m->status_line[0] = 0;
        }
        ImGui::SameLine();
    }
    // If the disc step is on the page, which is when generate is off and disc_prepare is on, the
    // job is started from there and this block stays out even though prepare is set.
    if (p.prepare && (p.generate || !p.disc_prepare)) {
        const char* button = launcher_bios_prepare_available(m) ? launcher_bios_prepare_button(m) : "Generate & rebuild";
        const char* blocker = launcher_generate_blocker(m);
        const bool blocked = blocker && *blocker;
        ImGui::BeginDisabled(blocked);
        if (ui_button(button && *button ? button : "Generate & rebuild", ImVec2(220, 34))) {
            launcher_setup_generate(m);
            if (m->job_running) ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        if (blocked) tooltip_when_hovered(blocker);
        ImGui::SameLine();
        if (ui_button("Use OpenBIOS", ImVec2(130, 34))) bios_select(m, "");
        tooltip_when_hovered("Play now with the bundled OpenBIOS (no rebuild).");
        ImGui::SameLine();
    } else if (m->media_prepare_required) {
        // There is no confirm button in this branch: the media is committed during drawing, in the
        // first frame that allows it. A launch_state of 3 holds this back.
        if (launcher_can_hand_over_media(m) && m->launch_state != 3) {
            launcher_media_commit(m);
            ImGui::CloseCurrentPopup();
        }
    } else {
        char label[128];
        if (p.generate && p.bios)
            std::snprintf(label, sizeof label, "Confirm BIOS and %s", noun_of(m));
        else if (p.generate)
            std::snprintf(label, sizeof label, "Confirm %s", noun_of(m));
        else
            std::snprintf(label, sizeof label, "Continue to launcher");
        // This check alone decides whether the button works; confirm_blocker() only puts a reason
        // into words. If none of its tests applies it returns null and no tooltip appears, so a
        // new condition should be added in both places.
        const bool can = launcher_can_hand_over_media(m);
        ImGui::BeginDisabled(!can);
        if (ui_button(label, ImVec2(220, 34))) {
            launcher_media_commit(m);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        if (!can) {
            char buffer[96];
            tooltip_when_hovered(confirm_blocker(p, buffer, sizeof buffer));
        }
        ImGui::SameLine();
    }
    if (ui_button("Quit", ImVec2(100, 34))) m->launch_state = 2;
}

void media_page(LauncherModel* m, const LauncherTheme& theme) {
    // Filled by position, so the order must match the fields of MediaPage. The two step numbers
    // start at 0 and are set just below, once it is known whether there is a BIOS row.
    MediaPage p{m, theme, colours(theme), setup_family(m->platform_name), m->bios_required != 0,
                launcher_generate_available(m), launcher_setup_bios_needs_prepare(m), m->disc_prepare_offered != 0,
                0, 0};
    p.step_media = p.bios ? 2 : 1;
    p.step_disc = p.bios ? 3 : 2;
    media_header(p);
    if (p.bios) bios_row(p);
    const int discs = launcher_disc_count(m);
    if (discs > 1)
        discs_block(p, discs);
    else
        single_file_block(p);
    // With generate available the optional disc step is left out, and media_footer relies on the
    // same condition.
    if (!p.generate && p.disc_prepare) disc_step(p);
    media_footer(p);
}

// Both flags count: a browser that is open but not embedded does not replace the wizard's page.
bool embedded_browser_showing() {
    const BrowserState& b = browser_state();
    return b.open && b.embedded;
}

}  // namespace

// Null gives SETUP_OTHER. "playstation" must match exactly while the short names match anywhere,
// so "PlayStation 2" ends as SETUP_OTHER but "Sony PSX" as SETUP_PSX.
SetupFamily setup_family(const char* platform_name) {
    std::string s = platform_name ? platform_name : "";
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // bytes outside ASCII.
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (s == "playstation" || contains_lower(s, "psx") || contains_lower(s, "ps1")) return SETUP_PSX;
    if (s == "game boy advance" || contains_lower(s, "gba")) return SETUP_GBA;
    if (s == "super nintendo" || contains_lower(s, "snes")) return SETUP_SNES;
    return SETUP_OTHER;
}

// The slot travels with the completion, so the picked path can be matched to its disc when the
// picker finishes. Any value of embedded other than 0 becomes 1.
void request_disc_slot_picker(LauncherModel* m, int slot, int embedded) {
    if (!m) return;
    char title[128];
    std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", launcher_disc_label(m, slot));
    PickerRequest r;
    r.kind = PICKER_OPEN;
    r.title = title;
    r.patterns.assign(std::begin(DISC_PATTERNS), std::end(DISC_PATTERNS));
    r.label = "Disc image (.cue .bin .img .iso .car .chd)";
    r.embedded = uint8_t(embedded ? 1 : 0);
    r.completion = picked_path_completion(m, PICKED_DISC_SLOT, slot);
    picker_dispatch(m, r);
}

// Runs once per frame and draws one thing: job progress, the embedded browser, the toolchain page
// or the media page, in that order of priority. A running job keeps it active even when
// setup_wizard is off.
void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || !m->toolchain_setup || !(m->setup_wizard || m->job_running)) return;
    // Polled before job_running is tested, so the choice below rests on the job's state in this
    // frame.
    job_poll(m);
    if (m->job_running) {
        draw_setup_progress_modal(m, theme);
        return;
    }
    // Requested on every frame, so closing the popup does not end the wizard by itself: it returns
    // until setup_wizard goes off or a job takes over.
    ImGui::OpenPopup("First-run setup");
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Read once, because the window's width must be set before it begins. A click on Browse during
    // this frame therefore changes width and content together in the next one.
    const bool browsing = embedded_browser_showing();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(browsing ? 720.0f : 640.0f, 0));
    // The height follows the content up to 92 percent of the work area, for example 920 of 1000,
    // so the modal cannot grow past the screen.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, vp->WorkSize.y * 0.92f));
    bool open = false;
    // EndPopup may be called only when this returns true, hence its place inside the block.
    if (ImGui::BeginPopupModal("First-run setup", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        open = true;
        if (browsing)
            builtin_picker_draw(theme, false);
        else if (builds_sources(m) && !toolchain_passed(m))
            toolchain_page(m, theme);
        else
            media_page(m, theme);
        ImGui::EndPopup();
    }
    // If the popup was not drawn this time, ask for it again so that the wizard cannot vanish
    // while its flag is still set.
    if (m->setup_wizard && !open) ImGui::OpenPopup("First-run setup");
}
