// The mod runtime's operations table for a front end, `ModOps`, and the
// fixed-size records it fills.
//
// The table has the layout of the launcher's host mod provider: one word
// of user data, then the slots in their fixed order; a front end built
// apart from this program drives the runtime through plain texts, integers
// and these records only. The runtime fills words 0..27 and leaves the
// rest zero. Records are cleared, then filled; texts are cut to their
// field's width minus one and always terminated.
#pragma once

#include <cstddef>
#include <cstdint>

struct VarnLauncherCModPackage {
    char id[96];
    char version[32];   // the selected version
    char name[128];
    char author[96];
    uint8_t reserved_a[2564];
    char description[512];
    char license[64];
    uint8_t reserved_b[384];
    char status[256];          // "Needs attention", "Enabled" or "Installed"
    int32_t enabled;           // any feature of the selected version enabled
    int32_t option_count;
    uint32_t user_package;     // 0 for the engine-owned package
    int32_t needs_attention;   // a conflict names the package
};

struct VarnLauncherCModVersion {
    char version[32];
    uint32_t selected;
    uint32_t removable;
};

struct VarnLauncherCModFeature {
    char feature_id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char feature_name[128];
    char package_author[96];
    uint8_t reserved_a[2564];
    char description[512];
    uint8_t reserved_b[384];
    char group[96];
    char status[256];
    int32_t enabled;
    int32_t option_count;
    int32_t needs_attention;
    uint8_t reserved_c[4];
    int32_t work_in_progress;   // the coverage feature while it is not exposed
    uint8_t reserved_d[4];
};

struct VarnLauncherCModOption {
    char option_id[96];
    char label[128];
    char description[512];
    char group[96];
    char current_value[128];
    char default_value[128];
    int32_t type;   // 0 boolean, 1 choice, 2 integer
    int64_t min;
    int64_t max;
    int64_t step;
    uint32_t choice_count;
};

struct VarnLauncherCModChoice {
    char value[128];
    char label[128];
};

struct VarnLauncherCModResource {
    char resource_id[96];
    char label[128];
    char description[512];
    char path[1024];     // as resolved, empty when none
    char status[256];    // the status check's text for that path
    char file_patterns[128];
    char file_description[128];
    uint32_t required;
    uint32_t ok;
    char format[64];     // "directory" and "folder" mark a folder
};

struct VarnLauncherCModConflict {
    int32_t kind;   // always 2
    char subject[192];
    char message[512];
    char other_package_id[96];
    char other_feature_id[96];
};

static_assert(sizeof(VarnLauncherCModPackage) == 4148);
static_assert(sizeof(VarnLauncherCModVersion) == 40);
static_assert(sizeof(VarnLauncherCModFeature) == 4412);
static_assert(sizeof(VarnLauncherCModOption) == 1128);
static_assert(sizeof(VarnLauncherCModChoice) == 256);
static_assert(sizeof(VarnLauncherCModResource) == 2344);
static_assert(sizeof(VarnLauncherCModConflict) == 900);

struct VarnLauncherCModFailedPackage;   // 900 bytes: a text at offset 4 and one at 164

// The host's mod operations as the launcher receives them. Every slot may
// be null; every operation receives the user data word first.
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

using ModOps = LauncherModProvider;

// The table, whether or not a catalog is loaded.
const ModOps* mods_ops_table();
// The table once mods_init has loaded a catalog, else null.
const ModOps* mods_get_ops();

// The read side of the table (the edits are in mods/mods_edit.h).
int mods_package_count(void* user);
int mods_package_info(void* user, int index, VarnLauncherCModPackage* out);
int mods_unsupported_a(void* user, const char* package_id, int index, VarnLauncherCModOption* out);
int mods_unsupported_b(void* user, const char* package_id, const char* option_id, int index,
                       VarnLauncherCModChoice* out);
int mods_version_count(void* user, const char* package_id);
int mods_version_info(void* user, const char* package_id, int index, VarnLauncherCModVersion* out);
int mods_set_package_option(void* user, const char* package_id, const char* option_id, const char* value);
const char* mods_last_error(void* user);
int mods_feature_count(void* user);
int mods_feature_info(void* user, int index, VarnLauncherCModFeature* out);
int mods_option_info(void* user, const char* package_id, const char* feature_id, int index,
                     VarnLauncherCModOption* out);
int mods_choice_info(void* user, const char* package_id, const char* feature_id, const char* option_id, int index,
                     VarnLauncherCModChoice* out);
int mods_conflict_count(void* user, const char* package_id, const char* feature_id);
int mods_conflict_info(void* user, const char* package_id, const char* feature_id, int index,
                       VarnLauncherCModConflict* out);
int mods_resource_count(void* user, const char* package_id, const char* feature_id);
int mods_resource_info(void* user, const char* package_id, const char* feature_id, int index,
                       VarnLauncherCModResource* out);
