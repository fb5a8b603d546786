// Read-only lookups over packed data blobs that travel with a translated
// program: record i of a packed record table, and a guest address turned
// into a position inside a blob through a sorted map of address ranges.
// Both only read the blob, accept any bytes and any index, and answer with a
// pointer into the blob (or null) that never reaches past its n bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlobSpan {
    const uint8_t* data;  // null when there is no such record
    size_t length;        // bytes; 0 with a null data pointer
};

// Packed record table, little-endian, read from its 2-byte trailer backwards:
//   trailer bit 15: end offsets are u16 (else u32); bit 14: a remap table
//   precedes a u16 record count in front of the trailer; bits 0-11: the
//   record count c, or with a remap its highest public index d.
// The c end offsets at byte 0 count from the end of the offset table; the
// last record (index c) runs to the end of the record area.
BlobSpan blob_record(const uint8_t* blob, size_t n, uint32_t i);

// Address map: u16 k, k ascending 24-bit keys, k 24-bit values, then data.
// The entry with the greatest key <= address gives the position
// value + (address - key), which must lie inside the blob.
const uint8_t* blob_map_address(const uint8_t* map, size_t n, uint32_t address);
