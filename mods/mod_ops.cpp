// The operations table and its read-side queries.
#include "mods/mod_ops.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cpu/coverage.h"
#include "mods/mods_analysis.h"
#include "mods/mods_catalog.h"
#include "mods/mods_edit.h"
#include "mods/mods_feature.h"
#include "mods/mods_install.h"
#include "mods/mods_lookup.h"

namespace {

// Copies text into a fixed record field, cutting it to N - 1 bytes and always terminating it. N
// comes from the array reference, so a plain pointer does not compile here and the width cannot be
// mistyped.
template <size_t N>
void put(char (&field)[N], const std::string& text) {
    // The text goes through "%s" rather than serving as the format, so a percent sign in a
    // manifest's name or description is copied literally.
    std::snprintf(field, N, "%s", text.c_str());
}

// A null feature_id matches a conflict on any feature of the package, which gives the
// package-level answer; otherwise both ids must match. It reads the last analysis in rt.conflicts,
// not launch_conflicts.
bool has_conflict(const ModRuntime& rt, const std::string& package_id, const std::string* feature_id) {
    for (const ModConflict& c : rt.conflicts)
        if (c.package_id == package_id && (!feature_id || c.feature_id == *feature_id)) return true;
    return false;
}

// Whether coverage capture is on, as the engine-owned feature decides it.
bool capturing(ModRuntime& rt) {
    // Only the engine package's first feature decides; a missing manifest or an empty feature list
    // counts as not capturing.
    PackageManifest* m = mods_selected_manifest(rt, MOD_ENGINE_PACKAGE_ID);
    return m && !m->features.empty() && mods_effective_enabled(rt, *m, m->features[0]);
}

// Calls `fn` with each catalog package's selected manifest, in package id
// order, until it answers false. The catalog and the states are maps with
// the same key order, so one pass through both finds every package's state:
// the selection rule of mods_selected_manifest without a lookup per package
// (the pages ask for every feature in every frame).
template <typename Fn>
void each_selected(ModRuntime& rt, Fn fn) {
    // This iterator is never rewound: package ids ascend, so a state key below the current id
    // cannot match a later one. With catalog ids a, c and states a, b, c, the step to c passes
    // over b once.
    auto st = rt.package_states.begin();
    for (auto& [id, versions] : rt.catalog) {
        // A package without versions is skipped, which also keeps the rbegin() below from
        // dereferencing an empty map.
        if (versions.empty()) continue;
        while (st != rt.package_states.end() && st->first < id) ++st;
        PackageManifest* m = nullptr;
        // An empty selected_version means no choice was made, and a chosen version that is no
        // longer installed is not found; in both cases m stays null.
        if (st != rt.package_states.end() && st->first == id && !st->second.selected_version.empty()) {
            auto v = versions.find(st->second.selected_version);
            if (v != versions.end()) m = &v->second;
        }
        // The fallback is the last key in byte order, not the highest number: between "1.10.0" and
        // "1.9.0" it takes "1.9.0", since '9' sorts after '1'.
        if (!fn(m ? *m : versions.rbegin()->second)) return;
    }
}

// Builds the package list that both mods_package_count and mods_package_info index, so their
// positions agree. The pointers refer to manifests inside rt.catalog and must not outlive a change
// to it.
std::vector<PackageManifest*> listed_packages(ModRuntime& rt) {
    std::vector<PackageManifest*> out;
    // The engine-owned package is listed when coverage is exposed, and also while capture is on,
    // so a running capture stays visible. This is settled once, before the walk.
    const bool show_engine = coverage_mod_exposed() != 0 || capturing(rt);
    each_selected(rt, [&](PackageManifest& m) {
        if (!m.engine_owned || show_engine) out.push_back(&m);
        return true;
    });
    return out;
}

// The feature at `index` of the feature list (every selected manifest's
// features, in package order), or false.
bool feature_at(ModRuntime& rt, int index, PackageManifest** manifest, const ModFeature** feature) {
    // Rejecting negatives first keeps the cast to size_t from producing a huge index. On failure
    // the two output pointers are left untouched.
    if (index < 0) return false;
    size_t left = size_t(index);
    bool found = false;
    each_selected(rt, [&](PackageManifest& m) {
        if (left < m.features.size()) {
            *manifest = &m;
            *feature = &m.features[left];
            found = true;
            return false;
        }
        // Reached only when left is at least the feature count, so the unsigned subtraction cannot
        // wrap. With packages of 2, 0 and 3 features, index 3 becomes 1, stays 1, and lands on the
        // third package's features[1].
        left -= m.features.size();
        return true;
    });
    return found;
}

// Options sit in one flat list per manifest and name their feature by id, so counting means
// scanning the whole list.
int options_of(const PackageManifest& m, const std::string& feature_id) {
    int n = 0;
    for (const ModOption& o : m.options) n += o.feature == feature_id ? 1 : 0;
    return n;
}

// Returns the index-th item that satisfies pred, or null when there are too few. The pointer
// refers into the given vector.
template <typename T, typename Pred>
const T* nth(const std::vector<T>& items, int index, Pred pred) {
    if (index < 0) return nullptr;
    int seen = 0;
    for (const T& item : items) {
        if (!pred(item)) continue;
        // Only accepted items advance the count. For items of features A, B, A with a predicate
        // for A, index 1 yields the third item.
        if (seen++ == index) return &item;
    }
    return nullptr;
}

int set_option_text(void* user, const char* package_id, const char* feature_id, const char* option_id,
                    const char* value) {
    return mods_set_option(user, package_id, feature_id, option_id, value);
}

// Gives the exclusive upper bound for the index that get_failed_package accepts.
int failed_package_count(void*) { return int(mods_runtime().failed_packages.size()); }

// The 900-byte record: the manifest's path at offset 4 (160 bytes), the
// reason at offset 164 (736 bytes), both terminated, the rest zero.
int get_failed_package(void*, int index, VarnLauncherCModFailedPackage* out) {
    const ModRuntime& rt = mods_runtime();
    if (!out || index < 0 || size_t(index) >= rt.failed_packages.size()) return 0;
    // The record type is only declared, never defined, so its fields are reached by byte offset
    // and its size is written out instead of taken with sizeof.
    char* rec = reinterpret_cast<char*>(out);
    std::memset(rec, 0, 900);
    const ModFailedPackage& f = rt.failed_packages[size_t(index)];
    // The two widths meet exactly: 4 + 160 = 164 and 164 + 736 = 900. Changing one without the
    // other would overlap the texts or run past the record.
    copy_error_text(rec + 4, 160, f.path.c_str());
    copy_error_text(rec + 164, 736, f.message.c_str());
    return 1;
}

// Initialised by position, so the entries must follow LauncherModProvider's order. Several slots
// share a signature, such as remove_package and select_package_version, and swapping those would
// still compile. The null function slots are operations this table does not offer.
const ModOps k_ops = {
    nullptr,
    mods_package_count,
    mods_package_info,
    mods_unsupported_a,
    mods_unsupported_b,
    mods_version_count,
    mods_version_info,
    mods_install_archive_op,
    mods_remove_version,
    mods_set_package_enabled,
    mods_select_version,
    mods_set_package_option,
    mods_launch_gate,
    mods_last_error,
    mods_feature_count,
    mods_feature_info,
    mods_option_info,
    mods_choice_info,
    mods_set_feature_enabled,
    set_option_text,
    mods_conflict_count,
    mods_conflict_info,
    ".snesmod",
    "Orvik mod package (.snesmod)",
    nullptr,
    mods_resource_count,
    mods_resource_info,
    mods_set_resource_path,
    failed_package_count,
    get_failed_package,
    0,
    0,
    nullptr,
    nullptr,
};

}  // namespace

