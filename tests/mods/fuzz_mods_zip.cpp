// The ZIP reader over arbitrary archives: the directory, then every entry.
// Entries handed out must have their declared size and lie in the archive
// (stored) or in their own buffer (deflated).
#include <cstdlib>
#include <string>
#include <vector>

#include "core/util/checksum.h"
#include "fuzz/fuzz_entry.h"
#include "mods/mods.h"
#include "mods/mods_zip.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    std::vector<ZipEntry> entries;
    std::string error;
    if (!zip_read_directory(data, size, &entries, &error)) {
        if (error.empty() || !entries.empty()) std::abort();
        return 0;
    }
    uint64_t total = 0;
    for (const ZipEntry& e : entries) {
        if (!mods_safe_relative_path(e.name)) std::abort();
        total += e.uncompressed_size;
        if (e.directory) continue;
        ZipData d;
        if (!zip_read_entry(data, size, e, &d, &error)) continue;
        if (d.size != e.uncompressed_size || crc32(d.data, d.size) != e.crc32) std::abort();
        const bool in_archive = d.data >= data && d.data + d.size <= data + size;
        const bool owned = d.data == d.owned.data() && d.owned.size() == d.size;
        if (d.size && !in_archive && !owned) std::abort();
    }
    if (entries.size() > ZIP_MAX_ENTRIES || total > ZIP_MAX_EXPANDED) std::abort();
    return 0;
}
