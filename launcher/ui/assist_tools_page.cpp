// The Assist Tools page: the port's optional assist/cheat host mode, its
// fast-forward speed and the host shortcuts with their key and controller
// bindings.
#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/controller_page_internal.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {
// Draws the page for the assist mode, writing the checkbox and the slider straight into the
// model's settings. The explanation comes from the port when it supplies one. The speed slider and
// the shortcut table appear only when the model gives a usable range or a list of shortcuts.
const char* T(const char* s) { return launcher_text(s); }
}  // namespace

void draw_assist_tools_page(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    const LauncherTheme& t = theme;
    if (ImGui::BeginChild("assist_tools_page", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        draw_section_header(T("ASSIST TOOLS / CHEATS"));
        // The setting is an integer and Checkbox needs a bool, so it is edited through a copy and
        // written back as 0 or 1.
        bool on = m->settings.assist_tools != 0;
        if (ImGui::Checkbox(T("Enable Assist Tools / Cheats"), &on)) m->settings.assist_tools = on ? 1 : 0;
        ImGui::Dummy(ImVec2(0, 6));
        const char* text = m->assist_tools_text && *m->assist_tools_text
                               ? m->assist_tools_text
                               : T("This optional host mode enables game-specific convenience features. The game "
                                   "window should disclose when it is active.");
        ImGui::PushTextWrapPos(0);
        ImGui::TextColored(ui_vec(t.text_dim), "%s", text);
        ImGui::PopTextWrapPos();
        const int lo = m->fast_forward_min;
        // A maximum below the minimum is raised to it, so 2 and 0 give an empty range and no
        // slider, while 2 and 8 give a slider from 2x to 8x.
        const int hi = m->fast_forward_max < lo ? lo : m->fast_forward_max;
        if (hi > lo) {
            ImGui::Dummy(ImVec2(0, 8));
            ImGui::TextColored(ui_vec(t.brand), "%s", T("FAST-FORWARD SPEED"));
            ImGui::TextColored(ui_vec(t.text_dim), "%s", T("Target emulation speed while Fast-forward is held or latched."));
            ImGui::SetNextItemWidth(360);
            ImGui::SliderInt("##assist_fast_forward_speed", &m->settings.fast_forward_speed, lo, hi, "%dx");
        }
        // A port offers host shortcuts by naming them.
        if (m->shortcut_count > 0 || m->shortcut_names) {
            ImGui::Dummy(ImVec2(0, 8));
            if (m->shortcut_count > 0 && m->shortcut_names) draw_shortcut_table(m, t, ShortcutTableStyle{true});
        }
    }
    // ImGui requires EndChild even when BeginChild returns false, so it stands outside the if.
    ImGui::EndChild();
}
