// Edits of the user's choices, version removal and the stash's return.
#include "mods/mods_edit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cpu/coverage.h"
#include "mods/mods_analysis.h"
#include "mods/mods_catalog.h"
#include "mods/mods_feature.h"
#include "mods/mods_fs.h"
#include "mods/mods_lookup.h"
#include "mods/mods_toml.h"

namespace {

void store_enabled(ModRuntime& rt, const PackageManifest& m, const ModFeature& f, bool on) {
    ModFeatureState& st = mods_feature_state(rt, m, f.id);
    st.enabled = on ? 1 : 0;
    // Also set when mods_disable_plugin_rivals does the switching, so a rival turned off that way
    // is marked like a direct choice.
    st.set_by_user = 1;
    // The capture learns of the switch at once, not at the next read.
    if (m.engine_owned) coverage_set_feature_enabled(on ? 1 : 0);
}

// The common end of a successful edit: the analysis is redone on the new choices and an older
// error text is cleared. It does not write the state file itself.
int done(ModRuntime& rt) {
    mods_refresh_analysis_of(rt);
    rt.last_error.clear();
    return 1;
}

int refuse(ModRuntime& rt, const char* text) {
    rt.last_error = text;
    return 0;
}

// A single path component: not empty, not "." or "..", no separator.
bool one_component(const char* s) {
    // Null fails as well, so this doubles as the null check in mods_remove_version. There the text
    // becomes part of a path to delete: a version of ".." would name the packages folder itself.
    if (!s || !*s || std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) return false;
    return !std::strchr(s, '/') && !std::strchr(s, '\\');
}

}  // namespace

// Switches off the other enabled features, in the same package or another, that share at least one
// plugin with f, so that f does not meet them as rivals in the next analysis. The caller redoes
// that analysis.
void mods_disable_plugin_rivals(ModRuntime& rt, const PackageManifest& m, const ModFeature& f) {
    if (f.plugin_ids.empty()) return;
    for (auto& [package_id, versions] : rt.catalog) {
        (void)versions;
        PackageManifest* other = mods_selected_manifest(rt, package_id);
        if (!other) continue;
        for (const ModFeature& g : other->features) {
            // Both ids are compared, because two packages may use the same feature id.
            if (other->id == m.id && g.id == f.id) continue;
            bool shares = false;
            for (const std::string& p : g.plugin_ids)
                for (const std::string& q : f.plugin_ids) shares = shares || p == q;
            // A feature that is already off is not stored again, so it does not gain the
            // set_by_user mark.
            if (shares && mods_effective_enabled(rt, *other, g)) store_enabled(rt, *other, g, false);
        }
    }
}

int mods_set_feature_enabled(void*, const char* package_id, const char* feature_id, int enabled) {
    ModRuntime& rt = mods_runtime();
    const ModLookup x = mods_lookup_feature(rt, package_id, feature_id);
    if (!x.feature) return 0;
    store_enabled(rt, *x.manifest, *x.feature, enabled != 0);
    if (enabled) mods_disable_plugin_rivals(rt, *x.manifest, *x.feature);
    return done(rt);
}

int mods_set_package_enabled(void*, const char* package_id, int enabled) {
    ModRuntime& rt = mods_runtime();
    if (!package_id) return 0;
    PackageManifest* m = mods_selected_manifest(rt, package_id);
    if (!m) return 0;
    // Features are handled in manifest order, and each one enabled turns its rivals off. If two
    // features of this package share a plugin, the first goes on, the second goes on and switches
    // the first off: the later one stays.
    for (const ModFeature& f : m->features) {
        store_enabled(rt, *m, f, enabled != 0);
        if (enabled) mods_disable_plugin_rivals(rt, *m, f);
    }
    return done(rt);
}

int mods_set_option(void*, const char* package_id, const char* feature_id, const char* option_id,
                    const char* value) {
    ModRuntime& rt = mods_runtime();
    const ModLookup x = mods_lookup_feature(rt, package_id, feature_id);
    if (!x.feature || !option_id || !value) return 0;
    const ModOption* o = mods_lookup_option(*x.manifest, x.feature->id, option_id);
    if (!o) return 0;
    std::string message;
    // A refused value leaves the stored one as it was and puts the validator's message in
    // last_error.
    if (!mods_validate_option_value(*o, value, &message)) {
        rt.last_error = message;
        return 0;
    }
    // An integer's blanks would travel into the netplay set text, where
    // two equal settings would then compare different.
    const std::string stored = o->type == MOD_OPTION_INTEGER ? mods_trim(value) : std::string(value);
    mods_feature_state(rt, *x.manifest, x.feature->id).option_values[o->id] = stored;
    return done(rt);
}

int mods_select_version(void*, const char* package_id, const char* version) {
    ModRuntime& rt = mods_runtime();
    if (!package_id || !version) return refuse(rt, "Unknown package version.");
    auto pkg = rt.catalog.find(package_id);
    if (pkg == rt.catalog.end() || !pkg->second.count(version)) return refuse(rt, "Unknown package version.");
    // Only the selection is written; the feature states stored for the package remain.
    rt.package_states[package_id].selected_version = version;
    return done(rt);
}