const ModOps* mods_ops_table() { return &k_ops; }

// Hands out the same address as mods_ops_table, but only once the runtime is marked initialised.
const ModOps* mods_get_ops() { return mods_runtime().initialised ? &k_ops : nullptr; }

int mods_package_count(void*) { return int(listed_packages(mods_runtime()).size()); }

int mods_package_info(void*, int index, VarnLauncherCModPackage* out) {
    ModRuntime& rt = mods_runtime();
    // The list is rebuilt on each call, so an index from an earlier count holds only while the
    // catalog and the engine package's visibility are unchanged.
    const std::vector<PackageManifest*> list = listed_packages(rt);
    if (!out || index < 0 || size_t(index) >= list.size()) return 0;
    PackageManifest& m = *list[size_t(index)];
    // Clearing comes after the index check, so a call that returns 0 leaves the caller's record as
    // it was. It also zeroes the reserved bytes.
    std::memset(out, 0, sizeof *out);
    put(out->id, m.id);
    put(out->version, m.version);
    put(out->name, m.name);
    put(out->author, m.author);
    put(out->description, m.description);
    put(out->license, m.license);
    bool enabled = false;
    int options = 0;
    for (const ModFeature& f : m.features) {
        enabled = mods_effective_enabled(rt, m, f) || enabled;
        // Summing per feature leaves out options whose feature id matches none of the manifest's
        // features.
        options += options_of(m, f.id);
    }
    const bool attention = has_conflict(rt, m.id, nullptr);
    // A conflict outranks the enabled state in the text, so a package can read "Needs attention"
    // while its enabled field is still 1.
    put(out->status, attention ? "Needs attention" : enabled ? "Enabled" : "Installed");
    out->enabled = enabled ? 1 : 0;
    out->option_count = options;
    out->user_package = m.engine_owned ? 0 : 1;
    out->needs_attention = attention ? 1 : 0;
    return 1;
}

