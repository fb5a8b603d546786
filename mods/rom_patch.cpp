// The variant build's IPS and BPS applier.
#include "mods/rom_patch.h"

#include <cstdlib>
#include <cstring>

#include "core/util/checksum.h"
#include "mods/patch_internal.h"

namespace {

// Rebuilds a patched image in a heap buffer kept within a size limit. apply_rom_patch and
// bps_apply_simple check the format with detect_rom_patch, then hand an empty Output to apply_ips
// or apply_bps. IPS starts from a copy of the source and grows it through cover as records land
// past its end, while BPS allocates the declared target once and fills it front to back. Both
// leave their buffer in the Output on failure, so the two entry points free it and pass it on only
// after success.
constexpr size_t FIRST_CAPACITY = 32768;
constexpr int BPS_NUMBER_BYTES = 9;

// 32 KiB doubled until it covers `need`, never past `limit`.
size_t capacity_for(size_t need, size_t cap, size_t limit) {
    while (cap < need && cap <= limit / 2) cap *= 2;
    // Reached when another doubling would pass the limit: for a need of 16777217 under the
    // 16777728-byte variant limit, 32768 doubles up to 16777216 and stops, so the limit becomes
    // the capacity. Callers check need against the limit first and pass a non-zero cap, since zero
    // would never grow.
    if (cap < need || cap > limit) cap = limit;
    return cap;
}

// Bytes from size up to cap stay zero while records are applied, which is what makes the gap
// before a far record read as zeros.
struct Output {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t cap = 0;
};

// Room for [0, end) within `limit`, new space zeroed.
RomPatchResult cover(Output* o, uint64_t end, size_t limit) {
    if (end > limit) return ROM_PATCH_TOO_LARGE;
    if (end > o->cap) {
        const size_t cap = capacity_for(size_t(end), o->cap, limit);
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(o->data, cap));
        if (!grown) return ROM_PATCH_NO_MEMORY;
        std::memset(grown + o->cap, 0, cap - o->cap);
        o->data = grown;
        o->cap = cap;
    }
    if (end > o->size) o->size = size_t(end);
    return ROM_PATCH_OK;
}

RomPatchResult apply_ips(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, size_t limit,
                         Output* o) {
    if (limit < src_size) return ROM_PATCH_TOO_LARGE;
    o->cap = capacity_for(src_size, FIRST_CAPACITY, limit);
    o->data = static_cast<uint8_t*>(std::calloc(o->cap, 1));
    if (!o->data) return ROM_PATCH_NO_MEMORY;
    if (src_size) std::memcpy(o->data, src, src_size);
    o->size = src_size;

    size_t pos = 5;
    // Detection guarantees at least 8 bytes, and pos moves only over bytes already checked, so the
    // subtraction cannot wrap.
    while (patch_size - pos >= 3) {
        const size_t left = patch_size - pos;
        // Tested before the bytes are read as an offset, so a record at 0x454F46 cannot exist:
        // those three bytes end the patch or make it invalid.
        if (std::memcmp(patch + pos, "EOF", 3) == 0) {
            if (left == 3) return ROM_PATCH_OK;
            if (left != 6) return ROM_PATCH_INVALID;
            const size_t cut = patch_be(patch + pos + 3, 3);
            if (cut < o->size) o->size = cut;
            return ROM_PATCH_OK;
        }
        if (left < 5) return ROM_PATCH_INVALID;
        const uint64_t offset = patch_be(patch + pos, 3);
        const uint32_t size = patch_be(patch + pos + 3, 2);
        pos += 5;
        if (size) {
            if (patch_size - pos < size) return ROM_PATCH_INVALID;
            if (RomPatchResult r = cover(o, offset + size, limit)) return r;
            std::memcpy(o->data + offset, patch + pos, size);
            pos += size;
        } else {
            uint32_t count;
            uint8_t fill;
            if (!patch_ips_run(patch, patch_size, &pos, &count, &fill) || count == 0) return ROM_PATCH_INVALID;
            // Record bytes 00 80 00 00 00 00 10 FF mean offset 32768, size 0, count 16 and fill
            // 0xFF, so the output must reach 32784.
            if (RomPatchResult r = cover(o, offset + count, limit)) return r;
            std::memset(o->data + offset, fill, count);
        }
    }
    return ROM_PATCH_INVALID;   // no "EOF"
}

