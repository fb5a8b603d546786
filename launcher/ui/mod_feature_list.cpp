// Which mod features and packages the pages show (work-in-progress
// features), the searches, the features list order, "Disable all" with its
// rollback, and the install flow both Mods views share.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/page_shared.h"

namespace {

// The space keeps the end of one field and the start of the next from forming a false match.
void append(std::string& s, const char* piece) {
    if (!s.empty()) s += ' ';
    s += piece;
}

// Takes the text by value so it can be lowered in place. The cast matters because tolower is
// undefined for negative char values, which UTF-8 bytes can be.
bool contains_lowered(std::string text, const char* query) {
    std::string q = query;
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : q) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text.find(q) != std::string::npos;
}

// An empty group sorts first; strcmp already does that.
int compare_fields(const VarnLauncherCModFeature& a, const VarnLauncherCModFeature& b) {
    // The two ids come last as tie-breakers, so features with the same group and name still get a
    // fixed order.
    if (int c = std::strcmp(a.group, b.group)) return c;
    if (int c = std::strcmp(a.feature_name, b.feature_name)) return c;
    if (int c = std::strcmp(a.package_id, b.package_id)) return c;
    return std::strcmp(a.feature_id, b.feature_id);
}

}  // namespace

// Stricter than being unlisted: this needs the provider's hide flag. A disabled work-in-progress
// feature is unlisted even without the flag, yet not suppressed.
bool launcher_mod_feature_suppressed(const LauncherModProvider* p, const VarnLauncherCModFeature* f) {
    if (!p || !f) return false;
    return f->work_in_progress != 0 && p->hide_dev_features != 0;
}

bool launcher_mod_feature_listed(const LauncherModProvider* p, const VarnLauncherCModFeature* f) {
    if (!f) return false;
    if (!f->work_in_progress) return true;
    if (p && p->hide_dev_features) return false;
    // With hiding off, a work-in-progress feature shows only while enabled, so one that is on can
    // still be found and turned off.
    return f->enabled != 0;
}

// Hides a package only when hiding is on and every feature read for it is work in progress. One
// finished feature is enough to list it, and so is having no features at all. Each call scans all
// features; mod_package_listing_build gathers the same answer for many packages in one scan.
bool launcher_mod_package_listed(const LauncherModProvider* p, const char* package_id) {
    if (!p || !p->feature_count || !p->get_feature || !package_id || p->hide_dev_features == 0) return true;
    const int n = mod_feature_total(p);
    VarnLauncherCModFeature f;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (!mod_read_feature(p, i, &f)) continue;
        if (std::strcmp(f.package_id, package_id) != 0) continue;
        if (!f.work_in_progress) return true;
        any = true;
    }
    return !any;
}

void mod_package_listing_build(const LauncherModProvider* p, ModPackageListing* out) {
    out->seen.clear();
    out->everything = !p || !p->feature_count || !p->get_feature || p->hide_dev_features == 0;
    if (out->everything) return;
    const int n = mod_feature_total(p);
    VarnLauncherCModFeature f;
    for (int i = 0; i < n; ++i) {
        if (!mod_read_feature(p, i, &f)) continue;
        // Bit 1 means the package was seen, bit 2 that it has a finished feature. One
        // work-in-progress feature gives 1, which hides the package; a finished one after it makes
        // 1 | 3 = 3, which lists it.
        out->seen[f.package_id] |= uint8_t(1 | (f.work_in_progress ? 0 : 2));
    }
}

bool mod_package_listing_has(const ModPackageListing& listing, const char* package_id) {
    if (listing.everything || !package_id) return true;
    auto it = listing.seen.find(package_id);
    // A package absent from the map had no readable feature, so it is listed, as in
    // launcher_mod_package_listed.
    return it == listing.seen.end() || (it->second & 2) != 0;
}

int launcher_mod_feature_listed_count(const LauncherModProvider* p) {
    if (!p || !p->feature_count || !p->get_feature) return 0;
    const int n = mod_feature_total(p);
    VarnLauncherCModFeature f;
    int listed = 0;
    for (int i = 0; i < n; ++i)
        if (mod_read_feature(p, i, &f) && launcher_mod_feature_listed(p, &f)) ++listed;
    return listed;
}

bool mod_feature_matches(const char* query, const VarnLauncherCModFeature* f) {
    // The empty query is tested before the null feature, so it matches even then.
    if (!query || !*query) return true;
    if (!f) return false;
    std::string text;
    text.reserve(1024);
    text = f->feature_name;
    for (const char* piece : {f->feature_id, f->group, f->package_author, f->description, f->package_name,
                              f->package_id, f->status})
        append(text, piece);
    // The stage words are added as launcher_text returns them, so a search uses the displayed
    // language's word where that lookup translates.
    const int32_t stage = mod_feature_stage(*f);
    if (stage == 1) append(text, launcher_text("EXPERIMENTAL"));
    if (stage == 2) append(text, launcher_text("DEVELOPER"));
    return contains_lowered(std::move(text), query);
}

