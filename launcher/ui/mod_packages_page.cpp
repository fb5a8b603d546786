// The Mods page's installed packages view: toolbar, the package list, and
// the detail pane with authors, source, licence, version rollback, removal
// and, for a provider without per-feature operations, the package switch
// and package-level options.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/peer_text.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

const char* T(const char* s) { return launcher_text(s); }

// A package's texts come from its manifest, and a package can arrive from a
// netplay host: they are drawn only through the peer-text filter, like any
// other outside text. A line break in them shows as one U+FFFD on the same
// line; controls, direction overrides, invisible characters and the
// private-use glyphs of this launcher are replaced too.
std::string filtered(const char* text, size_t size) {
    // strnlen stops at the field's end if there is no terminator, and a null text counts as empty.
    const size_t n = text ? strnlen(text, size) : 0;
    std::string out(n * 3 + 1, '\0');   // every byte may become one U+FFFD
    out.resize(peer_text_clean(text, n, out.data(), out.size()));
    return out;
}
// Takes the limit from the array's type, so a fixed field cannot be read past its end even without
// a terminator.
template <size_t N>
std::string filtered(const char (&field)[N]) {
    return filtered(field, N);
}

// What the detail pane draws of a package, filtered. The id, the version
// and the urls the provider and the link opener get stay as they came.
struct ShownPackage {
    std::string name, version, authors, description, license, source_label;
    VarnLauncherCModAuthorLink links[MOD_LINK_LIMIT];
    int link_count;
    // Borrowed from the record view, not copied, so use it only while the package is at hand.
    const char* source_url;
    explicit ShownPackage(const VarnLauncherCModPackage& pkg) {
        const ModRecordView v = mod_package_view(pkg);
        name = filtered(pkg.name);
        version = filtered(pkg.version);
        authors = filtered(v.authors, sizeof pkg.author);
        description = filtered(pkg.description);
        license = filtered(pkg.license);
        // No field size is given for the label, so this read runs to the terminator and needs one
        // to be there.
        source_label = filtered(v.source_label, SIZE_MAX);
        source_url = v.source_url;
        link_count = v.link_count;
        for (int i = 0; i < MOD_LINK_LIMIT; ++i) {
            // Copies the whole link first, so the url stays raw for the opener, then overwrites
            // just the name with its filtered form. The loop covers all slots, not only the first
            // link_count.
            links[i] = v.links[i];
            // Cut between characters to fit: the name still occurs in the
            // filtered authors text, as the authors line needs.
            peer_text_clean(v.links[i].name, sizeof v.links[i].name, links[i].name, sizeof links[i].name);
        }
    }
};