// BPS into `o`; *target_size receives the declared size once read.
RomPatchResult apply_bps(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, size_t limit,
                         Output* o, size_t* target_size_out) {
    if (patch_size <= 16) return ROM_PATCH_INVALID;
    // Checked before any field is read, so a damaged patch reports as invalid and not as made for
    // another source.
    if (crc32(patch, patch_size - 4) != patch_le32(patch + patch_size - 4)) return ROM_PATCH_INVALID;
    // The last 12 bytes are the source, target and patch CRC-32s; numbers and literal data must
    // end before them.
    const size_t footer = patch_size - 12;
    size_t pos = 4;
    uint64_t source_size, target_size, meta_size;
    if (!patch_bps_number(patch, footer, &pos, BPS_NUMBER_BYTES, &source_size) ||
        !patch_bps_number(patch, footer, &pos, BPS_NUMBER_BYTES, &target_size) ||
        !patch_bps_number(patch, footer, &pos, BPS_NUMBER_BYTES, &meta_size) || meta_size > footer - pos)
        return ROM_PATCH_INVALID;
    pos += meta_size;
    if (source_size != src_size || patch_le32(patch + footer) != crc32(src, src_size))
        return ROM_PATCH_WRONG_SOURCE;
    if (target_size > limit) return ROM_PATCH_TOO_LARGE;
    if (target_size_out) *target_size_out = size_t(target_size);

    o->cap = capacity_for(size_t(target_size), FIRST_CAPACITY, limit);
    o->data = static_cast<uint8_t*>(std::calloc(o->cap, 1));
    if (!o->data) return ROM_PATCH_NO_MEMORY;
    uint8_t* t = o->data;
    uint64_t at = 0, src_rel = 0, dst_rel = 0;
    while (pos < footer) {
        uint64_t action;
        if (!patch_bps_number(patch, footer, &pos, BPS_NUMBER_BYTES, &action)) return ROM_PATCH_INVALID;
        const uint64_t length = (action >> 2) + 1;
        // Since at never passes target_size, this cannot wrap. An action of 13 gives length (13 >>
        // 2) + 1 = 4, and 13 & 3 selects case 1: four bytes taken from the patch.
        if (length > target_size - at) return ROM_PATCH_INVALID;
        switch (action & 3) {
        case 0:
            if (at > src_size || length > src_size - at) return ROM_PATCH_INVALID;
            std::memcpy(t + at, src + at, length);
            break;
        case 1:
            if (length > footer - pos) return ROM_PATCH_INVALID;
            std::memcpy(t + at, patch + pos, length);
            pos += length;
            break;
        case 2: {
            uint64_t rel;
            if (!patch_bps_number(patch, footer, &pos, BPS_NUMBER_BYTES, &rel) || !patch_bps_move(&src_rel, rel))
                return ROM_PATCH_INVALID;
            // src_rel carries over from one source copy to the next. The move can leave it far
            // past the source, so it is compared before the subtraction.
            if (src_rel > src_size || length > src_size - src_rel) return ROM_PATCH_INVALID;
            std::memcpy(t + at, src + src_rel, length);
            src_rel += length;
            break;
        }
        default: {
            uint64_t rel;
            if (!patch_bps_number(patch, footer, &pos, BPS_NUMBER_BYTES, &rel) || !patch_bps_move(&dst_rel, rel) ||
                dst_rel >= at)
                return ROM_PATCH_INVALID;
            // The ranges may overlap, so bytes must go one at a time in order: with at 10, dst_rel
            // 9 and length 5, byte 9 is repeated five times.
            for (uint64_t i = 0; i < length; ++i) t[at + i] = t[dst_rel + i];
            dst_rel += length;
            break;
        }
        }
        at += length;
    }
    if (at != target_size) return ROM_PATCH_INVALID;
    if (crc32(t, size_t(target_size)) != patch_le32(patch + footer + 4)) return ROM_PATCH_BAD_RESULT;
    o->size = size_t(target_size);
    return ROM_PATCH_OK;
}

}  // namespace

// IPS needs its 5-byte magic and a 3-byte end marker. A BPS patch of exactly 16 bytes is
// recognised here, then refused as invalid by apply_bps.
int detect_rom_patch(const uint8_t* patch, size_t size) {
    if (!patch) return 0;
    if (size > 7 && std::memcmp(patch, "PATCH", 5) == 0) return 1;
    if (size > 15 && std::memcmp(patch, "BPS1", 4) == 0) return 2;
    return 0;
}

RomPatchResult apply_rom_patch(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size,
                               size_t limit, uint8_t** out, size_t* out_size) {
    if (out) *out = nullptr;
    if (!out_size) return ROM_PATCH_INVALID;
    *out_size = 0;
    if (!src || !patch || !out || limit == 0 || patch_size <= 7) return ROM_PATCH_INVALID;
    if (limit > ROM_PATCH_VARIANT_LIMIT) limit = ROM_PATCH_VARIANT_LIMIT;
    Output o;
    RomPatchResult r;
    switch (detect_rom_patch(patch, patch_size)) {
    case 1: r = apply_ips(src, src_size, patch, patch_size, limit, &o); break;
    case 2: r = apply_bps(src, src_size, patch, patch_size, limit, &o, nullptr); break;
    default: return ROM_PATCH_INVALID;
    }
    if (r != ROM_PATCH_OK) {
        std::free(o.data);
        return r;
    }
    *out = o.data;
    *out_size = o.size;
    return ROM_PATCH_OK;
}

const char* patch_result_text(RomPatchResult result) {
    switch (result) {
    case ROM_PATCH_OK: return "ok";
    case ROM_PATCH_INVALID: return "patch is not a valid IPS or BPS file";
    case ROM_PATCH_WRONG_SOURCE: return "patch was made for a different source ROM";
    case ROM_PATCH_BAD_RESULT: return "patched result failed its own checksum";
    case ROM_PATCH_TOO_LARGE:
        return "patched result exceeds the size limit (a console image is at most 16 MiB plus a 512-byte copier "
               "header)";
    case ROM_PATCH_NO_MEMORY: return "out of memory";
    default: return "unknown patch error";
    }
}

// An empty target still returns a non-null buffer, because apply_bps allocates spare capacity even
// for size 0.
uint8_t* bps_apply_simple(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size,
                          size_t* out_size) {
    if (!src || !patch || detect_rom_patch(patch, patch_size) != 2) return nullptr;
    Output o;
    if (apply_bps(src, src_size, patch, patch_size, ROM_PATCH_VARIANT_LIMIT, &o, out_size) != ROM_PATCH_OK) {
        std::free(o.data);
        return nullptr;
    }
    return o.data;
}