// Options belong to features here, so the package-level slots answer 0, just as an out-of-range
// index would.
int mods_unsupported_a(void*, const char*, int, VarnLauncherCModOption*) { return 0; }
int mods_unsupported_b(void*, const char*, const char*, int, VarnLauncherCModChoice*) { return 0; }

int mods_version_count(void*, const char* package_id) {
    if (!package_id) return 0;
    const ModRuntime& rt = mods_runtime();
    auto pkg = rt.catalog.find(package_id);
    return pkg == rt.catalog.end() ? 0 : int(pkg->second.size());
}

// Versions are numbered in the map's byte order, so index 0 is the least version text.
int mods_version_info(void*, const char* package_id, int index, VarnLauncherCModVersion* out) {
    ModRuntime& rt = mods_runtime();
    if (!package_id || !out || index < 0) return 0;
    auto pkg = rt.catalog.find(package_id);
    if (pkg == rt.catalog.end() || size_t(index) >= pkg->second.size()) return 0;
    auto v = pkg->second.begin();
    std::advance(v, index);
    // The selection may come from the fallback to the greatest version, so a version can be
    // reported as selected without the user having chosen one.
    PackageManifest* sel = mods_selected_manifest(rt, package_id);
    const bool selected = sel && sel->version == v->first;
    bool any_enabled = false;
    if (selected)
        for (const ModFeature& f : sel->features) any_enabled = mods_effective_enabled(rt, *sel, f) || any_enabled;
    std::memset(out, 0, sizeof *out);
    put(out->version, v->first);
    out->selected = selected ? 1 : 0;
    // Only the selected version with at least one enabled feature is reported as not removable; an
    // unselected version is always reported as removable.
    out->removable = !selected || !any_enabled ? 1 : 0;
    return 1;
}

int mods_set_package_option(void*, const char*, const char*, const char*) {
    // Leaves the reason in last_error, where mods_last_error picks it up after the 0.
    mods_runtime().last_error = "Package-level options are not used; edit the feature.";
    return 0;
}

// The pointer refers to the runtime's own string, so it is good only until last_error next
// changes; a caller that needs the text longer must copy it.
const char* mods_last_error(void*) { return mods_runtime().last_error.c_str(); }

// Walks the same sequence as feature_at, so each index below this count resolves. The engine-owned
// package's features are counted even when listed_packages leaves that package out.
int mods_feature_count(void*) {
    size_t n = 0;
    each_selected(mods_runtime(), [&](PackageManifest& m) {
        n += m.features.size();
        return true;
    });
    return int(n);
}

int mods_feature_info(void*, int index, VarnLauncherCModFeature* out) {
    ModRuntime& rt = mods_runtime();
    PackageManifest* mp = nullptr;
    const ModFeature* fp = nullptr;
    if (!out || !feature_at(rt, index, &mp, &fp)) return 0;
    PackageManifest& m = *mp;
    const ModFeature& f = *fp;
    std::memset(out, 0, sizeof *out);
    put(out->feature_id, f.id);
    put(out->package_id, m.id);
    put(out->package_version, m.version);
    put(out->package_name, m.name);
    put(out->feature_name, f.name);
    put(out->package_author, m.author);
    put(out->description, f.description);
    put(out->group, f.group);
    const bool enabled = mods_effective_enabled(rt, m, f);
    const bool attention = has_conflict(rt, m.id, &f.id);
    // The engine-owned feature shows its capture state and, in brackets, what decided it. A
    // conflict does not alter this text, though needs_attention is still set.
    if (m.engine_owned)
        put(out->status, std::string(enabled ? "Capturing" : "Disabled") + " (" + coverage_enable_source() + ")");
    else
        put(out->status, attention ? "Needs attention" : enabled ? "Enabled" : "Disabled");
    out->enabled = enabled ? 1 : 0;
    out->option_count = options_of(m, f.id);
    out->needs_attention = attention ? 1 : 0;
    out->work_in_progress = m.engine_owned && !coverage_mod_exposed() ? 1 : 0;
    return 1;
}

