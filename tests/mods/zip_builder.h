// Builds ZIP archives for the reader's tests: entries stored or deflated by
// zlib, every field open to tampering before the bytes are laid out.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/checksum.h"

// Raw DEFLATE of `data` by zlib at a level and strategy.
inline std::string zlib_deflate_raw(const std::string& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    // Negative window bits select raw DEFLATE without zlib's header and checksum, the form ZIP's
    // method 8 stores; 15 means a 32 KiB window.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    // deflateBound covers the worst case, so the single Z_FINISH call below can complete without a
    // loop that grows the buffer.
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The sizes, CRC, flags and method go into both headers, so changing one here changes both copies.
// Only the name can differ between them; extra and comment appear in the central directory alone.
struct ZipItem {
    std::string name;          // central directory name
    std::string local_name;    // local header name
    std::string payload;       // bytes as stored in the archive
    std::string extra, comment;
    uint16_t flags = 0, method = 0;
    uint32_t crc = 0, csize = 0, usize = 0;
    uint32_t external = 0;
    int64_t local_offset = -1;   // -1: where the local header really is
};

struct ZipBuilder {
    std::vector<ZipItem> items;
    std::string comment;
    // The overrides are signed and wider than the fields so that 0 and every 32-bit value stay
    // usable beside the -1 mark.
    int64_t total = -1;        // -1: the number of items
    int64_t dir_offset = -1;   // -1: where the directory really starts
    int64_t dir_size = -1;

    ZipItem& add(const std::string& name, const std::string& data, uint16_t method = 0, int level = 6,
                 int strategy = Z_DEFAULT_STRATEGY) {
        ZipItem it;
        it.name = it.local_name = name;
        it.method = method;
        // Any method other than 8 stores the data as it is but still records the number, which
        // allows an entry with a method the reader does not know.
        it.payload = method == 8 ? zlib_deflate_raw(data, level, strategy) : data;
        it.crc = crc32(data.data(), data.size());
        it.csize = uint32_t(it.payload.size());
        it.usize = uint32_t(data.size());
        items.push_back(it);
        // Refers into the vector: finish changing the entry before the next add, which may move
        // the items and leave the reference dangling.
        return items.back();
    }

    static void put16(std::string& s, uint32_t v) {
        // Low byte first, as ZIP requires. Higher bits are dropped, so a count of 65536 is written
        // as 0.
        s.push_back(char(v));
        s.push_back(char(v >> 8));
    }
    static void put32(std::string& s, uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    }

    std::string build() const {
        std::string out;
        std::vector<uint32_t> offsets;
        for (const ZipItem& it : items) {
            // Noted before the header is written, since the directory must point at its first
            // byte.
            offsets.push_back(uint32_t(out.size()));
            put32(out, 0x04034B50);
            put16(out, 20);
            put16(out, it.flags);
            put16(out, it.method);
            put32(out, 0);   // time, date
            put32(out, it.crc);
            put32(out, it.csize);
            put32(out, it.usize);
            put16(out, uint32_t(it.local_name.size()));
            // The local extra length is zero even when the item has an extra field.
            put16(out, 0);
            out += it.local_name;
            out += it.payload;
        }
        const uint32_t dir_start = uint32_t(out.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const ZipItem& it = items[i];
            put32(out, 0x02014B50);
            // The high byte 3 names Unix as the host system, so the upper half of external is read
            // as a Unix file mode.
            put16(out, 0x031E);
            put16(out, 20);
            put16(out, it.flags);
            put16(out, it.method);
            put32(out, 0);
            put32(out, it.crc);
            put32(out, it.csize);
            put32(out, it.usize);
            put16(out, uint32_t(it.name.size()));
            put16(out, uint32_t(it.extra.size()));
            put16(out, uint32_t(it.comment.size()));
            put16(out, 0);
            put16(out, 0);
            put32(out, it.external);
            put32(out, it.local_offset >= 0 ? uint32_t(it.local_offset) : offsets[i]);
            out += it.name + it.extra + it.comment;
        }
        // Measured before the end record is added, which is not part of the directory.
        const uint32_t dir_len = uint32_t(out.size()) - dir_start;
        put32(out, 0x06054B50);
        put32(out, 0);
        const uint32_t n = total >= 0 ? uint32_t(total) : uint32_t(items.size());
        // Written twice: entries on this disk and entries in total.
        put16(out, n);
        put16(out, n);
        put32(out, dir_size >= 0 ? uint32_t(dir_size) : dir_len);
        put32(out, dir_offset >= 0 ? uint32_t(dir_offset) : dir_start);
        put16(out, uint32_t(comment.size()));
        out += comment;
        return out;
    }
};
