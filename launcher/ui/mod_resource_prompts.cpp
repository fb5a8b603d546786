// Asking for the outside files and folders a mod feature needs: one picker
// per resource, and the walk through the required ones still missing when
// a feature is switched on. Pickers may answer before they return or in a
// later frame, so everything a completion needs is copied into it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/page_shared.h"

namespace {

// Split at every comma; empty pieces go, nothing is trimmed.
std::vector<std::string> split_patterns(const std::string& text) {
    // "*.bin,,*.cue" gives two patterns; in "*.bin, *.cue" the second keeps its leading space.
    std::vector<std::string> out;
    size_t from = 0;
    // `from` ends one past the size, so the last piece is taken without a comma after it, and an
    // empty text gives an empty list.
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        if (comma > from) out.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

// The match is exact and case-sensitive; any other kind, an empty one included, gets the file
// picker.
bool is_folder_kind(const std::string& kind) { return kind == "directory" || kind == "folder"; }

}  // namespace

// Without a model, provider or pick_resource slot it returns and `done` is never called. Otherwise
// `done` gets a null path on cancel, or the chosen path with the provider's verdict.
void pick_mod_feature_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                               const VarnLauncherCModResource& resource,
                               std::function<void(const char* path, bool ok)> done) {
    if (!m || !m->mod_provider || !m->mod_provider->pick_resource) return;
    const LauncherModProvider* p = m->mod_provider;
    // Owned copies, since the caller's ids and `resource` may be gone when the picker answers. The
    // model and provider are captured as pointers and must outlive the picker.
    const std::string package = package_id ? package_id : "", feature = feature_id ? feature_id : "";
    const std::string id = mod_field(resource.resource_id), label = mod_field(resource.label);
    const std::string filter = mod_field(resource.file_description);
    auto completion = [m, p, package, feature, id, label, done = std::move(done)](const char* path) {
        if (!path) {
            // The status line is left alone on cancel, so the caller can word its own message.
            if (done) done(nullptr, false);
            return;
        }
        const int ok = p->pick_resource(p->user, package.c_str(), feature.c_str(), id.c_str(), path);
        if (ok) {
            char status[256];
            std::snprintf(status, sizeof status, "%s verified. Changes apply on PLAY.", label.c_str());
            mod_status_set(m, status);
        } else {
            mod_failure_report(m);
        }
        // Runs after the status is set, so a status that `done` writes replaces it.
        if (done) done(path, ok != 0);
    };
    if (is_folder_kind(mod_field(resource.format))) {
        // The completion holds its own copy of `label`, so moving it away leaves this title
        // intact.
        launcher_pick_folder(m, label.c_str(), std::move(completion));
    } else {
        launcher_pick_file(m, label.c_str(), split_patterns(mod_field(resource.file_patterns)),
                           filter.empty() ? nullptr : filter.c_str(), std::move(completion));
    }
}

// Opens at most one picker per call, and its completion carries on from the next index. If
// resources 0 and 2 are missing, the first call opens 0, and success restarts at 1, which is
// passed over, and opens 2. A picker that answers at once makes this recurse, no deeper than the
// 64 items mod_item_count allows.
void prompt_missing_mod_resources(LauncherModel* m, const std::string& package_id, const std::string& feature_id,
                                  int start) {
    if (!m || !m->mod_provider) return;
    const LauncherModProvider* p = m->mod_provider;
    if (!p->resource_count || !p->get_resource || !p->pick_resource) return;
    const int count = mod_item_count(p->resource_count(p->user, package_id.c_str(), feature_id.c_str()));
    VarnLauncherCModResource r;
    for (int i = start < 0 ? 0 : start; i < count; ++i) {
        // A record that fails to read is passed over and does not end the walk.
        if (!mod_read_resource(p, package_id.c_str(), feature_id.c_str(), i, &r)) continue;
        if (!r.required || r.path[0]) continue;
        const std::string label = r.label;
        pick_mod_feature_resource(m, package_id.c_str(), feature_id.c_str(), r,
                                  [m, package_id, feature_id, i, label](const char* path, bool ok) {
                                      // Success goes on to the next resource, and a cancel stops
                                      // with a hint. A path the provider refused also stops,
                                      // keeping the failure text already in the status line.
                                      if (ok) {
                                          prompt_missing_mod_resources(m, package_id, feature_id, i + 1);
                                      } else if (!path) {
                                          char status[256];
                                          std::snprintf(status, sizeof status,
                                                        "%s not selected. Select it under Files before PLAY.",
                                                        label.c_str());
                                          mod_status_set(m, status);
                                      }
                                  });
        // Without this return the loop would open a picker for every missing resource at once.
        return;
    }
}
