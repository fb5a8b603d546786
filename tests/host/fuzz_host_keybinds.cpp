// The keybinds reader over any bytes: long lines, NULs, sections, aliases.
#include <cstdlib>

#include "fuzz/fuzz_entry.h"
#include "host/keybinds.h"

namespace {
const char* const k_names[HOST_KEYBINDS_ROWS] = {"a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
                                                 "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};
}

int zep_fuzz_one(const uint8_t* data, size_t size) {
    uint32_t rows[2][HOST_KEYBINDS_ROWS] = {};
    uint32_t seen = 0;
    host_keybinds_parse(reinterpret_cast<const char*>(data), size, k_names, HOST_KEYBINDS_ROWS, rows, &seen);
    // Every stored value is a scancode SDL or the alias table produced.
    for (auto& player : rows)
        for (uint32_t sc : player)
            if (sc >= 512) abort();
    if (seen >> HOST_KEYBINDS_ROWS) abort();
    return 0;
}
