// Archive install through a fresh staging folder, and the install of bytes
// received from a netplay host.
#include "mods/mods_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "core/util/checksum.h"
#include "mods/mods_analysis.h"
#include "mods/mods_catalog.h"
#include "mods/mods_fs.h"
#include "mods/mods_manifest.h"
#include "mods/mods_zip.h"

namespace {

// Closes a descriptor when it leaves scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Opens (making it when missing) each folder of `parts` below `dir`. A
// link planted in the way is never followed: O_NOFOLLOW refuses it.
int open_dirs(int dir, const std::vector<std::string>& parts, size_t count) {
    int cur = dup(dir);
    for (size_t i = 0; i < count && cur >= 0; ++i) {
        if (mkdirat(cur, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
            const int err = errno;
            close(cur);
            errno = err;
            return -1;
        }
        const int next = openat(cur, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        close(cur);
        errno = err;
        cur = next;
    }
    return cur;
}

std::vector<std::string> split_name(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const size_t stop = slash == std::string::npos ? name.size() : slash;
        if (stop > start) parts.push_back(name.substr(start, stop - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Where an entry lands below the staging folder: "." parts and "x/.."
// pairs folded away, repeated slashes merged, no trailing slash. The ZIP
// reader has already refused names whose normal form climbs out.
std::string target_name(const std::string& name) {
    std::string t = std::filesystem::path(name).lexically_normal().generic_string();
    while (!t.empty() && t.back() == '/') t.pop_back();
    return t;
}

bool write_fd(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Writes every entry below the staging folder; false with the text.
// `targets[i]` is entry i's target_name.
bool extract(const std::string& staging, const ModBytes& archive, const std::vector<ZipEntry>& entries,
             const std::vector<std::string>& targets, std::string* error) {
    const Fd stage(open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (stage.fd < 0) {
        *error = "cannot create staging directory: " + mods_fs_message(errno);
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        const std::vector<std::string> parts = split_name(targets[i]);
        if (parts.empty()) continue;
        if (e.directory) {
            const Fd d(open_dirs(stage.fd, parts, parts.size()));
            if (d.fd < 0) {
                *error = "cannot create archive directory: " + mods_fs_message(errno);
                return false;
            }
            continue;
        }
        ZipData data;
        if (!zip_read_entry(archive.begin(), archive.size, e, &data, error)) return false;
        const Fd parent(open_dirs(stage.fd, parts, parts.size() - 1));
        if (parent.fd < 0) {
            *error = "cannot create archive parent directory: " + mods_fs_message(errno);
            return false;
        }
        int err = mods_fs_step("stage-file");
        const Fd f(err ? -1
                       : openat(parent.fd, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                0644));
        if (f.fd < 0 || !write_fd(f.fd, data.data, data.size)) {
            *error = "cannot extract archive entry: " + e.name;
            return false;
        }
    }
    // Every extracted byte on disk before the rename makes it visible.
    if (mods_fs_step("stage-sync") || syncfs(stage.fd) != 0) {
        *error = "cannot extract archive entry: " + mods_fs_message(errno);
        return false;
    }
    return true;
}

// A version names a folder: one component with no control byte (a NUL
// would shorten the name the file system sees).
bool safe_version(const std::string& v) {
    if (v.empty() || v == "." || v == "..") return false;
    for (char ch : v)
        if (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return false;
    return true;
}

// Moves `staging` to `dest`. With an old version there, the two swap in one
// step and the old one (now under the staging name) is removed last.
bool publish(const std::string& root, const std::string& staging, const std::string& dest, bool exists,
             std::string* error) {
    const std::string parent = mods_fs_parent(dest);
    struct stat st;
    const bool parent_existed = lstat(parent.c_str(), &st) == 0;
    auto undo_parent = [&] {
        if (!parent_existed) rmdir(parent.c_str());
    };
    int err = mods_fs_step("publish-mkdir");
    if (err || !mods_fs_mkdirs(parent)) {
        *error = "cannot publish installed package: " + mods_fs_message(err ? err : errno);
        undo_parent();
        return false;
    }
    if (!exists) {
        err = mods_fs_step("publish-rename");
        if (err || rename(staging.c_str(), dest.c_str()) != 0) {
            *error = "cannot publish installed package: " + mods_fs_message(err ? err : errno);
            undo_parent();
            return false;
        }
    } else {
        err = mods_fs_step("publish-swap");
        if (!err && mods_fs_exchange(staging, dest)) {
            mods_fs_sync_dir(parent);
            mods_fs_step("old-remove");
            mods_fs_remove_all(staging);   // the old version, now under the staging name
        } else {
            if (!err) err = errno;
            if (err != EINVAL && err != ENOSYS) {
                *error = "cannot replace the installed package: " + mods_fs_message(err);
                return false;
            }
            // No exchange here: park the old version where the scan never
            // looks, and put it back if the new one cannot take its place.
            const std::string aside = root + "/.replaced-" + mods_fs_ticks();
            if (rename(dest.c_str(), aside.c_str()) != 0) {
                *error = "cannot replace the installed package: " + mods_fs_message(errno);
                return false;
            }
            err = mods_fs_step("publish-rename");
            if (err || rename(staging.c_str(), dest.c_str()) != 0) {
                if (!err) err = errno;
                mods_fs_step("publish-restore");
                rename(aside.c_str(), dest.c_str());
                *error = "cannot publish installed package: " + mods_fs_message(err);
                return false;
            }
            mods_fs_sync_dir(parent);
            mods_fs_step("old-remove");
            mods_fs_remove_all(aside);
        }
    }
    mods_fs_step("publish-dirsync");
    mods_fs_sync_dir(parent);
    mods_fs_sync_dir(mods_fs_parent(parent));
    return true;
}

}  // namespace

void mods_recover_installs(const std::string& root_path) {
    const std::string root = root_path.empty() ? "." : root_path;
    DIR* d = opendir(root.c_str());
    if (!d) return;
    std::vector<std::string> staging, replaced;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.starts_with(".staging-") || name.starts_with(".incoming-")) staging.push_back(root + "/" + name);
        else if (name.starts_with(".replaced-")) replaced.push_back(root + "/" + name);
    }
    closedir(d);
    // A killed install's half-written copy, or the old version an exchange
    // left under the staging name: nothing refers to them any more.
    for (const std::string& path : staging) mods_fs_remove_all(path);
    // A version set aside between the two renames of a replacement: it goes
    // back when the new version never took its place, else it is stale.
    for (const std::string& aside : replaced) {
        PackageManifest m;
        std::string why;
        if (!mods_parse_manifest(aside + "/manifest.toml", &m, &why) || !mods_valid_id(m.id) ||
            !safe_version(m.version))
            continue;   // not one of ours to judge: left as it is
        const std::string dest = root + "/packages/" + m.id + "/" + m.version;
        struct stat st;
        if (lstat(dest.c_str(), &st) == 0) {
            mods_fs_remove_all(aside);
        } else if (errno == ENOENT && mods_fs_mkdirs(mods_fs_parent(dest)) && rename(aside.c_str(), dest.c_str()) == 0) {
            mods_fs_sync_dir(mods_fs_parent(dest));
        }
    }
    if (!staging.empty() || !replaced.empty()) mods_fs_sync_dir(root);
}

namespace {

// `label` names the package in messages (the archive's file name, or what
// the netplay host sent): never the internal staging or incoming names.
bool install_archive(ModRuntime& rt, const std::string& archive_path, const std::string& label,
                     std::string* id_out, std::string* version_out, std::string* error, bool replace) {
    std::string why;
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (std::filesystem::path(archive_path).extension() != ".snesmod")
        return fail("SNES mod archives must use the .snesmod extension");
    ModBytes archive;
    if (!mods_read_file(archive_path, &archive, &why)) return fail(why);
    std::vector<ZipEntry> entries;
    if (!zip_read_directory(archive.begin(), archive.size, &entries, &why)) return fail(why);
    // Entries are judged by where they land, not by how they are spelt:
    // "./manifest.toml" or "x/../manifest.toml" is the manifest too, and two
    // entries landing on one file would let a later one replace what an
    // earlier one was checked as.
    std::vector<std::string> targets;
    targets.reserve(entries.size());
    std::unordered_set<std::string> seen;
    bool has_manifest = false;
    for (const ZipEntry& e : entries) {
        targets.push_back(target_name(e.name));
        if (!seen.insert(targets.back()).second) return fail("duplicate entry " + e.name);
        if (e.directory || targets.back() != "manifest.toml") continue;
        has_manifest = true;
        // The size the directory declares is the size the entry decodes to:
        // an oversized manifest is refused before anything reaches the disk.
        if (e.uncompressed_size > MOD_MANIFEST_MAX_BYTES) return fail("manifest is too large: " + label);
    }
    if (!has_manifest) return fail("archive has no root manifest.toml");

    const std::string root = rt.root.empty() ? "." : rt.root;
    mods_fs_mkdirs(root);
    const std::string staging = root + "/.staging-" + mods_fs_ticks();
    const int err = mods_fs_step("stage-mkdir");
    if (err || !mods_fs_mkdir_fresh(staging))
        return fail("cannot create staging directory: " + mods_fs_message(err ? err : errno));
    auto drop = [&](const std::string& text) {
        mods_fs_remove_all(staging);
        return fail(text);
    };
    if (!extract(staging, archive, entries, targets, &why)) return drop(why);
    archive = ModBytes{};   // the bytes are on disk now

    PackageManifest m;
    if (!mods_parse_manifest(staging + "/manifest.toml", &m, &why)) {
        const std::string internal = staging + "/manifest.toml";
        for (size_t at; (at = why.find(internal)) != std::string::npos;) why.replace(at, internal.size(), label);
        return drop(why);
    }
    if (!safe_version(m.version)) return drop("package version is not a safe folder name: " + m.version);
    // Published, it would fail every later scan of the catalog.
    if (m.id == MOD_ENGINE_PACKAGE_ID) return drop(MOD_ENGINE_REPLACED_TEXT);

    const std::string dest = root + "/packages/" + m.id + "/" + m.version;
    struct stat st;
    bool exists = lstat(dest.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return drop("cannot publish installed package: " + mods_fs_message(errno));
    if (exists && !replace) return drop(m.id + " " + m.version + " is already installed");
    if (!publish(root, staging, dest, exists, &why)) return drop(why);
    mods_forget_package_caches(rt, m.id, m.version);
    if (id_out) *id_out = m.id;
    if (version_out) *version_out = m.version;
    return true;
}

}  // namespace

bool mods_install_archive(ModRuntime& rt, const std::string& archive_path, std::string* id_out,
                          std::string* version_out, std::string* error, bool replace) {
    return install_archive(rt, archive_path, std::filesystem::path(archive_path).filename().string(), id_out,
                           version_out, error, replace);
}

int mods_install_archive_op(void*, const char* archive_path) {
    ModRuntime& rt = mods_runtime();
    if (!archive_path) return 0;
    std::string id, version, error;
    if (!mods_install_archive(rt, archive_path, &id, &version, &error, false)) {
        rt.last_error = error;
        return 0;
    }
    if (!mods_scan_catalog(rt, &error)) {
        rt.last_error = error;
        return 0;
    }
    rt.package_states[id].selected_version = version;
    mods_refresh_analysis_of(rt);
    rt.last_error.clear();
    return 1;
}

int mods_install_received(const void* data, int size, const char* expected_digest, char* id_buffer, int id_size,
                          char* version_buffer, int version_size, char* error_buffer, uint32_t error_size) {
    const size_t id_cap = id_buffer && id_size > 0 ? size_t(id_size) : 0;
    const size_t version_cap = version_buffer && version_size > 0 ? size_t(version_size) : 0;
    copy_error_text(id_buffer, id_cap, "");
    copy_error_text(version_buffer, version_cap, "");
    copy_error_text(error_buffer, error_size, "");
    auto fail = [&](const std::string& text) {
        copy_error_text(error_buffer, error_size, text.c_str());
        return 0;
    };
    if (!data || size <= 0) return fail("nothing was received");
    if (!expected_digest || !*expected_digest) return fail("refusing to install without a digest to check against");
    ModRuntime& rt = mods_runtime();
    if (!rt.initialised) return fail("mod runtime is not initialized");
    uint8_t d[32];
    sha256(data, size_t(size), d);
    std::string expected = expected_digest;
    for (char& ch : expected)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    if (mods_hex_lower(d) != expected)
        return fail("the package that arrived is not the one the host sent (digest mismatch); nothing was installed");
    const std::string root = rt.root.empty() ? "." : rt.root;
    mods_fs_mkdirs(root);
    const std::string incoming = root + "/.incoming-" + mods_fs_ticks() + ".snesmod";
    if (!mods_fs_write_new(incoming, data, size_t(size))) return fail("cannot write the incoming package");
    std::string id, version, error;
    const bool ok = install_archive(rt, incoming, "the package the host sent", &id, &version, &error, true);
    unlink(incoming.c_str());
    if (!ok) return fail(error.empty() ? "the package could not be installed" : error);
    error.clear();
    if (!mods_scan_catalog(rt, &error))
        return fail(error.empty() ? "installed, but the mod catalog could not be re-read" : error);
    rt.package_states[id].selected_version = version;
    mods_refresh_analysis_of(rt);
    copy_error_text(id_buffer, id_cap, id.c_str());
    copy_error_text(version_buffer, version_cap, version.c_str());
    return 1;
}
