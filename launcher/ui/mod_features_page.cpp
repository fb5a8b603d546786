// The Mods page's features view: toolbar (install, "Disable all", search),
// the grouped and sorted feature list with a switch per feature, and the
// detail pane (origin, authors, source, stage, camera notice, files,
// validation, options). Everything is read from the provider each frame.
#include <SDL3/SDL_error.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

const char* T(const char* s) { return launcher_text(s); }

// Height of a row's selectable and of the blank that stands in for a row out of sight. Both use
// this one value so that the list keeps its length while it scrolls.
constexpr float ROW_HEIGHT = 44.0f;

// Stage 1 gets the first text and any other value the second, so both callers test for stage 1 or
// 2 before they ask.
const char* stage_explanation(int32_t stage) {
    return stage == 1 ? T("Works, but has not been validated on this game. Expect rough edges, and turn it off if "
                          "something looks wrong.")
                      : T("A work-in-progress instrument rather than a player feature. Released builds do not include "
                          "it -- you are seeing it because this is a local build.");
}

void wrapped(const ImVec4& colour, const char* text) { mod_text_wrapped(colour, text); }

// `before` + `arg` + `after` into mod_status, cut at 255 bytes.
void status_line(LauncherModel* m, const char* before, const char* arg, const char* after) {
    mod_status_set(m, (std::string(before) + arg + after).c_str());
}

// Returns a pointer into `path`, so nothing is copied. Both separators count: "C:\mods/a.bin"
// gives "a.bin", a text without a separator comes back whole, and one that ends in a separator
// gives an empty text.
const char* last_component(const char* path) {
    const char* out = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\') out = c + 1;
    return out;
}

// Works in two steps, path to url and url to the system opener, and each can fail on its own. The
// outcome goes into mod_status, which draw_mod_features shows under the toolbar from the next
// frame.
void open_folder(LauncherModel* m, const VarnLauncherCModResource& r) {
    std::string url, error;
    if (!folder_open_url(r.path, &url, &error)) {
        if (!error.empty()) status_line(m, "Could not open folder: ", error.c_str(), "");
        return;
    }
    if (mod_open_url(url.c_str())) {
        status_line(m, "", r.label, " opened.");
        return;
    }
    // Read straight after the failed call, since a later SDL call could replace the error. SDL
    // gives an empty text when no error is set, hence the fixed wording as a fallback.
    const char* e = SDL_GetError();
    status_line(m, "Could not open folder: ", e && *e ? e : "The system folder opener failed.", "");
}

void file_row(LauncherModel* m, const LauncherTheme& theme, const VarnLauncherCModFeature& f,
              const VarnLauncherCModResource& r) {
    const LauncherModProvider* p = m->mod_provider;
    // Rows repeat the same button captions, and ImGui derives a widget's id from its caption; the
    // resource id on the stack keeps "Select file" in one row apart from the next.
    ImGui::PushID(r.resource_id);
    if (r.required)
        ImGui::TextUnformatted(r.label);
    else
        ImGui::Text("%s %s", r.label, T("(optional)"));
    if (r.description[0]) wrapped(ImGui::GetStyleColorVec4(ImGuiCol_Text), r.description);
    // Brand colour for a good resource. One that is not ok warns if it is required or if a path
    // was chosen for it; an optional one with no path is merely dim, as it may be left empty.
    const ImVec4 colour = r.ok ? ui_vec(theme.brand)
                          : (r.required || r.path[0]) ? ui_vec(theme.warn)
                                                      : ui_vec(theme.text_dim);
    ImGui::TextColored(colour, "%s", r.status[0] ? r.status : T("Not selected"));
    const bool chosen = r.path[0] != 0;
    if (chosen) {
        ImGui::TextColored(ui_vec(theme.text_dim), "%s", last_component(r.path));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.path);
    }
    const bool folder = std::strcmp(r.format, "directory") == 0 || std::strcmp(r.format, "folder") == 0;
    const char* button = folder ? (chosen ? T("Change folder") : T("Select folder"))
                                : (chosen ? T("Change file") : T("Select file"));
    if (ImGui::Button(button)) pick_mod_feature_resource(m, f.package_id, f.feature_id, r, nullptr);
    if (!r.required && chosen) {
        ImGui::SameLine();
        if (ImGui::Button(T("Clear selection"))) {
            // Clearing goes through the same callback as choosing, with an empty path. `r` is this
            // frame's snapshot, so the row goes on showing the old path until the next frame reads
            // the resource again.
            if (p->pick_resource(p->user, f.package_id, f.feature_id, r.resource_id, ""))
                status_line(m, "", r.label, " selection cleared. Changes apply on PLAY.");
            else
                mod_failure_report(m);
        }
    }
    if (folder && chosen) {
        ImGui::SameLine();
        if (ImGui::Button(T("Open folder"))) open_folder(m, r);
    }
    ImGui::PopID();
}

