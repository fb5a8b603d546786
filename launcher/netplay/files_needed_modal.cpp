// The "Mod files needed" modal: the files the lobby's mods need from the
// player's own copies of other games, each with its picker button.
#include <string>
#include <vector>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/netplay/lobby_mod_plan.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"
#include "launcher/ui/launcher_ui.h"

namespace {

const char* T(const char* s) { return launcher_text(s); }

// Also the popup's ImGui id, so the calls that test, open and draw it must share this constant.
constexpr const char* TITLE = "Mod files needed";

// A resource record's text, terminated within its field.
template <size_t N>
std::string field(const char (&f)[N]) {
    size_t n = 0;
    while (n < N && f[n]) ++n;
    return std::string(f, n);
}

}  // namespace

void draw_mod_files_needed_modal(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                                 bool local_is_host) {
    // The list reads the model's own table; a caller's other table has no
    // lobby of its own to ask.
    static_cast<void>(ops);
    if (!m) return;
    // The list is rebuilt every frame and fed to the state before the open flag is read, so a
    // newly needed file can open the modal in the same frame and an emptied list can close it.
    FilesNeededState* st = files_needed_state();
    const std::vector<FilesNeededEntry> list = lobby_mod_files_needed(m);
    files_needed_update(st, list);
    if (!st->open) {
        if (ImGui::IsPopupOpen(TITLE)) {
            // Still open from an earlier frame: close it on its own frame.
            if (ImGui::BeginPopupModal(TITLE)) {
                ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
        }
        return;
    }
    // While the built-in picker is open the modal is not reopened. st->open stays set meanwhile,
    // so the modal can come back once the picker has gone.
    if (!builtin_picker_open() && !ImGui::IsPopupOpen(TITLE) && ui_dialog_may_open(TITLE)) ImGui::OpenPopup(TITLE);
    // Passing the flag gives the window a close button that clears st->open, with the same effect
    // as "Later".
    if (!ImGui::BeginPopupModal(TITLE, &st->open, ImGuiWindowFlags_AlwaysAutoResize)) return;

    netplay_wrapped(theme.text, T(local_is_host ? "Mods enabled for this lobby use files from your own copy of other "
                                                  "games. Select them before you start the match."
                                                : "The host enabled mods that use files from your own copy of other "
                                                  "games. Select them so the match can start."),
                    520);
    ImGui::Spacing();
    for (const FilesNeededEntry& e : list) {
        const std::string rid = field(e.resource.resource_id);
        // The button captions repeat from row to row, so the joined ids, such as
        // "pack/feature/file", keep the widgets apart. Unlike a row index, this id stays with its
        // resource when the list gets shorter.
        const std::string id = e.package_id + "/" + e.feature_id + "/" + rid;
        ImGui::PushID(id.c_str());
        ImGui::Separator();
        char shown[256];
        const std::string label = field(e.resource.label);
        // The label comes from a mod's record, so it is converted for display before it is drawn.
        // `shown` is reused for the package name, which is why the label must be drawn first.
        netplay_outside_text(label.c_str(), label.size(), shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        ImGui::SameLine();
        const std::string package = "(" + e.package_name + ")";
        netplay_outside_text(package.c_str(), package.size(), shown, sizeof shown);
        netplay_text(theme.text_dim, shown);
        const std::string description = field(e.resource.description);
        if (!description.empty()) netplay_wrapped(theme.text_dim, description.c_str(), 520);
        const std::string status = field(e.resource.status);
        netplay_text(theme.warn, status.empty() ? T("Not selected") : status.c_str());
        // An entry can have a path and still be listed, because the list holds resources that are
        // not yet satisfied; the caption then offers a change. Its row goes away when a later list
        // no longer contains it.
        const bool chosen = e.resource.path[0] != 0;
        if (ImGui::Button(T(chosen ? "Change file" : "Select file")))
            pick_mod_feature_resource(m, e.package_id.c_str(), e.feature_id.c_str(), e.resource, nullptr);
        ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::Spacing();
    // Both steps are needed: clearing the flag stops the next frame from opening the modal again,
    // and CloseCurrentPopup closes it now.
    if (ui_button(T("Later"), ImVec2(120, 0))) {
        st->open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
