// Catalog load and scan, the engine-owned package, and the flat catalog
// queries.
#include "mods/mods_catalog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mods/mods_analysis.h"
#include "mods/mods_install.h"
#include "mods/mods_internal.h"
#include "mods/mods_manifest.h"
#include "mods/mods_plugin.h"

namespace fs = std::filesystem;

namespace {

// Kept outside ModRuntime, so the hook survives the reset in mods_load_catalog.
ModVariantRegistrar s_registrar = nullptr;

// An empty root gives a path relative to the working folder: "" and "packages" make "packages",
// not "/packages".
std::string path_join(const std::string& a, const std::string& b) { return a.empty() ? b : a + "/" + b; }

// The presentation walk: true when every regular file below `dir` (links
// to files followed) is a "manifest.toml". A folder reached through a link
// is never entered and fails the verdict: a loop would hang the walk, and
// skipping it would let its files through unlisted.
bool only_manifests(const std::string& dir) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec);
    if (ec) return true;   // missing or unreadable: nothing ships
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        const fs::directory_entry& e = *it;
        std::error_code sec;
        const bool link = e.is_symlink(sec);
        if (sec) return false;
        // This status follows links. One that leads nowhere reports no_such_file_or_directory and
        // is let through: it is neither a folder nor a regular file, so it cannot fail the
        // verdict.
        const fs::file_status st = e.status(sec);
        if (sec && sec != std::errc::no_such_file_or_directory) return false;
        if (link && fs::is_directory(st)) return false;
        if (fs::is_regular_file(st) && e.path().filename() != "manifest.toml") return false;
    }
    // A failed increment also turns the iterator into the end value, so the loop stops as if
    // finished; only ec tells a broken walk from a complete one.
    return !ec;
}

}  // namespace

bool mods_is_engine_package(const PackageManifest& m) { return m.engine_owned; }

// The result refers into m, so it is valid only as long as that manifest lives.
const std::string& mods_display_name(const PackageManifest& m) { return m.name.empty() ? m.id : m.name; }

// Built in memory, with package_dir left empty. Its one target is a copy of the runtime's own
// identity, so that must be set before this is called; target_matches then accepts the package for
// whichever ROM was loaded.
PackageManifest mods_engine_package(const ModRuntime& rt) {
    PackageManifest m;
    m.engine_owned = true;
    m.format_version = 1;
    m.id = MOD_ENGINE_PACKAGE_ID;
    m.version = MOD_ENGINE_PACKAGE_VERSION;
    m.name = "Developer diagnostics";
    m.author = "orvik";
    m.description = "Local diagnostics shared by every SNES game.";
    m.targets.push_back({rt.target_game_id, rt.target_rom_sha256});
    ModFeature f;
    f.id = "capture";
    f.name = "Coverage Capture";
    f.group = "Developer";
    f.description =
        "Record interpreted code and AOT candidates to local files. Checkpoints are saved automatically during "
        "play and on exit.";
    m.features.push_back(f);
    return m;
}

namespace {

enum class EntryKind { missing, directory, regular, other, unreadable };

// What `p` is with links followed. A link that leads nowhere or round in a
// loop, or an entry whose type the system will not tell, is unreadable
// (with the system's reason); only a path with no entry at all is missing.
EntryKind entry_kind(const fs::path& p, std::string* why) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (!ec) {
        if (fs::is_directory(st)) return EntryKind::directory;
        if (fs::is_regular_file(st)) return EntryKind::regular;
        return EntryKind::other;
    }
    if (ec == std::errc::no_such_file_or_directory) {
        std::error_code lec;
        // The status above follows links, so a missing entry and a dangling link give the same
        // error. Asking about the entry itself separates them: a version folder that is a link to
        // a deleted place still exists as a link and becomes unreadable, not missing.
        if (!fs::exists(fs::symlink_status(p, lec))) return EntryKind::missing;
    }
    *why = ec.message();
    return EntryKind::unreadable;
}

}  // namespace

