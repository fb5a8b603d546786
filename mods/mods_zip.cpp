// The ZIP container: end record, central directory and local headers, each
// field read only after its bytes were found inside the archive.
#include "mods/mods_zip.h"

#include "core/util/checksum.h"
#include "mods/mods.h"

namespace {

// Lists the entries of an archive in memory and delivers the bytes of one entry at a time.
// zip_read_directory finds the end record from the back, follows it to the central directory and
// checks each record there; zip_read_entry takes an entry from that list, with the same archive,
// and goes to its local header. Sizes, method and checksum come from the central record, while the
// local header supplies only its signature and two lengths. Offsets are added in 64 bits, so sums
// of the 32-bit fields cannot wrap.
constexpr uint32_t SIG_END = 0x06054B50;
constexpr uint32_t SIG_CENTRAL = 0x02014B50;
constexpr uint32_t SIG_LOCAL = 0x04034B50;
constexpr size_t END_SIZE = 22;
constexpr size_t CENTRAL_SIZE = 46;
constexpr size_t LOCAL_SIZE = 30;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Little-endian, byte by byte, so neither alignment nor the host's byte order matters: 50 4B 05 06
// gives SIG_END.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

bool zip_read_directory(const uint8_t* archive, size_t size, std::vector<ZipEntry>* entries, std::string* error) {
    entries->clear();
    if (size < END_SIZE) return fail(error, "not a ZIP archive");
    // The record nearest the end wins; at most a maximal comment follows it.
    const size_t last = size - END_SIZE;
    // For an archive of 100000 bytes the search covers offsets 99978 down to 34443.
    const size_t first = last > ZIP_MAX_COMMENT ? last - ZIP_MAX_COMMENT : 0;
    const uint8_t* end = nullptr;
    // The decrement sits in the test, so offset `first` is still tried and the unsigned counter
    // ends properly when `first` is 0.
    for (size_t off = last + 1; off-- > first;)
        if (u32(archive + off) == SIG_END) {
            end = archive + off;
            break;
        }
    if (!end) return fail(error, "ZIP end record is missing");
    const uint32_t total = u16(end + 10);
    const uint64_t dir_size = u32(end + 12);
    const uint64_t dir_offset = u32(end + 16);
    if (total > ZIP_MAX_ENTRIES || dir_offset + dir_size > size) return fail(error, "ZIP central directory is invalid");

    std::vector<ZipEntry> list;
    list.reserve(total);
    uint64_t pos = dir_offset;
    uint64_t expanded = 0;
    for (uint32_t i = 0; i < total; ++i) {
        if (pos + CENTRAL_SIZE > size || u32(archive + pos) != SIG_CENTRAL)
            return fail(error, "ZIP entry record is invalid");
        const uint8_t* rec = archive + pos;
        if (u16(rec + 8) & 1) return fail(error, "encrypted ZIP entries are not supported");
        const uint16_t method = u16(rec + 10);
        // Only 0 and 8 have no bits outside the mask; 9, for example, leaves 1 and is refused.
        if (method & ~8u) return fail(error, "ZIP compression method is not supported");
        // Lengths of the name, extra field and comment behind the fixed part. Only the name is
        // used, but all three are needed to reach the next record.
        const uint64_t n = u16(rec + 28), x = u16(rec + 30), c = u16(rec + 32);
        if (pos + CENTRAL_SIZE + n + x + c > size) return fail(error, "ZIP entry name is truncated");
        ZipEntry e{};
        e.name.assign(reinterpret_cast<const char*>(rec + CENTRAL_SIZE), size_t(n));
        // Done before the folder test and the path check, so both see one kind of separator:
        // "..\x" is checked as "../x".
        for (char& ch : e.name)
            if (ch == '\\') ch = '/';
        const std::string shown = e.name;
        if (!e.name.empty() && e.name.back() == '/') {
            e.directory = true;
            e.name.pop_back();
        }
        if (!mods_safe_relative_path(e.name)) return fail(error, "unsafe ZIP path: " + shown);
        e.method = method;
        e.crc32 = u32(rec + 16);
        e.compressed_size = u32(rec + 20);
        e.uncompressed_size = u32(rec + 24);
        e.local_header_offset = u32(rec + 42);
        expanded += e.uncompressed_size;
        if (expanded > ZIP_MAX_EXPANDED) return fail(error, "expanded archive exceeds the size limit");
        list.push_back(std::move(e));
        pos += CENTRAL_SIZE + n + x + c;
    }
    // The caller's list is filled only here; after a failure it is empty.
    entries->swap(list);
    return true;
}

bool zip_read_entry(const uint8_t* archive, size_t size, const ZipEntry& entry, ZipData* out, std::string* error) {
    *out = ZipData{};
    const uint64_t at = entry.local_header_offset;
    if (at + LOCAL_SIZE > size || u32(archive + at) != SIG_LOCAL) return fail(error, "ZIP local entry is invalid");
    // The local name and extra field can differ in length from the central ones, so the payload's
    // start has to come from the local lengths.
    const uint64_t start = at + LOCAL_SIZE + u16(archive + at + 26) + u16(archive + at + 28);
    if (start + entry.compressed_size > size) return fail(error, "ZIP entry payload is invalid");
    const uint8_t* payload = archive + start;
    ZipData d;
    if (entry.method == 8) {
        if (!inflate_raw(payload, entry.compressed_size, entry.uncompressed_size, &d.owned))
            return fail(error, "cannot inflate ZIP entry: " + entry.name);
        // Moving `d` hands over the vector's storage, so this pointer stays valid. A copied
        // ZipData would still point into the original's buffer.
        d.data = d.owned.data();
        d.size = d.owned.size();
    } else {
        if (entry.compressed_size != entry.uncompressed_size)
            return fail(error, "stored ZIP entry has inconsistent size");
        // Nothing is copied: the archive has to outlive this view.
        d.data = payload;
        d.size = entry.uncompressed_size;
    }
    if (crc32(d.data, d.size) != entry.crc32) return fail(error, "ZIP entry checksum failed: " + entry.name);
    *out = std::move(d);
    return true;
}
