// Readers the two patch units share: big- and little-endian fields and
// BPS's variable-length numbers, all bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint32_t patch_be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

inline uint32_t patch_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An IPS run record's count and fill byte at *pos; false, *pos unchanged,
// when the patch ends first.
inline bool patch_ips_run(const uint8_t* p, size_t size, size_t* pos, uint32_t* count, uint8_t* fill) {
    if (size - *pos < 3) return false;
    *count = patch_be(p + *pos, 2);
    *fill = p[*pos + 2];
    *pos += 3;
    return true;
}

// One BPS number starting at *pos, which must end before `end` and use at
// most `max_bytes` bytes. Each byte adds its low 7 bits times the weight; a
// set top bit ends the number; otherwise the weight grows by 128 and is
// added once more. False, *pos unchanged, on any overflow of 64 bits.
inline bool patch_bps_number(const uint8_t* p, size_t end, size_t* pos, int max_bytes, uint64_t* value) {
    uint64_t v = 0, weight = 1;
    size_t at = *pos;
    for (int n = 0; n < max_bytes; ++n) {
        if (at >= end) return false;
        const uint8_t x = p[at++];
        uint64_t add;
        if (__builtin_mul_overflow(uint64_t(x & 0x7F), weight, &add) || __builtin_add_overflow(v, add, &v))
            return false;
        if (x & 0x80) {
            *value = v;
            *pos = at;
            return true;
        }
        if (__builtin_mul_overflow(weight, uint64_t(128), &weight) || __builtin_add_overflow(v, weight, &v))
            return false;
    }
    return false;
}

// Moves a copy's relative offset by a BPS signed offset (magnitude in the
// upper bits, bit 0 set for negative). False when it would go below 0 or
// past INT64_MAX.
inline bool patch_bps_move(uint64_t* rel, uint64_t encoded) {
    const uint64_t delta = encoded >> 1;
    if (encoded & 1) {
        if (delta > *rel) return false;
        *rel -= delta;
        return true;
    }
    if (delta > uint64_t(INT64_MAX) - *rel) return false;
    *rel += delta;
    return true;
}
