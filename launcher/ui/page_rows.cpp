// The labelled-row layout, coloured text, tooltips and choice-button colours
// the Dashboard and Settings panels share, and the page-wide values their
// draws hand each other.
#include <algorithm>
#include <cstring>

#include "imgui.h"
#include "imgui_internal.h"
#include "launcher/launcher_entry.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

// Built on the first call and kept until exit, so every panel gets the same object.
DashboardState& dashboard_state() {
    static DashboardState state;
    return state;
}

// Leaves the cursor where a control of width `w` ends at the right edge; the caller draws it next.
// With 300 left after the label and `w` 120 the gap is 180. When the label leaves too little room,
// the gap falls back to space[2] and the control runs past the edge.
void row_label(const char* label, float w, const LauncherTheme& theme) {
    ImGui::AlignTextToFramePadding();
    text_in(theme.text_dim, label);
    ImGui::SameLine(0, 0);
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::SameLine(0, std::max(theme.space[2], avail - w));
}

void text_in(const LauncherColor& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(c));
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopStyleColor();
}

// Tests the last item drawn, so call it straight after that item. ImGui reports no hover on a
// disabled item unless `disabled` adds the flag.
void item_tooltip(const char* text, bool at_once, bool disabled) {
    if (!text || !*text) return;
    ImGuiHoveredFlags f = at_once ? ImGuiHoveredFlags_None : ImGuiHoveredFlags_DelayNormal;
    if (disabled) f |= ImGuiHoveredFlags_AllowWhenDisabled;
    if (ImGui::IsItemHovered(f)) ImGui::SetTooltip("%s", text);
}

// Both branches push exactly four colours, the number pop_choice_colours removes. A selected
// button keeps the accent when hovered or pressed, and ignores `text_dim`.
void push_choice_colours(const LauncherTheme& theme, bool selected, bool text_dim) {
    if (selected) {
        ImGui::PushStyleColor(ImGuiCol_Button, ui_vec(theme.accent));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui_vec(theme.accent));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui_vec(theme.accent));
        ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(theme.on_accent));
    } else {
        ImGui::PushStyleColor(ImGuiCol_Button, ui_vec(theme.control));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui_vec(theme.control_hover));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui_vec(theme.accent));
        ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(text_dim ? theme.text_dim : theme.text));
    }
}

void pop_choice_colours() { ImGui::PopStyleColor(4); }

// Returns a pointer into `path`, so it lives as long as that text. "a/b\c.bin" gives "c.bin", and
// a path ending in a separator gives an empty name.
const char* path_file_name(const char* path) {
    if (!path) return "";
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    return name;
}

// Keeps the ID apart from the shown text, so rows with equal texts stay distinct and a "##" in the
// text is drawn. Selectable draws any visible part of `id` too.
bool id_selectable(const char* id, const char* text, bool selected) {
    const char* t = text ? text : "";
    // Where a labelled item of the list puts its text: the item's rectangle
    // reaches half an item spacing beyond it on every side.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Taken before Selectable moves the cursor to the next line.
    const ImVec2 at(w->DC.CursorPos.x, w->DC.CursorPos.y + w->DC.CurrLineTextBaseOffset);
    // Laid out as wide as the text, so an auto-sized list fits it, and as
    // high as a labelled item; the highlight spans the list's width.
    const ImVec2 size(ImGui::CalcTextSize(t).x, 0.0f);
    const bool chosen = ImGui::Selectable(id, selected, ImGuiSelectableFlags_SpanAvailWidth, size);
    // Drawn after the item, so the text lies on top of the highlight.
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), t);
    return chosen;
}

// With `grow` the panel is as high as its content; otherwise it fills the height left and does not
// scroll. The caller must call EndChild in both cases.
void begin_column_panel(const char* id, bool grow) {
    if (grow)
        ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    else
        ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Borders,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

// Does no hover test, so the caller decides when to show it.
void wrapped_tooltip(const char* text, float wrap) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool folder_and_browse(const char* folder, const char* id, const LauncherTheme& theme) {
    // 78 is the button's width: with 400 available and a gap of 8, the path gets 314.
    const float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - theme.space[1]);
    char shown[192];
    ellipsize_front(folder, shown, sizeof shown, w);
    ImGui::AlignTextToFramePadding();
    text_in(theme.text_dim, shown);
    ImGui::SameLine();
    // Pushes the button to the right edge; the zero floor stops it from moving back over the path.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 78));
    // Several rows can show the same "Browse" label, so `id` tells their buttons apart.
    ImGui::PushID(id);
    const bool hit = ui_button(launcher_text("Browse"), ImVec2(78, 30));
    ImGui::PopID();
    return hit;
}
