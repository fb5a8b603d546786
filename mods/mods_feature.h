// The user's choices read through the rules of the mod runtime: a
// feature's effective state, an option's current value, a resource's path,
// and the check every option value passes.
//
// Reading a state creates it: a missing package or feature state is added
// empty (a new package state takes the version of the manifest it was
// reached from), so the next state file lists every feature shown.
#pragma once

#include <cstddef>
#include <string>

#include "mods/mods.h"

ModPackageState& mods_package_state(ModRuntime& rt, const PackageManifest& m);
ModFeatureState& mods_feature_state(ModRuntime& rt, const PackageManifest& m, const std::string& feature_id);

// The stored state once the user set it, else the manifest's default.
bool mods_effective_enabled(ModRuntime& rt, const PackageManifest& m, const ModFeature& f);
// The stored value, else the option's default.
std::string mods_option_current_value(const ModFeatureState& st, const ModOption& o);
// The chosen path; a resource with a shared key takes the path stored for
// that key or, failing that, the first chosen by any resource naming it.
std::string mods_resolve_resource_path(ModRuntime& rt, const PackageManifest& m, const ModFeature& f,
                                       const ModResource& r);
// 1 valid; 0 with `message` = label + " must be true or false",
// " has an unknown choice" or " is outside its allowed range".
int mods_validate_option_value(const ModOption& o, const std::string& value, std::string* message);

// Flat getters for the rest of the program; 0 before a catalog load or for
// anything missing.
int mods_feature_enabled(const char* package_id, const char* feature_id);
int mods_option_value(const char* package_id, const char* feature_id, const char* option_id, char* buffer,
                      size_t size);
int mods_resource_path(const char* package_id, const char* feature_id, const char* resource_id, char* buffer,
                       size_t size);
