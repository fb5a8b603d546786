// The mod runtime: one process-wide record of installed packages, the
// user's choices and the last analysis, plus the small rules every mod
// component shares (ids, paths, digests, error texts).
//
// Every map is ordered by plain byte comparison of its keys, so the
// "greatest" version of a package is its greatest version text in that
// order. The runtime locks nothing: call it from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A trusted plugin's install function.
using ModPluginEntry = void (*)();

struct ModTarget {
    std::string game_id;
    std::string rom_sha256;   // 64 lower-case hex digits
};

struct ModFeature {
    std::string id, name, description;
    std::string group = "General";
    bool default_enabled = false;
    bool presentation_only = false;
    std::vector<std::string> plugin_ids;   // trusted plugins the feature needs
};

struct ModChoice {
    std::string value, label;
};

enum : int32_t { MOD_OPTION_BOOLEAN = 0, MOD_OPTION_CHOICE = 1, MOD_OPTION_INTEGER = 2 };

struct ModOption {
    std::string feature, id, label, description, group;
    int32_t type = MOD_OPTION_BOOLEAN;
    std::string default_value = "false";
    int64_t min = 0, max = 1, step = 1;
    std::vector<ModChoice> choices;
};

// One outside file or folder a feature needs.
struct ModResource {
    std::string feature, id, label, description, format, identity, normalized_sha1, normalized_sha256,
        shared_key, file_patterns, file_description;
    int64_t size = 0;   // 0: no size declared
    bool required = true;
    std::string sha256;
};

struct ModBootPoke {
    uint32_t address;   // 24-bit guest address
    uint8_t value;
};

constexpr size_t MOD_MAX_BOOT_POKES = 8;

struct ModVariant {
    std::string feature, id, display_name, module, save_namespace, selector_group;
    int64_t selector_order = 0;
    bool selector_wram_set = false;
    uint32_t selector_wram_address = 0;   // work-RAM offset, at most 0x1FFFF
    uint8_t selector_wram_value = 0;
    std::string source_rom, patch;
    std::vector<ModBootPoke> boot_pokes;   // at most MOD_MAX_BOOT_POKES
    uint32_t boot_entry = 0;               // 24-bit guest address
};

struct ModPatch {
    std::string feature, id, file, target_sha256;
};

// One installed package version.
struct PackageManifest {
    bool engine_owned = false;   // the built-in coverage capture package only
    int32_t format_version = 0;
    std::string id, version, name, author, description, license;
    std::string package_dir;     // empty for the engine-owned package
    std::vector<ModTarget> targets;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModResource> resources;
    std::vector<ModVariant> variants;
    std::vector<ModPatch> patches;
};

struct ModFeatureState {
    uint8_t enabled = 0;
    uint8_t set_by_user = 0;   // 1 once an edit or the state file stored `enabled`
    std::map<std::string, std::string> option_values;    // by option id
    std::map<std::string, std::string> resource_paths;   // by resource id
};

struct ModPackageState {
    std::string selected_version;   // empty: none chosen
    std::map<std::string, ModFeatureState> features;
};

struct ModConflict {
    std::string package_id, feature_id;
    std::string other_package_id, other_feature_id;   // a rival claim only
    std::string subject;   // "target:<game>", "resource:<id>" or "plugin:<id>"
    std::string message;
};

struct ModPluginBinding {
    std::string plugin_id, package_id, feature_id;
    ModPluginEntry entry = nullptr;
};

// An installed version the catalog scan passed over: its manifest's path and
// why it could not be loaded.
struct ModFailedPackage {
    std::string path;
    std::string message;
};

using ModCatalog = std::map<std::string, std::map<std::string, PackageManifest>>;
using ModStates = std::map<std::string, ModPackageState>;

struct ModRuntime {
    std::string root;
    std::string target_game_id;
    std::string target_rom_sha256;
    ModCatalog catalog;   // package id -> version -> manifest
    std::vector<ModFailedPackage> failed_packages;   // skipped by the last scan
    ModStates package_states;
    ModStates stash;
    bool stash_held = false;
    std::map<std::string, std::string> shared_resource_paths;   // by shared key
    bool analysis_ok = true;
    std::vector<ModConflict> conflicts;
    std::vector<ModPluginBinding> analysis_bindings;
    bool launch_ok = true;
    std::vector<ModConflict> launch_conflicts;
    std::vector<ModPluginBinding> active_bindings;
    std::string last_error;
    bool initialised = false;
    std::string cosmetic_allowlist;
    std::map<std::string, std::string> package_digest_cache;   // "<id>@<version>"
    std::map<std::string, bool> presentation_verdict_cache;
};

// The one runtime, created on the first call.
ModRuntime& mods_runtime();

// Package, feature, option, resource, variant, patch, plugin and shared
// resource ids: 1 to 96 bytes of a-z 0-9 - . _, not starting or ending
// with a full stop.
bool mods_valid_id(std::string_view id);
// 64 lower-case hex digits of a SHA-256 digest.
std::string mods_hex_lower(const uint8_t digest[32]);
// True when `text` is exactly `n` lower-case hex digits.
bool mods_is_hex_lower(std::string_view text, size_t n);
// Without the white space (blank, \t \n \v \f \r) at either end.
std::string mods_trim(std::string text);
std::string_view mods_trim_view(std::string_view text);

const ModFeature* manifest_find_feature(const PackageManifest& m, std::string_view feature_id);
// The state's selected version when installed, else the greatest installed
// version; null when the package has none.
PackageManifest* mods_selected_manifest(ModRuntime& rt, const std::string& package_id);
// Format exactly "directory" or "folder".
bool resource_is_folder(const ModResource& r);
// A package-relative path that cannot leave the package: 1 to 512 bytes,
// no leading slash or backslash, no drive prefix, no control byte, and no
// empty, "." or ".." component once lexically normalised.
bool mods_safe_relative_path(std::string_view path);
// A folder name for a variant's saves: one component that cannot climb out
// of the saves tree or hide in a listing (no separator, no control byte,
// not empty, "." or "..").
bool mods_safe_save_namespace(std::string_view ns);
// Copies `text` into a caller's buffer, cut to size - 1 and terminated;
// nothing for a null buffer or a size of 0.
void copy_error_text(char* buffer, size_t size, const char* text);
