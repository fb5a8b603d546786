// Finding what an edit or a query names: a feature of a package's selected
// manifest, and an option or resource of that feature.
#pragma once

#include <string>

#include "mods/mods.h"

struct ModLookup {
    PackageManifest* manifest = nullptr;   // the package's selected manifest
    const ModFeature* feature = nullptr;   // null when either id names nothing
};

ModLookup mods_lookup_feature(ModRuntime& rt, const char* package_id, const char* feature_id);
const ModOption* mods_lookup_option(const PackageManifest& m, const std::string& feature_id, const char* option_id);
const ModResource* mods_lookup_resource(const PackageManifest& m, const std::string& feature_id,
                                        const char* resource_id);
