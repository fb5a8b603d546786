// "Setup progress": the modal that stands in for the first-run setup while
// a back-end job runs. Its message always takes exactly two lines, cut
// with "…" on a character boundary, so the bar below never moves.
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/setup_wizard.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Shows a running job in a centred modal: title, wait notice, message, bar and an optional status
// line. draw_setup_progress_modal opens and places the popup and draw_setup_progress fills it from
// the model on each draw. The message passes through setup_fit_two_lines, which measures wrapped
// text and shortens it until it fits the reserved block. The array's size is 4, the ellipsis and
// its terminator, and the buffer sums below count on that.
constexpr char DOTS[] = "\xE2\x80\xA6";  // "…"

float wrapped_height(const char* text, float width) {
    return ImGui::CalcTextSize(text, nullptr, false, width).y;
}

bool warning_message(const char* s) {
    return std::strncmp(s, "WARNING", 7) == 0 || std::strstr(s, "Do not close") || std::strstr(s, "DO NOT");
}

}  // namespace

// A buffer with no room for the ellipsis and its terminator is left untouched; null text is
// treated as empty. Text that fits both the buffer and the height is copied whole.
void setup_fit_two_lines(const char* text, float width, float max_height, char* out, size_t size) {
    if (!out || size < sizeof DOTS) return;
    const char* s = text ? text : "";
    const size_t len = std::strlen(s);
    if (len + 1 <= size && wrapped_height(s, width) <= max_height) {
        std::memcpy(out, s, len + 1);
        return;
    }
    // Bisection over the prefix length: the longest that still fits with
    // the ellipsis, ending on a UTF-8 boundary.
    const size_t room = size - sizeof DOTS;  // bytes of text that fit beside "…" and the terminator
    size_t lo = 0, hi = len < room ? len : room;
    while (lo < hi) {
        // Rounded up so the search ends: with lo 4 and hi 5 it tries 5, whereas rounding down
        // would try 4 again and leave lo where it was.
        const size_t mid = (lo + hi + 1) / 2;
        const size_t cut = utf8_cut(s, len, mid);
        std::memcpy(out, s, cut);
        std::memcpy(out + cut, DOTS, sizeof DOTS);
        if (wrapped_height(out, width) <= max_height)
            lo = mid;
        else
            hi = mid - 1;
    }
    // The buffer holds the last length tried, which may have been too long, so the result is built
    // again from lo. A lo of 0 leaves the ellipsis alone.
    const size_t cut = utf8_cut(s, len, lo);
    std::memcpy(out, s, cut);
    std::memcpy(out + cut, DOTS, sizeof DOTS);
}

void draw_setup_progress(LauncherModel* m, const LauncherTheme& theme) {
    const char* title = m->job_title[0] ? m->job_title : m->generate_label[0] ? m->generate_label : "Setup";
    ImGui::TextColored(ui_vec(theme.accent), "%s", title);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(ui_vec(theme.text_dim), "Please wait \xE2\x80\x94 %s is working. Do not close this window.",
                       m->title && *m->title ? m->title : "this game");
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 14));

    // Forces an end within the array, so the reads of the message below cannot run past it.
    m->job_message[sizeof m->job_message - 1] = 0;
    const char* message = m->job_message[0] ? m->job_message : "Working\xE2\x80\xA6";
    const float width = ImGui::GetContentRegionAvail().x;
    // Two lines and a spare pixel for rounding: at a line height of 16 the limit is 33, which
    // admits 32 but not the 48 of a third line.
    const float block = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
    char shown[260];
    setup_fit_two_lines(message, width, block, shown, sizeof shown);
    const ImVec2 start = ImGui::GetCursorPos();
    ImGui::PushTextWrapPos(start.x + width);
    // The colour is chosen from the full message, since the shortened text may have lost the words
    // that mark a warning.
    ImGui::TextColored(warning_message(message) ? ui_vec(theme.warn) : ui_vec(theme.accent), "%s", shown);
    ImGui::PopTextWrapPos();
    // Moves below the whole block even after a one-line message.
    ImGui::SetCursorPos(ImVec2(start.x, start.y + block));

    ImGui::Dummy(ImVec2(0, 8));
    // A negative display value means none is set, and the job's own progress is used.
    const float progress = m->job_display_progress >= 0.0f ? m->job_display_progress : m->job_progress;
    // The empty overlay text suppresses the percentage ImGui would otherwise print on the bar.
    ImGui::ProgressBar(progress, ImVec2(-1.0f, 14.0f), "");
    if (m->status_line[0]) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ui_vec(theme.warn), "%s", m->status_line);
        ImGui::PopTextWrapPos();
    }
}

void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    ImGui::OpenPopup("Setup progress");
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of one half puts the window's middle, not its corner, on the viewport centre, and
    // it is applied on each draw so the modal follows a resize.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480, 0));
    if (ImGui::BeginPopupModal("Setup progress", nullptr,
                               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_AlwaysAutoResize)) {
        draw_setup_progress(m, theme);
        ImGui::EndPopup();
    } else if (m->job_running) {
        ImGui::OpenPopup("Setup progress");
    }
}
