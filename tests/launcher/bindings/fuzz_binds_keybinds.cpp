// The runtime keybinds reader over any bytes: every row stays a scancode.
#include "fuzz/fuzz_entry.h"
#include "fuzz_binds_common.h"
#include "launcher/bindings/binds_stores.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    keybinds_defaults();
    keybinds_parse(reinterpret_cast<const char*>(data), size);
    for (int p = 1; p <= 2; ++p)
        for (int r = 0; r < KEYBINDS_ROWS; ++r) FUZZ_CHECK(keybinds_get(p, r) >= 0 && keybinds_get(p, r) < 512);
    return 0;
}