// Draws nothing unless the provider has all three version callbacks and reports at least two
// versions, as with one there is nothing to choose.
void draw_version_combo(LauncherModel* m, const VarnLauncherCModPackage& pkg) {
    const LauncherModProvider* p = m->mod_provider;
    if (!p->package_version_count || !p->get_package_version || !p->select_package_version) return;
    const int n = mod_item_count(p->package_version_count(p->user, pkg.id));
    if (n <= 1) return;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170);
    const bool open = ImGui::BeginCombo("##mod_version", filtered(pkg.version).c_str());
    if (!open) {
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Select an installed version (rollback)");
        return;
    }
    VarnLauncherCModVersion v;
    for (int i = 0; i < n; ++i) {
        if (!mod_read_version(p, pkg.id, i, &v)) continue;
        ImGui::PushID(i);
        const bool selected = v.selected != 0;
        // The filtered text is for the eye; the provider gets the version as it came, or it might
        // not find it. Versions that look alike after filtering are kept apart by the index pushed
        // above.
        if (ImGui::Selectable(filtered(v.version).c_str(), selected) &&
            !p->select_package_version(p->user, pkg.id, v.version))
            mod_failure_report(m);
        if (selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void draw_remove(LauncherModel* m, const VarnLauncherCModPackage& pkg, const ShownPackage& text) {
    const LauncherModProvider* p = m->mod_provider;
    ImGui::SameLine();
    // The title is also the popup's id, so it has to be the same text here and in BeginPopupModal,
    // at the same level of the id stack.
    if (ImGui::Button(T("Remove"))) ImGui::OpenPopup("Remove mod package?");
    // Called in every frame; it returns false until the popup has been opened, and EndPopup may
    // follow only when it returned true.
    if (!ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    ImGui::Text("Remove %s %s from this installation?", text.name.c_str(), text.version.c_str());
    ImGui::PopTextWrapPos();
    if (ImGui::Button(T("Cancel"), ImVec2(110, 0))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button("Remove", ImVec2(110, 0))) {
        // A missing callback counts as a failure. On success the selection moves up one, from 3 to
        // 2 for instance, and stays at 0 at the top; draw_mod_packages then settles it on a listed
        // package if needed.
        if (p->remove_package && p->remove_package(p->user, pkg.id, pkg.version)) {
            if (m->mod_package_selected > 0) --m->mod_package_selected;
        } else {
            mod_failure_report(m);
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_package_options(LauncherModel* m, const LauncherTheme& theme, const VarnLauncherCModPackage& pkg) {
    const LauncherModProvider* p = m->mod_provider;
    if (!p->get_package_option) return;
    const int n = mod_item_count(pkg.option_count);
    std::string group;
    VarnLauncherCModOption o;
    VarnLauncherCModPackage probe;
    for (int i = 0; i < n; ++i) {
        if (!mod_read_package_option(p, pkg.id, i, &o)) continue;
        if (m->mod_search[0]) {
            // The search is run on a copy of the package whose name and description are replaced
            // by the option's, so mod_package_matches serves for options too. The other fields
            // stay the package's own, and a hit in one of them that the matcher looks at can keep
            // an option in view.
            probe = pkg;
            mod_copy_cut(probe.name, sizeof probe.name, o.label);
            // The group is joined on so that a search for a group's name can find its options; the
            // result is cut to the field's size.
            mod_copy_cut(probe.description, sizeof probe.description,
                         (std::string(o.description) + " " + o.group).c_str());
            if (!mod_package_matches(m->mod_search, &probe)) continue;
        }
        // Compared raw and drawn filtered. A new heading appears wherever the group changes, so a
        // group's options have to be adjacent.
        if (group != o.group) {
            group = o.group;
            ImGui::Dummy(ImVec2(0, 4));
            ImGui::TextColored(ui_vec(theme.accent), "%s", o.group[0] ? filtered(o.group).c_str() : "General");
            ImGui::Separator();
        }
        draw_mod_package_option_row(m, &pkg, &o);
    }
}

void draw_detail(LauncherModel* m, const LauncherTheme& theme, const VarnLauncherCModPackage& pkg, bool feature_mode) {
    const LauncherModProvider* p = m->mod_provider;
    const ImVec4 dim = ui_vec(theme.text_dim);
    // `text` is for drawing; the provider calls below take the id and version from `pkg`.
    const ShownPackage text(pkg);
    ImGui::TextColored(ui_vec(theme.brand), "%s", text.name.c_str());
    ImGui::SameLine();
    ImGui::TextColored(dim, "%s", text.version.c_str());
    if (!text.authors.empty())
        draw_mod_authors_line(text.authors.c_str(), text.links, text.link_count, theme);
    if (!text.description.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(text.description.c_str());
        ImGui::PopTextWrapPos();
    }
    if (text.source_url[0]) {
        ImGui::TextColored(dim, "%s", "Source: ");
        ImGui::SameLine(0.0f, 0.0f);
        mod_draw_link(!text.source_label.empty() ? text.source_label.c_str() : "Project page", text.source_url,
                      theme);
    }
    if (!text.license.empty()) ImGui::TextColored(dim, "License: %s", text.license.c_str());
    ImGui::Dummy(ImVec2(0, 4));
    if (!feature_mode) {
        bool on = pkg.enabled != 0;
        // The callback is reached only after a click, and a provider without it gets a failure
        // report rather than a call through null.
        if (ImGui::Checkbox(T("Enabled"), &on) &&
            (!p->set_package_enabled || !p->set_package_enabled(p->user, pkg.id, on ? 1 : 0)))
            mod_failure_report(m);
    }
    draw_version_combo(m, pkg);
    if (mod_package_removable(pkg)) draw_remove(m, pkg, text);
    ImGui::Separator();
    if (!feature_mode) draw_package_options(m, theme, pkg);
}

}  // namespace

void draw_mod_packages(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || !m->mod_provider) return;
    const LauncherModProvider* p = m->mod_provider;
    if (!p->package_count || !p->get_package) return;
    m->mod_search[sizeof m->mod_search - 1] = 0;
    const bool feature_mode = mod_feature_mode(p);

    draw_mod_install_button(m);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300);
    ImGui::InputTextWithHint("##mod_search", "Search mods and options...", m->mod_search, sizeof m->mod_search);
    if (m->mod_status[0]) {
        ImGui::SameLine();
        ImGui::TextColored(ui_vec(theme.warn), "%s", m->mod_status);
    }

    const int n = mod_package_total(p);
    static ModPackageListing* listing = new ModPackageListing();
    // Rebuilt in each frame and used twice, for the rows and for the selected package, so the
    // detail pane shows no package that the listing leaves out.
    mod_package_listing_build(p, listing);
    ImGui::BeginChild("##mod_list", ImVec2(300, 0), ImGuiChildFlags_Borders);
    const ImVec4 dim = ui_vec(theme.text_dim);
    if (n <= 0) {
        ImGui::TextColored(dim, "%s", "No matching packages.");
    } else {
        int shown = 0, first_kept = -1;
        bool selected_kept = false;
        VarnLauncherCModPackage pkg;
        for (int i = 0; i < n; ++i) {
            if (!mod_read_package(p, i, &pkg) || !mod_package_listing_has(*listing, pkg.id)) continue;
            // Both marks are set before the search is applied, so a search that hides the selected
            // package does not move the selection.
            if (first_kept < 0) first_kept = i;
            if (i == m->mod_package_selected) selected_kept = true;
            if (!mod_package_matches(m->mod_search, &pkg)) continue;
            ++shown;
            char label[196];
            const std::string name = filtered(pkg.name), version = filtered(pkg.version);
            if (feature_mode)
                std::snprintf(label, sizeof label, "%s\n%s", name.c_str(), version.c_str());
            else
                std::snprintf(label, sizeof label, "%s\n%s  %s", name.c_str(), version.c_str(),
                              pkg.enabled ? "[enabled]" : "[disabled]");
            // Two packages may show the same name and version; the index keeps their rows apart.
            ImGui::PushID(i);
            if (ImGui::Selectable(label, i == m->mod_package_selected, 0, ImVec2(0, 52))) m->mod_package_selected = i;
            if (pkg.needs_attention) ImGui::TextColored(ui_vec(theme.warn), "%s", filtered(pkg.status).c_str());
            ImGui::PopID();
        }
        if (shown == 0) ImGui::TextColored(dim, "%s", "No matching packages.");
        // Settled after the rows are drawn: the detail pane uses the new selection at once, the
        // highlight follows in the next frame.
        if (!selected_kept && first_kept >= 0) m->mod_package_selected = first_kept;
    }
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0, 0), ImGuiChildFlags_Borders);
    static VarnLauncherCModPackage selected;
    // The record is read again here instead of being taken from the loop, whose `pkg` ends up
    // holding the last package read, not the selected one.
    if (mod_read_package(p, m->mod_package_selected, &selected) && mod_package_listing_has(*listing, selected.id))
        draw_detail(m, theme, selected, feature_mode);
    else
        ImGui::TextColored(dim, "%s", "Install or select a package to configure it.");
    ImGui::EndChild();
}
