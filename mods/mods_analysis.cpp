// Conflict analysis: targets, required resources and trusted plugins of the
// enabled features.
#include "mods/mods_analysis.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "mods/mods_feature.h"
#include "mods/mods_plugin.h"

namespace {

// Game id and ROM digest must agree within the same target entry; a manifest with no targets
// matches nothing.
bool target_matches(const ModRuntime& rt, const PackageManifest& m) {
    for (const ModTarget& t : m.targets)
        if (t.game_id == rt.target_game_id && t.rom_sha256 == rt.target_rom_sha256) return true;
    return false;
}

// The first package and feature are the side the row belongs to, the other pair its rival, empty
// when there is none. Clearing ok here keeps it in step with the list: it is false exactly when
// conflicts has a row.
void add(ModAnalysis& a, const std::string& package, const std::string& feature, std::string subject,
         std::string message, const std::string& other_package = {}, const std::string& other_feature = {}) {
    a.conflicts.push_back(ModConflict{package, feature, other_package, other_feature, std::move(subject),
                                      std::move(message)});
    a.ok = false;
}

// The required resources of one manifest ordered by feature id, in manifest
// order within each feature: a feature finds its own with one search
// instead of a pass over every resource.
struct RequiredIndex {
    // These point into the manifest's own resource vector, so the index must not outlive the
    // manifest or a change to that vector.
    std::vector<const ModResource*> rows;
    explicit RequiredIndex(const PackageManifest& m) {
        rows.reserve(m.resources.size());
        for (const ModResource& r : m.resources)
            if (r.required) rows.push_back(&r);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ModResource* a, const ModResource* b) { return a->feature < b->feature; });
    }
    // Gives the feature's rows as a half-open pair of pointers. With rows for features a, b, b, c,
    // asking for b puts lo at 1 and walks hi to 3; an unknown feature leaves hi at lo, an empty
    // range.
    std::pair<const ModResource* const*, const ModResource* const*> of(std::string_view feature) const {
        auto lo = std::lower_bound(rows.begin(), rows.end(), feature,
                                   [](const ModResource* r, std::string_view f) { return r->feature < f; });
        auto hi = lo;
        while (hi != rows.end() && (*hi)->feature == feature) ++hi;
        return {rows.data() + (lo - rows.begin()), rows.data() + (hi - rows.begin())};
    }
};

}  // namespace

ModAnalysis mods_analyse_conflicts(ModRuntime& rt) {
    ModAnalysis a;
    std::map<std::string, ModPluginBinding> claims;   // by plugin id: ascending order for free
    for (auto& [package_id, versions] : rt.catalog) {
        (void)versions;
        PackageManifest* m = mods_selected_manifest(rt, package_id);
        if (!m) continue;
        const RequiredIndex required(*m);
        for (const ModFeature& f : m->features) {
            if (!mods_effective_enabled(rt, *m, f)) continue;
            // A feature for another ROM gets this one row and no more: its resources are not
            // checked, and it claims no plugin, so it cannot become a rival below.
            if (!target_matches(rt, *m)) {
                add(a, m->id, f.id, "target:" + rt.target_game_id,
                    "This feature does not support the selected stock ROM.");
                continue;
            }
            for (auto [it, end] = required.of(f.id); it != end; ++it) {
                const ModResource& r = **it;
                const std::string path = mods_resolve_resource_path(rt, *m, f, r);
                std::string status;
                if (!mods_resource_status(r, path, &status)) add(a, m->id, f.id, "resource:" + r.id, status);
            }
            for (const std::string& plugin : f.plugin_ids) {
                const TrustedPluginEntry* e = mods_find_trusted_plugin(plugin);
                // Such a plugin never enters claims, so no binding carries a null entry.
                if (!e || !e->entry) {
                    add(a, m->id, f.id, "plugin:" + plugin, "The executable does not provide this trusted plugin.");
                    continue;
                }
                auto held = claims.find(plugin);
                if (held == claims.end()) {
                    // The first claimant in catalog order, then manifest order, keeps the binding;
                    // later ones only add conflicts.
                    claims.emplace(plugin, ModPluginBinding{plugin, m->id, f.id, e->entry});
                    continue;
                }
                const ModPluginBinding& first = held->second;
                // A feature may list one plugin twice: that is no rivalry.
                if (first.package_id == m->id && first.feature_id == f.id) continue;
                const char* text = "Two enabled features claim the same trusted plugin.";
                // Each rivalry is reported from both sides, always against the first holder. If A,
                // B and C claim one plugin, B and C add two rows each, four in all, and none pairs
                // B with C.
                add(a, m->id, f.id, "plugin:" + plugin, text, first.package_id, first.feature_id);
                add(a, first.package_id, first.feature_id, "plugin:" + plugin, text, m->id, f.id);
            }
        }
    }
    // Bindings are handed over even when conflicts were found, so read them together with ok.
    for (auto& [id, binding] : claims) a.bindings.push_back(std::move(binding));
    return a;
}