// Rebuilds the catalog from nothing, which ends the life of every manifest in it: pointers taken
// before the call must not be used after it. When it returns false, the catalog holds just what
// was read up to the failure, without the engine-owned package.
bool mods_scan_catalog(ModRuntime& rt, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    rt.catalog.clear();
    rt.failed_packages.clear();
    // One package that cannot be loaded is passed over and kept, with its
    // path and the reason, for the launcher to show, so that it does not
    // take every other package with it. Only the packages folder itself
    // failing ends the scan.
    auto skip = [&](const fs::path& p, std::string text) {
        rt.failed_packages.push_back({p.string(), std::move(text)});
    };
    const std::string packages = path_join(rt.root, "packages");
    std::error_code ec;
    // A folder that already exists is no error here, so a first run with no packages succeeds and
    // yields the engine-owned package alone.
    fs::create_directories(packages, ec);
    if (ec) return fail("cannot create mods directory: " + ec.message());
    fs::directory_iterator outer(packages, ec);
    if (ec) return fail("cannot scan mods directory: " + ec.message());
    std::string why;
    for (const fs::directory_iterator end; outer != end; outer.increment(ec)) {
        if (ec) return fail("cannot scan mods directory: " + ec.message());
        const fs::path package_dir = outer->path();
        const EntryKind package_kind = entry_kind(package_dir, &why);
        if (package_kind == EntryKind::unreadable) skip(package_dir, "cannot read package folder: " + why);
        if (package_kind != EntryKind::directory) continue;
        // Separate from ec, so that trouble inside one package folder ends that folder's listing
        // and not the outer loop.
        std::error_code iec;
        fs::directory_iterator inner(package_dir, iec);
        // The test of iec comes first and also covers a folder that could not be opened at all.
        for (; !iec && inner != end; inner.increment(iec)) {
            const fs::path version_dir = inner->path();
            const EntryKind version_kind = entry_kind(version_dir, &why);
            if (version_kind == EntryKind::unreadable) skip(version_dir, "cannot read package folder: " + why);
            if (version_kind != EntryKind::directory) continue;
            const fs::path manifest_path = version_dir / "manifest.toml";
            // Inside this switch continue moves on to the next version folder, while break only
            // leaves the switch and goes on to parse the manifest.
            switch (entry_kind(manifest_path, &why)) {
            case EntryKind::missing:
                continue;   // a folder of something else: not a package
            case EntryKind::unreadable:
                skip(manifest_path, "cannot read manifest: " + why);
                continue;
            case EntryKind::directory:
            case EntryKind::other:
                skip(manifest_path, "manifest.toml is not a regular file");
                continue;
            case EntryKind::regular:
                break;
            }
            PackageManifest m;
            if (!mods_parse_manifest(manifest_path.string(), &m, &why)) {
                skip(manifest_path, why);
                continue;
            }
            // The folder names must repeat the manifest's id and version, because
            // mods_remove_version builds the path to delete from those two texts. A manifest
            // saying 1.3 in packages/foo/1.2 is passed over.
            if (m.id != package_dir.filename().string() || m.version != version_dir.filename().string()) {
                skip(manifest_path, "package directory does not match manifest: " + manifest_path.string());
                continue;
            }
            // The reserved id is refused in any version. The assignment after the loop replaces
            // only its own version, so a package with another number would otherwise stay listed
            // beside the engine's.
            if (m.id == MOD_ENGINE_PACKAGE_ID) {
                skip(manifest_path, MOD_ENGINE_REPLACED_TEXT);
                continue;
            }
            m.package_dir = version_dir.string();
            const std::string version = m.version;
            rt.catalog[m.id][version] = std::move(m);
        }
        // A folder that cannot be opened or listed to the end: what it
        // yielded before stays, and the folder is named.
        if (iec) skip(package_dir, "cannot read package folder: " + iec.message());
    }
    // A failed outer increment ends the loop like a normal finish, so the error has to be looked
    // at once more here.
    if (ec) return fail("cannot scan mods directory: " + ec.message());
    rt.catalog[MOD_ENGINE_PACKAGE_ID][MOD_ENGINE_PACKAGE_VERSION] = mods_engine_package(rt);
    return true;
}

