// Packed record table and address-map lookups. Every position is checked
// against the blob's length in 64-bit arithmetic before it is read, so that
// a damaged or hostile blob yields "none" rather than a stray read.
#include "core/util/blob_lookup.h"

namespace {

constexpr uint16_t TRAILER_OFFSETS_16 = 0x8000;
constexpr uint16_t TRAILER_REMAP = 0x4000;
constexpr uint16_t TRAILER_COUNT_MASK = 0x0FFF;

inline uint32_t load_le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

inline uint32_t load_le24(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr BlobSpan NO_RECORD = {nullptr, 0};

}  // namespace

BlobSpan blob_record(const uint8_t* blob, size_t n, uint32_t i) {
    if (!blob || n <= 1) return NO_RECORD;
    const uint32_t trailer = load_le16(blob + n - 2);
    uint64_t area_end = n - 2;
    uint64_t count;
    uint64_t index = i;

    if (trailer & TRAILER_REMAP) {
        if (n < 4) return NO_RECORD;
        count = load_le16(blob + n - 4);
        area_end = n - 4;
        const uint64_t last_public = trailer & TRAILER_COUNT_MASK;
        const uint64_t entry_size = count <= 255 ? 1 : 2;
        const uint64_t remap_size = (last_public + 1) * entry_size;
        if (index > last_public || area_end < remap_size) return NO_RECORD;
        area_end -= remap_size;
        const uint8_t* remap = blob + area_end;
        index = entry_size == 1 ? remap[index] : load_le16(remap + 2 * index);
    } else {
        count = trailer & TRAILER_COUNT_MASK;
    }

    const bool wide = !(trailer & TRAILER_OFFSETS_16);
    const uint64_t table_size = count * (wide ? 4 : 2);
    if (index > count || area_end < table_size) return NO_RECORD;
    auto end_offset = [&](uint64_t k) -> uint64_t {
        return wide ? load_le32(blob + 4 * k) : load_le16(blob + 2 * k);
    };

    uint64_t start;
    uint64_t end;
    if (count == 0) {
        start = table_size;
        end = area_end;
    } else {
        start = index == 0 ? table_size : table_size + end_offset(index - 1);
        end = index < count ? table_size + end_offset(index) : area_end;
    }
    // The last record ends at the area end by construction; the others must
    // end inside the area, and no record may end before it starts.
    if (start > end || end > area_end) return NO_RECORD;
    return BlobSpan{blob + start, size_t(end - start)};
}

const uint8_t* blob_map_address(const uint8_t* map, size_t n, uint32_t address) {
    if (!map || n < 2) return nullptr;
    const uint64_t k = load_le16(map);
    if (k == 0 || n < 2 + 6 * k) return nullptr;
    const uint8_t* keys = map + 2;
    const uint8_t* values = keys + 3 * k;

    // First key >= address.
    uint64_t lo = 0;
    uint64_t hi = k;
    while (lo < hi) {
        uint64_t mid = lo + (hi - lo) / 2;
        if (load_le24(keys + 3 * mid) < address) lo = mid + 1;
        else hi = mid;
    }
    uint64_t entry = lo;
    if (entry == k || load_le24(keys + 3 * entry) != address) {
        if (entry == 0) return nullptr;  // below the first key
        --entry;
    }
    const uint32_t key = load_le24(keys + 3 * entry);
    if (key > address) return nullptr;  // keys out of order: no range holds it
    // Wide enough that an address beyond 24 bits cannot wrap back into the blob.
    const uint64_t position = uint64_t(load_le24(values + 3 * entry)) + (address - key);
    return position < n ? map + position : nullptr;
}
