// The helpers the netplay screens share: outside text made safe to draw,
// bounded copies, plain coloured text, the view-size combo and the two
// sign-in clocks.
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/peer_text.h"
#include "launcher/ui/ui_internal.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// Carries outside text to the screen without ImGui reading it as a format, and keeps the sign-in
// times between frames. Text from the port or a peer is cleaned, has its emoji turned into glyphs
// and is then drawn unformatted. The status line is stored as it came and cleaned only when
// netplay_status_line draws it. The two clocks are one process-wide state handed out by pointer,
// with -1 for not running, so a reset is seen by everyone holding a pointer.
struct {
    double check_started = -1;  // the mode page's saved sign-in check
    double wait_started = -1;   // the sign-in page's wait for the browser
} s_clock;

}  // namespace

void netplay_outside_text(const char* field, size_t field_size, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    // Emptied first, so a null field leaves an empty string and not old bytes.
    out[0] = 0;
    if (!field) return;
    // A 256-byte field of control bytes needs 768 bytes; the widest callers
    // read 640 bytes back, so 1024 holds every case whole.
    char safe[1024];
    // Cleaning has to come before the emoji step: the launcher's glyphs are private-use code
    // points, which peer_text_clean would turn into U+FFFD.
    peer_text_clean(field, field_size, safe, sizeof safe);
    emoji_text_to_glyphs(safe, out, out_size);
}

void netplay_service_text(char* out, size_t size, const char* format) {
    if (!out || size == 0) return;
    // Filled by hand: the hook's answer is never used as a format.
    const char* text = launcher_text(format ? format : "");
    // Only the first "%s" is filled. A translation without one is copied as it stands, so the
    // service name is then simply absent.
    const char* hole = std::strstr(text, "%s");
    if (!hole) {
        netplay_copy(out, size, text);
        return;
    }
    // For "Sign in with %s now" the precision is 13, which prints "Sign in with "; the name
    // follows, and hole + 2 steps over the two bytes of "%s".
    std::snprintf(out, size, "%.*s%s%s", int(hole - text), text, NETPLAY_ACCOUNT_SERVICE, hole + 2);
}

const LauncherNetplayOps* netplay_table(const LauncherModel* m) {
    return (m && m->netplay_available) ? m->netplay_ops : nullptr;
}

void netplay_copy(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return;
    const char* s = src ? src : "";
    // One byte is kept back for the terminator. With size 4 the limit is 3 bytes, which would
    // split the last letter of "abé", so only "ab" is kept.
    const size_t n = utf8_cut(s, std::strlen(s), size - 1);
    // memmove, so src may lie inside dst.
    std::memmove(dst, s, n);
    dst[n] = 0;
}

void netplay_set_status(LauncherModel* m, const char* text) {
    if (m) netplay_copy(m->netplay_status, sizeof m->netplay_status, text);
}

void netplay_text(const LauncherColor& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(c));
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopStyleColor();
}

void netplay_wrapped(const LauncherColor& c, const char* text, float wrap_width) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(c));
    // The wrap position is measured from the window's left edge, not from the text, so the
    // cursor's x is added to the width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void netplay_status_line(const LauncherTheme& theme, const LauncherModel* m) {
    if (!m || !m->netplay_status[0]) return;
    char shown[480];
    netplay_outside_text(m->netplay_status, sizeof m->netplay_status, shown, sizeof shown);
    netplay_text(theme.warn, shown);
}

bool netplay_begin_dialog(const char* title, uint8_t open, float width) {
    // If ui_dialog_may_open refuses, nothing is lost: the popup stays closed, this returns false,
    // and the next call with open still set asks again.
    if (open && !ImGui::IsPopupOpen(title) && ui_dialog_may_open(title)) ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Applied only when the dialog appears, so it can be moved afterwards; the 0.5 pivot puts its
    // middle, not its corner, on the centre.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings;
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);  // the height fits
    else flags |= ImGuiWindowFlags_AlwaysAutoResize;
    if (!ImGui::BeginPopupModal(title, nullptr, flags)) return false;
    // CloseCurrentPopup works only between begin and end, so a cleared flag still needs the popup
    // begun. It is ended here because callers call EndPopup only on true.
    if (!open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

void netplay_view_combo(LauncherModel* m) {
    if (!m || m->netplay_view_count <= 1 || !m->netplay_view_labels) return;
    int32_t& view = m->settings.netplay_view;
    const int count = m->netplay_view_count;
    const char* const* labels = m->netplay_view_labels;
    // A saved view outside 0..count-1 shows an empty preview and is kept until the user picks an
    // entry.
    const char* current = (view >= 0 && view < count && labels[view]) ? labels[view] : "";
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo(launcher_text("Your display##netplay_view"), current)) {
        for (int i = 0; i < count; ++i) {
            // All rows share the label "##view", so without the pushed index their ids would
            // collide.
            ImGui::PushID(i);
            const char* label = m->netplay_view_labels[i] ? m->netplay_view_labels[i] : "";
            // Port texts: shown whole, the id taken from the index.
            if (ImGui::Selectable("##view", view == i)) view = i;
            ImGui::SameLine(0, 0);
            ImGui::TextUnformatted(label);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // IsItemHovered asks about the item submitted last, so this must stay ahead of Spacing.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", launcher_text("Only changes your view. Other players can use a different size."));
    ImGui::Spacing();
}

void netplay_sign_in_clocks_reset() {
    s_clock.check_started = -1;
    s_clock.wait_started = -1;
}
// Points into static storage and never goes stale; the page writes its start time through it.
double* netplay_sign_in_check_clock() { return &s_clock.check_started; }
double* netplay_sign_in_wait_clock() { return &s_clock.wait_started; }
