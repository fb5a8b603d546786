// The Dashboard's game panel: box art or a drawn cartridge sized to the
// window, the verdict on the chosen file, its facts, the file picker
// buttons, BIOS and job notices, the MSU-1 offer and the saves row.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_patch_cache.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_pickers.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_textures.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the game panel from top to bottom: picture, verdict, facts, browse buttons, notices and
// the saves row. The picture comes first but gets only the height the rest leaves over, so
// height_estimate adds up the later blocks before they are drawn, using the same conditions they
// test. draw_game_panel asks fallback_line once and hands the answer to both the estimate and
// draw_browse, which keeps the two in agreement within a frame. The window height and the column
// flag come from dashboard_state, which the page fills in beforehand.
const char* T(const char* s) { return launcher_text(s); }

const char* noun(const LauncherModel* m) { return T(m->media_noun && *m->media_noun ? m->media_noun : "ROM"); }

bool disc_checklist(const LauncherModel* m) { return m->console && m->console->disc_checklist; }

// The model's patterns, else the console's, else none.
void game_patterns(const LauncherModel* m, const char* const** list, int* count, const char** label) {
    *list = nullptr;
    *count = 0;
    *label = nullptr;
    // A list counts only with a positive length, so an empty model list falls through to the
    // console's. The label always comes from the same source as the list and may be null.
    if (m->media_patterns && m->media_pattern_count > 0) {
        *list = m->media_patterns;
        *count = m->media_pattern_count;
        *label = m->media_filter_label;
    } else if (m->console && m->console->patterns && m->console->pattern_count > 0) {
        *list = m->console->patterns;
        *count = m->console->pattern_count;
        *label = m->console->filter_label;
    }
}

// The current disc's number when the title has several discs, else 0.
int current_disc_number(const LauncherModel* m) {
    // A single-disc title gives 0, which draw_browse takes as "show no number".
    if (launcher_disc_count(m) <= 1) return 0;
    const int n = launcher_disc_number(m, launcher_disc_current(m));
    return n > 0 ? n : 0;
}

// Null means the second, built-in button is not needed. The forced case is tested first because
// the main button then already leads to the built-in picker, whatever state the desktop one is in.
const char* fallback_line() {
    if (builtin_picker_forced()) return nullptr;
    if (picker_desktop_failed()) return "The desktop file picker could not run.";
    if (!picker_native_available()) return "No desktop file picker (zenity/kdialog) found.";
    return nullptr;
}

// Pixels needed by everything except the picture. A plain game with several discs and a battery
// save comes to 198 + 62 + 96 = 356. These are fixed guesses, so a block that grows, or a new one,
// needs its number changed here or the picture will push it down.
float height_estimate(const LauncherModel* m, bool fallback) {
    float e = disc_checklist(m) ? 318.0f : 198.0f;
    if (launcher_disc_count(m) > 1) e += 62;
    if (m->battery_save_present) e += 96;
    if (save_password_present(m)) e += 96;
    if (m->bios_name && *m->bios_name && launcher_bios_missing(m)) e += 110;
    if (m->msu1_offer) e += 198;
    if (fallback) e += 84;
    // The status line is measured at the wrap width draw_notices uses, so a message of several
    // lines counts in full.
    if (m->status_line[0])
        e += ImGui::CalcTextSize(m->status_line, nullptr, false, ImGui::GetContentRegionAvail().x).y +
             ImGui::GetStyle().ItemSpacing.y;
    return e;
}

void draw_cartridge(const LauncherTheme& theme, float t, float avail) {
    // All sizes derive from the height t, so the drawing scales as one piece. At t = 300 the body
    // is 216 wide and the inner plate about 112 by 117, centred; a narrow panel caps the width but
    // not the height.
    const float cw = std::min(avail, 0.72f * t);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - cw) * 0.5f));
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 z(a.x + cw, a.y + t);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, z, ui_colour(theme.panel_alt), 6.0f);
    dl->AddRect(a, z, ui_colour(theme.border), 6.0f, 0, 1.0f);
    const float lw = 0.52f * cw, lh = 1.04f * lw;
    const float lx = a.x + (cw - lw) * 0.5f, ly = a.y + (t - lh) * 0.5f;
    dl->AddRectFilled(ImVec2(lx, ly), ImVec2(lx + lw, ly + lh), ui_colour(theme.accent_dim), 0.1f * lw);
    // Three tabs start at 0.20, 0.44 and 0.68 of the plate's width and are 0.12 wide, so the last
    // ends at 0.80 and the margins match. They stick out a little above the plate's top edge.
    for (int i = 0; i < 3; ++i) {
        const float x = lx + (0.2f + 0.24f * float(i)) * lw;
        dl->AddRectFilled(ImVec2(x, ly - 0.05f * lh), ImVec2(x + 0.12f * lw, ly + 0.1f * lh), ui_colour(theme.accent),
                          0.03f * lw);
    }
    dl->AddRectFilled(ImVec2(lx + 0.16f * lw, ly + 0.3f * lh), ImVec2(lx + lw - 0.16f * lw, ly + lh - 0.16f * lh),
                      ui_colour(theme.panel), 0.04f * lw);
    // Draw-list calls do not move the layout cursor; this reserves the space so the next item
    // lands below the drawing.
    ImGui::Dummy(ImVec2(cw, t));
}

