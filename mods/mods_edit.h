// Edits of the user's choices (features, options, versions, resource
// paths), version removal, the stash's return, and the launch gate.
//
// Edits change memory only and end with a fresh analysis; the state file
// is written by a passing launch gate and by a netplay set adoption. The
// table operations take the table's user data first and ignore it.
#pragma once

#include <cstddef>
#include <string>

#include "mods/mods.h"

int mods_set_feature_enabled(void* user, const char* package_id, const char* feature_id, int enabled);
int mods_set_package_enabled(void* user, const char* package_id, int enabled);
// Validated; an integer value is stored without its surrounding blanks.
int mods_set_option(void* user, const char* package_id, const char* feature_id, const char* option_id,
                    const char* value);
int mods_select_version(void* user, const char* package_id, const char* version);
int mods_remove_version(void* user, const char* package_id, const char* version);
int mods_set_resource_path(void* user, const char* package_id, const char* feature_id, const char* resource_id,
                           const char* path);
// Ids of the features missing a required resource, joined by ",".
int mods_missing_resources(const char* package_id, char* buffer, size_t size);
void mods_restore_state();
// Switches off every other enabled feature sharing a trusted plugin with f.
void mods_disable_plugin_rivals(ModRuntime& rt, const PackageManifest& m, const ModFeature& f);

// The gate. It decides the MSU-1 variable but leaves the process
// environment alone (the table's commit runs on the launcher's worker
// thread, and setenv races every reader of the environment):
// mods_apply_launch_environment sets it, on the main thread, once the
// worker is done and before the game starts. mods_check_launch, the flat
// entry point for a caller's own thread, does both.
bool mods_prepare_launch(const std::string& rom_path, std::string* error);
int mods_launch_gate(void* user, const char* rom_path);
int mods_check_launch(const char* rom_path);
// 1 when the last gate's variables are in the environment (or none wait);
// 0 with the last error text set when setenv failed. Main thread only.
int mods_apply_launch_environment();
