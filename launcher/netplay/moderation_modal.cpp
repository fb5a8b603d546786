// The "Ignored & Blocked" dialog: the user's moderation list with a Remove
// button per player.
#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the moderation dialog straight from moderation_count and moderation_get on each frame, so
// no copy of the list is held here. draw_moderation_modal shows either a hint for an empty list or
// list_table, then a Close button. A Remove press goes to moderation_set at once, and the
// following frame reads the list again.
const char* T(const char* s) { return launcher_text(s); }

constexpr const char* TITLE = "Ignored & Blocked";

void list_table(const LauncherTheme& theme) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
    if (!ImGui::BeginTable("##mod_list", 3, flags)) return;
    ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(T("State"), ImGuiTableColumnFlags_WidthFixed, 90);
    // No header row is submitted, so the column names are not drawn. The fixed 90 pixels hold the
    // 84-pixel button.
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
    const int count = moderation_count();
    for (int i = 0; i < count; ++i) {
        char id[40], label[64];
        int kind = 0;
        if (!moderation_get(i, id, sizeof id, label, sizeof label, &kind)) continue;
        ImGui::TableNextRow();
        // Each button has the same label, so the row index is pushed to keep their ImGui ids
        // apart.
        ImGui::PushID(i);
        ImGui::TableSetColumnIndex(0);
        char shown[96];
        // Only the drawn text is converted; moderation_set below gets the label as it was read.
        netplay_outside_text(label, sizeof label, shown, sizeof shown);
        ImGui::TextUnformatted(shown[0] ? shown : T("(unknown)"));
        ImGui::TableSetColumnIndex(1);
        if (kind == MODERATION_BLOCKED) netplay_text(theme.warn, T("Blocked"));
        else netplay_text(theme.text_dim, T("Ignored"));
        ImGui::TableSetColumnIndex(2);
        // The press is only noted here, so that PopID runs before the loop can be left.
        const bool remove = ui_button(T("Remove"), ImVec2(84, 0));
        ImGui::PopID();
        if (remove) {
            // The list just changed under the loop: stop for this frame.
            moderation_set(id, label, 0);
            break;
        }
    }
    ImGui::EndTable();
}

}  // namespace

void draw_moderation_modal(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    // The popup is open only past this line, so every path below must reach EndPopup.
    if (!netplay_begin_dialog(TITLE, m->moderation_list_open, 520)) return;
    if (moderation_count() < 1) {
        netplay_text(theme.text_dim, T("Nobody is ignored or blocked."));
        netplay_text(theme.text_dim, T("Right-click a player's name to add one."));
    } else {
        netplay_wrapped(theme.text_dim,
                        T("Names are only labels -- the list follows the account, so renaming does not escape it."),
                        ImGui::GetContentRegionAvail().x);
        ImGui::Spacing();
        list_table(theme);
    }
    ImGui::Spacing();
    if (ui_button(T("Close"), ImVec2(120, 0))) {
        // The flag goes to netplay_begin_dialog every frame, so it is cleared together with
        // closing the popup.
        m->moderation_list_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
