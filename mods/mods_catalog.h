// The catalog of installed package versions with the engine-owned coverage
// package, the user's choices in "state.toml", and the flat queries around
// them (installed list, package lookups, cosmetic allowlist, stash, the
// presentation-only claim).
//
// Layout under the mod root: "packages"/<id>/<version>/manifest.toml and
// the package's files; "state.toml" beside "packages".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mods/mods.h"

inline constexpr const char* MOD_ENGINE_PACKAGE_ID = "orvik.diagnostics.coverage";
inline constexpr const char* MOD_ENGINE_PACKAGE_VERSION = "1.0.0";
inline constexpr const char* MOD_ENGINE_REPLACED_TEXT =
    "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.";
// A state file above this size is torn or not ours: refused unread.
constexpr uint64_t MOD_STATE_MAX_BYTES = 16ull << 20;

// One row of mods_installed_list; texts NUL-terminated, the rest zero.
struct ModInstalledRecord {
    char package_id[96];
    char version[32];
    char name[64];   // the manifest's name, else the package id
    uint8_t reserved[192];
};
static_assert(sizeof(ModInstalledRecord) == 384);

// Flat entry points. mods_init: a null root means "mods", null identity
// texts count as empty; 1 when the catalog was loaded.
int mods_init(const char* root, const char* target_game_id, const char* target_rom_sha256);
int mods_installed_list(ModInstalledRecord* out, int count);
// -1 not installed, else 1 (0 when the named version is missing); the
// buffer gets the name of the lowest installed version.
int mods_package_installed(const char* package_id, const char* version, char* buffer, size_t size);
int mods_package_directory(const char* package_id, const char* version, char* buffer, size_t size);
const char* mods_last_error_text();
void mods_free(void* block);
void mods_set_cosmetic_allowlist(const char* text);
// The allowlist's full length; the text is copied when a buffer is given.
uint64_t mods_cosmetic_allowlist(char* buffer, uint32_t size);
int mods_stash_state();

bool mods_load_catalog(const std::string& root, const std::string& target_game_id,
                       const std::string& target_rom_sha256, std::string* error);
bool mods_scan_catalog(ModRuntime& rt, std::string* error);
// Writes "state.toml" through "state.toml.tmp": synced, renamed once, the
// folder synced. On any failure the previous file stays.
bool mods_write_state(ModRuntime& rt, std::string* error);
// The text mods_write_state writes for these states.
std::string mods_state_text(const ModStates& states, const std::map<std::string, std::string>& shared);
// Reads a state file's text into the runtime's package states and shared
// paths; lines that do not read are skipped.
void mods_read_state_text(ModRuntime& rt, std::string_view text);
// Stores a fresh analysis (ok flag, conflicts, bindings) in the runtime.
void mods_refresh_analysis();
void mods_refresh_analysis_of(ModRuntime& rt);
bool mods_presentation_claim_ok(ModRuntime& rt, const PackageManifest& m, const ModFeature& f);
bool mods_is_engine_package(const PackageManifest& m);
PackageManifest mods_engine_package(const ModRuntime& rt);
// The display name: the manifest's name, or its id when the name is empty.
const std::string& mods_display_name(const PackageManifest& m);
// Drops the cached package digest and presentation verdict of one
// installed version (an install or removal changed its bytes).
void mods_forget_package_caches(ModRuntime& rt, const std::string& package_id, const std::string& version);

// The variant registry registers the selected packages' variants through
// this hook after a catalog load and a passing launch gate; unset, nothing
// is registered.
using ModVariantRegistrar = void (*)(ModRuntime& rt);
void mods_set_variant_registrar_hook(ModVariantRegistrar fn);
void mods_register_variants(ModRuntime& rt);
