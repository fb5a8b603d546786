// The launcher's IPS, IPS32 and BPS appliers.
#include "mods/patch_apply.h"

#include <cstdlib>
#include <cstring>

#include "core/util/checksum.h"
#include "mods/patch_internal.h"

namespace {

// Applies an IPS, IPS32 or BPS patch to an image and returns the result in a new malloc buffer
// that the caller owns. patch_apply chooses by the magic: "BPS1" goes through bps_apply_checked to
// bps_apply, and the rest goes to ips_apply, which refuses an unknown magic. IPS changes a growing
// copy of the source record by record through ips_cover, while BPS allocates the stated target
// size and fills it from front to back. The appliers return 1 or 0 and set the outputs only on
// success.
bool has_magic(const uint8_t* p, size_t size, const char* magic) {
    const size_t n = std::strlen(magic);
    return p && size >= n && std::memcmp(p, magic, n) == 0;
}

// The IPS output: a buffer of `cap` bytes whose first `size` are the image.
struct IpsOut {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    // Must not be 0, because growth doubles it; ips_apply starts an empty image at 4096.
    uint64_t cap = 0;
};

// Makes room for [0, end), zero-filling what lies past the image.
bool ips_cover(IpsOut* o, uint64_t end) {
    // On either failure the old buffer stays valid and belongs to `o`, so the caller still has to
    // free it.
    if (end > PATCH_OUTPUT_MAX_BYTES) return false;
    if (end > o->cap) {
        uint64_t cap = o->cap;
        while (cap < end) cap *= 2;
        // `end` is within the maximum, so the clamped capacity still covers it. From 4096, an end
        // of 10000 grows the buffer to 16384.
        if (cap > PATCH_OUTPUT_MAX_BYTES) cap = PATCH_OUTPUT_MAX_BYTES;
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(o->data, cap));
        if (!grown) return false;
        o->data = grown;
        o->cap = cap;
    }
    if (end > o->size) {
        // With an image of 100 bytes and a record of 10 at offset 150, bytes 100 to 159 are zeroed
        // here and the caller then writes the last ten.
        std::memset(o->data + o->size, 0, end - o->size);
        o->size = end;
    }
    return true;
}

}  // namespace

int patch_kind(const uint8_t* patch, size_t size) {
    if (!patch || size < 4) return PATCH_KIND_NONE;
    if (size > 4 && has_magic(patch, size, "PATCH")) return PATCH_KIND_IPS;
    if (size > 4 && has_magic(patch, size, "IPS32")) return PATCH_KIND_IPS32;
    if (has_magic(patch, size, "BPS1")) return PATCH_KIND_BPS;
    return PATCH_KIND_NONE;
}

int ips_apply(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              uint64_t* out_size) {
    if (!out || !out_size || (src_size && !src) || !patch || patch_size < 5) return 0;
    const bool wide = has_magic(patch, patch_size, "IPS32");
    if (!wide && !has_magic(patch, patch_size, "PATCH")) return 0;
    const size_t width = wide ? 4 : 3;
    const char* marker = wide ? "EEOF" : "EOF";
    // The magic and one end marker make the shortest whole patch; it yields a plain copy of the
    // source.
    if (patch_size < 5 + width) return 0;
    if (src_size > PATCH_OUTPUT_MAX_BYTES) return 0;

    IpsOut o;
    o.cap = src_size ? src_size : 4096;
    o.size = src_size;
    o.data = static_cast<uint8_t*>(std::malloc(o.cap));
    if (!o.data) return 0;
    if (src_size) std::memcpy(o.data, src, src_size);

    size_t pos = 5;
    bool ended = false;   // a patch cut at a record boundary is not whole
    while (patch_size - pos >= width) {
        // The marker is tested before the bytes are read as an offset, so an IPS record at offset
        // 0x454F46 ("EOF") ends the patch instead. Bytes after the marker are ignored.
        if (std::memcmp(patch + pos, marker, width) == 0) {
            ended = true;
            break;
        }
        // Held in 64 bits, so adding a size or run count to a four-byte offset cannot wrap.
        const uint64_t offset = patch_be(patch + pos, int(width));
        pos += width;
        if (patch_size - pos < 2) goto fail;
        const uint32_t size = patch_be(patch + pos, 2);
        pos += 2;
        // Size 0 marks a run: a count and one fill byte follow instead of data.
        if (size) {
            if (patch_size - pos < size) goto fail;
            if (!ips_cover(&o, offset + size)) goto fail;
            std::memcpy(o.data + offset, patch + pos, size);
            pos += size;
        } else {
            uint32_t count;
            uint8_t fill;
            if (!patch_ips_run(patch, patch_size, &pos, &count, &fill)) goto fail;
            if (!ips_cover(&o, offset + count)) goto fail;
            std::memset(o.data + offset, fill, count);
        }
    }
    if (!ended) goto fail;
    *out = o.data;
    *out_size = o.size;
    return 1;
fail:
    std::free(o.data);
    return 0;
}

