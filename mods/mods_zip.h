// Reading .snesmod archives held whole in memory: one disk, no ZIP64, no
// encryption, entries stored or deflated. Never touches the file system.
//
// Every name is checked before any entry is read, and an entry's bytes are
// handed out only after their CRC-32 matched. Link flags other tools put in
// the attributes are ignored: every entry is a plain file or a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t ZIP_MAX_ENTRIES = 4096;
constexpr uint64_t ZIP_MAX_EXPANDED = 256ull << 20;   // sum of all entries' sizes
constexpr uint32_t ZIP_MAX_COMMENT = 65535;

struct ZipEntry {
    std::string name;   // backslashes made slashes, one trailing slash removed
    uint16_t method;    // 0 stored, 8 deflate
    uint32_t crc32;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint32_t local_header_offset;
    bool directory;     // the stored name ended in a slash
};

// An entry's bytes: a stored payload points into the archive, a deflated
// one into `owned`.
struct ZipData {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t> owned;
};

bool zip_read_directory(const uint8_t* archive, size_t size, std::vector<ZipEntry>* entries, std::string* error);
bool zip_read_entry(const uint8_t* archive, size_t size, const ZipEntry& entry, ZipData* out, std::string* error);

// Raw DEFLATE that must decode to exactly `expected` bytes; bytes after
// the final block are ignored. No text of its own.
bool inflate_raw(const uint8_t* data, size_t size, uint32_t expected, std::vector<uint8_t>* out);
