// The widescreen renderer's mutation driver as a fuzz target.
#include "fuzz/fuzz_entry.h"
#include "widescreen_mutation.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    ws_mutation_drive(data, size, ws_mutation_compose);
    return 0;
}