// Draws nothing, not even the heading, unless the provider has all three resource callbacks and
// reports at least one resource. file_row relies on this check and calls pick_resource without
// testing it.
void draw_files(LauncherModel* m, const LauncherTheme& theme, const VarnLauncherCModFeature& f) {
    const LauncherModProvider* p = m->mod_provider;
    if (!p->resource_count || !p->get_resource || !p->pick_resource) return;
    const int n = mod_item_count(p->resource_count(p->user, f.package_id, f.feature_id));
    if (n <= 0) return;
    ImGui::Separator();
    ImGui::TextColored(ui_vec(theme.accent), "%s", T("Files"));
    VarnLauncherCModResource r;
    for (int i = 0; i < n; ++i) {
        if (!mod_read_resource(p, f.package_id, f.feature_id, i, &r)) continue;
        file_row(m, theme, f, r);
        ImGui::Dummy(ImVec2(0, 4));
    }
}

void draw_validation(const LauncherModProvider* p, const LauncherTheme& theme, const VarnLauncherCModFeature& f) {
    if (!p->conflict_count || !p->get_conflict) return;
    const int n = mod_item_count(p->conflict_count(p->user, f.package_id, f.feature_id));
    if (n <= 0) return;
    ImGui::TextColored(ui_vec(theme.accent), "%s", "Validation");
    ImGui::Separator();
    const ImVec4 dim = ui_vec(theme.text_dim);
    VarnLauncherCModConflict c;
    for (int i = 0; i < n; ++i) {
        if (!mod_read_conflict(p, f.package_id, f.feature_id, i, &c)) continue;
        ImGui::PushID(i);
        wrapped(c.kind == 2 ? ui_vec(theme.warn) : dim, c.message);
        if (c.subject[0]) ImGui::TextColored(dim, "Resource: %s", c.subject);
        // The separator needs a package id: package "a" with feature "b" gives "a / b", and
        // feature "b" alone gives just "b".
        if (c.other_feature_id[0])
            ImGui::TextColored(dim, "Also involved: %s%s%s", c.other_package_id, c.other_package_id[0] ? " / " : "",
                               c.other_feature_id);
        ImGui::PopID();
    }
}

void draw_options(LauncherModel* m, const LauncherTheme& theme, const VarnLauncherCModFeature& f) {
    const int n = mod_item_count(f.option_count);
    if (n <= 0) return;
    const LauncherModProvider* p = m->mod_provider;
    ImGui::Separator();
    std::string group;
    VarnLauncherCModOption o;
    for (int i = 0; i < n; ++i) {
        if (!mod_read_option(p, f.package_id, f.feature_id, i, &o)) continue;
        // A heading is drawn where the group differs from that of the option before it, so the
        // options of one group must come in a row: the order A, A, B gives two headings, A, B, A
        // gives three.
        if (group != o.group) {
            group = o.group;
            ImGui::Dummy(ImVec2(0, 4));
            ImGui::TextColored(ui_vec(theme.accent), "%s", o.group[0] ? o.group : T("Configuration"));
            ImGui::Separator();
        }
        draw_mod_option_row(m, &f, &o);
    }
}

