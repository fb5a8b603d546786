// libFuzzer's entry, forwarding to the target's own function.
#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zep_fuzz_one(data, size);
    return 0;
}
