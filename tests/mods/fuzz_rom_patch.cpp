// The variant build's applier over arbitrary inputs, with a random source
// and limit: the first bytes choose the source size, its content and the
// limit, the rest is the patch. A result outside 0..5, an output past the
// limit or handed out on failure is a fault; so is bps_apply_simple
// disagreeing with apply_rom_patch on a BPS patch.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "mods/rom_patch.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const size_t src_size = size_t(data[0]) << 8 | data[1];
    // Limits from 1 byte up to the variant's 16 MiB.
    const size_t limit = data[3] & 0x80 ? ROM_PATCH_VARIANT_LIMIT : size_t(data[3]) << (data[4] & 15) | 1;
    std::vector<uint8_t> src(src_size ? src_size : 1);
    for (size_t i = 0; i < src_size; ++i) src[i] = uint8_t(i * 131 + data[2]);
    const uint8_t* patch = data + 5;
    const size_t patch_size = size - 5;
    uint8_t* out = nullptr;
    size_t out_size = 0;
    const RomPatchResult r = apply_rom_patch(src.data(), src_size, patch, patch_size, limit, &out, &out_size);
    if (r < 0 || r > 5) std::abort();
    if (r != ROM_PATCH_OK) {
        if (out || out_size) std::abort();
    } else {
        if (!out || out_size > limit) std::abort();
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < out_size; i += 4096) sink = sink ^ out[i];
    }
    if (detect_rom_patch(patch, patch_size) == 2 && limit == ROM_PATCH_VARIANT_LIMIT) {
        size_t simple_size = 0;
        uint8_t* simple = bps_apply_simple(src.data(), src_size, patch, patch_size, &simple_size);
        if ((simple != nullptr) != (r == ROM_PATCH_OK)) std::abort();
        if (simple && (simple_size != out_size || std::memcmp(simple, out, out_size) != 0)) std::abort();
        std::free(simple);
    }
    std::free(out);
    return 0;
}