bool mod_feature_order_less(const ModFeatureEntry& a, const ModFeatureEntry& b) {
    return compare_fields(a.feature, b.feature) < 0;
}

bool mod_package_matches(const char* query, const VarnLauncherCModPackage* p) {
    if (!query || !*query) return true;
    if (!p) return false;
    std::string text = p->name;
    append(text, p->id);
    append(text, p->author);
    append(text, p->description);
    return contains_lowered(std::move(text), query);
}

// True only if all five callbacks exist, so a caller that has checked this can call them without
// testing each one.
bool mod_feature_mode(const LauncherModProvider* p) {
    return p && p->feature_count && p->get_feature && p->get_option && p->set_feature_enabled && p->set_option_text;
}

// Works as all or nothing: it reads every feature first, then disables them one by one, and turns
// the changed ones back on if a call fails.
void mod_disable_all(LauncherModel* m) {
    if (!m || !m->mod_provider) return;
    const LauncherModProvider* p = m->mod_provider;
    if (!p->feature_count || !p->get_feature || !p->set_feature_enabled) return;
    const char* done = launcher_text("All mod features disabled. Changes apply on PLAY.");
    const int n = mod_feature_total(p);
    // Also keeps a negative count from becoming a huge size in the vector below.
    if (n <= 0) {
        mod_status_set(m, done);
        return;
    }
    // Sized once and never grown, because `changed` keeps pointers into it for the rollback.
    std::vector<VarnLauncherCModFeature> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A failed read stops here, before anything has been changed.
        if (!mod_read_feature(p, i, &all[size_t(i)])) {
            mod_failure_report(m);
            return;
        }
    }
    std::vector<const VarnLauncherCModFeature*> changed;
    for (const VarnLauncherCModFeature& f : all) {
        // Features already off are skipped, so the rollback cannot enable one the user had
        // disabled. Suppressed ones keep their state.
        if (!f.enabled || launcher_mod_feature_suppressed(p, &f)) continue;
        if (p->set_feature_enabled(p->user, f.package_id, f.feature_id, 0)) {
            changed.push_back(&f);
            continue;
        }
        // The error text is copied before the rollback, since those further provider calls could
        // replace it.
        char saved[256] = {};
        const char* e = p->last_error ? p->last_error(p->user) : nullptr;
        if (e && *e) mod_copy_cut(saved, sizeof saved, e);
        // Undoes the changes newest first. If A and B were disabled and C failed, B is enabled
        // again, then A.
        for (auto it = changed.rbegin(); it != changed.rend(); ++it)
            p->set_feature_enabled(p->user, (*it)->package_id, (*it)->feature_id, 1);
        if (saved[0])
            mod_status_set(m, saved);
        else
            mod_failure_report(m);
        return;
    }
    mod_status_set(m, done);
}

void draw_mod_install_button(LauncherModel* m) {
    if (!m || !m->mod_provider) return;
    const LauncherModProvider* p = m->mod_provider;
    // The extension and filter label are provider data words: read them
    // bounded, they are not NUL-checked anywhere else.
    char ext[256];
    mod_copy_cut(ext, sizeof ext, p->package_extension);
    // A missing extension gets a default, so the label and the pattern below are never left bare.
    if (!ext[0]) mod_copy_cut(ext, sizeof ext, ".vedude");
    char filter[256];
    mod_copy_cut(filter, sizeof filter, p->package_filter_label);
    if (!filter[0]) mod_copy_cut(filter, sizeof filter, "PSXVarn mod package (.vedude)");
    char label[96], pattern[64];
    // With ".vedude" the label reads "Install .vedude" and the pattern is "*.vedude". Longer
    // provider text is cut to fit each buffer.
    mod_copy_cut(label, sizeof label, (std::string("Install ") + ext).c_str());
    mod_copy_cut(pattern, sizeof pattern, (std::string("*") + ext).c_str());
    ImGui::PushID("mod_install");
    const bool clicked = ImGui::Button(label);
    ImGui::PopID();
    if (!clicked) return;
    // The callback holds plain pointers to the model and provider, so both must outlive the pick.
    // A null path is a cancelled pick and leaves the status alone.
    launcher_pick_file(m, launcher_text("Install Mod Package"), {pattern}, filter, [m, p](const char* path) {
        if (!path) return;
        // A provider without an install callback is reported the same way as a failed install.
        if (p->install_package && p->install_package(p->user, path))
            mod_status_set(m, launcher_text("Package installed. Changes apply when you press PLAY."));
        else
            mod_failure_report(m);
    });
}
