// libFuzzer's entry, forwarding to the target's own function.
#include "fuzz/fuzz_entry.h"

#ifdef ZEP_FUZZ_WIRE
#include "frontend/frontend_wire.h"

// libFuzzer owns main; the console is wired before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    console_wire();
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zep_fuzz_one(data, size);
    return 0;
}
