// Whole-file reads, the ROM digest and the status of outside resources.
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/util/checksum.h"
#include "core/util/file_io.h"
#include "mods/mods_internal.h"

// Reads whole files under a size limit, hashes ROM images and turns a resource's path into a
// status text with a verdict. mods_resource_status checks the path with stat, then gets a digest
// through mods_rom_sha256, mods_read_file and mods_read_bounded. The bounded read opens the file
// once to learn its kind and size, then reads it by path under the same limit, since it may have
// grown in between. Digests stay in a process-wide map, so an unchanged ROM is not hashed again.
ModReadStatus mods_read_bounded(const std::string& path, uint64_t limit, ModBytes* out) {
    uint64_t size = 0;
    char why[64] = "";
    const int fd = file_open_regular(path.c_str(), UINT64_MAX, &size, why, sizeof why);
    // This literal must match the wording file_open_regular writes, because the text is all that
    // separates the two failures here.
    if (fd < 0) return std::strcmp(why, "not a regular file") == 0 ? MOD_READ_NOT_REGULAR : MOD_READ_CANNOT_OPEN;
    close(fd);
    if (size > limit) return MOD_READ_TOO_LARGE;
    size_t got = 0;
    uint8_t* bytes = file_read_all(path.c_str(), limit, &got, nullptr, 0);
    if (!bytes) return MOD_READ_FAILED;
    out->data.reset(bytes);
    out->size = got;
    return MOD_READ_OK;
}

bool mods_read_file(const std::string& path, ModBytes* out, std::string* error) {
    std::string text;
    switch (mods_read_bounded(path, MOD_READ_MAX_BYTES, out)) {
    case MOD_READ_OK: return true;
    case MOD_READ_CANNOT_OPEN: text = "cannot open " + path; break;
    case MOD_READ_TOO_LARGE: text = "archive is too large"; break;
    case MOD_READ_NOT_REGULAR:
    case MOD_READ_FAILED: text = "cannot read " + path; break;
    }
    if (error) *error = text;
    return false;
}

bool mods_rom_sha256(const std::string& path, std::string* digest, std::string* error) {
    ModBytes bytes;
    if (!mods_read_file(path, &bytes, error)) return false;
    // A size that leaves 512 over a multiple of 32768 is taken to start with a 512-byte header,
    // which stays out of the digest. For 33280 bytes, 33280 % 32768 is 512, so the last 32768 are
    // hashed; a file of 32768 bytes is hashed whole.
    const size_t skip = bytes.size >= 512 && bytes.size % 32768 == 512 ? 512 : 0;
    uint8_t d[32];
    sha256(bytes.begin() + skip, bytes.size - skip, d);
    *digest = mods_hex_lower(d);
    return true;
}

namespace {

struct DigestEntry {
    uint64_t size;
    int64_t mtime_ns;
    std::string digest;
};

// Process-wide and never pruned: one entry per resource path checked.
std::map<std::string, DigestEntry>& digest_cache() {
    static std::map<std::string, DigestEntry> cache;
    return cache;
}

bool finish(std::string* status, const char* text, bool ok) {
    if (status) *status = text;
    return ok;
}

}  // namespace

bool mods_resource_status(const ModResource& r, const std::string& path, std::string* status) {
    const bool folder = resource_is_folder(r);
    if (path.empty()) {
        if (!r.required) return finish(status, "Not selected", true);
        return finish(status, folder ? "Required: select a folder" : "Required: select a file", false);
    }
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (folder) {
        if (!exists || !S_ISDIR(st.st_mode)) return finish(status, "Folder not found", false);
    } else if (!exists || !S_ISREG(st.st_mode)) {
        return finish(status, "File not found", false);
    }
    // A declared size of 0 means the manifest states none, and a folder's own st_size says nothing
    // about its contents.
    if (r.size != 0 && !folder && int64_t(st.st_size) != r.size) return finish(status, "File size does not match", false);
    if (!r.normalized_sha256.empty()) {
        // Size and time again, as the cache key: the file may have been
        // replaced since the checks above.
        struct stat now;
        if (stat(path.c_str(), &now) != 0 || uint64_t(now.st_size) > MOD_ROM_MAX_BYTES)
            return finish(status, "ROM size is invalid", false);
        const uint64_t size = uint64_t(now.st_size);
        const int64_t mtime = int64_t(now.st_mtim.tv_sec) * 1000000000 + now.st_mtim.tv_nsec;
        auto& cache = digest_cache();
        auto it = cache.find(path);
        if (it == cache.end() || it->second.size != size || it->second.mtime_ns != mtime) {
            std::string digest;
            if (!mods_rom_sha256(path, &digest, nullptr)) return finish(status, "Cannot read ROM", false);
            // The key was taken before the read, so a file rewritten meanwhile shows a new size or
            // time at the next call and is hashed again. A failed read stores nothing and is
            // retried.
            it = cache.insert_or_assign(path, DigestEntry{size, mtime, digest}).first;
        }
        if (it->second.digest == r.normalized_sha256) return finish(status, "ROM verified", true);
        return finish(status, "Wrong ROM: select the original supported version", false);
    }
    // With only a SHA-1 declared, nothing is hashed here; the text tells the user so, yet the
    // result is still true.
    return finish(status, r.normalized_sha1.empty() ? "Selected" : "Selected; identity verified at launch", true);
}
