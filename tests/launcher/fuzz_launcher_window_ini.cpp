// launcher-window.ini over any bytes: both sides come out together, each
// the default or a value in 200..16384.
#include <cstdlib>

#include "fuzz/fuzz_entry.h"
#include "launcher/launcher_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    int w = -1, h = -1;
    launcher_window_ini_parse(reinterpret_cast<const char*>(data), size, &w, &h);
    const bool defaults = w == 1100 && h == 880;
    const bool valid = w >= 200 && w <= 16384 && h >= 200 && h <= 16384;
    if (!defaults && !valid) abort();
    return 0;
}