void draw_picture(const LauncherModel* m, const LauncherTheme& theme, bool fallback) {
    const float e = height_estimate(m, fallback);
    // With a window of 500, padding of 8 and a disc checklist (318), this leaves 500 - 16 - 318 =
    // 166 for the picture. Tall windows stop at 368, and under 96 no picture is drawn at all.
    float t = dashboard_state().window_height - 2.0f * ImGui::GetStyle().WindowPadding.y - e;
    t = std::min(t, 368.0f);
    if (t < 96.0f) return;
    const float avail = ImGui::GetContentRegionAvail().x;
    const LauncherTexture& art = launcher_textures().box_art;
    if (art.name && art.width > 0 && art.height > 0) {
        // Fits by height first, then by width, keeping the proportions: 600 by 400 art at t = 300
        // wants 450 by 300, and in a panel 384 wide it becomes 384 by 256.
        float bw = t * float(art.width) / float(art.height), bh = t;
        if (bw > avail) {
            bw = avail;
            bh = avail * float(art.height) / float(art.width);
        }
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - bw) * 0.5f));
        const ImVec2 a = ImGui::GetCursorScreenPos();
        const ImVec2 z(a.x + bw, a.y + bh);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddImageRounded(ImTextureRef(ImTextureID(art.name)), a, z, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
        dl->AddRect(a, z, ui_colour(theme.border), 4.0f, 0, 1.0f);
        ImGui::Dummy(ImVec2(bw, bh));
    } else {
        draw_cartridge(theme, t, avail);
    }
    ImGui::Dummy(ImVec2(0, 10));
}

void draw_verdict(LauncherModel* m, const LauncherTheme& theme) {
    // Consoles with a checklist show that in place of the single verdict line, with the same
    // 10-pixel gap after it.
    if (disc_checklist(m)) {
        draw_disc_checklist(m, theme, ImGui::GetContentRegionAvail().x);
        ImGui::Dummy(ImVec2(0, 10));
        return;
    }
    const bool v = launcher_rom_verified(m);
    char line[64];
    bool ok = v;
    if (!m->media_selected) {
        std::snprintf(line, sizeof line, "%s %s", T("No"), noun(m));
        // Appends to the text already in the buffer. Since snprintf always terminates, the
        // remaining size is at least 1, and a long translation is cut short instead of running
        // over.
        std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), " %s", T("loaded"));
    } else if (v) {
        std::snprintf(line, sizeof line, "%s %s", noun(m), T("verified"));
    } else {
        ok = false;
        std::snprintf(line, sizeof line, "%s %s", noun(m), T("not recognized"));
    }
    const float lh = ImGui::GetTextLineHeight();
    // The glyph is counted as one text line wide plus the 6-pixel gap used below, so that glyph
    // and words are centred together.
    const float w = lh + 6.0f + ImGui::CalcTextSize(line).x;
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - w) * 0.5f));
    draw_verdict_glyph(ok, theme);
    ImGui::SameLine(0, 6);
    text_in(ok ? theme.good : theme.warn, line);
    ImGui::Dummy(ImVec2(0, 10));
}

void draw_facts(LauncherModel* m, const LauncherTheme& theme) {
    // ImGui allows EndTable only after BeginTable returned true, which is why it sits inside the
    // block while the closing spacer does not.
    if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        if (!disc_checklist(m) && m->subtitle && *m->subtitle) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            text_in(theme.text_dim, T("Region"));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(m->subtitle);
        }
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        text_in(theme.text_dim, T("File"));
        ImGui::TableNextColumn();
        // File names are drawn unformatted, so a percent sign in one shows as it is.
        ImGui::TextUnformatted(m->media_name);
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 12));
}

