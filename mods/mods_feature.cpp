// Feature state, option values and resource paths.
#include "mods/mods_feature.h"

#include <cstdio>
#include <cstring>

#include "cpu/coverage.h"
#include "mods/mods_toml.h"

// Answers whether a feature is on, what value an option has and which file a resource uses, by
// combining catalog manifests with the choices stored in the runtime. The three flat getters start
// with find_feature, which takes the package's selected manifest, then read through the exported
// helpers. All share one runtime, and even a getter can change it, by adding a state or storing a
// shared path.
ModPackageState& mods_package_state(ModRuntime& rt, const PackageManifest& m) {
    ModPackageState& ps = rt.package_states[m.id];
    if (ps.selected_version.empty()) ps.selected_version = m.version;
    return ps;
}

ModFeatureState& mods_feature_state(ModRuntime& rt, const PackageManifest& m, const std::string& feature_id) {
    return mods_package_state(rt, m).features[feature_id];
}

// The engine-owned coverage package hands its stored state to the coverage
// capture, whose own switches (command line, configuration, environment)
// may override it; their decision is the answer.
static bool coverage_feature_verdict(bool stored) {
    // The stored state has to go in before the question is asked, or the answer would rest on what
    // an earlier call handed over.
    coverage_set_feature_enabled(stored ? 1 : 0);
    return coverage_enabled() != 0;
}

bool mods_effective_enabled(ModRuntime& rt, const PackageManifest& m, const ModFeature& f) {
    ModFeatureState& st = mods_feature_state(rt, m, f.id);
    // Until an edit sets it, every read takes the default again.
    if (!st.set_by_user) st.enabled = f.default_enabled ? 1 : 0;
    const bool enabled = st.enabled != 0;
    // The verdict is returned but not written back, so st.enabled keeps the stored choice even
    // when a coverage switch overrides it.
    return m.engine_owned ? coverage_feature_verdict(enabled) : enabled;
}

std::string mods_option_current_value(const ModFeatureState& st, const ModOption& o) {
    auto it = st.option_values.find(o.id);
    return it == st.option_values.end() ? o.default_value : it->second;
}

std::string mods_resolve_resource_path(ModRuntime& rt, const PackageManifest& m, const ModFeature& f,
                                       const ModResource& r) {
    if (r.shared_key.empty()) {
        const ModFeatureState& st = mods_feature_state(rt, m, f.id);
        auto it = st.resource_paths.find(r.id);
        return it == st.resource_paths.end() ? std::string() : it->second;
    }
    auto shared = rt.shared_resource_paths.find(r.shared_key);
    // An entry for the key ends the search even if its path is empty; the scan runs only when the
    // key has no entry.
    if (shared != rt.shared_resource_paths.end()) return shared->second;
    for (auto& [package_id, versions] : rt.catalog) {
        (void)versions;
        const PackageManifest* sel = mods_selected_manifest(rt, package_id);
        if (!sel) continue;
        for (const ModResource& other : sel->resources) {
            if (other.shared_key != r.shared_key) continue;
            const ModFeatureState& st = mods_feature_state(rt, *sel, other.feature);
            auto it = st.resource_paths.find(other.id);
            if (it != st.resource_paths.end() && !it->second.empty()) {
                // Remembering the hit pins the path for this key: later calls stop at the lookup
                // above and no longer depend on catalog order or selected versions.
                rt.shared_resource_paths[r.shared_key] = it->second;
                return it->second;
            }
        }
    }
    return std::string();
}

int mods_validate_option_value(const ModOption& o, const std::string& value, std::string* message) {
    const char* suffix = nullptr;
    if (o.type == MOD_OPTION_BOOLEAN) {
        if (value != "true" && value != "false") suffix = " must be true or false";
    } else if (o.type == MOD_OPTION_CHOICE) {
        // The failure text is set first and cleared by a match, so an option without choices
        // refuses every value.
        suffix = " has an unknown choice";
        for (const ModChoice& c : o.choices)
            if (c.value == value) suffix = nullptr;
    } else {
        int64_t n = 0;
        // Steps count from min, not from zero: with min 10, max 20 and step 5, 15 passes (5 % 5 is
        // 0) and 12 fails (2 % 5 is 2). Testing step > 0 here keeps the remainder below from
        // dividing by zero.
        bool ok = toml_read_integer(value, &n) && o.min <= n && n <= o.max && o.step > 0;
        // With min <= n the unsigned difference is exact even when min and
        // max sit at opposite ends of the 64-bit range.
        ok = ok && (uint64_t(n) - uint64_t(o.min)) % uint64_t(o.step) == 0;
        if (!ok) suffix = " is outside its allowed range";
    }
    if (!suffix) return 1;
    if (message) *message = o.label + suffix;
    return 0;
}

namespace {

// A set feature implies a set manifest, so callers test feature alone before using both.
struct Lookup {
    PackageManifest* manifest = nullptr;
    const ModFeature* feature = nullptr;
};

Lookup find_feature(ModRuntime& rt, const char* package_id, const char* feature_id) {
    Lookup l;
    if (!rt.initialised || !package_id || !feature_id) return l;
    l.manifest = mods_selected_manifest(rt, package_id);
    if (l.manifest) l.feature = manifest_find_feature(*l.manifest, feature_id);
    return l;
}

}  // namespace

int mods_feature_enabled(const char* package_id, const char* feature_id) {
    ModRuntime& rt = mods_runtime();
    const Lookup l = find_feature(rt, package_id, feature_id);
    if (!l.feature) return 0;
    return mods_effective_enabled(rt, *l.manifest, *l.feature) ? 1 : 0;
}

int mods_option_value(const char* package_id, const char* feature_id, const char* option_id, char* buffer,
                      size_t size) {
    ModRuntime& rt = mods_runtime();
    if (!option_id || !buffer || size == 0) return 0;
    const Lookup l = find_feature(rt, package_id, feature_id);
    if (!l.feature) return 0;
    for (const ModOption& o : l.manifest->options) {
        if (o.feature != l.feature->id || o.id != option_id) continue;
        const std::string v = mods_option_current_value(mods_feature_state(rt, *l.manifest, l.feature->id), o);
        // A value that does not fit is cut and still reported as found: "false" in a buffer of 4
        // arrives as "fal".
        std::snprintf(buffer, size, "%s", v.c_str());
        return 1;
    }
    return 0;
}

int mods_resource_path(const char* package_id, const char* feature_id, const char* resource_id, char* buffer,
                       size_t size) {
    if (buffer && size) buffer[0] = 0;
    ModRuntime& rt = mods_runtime();
    if (!resource_id || !buffer || size == 0) return 0;
    const Lookup l = find_feature(rt, package_id, feature_id);
    if (!l.feature) return 0;
    for (const ModResource& r : l.manifest->resources) {
        if (r.feature != l.feature->id || r.id != resource_id) continue;
        const std::string path = mods_resolve_resource_path(rt, *l.manifest, *l.feature, r);
        // A path is refused rather than cut, since a shortened one could name a different file; a
        // buffer of 8 holds at most 7 bytes plus the terminator.
        if (path.empty() || path.size() >= size) return 0;
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        return 1;
    }
    return 0;
}