// Starts from a blank runtime, so old states, stash, caches and allowlist are gone even if the
// load then fails. The order matters: the identity is set before the scan, which copies it into
// the engine-owned package, and the user's choices are read before the analysis, which depends on
// them.
bool mods_load_catalog(const std::string& root, const std::string& target_game_id,
                       const std::string& target_rom_sha256, std::string* error) {
    ModRuntime& rt = mods_runtime();
    rt = ModRuntime{};
    rt.root = root;
    rt.target_game_id = target_game_id;
    rt.target_rom_sha256 = target_rom_sha256;
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (target_game_id.empty() || !mods_is_hex_lower(target_rom_sha256, 64))
        return fail("invalid SNES mod target identity");
    mods_recover_installs(root);
    if (!mods_scan_catalog(rt, &rt.last_error)) return fail(rt.last_error);
    const std::string state_path = path_join(root, "state.toml");
    std::error_code ec;
    // Looks at the entry itself, not at what a link leads to: a dangling link still counts as
    // present and goes on to the read, instead of passing for a user with no saved state.
    const fs::file_status st = fs::symlink_status(state_path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        rt.last_error = "cannot read mod state";
        return fail(rt.last_error);
    }
    if (fs::exists(st)) {
        ModBytes bytes;
        if (mods_read_bounded(state_path, MOD_STATE_MAX_BYTES, &bytes) != MOD_READ_OK) {
            rt.last_error = "cannot read mod state";
            return fail(rt.last_error);
        }
        mods_read_state_text(rt, bytes.view());
    }
    mods_refresh_analysis_of(rt);
    mods_register_variants(rt);
    // Set only after every step has passed; mods_installed_list, mods_package_directory and
    // mods_stash_state return 0 without it.
    rt.initialised = true;
    rt.last_error.clear();
    return true;
}

// Null pointers are replaced first, since a std::string cannot be built from one. A null game id
// or digest becomes empty and then fails the identity check, giving 0.
int mods_init(const char* root, const char* target_game_id, const char* target_rom_sha256) {
    std::string dropped;
    return mods_load_catalog(root ? root : "mods", target_game_id ? target_game_id : "",
                             target_rom_sha256 ? target_rom_sha256 : "", &dropped)
               ? 1
               : 0;
}

// The flag, the conflicts and the bindings are replaced together, so they describe the same run.
// Code that changes choices or the catalog has to call this afterwards, or the stored result stays
// that of the old state.
void mods_refresh_analysis_of(ModRuntime& rt) {
    ModAnalysis a = mods_analyse_conflicts(rt);
    rt.analysis_ok = a.ok;
    rt.conflicts = std::move(a.conflicts);
    rt.analysis_bindings = std::move(a.bindings);
}

void mods_refresh_analysis() { mods_refresh_analysis_of(mods_runtime()); }

void mods_set_variant_registrar_hook(ModVariantRegistrar fn) { s_registrar = fn; }

void mods_register_variants(ModRuntime& rt) {
    if (s_registrar) s_registrar(rt);
}

void mods_forget_package_caches(ModRuntime& rt, const std::string& package_id, const std::string& version) {
    // Must be spelled like the key in mods_presentation_claim_ok, or the erase misses the cached
    // verdict.
    const std::string key = package_id + "@" + version;
    rt.package_digest_cache.erase(key);
    rt.presentation_verdict_cache.erase(key);
}

// Two tests must pass: each plugin of the feature is known, has an entry and is marked as
// presentation, and the package folder holds no regular file but manifests. A feature without
// plugins goes straight to the second test.
bool mods_presentation_claim_ok(ModRuntime& rt, const PackageManifest& m, const ModFeature& f) {
    for (const std::string& plugin : f.plugin_ids) {
        const TrustedPluginEntry* e = mods_find_trusted_plugin(plugin);
        if (!e || !e->entry || !e->presentation) {
            std::fprintf(stderr,
                         "mods: %s/%s claims presentation_only, but this build does not classify plugin '%s' as "
                         "presentation -- the claim is refused and the feature is treated as "
                         "simulation-affecting\n",
                         m.id.c_str(), f.id.c_str(), plugin.c_str());
            return false;
        }
    }
    const std::string key = m.id + "@" + m.version;
    auto it = rt.presentation_verdict_cache.find(key);
    // The folder is walked once per version and the verdict kept until mods_forget_package_caches
    // drops it or a new load resets the runtime. An empty package_dir, as the engine-owned package
    // has, passes without a walk.
    if (it == rt.presentation_verdict_cache.end())
        it = rt.presentation_verdict_cache.emplace(key, m.package_dir.empty() || only_manifests(m.package_dir))
                 .first;
    if (!it->second) {
        std::fprintf(stderr, "mods: %s claims presentation_only but ships files beyond its manifest -- the claim is "
                             "refused\n",
                     m.id.c_str());
        return false;
    }
    return true;
}

