// The one entry point every fuzz target defines. The same function is fed
// by libFuzzer (scripts/fuzz.sh, clang builds) and by the seeded mutation
// driver that ctest runs briefly in every build.
#pragma once

#include <cstddef>
#include <cstdint>

// Must not crash, hang, leak or touch memory outside its buffers for any
// input; the return value is ignored (libFuzzer wants 0).
int zep_fuzz_one(const uint8_t* data, size_t size);
