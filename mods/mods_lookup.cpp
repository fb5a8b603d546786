// Lookups by id shared by the edits, the operations table and the set.
#include "mods/mods_lookup.h"

// Turns ids into pointers into a package's selected manifest by linear scan, giving null for a
// null or unmatched id; the pointers last only as long as that manifest's lists stay unchanged.
ModLookup mods_lookup_feature(ModRuntime& rt, const char* package_id, const char* feature_id) {
    ModLookup r;
    if (!package_id || !feature_id) return r;
    r.manifest = mods_selected_manifest(rt, package_id);
    // The manifest stays set when just the feature is unknown, so callers must test `feature` too.
    if (r.manifest) r.feature = manifest_find_feature(*r.manifest, feature_id);
    return r;
}

const ModOption* mods_lookup_option(const PackageManifest& m, const std::string& feature_id, const char* option_id) {
    if (!option_id) return nullptr;
    for (const ModOption& o : m.options)
        if (o.feature == feature_id && o.id == option_id) return &o;
    return nullptr;
}

const ModResource* mods_lookup_resource(const PackageManifest& m, const std::string& feature_id,
                                        const char* resource_id) {
    if (!resource_id) return nullptr;
    for (const ModResource& r : m.resources)
        if (r.feature == feature_id && r.id == resource_id) return &r;
    return nullptr;
}
