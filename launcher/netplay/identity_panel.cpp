// The dashboard's identity panel: the console nickname other players see
// online, with the port's note under it.
#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"

// Draws a bordered box whose text field edits the console nickname directly in the model's
// settings, so a typed name is there at once without a confirm step.
void draw_identity_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    if (ImGui::BeginChild("identity", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        draw_section_header(launcher_text("ONLINE"));
        ImGui::TextUnformatted(launcher_text("Player name"));
        ImGui::SetNextItemWidth(-1);
        ImGui::InputTextWithHint("##identity_name", launcher_text("console default"), m->settings.console_nickname,
                                 sizeof m->settings.console_nickname);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", launcher_text("The name other players see online (the console nickname). Leave "
                                                  "empty for the default."));
        // The note is optional: a null or empty one draws nothing, not even the gap.
        if (m->identity_note && m->identity_note[0]) {
            ImGui::Dummy(ImVec2(0, 4));
            netplay_wrapped(theme.text_dim, m->identity_note, ImGui::GetContentRegionAvail().x);
        }
    }
    // ImGui requires EndChild after BeginChild even when that returned false, so it stands outside
    // the if.
    ImGui::EndChild();
}
