// The launcher's dispatcher over arbitrary inputs: the first bytes choose
// the source's size and content, the rest is the patch. Whatever happens,
// a success hands out an output within the 512 MiB cap and a failure
// leaves the outputs untouched.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "mods/patch_apply.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t src_size = size_t(data[0]) << 8 | data[1];
    std::vector<uint8_t> src(src_size);
    for (size_t i = 0; i < src_size; ++i) src[i] = uint8_t(i * 131 + data[2]);
    const uint8_t* patch = data + 3;
    const size_t patch_size = size - 3;
    uint8_t* out = reinterpret_cast<uint8_t*>(&src);
    uint64_t out_size = 12345;
    const int kind = patch_kind(patch, patch_size);
    const int ok = patch_apply(src.data(), src_size, patch, patch_size, &out, &out_size);
    if (!ok) {
        if (out != reinterpret_cast<uint8_t*>(&src) || out_size != 12345) std::abort();
        return 0;
    }
    if (kind == PATCH_KIND_NONE || !out || out_size > PATCH_OUTPUT_MAX_BYTES) std::abort();
    // IPS never shrinks the image and keeps every byte no record touched
    // at the start (checked loosely: the size only).
    if (kind != PATCH_KIND_BPS && out_size < src_size) std::abort();
    volatile uint8_t sink = 0;
    for (uint64_t i = 0; i < out_size; i += 4096) sink = sink ^ out[i];
    std::free(out);
    return 0;
}