void draw_detail(LauncherModel* m, const LauncherTheme& theme, const VarnLauncherCModFeature& f) {
    const ImVec4 dim = ui_vec(theme.text_dim);
    const int32_t stage = mod_feature_stage(f);
    const ModRecordView v = mod_feature_view(f);
    ImGui::TextColored(ui_vec(theme.brand), "%s", f.feature_name);
    if (stage == 1 || stage == 2) {
        ImGui::SameLine();
        ImGui::TextColored(stage == 1 ? ui_vec(theme.warn) : ui_vec(theme.brand), "%s",
                           stage == 1 ? T("EXPERIMENTAL") : T("DEVELOPER"));
    }
    if (f.group[0]) {
        ImGui::SameLine();
        ImGui::TextColored(dim, "%s", f.group);
    }
    // Falls back to the package id when the name is empty, and puts in the second space only
    // before a version: "From Tools 1.2", or "From Tools".
    ImGui::TextColored(dim, "%s %s%s%s", T("From"), f.package_name[0] ? f.package_name : f.package_id,
                       f.package_version[0] ? " " : "", f.package_version);
    if (v.authors[0]) draw_mod_authors_line(v.authors, v.links, v.link_count, theme);
    if (v.source_url[0]) {
        ImGui::TextColored(dim, "%s", T("Source: "));
        ImGui::SameLine(0.0f, 0.0f);
        mod_draw_link(v.source_label[0] ? v.source_label : T("Project page"), v.source_url, theme);
    }
    if (stage == 1 || stage == 2) {
        wrapped(stage == 1 ? ui_vec(theme.warn) : ui_vec(theme.brand), stage_explanation(stage));
        ImGui::Dummy(ImVec2(0, 4));
    }
    if (f.description[0]) {
        wrapped(ImGui::GetStyleColorVec4(ImGuiCol_Text), f.description);
        ImGui::Dummy(ImVec2(0, 4));
    }
    if (mod_feature_camera(f)) {
        ImGui::Separator();
        ImGui::TextColored(ui_vec(theme.accent), "%s", T("3D camera controls"));
        if (f.enabled) {
            wrapped(ImGui::GetStyleColorVec4(ImGuiCol_Text),
                    T("This mod adds live camera input. Review the current right-stick and keyboard bindings before "
                      "playing."));
            if (ImGui::Button(T("Review Camera Bindings"))) launcher_open_controller_config(m, 0);
        } else {
            wrapped(ImGui::GetStyleColorVec4(ImGuiCol_Text),
                    T("Enable this feature to expose its camera bindings on the Controller page."));
        }
    }
    draw_files(m, theme, f);
    if (f.status[0]) wrapped(f.needs_attention ? ui_vec(theme.warn) : dim, f.status);
    draw_validation(m->mod_provider, theme, f);
    draw_options(m, theme, f);
}

void feature_row(LauncherModel* m, const LauncherTheme& theme, const ModFeatureEntry& e) {
    const LauncherModProvider* p = m->mod_provider;
    const VarnLauncherCModFeature& f = e.feature;
    // Feature ids need be unique only within a package, because both ids go on the stack. Without
    // them all the "##enabled" boxes would share one id.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.feature_id);
    // A copy for ImGui to flip. The record itself is not changed, so the box shows the provider's
    // answer from the next frame on, and a refused switch falls back.
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##enabled", &on)) {
        // Taken before the provider is called, so the prompt for missing files does not depend on
        // the record still being the same afterwards.
        const std::string package_id = f.package_id, feature_id = f.feature_id;
        if (!p->set_feature_enabled(p->user, f.package_id, f.feature_id, on ? 1 : 0))
            mod_failure_report(m);
        else if (on)
            prompt_missing_mod_resources(m, package_id, feature_id, 0);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %s", on ? T("Disable") : T("Enable"), f.feature_name);
    if (f.needs_attention) {
        ImGui::SameLine();
        ImGui::TextColored(ui_vec(theme.warn), "!");
        if (ImGui::IsItemHovered() && f.status[0]) ImGui::SetTooltip("%s", f.status);
    }
    const int32_t stage = mod_feature_stage(f);
    if (stage == 1 || stage == 2) {
        ImGui::SameLine();
        ImGui::TextColored(stage == 1 ? ui_vec(theme.warn) : ui_vec(theme.brand), "%s",
                           stage == 1 ? T("EXP") : T("DEV"));
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s\n%s", stage == 1 ? T("EXPERIMENTAL") : T("DEVELOPER"), stage_explanation(stage));
    }
    ImGui::SameLine();
    char label[320];
    std::snprintf(label, sizeof label, "%s\n%s%s%s", f.feature_name, f.package_name[0] ? f.package_name : f.package_id,
                  f.package_version[0] ? "  " : "", f.package_version);
    // Selection is kept as the provider's index, not as a place in the sorted list, so sorting and
    // searching do not shift it to another feature.
    if (ImGui::Selectable(label, e.index == m->mod_feature_selected, 0, ImVec2(0, ROW_HEIGHT))) m->mod_feature_selected = e.index;
    ImGui::PopID();
    ImGui::PopID();
}

// The list is rebuilt every frame; its storage is kept between frames so a
// steady list costs no allocation.
struct FeatureList {
    // Grows to the largest feature count seen and is not shrunk. `order` points into it, so it
    // must not be resized between filling `order` and drawing the rows.
    std::vector<ModFeatureEntry> entries;
    std::vector<const ModFeatureEntry*> order;
};
FeatureList& feature_list() {
    static auto* list = new FeatureList();
    return *list;
}

}  // namespace

