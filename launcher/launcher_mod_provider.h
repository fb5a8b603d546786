// The host's mod operations, handed over through
// `LauncherDescriptor.mod_provider`.
//
// The launcher never touches a mod package itself. The table starts with
// the host's user data; every operation receives it first, and every slot
// may be null. The mod runtime's own operations table is laid out the same
// way and is handed over as this type, so positions are fixed: slot n is
// word n. Integer results are 0 for failure unless stated; out records are
// zeroed by the caller before each call and are defined by the mod runtime.
#pragma once

#include <cstddef>
#include <cstdint>

struct VarnLauncherCModPackage;
struct VarnLauncherCModVersion;
struct VarnLauncherCModFeature;
struct VarnLauncherCModOption;
struct VarnLauncherCModChoice;
struct VarnLauncherCModConflict;
struct VarnLauncherCModResource;
struct VarnLauncherCModFailedPackage;  // 900 bytes; the frame shows its message

struct LauncherModProvider {
    void* user;
    int (*package_count)(void* user);
    int (*get_package)(void* user, int index, VarnLauncherCModPackage* out);
    int (*get_package_option)(void* user, const char* package_id, int index, VarnLauncherCModOption* out);
    int (*get_package_option_choice)(void* user, const char* package_id, const char* option_id, int index,
                                     VarnLauncherCModChoice* out);
    int (*package_version_count)(void* user, const char* package_id);
    int (*get_package_version)(void* user, const char* package_id, int index, VarnLauncherCModVersion* out);
    int (*install_package)(void* user, const char* path);
    int (*remove_package)(void* user, const char* package_id, const char* version);
    int (*set_package_enabled)(void* user, const char* package_id, int enabled);
    int (*select_package_version)(void* user, const char* package_id, const char* version);
    int (*set_package_option)(void* user, const char* package_id, const char* option_id, const char* value);
    // The plan is the launch path. May take long: the pages call it on their
    // commit job thread.
    int (*commit)(void* user, const char* plan);
    const char* (*last_error)(void* user);  // null or "" reads "The mod operation failed."
    int (*feature_count)(void* user);
    int (*get_feature)(void* user, int index, VarnLauncherCModFeature* out);
    int (*get_option)(void* user, const char* package_id, const char* feature_id, int index,
                      VarnLauncherCModOption* out);
    int (*get_choice)(void* user, const char* package_id, const char* feature_id, const char* option_id, int index,
                      VarnLauncherCModChoice* out);
    int (*set_feature_enabled)(void* user, const char* package_id, const char* feature_id, int enabled);
    int (*set_option_text)(void* user, const char* package_id, const char* feature_id, const char* option_id,
                           const char* value);
    int (*conflict_count)(void* user, const char* package_id, const char* feature_id);
    int (*get_conflict)(void* user, const char* package_id, const char* feature_id, int index,
                        VarnLauncherCModConflict* out);
    const char* package_extension;     // data: with its dot; null or "" reads ".vedude"
    const char* package_filter_label;  // data: the picker's filter label
    int (*clear_for_match)(void* user, const char* media_path);  // non-zero: cleared
    int (*resource_count)(void* user, const char* package_id, const char* feature_id);
    int (*get_resource)(void* user, const char* package_id, const char* feature_id, int index,
                        VarnLauncherCModResource* out);
    int (*pick_resource)(void* user, const char* package_id, const char* feature_id, const char* resource_id,
                         const char* path);
    int (*failed_package_count)(void* user);
    int (*get_failed_package)(void* user, int index, VarnLauncherCModFailedPackage* out);
    int32_t hide_dev_features;  // data: non-zero hides work-in-progress features
    int32_t mods_enabled;       // data: non-zero when a commit may be needed before a launch
    int (*prepare)(void* user, const char* launch_path);  // 1 ready, 0 needs commit, other error
    const char* (*plan_token)(void* user);                 // compared by pointer identity
};

// Positions a table built by position relies on (the mod runtime fills
// words 0..27 and leaves the rest zero).
#define LAUNCHER_MOD_SLOT(field) (offsetof(LauncherModProvider, field) / sizeof(void*))
static_assert(LAUNCHER_MOD_SLOT(package_count) == 1);
static_assert(LAUNCHER_MOD_SLOT(commit) == 12);
static_assert(LAUNCHER_MOD_SLOT(last_error) == 13);
static_assert(LAUNCHER_MOD_SLOT(package_extension) == 22);
static_assert(LAUNCHER_MOD_SLOT(package_filter_label) == 23);
static_assert(LAUNCHER_MOD_SLOT(clear_for_match) == 24);
static_assert(LAUNCHER_MOD_SLOT(pick_resource) == 27);
static_assert(LAUNCHER_MOD_SLOT(get_failed_package) == 29);
static_assert(offsetof(LauncherModProvider, hide_dev_features) == 30 * sizeof(void*));
static_assert(offsetof(LauncherModProvider, mods_enabled) == 30 * sizeof(void*) + 4);
static_assert(LAUNCHER_MOD_SLOT(plan_token) == 32);
