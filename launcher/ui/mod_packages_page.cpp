// The Mods page's installed packages view: toolbar, the package list, and
// the detail pane with authors, source, licence, version rollback, removal
// and, for a provider without per-feature operations, the package switch
// and package-level options.
#include <cstdio>
#include <cstring>
#include <string>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

const char* T(const char* s) { return launcher_text(s); }

void draw_version_combo(LauncherModel* m, const VarnLauncherCModPackage& pkg) {
    const LauncherModProvider* p = m->mod_provider;
    if (!p->package_version_count || !p->get_package_version || !p->select_package_version) return;
    const int n = mod_item_count(p->package_version_count(p->user, pkg.id));
    if (n <= 1) return;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170);
    const bool open = ImGui::BeginCombo("##mod_version", pkg.version);
    if (!open) {
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Select an installed version (rollback)");
        return;
    }
    VarnLauncherCModVersion v;
    for (int i = 0; i < n; ++i) {
        if (!mod_read_version(p, pkg.id, i, &v)) continue;
        ImGui::PushID(i);
        const bool selected = v.selected != 0;
        if (ImGui::Selectable(v.version, selected) && !p->select_package_version(p->user, pkg.id, v.version))
            mod_failure_report(m);
        if (selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void draw_remove(LauncherModel* m, const VarnLauncherCModPackage& pkg) {
    const LauncherModProvider* p = m->mod_provider;
    ImGui::SameLine();
    if (ImGui::Button(T("Remove"))) ImGui::OpenPopup("Remove mod package?");
    if (!ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    ImGui::Text("Remove %s %s from this installation?", pkg.name, pkg.version);
    ImGui::PopTextWrapPos();
    if (ImGui::Button(T("Cancel"), ImVec2(110, 0))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button("Remove", ImVec2(110, 0))) {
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
            probe = pkg;
            mod_copy_cut(probe.name, sizeof probe.name, o.label);
            mod_copy_cut(probe.description, sizeof probe.description,
                         (std::string(o.description) + " " + o.group).c_str());
            if (!mod_package_matches(m->mod_search, &probe)) continue;
        }
        if (group != o.group) {
            group = o.group;
            ImGui::Dummy(ImVec2(0, 4));
            ImGui::TextColored(ui_vec(theme.accent), "%s", o.group[0] ? o.group : "General");
            ImGui::Separator();
        }
        draw_mod_package_option_row(m, &pkg, &o);
    }
}

void draw_detail(LauncherModel* m, const LauncherTheme& theme, const VarnLauncherCModPackage& pkg, bool feature_mode) {
    const LauncherModProvider* p = m->mod_provider;
    const ImVec4 dim = ui_vec(theme.text_dim);
    const ModRecordView v = mod_package_view(pkg);
    ImGui::TextColored(ui_vec(theme.brand), "%s", pkg.name);
    ImGui::SameLine();
    ImGui::TextColored(dim, "%s", pkg.version);
    if (v.authors[0]) draw_mod_authors_line(v.authors, v.links, v.link_count, theme);
    if (pkg.description[0]) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(pkg.description);
        ImGui::PopTextWrapPos();
    }
    if (v.source_url[0]) {
        ImGui::TextColored(dim, "%s", "Source: ");
        ImGui::SameLine(0.0f, 0.0f);
        mod_draw_link(v.source_label[0] ? v.source_label : "Project page", v.source_url, theme);
    }
    if (pkg.license[0]) ImGui::TextColored(dim, "License: %s", pkg.license);
    ImGui::Dummy(ImVec2(0, 4));
    if (!feature_mode) {
        bool on = pkg.enabled != 0;
        if (ImGui::Checkbox(T("Enabled"), &on) &&
            (!p->set_package_enabled || !p->set_package_enabled(p->user, pkg.id, on ? 1 : 0)))
            mod_failure_report(m);
    }
    draw_version_combo(m, pkg);
    if (mod_package_removable(pkg)) draw_remove(m, pkg);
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
            if (first_kept < 0) first_kept = i;
            if (i == m->mod_package_selected) selected_kept = true;
            if (!mod_package_matches(m->mod_search, &pkg)) continue;
            ++shown;
            char label[196];
            if (feature_mode)
                std::snprintf(label, sizeof label, "%s\n%s", pkg.name, pkg.version);
            else
                std::snprintf(label, sizeof label, "%s\n%s  %s", pkg.name, pkg.version,
                              pkg.enabled ? "[enabled]" : "[disabled]");
            ImGui::PushID(i);
            if (ImGui::Selectable(label, i == m->mod_package_selected, 0, ImVec2(0, 52))) m->mod_package_selected = i;
            if (pkg.needs_attention) ImGui::TextColored(ui_vec(theme.warn), "%s", pkg.status);
            ImGui::PopID();
        }
        if (shown == 0) ImGui::TextColored(dim, "%s", "No matching packages.");
        if (!selected_kept && first_kept >= 0) m->mod_package_selected = first_kept;
    }
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0, 0), ImGuiChildFlags_Borders);
    static VarnLauncherCModPackage selected;
    if (mod_read_package(p, m->mod_package_selected, &selected) && mod_package_listing_has(*listing, selected.id))
        draw_detail(m, theme, selected, feature_mode);
    else
        ImGui::TextColored(dim, "%s", "Install or select a package to configure it.");
    ImGui::EndChild();
}