int mods_installed_list(ModInstalledRecord* out, int count) {
    ModRuntime& rt = mods_runtime();
    if (!out || count <= 0 || !rt.initialised) return 0;
    int n = 0;
    for (const auto& [id, versions] : rt.catalog) {
        for (const auto& [version, m] : versions) {
            // Tested before the slot is touched, so out is never written past count rows.
            if (n >= count) return n;
            if (m.engine_owned) continue;
            ModInstalledRecord& r = out[n];
            std::memset(&r, 0, sizeof r);
            // The limits leave room for the closing NUL in the 96 and 32 byte fields. A cut id
            // would name a different package, so the row is dropped whole and the next version
            // reuses the slot.
            if (id.size() > 95 || version.size() > 31) continue;   // left cleared, not counted
            std::memcpy(r.package_id, id.data(), id.size());
            std::memcpy(r.version, version.data(), version.size());
            const std::string& name = mods_display_name(m);
            // A name over 63 bytes stays empty, but the row still counts, since id and version
            // identify it.
            if (name.size() <= 63) std::memcpy(r.name, name.data(), name.size());
            ++n;
        }
    }
    return n;
}

int mods_package_installed(const char* package_id, const char* version, char* buffer, size_t size) {
    ModRuntime& rt = mods_runtime();
    if (buffer && size) buffer[0] = 0;
    if (!package_id) return -1;
    auto pkg = rt.catalog.find(package_id);
    if (pkg == rt.catalog.end() || pkg->second.empty()) return -1;
    // Written before the version is looked at, so the name is there even when the result is 0. A
    // long name is cut to size - 1 bytes.
    if (buffer && size) std::snprintf(buffer, size, "%s", mods_display_name(pkg->second.begin()->second).c_str());
    // A null or empty version asks only whether the package is installed at all.
    if (!version || !*version) return 1;
    return pkg->second.count(version) ? 1 : 0;
}

int mods_package_directory(const char* package_id, const char* version, char* buffer, size_t size) {
    ModRuntime& rt = mods_runtime();
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    if (!package_id || !rt.initialised) return 0;
    const PackageManifest* m = nullptr;
    // Without a version the selected one is meant; a named version is looked up exactly.
    if (!version || !*version) {
        m = mods_selected_manifest(rt, package_id);
    } else {
        auto pkg = rt.catalog.find(package_id);
        if (pkg != rt.catalog.end()) {
            auto v = pkg->second.find(version);
            if (v != pkg->second.end()) m = &v->second;
        }
    }
    // All or nothing, since a cut path would lead elsewhere: 20 bytes of path need a size of 21.
    // The engine-owned package has no folder and yields an empty text with result 1.
    if (!m || m->package_dir.size() + 1 > size) return 0;
    std::memcpy(buffer, m->package_dir.c_str(), m->package_dir.size() + 1);
    return 1;
}

// The pointer leads into the runtime's own string and may dangle once a later call changes
// last_error.
const char* mods_last_error_text() { return mods_runtime().last_error.c_str(); }

void mods_free(void* block) { std::free(block); }

void mods_set_cosmetic_allowlist(const char* text) {
    ModRuntime& rt = mods_runtime();
    const std::string next = text ? text : "";
    // An unchanged list returns early, so repeated calls do not repeat the log line.
    if (next == rt.cosmetic_allowlist) return;
    rt.cosmetic_allowlist = next;
    std::fprintf(stderr, "mods: cosmetic allowlist = %s\n", next.empty() ? "(nothing exempt)" : next.c_str());
}

// The length excludes the NUL and is returned without a buffer too, so a caller can ask first and
// then pass length + 1 bytes. A result of size or more means the copy was cut.
uint64_t mods_cosmetic_allowlist(char* buffer, uint32_t size) {
    const std::string& text = mods_runtime().cosmetic_allowlist;
    if (buffer && size) std::snprintf(buffer, size, "%s", text.c_str());
    return text.size();
}

int mods_stash_state() {
    ModRuntime& rt = mods_runtime();
    if (!rt.initialised) return 0;
    // Only the first call copies. A second one before mods_restore_state still returns 1 but
    // leaves the stash alone, or the changes made since would overwrite the choices to be brought
    // back.
    if (!rt.stash_held) {
        rt.stash = rt.package_states;
        rt.stash_held = true;
    }
    return 1;
}