int mods_remove_version(void*, const char* package_id, const char* version) {
    ModRuntime& rt = mods_runtime();
    if (package_id) {
        if (PackageManifest* m = mods_selected_manifest(rt, package_id)) {
            if (m->engine_owned) return 0;
            // Enabled features block removal of the selected version only; another installed
            // version can go while they stay on.
            if (version && m->version == version) {
                for (const ModFeature& f : m->features)
                    if (mods_effective_enabled(rt, *m, f))
                        return refuse(rt, "Disable this package's features before removing it.");
            }
        }
    }
    if (!one_component(package_id) || !one_component(version)) return refuse(rt, "Cannot remove package version.");
    const std::string root = rt.root.empty() ? "." : rt.root;
    const std::string dir = root + "/packages/" + package_id + "/" + version;
    struct stat st;
    // lstat does not follow links, so a version folder that is itself a link is refused and not
    // moved.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return refuse(rt, "Cannot remove package version.");
    // Out of the catalog's sight in one step, then deleted: a crash half
    // way leaves no half package that would fail every later scan.
    const std::string gone = root + "/.removing-" + mods_fs_ticks();
    if (rename(dir.c_str(), gone.c_str()) != 0) return refuse(rt, "Cannot remove package version.");
    mods_fs_sync_dir(mods_fs_parent(dir));
    const bool removed = mods_fs_remove_all(gone);
    // Done before the result is tested: the folder has left its place even if deleting it failed,
    // so the cached values no longer apply.
    mods_forget_package_caches(rt, package_id, version);
    if (!removed) return refuse(rt, "Cannot remove package version.");
    std::string error;
    // The rescan clears the catalog and with it every manifest, which is why the pointer used
    // above ends with its own block.
    if (!mods_scan_catalog(rt, &error)) {
        rt.last_error = error;
        return 0;
    }
    return done(rt);
}

int mods_set_resource_path(void*, const char* package_id, const char* feature_id, const char* resource_id,
                           const char* path) {
    ModRuntime& rt = mods_runtime();
    const ModLookup x = mods_lookup_feature(rt, package_id, feature_id);
    if (!x.feature || !resource_id || !path) return 0;
    const ModResource* r = mods_lookup_resource(*x.manifest, x.feature->id, resource_id);
    if (!r) return 0;
    // A path under a shared key is stored once for the whole runtime, any other with this one
    // feature. The file is not checked here; the analysis in done reports it if the feature is
    // enabled and needs it.
    if (!r->shared_key.empty()) rt.shared_resource_paths[r->shared_key] = path;
    else mods_feature_state(rt, *x.manifest, x.feature->id).resource_paths[r->id] = path;
    return done(rt);
}

// Counts features, not resources, and includes features that are switched off. The buffer receives
// their ids separated by commas.
int mods_missing_resources(const char* package_id, char* buffer, size_t size) {
    ModRuntime& rt = mods_runtime();
    if (buffer && size) buffer[0] = 0;
    if (!package_id) return 0;
    PackageManifest* m = mods_selected_manifest(rt, package_id);
    if (!m) return 0;
    int count = 0;
    size_t used = 0;
    for (const ModFeature& f : m->features) {
        for (const ModResource& r : m->resources) {
            if (r.feature != f.id || !r.required) continue;
            if (mods_resource_status(r, mods_resolve_resource_path(rt, *m, f, r), nullptr)) continue;
            ++count;
            const size_t need = f.id.size() + (used ? 1 : 0);
            // An id goes in whole or not at all, while the count still rises. For "video" and
            // "audio", 12 bytes hold "video,audio" (5 + 6 + 1); with 11 only "video" is written,
            // but the result is 2.
            if (buffer && size && used + need + 1 <= size) {
                if (used) buffer[used++] = ',';
                std::memcpy(buffer + used, f.id.data(), f.id.size());
                used += f.id.size();
                buffer[used] = 0;
            }
            // One missing resource is enough; going on would count and list the feature again.
            break;
        }
    }
    return count;
}

void mods_restore_state() {
    ModRuntime& rt = mods_runtime();
    if (!rt.stash_held) return;
    // Option values set since the stash are carried into it, while enabled flags, selected
    // versions and the features' own resource paths return to their stashed values. A feature
    // stashed as on with speed 1, then turned off and set to 3, comes back on with 3.
    for (const auto& [pid, ps] : rt.package_states)
        for (const auto& [fid, fst] : ps.features) rt.stash[pid].features[fid].option_values = fst.option_values;
    rt.package_states = std::move(rt.stash);
    rt.stash.clear();
    rt.stash_held = false;
    // The launch results and the allowlist belonged to the states just dropped, so they are reset
    // with them. The analysis comes last, to see the restored choices.
    rt.launch_ok = true;
    rt.launch_conflicts.clear();
    rt.active_bindings.clear();
    rt.cosmetic_allowlist.clear();
    mods_refresh_analysis_of(rt);
}