int bps_apply(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              uint64_t* out_size) {
    // The checked entry's tests again, so a direct call cannot read outside
    // the patch.
    if (!out || !out_size || (src_size && !src) || !patch || patch_size < 16) return 0;
    // The last 12 bytes hold the checksums of source, target and patch, in that order. Numbers and
    // actions have to end before them.
    const size_t footer = patch_size - 12;
    if (crc32(patch, patch_size - 4) != patch_le32(patch + patch_size - 4)) return 0;
    // An empty source counts as checksum 0, and crc32 is not called, since `src` may be null then.
    if (patch_le32(patch + footer) != (src_size ? crc32(src, src_size) : 0)) return 0;

    size_t pos = 4;
    uint64_t source_size, target_size, meta_size;
    if (!patch_bps_number(patch, footer, &pos, 10, &source_size) ||
        !patch_bps_number(patch, footer, &pos, 10, &target_size) ||
        !patch_bps_number(patch, footer, &pos, 10, &meta_size))
        return 0;
    if (source_size != src_size || meta_size > footer - pos) return 0;
    pos += meta_size;
    if (target_size > PATCH_OUTPUT_MAX_BYTES) return 0;

    // malloc(0) may return null, which would look like a failure for an empty target.
    uint8_t* target = static_cast<uint8_t*>(std::malloc(target_size ? target_size : 1));
    if (!target) return 0;
    uint64_t at = 0, src_rel = 0, dst_rel = 0;
    while (at < target_size) {
        uint64_t action;
        if (!patch_bps_number(patch, footer, &pos, 10, &action)) goto fail;
        // The low two bits select the action and the rest is the length minus one: 13 is a target
        // read of 4 bytes.
        const uint64_t length = (action >> 2) + 1;
        // Compared with the room left, not as `at + length`, which could wrap for a huge length.
        if (length > target_size - at) goto fail;
        switch (action & 3) {
        case 0:   // source read
            // Reads the source at the output's own position, which may lie past its end when the
            // target is longer.
            if (at > src_size || length > src_size - at) goto fail;
            std::memcpy(target + at, src + at, length);
            break;
        case 1:   // target read
            if (length > footer - pos) goto fail;
            std::memcpy(target + at, patch + pos, length);
            pos += length;
            break;
        case 2: {   // source copy
            uint64_t rel;
            // `src_rel` lives across actions: each move starts where the previous source copy
            // ended. `dst_rel` does the same for target copies.
            if (!patch_bps_number(patch, footer, &pos, 10, &rel) || !patch_bps_move(&src_rel, rel)) goto fail;
            if (src_rel > src_size || length > src_size - src_rel) goto fail;
            std::memcpy(target + at, src + src_rel, length);
            src_rel += length;
            break;
        }
        default: {   // target copy: may overlap what it writes
            uint64_t rel;
            if (!patch_bps_number(patch, footer, &pos, 10, &rel) || !patch_bps_move(&dst_rel, rel)) goto fail;
            // Only the start has to be written already; the copy itself produces the bytes it
            // reads later.
            if (dst_rel >= at) goto fail;
            // Has to go forward byte by byte. With `at` 5, `dst_rel` 4 and length 3, byte 4 is
            // repeated into 5, 6 and 7; memcpy is undefined on overlap and memmove would copy the
            // old contents.
            for (uint64_t i = 0; i < length; ++i) target[at + i] = target[dst_rel + i];
            dst_rel += length;
            break;
        }
        }
        at += length;
    }
    // A full target with actions left over means the patch does not match its stated size.
    if (pos != footer) goto fail;
    if ((target_size ? crc32(target, target_size) : 0) != patch_le32(patch + footer + 4)) goto fail;
    *out = target;
    *out_size = target_size;
    return 1;
fail:
    std::free(target);
    return 0;
}

int bps_apply_checked(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
                      uint64_t* out_size) {
    // The shortest patch has 19 bytes: 4 of magic, three numbers of at least one byte, and 12 of
    // checksums. bps_apply does not test the magic itself.
    if (!out || !out_size || (src_size && !src) || !patch || patch_size <= 18) return 0;
    if (!has_magic(patch, patch_size, "BPS1")) return 0;
    return bps_apply(src, src_size, patch, patch_size, out, out_size);
}

int patch_apply(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
                uint64_t* out_size) {
    if (patch && patch_size > 3 && has_magic(patch, patch_size, "BPS1"))
        return bps_apply_checked(src, src_size, patch, patch_size, out, out_size);
    return ips_apply(src, src_size, patch, patch_size, out, out_size);
}
