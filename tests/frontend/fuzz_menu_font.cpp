// The menu font check over arbitrary bytes: it must answer without reading
// outside them, whatever the table directory claims.
#include <cstdlib>
#include <cstring>

#include "frontend/menu_font.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    // An exact-size copy, so any read past the end is caught.
    uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (!copy) return 0;
    if (size) memcpy(copy, data, size);
    char why[64];
    menu_font_usable(copy, size, why, sizeof why);
    free(copy);
    return 0;
}
