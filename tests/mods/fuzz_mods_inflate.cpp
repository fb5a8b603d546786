// inflate_raw over arbitrary streams. The first two bytes choose the
// declared size (so the fuzzer can hit it exactly); the rest is the stream.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "mods/mods_zip.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t expected = uint32_t(data[0] | data[1] << 8);
    std::vector<uint8_t> out;
    if (inflate_raw(data + 2, size - 2, expected, &out) && out.size() != expected) std::abort();
    if (!inflate_raw(data + 2, size - 2, expected, &out) && !out.empty()) std::abort();
    return 0;
}
