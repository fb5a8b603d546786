// The reproducible package archive, package digests and the transfer copy.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/util/checksum.h"
#include "mods/mods_analysis.h"
#include "mods/mods_catalog.h"
#include "mods/mods_install.h"

namespace fs = std::filesystem;

namespace {

// Packs a package folder into a stored ZIP in memory and derives its SHA-256. The folder is walked
// into a list and sorted, then each file is written as a local header plus contents, while a
// PackEntry records what the central directory at the end repeats. Order and header fields depend
// on names and contents alone, so changing either changes the digest. The digest call keeps its
// result in the runtime's cache; the transfer call packs afresh and hashes the very bytes it hands
// over.
struct PackEntry {
    std::string name;
    uint32_t crc32;
    uint32_t size;
    uint32_t local_header_offset;
};

// One file found by the walk, before its contents are read.
struct Found {
    std::string path;   // full path as walked
    std::string name;   // relative, "/" between components
    uint64_t size;      // as walked: room is made for the whole archive once
};

// Path order component by component: "/" sorts below every byte a
// component can hold, so "a/b" comes before "a-b".
bool component_less(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // In plain byte order "-" (0x2D) sorts before "/" (0x2F). The unsigned casts keep bytes
        // above 0x7F after ASCII on platforms where char is signed, so the order is the same on
        // each machine.
        const unsigned ca = a[i] == '/' ? 0u : static_cast<unsigned char>(a[i]);
        const unsigned cb = b[i] == '/' ? 0u : static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb;
    }
    // A name that is a prefix of the other comes first.
    return a.size() < b.size();
}

// Compares whole path components, so "/mods/pkg-old" is not inside "/mods/pkg" as a string prefix
// test would say. Both paths must already be canonical, since ".." and links are not resolved
// here.
bool inside(const fs::path& base, const fs::path& p) {
    auto b = base.begin(), q = p.begin();
    for (; b != base.end(); ++b, ++q)
        if (q == p.end() || *q != *b) return false;
    return true;
}

}  // namespace