void draw_mod_features(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || !mod_feature_mode(m->mod_provider)) return;
    const LauncherModProvider* p = m->mod_provider;
    m->mod_search[sizeof m->mod_search - 1] = 0;
    const int n = mod_feature_total(p);

    draw_mod_install_button(m);
    ImGui::SameLine();
    if (ImGui::Button(T("Disable all"))) mod_disable_all(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Disable every installed mod feature"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300);
    ImGui::InputTextWithHint("##mod_search", T("Search features, groups, packages..."), m->mod_search,
                             sizeof m->mod_search);
    if (m->mod_status[0]) wrapped(ui_vec(theme.warn), m->mod_status);

    FeatureList& list = feature_list();
    list.order.clear();
    int listed = 0, first_listed = -1;
    bool selected_listed = false;
    if (n <= 0) {
        m->mod_feature_selected = 0;
    } else {
        // Features may have gone since the last frame: with 4 left, a selection of 5 becomes 3.
        if (m->mod_feature_selected >= n) m->mod_feature_selected = n - 1;
        // Slots are reused from frame to frame (the reader zeroes each one),
        // so the pointers in `order` stay valid for this frame.
        if (list.entries.size() < size_t(n)) list.entries.resize(size_t(n));
        // Moves on only when a feature is kept, so a skipped feature's slot is filled again by the
        // next one. With 4 features of which number 1 does not match, slots 0 to 2 hold features
        // 0, 2 and 3. It never passes `i`, which keeps it within the n slots.
        size_t used = 0;
        for (int i = 0; i < n; ++i) {
            ModFeatureEntry& e = list.entries[used];
            e.index = i;
            if (!mod_read_feature(p, i, &e.feature) || !launcher_mod_feature_listed(p, &e.feature)) continue;
            // Counted before the search is applied, so typing in the search box does not move the
            // selection, and the detail pane can show a feature the list hides.
            ++listed;
            if (first_listed < 0) first_listed = i;
            if (i == m->mod_feature_selected) selected_listed = true;
            if (mod_feature_matches(m->mod_search, &e.feature)) list.order.push_back(&list.entries[used++]);
        }
        // Sorts pointers, not the records themselves. Stable, so features that compare equal keep
        // the provider's order. The sections below need equal group names side by side, which
        // rests on this order.
        std::stable_sort(list.order.begin(), list.order.end(),
                         [](const ModFeatureEntry* a, const ModFeatureEntry* b) { return mod_feature_order_less(*a, *b); });
        // The selected feature is gone or no longer listed: take the top row as sorted, or the
        // first listed feature when the search hides them all.
        if (listed > 0 && !selected_listed)
            m->mod_feature_selected = list.order.empty() ? first_listed : list.order.front()->index;
    }

    ImGui::BeginChild("##mod_feature_list", ImVec2(330, 0), ImGuiChildFlags_Borders);
    // Each pass takes one run of equal group names, [i, end): groups A, A, B give [0, 2) and [2,
    // 3). `end` moves at least one past `i`, since the first entry matches itself, so the loop
    // ends.
    for (size_t i = 0; i < list.order.size();) {
        const char* group = list.order[i]->feature.group;
        size_t end = i;
        while (end < list.order.size() && std::strcmp(list.order[end]->feature.group, group) == 0) ++end;
        // Keeps a group that is really called "General" apart from the ungrouped section, which
        // can have the same caption but has the id "##general".
        ImGui::PushID(group[0] ? group : "##general");
        // Set in every frame of a search, so a match cannot stay hidden in a section the user had
        // closed.
        if (m->mod_search[0]) ImGui::SetNextItemOpen(true);
        if (ImGui::CollapsingHeader(group[0] ? group : T("General"), ImGuiTreeNodeFlags_DefaultOpen))
            for (size_t k = i; k < end; ++k) {
                // Rows out of sight take their place without their widgets.
                if (ImGui::IsRectVisible(ImVec2(ImGui::GetContentRegionAvail().x, ROW_HEIGHT)))
                    feature_row(m, theme, *list.order[k]);
                else
                    ImGui::Dummy(ImVec2(0, ROW_HEIGHT));
            }
        ImGui::PopID();
        i = end;
    }
    if (list.order.empty())
        ImGui::TextColored(ui_vec(theme.text_dim), "%s",
                           listed == 0 ? T("No mod features installed.") : T("No matching features."));
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), ImGuiChildFlags_Borders);
    static VarnLauncherCModFeature selected;
    // Read afresh after the list is drawn, so a click or a switch made in this frame shows here at
    // once. The list's entries would not do: a feature the search hides has no slot there.
    if (listed > 0 && mod_read_feature(p, m->mod_feature_selected, &selected) &&
        launcher_mod_feature_listed(p, &selected))
        draw_detail(m, theme, selected);
    else
        ImGui::TextColored(ui_vec(theme.text_dim), "%s", T("Install or select a feature to configure it."));
    ImGui::EndChild();
}