void draw_browse(LauncherModel* m, const LauncherTheme& theme, const char* fallback) {
    const int disc = current_disc_number(m);
    const bool sbi = m->resolve_sbi != nullptr;
    char label[48];
    if (disc > 0)
        std::snprintf(label, sizeof label, "%s %s %d%s", T("Browse For"), noun(m), disc, sbi ? " / SBI" : "");
    else
        std::snprintf(label, sizeof label, "%s %s%s", T("Browse For"), noun(m), sbi ? " / SBI" : "");
    char id[96];
    // ImGui takes the id from the "###" part alone, so the button stays the same item when the
    // disc number or language changes its visible label.
    std::snprintf(id, sizeof id, "%s###game_browse", label);
    const char* const* pats = nullptr;
    int count = 0;
    const char* filter = nullptr;
    game_patterns(m, &pats, &count, &filter);
    if (ui_button(id, ImVec2(ImGui::GetContentRegionAvail().x, 34))) {
        char title[96];
        if (disc > 0)
            std::snprintf(title, sizeof title, "%s %s %d", T("Select"), noun(m), disc);
        else
            std::snprintf(title, sizeof title, "%s %s%s", T("Select"), noun(m), sbi ? " / SBI" : "");
        // Goes through picker_dispatch, while the built-in button below hands its request to
        // picker_request directly.
        request_rom_picker(m, title, pats, count, filter, 0);
    }
    if (!fallback) return;
    text_in(theme.text_dim, T(fallback));
    char builtin[64];
    std::snprintf(builtin, sizeof builtin, "%s %s%s", T("Browse For"), noun(m), T(" (built-in)"));
    std::snprintf(id, sizeof id, "%s###game_builtin", builtin);
    if (ui_button(id, ImVec2(ImGui::GetContentRegionAvail().x, 28))) {
        char title[96];
        std::snprintf(title, sizeof title, "%s %s", T("Select"), noun(m));
        // The request is built by hand here because request_rom_picker would dispatch it. It
        // carries the same patterns and PICKED_ROM completion, so a file chosen either way ends up
        // in the same place.
        PickerRequest r;
        make_game_file_request(&r, m, title, pats, count, filter, 0);
        r.completion = picked_path_completion(m, PICKED_ROM);
        picker_request(m, r);
    }
}

void draw_notices(LauncherModel* m, const LauncherTheme& theme) {
    // The same test as in height_estimate; change both together.
    if (m->bios_name && *m->bios_name && launcher_bios_missing(m)) {
        ImGui::Dummy(ImVec2(0, 10));
        ImGui::PushTextWrapPos(0);
        char line[192];
        std::snprintf(line, sizeof line, "%s %s", m->bios_name, T("required"));
        text_in(theme.warn, line);
        if (m->bios_message[0]) text_in(theme.text_dim, m->bios_message);
        text_in(theme.text_dim, T("Select it in Settings > System."));
        ImGui::PopTextWrapPos();
    }
    if (m->status_line[0]) {
        ImGui::PushTextWrapPos(0);
        text_in(theme.warn, m->status_line);
        ImGui::PopTextWrapPos();
    }
    if (m->msu1_offer) {
        ImGui::Dummy(ImVec2(0, 10));
        // Both colours must be pushed before BeginChild, which paints the background and border,
        // and are popped as a pair after EndChild.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ui_vec(theme.panel_alt));
        ImGui::PushStyleColor(ImGuiCol_Border, ui_vec(theme.warn));
        ImGui::BeginChild("msu1_patch_block", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        text_in(theme.warn, T("MSU-1 patch available"));
        ImGui::PushTextWrapPos(0);
        // A text supplied by the model replaces the general offer.
        text_in(theme.text_dim, m->msu1_offer_text[0]
                                    ? m->msu1_offer_text
                                    : T("An MSU-1 patch exists for this game. Patch a copy beside your ROM (the "
                                        "original is never modified)?"));
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 8));
        if (ui_button(T("Patch ROM"), ImVec2(ImGui::GetContentRegionAvail().x, 32))) msu1_rom_write(m);
        ImGui::Dummy(ImVec2(0, theme.space[0]));
        if (ui_button(T("Skip (Play Unpatched)"), ImVec2(ImGui::GetContentRegionAvail().x, 32)))
            launcher_msu1_offer_skip(m);
        ImGui::EndChild();
        ImGui::PopStyleColor(2);
    }
}

}  // namespace

void draw_game_panel(LauncherModel* m, const LauncherTheme& theme, bool column) {
    if (!m) return;
    // Without AutoResizeY a size of 0 fills the height left in the parent, which is what the
    // column layout wants; otherwise the panel is as tall as its content.
    ImGui::BeginChild("game", ImVec2(0, 0), ImGuiChildFlags_Borders | (column ? 0 : ImGuiChildFlags_AutoResizeY));
    const char* fallback = fallback_line();
    draw_picture(m, theme, fallback != nullptr);
    draw_verdict(m, theme);
    draw_facts(m, theme);
    draw_browse(m, theme, fallback);
    draw_notices(m, theme);
    // One saves row serves both battery and password saves, so either is enough to show it.
    if (m->battery_save_present || save_password_present(m)) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::PushStyleColor(ImGuiCol_Separator, ui_vec(theme.border));
        ImGui::Separator();
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 6));
        draw_save_row(m, theme);
    }
    ImGui::EndChild();
}

// This overload fits the draw(m, theme) call that pages make on a panel. It reads the flag at draw
// time, so the page must set game_column just before.
void draw_game_panel(LauncherModel* m, const LauncherTheme& theme) {
    draw_game_panel(m, theme, dashboard_state().game_column);
}