int mods_option_info(void*, const char* package_id, const char* feature_id, int index,
                     VarnLauncherCModOption* out) {
    ModRuntime& rt = mods_runtime();
    const ModLookup x = mods_lookup_feature(rt, package_id, feature_id);
    if (!x.feature || !out) return 0;
    // The index counts only this feature's options, matching the option_count that
    // mods_feature_info reports.
    const ModOption* o = nth(x.manifest->options, index, [&](const ModOption& e) { return e.feature == x.feature->id; });
    if (!o) return 0;
    std::memset(out, 0, sizeof *out);
    put(out->option_id, o->id);
    put(out->label, o->label);
    put(out->description, o->description);
    put(out->group, o->group);
    // The current value is worked out from the feature's stored state, while the default beside it
    // comes straight from the manifest.
    put(out->current_value, mods_option_current_value(mods_feature_state(rt, *x.manifest, x.feature->id), *o));
    put(out->default_value, o->default_value);
    out->type = o->type;
    out->min = o->min;
    out->max = o->max;
    out->step = o->step;
    out->choice_count = uint32_t(o->choices.size());
    return 1;
}

int mods_choice_info(void*, const char* package_id, const char* feature_id, const char* option_id, int index,
                     VarnLauncherCModChoice* out) {
    ModRuntime& rt = mods_runtime();
    const ModLookup x = mods_lookup_feature(rt, package_id, feature_id);
    if (!x.feature || !option_id || !out || index < 0) return 0;
    for (const ModOption& o : x.manifest->options) {
        // Both ids must match, because two features of one package may each have an option with
        // the same id.
        if (o.feature != x.feature->id || o.id != option_id) continue;
        // The first matching option settles the answer: an index past its choices returns 0
        // without trying later entries.
        if (size_t(index) >= o.choices.size()) return 0;
        std::memset(out, 0, sizeof *out);
        put(out->value, o.choices[size_t(index)].value);
        put(out->label, o.choices[size_t(index)].label);
        return 1;
    }
    return 0;
}

int mods_conflict_count(void*, const char* package_id, const char* feature_id) {
    // The ids are compared with std::string below, which requires a non-null C string, so null is
    // turned away first.
    if (!package_id || !feature_id) return 0;
    int n = 0;
    for (const ModConflict& c : mods_runtime().conflicts)
        n += c.package_id == package_id && c.feature_id == feature_id ? 1 : 0;
    return n;
}

int mods_conflict_info(void*, const char* package_id, const char* feature_id, int index,
                       VarnLauncherCModConflict* out) {
    if (!package_id || !feature_id || !out) return 0;
    // Uses the same test as mods_conflict_count, so indexes from 0 to that count minus 1 each find
    // a record; nth rejects a negative one.
    const ModConflict* c = nth(mods_runtime().conflicts, index, [&](const ModConflict& e) {
        return e.package_id == package_id && e.feature_id == feature_id;
    });
    if (!c) return 0;
    std::memset(out, 0, sizeof *out);
    out->kind = 2;
    put(out->subject, c->subject);
    put(out->message, c->message);
    put(out->other_package_id, c->other_package_id);
    put(out->other_feature_id, c->other_feature_id);
    return 1;
}

int mods_resource_count(void*, const char* package_id, const char* feature_id) {
    const ModLookup x = mods_lookup_feature(mods_runtime(), package_id, feature_id);
    if (!x.feature) return 0;
    int n = 0;
    // Counts required and optional resources alike; mods_resource_info tells them apart.
    for (const ModResource& r : x.manifest->resources) n += r.feature == x.feature->id ? 1 : 0;
    return n;
}

int mods_resource_info(void*, const char* package_id, const char* feature_id, int index,
                       VarnLauncherCModResource* out) {
    ModRuntime& rt = mods_runtime();
    const ModLookup x = mods_lookup_feature(rt, package_id, feature_id);
    if (!x.feature || !out) return 0;
    const ModResource* r = nth(x.manifest->resources, index, [&](const ModResource& e) { return e.feature == x.feature->id; });
    if (!r) return 0;
    // The path is resolved once and then used for both the check and the record, so status and ok
    // describe exactly the path shown.
    const std::string path = mods_resolve_resource_path(rt, *x.manifest, *x.feature, *r);
    std::string status;
    const bool ok = mods_resource_status(*r, path, &status);
    std::memset(out, 0, sizeof *out);
    put(out->resource_id, r->id);
    put(out->label, r->label);
    put(out->description, r->description);
    put(out->path, path);
    put(out->status, status);
    put(out->file_patterns, r->file_patterns);
    put(out->file_description, r->file_description);
    out->required = r->required ? 1 : 0;
    out->ok = ok ? 1 : 0;
    put(out->format, r->format);
    return 1;
}