// Writes byte by byte, so the result does not depend on the host's byte order: 0x0102 becomes 02
// 01.
void put_u16_le(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put_u32_le(std::vector<uint8_t>& out, uint32_t value) {
    put_u16_le(out, uint16_t(value));
    put_u16_le(out, uint16_t(value >> 16));
}

namespace {

// The run both headers share: version needed 2.0, no flags, stored, no
// time or date, the CRC and both sizes, the name length, no extra field.
void put_shared_fields(std::vector<uint8_t>& out, const PackEntry& e) {
    // Adds 26 bytes. With its signature a local header takes 30 bytes before the name;
    // mods_pack_package counts on that size.
    put_u16_le(out, 20);
    put_u16_le(out, 0);
    put_u16_le(out, 0);
    put_u16_le(out, 0);
    put_u16_le(out, 0);
    put_u32_le(out, e.crc32);
    put_u32_le(out, e.size);
    put_u32_le(out, e.size);
    put_u16_le(out, uint16_t(e.name.size()));
    put_u16_le(out, 0);
}

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

// Appends to `out`, and the offsets it records count from the start of that vector, so pass an
// empty one for a standalone archive. On failure `out` may hold part of an archive.
bool mods_pack_package(const std::string& package_dir, std::vector<uint8_t>* out, std::string* error) {
    std::vector<Found> files;
    std::error_code ec;
    const fs::path base(package_dir);
    fs::path real_base;
    // Without the follow option, linked folders are not entered. If the folder itself cannot be
    // opened, the walk is skipped and the empty list is refused below.
    fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
    if (!ec) {
        for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& e = *it;
            std::error_code sec;
            const bool link = e.is_symlink(sec);
            const bool regular = !sec && e.is_regular_file(sec);   // links followed
            // A dangling link reports "no such file"; that is tolerated, and the entry is skipped
            // as not regular. Other errors end the pack, since a silently missing file would
            // change the digest.
            if (sec && sec != std::errc::no_such_file_or_directory)
                return fail(error, "cannot walk the package: " + sec.message());
            if (!regular) continue;
            const fs::path rel = e.path().lexically_relative(base);
            if (rel.empty()) return fail(error, "cannot relativize " + e.path().string());
            const uint64_t bytes = e.file_size(sec);
            // A failed size query counts as 0 because the size only feeds the reservation; reading
            // the file later gives the real length.
            Found f{e.path().string(), rel.generic_string(), sec ? 0 : bytes};
            if (link) {
                // A link may name a file elsewhere on this machine; the
                // peer would get that file as part of the package.
                if (real_base.empty()) real_base = fs::canonical(base, sec);
                const fs::path target = fs::canonical(e.path(), sec);
                // The second canonical call overwrites `sec`, so a failure of the first shows only
                // as an empty real_base; both have to be tested.
                if (sec || real_base.empty() || !inside(real_base, target))
                    return fail(error, "unsafe path in package: " + f.name);
            }
            files.push_back(std::move(f));
        }
        if (ec) return fail(error, "cannot walk the package: " + ec.message());
    }
    if (files.empty()) return fail(error, "package directory is empty");
    // Directory iteration order is unspecified, so without the sort equal trees could give
    // different archives.
    std::sort(files.begin(), files.end(), [](const Found& a, const Found& b) { return component_less(a.name, b.name); });
    // This cap also keeps the entry count within the 16-bit fields of the end record.
    if (files.size() > MOD_PACK_MAX_FILES) return fail(error, "package has too many files");

    std::vector<PackEntry> entries;
    entries.reserve(files.size());
    // 22 bytes for the end record, and per file 30 + 46 header bytes plus the name twice. One file
    // "a/b" of 10 bytes needs 22 + 76 + 6 + 10 = 114.
    uint64_t room = 22;
    for (const Found& f : files) room += 76 + 2 * f.name.size() + f.size;
    // An estimate far beyond the limit is not reserved, since the size check in the loop will
    // refuse that package.
    if (room <= MOD_PACK_MAX_BYTES + (64u << 20)) out->reserve(out->size() + size_t(room));
    for (const Found& f : files) {
        if (!mods_safe_relative_path(f.name)) return fail(error, "unsafe path in package: " + f.name);
        ModBytes bytes;
        std::string why;
        if (!mods_read_file(f.path, &bytes, &why)) return fail(error, why);
        // Added in 64 bits before the contents are copied. The limit is also what lets the casts
        // of sizes and offsets to 32 bits below keep their value.
        if (uint64_t(out->size()) + bytes.size > MOD_PACK_MAX_BYTES)
            return fail(error, "package exceeds the archive size limit");
        // The offset is taken before the signature is written, as the central directory must point
        // at the start of the local header.
        const PackEntry e{f.name, crc32(bytes.begin(), bytes.size), uint32_t(bytes.size), uint32_t(out->size())};
        put_u32_le(*out, 0x04034B50);
        put_shared_fields(*out, e);
        out->insert(out->end(), e.name.begin(), e.name.end());
        out->insert(out->end(), bytes.begin(), bytes.begin() + bytes.size);
        entries.push_back(e);
    }
    // The central directory repeats the entries in the order written, each with the offset of its
    // local header.
    const uint32_t dir_start = uint32_t(out->size());
    for (const PackEntry& e : entries) {
        put_u32_le(*out, 0x02014B50);
        put_u16_le(*out, 20);   // made by: host 0, version 2.0
        put_shared_fields(*out, e);
        put_u16_le(*out, 0);   // comment length
        put_u16_le(*out, 0);   // disk number start
        put_u16_le(*out, 0);   // internal attributes
        put_u32_le(*out, 0);   // external attributes
        put_u32_le(*out, e.local_header_offset);
        out->insert(out->end(), e.name.begin(), e.name.end());
    }
    const uint32_t dir_size = uint32_t(out->size()) - dir_start;
    put_u32_le(*out, 0x06054B50);
    put_u16_le(*out, 0);
    put_u16_le(*out, 0);
    // Written twice: entries on this disk and entries in total, equal in a single-part archive.
    put_u16_le(*out, uint16_t(entries.size()));
    put_u16_le(*out, uint16_t(entries.size()));
    put_u32_le(*out, dir_size);
    put_u32_le(*out, dir_start);
    put_u16_le(*out, 0);
    return true;
}

bool mods_compute_package_digest(ModRuntime& rt, const std::string& package_id, const std::string& version,
                                 std::string* digest) {
    const std::string key = package_id + "@" + version;
    auto hit = rt.package_digest_cache.find(key);
    if (hit != rt.package_digest_cache.end()) {
        if (digest) *digest = hit->second;
        return !hit->second.empty();
    }
    // Creates the entry empty before the work starts. Each early return below leaves it so, and
    // the lookup above reads an empty string as a remembered failure.
    std::string& slot = rt.package_digest_cache[key];
    auto pkg = rt.catalog.find(package_id);
    if (pkg == rt.catalog.end()) return false;
    auto v = pkg->second.find(version);
    if (v == pkg->second.end()) return false;
    std::vector<uint8_t> archive;
    if (!mods_pack_package(v->second.package_dir, &archive, nullptr)) return false;
    uint8_t d[32];
    sha256(archive.data(), archive.size(), d);
    slot = mods_hex_lower(d);
    if (digest) *digest = slot;
    return true;
}

// A null or empty version means the selected one. A null buffer only asks whether a digest can be
// had; otherwise it needs 65 bytes, 64 hex digits and the terminator, and a smaller one returns 0.
int mods_package_digest(const char* package_id, const char* version, char* buffer, size_t size) {
    copy_error_text(buffer, size, "");
    ModRuntime& rt = mods_runtime();
    if (!package_id || !rt.initialised) return 0;
    std::string v = version ? version : "";
    if (v.empty()) {
        const PackageManifest* m = mods_selected_manifest(rt, package_id);
        if (!m) return 0;
        v = m->version;
    }
    std::string digest;
    if (!mods_compute_package_digest(rt, package_id, v, &digest)) return 0;
    if (!buffer || size == 0) return 1;
    if (size < digest.size() + 1) return 0;
    std::memcpy(buffer, digest.c_str(), digest.size() + 1);
    return 1;
}

int mods_pack_for_transfer(const char* package_id, const char* version, void** data_out, int* size_out,
                           char* digest_buffer, size_t digest_size, char* error_buffer, uint32_t error_size) {
    // Outputs are cleared first and the block is stored only at the very end, so after a refusal
    // the caller has nothing to free.
    if (data_out) *data_out = nullptr;
    if (size_out) *size_out = 0;
    copy_error_text(digest_buffer, digest_size, "");
    copy_error_text(error_buffer, error_size, "");
    auto refuse = [&](const std::string& text) {
        copy_error_text(error_buffer, error_size, text.c_str());
        return 0;
    };
    if (!package_id || !version || !data_out || !size_out) return refuse("bad arguments");
    ModRuntime& rt = mods_runtime();
    if (!rt.initialised) return refuse("mod runtime is not initialized");
    auto pkg = rt.catalog.find(package_id);
    if (pkg == rt.catalog.end()) return refuse(std::string("not installed: ") + package_id);
    auto v = pkg->second.find(version);
    if (v == pkg->second.end())
        return refuse(std::string(package_id) + " is not installed at version " + version);
    std::vector<uint8_t> archive;
    std::string why;
    if (!mods_pack_package(v->second.package_dir, &archive, &why))
        return refuse(why.empty() ? "could not pack the package" : why);
    uint8_t d[32];
    sha256(archive.data(), archive.size(), d);
    const std::string digest = mods_hex_lower(d);
    if (digest_buffer && digest_size) {
        // The copy below takes 64 digits and the terminator, hence 65.
        if (digest_size < 65) return refuse("digest buffer too small");
        std::memcpy(digest_buffer, digest.c_str(), 65);
    }
    // The size is returned as an int, so it must fit one.
    if (archive.size() > size_t(INT_MAX)) return refuse("package exceeds the archive size limit");
    void* block = std::malloc(archive.empty() ? 1 : archive.size());
    if (!block) return refuse("out of memory packing the package");
    std::memcpy(block, archive.data(), archive.size());
    *data_out = block;
    *size_out = int(archive.size());
    return 1;
}
